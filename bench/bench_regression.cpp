// The complete regression run on a full quadratic model in 6 inputs (constant, 6 linear, 6 squares,
// 15 products) and two cubes, 30 terms, with noise on the response: the fit, the variance
// inflation factors (removal ticked), leverages, PRESS, standardised residuals and the sequential
// sums, on 10^4 to 10^6 observations; 10^7 when OX_BENCH_LARGE=1 is set (it holds 2.4 GB of model
// rows in the peer alone, so it is run on demand).
//
// The peer, numpy.linalg.lstsq giving the coefficients alone, is timed on the same model matrix in
// the same run by bench/peers/lstsq_peer.py (Debian's python3-numpy) from 10^6 observations on:
// the counters numpy_s (its mean seconds a call), ours_s (ours a run) and ratio = numpy_s / ours_s
// (> 1: the whole run is faster than numpy's coefficients).
//
// The report beside the fit: the same run, then the report text of it (coefficients, analysis of
// variance, a row of predicted values and residuals per observation, sequential sums), on 10^5
// and 10^6 observations; counters fit_s, report_s and report_per_fit = report_s / fit_s (target:
// at most 1.3).
//
// Growth: 10^6 and (with OX_BENCH_LARGE=1) 10^7 observations, each in a fresh process (this program
// started again with --regression-calls N): the first call (cold: every array of the run on fresh
// memory) and the fastest of two further calls (warm), in processor and wall seconds; the 10^7 row
// carries growth_cold and growth_warm, its processor time over that of 10^6 in the same run (target:
// within 11, linear growth being 10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "RegrEngine.h"
#include "RegrReport.h"
#include "benchtemp.h"
#include "peers/peer_run.h"

namespace {

RegrData MakeData(int n) {
  RegrData d;
  d.n = n;
  d.k = 6;
  d.responseName = "y";  // the report names the columns
  for (int a = 1; a <= 6; ++a) d.inputNames.push_back("x" + std::to_string(a));
  d.x.reserve(static_cast<size_t>(n) * 6);
  d.y.reserve(static_cast<size_t>(n));
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-1, 1);
  std::normal_distribution<double> noise(0, 0.1);
  for (int i = 0; i < n; ++i) {
    double x[6];
    for (double &v : x) v = u(rng);
    double y = 1 + 0.5 * x[0] * x[0] * x[0];
    for (int a = 0; a < 6; ++a) {
      y += (a + 1) * x[a];
      for (int b = a; b < 6; ++b) y += 0.1 * (a - b + 1) * x[a] * x[b];
    }
    d.x.insert(d.x.end(), x, x + 6);
    d.y.push_back(y + noise(rng));
  }
  return d;
}

std::vector<std::string> QuadraticTerms(int k) {
  std::vector<std::string> t{"b0"};
  for (int a = 1; a <= k; ++a) t.push_back("b" + std::to_string(a));
  for (int a = 1; a <= k; ++a)
    for (int b = a; b <= k; ++b) t.push_back("b" + std::to_string(a) + "," + std::to_string(b));
  t.push_back("b1,1,1");
  t.push_back("b2,2,2");
  return t;
}

// Mean seconds of one numpy lstsq call on the model matrix of the data, or -1 when the peer cannot
// run (no python3 with numpy).
double NumpyLstsqSeconds(const RegrData &d, const std::vector<std::string> &terms, int repeats) {
  const std::string path = BenchTempPath("lstsq_peer_" + std::to_string(d.n) + ".f64");
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < d.n; ++i) {
      out.write(reinterpret_cast<const char *>(&d.x[static_cast<size_t>(i) * 6]), 6 * sizeof(double));
      out.write(reinterpret_cast<const char *>(&d.y[static_cast<size_t>(i)]), sizeof(double));
    }
  }
  std::string spec;
  for (const std::string &t : terms) spec += (spec.empty() ? "" : ";") + t.substr(1);
  const char *python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string cmd = std::string(python) + " " OX_PEERS_DIR "/lstsq_peer.py " + path + " " +
                          std::to_string(d.n) + " 6 '" + spec + "' " + std::to_string(repeats) + " 2>/dev/null";
  double secs = -1;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    if (std::fscanf(p, "%lf", &secs) != 1) secs = -1;
    pclose(p);
  }
  std::filesystem::remove(path);
  return secs;
}

// The settings of every run here: VIF removal, PRESS and the sequential sums.
RegrSettings AllDiagnostics() {
  RegrSettings st;
  st.multicolinearity = true;
  st.calcPress = true;
  st.calcSeqSS = true;
  return st;
}

