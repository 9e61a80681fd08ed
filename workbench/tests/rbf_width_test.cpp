// One meaning of a radial-basis width wherever a model column is read: every kernel, with and
// without the units line, written by hand (as the README says, and as the columns of earlier
// versions, which gave the width in units of each input's range without a line), by the model
// editor and by the response-surface window's hand-off, evaluated by MODEL, by the optimisation
// window and by the surface window at the same points, after the page's bars have moved and
// after a table edit. Twelve observations of a temperature of 100-220 and a pressure of 20-40
// (data/rbf_width_meaning.txt: the gaussian model in 40 digits, mpmath, made by
// make_rbf_width_meaning.py) in A:C.
#include "shell_fixture.h"

#include "contplots3d.h"
#include "dataform_support.h"
#include "dataformunit.h"
#include "modeleditor.h"
#include "modelhandoff.h"
#include "optwindow.h"
#include "rbf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

class RbfWidth : public DataTabTest {
protected:
  oxgrid::GridData &Grid() { return d->Table().Odata; }
  void Data() {
    // Room for the model columns, the cell of MODEL (column 75) and the points (76, 77).
    Grid().SetColCount(80);
    d->Table().GrowDescriptors();
    d->Table().SetFixedText();
    dftest::PutRbfWidthObservations(d->Table(), dftest::RbfWidthReference()["y"]);
  }
  int Column(const std::string &name, const std::vector<std::string> &lines) {
    return ox::SaveToTable(d->Table(), [&] {
      std::vector<std::string> all = {name};
      all.insert(all.end(), lines.begin(), lines.end());
      return all;
    }());
  }
  double Model(int col, double x1, double x2) {
    Grid().SetCell(75, 2, "=MODEL(\"" + Grid().Cell(col, 0) + "\";" + vcl::FloatToStr(x1) + ";" +
                              vcl::FloatToStr(x2) + ")");
    d->Table().Engine().Recalculate();
    const oxgrid::Value v = d->Table().Engine().CellValue(75, 2);
    EXPECT_TRUE(v.IsNumber()) << Grid().Cell(col, 0) << " " << (v.IsError() ? oxgrid::ErrorText(v.error) : v.text)
                              << " " << messages.join(QStringLiteral(" / ")).toStdString();
    return v.IsNumber() ? v.num : std::nan("");
  }
  TContPlots3d *Surface(int col) {
    d->SelectColumnsHook = [col](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                 std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {col}, b = {}, c = {};
      na = 1, nb = 0, nc = 0;
    };
    auto *w = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
    if (w) {
      w->resize(1200, 800);
      EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
      w->FormActivate();
    }
    return w;
  }
  // The column the surface window hands on.
  int HandedOn(TContPlots3d &w) {
    ox::TModelHandoffQueue::Instance().TakeAll();
    EXPECT_TRUE(w.RbfSaveToTableClick());
    const auto pending = ox::TModelHandoffQueue::Instance().TakeAll();
    EXPECT_EQ(pending.size(), 1u);
    return pending.empty() ? 0 : ox::SaveToTable(d->Table(), pending[0]);
  }
  // The map's nodes against MODEL of column col at their coordinates.
  void ExpectMapIsColumn(TContPlots3d &w, int col) {
    ASSERT_FALSE(w.Grid.Empty());
    for (auto [i, j] : {std::pair{0, 0}, {40, 13}, {79, 79}, {25, 60}, {70, 5}}) {
      const double x = 100 + 120.0 * i / 79, y = 20 + 20.0 * j / 79;
      const double node = w.Grid.ResultMatrices[0][static_cast<size_t>(i)][static_cast<size_t>(j)];
      EXPECT_NEAR(node, Model(col, x, y), 1e-7 * (1 + std::fabs(node))) << i << "," << j;
    }
  }
};

