// Speed of the correlation matrix window: 50 columns of 10^5 rows, from Start (rows read, basic
// statistics, every pair's r, P and interval) to the written report.
#include "benchgui.h"
#include "correlations.h"

#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 100000, kColumns = 50;

std::shared_ptr<oxgrid::GridData> MakeGrid() {
  auto g = std::make_shared<oxgrid::GridData>(kColumns + 3, kRows + 3, 1, 1);
  std::mt19937 gen(20261217);
  std::normal_distribution<double> z(0, 1);
  char buf[32];
  std::vector<double> common(kRows);
  for (double &c : common) c = z(gen);
  for (int c = 1; c <= kColumns; ++c) {
    g->SetCell(c, 0, "x" + std::to_string(c) + ";n;d;");
    const double share = c / static_cast<double>(kColumns);
    for (int r = 1; r <= kRows; ++r) {
      const double v = 100 + 10 * (share * common[static_cast<size_t>(r - 1)] + z(gen));
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
      g->SetCell(c, r, std::string(buf, p));
    }
  }
  return g;
}

void StartToReport(benchmark::State &state) {
  const auto grid = MakeGrid();
  for (auto _ : state) {
    TCorrelations w;
    w.AnalysisGrid = grid;
    for (int c = 0; c < kColumns; ++c) w.DataColumns[static_cast<size_t>(c)] = c + 1;
    w.DataCount = kColumns;
    w.Start();
    if (w.Variables.size() != kColumns || w.Variables[0].N != kRows) state.SkipWithError("the report is not complete");
    benchmark::DoNotOptimize(w.Memo1->document());
  }
}
BENCHMARK(StartToReport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
