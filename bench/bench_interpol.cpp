// Speed of the interpolation and ANOVA window: the ANOVA window on 10^6 rows with 3 factors from
// the command (the hidden grid built from the data table) to the report and the plots, and on
// 3*10^5 rows of one factor with 10^4 level texts (the report lists each level's mean with the
// decimals that tell it from the other levels'); and the
// curve of 10^6 points fitted and drawn, by each curve type, with its bands where it has them.
#include "analysislaunch.h"
#include "benchgui.h"
#include "curvebytype.h"
#include "interpol.h"
#include "scatterpanel.h"

#include <QListWidget>
#include <QTextEdit>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;

std::string Fixed(double v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, p);
}

// Factors A (10 levels), B (5) and C (4), response y; the data table of the data window.
void FillAnovaTable(ox::TDataTable &table) {
  table.ColumnDescriptors[1] = "A;p;d;";
  table.ColumnDescriptors[2] = "B;p;d;";
  table.ColumnDescriptors[3] = "C;p;d;";
  table.ColumnDescriptors[4] = "y;n;d;";
  std::mt19937 gen(20261215);
  std::normal_distribution<double> noise(0, 1);
  for (int r = 1; r <= kRows; ++r) {
    const int a = r % 10, b = (r / 10) % 5, c = (r / 50) % 4;
    table.Odata.SetCell(1, r + 1, "a" + std::to_string(a));
    table.Odata.SetCell(2, r + 1, "b" + std::to_string(b));
    table.Odata.SetCell(3, r + 1, "c" + std::to_string(c));
    table.Odata.SetCell(4, r + 1, Fixed(50 + 0.5 * a - 0.3 * b + 0.1 * a * c + noise(gen)));
  }
  table.ShowNames();
}

// The window of the response in column y with the factors in columns factors.
TInterpol *StartAnova(ox::TDataTable &table, int plotType, int y = 4, std::vector<int> factors = {1, 2, 3}) {
  ox::TColumnLists lists{{}, {y}, factors, {}};
  std::shared_ptr<oxgrid::GridData> hidden = ox::BuildAnalysisGrid(table, lists);
  auto *w = new TInterpol;
  w->setObjectName(QStringLiteral("ANOVA1"));
  w->resize(1200, 800);
  w->AnalysisGrid = hidden;
  w->DataColumns = {0, lists.Data[0]};
  w->SubgroupColumns = {0};
  for (int column : lists.Subgroup) w->SubgroupColumns.push_back(column);
  w->DataCount = 1;
  w->SubgroupCount = static_cast<int>(factors.size());
  w->Start();  // the first panel with its data and report
  w->PlotTypeCombo->setCurrentIndex(plotType);
  w->PlotTypeComboChange();
  w->ResizeTimerTimer();  // the plots of the panel (the report again when its inputs changed)
  return w;
}

// From the command (hidden grid built from the data table) to the report and the plots of the
// plot type with the given index.
void AnovaCommandToReportAndPlots(benchmark::State &state) {
  ox::TDataTable table(6, kRows + 2);
  FillAnovaTable(table);
  for (auto _ : state) {
    std::unique_ptr<TInterpol> w(StartAnova(table, static_cast<int>(state.range(0))));
    if (!w->CurrentPanel || w->CurrentPanel->Data.RowCount != kRows) state.SkipWithError("rows lost");
    benchmark::DoNotOptimize(w->Memo1->document());
  }
}
BENCHMARK(AnovaCommandToReportAndPlots)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

