// Distribution functions per second: quantiles (Newton iterations over the tail functions) and
// tail probabilities, over the degrees of freedom and probabilities the windows use.
#include <benchmark/benchmark.h>

#include "StatLib.h"

namespace {

const long double kProbabilities[] = {1e-5L, 0.001L, 0.01L, 0.025L, 0.05L, 0.1L, 0.5L, 0.9L, 0.975L, 0.999L};
const int kDf[] = {1, 2, 3, 5, 10, 30, 100, 1000};

void BM_NormalQuantile(benchmark::State &state) {
  long double sum = 0;
  for (auto _ : state)
    for (long double p : kProbabilities) sum += NormalQuantile(p);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(kProbabilities));
}
BENCHMARK(BM_NormalQuantile);

void BM_ChiSquareQuantile(benchmark::State &state) {
  long double sum = 0;
  for (auto _ : state)
    for (int df : kDf)
      for (long double p : kProbabilities) sum += ChiSquareQuantile(df, p);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(kDf) * std::size(kProbabilities));
}
BENCHMARK(BM_ChiSquareQuantile);

void BM_StudentQuantile(benchmark::State &state) {
  long double sum = 0;
  for (auto _ : state)
    for (int df : kDf)
      for (long double p : kProbabilities) sum += StudentQuantile(df, p);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(kDf) * std::size(kProbabilities));
}
BENCHMARK(BM_StudentQuantile);

void BM_FQuantile(benchmark::State &state) {
  long double sum = 0;
  for (auto _ : state)
    for (int df1 : kDf)
      for (long double p : kProbabilities) sum += FQuantile(df1, 20, p);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(kDf) * std::size(kProbabilities));
}
BENCHMARK(BM_FQuantile);

void BM_NormalCdf(benchmark::State &state) {
  long double sum = 0, x = -6;
  for (auto _ : state) {
    sum += NormalCdf(x);
    x += 0.001L;
    if (x > 6) x = -6;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalCdf);

void BM_FTail(benchmark::State &state) {
  long double sum = 0, f = 0.01L;
  for (auto _ : state)
    for (int df1 : kDf) {
      sum += FTail(df1, 20, f);
      f += 0.01L;
      if (f > 10) f = 0.01L;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * std::size(kDf));
}
BENCHMARK(BM_FTail);

} // namespace

BENCHMARK_MAIN();
