// Speed of the Pareto window: 10^6 rows of 50 category columns with an attribute of 4 levels,
// from Start (which reads the categories and draws the large diagram) to the drawn strata page
// (2 x 2 cells: three small diagrams, each keeping one level, and the legend).
#include "benchgui.h"
#include "histogram.h"
#include "pareto.h"

#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000, kCategories = 50;

std::shared_ptr<oxgrid::GridData> MakeGrid() {
  auto g = std::make_shared<oxgrid::GridData>(kCategories + 3, kRows + 3, 1, 1);
  g->SetCell(1, 0, "Смяна;p;d;A;B;C;D");
  for (int c = 0; c < kCategories; ++c) g->SetCell(c + 2, 0, "Причина " + std::to_string(c + 1) + ";n;d;");
  std::mt19937 gen(20261215);
  // Costs of each cause: a few units with two decimals, some causes far more often than others.
  std::uniform_int_distribution<int> cents(0, 999);
  char buf[32];
  for (int r = 1; r <= kRows; ++r) {
    g->SetCell(1, r, std::string(1, static_cast<char>('A' + r % 4)));
    for (int c = 0; c < kCategories; ++c) {
      const double v = cents(gen) * (c + 1) / 100.0;
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
      g->SetCell(c + 2, r, std::string(buf, p));
    }
  }
  return g;
}

void StartToStrataPage(benchmark::State &state) {
  const auto grid = MakeGrid();
  for (auto _ : state) {
    Tpareto w;
    // Page control about 700 x 520 after Start: 2 x 2 cells.
    w.resize(820, 526);
    w.AnalysisGrid = grid;
    w.AttributeColumns = {0, 1};
    w.DataColumns = {QVariant()};
    for (int c = 0; c < kCategories; ++c) w.DataColumns.append(c + 2);
    w.SubgroupColumns = {QVariant()};
    w.AttributeCount = 1;
    w.DataCount = kCategories;
    w.ActiveChart = 1;
    w.Start();  // the large diagram
    for (int chart = 2; chart <= 4; ++chart)
      for (int level = 1; level <= 4; ++level) w.LevelFilter.SetKept(chart, 1, level, level == chart - 1);
    w.PageControl2->setCurrentIndex(1);
    if (w.Layout.Columns * w.Layout.Rows != 4 || !w.LastDiagram.Drawn) state.SkipWithError("not a 2 x 2 strata page");
    benchmark::DoNotOptimize(w.Image2->Picture.constBits());
  }
}
BENCHMARK(StartToStrataPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
