// Speed of the spreadsheet grid on a table of 10 number columns x 100 000 rows (10^6 cells)
// and one formula column (=SUM of the row): file streams, recalculation and sorting (against
// pandas' sort_values of the same table, timed in the same run by bench/peers/sort_values.py;
// target: faster than the peer; run with --benchmark_enable_random_interleaving=true so that the
// rounds of both alternate).
#include "FormulaEngine.h"
#include "GridData.h"
#include "GridStreams.h"
#include "benchtemp.h"
#include "peers/peer_run.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <fstream>
#include <random>

using namespace oxgrid;

namespace {

constexpr int kRows = 100000;
constexpr int kDataCols = 10;

// Grid layout of the data window: 2 fixed rows, 1 fixed column; columns A..J numbers, K formulas.
GridData MakeTable() {
  GridData g(1 + kDataCols + 1, 2 + kRows, 1, 2);
  g.SetAutoHeaders(true);
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(0, 1000);
  char buf[32];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kDataCols; ++c) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, u(gen), std::chars_format::fixed, 3);
      g.SetCell(1 + c, 2 + r, std::string(buf, p));
    }
    const std::string n = std::to_string(r + 1);
    g.SetCell(1 + kDataCols, 2 + r, "=SUM(A" + n + ":J" + n + ")");
  }
  return g;
}

const GridData &Table() {
  static const GridData t = MakeTable();
  return t;
}

void BM_OxlSave(benchmark::State &state) {
  const GridData &g = Table();
  std::string error;
  for (auto _ : state)
    if (!SaveOxlFile(g, BenchTempPath("bench_grid.oxl"), error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_OxlSave)->Unit(benchmark::kMillisecond);

void BM_OxlLoad(benchmark::State &state) {
  std::string error;
  SaveOxlFile(Table(), BenchTempPath("bench_grid.oxl"), error);
  for (auto _ : state) {
    GridData g(31, 402, 1, 2);
    g.SetAutoHeaders(true);
    if (!LoadOxlFile(BenchTempPath("bench_grid.oxl"), g, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(g.Cell(5, 5000));
  }
}
BENCHMARK(BM_OxlLoad)->Unit(benchmark::kMillisecond);

void BM_CsvSave(benchmark::State &state) {
  const GridData &g = Table();
  std::string error;
  for (auto _ : state)
    if (!SaveCsvFile(g, BenchTempPath("bench_grid.csv"), error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_CsvSave)->Unit(benchmark::kMillisecond);

void BM_CsvLoad(benchmark::State &state) {
  std::string error;
  SaveCsvFile(Table(), BenchTempPath("bench_grid.csv"), error);
  for (auto _ : state) {
    GridData g(31, 402, 1, 2);
    if (!LoadCsvFile(BenchTempPath("bench_grid.csv"), g, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(g.Cell(5, 5000));
  }
}
BENCHMARK(BM_CsvLoad)->Unit(benchmark::kMillisecond);

// Reading the formulas (parse, dependency graph) when an engine is attached to a loaded table.
void BM_AttachEngine(benchmark::State &state) {
  GridData g = Table();
  for (auto _ : state) {
    FormulaEngine engine(g);
    benchmark::DoNotOptimize(engine.FormulaCount());
  }
}
BENCHMARK(BM_AttachEngine)->Unit(benchmark::kMillisecond);

void BM_RecalculateAll(benchmark::State &state) {
  GridData g = Table();
  FormulaEngine engine(g);
  for (auto _ : state) engine.Recalculate();
  state.counters["formulas"] = static_cast<double>(engine.LastEvaluationCount());
}
BENCHMARK(BM_RecalculateAll)->Unit(benchmark::kMillisecond);

void BM_RecalculateAfterOneEdit(benchmark::State &state) {
  GridData g = Table();
  FormulaEngine engine(g);
  engine.Recalculate();
  engine.SetAutoRecalc(true);
  int k = 0;
  for (auto _ : state) g.SetCell(3, 2 + 50000, (++k & 1) ? "1" : "2");
  state.counters["formulas"] = static_cast<double>(engine.LastEvaluationCount());
}
BENCHMARK(BM_RecalculateAfterOneEdit)->Unit(benchmark::kMicrosecond);

// The rows of all 11 columns sorted by column A ascending and B descending, each round on a
// fresh copy of the table.
void BM_SortByTwoKeys(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    GridData g = Table();
    state.ResumeTiming();
    g.SortBlock({1, 2, g.ColCount() - 1, g.RowCount() - 1}, {{1, true}, {2, false}});
    benchmark::DoNotOptimize(g.Cell(1, 2));
    state.PauseTiming();
    g = GridData();
    state.ResumeTiming();
  }
}

// The peer: the table's cells as comma-separated text (the formulas as texts), sorted by pandas
// by the same keys (each peer process a repetition: its best of 10 rounds the time, its median a
// counter).
void BM_SortPandasPeer(benchmark::State &state) {
  const std::string path = BenchTempPath("bench_grid_sort.csv");
  {
    const GridData &g = Table();
    std::ofstream out(path);
    for (int r = 2; r < g.RowCount(); ++r)
      for (int c = 1; c < g.ColCount(); ++c) out << g.CellView(c, r) << (c + 1 < g.ColCount() ? ',' : '\n');
  }
  benchpeer::MeasurePeer(state, "sort_values.py", "'" + path + "' 10 asc desc", "python3-pandas");
}

// Several rounds of each side: the fastest, the median and the slowest.
void SortRounds(benchmark::internal::Benchmark *b) { benchpeer::Spread(b, 5); }
BENCHMARK(BM_SortByTwoKeys)->Iterations(5)->Apply(SortRounds);
BENCHMARK(BM_SortPandasPeer)->UseManualTime()->Iterations(1)->Apply(SortRounds);

} // namespace

BENCHMARK_MAIN();