// The columns by hand, by the model editor and by the hand-off, every kernel: the same model for
// MODEL and the optimisation window, the gaussian's as computed in 40 digits, a width given
// without a line (README, earlier versions) as with "rbf_units = range".
TEST_F(RbfWidth, EveryWriterOfAColumnMeansTheSameWidth) {
  Data();
  const std::map<std::string, std::vector<std::string>> ref = dftest::RbfWidthReference();
  const std::vector<std::string> head = {"nvars = 2", "datain = A1:B12", "response = C1:C12", "rbf_lambda = -6",
                                         "lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40"};
  struct Case {
    std::string kernel, form;
    std::vector<std::string> lines;
    int col = 0;
  };
  std::vector<Case> cases;
  for (const char *k : {"rbf_linear", "rbf_cubic", "rbf_thinplate", "rbf_gaussian", "rbf_multiquadratic",
                        "rbf_invmultiquadratic", "rbf_gaussian_ei", "rbf_cubic_mse"}) {
    const std::string kernel = k;
    const bool sigma = kernel.find("gaussian") != std::string::npos || kernel.find("multiquad") != std::string::npos;
    const std::string width = sigma ? "rbf_sigma = 0.3" : "";
    auto with = [&](std::vector<std::string> extra) {
      std::vector<std::string> l = {"type = " + kernel};
      l.insert(l.end(), head.begin(), head.end());
      if (sigma) l.push_back(width);
      for (std::string &e : extra)
        if (!e.empty()) l.push_back(e);
      return l;
    };
    cases.push_back({kernel, "bare", with({})});
    cases.push_back({kernel, "range", with({"rbf_units = range"})});
    std::vector<std::string> data = with({"rbf_units = data"});
    if (sigma) std::replace(data.begin(), data.end(), width, std::string("rbf_sigma = 25"));
    cases.push_back({kernel, "data", data});
  }
  for (Case &c : cases) c.col = Column(c.kernel, c.lines);
  // The model editor: a width typed into its row of a column that had another.
  std::vector<std::pair<std::string, int>> edited;
  for (const Case &c : cases) {
    if (c.form != "bare" || c.kernel.find("gaussian") == std::string::npos) continue;
    std::vector<std::string> lines = c.lines;
    std::replace(lines.begin(), lines.end(), std::string("rbf_sigma = 0.3"), std::string("rbf_sigma = 0.7"));
    const int col = Column(c.kernel, lines);
    ox::TModelEditorModel editor(d->Table(), "");
    editor.Open(col);
    int row = -1;
    for (size_t r = 0; r < editor.Rows().size(); ++r)
      if (editor.Rows()[r].Key == "rbf_sigma = ") row = static_cast<int>(r);
    ASSERT_GE(row, 0);
    std::vector<std::string> msgs;
    editor.Commit(row, "0.3", msgs);
    const std::vector<std::string> &preview = editor.Preview();
    edited.push_back({c.kernel, Column(c.kernel, std::vector<std::string>(preview.begin() + 2, preview.end()))});
  }
  ASSERT_EQ(edited.size(), 2u);
  const double points[][2] = {{150, 31}, {200, 26}, {117.5, 38.25}};
  // The gaussian in 40 digits.
  for (const Case &c : cases) {
    if (c.kernel != "rbf_gaussian") continue;
    SCOPED_TRACE(c.form);
    const std::vector<std::string> &want = ref.at(c.form == "data" ? "natural" : "range");
    for (size_t p = 0; p < 2; ++p) {
      const double expected = std::stod(want[p]);
      EXPECT_NEAR(Model(c.col, points[p][0], points[p][1]), expected, 1e-9 * std::fabs(expected)) << p;
    }
  }
  // Bare, range and the editor's columns: one model.
  for (const Case &c : cases) {
    if (c.form != "bare") continue;
    SCOPED_TRACE(c.kernel);
    const auto range = std::find_if(cases.begin(), cases.end(),
                                    [&](const Case &o) { return o.kernel == c.kernel && o.form == "range"; });
    for (const auto &p : points) {
      const double bare = Model(c.col, p[0], p[1]);
      EXPECT_NEAR(Model(range->col, p[0], p[1]), bare, 1e-12 * (1 + std::fabs(bare)));
      for (const auto &[kernel, col] : edited)
        if (kernel == c.kernel) {
          EXPECT_NEAR(Model(col, p[0], p[1]), bare, 1e-12 * (1 + std::fabs(bare)));
        }
    }
  }
  // The optimisation window over every column at the same points.
  for (int p = 0; p < 3; ++p) {
    Grid().SetCell(76, p + 2, vcl::FloatToStr(points[p][0]));
    Grid().SetCell(77, p + 2, vcl::FloatToStr(points[p][1]));
  }
  d->Table().RefreshUsedRange();
  d->SelectColumnsHook = [&](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                             std::vector<int> &c, int &na, int &nb, int &nc) {
    a.clear();
    for (const Case &k : cases) a.push_back(k.col);
    b = {76, 77}, c = {};
    na = static_cast<int>(a.size()), nb = 2, nc = 0;
  };
  auto *o = qobject_cast<TOptimization *>(d->OptimButtonClick());
  ASSERT_NE(o, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  o->FormActivate();
  o->Office97Button1Click();
  ASSERT_EQ(o->UserFileJob.ObjectiveHistory.size(), 3u) << messages.join(QStringLiteral(" / ")).toStdString();
  for (size_t k = 0; k < cases.size(); ++k)
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(cases[k].kernel + " " + cases[k].form + " at " + std::to_string(p));
      const double window = o->UserFileJob.ObjectiveHistory[static_cast<size_t>(p)][k];
      EXPECT_NEAR(Model(cases[k].col, points[p][0], points[p][1]), window, 1e-12 * (1 + std::fabs(window)));
    }
}

