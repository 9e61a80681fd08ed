// Speed of the histogram window: a column of 10^6 values with a subgroup column and one attribute
// column of 4 levels, from Start (which draws the general chart) to the drawn strata page of
// 2 x 2 small charts.
#include "analysislaunch.h"
#include "benchgui.h"
#include "histogram.h"

#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000;

std::shared_ptr<oxgrid::GridData> MakeGrid() {
  auto g = std::make_shared<oxgrid::GridData>(6, kRows + 3, 1, 1);
  g->SetCell(1, 0, "line;p;d;A;B;C;D");
  g->SetCell(2, 0, "x;n;d;");
  g->SetCell(3, 0, "group;d;d;");
  std::mt19937 gen(20261214);
  std::normal_distribution<double> normal(50, 4);
  char buf[32];
  for (int r = 1; r <= kRows; ++r) {
    g->SetCell(1, r, std::string(1, static_cast<char>('A' + r % 4)));
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, normal(gen), std::chars_format::fixed, 3);
    g->SetCell(2, r, std::string(buf, p));
    g->SetCell(3, r, std::to_string((r - 1) / 5 + 1));
  }
  return g;
}

// oneLevelPerChart: small chart k (sets 2..5) keeps only level k of the attribute, as the user
// sets them up for a stratification (250 000 values a chart); otherwise every small chart keeps
// all levels, as a new window has them (10^6 values a chart).
void StartToStrataPage(benchmark::State &state, bool oneLevelPerChart) {
  const auto grid = MakeGrid();
  for (auto _ : state) {
    Thistogram w;
    // Page control 1000 x 600 after Start's 11 pixels: 2 x 2 small charts.
    w.resize(1120, 616);
    w.AnalysisGrid = grid;
    w.AttributeColumns = {0, 1};
    w.DataColumns = {0, 2};
    w.SubgroupColumns = {0, 3};
    w.AttributeCount = w.DataCount = w.SubgroupCount = 1;
    w.Start();  // the general chart
    if (oneLevelPerChart)
      for (int set = 2; set <= 5; ++set)
        for (int level = 1; level <= 4; ++level) w.SetLevelKept(set, 1, level, level == set - 1);
    w.PageControl2->setCurrentIndex(1);  // from the settings page straight to the strata page
    if (w.Layout.Columns * w.Layout.Rows != 4) state.SkipWithError("not a 2 x 2 strata page");
    benchmark::DoNotOptimize(w.Image2->Picture.constBits());
  }
}
// The whole road from the histogram command (the columns chosen): the hidden grid built from a
// data table of 10^6 rows, Start with the general chart, then the strata page of 2 x 2 small
// charts, each keeping one level.
void CommandToStrataPage(benchmark::State &state) {
  ox::TDataTable table(5, kRows + 2);
  {
    const auto grid = MakeGrid();
    for (int c = 1; c <= 3; ++c) {
      table.ColumnDescriptors[c] = grid->Cell(c, 0);
      for (int r = 1; r <= kRows; ++r) table.Odata.SetCell(c, r + 1, grid->Cell(c, r));
    }
    table.ShowNames();
  }
  for (auto _ : state) {
    ox::TColumnLists lists{{1}, {2}, {3}, {}};
    std::shared_ptr<oxgrid::GridData> hidden = ox::BuildAnalysisGrid(table, lists);
    Thistogram w;
    w.resize(1120, 616);
    w.AnalysisGrid = hidden;
    w.AttributeColumns = {0, lists.Attribute[0]};
    w.DataColumns = {0, lists.Data[0]};
    w.SubgroupColumns = {0, lists.Subgroup[0]};
    w.AttributeCount = w.DataCount = w.SubgroupCount = 1;
    w.Start();
    for (int set = 2; set <= 5; ++set)
      for (int level = 1; level <= 4; ++level) w.SetLevelKept(set, 1, level, level == set - 1);
    w.PageControl2->setCurrentIndex(1);
    benchmark::DoNotOptimize(w.Image2->Picture.constBits());
  }
}
BENCHMARK(CommandToStrataPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StartToStrataPage, OneLevelPerChart, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StartToStrataPage, AllLevels, false)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
