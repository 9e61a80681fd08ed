// Speed of the data window's table: open and save of a 10^6-cell document (".oxl", ".oxt"),
// the hidden analysis grid of 10 columns x 10^5 rows, undo of a paste of 10^5 rows, and the
// recalculation of 10^5 row sums over the 10^6 cells, of a table built in memory and of the same
// table opened from CSV.
#include "analysislaunch.h"
#include "datadocs.h"
#include "SysUtils.h"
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

// The table of Fill with an 11th column of row sums "=SUM(Ak:Jk)".
void FillSums(TDataTable &t) {
  Fill(t);
  t.Odata.SetColCount(kCols + 2);
  t.GrowDescriptors();
  for (int r = 0; r < kRows; ++r) {
    const std::string n = std::to_string(r + 1);
    t.Odata.SetCell(kCols + 1, TDataTable::kFixedRows + r, "=SUM(A" + n + ":J" + n + ")");
  }
  t.SetFixedText();
}

// Recalculation of every formula: the table built in memory, or saved as CSV (formulas as
// typed) and opened again as the data window opens it. decimal: the process-wide decimal
// separator (',' as with Bulgarian regional settings, which the CSV reader then gives the cells).
void BM_RecalculateSums(benchmark::State &state, bool fromCsv, char decimal) {
  const char before = vcl::DecimalSeparator();
  vcl::SetDecimalSeparator(decimal);
  TDataTable t;
  FillSums(t);
  if (fromCsv) {
    const std::string path = BenchTempPath("bench_dataform_sums.csv");
    std::vector<std::string> notices;
    std::string error;
    if (!SaveDataFile(t, path, true, notices, error) || !OpenDataFile(t, path, error)) state.SkipWithError(error.c_str());
  }
  for (auto _ : state) t.Engine().Recalculate();
  const oxgrid::Value v = t.Engine().CellValue(kCols + 1, TDataTable::kFixedRows);
  if (v.kind != oxgrid::Value::Kind::Number || v.num <= 0) state.SkipWithError("the sums were not computed");
  state.counters["formulas"] = static_cast<double>(t.Engine().LastEvaluationCount());
  vcl::SetDecimalSeparator(before);
}

} // namespace

BENCHMARK_CAPTURE(BM_RecalculateSums, memory_point, false, '.')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, csv_point, true, '.')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, memory_comma, false, ',')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecalculateSums, csv_comma, true, ',')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxl, ".oxl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenDocument, oxt, ".oxt")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAnalysisGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoPaste)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