// The surface window draws, optimises and hands on the model its page shows: after its Sigma and
// Lambda bars have moved, after a kernel chosen on a window of a column in the data's own units,
// and after a table edit (the width set on the page is kept, and fitted on the new data).
TEST_F(RbfWidth, TheSurfaceWindowDrawsAndHandsOnTheModelItsPageShows) {
  Data();
  const std::vector<std::string> head = {"nvars = 2", "datain = A1:B12", "response = C1:C12", "minmax = 1",
                                         "lvar1 = 100", "uvar1 = 220", "lvar2 = 20", "uvar2 = 40"};
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    const char *kernel;  // chosen on the page ("" none)
    int sigmaBar, lambdaBar;
  } cases[] = {
      {"gaussian in range units", {"type = rbf_gaussian", "rbf_lambda = -6", "rbf_sigma = 0.3"}, "", 450, -5000},
      {"wide data-unit width", {"type = rbf_gaussian_ei", "rbf_lambda = -6", "rbf_sigma = 150", "rbf_units = data"}, "", 90000, -4000},
      {"multiquadric in data units, then cubic", {"type = rbf_multiquadratic", "rbf_lambda = -8", "rbf_sigma = 25", "rbf_units = data"},
       "rbf_cubic", 0, -7000},
      {"thin plate", {"type = rbf_thinplate", "rbf_lambda = -6"}, "", 0, -3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    lines.insert(lines.end(), head.begin(), head.end());
    const int source = Column("m", lines);
    TContPlots3d *w = Surface(source);
    ASSERT_NE(w, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
    ASSERT_FALSE(w->TwoDWindow.isNull());
    // Opening the page changes nothing of the model.
    Tinput_structure before = w->PlotFunctions.front();
    w->PageControl2->setCurrentWidget(w->OptRBF);
    EXPECT_EQ(w->PlotFunctions.front().RbfSigma, before.RbfSigma);
    EXPECT_EQ(w->PlotFunctions.front().RbfLambda, before.RbfLambda);
    ExpectMapIsColumn(*w, source);
    if (*c.kernel) {
      w->RBF_type->setCurrentText(QString::fromLatin1(c.kernel));
      w->SigmaFix->setChecked(true);
      w->LambdaFix->setChecked(true);
      w->RBF_typeChange();
    }
    if (c.sigmaBar > 0) w->RBF_Sigma->setValue(c.sigmaBar);
    w->RBF_Lambda->setValue(c.lambdaBar);
    const Tinput_structure &f = w->PlotFunctions.front();
    if (c.sigmaBar > 0) {
      EXPECT_DOUBLE_EQ(f.RbfSigma, c.sigmaBar / 1000.0);
    }
    EXPECT_DOUBLE_EQ(f.RbfLambda, c.lambdaBar / 1000.0);
    w->PlotButtonClick();
    ASSERT_FALSE(w->TwoDWindow.isNull());
    const int handed = HandedOn(*w);
    ASSERT_GT(handed, 0);
    ExpectMapIsColumn(*w, handed);
    // The page's error is that of the model drawn.
    EXPECT_EQ(w->Label33->text().toStdString(), vcl::Format("%8.8g", RbfModelCrossValidationError(w->PlotFunctions.front())));
    // A table edit: the window reads its column again and keeps the page's setting.
    const std::string old = Grid().Cell(3, 5);
    Grid().SetCell(3, 5, "60.5");
    d->Table().RefreshUsedRange();
    w->PlotButtonClick();
    if (c.sigmaBar > 0) {
      EXPECT_DOUBLE_EQ(w->PlotFunctions.front().RbfSigma, c.sigmaBar / 1000.0);
      EXPECT_EQ(w->Label29->text().toStdString(), vcl::Format("%4.4g", c.sigmaBar / 1000.0));
    }
    EXPECT_DOUBLE_EQ(w->PlotFunctions.front().RbfLambda, c.lambdaBar / 1000.0);
    ExpectMapIsColumn(*w, HandedOn(*w));
    Grid().SetCell(3, 5, old);
    d->Table().RefreshUsedRange();
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" / ")).toStdString();
}

