// Speed of the scatter window: 10^6 pairs of measurements read to 0.1 (so most pairs repeat and
// carry repeat counts), from Start to the main chart with the regression line and both bands.
#include "benchgui.h"
#include "diag.h"
#include "histogram.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 1000000;

std::shared_ptr<oxgrid::GridData> MakeGrid() {
  auto g = std::make_shared<oxgrid::GridData>(5, kRows + 3, 1, 1);
  g->SetCell(1, 0, "Температура;n;d;");
  g->SetCell(2, 0, "Добив;n;d;");
  std::mt19937 gen(20261216);
  std::normal_distribution<double> x(50, 5), e(0, 2);
  char buf[32];
  for (int r = 1; r <= kRows; ++r) {
    const double xv = std::round(x(gen) * 10) / 10, yv = std::round((3 + 0.8 * xv + e(gen)) * 10) / 10;
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, xv, std::chars_format::fixed, 1);
    g->SetCell(1, r, std::string(buf, p));
    auto [q, ec2] = std::to_chars(buf, buf + sizeof buf, yv, std::chars_format::fixed, 1);
    g->SetCell(2, r, std::string(buf, q));
  }
  return g;
}

void StartToChartWithBands(benchmark::State &state) {
  const auto grid = MakeGrid();
  for (auto _ : state) {
    TDform w;
    w.resize(1000, 700);
    w.AnalysisGrid = grid;
    w.DataColumns = {QVariant(), 1};
    w.SubgroupColumns = {QVariant(), 2};
    w.DataCount = w.SubgroupCount = 1;
    w.Cbands->setChecked(true);
    w.Pbands->setChecked(true);
    w.Edit4->setText(QStringLiteral("1"));
    w.Start();
    w.PageControl2->setCurrentIndex(2);  // "Информация" (the basic task) ...
    w.PageControl2->setCurrentIndex(0);  // ... and back: the chart with its bands
    if (w.LastChart.Fit.N != kRows || w.LastChart.Bands.size() != 4 || w.LastChart.RepeatLabels.empty())
      state.SkipWithError("the chart is not complete");
    benchmark::DoNotOptimize(w.Image1->Picture.constBits());
  }
}
BENCHMARK(StartToChartWithBands)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
