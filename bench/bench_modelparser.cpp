// Parsing of large model columns: a 100-variable full quadratic regression (5,151 coefficient
// lines) and a kriging model whose "datain" block has 1,000 rows (read from the grid).
#include "modelparser.h"
#include "modelterms.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_ParseQuadraticRegression100(benchmark::State &state) {
  TStringsVector names;
  ListModelTermNames(100, {}, names);
  TStringsVector lines = {"type = Regression", "nvars = 100", "coded = yes", "lvar = -1",
                          "uvar = 1"};
  const size_t quadratic = static_cast<size_t>(QuadraticTermCount(100));  // 5,151 terms
  for (size_t i = 0; i < quadratic; ++i)
    lines.push_back(names[i] + " = " + std::to_string(0.001 * double(i + 1)));
  TMemoryModelGrid grid(3, static_cast<int>(lines.size()) + 4);
  grid.SetColumn(1, "Quadratic", lines);
  for (auto _ : state) {
    Tinput_structure model;
    TModelParseContext ctx;
    bool error = false;
    auto messages = ParseModelColumn(ctx, 1, grid, error, model);
    if (error || model.Terms.size() != quadratic + 1) state.SkipWithError("model refused");
    benchmark::DoNotOptimize(model.Coefficients.data());
  }
  state.counters["lines"] = double(lines.size());
}
BENCHMARK(BM_ParseQuadraticRegression100)->Unit(benchmark::kMillisecond);

void BM_ParseKrigingDataIn1000(benchmark::State &state) {
  const int rows = 1000, nvars = 5;
  TMemoryModelGrid grid(nvars + 4, rows + 4);
  grid.SetColumn(1, "Kriging",
                 {"type = kriging", "nvars = 5", "datain = C1:G1000", "response = H1:H1000",
                  "krig_theta = -1", "krig_p = 2", "krig_lambda = -6"});
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c <= nvars; ++c)
      grid.SetCell(3 + c, 2 + r, std::to_string(r + c) + (c == 2 ? ",25" : ".5"));
  for (auto _ : state) {
    Tinput_structure model;
    TModelParseContext ctx;
    ctx.LoadModelData = true;
    ctx.FitKriging = [](Tinput_structure &, int) {};  // the fit itself is not measured here
    bool error = false;
    auto messages = ParseModelColumn(ctx, 1, grid, error, model);
    if (error || !model.DataIn || model.DataIn->size() != size_t(rows))
      state.SkipWithError("model refused");
    benchmark::DoNotOptimize(model.DataIn->data());
  }
}
BENCHMARK(BM_ParseKrigingDataIn1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
