// The complete regression run on 10^5 observations of a full quadratic model in 6 inputs
// (constant, 6 linear, 6 squares, 15 products) and two cubes, 30 terms, with noise on the
// response: the fit, the variance inflation factors (removal ticked), leverages, PRESS,
// standardised residuals and the sequential sums.
#include <benchmark/benchmark.h>

#include <random>

#include "RegrEngine.h"

namespace {

RegrData MakeData(int n) {
  RegrData d;
  d.n = n;
  d.k = 6;
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-1, 1);
  std::normal_distribution<double> noise(0, 0.1);
  for (int i = 0; i < n; ++i) {
    std::vector<double> x(6);
    for (double &v : x) v = u(rng);
    double y = 1 + 0.5 * x[0] * x[0] * x[0];
    for (int a = 0; a < 6; ++a) {
      y += (a + 1) * x[a];
      for (int b = a; b < 6; ++b) y += 0.1 * (a - b + 1) * x[a] * x[b];
    }
    d.x.insert(d.x.end(), x.begin(), x.end());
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

void BM_RegressionRun(benchmark::State &state) {
  const RegrData d = MakeData(static_cast<int>(state.range(0)));
  const std::vector<std::string> terms = QuadraticTerms(6);
  RegrSettings st;
  st.multicolinearity = true;
  st.calcPress = true;
  st.calcSeqSS = true;
  RegressionEngine e;
  for (auto _ : state) {
    RegrRunResult r = e.Regression(d, terms, st);
    benchmark::DoNotOptimize(r.press);
    if (r.status != RegrStatus::Ok || r.p != static_cast<int>(terms.size())) state.SkipWithError("run failed");
  }
  state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(BM_RegressionRun)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();
