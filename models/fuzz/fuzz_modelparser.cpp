// libFuzzer harness: the input is the text of up to four model columns (A to D), lines separated
// by '\n', columns by a line holding only "|". Its first byte chooses the parse options. Column E
// holds numbers, column F texts, so ranges find both. Every input must end in an accepted record
// or a refusal, without a crash, a hang or an unbounded allocation, pseudo-component conversion
// included; a first column that holds no model text (HoldsModelText) must be refused. The first
// column's lines are also read as a script model's file is read (its head, and the lines its
// language engine is given, as VBScript and as JScript), which must keep every line, blank only
// the first or VBScript's comment lines, and keep JScript's others.
#include "ExtremeVertices.h"
#include "modelparser.h"
#include "modelterms.h"
#include "oxmat.h"
#include "scripthead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  const uint8_t options = data[0];
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

  std::vector<std::vector<std::string>> columns(1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line == "|") {
      if (columns.size() < 4) columns.emplace_back();
    } else {
      columns.back().push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  size_t longest = 0;
  for (const auto &c : columns) longest = std::max(longest, c.size());
  const int rows = static_cast<int>(longest) + 24;
  TMemoryModelGrid grid(8, rows);
  for (size_t c = 0; c < columns.size(); ++c) {
    grid.SetColumn(static_cast<int>(c) + 1, "M" + std::string(1, char('1' + c)), columns[c]);
    for (int r = 0; r < static_cast<int>(columns[c].size()); ++r)
      if (!columns[c][r].empty() && columns[c][r][0] == '=')
        grid.SetFormulaValue(static_cast<int>(c) + 1, r + 2, (r & 1) ? "1,5" : "*");
  }
  for (int r = 2; r < 22; ++r) {
    grid.SetCell(5, r, std::to_string(r % 7) + ".25");
    grid.SetCell(6, r, r % 3 ? "x" : "*");
  }

  // The script file reader on the first column's lines.
  const TStringsVector &script = columns[0];
  (void)ScriptEntryFunction(script);
  const std::string language = ScriptLanguageOf(script);
  for (const std::string &lang : {language, std::string("VBScript"), std::string("JScript")}) {
    const TStringsVector code = ScriptCodeLines(script, lang);
    if (code.size() != script.size()) __builtin_trap();
    for (size_t i = 0; i < code.size(); ++i)
      if (!code[i].empty() && code[i] != script[i]) __builtin_trap();
    if (LowerCaseText(lang) == "jscript")
      for (size_t i = 1; i < code.size(); ++i)
        if (code[i] != script[i]) __builtin_trap();
  }

  Tinput_structure model;
  TModelParseContext ctx;
  ctx.LoadModelData = options & 1;
  ctx.ModelEditorOpen = options & 2;
  static const char *plots[] = {"", "2dbutton", "3dbutton", "tributton"};
  ctx.PlotKind = plots[(options >> 2) & 3];
  if (options & 16) model.NVars = (options >> 5) + 1;  // a re-used record
  // Mixture models coded as pseudo-components are converted as the workbench converts them.
  ctx.ConvertToPseudoComponents = [](Tinput_structure &m, std::string &why) { return ConvertModelToPseudoComponents(m, why); };
  // A column that holds no model text, as HoldsModelText reads it, is refused by its parse.
  const bool holds = HoldsModelText(grid, 1);
  bool error = false;
  ParseModelColumn(ctx, 1, grid, error, model);
  CheckModel(ctx, model, error);
  if (!holds && !error) __builtin_trap();
  if (!error && model.NVars > 0) {
    TDataVector x(static_cast<size_t>(model.NVars) + 1, 0.5);
    (void)EvalPolynomialModel(model.Terms, model.Coefficients, x);
  }
  return 0;
}
