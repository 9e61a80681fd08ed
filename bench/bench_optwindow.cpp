// Optimisation window: the Optimise command (RND, 10^4 points, 5-variable quadratic model, log
// view, point log and progress shown), the drawing of a 10^6-line point log (history, best trace
// and Pareto front), and a column of MODEL cells evaluating a kriging model as the window does.
#include "benchgui.h"
#include "benchtemp.h"

#include "FormulaEngine.h"
#include "OrvexMathLib.h"
#include "SysUtils.h"
#include "datatable.h"
#include "optresults.h"
#include "optwindow.h"

#include "RChart.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Full quadratic regression model in n variables on [0, 1].
Tinput_structure Quadratic(int n) {
  Tinput_structure m;
  m.ModelType = "regression";
  m.ModelName = "quadratic";
  m.NVars = n;
  m.Coded = "2";
  m.LVars.assign(n + 1, 0.0);
  m.UVars.assign(n + 1, 1.0);
  m.Vars.assign(n + 1, 0.5);
  m.VarNames.assign(n + 1, "");
  m.DiscreteLevels.assign(n, {});
  m.MixtureFlags.assign(n + 1, 0.0);
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  m.Terms.push_back(TMaskVector(7, 0));
  m.Coefficients.push_back(1.0);
  for (int i = 1; i <= n; ++i) {
    TMaskVector t(7, 0);
    t[1] = i;
    m.Terms.push_back(t);
    m.Coefficients.push_back(-0.1 * i);
    for (int j = i; j <= n; ++j) {
      t[2] = j;
      m.Terms.push_back(t);
      m.Coefficients.push_back(0.01 * (i + j));
    }
  }
  return m;
}

}  // namespace

static void BM_OptimiseCommandRnd10k(benchmark::State &state) {
  const std::string folder = BenchTempPath("optimise");
  std::filesystem::create_directories(folder);
  const QString previous = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(folder));
  for (auto _ : state) {
    state.PauseTiming();
    auto *w = new TOptimization;
    w->Objectives = {Quadratic(5)};
    w->Interactive = true;
    w->resize(1100, 750);
    w->show();
    for (int i = 0; i < w->ComboBox1->count(); ++i)
      if (w->ComboBox1->itemText(i).contains(QStringLiteral("(RND)"))) w->ComboBox1->setCurrentIndex(i);
    w->ComboBox1Change();
    w->Edit5->setText(QStringLiteral("10000"));
    w->Edit5Change();
    state.ResumeTiming();
    w->Office97Button1Click();
    state.PauseTiming();
    if (w->Steps.empty() || w->Steps[0].ObjectiveHistory.size() < 10000) state.SkipWithError("run incomplete");
    delete w;
    state.ResumeTiming();
  }
  QDir::setCurrent(previous);
}
BENCHMARK(BM_OptimiseCommandRnd10k)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ReplotPointLog1e6(benchmark::State &state) {
  const std::string log = BenchTempPath("db_replot.txt");
  {
    // 2 variables, no constraint, 2 objectives, in the evaluator's "%25.16f" + TAB layout.
    std::FILE *f = std::fopen(log.c_str(), "wb");
    double best = 1e30;
    for (int u = 1; u <= 1000000; ++u) {
      const double x = (u % 997) / 997.0, y = (u % 991) / 991.0;
      const double f1 = (x - 0.3) * (x - 0.3) + y, f2 = (1 - x) + (y - 0.6) * (y - 0.6);
      best = std::min(best, f1);
      std::fprintf(f, "%25.16f\t%25.16f\t%25.16f\t%25.16f\t%25.16f\t%25.16f\t%25.16f\t\r\n", double(u), x, y, 1.0, f1, f2,
                   best);
    }
    std::fclose(f);
  }
  TDataMatrix front;
  for (int k = 0; k <= 50; ++k) {
    const double x = k / 50.0;
    front.push_back({x, 0.0, 1.0, (x - 0.3) * (x - 0.3), 1 - x + 0.36});
  }
  optwin::TPlotSpec spec;
  spec.n = 2, spec.c = 0, spec.m = 2;
  spec.varX = 0;              // a variable's history against the evaluation number, best trace
  spec.objX = 0, spec.objY = 1;  // the two objectives' scatter and the front
  for (auto _ : state) {
    ox::chart::TRChart vis1, vis2;
    vis1.SuspendPainting();
    vis2.SuspendPainting();
    const optwin::TPlotProgress p = optwin::DrawPointLog(spec, log, vis1.Model(), vis2.Model(), front, nullptr);
    if (p.linesRead != 1000000) state.SkipWithError("lines missing");
    state.counters["items"] = vis1.Model().ItemCount() + vis2.Model().ItemCount();
  }
}
BENCHMARK(BM_ReplotPointLog1e6)->Unit(benchmark::kMillisecond)->Iterations(3);

