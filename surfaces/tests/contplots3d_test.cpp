// The response-surface window on its own (no main window): the set-up from a handed model, the
// smoothing-model pages, the key filter of the limit fields, the dependent mixture component, the
// optimisation window opened over the plotted function and the pseudo-component read-outs.
#include "contplots3d.h"

#include "SysUtils.h"
#include "msgbox.h"
#include "optwindow.h"
#include "ParamList.h"
#include "Plot3D.h"
#include "RChart.h"
#include "rbf.h"
#include "surfacetestmodels.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QCheckBox>
#include <QMenuBar>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Makes m a model of the three mixture components named, each in 0..1, at the point given.
void MakeThreeComponentMixture(Tinput_structure &m, const std::vector<std::string> &names,
                               const TDataVector &point) {
  m.NVars = 3;
  m.LVars = {0, 0, 0, 0};
  m.UVars = {0, 1, 1, 1};
  m.Vars = point;
  m.VarNames = {"", names.at(0), names.at(1), names.at(2)};
  m.MixtureFlags = {0, 1, 1, 1};
  m.Mixture = 1;
}

Tinput_structure TwoVariables(const std::string &type) {
  Tinput_structure m;
  m.ModelType = type;
  m.ModelName = "f";
  m.NVars = 2;
  m.LVars = {0, 0, 0};
  m.UVars = {0, 1, 2};
  m.Vars = {0, 0.5, 1};
  m.VarNames = {"", "a", "b"};
  m.DataIn = TDataMatrix(12, TDataVector(2, 0.0));
  return m;
}

class ContPlots : public ::testing::Test {
protected:
  void SetUp() override {
    vcl::SetDecimalSeparator('.');
    SetMessageHandler([this](const TMessageRequest &r) {
      messages << r.Text;
      return int(mrOk);
    });
  }
  void TearDown() override { SetMessageHandler({}); }
  // A window set up for the model without opening a plot.
  std::unique_ptr<TContPlots3d> Window(const Tinput_structure &model) {
    auto w = std::make_unique<TContPlots3d>();
    w->PlotFunctions = {model};
    w->show();
    w->FormActivate();
    return w;
  }
  // The contour map of a two-factor quadratic of constant b0 over t in 0..4 and p in -1..1,
  // opened by the window's 2-D command at the window size given.
  static std::unique_ptr<TContPlots3d> ContourMap(double b0, QSize size) {
    Tinput_structure m = surftest::Quadratic(2, b0, {2, -1}, {0, 0}, 0.5, "y");
    m.LVars = {0, 0, -1};
    m.UVars = {0, 4, 1};
    m.Vars = {0, 2, 0};
    m.VarNames = {"", "t", "p"};
    return Opened(m, false, size);
  }
  // The triangle of a three-component mixture model, opened by the window's triangle command at
  // the window size given.
  static std::unique_ptr<TContPlots3d> Triangle(const Tinput_structure &m, QSize size) { return Opened(m, true, size); }
  // The window for the model opened by its 2-D command (or its triangle command) at the size given.
  static std::unique_ptr<TContPlots3d> Opened(const Tinput_structure &m, bool triangle, QSize size) {
    auto w = std::make_unique<TContPlots3d>();
    w->PlotFunctions = {m};
    (triangle ? w->MixtureMode : w->TwoDMode) = true;
    w->CallerTag = triangle ? QStringLiteral("tributton") : QStringLiteral("2dbutton");
    w->resize(size);
    w->show();
    w->FormActivate();
    return w;
  }
  bool Shown(TContPlots3d &w, QWidget *page) { return w.PageControl2->isTabVisible(w.PageControl2->indexOf(page)); }
  QStringList messages;
};