// One factor of 10^4 level texts ("Партида номер 0000" ..), row r of level r mod 10^4, over
// 3*10^5 rows, from the command to the report and the main effects plot.
void AnovaManyLevelsCommandToReport(benchmark::State &state) {
  constexpr int kManyRows = 300000, kLevels = 10000;
  ox::TDataTable table(3, kManyRows + 2);
  table.ColumnDescriptors[1] = "Партида;p;d;";
  table.ColumnDescriptors[2] = "y;n;d;";
  for (int r = 1; r <= kManyRows; ++r) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", r % kLevels);
    table.Odata.SetCell(1, r + 1, std::string("Партида номер ") + digits);
    table.Odata.SetCell(2, r + 1, Fixed(100 + 0.5 * (r % 7) + 0.001 * (r % 97)));
  }
  table.ShowNames();
  for (auto _ : state) {
    std::unique_ptr<TInterpol> w(StartAnova(table, 0, 2, {1}));
    if (!w->CurrentPanel || w->CurrentPanel->Data.RowCount != kManyRows) state.SkipWithError("rows lost");
    if (!w->Memo1->toPlainText().contains(QStringLiteral("Партида номер 9999"))) state.SkipWithError("levels lost");
  }
}
BENCHMARK(AnovaManyLevelsCommandToReport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of the command that is the data window's: the hidden grid built from the table.
void AnovaHiddenGridOnly(benchmark::State &state) {
  ox::TDataTable table(6, kRows + 2);
  FillAnovaTable(table);
  for (auto _ : state) {
    ox::TColumnLists lists{{}, {4}, {1, 2, 3}, {}};
    std::shared_ptr<oxgrid::GridData> hidden = ox::BuildAnalysisGrid(table, lists);
    benchmark::DoNotOptimize(hidden.get());
  }
}
BENCHMARK(AnovaHiddenGridOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The user ticks every interaction of a window on 10^6 rows: the analysis again, its report and
// the interaction plot.
void AnovaInteractionsToReportAndPlots(benchmark::State &state) {
  ox::TDataTable table(6, kRows + 2);
  FillAnovaTable(table);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TInterpol> w(StartAnova(table, 0));
    state.ResumeTiming();
    for (int i = 0; i < w->InteractionsListBox->count(); ++i)
      w->InteractionsListBox->item(i)->setCheckState(Qt::Checked);
    w->PlotTypeCombo->setCurrentIndex(6);
    w->PlotTypeComboChange();
    w->ResizeTimerTimer();
    if (!w->Memo1->toPlainText().contains(QStringLiteral("x1*x2"))) state.SkipWithError("no interaction");
  }
}
BENCHMARK(AnovaInteractionsToReportAndPlots)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10^6 positive points around a curve every type can carry.
TDrawPanelData CurvePanel(int type) {
  TDrawPanelData p;
  p.Kind = QStringLiteral("opInterpol1");
  p.DataCount = 1;
  p.SubgroupCount = 1;
  p.Names = {QStringLiteral("x"), QStringLiteral("y")};
  std::mt19937 gen(type);
  std::normal_distribution<double> noise(0, 0.05);
  std::vector<double> x(kRows), y(kRows);
  for (int i = 0; i < kRows; ++i) {
    x[static_cast<size_t>(i)] = 0.5 + 5.0 * i / kRows;
    y[static_cast<size_t>(i)] = 3 * std::exp(-(x[static_cast<size_t>(i)] - 2.5) * (x[static_cast<size_t>(i)] - 2.5) / 4) +
                                0.2 + noise(gen) * 0.1;
  }
  p.Values = {std::move(x), std::move(y)};
  p.RowCount = kRows;
  p.Coincidences.assign(2, std::vector<int>(kRows, 0));
  TSeriesProps s = NewSeriesProps(1, TPanelKind::Interpol);
  s.CurveTypeName = QString::fromUtf8(CurveTypeNames()[static_cast<size_t>(type) - 1]);
  s.PolynomialDegree = 4;
  s.SmoothingValue = 0.5;
  s.ConfidenceVisible = s.PredictionVisible = kShown;
  s.PointsVisible = kHidden;  // the fit and its curve and bands, not 10^6 marks
  p.Series = {s};
  return p;
}

void CurveFitAndDraw(benchmark::State &state) {
  const int type = static_cast<int>(state.range(0));
  const TDrawPanelData input = CurvePanel(type);
  state.SetLabel(CurveTypeNames()[static_cast<size_t>(type) - 1]);
  for (auto _ : state) {
    state.PauseTiming();
    TDrawPanelData p = input;
    ox::chart::TRChartModel chart;
    chart.SetSize(QSize(800, 600));
    state.ResumeTiming();
    DrawScatterPanel(p, chart, [&state](const QString &m) { state.SkipWithError(m.toStdString().c_str()); });
    benchmark::DoNotOptimize(chart.ItemCount());
  }
}
BENCHMARK(CurveFitAndDraw)->DenseRange(1, kCurveTypeCount)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
