// Surrogate models: kriging fit and predictions, kriging tuning, the radial-basis grid searches
// and workbook-model evaluations through LibreOffice.
#include "Optimization.h"
#include "benchtemp.h"
#include "kriging.h"
#include "rbf.h"
#include "workbookmodel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

void Data(int rows, int n, TDataMatrix &x, TDataMatrix &y, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  x.assign(rows, TDataVector(n));
  y.assign(rows, TDataVector(1));
  for (int i = 0; i < rows; ++i) {
    double s = 0;
    for (int k = 0; k < n; ++k) {
      x[i][k] = u(rng);
      s += (k + 1) * x[i][k] * x[i][k] + std::sin(3 * x[i][k]);
    }
    y[i][0] = s;
  }
}

// Fit on 500 points in 10 dimensions, then 10^5 predictions through the engine's model kind.
// Argument: the correlation exponent of every variable, times 1000 (1999: the tuner's start
// value, any exponent; 2000: the Gaussian correlation).
void BM_KrigingFitAnd1e5Predictions(benchmark::State &state) {
  TDataMatrix x, y;
  Data(500, 10, x, y, 1);
  Tinput_structure m;
  m.ModelType = "kriging";
  m.NVars = 10;
  m.DataIn = x;
  m.Response = y;
  m.KrigTheta.assign(11, -0.5);
  m.KrigP.assign(11, state.range(0) / 1000.0);
  m.KrigLambda = -6;
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(-1, 1);
  TDataVector c(11, 0.0);
  for (auto _ : state) {
    if (!FitKrigingModel(m)) state.SkipWithError("fit failed");
    TOptEngine e;
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
      for (int k = 1; k <= 10; ++k) c[k] = u(rng);
      sum += e.EvaluateModel(m, {}, c);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_KrigingFitAnd1e5Predictions)->Arg(1999)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Tuning with the window's default settings (one cycle, 50 rows, 5000 + simplex evaluations) on
// a 200-point, 10-dimension set.
void BM_KrigingTuneDefault(benchmark::State &state) {
  TDataMatrix x, y;
  Data(200, 10, x, y, 3);
  for (auto _ : state) {
    Tinput_structure t;
    InitKrigingModel(x, y, t);
    TKrigTuneOptions o;
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(0, 1);
    o.Random = [&] { return u(rng); };
    if (!TuneKrigingModel(o, t)) state.SkipWithError("tuning failed");
    benchmark::DoNotOptimize(t.KrigLambda);
  }
}
BENCHMARK(BM_KrigingTuneDefault)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both grid searches (28 lambdas x 59 sigmas, cross-validated) on 100 points, gaussian kernel.
void BM_RbfGridSearch100(benchmark::State &state) {
  TDataMatrix x, y;
  Data(100, 3, x, y, 5);
  for (auto _ : state) {
    Tinput_structure m;
    m.ModelType = "rbf_gaussian";
    m.NVars = 3;
    m.DataIn = x;
    m.Response = y;
    if (!FitRbfModel(m)) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(m.RbfError);
  }
}
BENCHMARK(BM_RbfGridSearch100)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100 workbook-model evaluations after the helper (and LibreOffice) started.
void BM_Workbook100Evaluations(benchmark::State &state) {
  const std::string file = BenchTempPath("model.ods");
  std::string error;
  if (!TCalcHelper::Instance().CreateWorkbook(file, "Sheet1", {{"A1", "0"}, {"B1", "0"}, {"C1", "=A1*A1+SIN(B1)"}}, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  TOptEngine e;
  Tinput_structure m;
  m.ModelType = "excel";
  m.NVars = 2;
  m.ExcelFile = file;
  m.VarRefs = {"", "A1", "B1"};
  m.ResRefs = {"", "C1"};
  e.EvaluateModel(m, {}, {0, 0.5, 0.5});  // opens the workbook
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < 100; ++i) sum += e.EvaluateModel(m, {}, {0, 0.01 * i, 1 - 0.01 * i});
    benchmark::DoNotOptimize(sum);
  }
  TCalcHelper::Instance().Shutdown();
}
BENCHMARK(BM_Workbook100Evaluations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
