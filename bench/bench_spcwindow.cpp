// The process-control windows drawing: an x-bar/R chart of 10^5 subgroups of 5 from the start of
// the window to the drawn chart and its information text, and the strata page of 4 x 4 charts
// over 10^6 values.
#include "GridData.h"
#include "benchgui.h"
#include "conchwindows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QTabWidget>

#include <random>

namespace {

// A hidden grid of n values (column 1), their subgroup numbers in groups of 5 (column 2) and a
// four-level attribute (column 3).
std::shared_ptr<oxgrid::GridData> Grid(int n) {
  auto g = std::make_shared<oxgrid::GridData>(4, n + 2, 1, 1);
  std::mt19937 rng(7);
  std::normal_distribution<double> normal(74.0, 0.01);
  g->SetCell(1, 0, "x;n;n;");
  g->SetCell(2, 0, "sample;n;n;");
  g->SetCell(3, 0, "shift;a;d;A;B;C;D");
  static const char *const levels[] = {"A", "B", "C", "D"};
  for (int i = 0; i < n; ++i) {
    g->SetCell(1, i + 1, std::to_string(normal(rng)));
    g->SetCell(2, i + 1, std::to_string(i / 5 + 1));
    g->SetCell(3, i + 1, levels[(i / 5) % 4]);
  }
  return g;
}

void Lists(TConch &w, bool attribute) {
  w.AttributeColumns = {QVariant()};
  if (attribute) w.AttributeColumns << 3;
  w.DataColumns = {QVariant(), 1};
  w.SubgroupColumns = {QVariant(), 2};
  w.AttributeCount = attribute ? 1 : 0;
  w.DataCount = 1;
  w.SubgroupCount = 1;
}

// Opens the window on the grid (its first chart drawn) and draws the x-bar/R chart.
void OpenAndDrawXbarR(TConch &w, const std::shared_ptr<oxgrid::GridData> &grid) {
  w.AnalysisGrid = grid;
  Lists(w, false);
  w.resize(1000, 700);
  w.Start();
  w.ComboBox1->setCurrentText(QStringLiteral("Xbar-R"));
  w.ComboBox1Change();
}

void BM_XbarRChart100kSubgroups(benchmark::State &state) {
  const auto grid = Grid(500000);
  for (auto _ : state) {
    TConch w;
    OpenAndDrawXbarR(w, grid);
    benchmark::DoNotOptimize(w.InfoLines.size());
  }
}
// At least 2 s of runs: the first open in a fresh process also pays for loading the fonts and
// for the first use of fresh memory; the mean is over the runs that follow it.
BENCHMARK(BM_XbarRChart100kSubgroups)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The chart-type change alone on an open window: x-bar/R of the 10^5 subgroups redrawn.
void BM_XbarRRedraw100kSubgroups(benchmark::State &state) {
  const auto grid = Grid(500000);
  TConch w;
  OpenAndDrawXbarR(w, grid);
  for (auto _ : state) {
    w.ComboBox1Change();
    benchmark::DoNotOptimize(w.InfoLines.size());
  }
}
BENCHMARK(BM_XbarRRedraw100kSubgroups)->Unit(benchmark::kMillisecond);

// The strata page of 4 x 4 cells over 10^6 values (Xi), redrawn as a whole. Distinct: a level
// selection of its own in nearly every cell (cell d of 2..16 keeps the levels of the bits of
// d - 1, 15 different selections; cell 17 all four like cell 16); otherwise every cell keeps
// all levels, as the page starts.
void Strata4x4(benchmark::State &state, bool distinct) {
  const auto grid = Grid(1000000);
  TConch w;
  w.AnalysisGrid = grid;
  Lists(w, true);
  w.resize(4 * 350 + 8 + 120, 4 * 250 + 30 + 40);
  w.show();
  w.Start();
  w.gr3box->setChecked(false);
  w.Edit10->setText(QStringLiteral("4"));
  w.Edit8->setText(QStringLiteral("4"));
  if (distinct)
    for (int d = 2; d <= 17; ++d)
      for (int level = 1; level <= 4; ++level)
        w.LevelChecks.SetChecked(d, 1, level, d == 17 || ((d - 1) >> (level - 1)) & 1);
  w.GoToPage(w.PageControl2->indexOf(w.TabSheet6));
  for (auto _ : state) {
    w.Stratification();
    benchmark::DoNotOptimize(w.Strata.Columns * w.Strata.Rows);
  }
  state.counters["cells"] = w.Strata.Columns * w.Strata.Rows;
}

void BM_Strata4x4Over1MValues(benchmark::State &state) { Strata4x4(state, false); }
BENCHMARK(BM_Strata4x4Over1MValues)->Unit(benchmark::kMillisecond);

void BM_Strata4x4DistinctLevels(benchmark::State &state) { Strata4x4(state, true); }
BENCHMARK(BM_Strata4x4DistinctLevels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
