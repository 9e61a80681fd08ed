// Speed of the regression window: a stepwise selection over 30 candidate terms (a full quadratic
// model in 6 inputs with two cubes) on 10^5 observations, from the command "Изчисли !" to the
// report (extraction from the analysis grid, the full run with its diagnostics, the selection
// and the report text); and the residual graphs of 10^5 points drawn.
#include "benchgui.h"
#include "regr.h"
#include "reportview.h"

#include <QCheckBox>
#include <QComboBox>

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <random>

namespace {

constexpr int kRows = 100000;

std::shared_ptr<oxgrid::GridData> MakeGrid() {
  auto g = std::make_shared<oxgrid::GridData>(9, kRows + 3, 1, 1);
  g->SetCell(1, 0, "y;n;n;");
  for (int v = 1; v <= 6; ++v) g->SetCell(v + 1, 0, "x" + std::to_string(v) + ";n;n;");
  std::mt19937_64 rng(20261215);
  std::uniform_real_distribution<double> u(-1, 1);
  std::normal_distribution<double> noise(0, 0.5);
  char buf[32];
  auto text = [&](double v) {
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    return std::string(buf, p);
  };
  for (int r = 1; r <= kRows; ++r) {
    double x[6];
    for (double &v : x) v = u(rng);
    // Linear terms, some squares and products matter; the others do not.
    const double y = 1 + 2 * x[0] - x[1] + 0.5 * x[2] + 0.3 * x[3] + 0.8 * x[0] * x[1] - 0.4 * x[2] * x[2] +
                     0.2 * x[4] * x[5] + 0.6 * x[0] * x[0] * x[0] + noise(rng);
    g->SetCell(1, r, text(y));
    for (int v = 0; v < 6; ++v) g->SetCell(v + 2, r, text(x[v]));
  }
  return g;
}

std::vector<std::string> Terms() {
  std::vector<std::string> t{"b0"};
  for (int a = 1; a <= 6; ++a) t.push_back("b" + std::to_string(a));
  for (int a = 1; a <= 6; ++a)
    for (int b = a; b <= 6; ++b) t.push_back("b" + std::to_string(a) + "," + std::to_string(b));
  t.push_back("b1,1,1");
  t.push_back("b2,2,2");
  return t;
}

std::unique_ptr<TRegres> MakeWindow(const std::shared_ptr<oxgrid::GridData> &grid) {
  auto w = std::make_unique<TRegres>();
  w->resize(1100, 700);
  w->AnalysisGrid = grid;
  w->DataColumns = {0, 1};
  w->SubgroupColumns = {0, 2, 3, 4, 5, 6, 7};
  w->AttributeColumns = {0};
  w->DataCount = 1;
  w->SubgroupCount = 6;
  w->Start();
  return w;
}

void StepwiseCommandToReport(benchmark::State &state) {
  const auto grid = MakeGrid();
  auto w = MakeWindow(grid);
  w->AutoRegSelection->setChecked(true);
  w->ComboBox2->setCurrentIndex(0);
  w->Model.Assign(Terms());
  w->CheckListBox1Fill();
  for (auto _ : state) {
    w->Button1Click();
    benchmark::DoNotOptimize(w->memo2->Lines().size());
    if (!w->HasSelection) state.SkipWithError("no selection");
  }
  state.counters["terms"] = static_cast<double>(w->LastSelection.names.size());
  state.counters["steps"] = static_cast<double>(w->LastSelection.steps.size());
}

void ResidualPlot(benchmark::State &state) {
  const auto grid = MakeGrid();
  auto w = MakeWindow(grid);
  w->Model.Assign(Terms());
  w->Button1Click();
  const int graph = static_cast<int>(state.range(0));
  QImage img(1000, 600, QImage::Format_RGB32);
  TRegrPlotInput in;
  in.run = &w->LastRun;
  in.termNames = w->Model.names;
  in.coefficients = w->Model.values;
  for (auto _ : state) {
    const TRegrPlotPoints pts = PrepareRegrPlot(graph, kRegrGraphNames[graph - 1], in);
    const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), pts, TRegrPlotLook());
    if (!fr.drawn && !pts.histogram) state.SkipWithError("not drawn");
    benchmark::DoNotOptimize(img.constBits());
  }
}

} // namespace

BENCHMARK(StepwiseCommandToReport)->Unit(benchmark::kMillisecond)->Iterations(3);
// 1 normal plot, 4 against predicted values, 5 run order, 6 histogram.
BENCHMARK(ResidualPlot)->Arg(1)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