// A ridge too small for a wide kernel leaves the model without weights: the map is not drawn
// empty without a word, and a units line the program does not know is refused with its message.
TEST_F(RbfWidth, NoEmptyMapWithoutAMessageAndNoUnknownUnits) {
  Data();
  const int source = Column("m", {"type = rbf_gaussian", "nvars = 2", "datain = A1:B12", "response = C1:C12",
                                  "rbf_lambda = -6", "rbf_sigma = 0.3", "lvar1 = 100", "uvar1 = 220", "lvar2 = 20",
                                  "uvar2 = 40"});
  TContPlots3d *w = Surface(source);
  ASSERT_NE(w, nullptr);
  w->RBF_Sigma->setValue(100000);
  w->RBF_Lambda->setValue(-15000);
  ASSERT_FALSE(w->PlotFunctions.front().FitMatrix.has_value());
  messages.clear();
  w->PlotButtonClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Радиалният базисен модел няма решение"))) << messages[0].toStdString();
  messages.clear();
  const int unknown = Column("u", {"type = rbf_gaussian", "nvars = 2", "datain = A1:B12", "response = C1:C12",
                                   "rbf_sigma = 0.3", "rbf_units = metres"});
  Grid().SetCell(75, 2, "=MODEL(\"" + Grid().Cell(unknown, 0) + "\";150;30)");
  d->Table().Engine().Recalculate();
  EXPECT_FALSE(d->Table().Engine().CellValue(75, 2).IsNumber());
  // MODEL tells its refusals in the data window's status bar.
  const QString status = d->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text();
  EXPECT_TRUE(status.contains(QStringLiteral("rbf_units")) && status.contains(QStringLiteral("metres")))
      << status.toStdString() << " / " << messages.join(QStringLiteral(" / ")).toStdString();
}

} // namespace
