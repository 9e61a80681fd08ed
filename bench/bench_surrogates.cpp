// Surrogate models: kriging fit and predictions, kriging tuning, the radial-basis fit (against
// scipy) and grid searches, and workbook-model evaluations through LibreOffice.
#include "Optimization.h"
#include "benchtemp.h"
#include "kriging.h"
#include "rbf.h"
#include "workbookmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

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

// The points of the radial-basis fit and of its peer script (bench/peers/rbf_fit.py): an LCG both
// write out, so that both fit the same data.
void LcgData(int rows, int n, uint64_t seed, TDataMatrix &x, TDataMatrix &y) {
  uint64_t s = seed;
  x.assign(rows, TDataVector(n));
  y.assign(rows, TDataVector(1));
  for (int i = 0; i < rows; ++i) {
    double sum = 0;
    for (int k = 0; k < n; ++k) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      x[i][k] = 2 * (static_cast<double>(s >> 11) / 9007199254740992.0) - 1;
      sum += (k + 1) * x[i][k] * x[i][k] + std::sin(3 * x[i][k]);
    }
    y[i][0] = sum;
  }
}

// The peer's time in milliseconds for the same fit, measured now by its script; 0 when python3
// with scipy is not there.
double PeerMilliseconds(const std::string &kernel) {
  const std::string command = "/usr/bin/python3 " OX_PEERS_DIR "/rbf_fit.py " + kernel + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::atof(line) : 0;
}

// The fit of a radial-basis model with given ridge and width, as a model column's load makes it,
// on 500 points in 10 dimensions, against scipy's RBFInterpolator on the same points and system
// (no polynomial tail) measured in the same run: counters peer_ms and ratio (peer / ours, above 1
// when ours is faster). Argument 0: cubic kernel, ridge 10^-8; 1: gaussian, sigma 1.5, ridge 10^-6.
void BM_RbfFit500x10(benchmark::State &state) {
  TDataMatrix x, y;
  LcgData(500, 10, 7, x, y);
  const bool gaussian = state.range(0) == 1;
  Tinput_structure m;
  m.ModelType = gaussian ? "rbf_gaussian" : "rbf_cubic";
  m.NVars = 10;
  m.DataIn = x;
  m.Response = y;
  for (auto _ : state) {
    m.RbfLambda = gaussian ? -6 : -8;
    m.RbfSigma = 1.5;
    if (!FitRbfModel(m)) state.SkipWithError("fit failed");
    benchmark::DoNotOptimize(m.FitMatrix);
  }
  double seconds = 0;
  {
    // The best of five, as the peer reports.
    seconds = 1e30;
    for (int r = 0; r < 5; ++r) {
      const auto start = std::chrono::steady_clock::now();
      m.RbfLambda = gaussian ? -6 : -8;
      FitRbfModel(m);
      seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double peer = PeerMilliseconds(gaussian ? "gaussian" : "cubic");
  state.counters["best_ms"] = seconds * 1e3;
  state.counters["peer_ms"] = peer;
  state.counters["ratio"] = peer > 0 ? peer / (seconds * 1e3) : 0;
}
BENCHMARK(BM_RbfFit500x10)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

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