// A column of 10^4 MODEL cells on a kriging column of 100 runs in 3 variables (hyper-parameters in
// the column), recalculated: the model is loaded and fitted once and every cell evaluates it as the
// optimisation window does. The first recalculation (which fits) and a second one are both timed.
static void BM_ModelColumnKriging10k(benchmark::State &state) {
  const QString previous = QDir::currentPath();
  const std::string folder = BenchTempPath("model");
  std::filesystem::create_directories(folder);
  QDir::setCurrent(QString::fromStdString(folder));
  const int n = 10000, runs = 100;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<ox::TDataTable>(12, n + 60);
    TOrvexMathsLib lib(*table);
    table->Engine().AddLibrary(&lib);
    oxgrid::GridData &g = table->Odata;
    for (int r = 0; r < runs; ++r) {
      const double a = std::fmod(0.1 + r * 0.6180339887, 1.0), b = std::fmod(0.4 + r * 0.7548776662, 1.0),
                   c = std::fmod(0.7 + r * 0.5698402910, 1.0);
      g.SetCell(1, r + 2, vcl::FloatToStr(a));
      g.SetCell(2, r + 2, vcl::FloatToStr(b));
      g.SetCell(3, r + 2, vcl::FloatToStr(c));
      g.SetCell(4, r + 2, vcl::FloatToStr(std::sin(3 * a) + b * b - a * c));
    }
    const char *model[] = {"type = kriging", "nvars = 3", "lvar1 = 0", "uvar1 = 1", "lvar2 = 0", "uvar2 = 1",
                           "lvar3 = 0", "uvar3 = 1", "datain = A1:C100", "response = D1:D100", "krig_theta1 = 0.3",
                           "krig_theta2 = 0.2", "krig_theta3 = 0.1", "krig_p1 = 2", "krig_p2 = 2", "krig_p3 = 2",
                           "krig_lambda = -6"};
    for (size_t r = 0; r < std::size(model); ++r) g.SetCell(5, static_cast<int>(r) + 2, model[r]);
    table->ColumnDescriptors[5] = "K;m;";
    for (int r = 0; r < n; ++r) {
      const std::string row = std::to_string(r + 1);
      g.SetCell(6, r + 2, vcl::FloatToStr((r % 97) / 96.0));
      g.SetCell(7, r + 2, "=MODEL(\"E\";F" + row + ";F" + row + ";F" + row + ")");
    }
    state.ResumeTiming();
    table->Engine().Recalculate();
    table->Engine().Recalculate();
    state.PauseTiming();
    const oxgrid::Value v = table->Engine().CellValue(7, n + 1);
    if (!v.IsNumber()) state.SkipWithError("a MODEL cell has no value");
    table->Engine().RemoveLibrary(&lib);
    table.reset();
    state.ResumeTiming();
  }
  QDir::setCurrent(previous);
}
BENCHMARK(BM_ModelColumnKriging10k)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
