#include "referencefollow.h"

#include "FormulaParser.h"
#include "modelparser.h"

#include <algorithm>
#include <cctype>

namespace ox {

namespace {

constexpr int kFirstRow = TDataTable::kFixedRows;

// The line with every blank removed, letters lowered (as the model parser matches keys).
std::string KeyForm(const std::string &line) {
  std::string s;
  for (char c : line)
    if (c != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Whether a model line's value is a range of the table: the keys whose values the parser reads
// as cells ("dvar" only in its range form).
bool RangeKey(const std::string &key) {
  if (StartsWith(key, "datain") || StartsWith(key, "response") || StartsWith(key, "vertices")) return true;
  return StartsWith(key, "dvar") && key.find("dvars") == std::string::npos && key.find(':') != std::string::npos;
}

bool ModelReferenceKey(const std::string &key) { return StartsWith(key, "stat-model") || StartsWith(key, "base-model"); }

// The rows of a model column's text: from the first data row down to the first blank line.
int ModelTextEnd(const oxgrid::GridData &g, int col) {
  int r = kFirstRow;
  for (; r < g.RowCount(); ++r) {
    const std::string_view s = g.CellView(col, r);
    if (std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; })) break;
  }
  return r;
}

} // namespace

bool ModelTextColumn(const TDataTable &table, int col) {
  return GetDescriptorField(table.Descriptor(col), 2) == "m" || HoldsModelText(TTableModelGrid(table), col);
}

std::string FollowModelLine(const std::string &line, const oxgrid::ReferenceMap &map, bool &lost) {
  if (oxgrid::IsFormulaText(line)) return line;
  const std::string key = KeyForm(line);
  if (ModelReferenceKey(key)) return oxgrid::RewriteModelColumnNames(line, map, TDataTable::kFixedCols, &lost);
  const size_t eq = line.find('=');
  if (!RangeKey(key) || eq == std::string::npos) return line;
  const std::string value = line.substr(eq + 1);
  const std::string now =
      oxgrid::RewriteReferenceText(value, map, TDataTable::kFixedCols, TDataTable::kFixedRows, &lost);
  return now == value ? line : line.substr(0, eq + 1) + now;
}

std::string LostModelCellsMessage(const std::string &letter, const std::string &name, const std::string &was,
                                  const std::string &now) {
  return "Модел " + name + " (колона " + letter + "): клетките на \"" + TrimText(was) +
         "\" са изтрити. Редът стана \"" + TrimText(now) + "\".";
}

TReferenceFollow FollowReferences(TDataTable &table, const oxgrid::ReferenceMap &map,
                                  const std::function<bool(int col, int row)> &removed, int firstCol, int lastCol) {
  TReferenceFollow out;
  oxgrid::GridData &g = table.Odata;
  if (lastCol < 0 || lastCol >= g.ColCount()) lastCol = g.ColCount() - 1;
  firstCol = std::max(firstCol, 1);
  auto replace = [&](int col, int row, std::string text) {
    out.replaced.push_back({col, row, g.Cell(col, row)});
    g.SetCell(col, row, text);
  };
  g.BeginUpdate();
  for (int col = firstCol; col <= lastCol; ++col) {
    const int last = g.LastTextRow(col);
    const bool model = ModelTextColumn(table, col);
    const int modelEnd = model ? ModelTextEnd(g, col) : kFirstRow;
    for (int row = kFirstRow; row <= last; ++row) {
      const std::string_view s = g.CellView(col, row);
      const bool formula = oxgrid::IsFormulaText(s);
      if (!formula && row >= modelEnd) continue;
      if (removed && removed(col, row)) continue;
      const std::string was(s);
      bool lost = false;
      std::string now = formula ? oxgrid::RewriteFormula(was, map, TDataTable::kFixedCols, TDataTable::kFixedRows, &lost)
                                : FollowModelLine(was, map, lost);
      // A formula of a model's text is a line of the model as well.
      lost = lost && row < modelEnd;
      if (now == was) continue;
      if (lost)
        out.messages.push_back(LostModelCellsMessage(g.Cell(col, 0), GetDescriptorField(table.Descriptor(col), 1), was, now));
      replace(col, row, std::move(now));
    }
  }
  g.EndUpdate();
  return out;
}

} // namespace ox