// A window its creator has not shown yet (its launch may still be showing a message) does
// nothing when it is activated: no set-up, and no grid computed behind the message in a window
// nobody sees. Shown, its first activation sets it up and computes the contour map, with the
// window, its "Стоп !" and its progress in view while it computes.
TEST_F(ContPlots, NothingIsComputedBeforeTheWindowIsShown) {
  Tinput_structure m = surftest::Quadratic(2, 1, {2, -1}, {0, 0}, 0.5, "y");
  m.LVars = {0, 0, -1};
  m.UVars = {0, 4, 1};
  m.Vars = {0, 2, 0};
  m.VarNames = {"", "t", "p"};
  QWidget page;
  page.resize(1200, 800);
  page.show();
  auto *w = new TContPlots3d(&page);
  w->resize(1200, 800);
  w->PlotFunctions = {m};
  w->TwoDMode = true;
  w->CallerTag = QStringLiteral("2dbutton");
  w->FormActivate();
  EXPECT_TRUE(w->VarNominal.empty());
  EXPECT_TRUE(w->Grid.Empty());
  EXPECT_TRUE(w->TwoDWindow.isNull());
  bool computing = false, shownWhileComputing = true;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!w->Busy()) return;
    computing = true;
    shownWhileComputing = shownWhileComputing && w->isVisible() && w->StopButton->isVisible() &&
                          w->AdvProgressBar1->isVisible() && !w->PlotButton->isVisible();
  });
  watch.start();
  w->show();
  w->FormActivate();
  watch.stop();
  EXPECT_FALSE(w->Grid.Empty());
  EXPECT_FALSE(w->TwoDWindow.isNull());
  EXPECT_TRUE(computing);
  EXPECT_TRUE(shownWhileComputing);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ContPlots, KohonenPageFollowsTheModel) {
  Tinput_structure m = TwoVariables("Kohonen");
  m.Smooth = 1.2;
  m.Neighbours = 5;
  auto w = Window(m);
  EXPECT_TRUE(Shown(*w, w->OptKohonen));
  EXPECT_FALSE(Shown(*w, w->OptRBF));
  EXPECT_EQ(w->smoothSB->value(), 18);
  EXPECT_EQ(w->neighboursSB->maximum(), 12);  // raised to the data rows
  EXPECT_EQ(w->neighboursSB->value(), 5);
  w->smoothSB->setValue(30);
  EXPECT_DOUBLE_EQ(w->PlotFunctions[0].Smooth, 2);
  EXPECT_EQ(w->SmoothLab->text(), QStringLiteral("   2"));
  w->neighboursSB->setValue(7);
  EXPECT_EQ(w->NeighboursLab->text(), QStringLiteral("   7"));
  EXPECT_EQ(w->ListBox1->item(4)->text(), QStringLiteral("Съседни наблюдения: 7"));
  // The bars change the model; the grid follows it (a plot shown is computed again once the bar
  // rests, one opened later computes it).
  EXPECT_TRUE(w->NeedsRecalc);
  // The window's menus.
  QStringList menus;
  for (QAction *a : w->MainMenu1->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&Файл", "&Редакция", "Orvexia"}));

  // Opened on its surface, the page comes with the surface's pages.
  Tinput_structure fitted = TwoVariables("kohonen");
  for (int i = 0; i < 12; ++i) (*fitted.DataIn)[i] = {i / 11.0, (i % 4) * 2 / 3.0};
  fitted.Response = TDataMatrix(12, TDataVector{1.0});
  for (int i = 0; i < 12; ++i) (*fitted.Response)[i][0] = i;
  fitted.Smooth = 1;
  fitted.Neighbours = 3;
  auto s = std::make_unique<TContPlots3d>();
  s->PlotFunctions = {fitted};
  s->ThreeDMode = true;
  s->CallerTag = QStringLiteral("3dbutton");
  s->resize(1000, 700);
  s->show();
  s->FormActivate();
  ASSERT_FALSE(s->ThreeDWindow.isNull());
  EXPECT_TRUE(Shown(*s, s->Options3d));
  EXPECT_TRUE(Shown(*s, s->OptKohonen));
  // Only the shown pages are in the tab bar, so that its scrolling reaches every one of them.
  QStringList tabs;
  for (int i = 0; i < s->PageControl2->count(); ++i) tabs << s->PageControl2->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Променливи", "Координати", "Настройки - 3D", "Настройки - Kohonen"}));
  // The magnification bar follows the surface window's size: turning the surface afterwards
  // keeps the picture's size.
  ox::chart::TPlot3D *plot = s->ThreeDWindow->Plot3D1;
  const double size = plot->height() / 550.0;
  ASSERT_GT(size, 0.5);
  EXPECT_EQ(s->ScrBarMagnif->value(), static_cast<int>(std::lround(size * 100)));
  EXPECT_EQ(s->NLabMag->text(), QString::number(s->ScrBarMagnif->value() / 100.0));
  s->ScrBarAngleX->setValue(30);
  EXPECT_NEAR(plot->View().Magnification, size, 0.006);
  EXPECT_DOUBLE_EQ(plot->View().AngleX, 30);
}

TEST_F(ContPlots, RbfPageFollowsTheKernel) {
  struct Case {
    const char *type;
    double lambda, sigma;
    bool sigmaShown, lambdaFixed;
    int sigmaBar;
    const char *kernel;   // the type box
    const char *changed;  // the type after the kernel "rbf_gaussian" is chosen
  } cases[] = {
      {"rbf_gaussian_ei", -3, 0.5, true, false, 500, "rbf_gaussian", "rbf_gaussian_ei"},
      {"rbf_cubic", -14, 0.5, false, true, -1, "rbf_cubic", "rbf_gaussian"},
      {"rbf_multiquadratic", -13, 2, true, false, 2000, "rbf_multiquadratic", "rbf_gaussian"},
      {"rbf_thinplate_mse", -20, 0.5, false, true, -1, "rbf_thinplate", "rbf_gaussian_mse"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Tinput_structure m = TwoVariables(c.type);
    m.RbfLambda = c.lambda;
    m.RbfSigma = c.sigma;
    auto w = Window(m);
    EXPECT_TRUE(Shown(*w, w->OptRBF));
    EXPECT_EQ(w->RBF_type->currentText().toStdString(), c.kernel);
    EXPECT_EQ(w->RBF_Sigma->isVisibleTo(w->OptRBF), c.sigmaShown);
    EXPECT_EQ(w->LambdaFix->isChecked(), c.lambdaFixed);
    // A ridge below the bar's end widens the bar, and the label shows the model's value.
    EXPECT_EQ(w->RBF_Lambda->value(), static_cast<int>(c.lambda * 1000));
    EXPECT_EQ(w->Label32->text().toStdString(), vcl::Format("%4.4g", c.lambda));
    if (c.sigmaBar > 0) {
      EXPECT_EQ(w->RBF_Sigma->value(), c.sigmaBar);
    }
    // A kernel change without fixed parameters searches both again (both become missing before
    // the fit; without a fit routine they stay so); the model keeps giving its error estimate or
    // expected improvement.
    w->RBF_type->setCurrentText(QStringLiteral("rbf_gaussian"));
    w->RBF_typeChange();
    EXPECT_EQ(w->PlotFunctions[0].ModelType, c.changed);
    EXPECT_EQ(IsMissing(w->PlotFunctions[0].RbfLambda), !c.lambdaFixed);
    EXPECT_TRUE(IsMissing(w->PlotFunctions[0].RbfSigma));
  }
}

// Each bar of the smoothing pages spans its page (a bar squeezed beside its "Фиксирай" moved the
// width by thousands of steps a pixel).
TEST_F(ContPlots, SmoothingBarsSpanTheirPage) {
  for (const char *type : {"kohonen", "rbf_gaussian"}) {
    SCOPED_TRACE(type);
    Tinput_structure m = TwoVariables(type);
    m.RbfLambda = -6;
    m.RbfSigma = 0.5;
    auto w = Window(m);
    w->resize(1200, 800);
    const bool rbf = std::string(type) != "kohonen";
    QWidget *page = rbf ? w->OptRBF : w->OptKohonen;
    w->PageControl2->setCurrentWidget(page);
    QApplication::processEvents();
    const std::vector<QScrollBar *> bars =
        rbf ? std::vector<QScrollBar *>{w->RBF_Sigma, w->RBF_Lambda} : std::vector<QScrollBar *>{w->smoothSB, w->neighboursSB};
    for (QScrollBar *bar : bars) EXPECT_GT(bar->width(), page->width() * 6 / 10) << bar->objectName().toStdString();
  }
}

TEST_F(ContPlots, RbfBarsShowTheCrossValidationError) {
  // Eight observations of x1 + x2^2 on two variables.
  Tinput_structure m = TwoVariables("rbf_gaussian");
  TDataMatrix x, y;
  for (int i = 0; i < 8; ++i) {
    const double a = 0.125 * i, b = (i * 3 % 8) / 8.0;
    x.push_back({a, b});
    y.push_back({a + b * b});
  }
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -3;
  m.RbfSigma = 0.5;
  auto w = Window(m);
  auto expected = [&](double lambda, double sigma) {
    std::vector<double> wv, g;
    return RbfCrossValidationError(x, y, TRbfKernel::Gaussian, 1, wv, g, lambda, sigma);
  };
  // The bar's refit and its error follow from the event loop.
  auto settled = [&w](const std::string &label) {
    // The bound only ends a wait that would never end.
    QElapsedTimer clock;
    clock.start();
    while ((w->RefitPending() || w->Label33->text().toStdString() != label) && clock.elapsed() < 120000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    return !w->RefitPending();
  };
  w->RBF_Lambda->setValue(-2000);
  const double e1 = expected(-2, 0.5);
  ASSERT_TRUE(settled(vcl::Format("%8.8g", e1)));
  EXPECT_DOUBLE_EQ(w->PlotFunctions[0].RbfError, e1);
  EXPECT_EQ(w->Label33->text().toStdString(), vcl::Format("%8.8g", e1));
  w->RBF_Sigma->setValue(1500);
  const double e2 = expected(-2, 1.5);
  EXPECT_NE(e1, e2);
  ASSERT_TRUE(settled(vcl::Format("%8.8g", e2)));
  EXPECT_DOUBLE_EQ(w->PlotFunctions[0].RbfError, e2);
  EXPECT_EQ(w->Label33->text().toStdString(), vcl::Format("%8.8g", e2));
  // Without a lambda nothing is computed.
  w->PlotFunctions[0].RbfLambda = MissingValue;
  w->RBF_Sigma->setValue(800);
  w->FlushRefit(true);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(w->PlotFunctions[0].RbfError, e2);
}

// A bar moved on an open map: the model is written at once but not fitted while the bar moves; its
// refit and the new map come from the event loop when the bar is released (or rests), so that the
// map shows the model the page shows and hands on.
TEST_F(ContPlots, AMovedBarRedrawsTheMapFromTheEventLoop) {
  Tinput_structure m = TwoVariables("rbf_gaussian");
  TDataMatrix x, y;
  for (int i = 0; i < 12; ++i) {
    const double a = (i % 4) / 3.0, b = 2 * (i / 4) / 2.0;
    x.push_back({a, b});
    y.push_back({std::sin(3 * a) + b * b});
  }
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -6;
  m.RbfSigma = 0.5;
  ASSERT_TRUE(FitRbfModel(m));
  auto w = Opened(m, false, QSize(1200, 800));
  ASSERT_FALSE(w->Grid.Empty());
  const double before = w->Grid.ResultMatrices[0][40][13];
  auto settle = [&w] {
    QElapsedTimer clock;  // the bound only ends a wait that would never end
    clock.start();
    while (w->RefitPending() && clock.elapsed() < 120000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(2);
    }
    return !w->RefitPending();
  };
  // Released: the refit and the map follow.
  w->RBF_Sigma->setSliderDown(true);
  w->RBF_Sigma->setValue(1200);
  EXPECT_EQ(w->PlotFunctions[0].RbfSigma, 1.2);
  EXPECT_TRUE(w->RefitPending());
  EXPECT_FALSE(w->PlotFunctions[0].FitMatrix.has_value()) << "no fit while the bar moves";
  w->RBF_Sigma->setSliderDown(false);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(w->PlotFunctions[0].FitMatrix.has_value());
  for (auto [i, j] : {std::pair{0, 0}, {40, 13}, {79, 79}}) {
    const double a = i / 79.0, b = 2 * j / 79.0;
    EXPECT_NEAR(w->Grid.ResultMatrices[0][i][j], PredictRbfModel(w->PlotFunctions[0], {0, a, b}, 0), 1e-9) << i << "," << j;
  }
  EXPECT_NE(w->Grid.ResultMatrices[0][40][13], before);
  // Moved by the keyboard or the wheel: after the bar rests.
  w->RBF_Lambda->setValue(-3000);
  ASSERT_TRUE(settle());
  EXPECT_NEAR(w->Grid.ResultMatrices[0][40][13], PredictRbfModel(w->PlotFunctions[0], {0, 40 / 79.0, 2 * 13 / 79.0}, 0), 1e-9);
  EXPECT_EQ(w->PlotFunctions[0].RbfLambda, -3);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ContPlots, LimitFieldKeysAndTheDependentComponent) {
  Tinput_structure m = TwoVariables("regression");
  MakeThreeComponentMixture(m, {"a", "b", "c"}, {0, 0, 0, 0});
  auto w = Triangle(m, QSize(900, 700));
  messages.clear();  // the model is constant: its triangle says so
  ASSERT_EQ(w->CheckListBox1->count(), 3);
  EXPECT_EQ(w->DependentVar, 3);
  // The dependent component's box is checked and disabled; checking it on another component moves it.
  w->CheckListBox1->setCurrentRow(2);
  EXPECT_TRUE(w->Thirddependant->isChecked());
  EXPECT_FALSE(w->Thirddependant->isEnabled());
  w->CheckListBox1->setCurrentRow(0);
  EXPECT_TRUE(w->Thirddependant->isEnabled());
  w->Thirddependant->click();
  EXPECT_EQ(w->DependentVar, 1);
  EXPECT_FALSE(w->Thirddependant->isEnabled());

  // Letters are dropped; TAB stores the value and moves to the next variable, after the last to the first.
  w->Edit1->setFocus();
  w->EditEnter(w->Edit1);
  w->Edit1->selectAll();
  QTest::keyClicks(w->Edit1, QStringLiteral("0x.2"));
  EXPECT_EQ(w->Edit1->text(), QStringLiteral("0.2"));
  QTest::keyClick(w->Edit1, Qt::Key_Tab);
  EXPECT_DOUBLE_EQ(w->VarLower[1], 0.2);
  EXPECT_EQ(w->CheckListBox1->currentRow(), 1);
  w->CheckListBox1->setCurrentRow(2);
  QTest::keyClick(w->Edit3, Qt::Key_Return);
  EXPECT_EQ(w->CheckListBox1->currentRow(), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// 2 + (x1 - 1)^2 + (x2 - 2)^2 + (x3 - 3)^2 on [0, 4]^3, written out as a polynomial.
Tinput_structure Bowl() {
  Tinput_structure m = surftest::Quadratic(3, 16, {-2, -4, -6}, {1, 1, 1}, 0, "bowl");
  m.LVars = {0, 0, 0, 0};
  m.UVars = {0, 4, 4, 4};
  m.Vars = {0, 2, 2, 2};
  m.VarNames = {"", "x1", "x2", "x3"};
  return m;
}

double BowlAt(double x1, double x2, double x3) {
  return 2 + (x1 - 1) * (x1 - 1) + (x2 - 2) * (x2 - 2) + (x3 - 3) * (x3 - 3);
}

// Name and value of each line "name = value" of a result text.
std::vector<std::pair<QString, double>> NamedValues(const QString &text) {
  std::vector<std::pair<QString, double>> out;
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    const qsizetype eq = line.indexOf(QStringLiteral(" = "));
    if (eq > 0) out.emplace_back(line.left(eq), line.mid(eq + 3).toDouble());
  }
  return out;
}

// In the optimisation window: chooses SIMPLEX, optimises and returns ("-> ..." closes the window).
void RunBySimplexAndReturn(TOptimization &o) {
  int simplex = -1;
  for (int i = 0; i < o.ComboBox1->count(); ++i)
    if (o.ComboBox1->itemText(i).contains(QStringLiteral("(SIMPLEX)"))) simplex = i;
  EXPECT_GE(simplex, 0) << "SIMPLEX is not offered";
  if (simplex >= 0) {
    o.ComboBox1->setCurrentIndex(simplex);
    o.ComboBox1Change();
    o.Office97Button1Click();
  }
  o.RetToAppClick();
}

TEST_F(ContPlots, OptimisationWithinThePlotLimitsAndXEqualsXopt) {
  auto w = Window(Bowl());
  ASSERT_FALSE(w->Office97Button5->isHidden());
  EXPECT_TRUE(w->XEqXOPT->isHidden());
  // The plot limits bound the search: x1 from 1.5 puts the optimum on that bound.
  w->VarLower[1] = 1.5;
  bool ran = false;
  w->RunOptimWindow = [&](TOptimization &o) {
    ran = true;
    EXPECT_EQ(o.HostTag, QStringLiteral("cont3d"));
    EXPECT_EQ(o.CallerTag, QStringLiteral("cont3dbutton"));
    EXPECT_TRUE(o.Interactive);
    EXPECT_TRUE(o.isWindow());
    EXPECT_EQ(o.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(o.MainMenu1->isVisibleTo(&o));
    for (const char *name : {"FileNewItem", "FileOpenItem", "FileExitItem"})
      EXPECT_FALSE(o.MainMenu1->findChild<QAction *>(QLatin1String(name))->isVisible()) << name;
    ASSERT_EQ(o.Objectives.size(), 1u);
    EXPECT_DOUBLE_EQ(o.Objectives[0].LVars[1], 1.5);
    EXPECT_DOUBLE_EQ(o.Objectives[0].UVars[3], 4);
    // The window's own coding limits are the model's, not the plot limits.
    EXPECT_DOUBLE_EQ(o.CodingModel.LVars[1], 0);
    RunBySimplexAndReturn(o);
  };
  w->Office97Button5Click();
  ASSERT_TRUE(ran);
  // The result arrives after the optimisation window has gone.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->RichEdit1->toPlainText().isEmpty(); }, 120000));
  EXPECT_TRUE(w->OptimWindow.isNull());
  EXPECT_FALSE(w->XEqXOPT->isHidden());
  EXPECT_FALSE(w->ShowOptimResults->isHidden());
  const auto lines = NamedValues(w->RichEdit1->toPlainText());
  ASSERT_EQ(lines.size(), 3u) << w->RichEdit1->toPlainText().toStdString();
  const double expected[] = {1.5, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i].first, QStringLiteral("x%1").arg(i + 1));
    EXPECT_NEAR(lines[i].second, expected[i], 1e-2) << i;
  }
  const QString last = w->RichEdit1->toPlainText().split(QLatin1Char('\n')).last();
  ASSERT_TRUE(last.startsWith(QStringLiteral("Оптимална стойност : ")));
  EXPECT_NEAR(last.mid(21).toDouble(), BowlAt(1.5, 2, 3), 1e-3);
  // The marking switch shows its colour choice while checked.
  w->ShowOptimResults->click();
  EXPECT_FALSE(w->OptimColorLabel->isHidden());
  w->ShowOptimResults->click();
  EXPECT_TRUE(w->OptimColorLabel->isHidden());

  // "X = Xopt": every nominal value becomes the optimum and the grid is computed with it.
  w->XEqXOPTClick();
  for (int i = 1; i <= 3; ++i) EXPECT_DOUBLE_EQ(w->VarNominal[i], w->OptimResult.vars[i]) << i;
  ASSERT_FALSE(w->Grid.Empty());
  EXPECT_NEAR(w->Grid.ResultMatrices[0][0][0], BowlAt(1.5, 0, w->VarNominal[3]), 1e-9);
  EXPECT_FALSE(w->Office97Button5->isHidden());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// "Оптимизация" of the window, run by SIMPLEX: the point and the optimal value it lists.
struct ListedOptimum {
  std::vector<double> x;
  double value = 0;
};
ListedOptimum RunSimplexOptimisation(TContPlots3d &w, std::vector<double> *bounds = nullptr) {
  ListedOptimum out;
  w.RunOptimWindow = [&](TOptimization &o) {
    if (bounds) *bounds = {o.CurrentJob.lvars[1], o.CurrentJob.uvars[1], o.Objectives[0].LVars[1], o.Objectives[0].UVars[1]};
    RunBySimplexAndReturn(o);
  };
  w.RichEdit1->clear();
  w.Office97Button5Click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.RichEdit1->toPlainText().isEmpty(); }, 120000));
  for (const auto &[name, v] : NamedValues(w.RichEdit1->toPlainText())) out.x.push_back(v);
  const QString last = w.RichEdit1->toPlainText().split(QLatin1Char('\n')).last();
  EXPECT_TRUE(last.startsWith(QStringLiteral("Оптимална стойност : "))) << last.toStdString();
  out.value = last.mid(21).toDouble();
  return out;
}

// A model coded over its own limits (p in 0..10 coded to -1..1) and its natural twin, both
// 8 + 0.1 (p - 10)^2 + q^2: with the plot limits of p narrowed, the search stays within them and
// evaluates the coded model in its own coding, so both give the same optimum, on the narrowed
// bound (the coded model used to be coded over the plot limits: value 8 at p = 8, where it is 8.4).
TEST_F(ContPlots, OptimisationOfACodedModelKeepsItsCoding) {
  Tinput_structure natural = surftest::Quadratic(2, 18, {-2, 0}, {0.1, 1}, 0, "y");
  natural.LVars = {0, 0, -1};
  natural.UVars = {0, 10, 1};
  natural.Vars = {0, 5, 0.5};
  natural.VarNames = {"", "p", "q"};
  // p = 5 + 5 cp: 0.1 (5 cp - 5)^2 = 2.5 (cp - 1)^2.
  Tinput_structure coded = surftest::Quadratic(2, 10.5, {-5, 0}, {2.5, 1}, 0, "y");
  coded.Coded = "1";
  coded.LVars = natural.LVars;
  coded.UVars = natural.UVars;
  coded.Vars = natural.Vars;
  coded.VarNames = natural.VarNames;
  const auto f = [](double p, double q) { return 8 + 0.1 * (p - 10) * (p - 10) + q * q; };
  struct Case {
    double lower, upper;  // plot limits of p
  } cases[] = {{0, 8}, {2, 6.5}, {-3, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.upper);
    const double best = std::min(c.upper, 10.0);
    ListedOptimum twin[2];
    for (int k = 0; k < 2; ++k) {
      auto w = Window(k == 0 ? natural : coded);
      w->VarLower[1] = c.lower;
      w->VarUpper[1] = c.upper;
      std::vector<double> bounds;
      twin[k] = RunSimplexOptimisation(*w, &bounds);
      ASSERT_EQ(bounds.size(), 4u);
      EXPECT_DOUBLE_EQ(bounds[0], c.lower);
      EXPECT_DOUBLE_EQ(bounds[1], c.upper);
      if (k == 1) {
        // The coded model keeps its coding limits.
        EXPECT_DOUBLE_EQ(bounds[2], 0);
        EXPECT_DOUBLE_EQ(bounds[3], 10);
      }
      ASSERT_EQ(twin[k].x.size(), 2u);
      EXPECT_NEAR(twin[k].x[0], best, 1e-2) << k;
      EXPECT_NEAR(twin[k].x[1], 0, 1e-2) << k;
      EXPECT_NEAR(twin[k].value, f(best, 0), 1e-3) << k;
    }
    EXPECT_NEAR(twin[1].value, twin[0].value, 1e-3);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The read-outs and the markers give the value of the node under the pointer as the grid was
// computed: on an axis of the discrete levels 1, 2, 5 at level 2 (the value at level 5 used to
// show, the axis indexed as 80 even nodes), and after a limit was edited and before the grid is
// computed again (the node used to be found over the edited limits). The pointer's coordinate on
// an axis at 1e6 spanning 1e-6 reads to a hundredth of the span (it read 1000000.00000).
TEST_F(ContPlots, ReadOutsAtDiscreteLevelsAndAfterALimitEdit) {
  {
    SCOPED_TRACE("discrete levels");
    Tinput_structure m = surftest::Quadratic(2, 0.5, {10, 0.25}, {0, 0}, 0, "y");  // 0.5 + 10 a + 0.25 b
    m.LVars = {0, 1, 0};
    m.UVars = {0, 5, 1};
    m.Vars = {0, 1, 0.5};
    m.VarNames = {"", "a", "b"};
    m.DiscreteLevels = {{1, 2, 5}, {}};
    auto w = Opened(m, false, QSize(1000, 700));
    ASSERT_FALSE(w->TwoDWindow.isNull());
    TTwoDPlot &map = *w->TwoDWindow;
    const auto &chart = map.Plot2D1->Model();
    for (const double level : {1.0, 2.0, 5.0}) {
      const QPointF at = chart.DataToPixel(1, level == 1 ? 1.05 : level == 5 ? 4.95 : level, 0.4);
      double x = 0, y = 0;
      ASSERT_TRUE(chart.PixelToData(1, static_cast<int>(at.x()), static_cast<int>(at.y()), x, y));
      w->PlotMouseMove(&map, at.toPoint());
      const int j = static_cast<int>(std::lround(y * (map.GridY - 1)));
      const double want = 0.5 + 10 * level + 0.25 * j / (map.GridY - 1);
      EXPECT_NEAR(w->NLabCellZ->text().trimmed().toDouble(), want, 1e-4) << level;
      map.StoreMarkers = true;
      w->PlotMarkerRequest(&map, at.toPoint());
      QString label;
      for (int k = 0; k < chart.ItemCount(); ++k)
        if (chart.Item(k).kind == ox::chart::TItemKind::Text) label = chart.Item(k).text;
      EXPECT_NEAR(label.trimmed().toDouble(), want, 1e-3) << level;
    }
  }
  {
    SCOPED_TRACE("offset 1e6, span 1e-6");
    Tinput_structure m = surftest::Quadratic(2, 0, {1, 1}, {0, 0}, 0, "y");
    m.LVars = {0, 1e6, -1};
    m.UVars = {0, 1e6 + 1e-6, 1};
    m.Vars = {0, 1e6, 0};
    m.VarNames = {"", "t", "p"};
    auto w = Opened(m, false, QSize(1000, 700));
    ASSERT_FALSE(w->TwoDWindow.isNull());
    TTwoDPlot &map = *w->TwoDWindow;
    const auto &chart = map.Plot2D1->Model();
    const QRect plot = chart.PlotRect();
    for (const int part : {1, 2, 3}) {
      const QPoint at(plot.left() + plot.width() * part / 4, plot.top() + plot.height() / 2);
      double x = 0, y = 0;
      ASSERT_TRUE(chart.PixelToData(1, at.x(), at.y(), x, y));
      w->PlotMouseMove(&map, at);
      // The read-out tells the point within a hundredth of the span.
      EXPECT_NEAR(w->NLabCellX->text().trimmed().toDouble(), x, 1e-8) << w->NLabCellX->text().toStdString();
    }
  }
  {
    SCOPED_TRACE("limit edited");
    auto w = ContourMap(1, QSize(1000, 700));  // y = 1 + 2 t - p + 0.5 t p, t in 0..4, p in -1..1
    ASSERT_FALSE(w->TwoDWindow.isNull());
    TTwoDPlot &map = *w->TwoDWindow;
    const auto &chart = map.Plot2D1->Model();
    // The upper limit of t becomes 2 in its field; the map still shows the grid over 0..4.
    w->CheckListBox1->setCurrentRow(0);
    w->Edit3->setFocus();
    w->EditEnter(w->Edit3);
    w->Edit3->selectAll();
    QTest::keyClicks(w->Edit3, QStringLiteral("2"));
    QTest::keyClick(w->Edit3, Qt::Key_Tab);
    ASSERT_DOUBLE_EQ(w->VarUpper[1], 2);
    const QRect plot = chart.PlotRect();
    const QPoint at(plot.left() + plot.width() * 3 / 4, plot.top() + plot.height() / 3);
    double x = 0, y = 0;
    ASSERT_TRUE(chart.PixelToData(1, at.x(), at.y(), x, y));
    w->PlotMouseMove(&map, at);
    const int i = static_cast<int>(std::lround(x / 4 * (map.GridX - 1)));
    const int j = static_cast<int>(std::lround((y + 1) / 2 * (map.GridY - 1)));
    const double t = 4.0 * i / (map.GridX - 1), p = -1 + 2.0 * j / (map.GridY - 1);
    EXPECT_NEAR(w->NLabCellZ->text().trimmed().toDouble(), 1 + 2 * t - p + 0.5 * t * p, 1e-4);
  }
}

TEST_F(ContPlots, OptimisationClosedWithoutASearchShowsNoPoint) {
  // Before the set-up the button does nothing (the variables have no limits yet).
  {
    TContPlots3d fresh;
    fresh.PlotFunctions = {Bowl()};
    fresh.VarCount = 3;
    bool opened = false;
    fresh.RunOptimWindow = [&](TOptimization &) { opened = true; };
    fresh.Office97Button5Click();
    EXPECT_FALSE(opened);
  }
  auto w = Window(Bowl());
  // The window's own Close command closes it (not the tab behind it).
  w->RunOptimWindow = [](TOptimization &o) {
    QAction *close = o.MainMenu1->findChild<QAction *>(QStringLiteral("CloseItem"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_FALSE(o.isVisible());
  };
  w->Office97Button5Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ShowOptimResults->isHidden(); }, 120000));
  EXPECT_TRUE(w->RichEdit1->toPlainText().isEmpty());
  EXPECT_TRUE(w->OptimResult.vars.empty());
  EXPECT_FALSE(w->XEqXOPT->isHidden());
  // Without a point the nominal values stay.
  w->XEqXOPTClick();
  EXPECT_DOUBLE_EQ(w->VarNominal[2], 2);
}

// The limit fields typed (Ctrl+A, then the value) and left with Return, Tab or a click on the
// list: each variable keeps the range and nominal typed for it, whatever the key does to the
// list's selection, and the optimisation opened from the window is bounded as typed.
TEST_F(ContPlots, LimitFieldsEditTheVariableTheyWereOpenedFor) {
  enum class Leave { Return, Tab, Click };
  const std::pair<Leave, const char *> ways[] = {{Leave::Return, "Return"}, {Leave::Tab, "Tab"}, {Leave::Click, "click"}};
  for (const auto &way : ways) {
    const Leave leave = way.first;
    SCOPED_TRACE(way.second);
    Tinput_structure m = Bowl();
    m.UVars = {0, 10, 10, 10};
    m.Vars = {0, 3, 5, 7};
    auto w = Window(m);
    QApplication::setActiveWindow(w.get());
    QListWidget *list = w->CheckListBox1;
    ASSERT_EQ(list->count(), 3);
    ASSERT_EQ(list->item(2)->checkState(), Qt::Unchecked);  // var3 held at its nominal value
    auto clickRow = [&](int row) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
      QApplication::processEvents();
    };
    auto type = [&](QLineEdit *field, const QString &text) {
      ASSERT_FALSE(field->isHidden());
      QTest::mouseClick(field, Qt::LeftButton);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, text);
      EXPECT_EQ(field->text(), text);
    };
    auto leaveTo = [&](int nextRow) {
      if (leave == Leave::Click) {
        clickRow(nextRow);
      } else {
        QTest::keyClick(QApplication::focusWidget(), leave == Leave::Tab ? Qt::Key_Tab : Qt::Key_Return);
        QApplication::processEvents();
      }
      EXPECT_EQ(list->currentRow(), nextRow);
    };
    auto expectRanges = [&](const TDataVector &lower, const TDataVector &upper) {
      for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(w->VarLower[i], lower[i]) << "var" << i;
        EXPECT_DOUBLE_EQ(w->VarUpper[i], upper[i]) << "var" << i;
      }
    };
    clickRow(1);
    type(w->Edit1, QStringLiteral("2"));
    type(w->Edit3, QStringLiteral("8"));
    leaveTo(2);
    expectRanges({0, 0, 2, 0}, {0, 10, 8, 10});
    EXPECT_EQ(w->Label6->text(), QStringLiteral("x3"));
    type(w->Edit2, QStringLiteral("4"));
    leaveTo(0);
    EXPECT_DOUBLE_EQ(w->VarNominal[3], 4);
    EXPECT_DOUBLE_EQ(w->VarNominal[1], 3);
    EXPECT_DOUBLE_EQ(w->VarNominal[2], 5);
    type(w->Edit1, QStringLiteral("1"));
    leaveTo(1);
    expectRanges({0, 1, 2, 0}, {0, 10, 8, 10});
    EXPECT_EQ(w->Edit1->text(), QStringLiteral("2"));
    EXPECT_EQ(w->Edit3->text(), QStringLiteral("8"));

    bool ran = false;
    w->RunOptimWindow = [&](TOptimization &o) {
      ran = true;
      ASSERT_EQ(o.Objectives.size(), 1u);
      const double lower[] = {0, 1, 2, 0}, upper[] = {0, 10, 8, 10};
      for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(o.Objectives[0].LVars[i], lower[i]) << "var" << i;
        EXPECT_DOUBLE_EQ(o.Objectives[0].UVars[i], upper[i]) << "var" << i;
      }
      o.MainMenu1->findChild<QAction *>(QStringLiteral("CloseItem"))->trigger();
    };
    QTest::mouseClick(w->Office97Button5, Qt::LeftButton);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->ShowOptimResults->isHidden(); }, 120000));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  }
}

