// Design generators: a full 2^15 factorial, and a 2^(15-11) fraction with its alias listing.
#include "DesignGenerator.h"
#include "FractionalDesigns.h"

#include <benchmark/benchmark.h>

namespace {

TFFOptions TwoLevel(int k, int p) {
  TFFOptions o;
  o.FactorCount = k;
  o.Fraction = p;
  o.RunLimit = 1000000;
  o.CubeRepetitions = 1;
  o.Alpha = 1;
  for (int i = 0; i < k; ++i) {
    o.Lower.push_back(-1);
    o.Upper.push_back(1);
    o.Levels.push_back({-1, 1});
    o.LevelCounts.push_back(2);
  }
  return o;
}

void BM_FullFactorial2To15(benchmark::State &state) {
  TFFOptions o = TwoLevel(15, 0);
  TDataMatrix d;
  for (auto _ : state) {
    GenerateDesignPoints({}, o, d);
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["runs"] = o.RunCount;
}
BENCHMARK(BM_FullFactorial2To15)->Unit(benchmark::kMillisecond);

// The same factorial as a composite design with centre and star points (the distinct-run count
// compares every added row with the cube).
void BM_Composite2To15(benchmark::State &state) {
  TFFOptions o = TwoLevel(15, 0);
  o.CenterPoints = 10;
  o.StarRepetitions = 1;
  o.Rotatable = true;
  TDataMatrix d;
  for (auto _ : state) {
    GenerateDesignPoints({}, o, d);
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["runs"] = o.RunCount;
}
BENCHMARK(BM_Composite2To15)->Unit(benchmark::kMillisecond);

void BM_Fraction2To15Minus11WithAliases(benchmark::State &state) {
  TFFOptions o = TwoLevel(15, 11);
  TDataMatrix d;
  size_t entries = 0;
  for (auto _ : state) {
    GenerateDesignPoints({}, o, d);
    const TStringsVector aliases = BuildAliasTable(15, 11);
    entries = aliases.size();
    benchmark::DoNotOptimize(d.data());
  }
  state.counters["runs"] = o.RunCount;
  state.counters["alias_entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_Fraction2To15Minus11WithAliases)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
