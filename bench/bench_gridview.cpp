// Speed of the grid view's layout of rows of many heights: a table whose rows alternate between
// two heights (as a hand-made .oxl of 200,000 rows in 600 KB sets them) given to the view, at
// 50,000, 200,000 and 1,000,000 rows. The time is linear in the rows (the view used to size its
// rows one at a time, each working out the places of every row after it: 21 s for 200,000 rows,
// more than five minutes for 1,000,000). The places of the rows are asked for once the layout is
// done, and the view's own deferred work runs, so that what the layout left to do is counted too.
#include "GridData.h"
#include "GridView.h"
#include "benchgui.h"

#include <QCoreApplication>
#include <QHeaderView>

using namespace oxgrid;

namespace {

void BM_ViewLaysOutAlternatingHeights(benchmark::State &state) {
  const int rows = static_cast<int>(state.range(0));
  GridData g(31, rows + 2, 1, 2);
  g.SetDefaultRowHeight(21);
  for (int r = 2; r < rows + 2; r += 2) g.SetRowHeight(r, 40);
  for (auto _ : state) {
    GridView view;
    view.resize(800, 600);
    view.SetGrid(g, nullptr);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(view.verticalHeader()->sectionPosition(rows - 1));
  }
  state.SetComplexityN(rows);
}
BENCHMARK(BM_ViewLaysOutAlternatingHeights)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