// A linear mixture model in pseudo-components ps_a, ps_b, ps_c whose vertices are (1, 0, 0),
// (0, 1, 0) and (0.2, 0.2, 0.6): natural = V pseudo with the vertices as the columns of V.
Tinput_structure PseudoMixture() {
  Tinput_structure m = surftest::Quadratic(3, 0, {1, 2, 4}, {0, 0, 0}, 0, "mix");
  m.Coded = "4";
  MakeThreeComponentMixture(m, {"ps_a", "ps_b", "ps_c"}, {0, 0.25, 0.25, 0.5});
  m.Vertices = {{1, 0, 0.2}, {0, 1, 0.2}, {0, 0, 0.6}};
  return m;
}

TEST_F(ContPlots, PseudoComponentModelShowsNaturalComponents) {
  // The optimum's text lists both blocks, the natural one without "ps_".
  {
    auto w = Window(PseudoMixture());
    w->OptimResult.vars = {0, 0.25, 0.25, 0.5};
    w->OptimResult.varnames = {"", "ps_a", "ps_b", "ps_c"};
    w->OptimResult.nvars = 3;
    w->OptimResult.BestObjective = 2.75;
    w->ReturnFromOptim();
    const QStringList text = w->RichEdit1->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(text.size(), 9) << text.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(text[0], QStringLiteral("Псевдокомпоненти:"));
    EXPECT_EQ(text[1], QStringLiteral("ps_a = 0.25"));
    EXPECT_EQ(text[4], QStringLiteral("Натурални компоненти:"));
    const auto values = NamedValues(w->RichEdit1->toPlainText());
    ASSERT_EQ(values.size(), 6u);
    const std::pair<const char *, double> natural[] = {{"a", 0.35}, {"b", 0.35}, {"c", 0.3}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(values[3 + i].first, QLatin1String(natural[i].first));
      EXPECT_NEAR(values[3 + i].second, natural[i].second, 1e-12);
    }
    EXPECT_EQ(text[8], QStringLiteral("Оптимална стойност : 2.75"));
    // Outside the triangle the pseudo read-outs and their copy item stay hidden.
    EXPECT_FALSE(w->PseudoMarkersItem->isVisible());
  }
  // The triangle: the pointer's pseudo-components and their natural proportions; the copy of
  // the markers in natural proportions.
  auto w = Triangle(PseudoMixture(), QSize(1000, 700));
  ASSERT_FALSE(w->TriangleWindow.isNull());
  EXPECT_TRUE(w->PseudoMarkersItem->isVisible());
  EXPECT_FALSE(w->X1psEdit->isHidden());
  TTriangleForm *t = w->TriangleWindow;
  const QPoint p(t->width() / 2, t->height() * 2 / 3);
  double c1 = 0, c2 = 0, c3 = 0;
  t->PointAt(p, c1, c2, c3);
  w->PlotMouseMove(t, p);
  EXPECT_NEAR(w->X1psEdit->text().toDouble(), c1, 1e-5);
  EXPECT_NEAR(w->X3psEdit->text().toDouble(), c3, 1e-5);
  EXPECT_NEAR(w->X1Edit->text().toDouble(), c1 + 0.2 * c3, 1e-5);
  EXPECT_NEAR(w->X2Edit->text().toDouble(), c2 + 0.2 * c3, 1e-5);
  EXPECT_NEAR(w->X3Edit->text().toDouble(), 0.6 * c3, 1e-5);
  TLProps marker;
  marker.MarkX = {0};
  marker.MarkY = {0};
  marker.MarkValue = {1};
  marker.MarkCount = 1;
  t->Props.MarkerProps = {marker};
  w->CopyMarkerVarsClick(true);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("0.20000000000\t0.20000000000\t0.60000000000\t\n"));
  w->CopyMarkerVarsClick(false);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QStringLiteral("0.00000000000\t0.00000000000\t1.00000000000\t\n"));
}

