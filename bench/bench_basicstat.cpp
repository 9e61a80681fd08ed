// ComputeBasicStat on long columns (sort, median and quartiles, classes, modes, Anderson-Darling,
// moments), and the capability kernel. Target: 10^7 values in under 2 s, and at least 8x the
// peer that gives the same outputs with numpy and scipy (bench/peers/bench_basicstat.py, run in
// the same run on the same columns).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "peers/peer_run.h"

#include "basicstat.h"
#include "histstat.h"

namespace {

// Deterministic pseudo-normal data (sum of four uniforms), rounded to 3 decimals so that values
// repeat and the mode search has work to do.
TDataVector MakeColumn(size_t n, bool rounded) {
  TDataVector x(n);
  uint64_t s = 0x9E3779B97F4A7C15ULL;
  for (size_t i = 0; i < n; ++i) {
    double v = 0;
    for (int k = 0; k < 4; ++k) {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      v += static_cast<double>(s >> 11) / 9007199254740992.0;
    }
    x[i] = rounded ? static_cast<double>(static_cast<int64_t>(v * 1000)) / 1000 : 50 + 10 * v;
  }
  return x;
}

void BM_ComputeBasicStat(benchmark::State &state) {
  const TDataVector x = MakeColumn(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    TBasicStat st;
    ComputeBasicStat(x, st);
    benchmark::DoNotOptimize(st.ADp);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// On a machine shared with other work a round may wait for a processor: the fastest round is the
// figure compared with the peer's fastest.
double Fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_ComputeBasicStat)
    ->ArgsProduct({{1000000, 10000000}, {0, 1}})
    ->ArgNames({"n", "repeats"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// The peer on the same columns: the column is written to a temporary file as raw doubles, the
// script's best of two further rounds is the time, its first call a counter.
void BM_ComputeBasicStatNumpyScipyPeer(benchmark::State &state) {
  const TDataVector x = MakeColumn(static_cast<size_t>(state.range(0)), state.range(1) != 0);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ox_bench_basicstat_" + std::to_string(::getpid()) + ".bin");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char *>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(double)));
  }
  benchpeer::MeasurePeer(state, "bench_basicstat.py", "'" + file.string() + "' 2", "python3-numpy, python3-scipy");
  std::filesystem::remove(file);
}
BENCHMARK(BM_ComputeBasicStatNumpyScipyPeer)
    ->ArgsProduct({{10000000}, {0, 1}})
    ->ArgNames({"n", "repeats"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ComputeHistStatistics(benchmark::State &state) {
  THistRecord base;
  base.Data = MakeColumn(static_cast<size_t>(state.range(0)), false);
  base.HasLSL = base.HasUSL = true;
  base.LSL = 60;
  base.USL = 90;
  base.Target = 75;
  base.AlignToLimits = true;
  for (auto _ : state) {
    THistRecord h = base;
    ComputeHistStatistics(h);
    benchmark::DoNotOptimize(h.Cpk);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ComputeHistStatistics)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
