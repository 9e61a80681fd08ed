// Process-control computations: limits of a variables chart over many subgroups, and a gauge
// study of 100 parts x 10 operators x 5 trials (analysis of variance with pooling).
#include "Conch.h"
#include "RR.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_XbarRLimits100kSubgroups(benchmark::State &state) {
  std::mt19937 rng(7);
  std::normal_distribution<double> normal(74.0, 0.01);
  TConchData d;
  for (int i = 0; i < 500000; ++i) {
    d.Values.push_back(normal(rng));
    d.SubgroupNumbers.push_back(1);
  }
  d.RowCount = d.ValueCount();
  TConchSettings s;
  s.ChartType = state.range(0) ? "Xbar-S" : "Xbar-R";
  s.SubgroupSize = 5;
  for (auto _ : state) benchmark::DoNotOptimize(Conchdiag(d, s));
}
BENCHMARK(BM_XbarRLimits100kSubgroups)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

TTextTable GaugeTable() {
  std::mt19937 rng(11);
  std::normal_distribution<double> normal(0, 1);
  TTextTable t;
  std::string desc = "Оператор;a;d";
  for (int o = 1; o <= 10; ++o) desc += ";O" + std::to_string(o);
  t.Rows.push_back({"Размер;n;n;", "Продукт;n;n;", desc});
  std::vector<double> part(101), op(11);
  for (auto &p : part) p = normal(rng);
  for (auto &o : op) o = 0.2 * normal(rng);
  for (int o = 1; o <= 10; ++o)
    for (int trial = 0; trial < 5; ++trial)
      for (int p = 1; p <= 100; ++p)
        t.Rows.push_back({std::to_string(part[static_cast<size_t>(p)] + op[static_cast<size_t>(o)] + 0.1 * normal(rng)),
                          std::to_string(p), "O" + std::to_string(o)});
  return t;
}

void BM_GaugeStudy100x10x5(benchmark::State &state) {
  const TTextTable t = GaugeTable();
  const TRRColumns cols{0, 1, 2};
  const TLevelSelection levels{2, std::vector<uint8_t>(10, 1)};
  TRRSettings st;
  st.Anova = state.range(0) != 0;
  for (auto _ : state) {
    const TRRCodes codes = RRPreCalculations(t, cols);
    const TRRData data = RRExtractData(t, cols, codes, levels, 2);
    st.GroupSize = codes.SubgroupSize;
    const TRRStudy s = RRConchdiag(codes, data, st, t, cols, levels);
    benchmark::DoNotOptimize(RRReport(s, st));
  }
}
BENCHMARK(BM_GaugeStudy100x10x5)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