TEST_F(ContPlots, DesignWindowVarianceMapInItsPage) {
  // The 2^2 factorial in -1, 1 and the linear model b0 + b1 x1 + b2 x2: the inverse information
  // matrix is I / 4, so the prediction variance is (1 + x1^2 + x2^2) / 4.
  Tinput_structure m;
  m.ModelType = "DoptRecursive";
  m.ModelName = "Дисперсия на предсказанието";
  m.NVars = 2;
  m.LVars = {0, -1, -1};
  m.UVars = {0, 1, 1};
  m.Vars = {0, 0, 0};
  m.VarNames = {"", "A", "B"};
  m.Terms = {TMaskVector(7, 0), TMaskVector(7, 0), {0, 1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0}};
  m.FitMatrix = TDataMatrix{{0.25, 0, 0}, {0, 0.25, 0}, {0, 0, 0.25}};
  m.DataIn = TDataMatrix{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  QWidget page;
  page.resize(1000, 700);
  page.show();
  TContPlots3d *w = OpenPredictionVariancePlot(&page, m);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parentWidget(), &page);
  EXPECT_EQ(w->CallerTag, QStringLiteral("doe"));
  ASSERT_FALSE(w->TwoDWindow.isNull());
  EXPECT_TRUE(w->TwoDWindow->DataPointsOn);
  EXPECT_TRUE(w->ShowDataPoints->isChecked());
  // The optimisation buttons stay hidden after the computation.
  EXPECT_TRUE(w->Office97Button5->isHidden());
  EXPECT_TRUE(w->XEqXOPT->isHidden());
  ASSERT_FALSE(w->Grid.Empty());
  for (auto [i, j] : {std::pair{0, 0}, {79, 40}, {20, 60}}) {
    const double x = -1 + 2.0 * i / 79, y = -1 + 2.0 * j / 79;
    EXPECT_NEAR(w->Grid.ResultMatrices[0][i][j], (1 + x * x + y * y) / 4, 1e-12) << i << "," << j;
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(ContPlots, CodedScalesTakeTheirRoomOnTheMap) {
  auto w = ContourMap(1, QSize(1100, 700));
  ASSERT_FALSE(w->TwoDWindow.isNull());
  ox::chart::TRChart &chart = *w->TwoDWindow->Plot2D1;
  // Dark pixels (scale figures) in the band of columns [x0, x1) beside the plot area.
  auto inked = [&](int x0, int x1) {
    const QImage img = chart.ToImage();
    const QRect plot = chart.Model().PlotRect();
    int count = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = plot.top(); y <= plot.bottom(); ++y) count += qGray(img.pixel(x, y)) < 100;
    return count;
  };
  // The colour bar writes figures along its Y scale only: nothing below its strip.
  {
    ox::chart::TRChart &bar = *w->TwoDWindow->ColourBar;
    const QImage img = bar.ToImage();
    const QRect strip = bar.Model().PlotRect();
    int below = 0;
    for (int y = strip.bottom() + 6; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) below += qGray(img.pixel(x, y)) < 100;
    EXPECT_EQ(below, 0);
  }
  ASSERT_EQ(chart.Model().CodedScales().size(), 2u);
  EXPECT_EQ(chart.Model().MarginLeft(), 60);
  EXPECT_EQ(chart.Model().MarginBottom(), 40);
  EXPECT_EQ(chart.Model().PlotRect().left(), 60);
  w->CodedScales->click();
  EXPECT_EQ(chart.Model().MarginLeft(), 120);
  EXPECT_EQ(chart.Model().MarginBottom(), 80);
  for (const auto &c : chart.Model().CodedScales()) EXPECT_TRUE(c.scale.visible);
  EXPECT_EQ(chart.Model().PlotRect().left(), 120);
  // The main scale moves next to the plot area; the coded figures stand outside it.
  EXPECT_GT(inked(60, 120), 0);
  EXPECT_GT(inked(0, 60), 0) << "no coded figures";
  // A redraw keeps them; unchecking takes them away with their room.
  w->ReplotClick();
  EXPECT_EQ(chart.Model().MarginLeft(), 120);
  w->CodedScales->click();
  EXPECT_EQ(chart.Model().MarginLeft(), 60);
  EXPECT_EQ(chart.Model().MarginBottom(), 40);
}

// The read-outs, a marker's label and the copied markers of a map in small units (t in 0..4s, p in
// -s..s, y = s + 2t - p + 0.5 t p / s): the pointer's coordinates, the function's value at the
// node under it, the marker's label and the copied row each read back to four significant digits
// ("%10.5f" wrote 0.00013 and 0.00000, "%8.3f" 0.000, "%11.11f" 0.00000000133).
TEST_F(ContPlots, ReadOutsAndMarkersInSmallUnits) {
  for (const double s : {1e-4, 1e-6, 1e-9}) {
    SCOPED_TRACE(s);
    const auto f = [s](double t, double p) { return s + 2 * t - p + 0.5 * t * p / s; };
    Tinput_structure m = surftest::Quadratic(2, s, {2, -1}, {0, 0}, 0.5 / s, "y");
    m.LVars = {0, 0, -s};
    m.UVars = {0, 4 * s, s};
    m.Vars = {0, 2 * s, 0};
    m.VarNames = {"", "t", "p"};
    auto w = Opened(m, false, QSize(1000, 700));
    ASSERT_FALSE(w->TwoDWindow.isNull());
    TTwoDPlot &map = *w->TwoDWindow;
    const auto &chart = map.Plot2D1->Model();
    const QRect plot = chart.PlotRect();
    const QPoint at(plot.left() + plot.width() / 3, plot.top() + plot.height() / 4);
    double x = 0, y = 0;
    ASSERT_TRUE(chart.PixelToData(1, at.x(), at.y(), x, y));
    const auto near4 = [](const QString &text, double want) {
      bool ok = false;
      const double got = text.trimmed().toDouble(&ok);
      EXPECT_TRUE(ok && std::fabs(got - want) <= 5e-4 * std::fabs(want)) << text.toStdString() << " against " << want;
    };
    w->PlotMouseMove(&map, at);
    near4(w->NLabCellX->text(), x);
    near4(w->NLabCellY->text(), y);
    // The node under the pointer, as the map's grid places its nodes.
    const int i = static_cast<int>(std::lround(x / (4 * s) * (map.GridX - 1)));
    const int j = static_cast<int>(std::lround((y + s) / (2 * s) * (map.GridY - 1)));
    const double node = f(4 * s * i / (map.GridX - 1), -s + 2 * s * j / (map.GridY - 1));
    near4(w->NLabCellZ->text(), node);
    // A marker there: its label on the map, then the copy of its coordinates.
    map.StoreMarkers = true;
    w->PlotMarkerRequest(&map, at);
    QString label;
    for (int k = 0; k < chart.ItemCount(); ++k)
      if (chart.Item(k).kind == ox::chart::TItemKind::Text) label = chart.Item(k).text;
    near4(label, node);
    w->CopyMarkerVarsClick(false);
    const QStringList row = QApplication::clipboard()->text().split(QLatin1Char('\t'));
    ASSERT_EQ(row.size(), 3) << QApplication::clipboard()->text().toStdString();
    near4(row[0], x);
    near4(row[1], y);
  }
}

// Automatic markers along a line of the map, by the settings tree, where the function's values
// span less than 1e-4 (y = s + 2t - p on t in 0..4s, p in -s..s): markers are placed where the
// line meets the contour levels (none were, the tolerance coming from colour fields of four
// decimals).
TEST_F(ContPlots, AutomaticMarkersOfASmallSpan) {
  for (const double s : {1e-6, 1.0}) {
    SCOPED_TRACE(s);
    Tinput_structure m = surftest::Quadratic(2, s, {2, -1}, {0, 0}, 0, "y");
    m.LVars = {0, 0, -s};
    m.UVars = {0, 4 * s, s};
    m.Vars = {0, 2 * s, 0};
    m.VarNames = {"", "t", "p"};
    auto w = Opened(m, false, QSize(1000, 700));
    ASSERT_FALSE(w->TwoDWindow.isNull());
    const auto &chart = w->TwoDWindow->Plot2D1->Model();
    auto labels = [&] {
      int n = 0;
      for (int k = 0; k < chart.ItemCount(); ++k) n += chart.Item(k).kind == ox::chart::TItemKind::Text;
      return n;
    };
    const int before = labels();
    w->PTV1->List().SetParameter(QStringLiteral("mautoadd0"), QStringLiteral("диагонал надясно"));
    w->PTV1ParamChanged(false, QStringLiteral("mautoadd0"));
    EXPECT_GE(labels() - before, 3);
  }
}

// The picture that "copy" puts on the clipboard is the one printing puts on the page: the whole
// window at its size, the map and its colour legend with every figure and caption inside it
// (a legend's figures used to be cut at the picture's edge).
TEST_F(ContPlots, CopiedMapHoldsTheWholeColourLegend) {
  for (double b0 : {1000.0, -123456.789, 0.000123}) {
    auto w = ContourMap(b0, QSize(1024, 700));
    ASSERT_FALSE(w->TwoDWindow.isNull());
    w->TwoDWindow->resize(800, 560);
    QApplication::processEvents();
    ox::chart::TTextBoxLog log;
    w->CopyImageToClipBoardClick();
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), w->TwoDWindow->size());
    // The legend's figures and caption lie in the colour bar's part of the picture, left of the strip.
    const QRect bar = w->TwoDWindow->ColourBar->geometry();
    const QRect strip = w->TwoDWindow->ColourBar->Model().PlotRect().translated(bar.topLeft());
    EXPECT_GE(strip.width(), 20) << "the colour strip has its width";
    EXPECT_LE(strip.right(), copied.width() - 1);
    int legendTexts = 0;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      if (b.Box.right() < bar.left()) continue;
      ++legendTexts;
      EXPECT_GE(b.Box.left(), bar.left() - 0.5) << b.Text.toStdString();
      EXPECT_LT(b.Box.right(), strip.left()) << b.Text.toStdString();
    }
    EXPECT_GT(legendTexts, 3);
    const auto faults = oxtest::LabelFaults(log.Boxes(), copied.rect());
    EXPECT_TRUE(faults.empty()) << b0 << "\n" << oxtest::JoinFaults(faults);
  }
}

