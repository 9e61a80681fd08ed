// Speed of the basic statistics and normal-plot windows on 10^6 values:
//  - basic statistics of two data sets of 10^6 values, each with an attribute of 4 levels, from
//    the command (the columns chosen: both hidden grids built from the data table) to the shown
//    report of set 1 and the joint page's report;
//  - the normal plot of 10^6 values drawn (Start, which extracts, places and draws);
//  - the time series of 10^6 values drawn.
#include "analysislaunch.h"
#include "benchgui.h"
#include "normplot.h"
#include "stat.h"

#include <QTabWidget>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000;

// A data table of two machines' measurements (columns 2 and 3) with the shift (column 1).
std::unique_ptr<ox::TDataTable> MakeTable() {
  auto table = std::make_unique<ox::TDataTable>(5, kRows + 2);
  table->ColumnDescriptors[1] = "shift;p;d;A;B;C;D";
  table->ColumnDescriptors[2] = "m1;n;d;";
  table->ColumnDescriptors[3] = "m2;n;d;";
  std::mt19937 gen(20261214);
  std::normal_distribution<double> a(50, 4), b(51, 3);
  char buf[32];
  for (int r = 0; r < kRows; ++r) {
    table->Odata.SetCell(1, r + 2, std::string(1, static_cast<char>('A' + r % 4)));
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, a(gen), std::chars_format::fixed, 3);
    table->Odata.SetCell(2, r + 2, std::string(buf, p));
    auto [q, ec2] = std::to_chars(buf, buf + sizeof buf, b(gen), std::chars_format::fixed, 3);
    table->Odata.SetCell(3, r + 2, std::string(buf, q));
  }
  table->ShowNames();
  return table;
}

void StatCommandToReport(benchmark::State &state) {
  const auto table = MakeTable();
  for (auto _ : state) {
    ox::TColumnLists first{{1}, {2}, {}, {}}, second{{1}, {3}, {}, {}};
    TStati w;
    w.resize(900, 600);
    w.AnalysisGrid = ox::BuildAnalysisGrid(*table, first);
    w.SecondAnalysisGrid = ox::BuildAnalysisGrid(*table, second);
    w.AttributeColumns[0] = first.Attribute[0];
    w.DataColumns[0] = first.Data[0];
    w.AttributeCount = w.DataCount = 1;
    w.HasSecondSet = true;
    w.SecondAttributeColumns[0] = second.Attribute[0];
    w.SecondDataColumns[0] = second.Data[0];
    w.SecondAttributeCount = w.SecondDataCount = 1;
    w.Start();
    w.PageControl2->setCurrentIndex(2);
    if (w.Stat1.N != kRows || w.Stat2.N != kRows || w.Memo3->toPlainText().isEmpty()) state.SkipWithError("no report");
  }
}
BENCHMARK(StatCommandToReport)->Unit(benchmark::kMillisecond)->Iterations(3);

std::shared_ptr<oxgrid::GridData> MakeHiddenGrid() {
  const auto table = MakeTable();
  ox::TColumnLists lists{{}, {2}, {}, {}};
  return ox::BuildAnalysisGrid(*table, lists);
}

void NormalPlotDrawn(benchmark::State &state, bool timeSeries) {
  const auto grid = MakeHiddenGrid();
  for (auto _ : state) {
    // Every drawing computes its normal scores afresh (the window keeps those of the last count).
    state.PauseTiming();
    NormalScores(1);
    state.ResumeTiming();
    TNormalPlot w;
    w.resize(1000, 650);
    w.setWindowTitle(timeSeries ? QStringLiteral("Времеви ред") : QStringLiteral("Нормални и полунормални диаграми"));
    w.AnalysisGrid = grid;
    w.AttributeColumns = {0};
    w.DataColumns = {0, 1};
    w.SubgroupColumns = {0};
    w.DataCount = 1;
    w.Start();
    if (w.Placed.PointCount != kRows || w.PlotRequest.Status != 0) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(w.Image1->Picture.constBits());
  }
}
BENCHMARK_CAPTURE(NormalPlotDrawn, NormalPlot, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(NormalPlotDrawn, TimeSeries, true)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
