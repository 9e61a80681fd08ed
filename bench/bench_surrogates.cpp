// Surrogate models: kriging fit and predictions, kriging tuning, the radial-basis fit (against
// scipy) and grid searches, and workbook-model evaluations through LibreOffice.
#include "Optimization.h"
#include "benchtemp.h"
#include "peers/peer_run.h"
#include "kriging.h"
#include "rbf.h"
#include "workbookmodel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

namespace {

// The processor time this process used so far, in seconds.
double OwnCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

// The fit of a radial-basis model with given ridge and width (the weights alone, as a model
// column's load makes them) against scipy's RBFInterpolator (bench/peers/rbf_fit_file.py) on the
// same points, measured in the same run: 10 dimensions, points uniform in [-1, 1]^10 from a
// generator of their own (seeded mt19937_64, not the data of the other benchmarks), the response a
// smooth function plus noise; the points go to a file in the benchmark's temporary folder, which
// the peer reads before it times its fits. Both solve the same N x N kernel system (the peer
// without a polynomial tail). Arguments: kernel (0 gaussian, sigma 1, ridge 1e-6; 1 cubic, ridge
// 1e-8; 2 multiquadric, sigma 1, ridge 1e-8) and N. Counters: best_ms (our best of five fits),
// solve_ms (SolveRbfWeights alone, best of five), peer_ms (the peer's best of five after its first
// fit) and ratio = peer_ms / best_ms, in wall time; cpu_ms, peer_cpu_ms and cpu_ratio the same in
// processor time (the fairer figure on a loaded machine). The peer runs without OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE
// (they would only matter for an OpenBLAS that numpy may be linked with). Pin the program to one
// core (taskset -c N), so that the peer, its child, runs there too.
void BM_RbfFitAgainstScipy(benchmark::State &state) {
  const int kind = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const char *names[] = {"rbf_gaussian", "rbf_cubic", "rbf_multiquadratic"};
  const double lambda = kind == 0 ? -6 : -8, sigma = 1;
  std::mt19937_64 rng(50 + rows + kind);
  std::uniform_real_distribution<double> u(-1, 1);
  TDataMatrix x(rows, TDataVector(10)), y(rows, TDataVector(1));
  const std::string file = BenchTempPath("rbf_points_" + std::to_string(kind) + "_" + std::to_string(rows) + ".txt");
  {
    FILE *out = std::fopen(file.c_str(), "w");
    if (!out) {
      state.SkipWithError("cannot write the points");
      return;
    }
    for (int i = 0; i < rows; ++i) {
      double s = 0;
      for (int k = 0; k < 10; ++k) {
        x[i][k] = u(rng);
        s += std::cos(2 * x[i][k] + k) / (k + 1);
        std::fprintf(out, "%.17g ", x[i][k]);
      }
      y[i][0] = s + 0.01 * u(rng);
      std::fprintf(out, "%.17g\n", y[i][0]);
    }
    std::fclose(out);
  }
  Tinput_structure m;
  m.ModelType = names[kind];
  m.NVars = 10;
  m.DataIn = x;
  m.Response = y;
  double best = 1e30, solveBest = 1e30, cpuBest = 1e30;
  for (auto _ : state) {
    m.RbfLambda = lambda;
    m.RbfSigma = sigma;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = OwnCpuSeconds();
    if (!FitRbfModel(m)) state.SkipWithError("fit failed");
    cpuBest = std::min(cpuBest, OwnCpuSeconds() - cpuStart);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::vector<double> w, g;
    const auto solveStart = std::chrono::steady_clock::now();
    if (!SolveRbfWeights(x, y, RbfKernelOf(names[kind]), lambda, sigma, w, g)) state.SkipWithError("solve failed");
    solveBest = std::min(solveBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - solveStart).count());
  }
  const char *peerKernel[] = {"gaussian", "cubic", "multiquadric"};
  const std::string args = kind == 1 ? "1e-8" : std::string("1 ") + (kind == 0 ? "1e-6" : "1e-8");
  const std::string out = benchpeer::Run("env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 -B '" +
                                         benchpeer::Script("rbf_fit_file.py").string() + "' '" + file + "' " +
                                         peerKernel[kind] + " " + args + " 2>/dev/null");
  const double peer = benchpeer::Field(out, "best"), peerCpu = benchpeer::Field(out, "cpubest");
  state.counters["cpu_ms"] = cpuBest * 1e3;
  state.counters["peer_cpu_ms"] = peerCpu > 0 ? peerCpu * 1e3 : 0;
  state.counters["cpu_ratio"] = peerCpu > 0 ? peerCpu / cpuBest : 0;
  state.counters["best_ms"] = best * 1e3;
  state.counters["solve_ms"] = solveBest * 1e3;
  state.counters["peer_ms"] = peer > 0 ? peer * 1e3 : 0;
  state.counters["ratio"] = peer > 0 ? peer / best : 0;
}
BENCHMARK(BM_RbfFitAgainstScipy)
    ->ArgsProduct({{0, 1, 2}, {500, 2000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 10^5 predictions of a gaussian radial-basis model of 500 observations in 10 inputs, fitted with
// given ridge (1e-6) and width (1.5) as a model column's load fits it, one call a point as the
// optimiser makes them, against scipy's RBFInterpolator evaluating the same 10^5 points in one
// call on the same model (bench/peers/rbf_predict_file.py), timed in the same run. The data are
// not those of the other benchmarks: inputs of their own units and offsets (variable k spans
// 10^(k-5) around 100 k), points from a seeded mt19937_64, a smooth response; the query points lie
// in the data's box. Argument 0: the fitted model as the program keeps it (its units and
// observations prepared once); 1: the same record without them, so that every prediction works
// the units out from the data again (the cost before they were kept). Counters: ours_ms (one
// round of 10^5, the best of the iterations), peer_best_ms, peer_median_ms, peer_worst_ms (five
// calls after the first), ratio = peer_best_ms / ours_ms (above 1: ours faster), the same in
// processor time (cpu_ms, peer_cpu_ms, cpu_ratio: the fairer figures on a loaded machine; pin the
// program to one core with taskset, so that the peer, its child, runs there too) and max_diff, the
// largest difference of the two predictions against the response's spread.
void BM_RbfPredict1e5(benchmark::State &state) {
  constexpr int N = 500, K = 10, Q = 100000;
  std::mt19937_64 rng(90);
  std::uniform_real_distribution<double> u(-1, 1);
  TDataMatrix x(N, TDataVector(K)), y(N, TDataVector(1));
  std::vector<double> flatX, flatY, query(static_cast<size_t>(Q) * K);
  auto input = [](int k, double v) { return 100.0 * (k + 1) + std::pow(10.0, k - 5) * v; };
  for (int i = 0; i < N; ++i) {
    double s = 0;
    for (int k = 0; k < K; ++k) {
      const double v = u(rng);
      x[i][k] = input(k, v);
      flatX.push_back(x[i][k]);
      s += std::sin(1.5 * v + k) / (k + 1);
    }
    y[i][0] = s;
    flatY.push_back(s);
  }
  for (int p = 0; p < Q; ++p)
    for (int k = 0; k < K; ++k) query[static_cast<size_t>(p) * K + k] = input(k, u(rng));
  Tinput_structure m;
  m.ModelType = "rbf_gaussian";
  m.NVars = K;
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -6;
  m.RbfSigma = 1.5;
  if (!FitRbfModel(m)) {
    state.SkipWithError("fit failed");
    return;
  }
  if (state.range(0) == 1) m.RbfPrepared.reset();
  std::vector<double> ours(Q);
  TDataVector c(K + 1, 0.0);
  double best = 1e30, cpuBest = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = OwnCpuSeconds();
    for (int p = 0; p < Q; ++p) {
      std::copy_n(&query[static_cast<size_t>(p) * K], K, c.begin() + 1);
      ours[static_cast<size_t>(p)] = PredictRbfModel(m, c, 0);
    }
    cpuBest = std::min(cpuBest, OwnCpuSeconds() - cpuStart);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(ours.data());
  }
  const auto write = [](const std::string &path, const std::vector<double> &v) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
  };
  const std::string xf = BenchTempPath("rbfq_x.f64"), yf = BenchTempPath("rbfq_y.f64"), qf = BenchTempPath("rbfq_q.f64"),
                    of = BenchTempPath("rbfq_peer.f64");
  write(xf, flatX);
  write(yf, flatY);
  write(qf, query);
  const std::string out = benchpeer::RunPeer("rbf_predict_file.py", "'" + xf + "' '" + yf + "' '" + qf + "' " +
                                                                        std::to_string(N) + " " + std::to_string(K) +
                                                                        " 1.5 1e-6 '" + of + "'");
  const double peerBest = benchpeer::Field(out, "best");
  state.counters["ours_ms"] = best * 1e3;
  if (peerBest <= 0) {
    state.SkipWithError("the peer did not run (python3 with scipy missing?)");
    return;
  }
  state.counters["peer_best_ms"] = peerBest * 1e3;
  state.counters["peer_median_ms"] = benchpeer::Field(out, "median") * 1e3;
  state.counters["peer_worst_ms"] = benchpeer::Field(out, "worst") * 1e3;
  state.counters["ratio"] = peerBest / best;
  const double peerCpu = benchpeer::Field(out, "cpubest");
  state.counters["cpu_ms"] = cpuBest * 1e3;
  state.counters["peer_cpu_ms"] = peerCpu > 0 ? peerCpu * 1e3 : 0;
  state.counters["cpu_ratio"] = peerCpu > 0 ? peerCpu / cpuBest : 0;
  std::vector<double> peer(Q, 0.0);
  std::ifstream in(of, std::ios::binary);
  in.read(reinterpret_cast<char *>(peer.data()), static_cast<std::streamsize>(peer.size() * sizeof(double)));
  const auto [lo, hi] = std::minmax_element(flatY.begin(), flatY.end());
  double diff = 0;
  for (int p = 0; p < Q; ++p) diff = std::max(diff, std::fabs(ours[static_cast<size_t>(p)] - peer[static_cast<size_t>(p)]));
  state.counters["max_diff"] = diff / (*hi - *lo);
}
BENCHMARK(BM_RbfPredict1e5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);

// 100 workbook-model evaluations after the helper (and LibreOffice) started. Beside the wall
// time: "own_cpu_ms/evaluation", the processor time of this program itself (not of the helper
// or LibreOffice) for each evaluation, and "syscalls/evaluation", its system calls.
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
  const double cpuBefore = OwnCpuSeconds();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < 100; ++i) sum += e.EvaluateModel(m, {}, {0, 0.01 * i, 1 - 0.01 * i});
    benchmark::DoNotOptimize(sum);
  }
  const double evaluations = 100.0 * static_cast<double>(state.iterations());
  state.counters["own_cpu_ms/evaluation"] = (OwnCpuSeconds() - cpuBefore) * 1e3 / evaluations;
  TCalcHelper::Instance().Shutdown();
}
BENCHMARK(BM_Workbook100Evaluations)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