// The input boxes of the settings tree: a width asks for a whole number, a contour level for its
// value, without a caption.
TEST_F(ContPlots, TypedValuesOfTheSettingsTreeAskWithTheirPrompts) {
  auto w = ContourMap(1, QSize(1100, 700));
  const ox::chart::TParamList &list = w->PTV1->List();
  int widths = 0, levels = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const ox::chart::TParamLine &line = list.Line(i);
    if (line.cls != ox::chart::TParamClass::Edit) continue;
    const bool width = line.key.startsWith(QLatin1String("lwcons")) || line.key.startsWith(QLatin1String("llwcons"));
    (width ? widths : levels)++;
    EXPECT_EQ(w->PTV1->PromptFor(line), width ? QStringLiteral("Въведете целочислена стойност:")
                                              : QStringLiteral("Въведете стойност за този контур:"))
        << line.key.toStdString();
  }
  EXPECT_GT(widths, 1);
  EXPECT_GT(levels, 1);
}

// The printed page: the plot and the description where the page layout puts them (printer
// pixels; a 600 dpi page of 4800 x 6600 with a line step of 90).
// The printed description's variable lines: "%6.4f" where it serves ("t : ( 0.0000 - 4.0000 )"),
// four significant digits and bounds apart in small units, where "%6.4f" wrote 0.0001 - 0.0001 and
// 0.0000.
TEST(SurfacePrint, VariableLinesKeepFourDigits) {
  vcl::SetDecimalSeparator('.');
  EXPECT_EQ(SurfaceVariableLine("t", true, 0, 4, 2), QStringLiteral("t : ( 0.0000 - 4.0000 )"));
  EXPECT_EQ(SurfaceVariableLine("p", false, 0, 4, 2.5), QStringLiteral("p = 2.5000"));
  EXPECT_EQ(SurfaceVariableLine("t", true, 0.00012, 0.000135, 0), QStringLiteral("t : ( 0.0001200 - 0.0001350 )"));
  EXPECT_EQ(SurfaceVariableLine("t", true, 1.25e-6, 3.5e-6, 0), QStringLiteral("t : ( 1.25E-006 - 3.5E-006 )"));
  EXPECT_EQ(SurfaceVariableLine("p", false, 0, 1, 2.345e-7), QStringLiteral("p = 2.345E-007"));
}

