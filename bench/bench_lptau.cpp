// LP-tau points: lptau_main for 10^6 points in 51 dimensions (the incremental path, one XOR per
// coordinate), and single fresh points as the workbench asks for them. The library's source is
// compiled in directly so that the benchmark needs no installed library.
#include "../lptau/lpt_dll.cpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_LptauMain(benchmark::State &state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  const int32_t dims = static_cast<int32_t>(state.range(1));
  std::vector<double> out(static_cast<size_t>(count) * dims);
  for (auto _ : state) {
    lptau_main(count, dims, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count) * dims);
  state.counters["coordinates"] = static_cast<double>(count) * dims;
}
BENCHMARK(BM_LptauMain)->Args({1000000, 51})->Unit(benchmark::kMillisecond);

// Every call a fresh point (no previous point), as after loading the library: up to 30 XORs per
// coordinate.
void BM_LptauFreshPoint(benchmark::State &state) {
  double x[51];
  int32_t i = 1000000;
  for (auto _ : state) {
    lpt::TSequenceState fresh;
    lpt::Point(fresh, i, 51, x);
    benchmark::DoNotOptimize(x);
    i = (i + 7919) & 0x3fffffff;
  }
}
BENCHMARK(BM_LptauFreshPoint);

} // namespace

BENCHMARK_MAIN();
