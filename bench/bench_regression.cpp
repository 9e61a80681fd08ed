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
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "RegrEngine.h"
#include "benchtemp.h"

namespace {

RegrData MakeData(int n) {
  RegrData d;
  d.n = n;
  d.k = 6;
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

void BM_RegressionRun(benchmark::State &state) {
  const RegrData d = MakeData(static_cast<int>(state.range(0)));
  const std::vector<std::string> terms = QuadraticTerms(6);
  RegrSettings st;
  st.multicolinearity = true;
  st.calcPress = true;
  st.calcSeqSS = true;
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
    const double peer = NumpyLstsqSeconds(d, terms, static_cast<int>(state.iterations()));
    state.counters["ours_s"] = ours;
    if (peer > 0) {
      state.counters["numpy_s"] = peer;
      state.counters["ratio"] = peer / ours;
    }
  }
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000);
  const char *large = std::getenv("OX_BENCH_LARGE");
  if (large && std::string(large) == "1") b->Arg(10000000);
}

} // namespace

BENCHMARK(BM_RegressionRun)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
BENCHMARK_MAIN();