TEST(SurfacePrint, PlotAndDescriptionPlaces) {
  const QSizeF page(4800, 6600);
  // Contour map (and surface) of 800 x 560: at (50, 50), 0.6 of the page wide; the description
  // right of it.
  {
    const TSurfacePrintLayout l = SurfacePrintLayout(2, page, 600, 600, QSizeF(800, 560), 90, 2, 3);
    EXPECT_EQ(l.Plot, QRectF(50, 50, 2880, 2016));
    const double x = 50 + 2880 + 100;
    ASSERT_EQ(l.ModelLines.size(), 2u);
    EXPECT_EQ(l.ModelLines[0], QPointF(x, 140));
    EXPECT_EQ(l.ModelLines[1], QPointF(x, 230));
    EXPECT_EQ(l.VariablesCaption, QPointF(x, 410));
    ASSERT_EQ(l.VariableLines.size(), 3u);
    EXPECT_EQ(l.VariableLines[0], QPointF(x, 500));
    EXPECT_EQ(l.VariableLines[2], QPointF(x, 680));
  }
  // Triangle: its room runs from (dpiX, dpiY) to (page width - dpiX, Round(page height * h / w) -
  // dpiY), never below the page height less dpiY; the picture fills as much of it as its own
  // proportions allow, at the top, centred across. The description from (150, 140).
  {
    const TSurfacePrintLayout l = SurfacePrintLayout(4, page, 600, 600, QSizeF(700, 500), 90, 1, 2);
    EXPECT_EQ(l.Plot, QRectF(600, 600, 3600, 3600.0 * 500 / 700));  // room 3600 x 3514: full width
    EXPECT_EQ(l.ModelLines.at(0), QPointF(150, 140));
    EXPECT_EQ(l.VariablesCaption, QPointF(150, 320));
    EXPECT_EQ(l.VariableLines.at(1), QPointF(150, 500));
  }
  const struct {
    QSizeF picture;
    QRectF plot;
  } triangles[] = {
      {QSizeF(500, 700), QRectF(600, 600, 3600, 5040)},  // room 3600 x 5400 (the page's last inch)
      {QSizeF(300, 900), QRectF(1500, 600, 1800, 5400)}, // room 3600 x 5400: full height, centred
      {QSizeF(700, 700), QRectF(600, 600, 3600, 3600)},  // room 3600 x 5400
  };
  for (const auto &t : triangles) {
    const TSurfacePrintLayout l = SurfacePrintLayout(4, page, 600, 600, t.picture, 90, 1, 2);
    EXPECT_EQ(l.Plot, t.plot) << t.picture.width() << " x " << t.picture.height();
  }
}

