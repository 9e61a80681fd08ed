// Speed of the data window's table: open and save of a 10^6-cell document (".oxl", ".oxt"),
// the hidden analysis grid of 10 columns x 10^5 rows, and undo of a paste of 10^5 rows.
#include "analysislaunch.h"
#include "datadocs.h"
#include "undo.h"
#include "benchtemp.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <filesystem>
#include <random>

using namespace ox;

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

void Fill(TDataTable &t) {
  t.Odata.SetColCount(kCols + 1);
  t.Odata.SetRowCount(kRows + TDataTable::kFixedRows);
  t.GrowDescriptors();
  std::mt19937 gen(12345);
  std::uniform_real_distribution<double> u(0, 1000);
  char buf[32];
  for (int c = 1; c <= kCols; ++c)
    for (int r = 0; r < kRows; ++r) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, u(gen), std::chars_format::fixed, 3);
      t.Odata.SetCell(c, TDataTable::kFixedRows + r, std::string(buf, p));
    }
  t.SetFixedText();
}

void BM_SaveDocument(benchmark::State &state, const char *ext) {
  TDataTable t;
  Fill(t);
  const std::string path = BenchTempPath(std::string("bench_dataform") + ext);
  std::vector<std::string> notices;
  std::string error;
  for (auto _ : state)
    if (!SaveDataFile(t, path, false, notices, error)) state.SkipWithError(error.c_str());
}

void BM_OpenDocument(benchmark::State &state, const char *ext) {
  const std::string path = BenchTempPath(std::string("bench_dataform") + ext);
  {
    TDataTable t;
    Fill(t);
    std::vector<std::string> notices;
    std::string error;
    SaveDataFile(t, path, false, notices, error);
  }
  for (auto _ : state) {
    TDataTable t;
    std::string error;
    if (!OpenDataFile(t, path, error)) state.SkipWithError(error.c_str());
  }
}

void BM_BuildAnalysisGrid(benchmark::State &state) {
  TDataTable t;
  Fill(t);
  for (auto _ : state) {
    TColumnLists lists;
    lists.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto grid = BuildAnalysisGrid(t, lists);
    benchmark::DoNotOptimize(grid);
  }
}

void BM_UndoPaste(benchmark::State &state) {
  TDataTable t;
  Fill(t);
  for (auto _ : state) {
    TUndoStore u;
    u.StoreUndoInfo(t, "нанеси от клипборда", TDataTable::kFixedRows, t.Odata.RowCount() - 1, 1, kCols);
    for (int c = 1; c <= kCols; ++c)
      for (int r = TDataTable::kFixedRows; r < t.Odata.RowCount(); ++r) t.Odata.SetCell(c, r, "1");
    u.Undo(t);
  }
}

} // namespace

BENCHMARK_CAPTURE(BM_SaveDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAnalysisGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
