// Analysis of variance of n observations with 3 factors (10, 5 and 4 levels, all three two-factor
// interactions selected) for n = 10^4 .. 10^6; the work must grow linearly with n. Also the same
// design with one combination of levels of A and B left empty (sequential sums of squares by
// least squares), 10^6 rows.
#include "anova.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

std::string Level(char factor, int level) {
  std::string s(1, factor);
  s += std::to_string(level);
  return s;
}

// With emptyCell the rows of the combination A0, B1 are left out and only the interaction A x B
// is selected (the pairs with C would have combinations of unequal size, which the analysis
// leaves out with a message).
an2 ThreeFactorData(int n, bool emptyCell = false) {
  an2 a;
  std::mt19937_64 gen(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  a.Y.reserve(static_cast<size_t>(n));
  a.LevelTexts.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int f1 = i % 10, f2 = (i / 10) % 5, f3 = (i / 50) % 4;
    if (emptyCell && f1 == 0 && f2 == 1) continue;
    a.Y.push_back(100000.0 + 0.5 * f1 - 0.3 * f2 + 0.1 * f1 * f3 + noise(gen));
    a.LevelTexts.push_back({Level('A', f1), Level('B', f2), Level('C', f3)});
  }
  a.InterSelect = emptyCell ? TMaskVector{1, 0, 0} : TMaskVector{1, 1, 1};
  return a;
}

// The caller's record is handed over (AnalyzeVariance(std::move(record), result)), as the analysis
// windows do; the record is rebuilt outside the timing for the next round.
void BM_AnalyzeVariance3Factors(benchmark::State &state, bool emptyCell) {
  const an2 input = ThreeFactorData(static_cast<int>(state.range(0)), emptyCell);
  std::string message;
  for (auto _ : state) {
    state.PauseTiming();
    an2 a = input, r;
    state.ResumeTiming();
    const bool ok = AnalyzeVariance(std::move(a), r);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(r.Qr);
    state.PauseTiming();
    if (r.Status != 0) message = r.Messages;
    r = an2();
    state.ResumeTiming();
  }
  if (!message.empty()) state.SkipWithError(message.c_str());
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Several rounds, so that the figure is not the first round's fresh-memory page faults alone.
BENCHMARK_CAPTURE(BM_AnalyzeVariance3Factors, Complete, false)->RangeMultiplier(10)->Range(10000, 1000000)->MinTime(3.0)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_AnalyzeVariance3Factors, EmptyCell, true)->Arg(1000000)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// The same with the record copied (const input): the copy of n x 3 level texts is included.
void BM_AnalyzeVariance3FactorsCopyingInput(benchmark::State &state) {
  const an2 a = ThreeFactorData(static_cast<int>(state.range(0)));
  an2 r;
  for (auto _ : state) {
    const bool ok = AnalyzeVariance(a, r);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(r.Qr);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnalyzeVariance3FactorsCopyingInput)->RangeMultiplier(10)->Range(10000, 1000000)->MinTime(3.0)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One-way analysis with 50 levels.
void BM_AnalyzeVarianceOneWay(benchmark::State &state) {
  an2 a;
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    a.Y.push_back(1e6 + 0.001 * (i % 97));
    a.LevelTexts.push_back({Level('L', i % 50)});
  }
  an2 r;
  for (auto _ : state) {
    const bool ok = AnalyzeVariance(a, r);
    benchmark::DoNotOptimize(ok);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_AnalyzeVarianceOneWay)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