// The observations are shared with the run, as the regression window shares them.
void BM_RegressionRun(benchmark::State &state) {
  const auto d = std::make_shared<const RegrData>(MakeData(static_cast<int>(state.range(0))));
  const std::vector<std::string> terms = QuadraticTerms(6);
  const RegrSettings st = AllDiagnostics();
  RegressionEngine e;
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RegrRunResult r = e.Regression(d, terms, st);
    benchmark::DoNotOptimize(r.press);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != RegrStatus::Ok || r.p != static_cast<int>(terms.size())) state.SkipWithError("run failed");
  }
  state.SetComplexityN(state.range(0));
  if (state.range(0) >= 1000000 && state.iterations() > 0) {
    const double ours = total / static_cast<double>(state.iterations());
    const double peer = NumpyLstsqSeconds(*d, terms, static_cast<int>(state.iterations()));
    state.counters["ours_s"] = ours;
    if (peer > 0) {
      state.counters["numpy_s"] = peer;
      state.counters["ratio"] = peer / ours;
    }
  }
}

void BM_RegressionReport(benchmark::State &state) {
  const auto d = std::make_shared<const RegrData>(MakeData(static_cast<int>(state.range(0))));
  const std::vector<std::string> terms = QuadraticTerms(6);
  const RegrSettings st = AllDiagnostics();
  RegressionEngine e;
  double fit = 0, report = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RegrRunResult r = e.Regression(d, terms, st);
    const auto t1 = std::chrono::steady_clock::now();
    const std::vector<std::string> lines = RegressionReport(r, st);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(lines.data());
    fit += std::chrono::duration<double>(t1 - t0).count();
    report += std::chrono::duration<double>(t2 - t1).count();
    if (r.status != RegrStatus::Ok || lines.size() < static_cast<size_t>(state.range(0))) state.SkipWithError("run failed");
  }
  const double runs = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["fit_s"] = fit / runs;
  state.counters["report_s"] = report / runs;
  state.counters["report_per_fit"] = fit > 0 ? report / fit : 0;
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000);
  const char *large = std::getenv("OX_BENCH_LARGE");
  if (large && std::string(large) == "1") b->Arg(10000000);
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Three runs of the whole regression on n observations in this process; prints the wall and
// processor seconds of the first ("first", "cpufirst") and of the faster further one ("warm",
// "cpuwarm").
int TimeCalls(int n) {
  const auto d = std::make_shared<const RegrData>(MakeData(n));
  const std::vector<std::string> terms = QuadraticTerms(6);
  const RegrSettings st = AllDiagnostics();
  RegressionEngine e;
  double wall[3], cpu[3];
  for (int c = 0; c < 3; ++c) {
    const double c0 = CpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    RegrRunResult r = e.Regression(d, terms, st);
    wall[c] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu[c] = CpuSeconds() - c0;
    if (r.status != RegrStatus::Ok) return 1;
  }
  std::printf("first %.6f\ncpufirst %.6f\nwarm %.6f\ncpuwarm %.6f\n", wall[0], cpu[0], std::min(wall[1], wall[2]),
              std::min(cpu[1], cpu[2]));
  return 0;
}

// The processor seconds of the cold and warm calls of each size measured in this run.
double g_cpuCold[2] = {-1, -1}, g_cpuWarm[2] = {-1, -1};

void BM_RegressionGrowth(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const size_t at = n >= 10000000 ? 1 : 0;
  for (auto _ : state) {
    const std::string out =
        benchpeer::Run("'" + benchpeer::Executable().string() + "' --regression-calls " + std::to_string(n));
    const double first = benchpeer::Field(out, "first"), cpuFirst = benchpeer::Field(out, "cpufirst");
    const double cpuWarm = benchpeer::Field(out, "cpuwarm");
    if (first < 0) {
      state.SkipWithError("the fresh process gave no time");
      break;
    }
    state.SetIterationTime(first);
    g_cpuCold[at] = cpuFirst;
    g_cpuWarm[at] = cpuWarm;
    state.counters["cold_cpu_s"] = cpuFirst;
    state.counters["warm_cpu_s"] = cpuWarm;
    state.counters["warm_s"] = benchpeer::Field(out, "warm");
    if (at == 1 && g_cpuCold[0] > 0) {
      state.counters["growth_cold"] = cpuFirst / g_cpuCold[0];
      state.counters["growth_warm"] = cpuWarm / g_cpuWarm[0];
    }
  }
}

void GrowthSizes(benchmark::internal::Benchmark *b) {
  b->Arg(1000000);
  const char *large = std::getenv("OX_BENCH_LARGE");
  if (large && std::string(large) == "1") b->Arg(10000000);
}

} // namespace

BENCHMARK(BM_RegressionRun)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
BENCHMARK(BM_RegressionReport)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegressionGrowth)->Apply(GrowthSizes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (argc > 2 && std::string(argv[1]) == "--regression-calls") return TimeCalls(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