namespace print_test {
// The triangle in a picture: its coloured background's height (apex row to base row) over its
// widest row (the base); 0 when nothing is coloured.
double TriangleShape(const QImage &image, int *bottomRow = nullptr) {
  int top = -1, bottom = -1, widest = 0;
  for (int y = 0; y < image.height(); ++y) {
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.hsvSaturation() > 80 && c.value() > 60) {
        if (left < 0) left = x;
        right = x;
      }
    }
    if (left < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    widest = std::max(widest, right - left + 1);
  }
  if (bottomRow) *bottomRow = bottom;
  return widest > 0 ? double(bottom - top + 1) / widest : 0;
}
} // namespace print_test

// The printed triangle keeps the proportions it has on the screen, and the whole of it is on the
// page, whether its window is wider or taller than it is high (an A4 page at 100 pixels per inch,
// measured on the printed picture).
TEST_F(ContPlots, PrintedTriangleKeepsItsShape) {
  Tinput_structure m = surftest::Quadratic(3, 0, {1, 2, 4}, {0, 0, 0}, 0, "mix");
  MakeThreeComponentMixture(m, {"a", "b", "c"}, {0, 0.25, 0.25, 0.5});
  auto w = Triangle(m, QSize(1200, 900));
  ASSERT_FALSE(w->TriangleWindow.isNull());
  ASSERT_EQ(w->PlotMode, 4);
  // The coloured triangle without the legend and the scales (the contours are black).
  for (QCheckBox *box : {w->CBoxFunc, w->CBoxX1, w->CBoxX2, w->CBoxX3}) box->setChecked(false);
  const QSize page(827, 1169);
  for (const QSize window : {QSize(560, 500), QSize(420, 640)}) {
    SCOPED_TRACE(window.width());
    w->TriangleWindow->parentWidget()->resize(window);
    w->TriangleWindow->resize(window);
    w->ReplotClick();
    const double screen = print_test::TriangleShape(w->TriangleWindow->Picture);
    ASSERT_NEAR(screen, std::sqrt(3.0) / 2, 0.05) << "the picture's triangle is equilateral";
    QImage printed(page, QImage::Format_RGB32);
    printed.setDotsPerMeterX(3937);
    printed.setDotsPerMeterY(3937);
    printed.fill(Qt::white);
    {
      QPainter painter(&printed);
      ASSERT_TRUE(w->PaintPrintPage(painter, QSizeF(page), 100, 100));
    }
    int bottom = 0;
    EXPECT_NEAR(print_test::TriangleShape(printed, &bottom) / screen, 1, 0.03);
    EXPECT_LT(bottom, page.height() - 50) << "the base lies on the page";
  }
}

} // namespace
