// libFuzzer harness: model texts of the surrogate kinds (kriging, radial basis, input noise,
// Kohonen, design criteria) parsed with their data, fitted and evaluated. The input is the text
// of up to three model columns (A to C), lines separated by '\n', columns by a line holding only
// "|"; column E holds 20 numbers, column F 20 more, so "datain"/"response" ranges find data. The
// first byte chooses the evaluation point. Every input ends in a refusal or a value (a number or
// MissingValue), without a crash or a hang; fits are bounded by the 20 data rows.
#include "Optimization.h"
#include "kriging.h"
#include "modelparser.h"
#include "rbf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 16384) return 0;
  const double point = (data[0] % 41) / 10.0 - 2.0;
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  std::vector<std::vector<std::string>> columns(1);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t nl = text.find('\n', start);
    const std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line == "|") {
      if (columns.size() < 3) columns.emplace_back();
    } else {
      columns.back().push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  size_t longest = 0;
  for (const auto &c : columns) longest = std::max(longest, c.size());
  TMemoryModelGrid grid(8, static_cast<int>(longest) + 24);
  for (size_t c = 0; c < columns.size(); ++c) grid.SetColumn(static_cast<int>(c) + 1, "M" + std::string(1, char('1' + c)), columns[c]);
  for (int r = 1; r <= 21; ++r) {
    grid.SetCell(5, r, std::to_string((r * 7) % 11) + ".5");
    grid.SetCell(6, r, std::to_string((r * r) % 13) + ".25");
  }
  TModelParseContext ctx;
  ctx.LoadModelData = true;
  ctx.FitKriging = [](Tinput_structure &m, int) {
    if (!m.DataIn || !m.Response) return;
    RemoveIncompleteRows(*m.DataIn, *m.Response);
    const int n = std::max(0, m.NVars);
    m.KrigTheta.resize(static_cast<size_t>(n) + 1, -1.0);
    m.KrigP.resize(static_cast<size_t>(n) + 1, 2.0);
    for (int i = 1; i <= n; ++i) {
      if (IsMissing(m.KrigTheta[i])) m.KrigTheta[i] = -1;
      if (IsMissing(m.KrigP[i])) m.KrigP[i] = 2;
    }
    if (IsMissing(m.KrigLambda)) m.KrigLambda = -6;
    FitKrigingModel(m);
  };
  ctx.FitRbf = [](Tinput_structure &m, int) {
    if (!m.DataIn || !m.Response) return;
    RemoveIncompleteRows(*m.DataIn, *m.Response);
    MergeDuplicateRows(1, {}, m);
    if (IsMissing(m.RbfLambda)) m.RbfLambda = -8;  // the sigma search alone keeps the run short
    FitRbfModel(m);
  };
  std::vector<Tinput_structure> models(columns.size());
  bool error = false;
  for (size_t c = 0; c < columns.size() && !error; ++c) {
    ParseModelColumn(ctx, static_cast<int>(c) + 1, grid, error, models[c]);
    CheckModel(ctx, models[c], error);
  }
  if (error || models[0].NVars < 1 || models[0].NVars > 10) return 0;
  for (const auto &m : models)
    if (m.ModelType.find("xcel") != std::string::npos || m.ModelType.find("XCEL") != std::string::npos ||
        m.ModelType.find("cript") != std::string::npos || m.StatSize > 2000)
      return 0;  // outside programs and long simulations are not part of this harness
  models[0].StatModelRefs = models.size() > 1 ? 2 : 0;
  TOptEngine e;
  std::vector<Tinput_structure> list(models.begin() + 1, models.end());
  models[0].StatModelRefs = list.empty() ? 0 : 1;
  TDataVector x(static_cast<size_t>(models[0].NVars) + 1, point);
  const double v = e.EvaluateModel(models[0], list, x);
  if (v != v) std::abort();  // never NaN: a number or MissingValue
  return 0;
}
