// The response-surface window on its own (no main window): the set-up from a handed model, the
// smoothing-model pages, the key filter of the limit fields and the dependent mixture component.
#include "contplots3d.h"

#include "SysUtils.h"
#include "msgbox.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

namespace {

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
    w->FormActivate();
    return w;
  }
  bool Shown(TContPlots3d &w, QWidget *page) { return w.PageControl2->isTabVisible(w.PageControl2->indexOf(page)); }
  QStringList messages;
};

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
  // The bars change the model, not the grid.
  EXPECT_FALSE(w->NeedsRecalc);
  // The window's menus.
  QStringList menus;
  for (QAction *a : w->MainMenu1->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&Файл", "&Редакция", "Orvexia"}));
}

TEST_F(ContPlots, RbfPageFollowsTheKernel) {
  struct Case {
    const char *type;
    double lambda, sigma;
    bool sigmaShown, lambdaFixed;
    int sigmaBar;
  } cases[] = {
      {"rbf_gaussian_ei", -3, 0.5, true, false, 500},
      {"rbf_cubic", -14, 0.5, false, true, -1},
      {"rbf_multiquadratic", -13, 2, true, false, 2000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Tinput_structure m = TwoVariables(c.type);
    m.RbfLambda = c.lambda;
    m.RbfSigma = c.sigma;
    auto w = Window(m);
    EXPECT_TRUE(Shown(*w, w->OptRBF));
    EXPECT_EQ(w->RBF_Sigma->isVisibleTo(w->OptRBF), c.sigmaShown);
    EXPECT_EQ(w->LambdaFix->isChecked(), c.lambdaFixed);
    EXPECT_EQ(w->RBF_Lambda->value(), static_cast<int>(c.lambda * 1000));
    if (c.sigmaBar > 0) EXPECT_EQ(w->RBF_Sigma->value(), c.sigmaBar);
    // A kernel change without fixed parameters searches both again (both become missing before
    // the fit; without a fit routine they stay so).
    w->RBF_type->setCurrentText(QStringLiteral("rbf_gaussian"));
    w->RBF_typeChange();
    EXPECT_EQ(w->PlotFunctions[0].ModelType, "rbf_gaussian");
    EXPECT_EQ(IsMissing(w->PlotFunctions[0].RbfLambda), !c.lambdaFixed);
    EXPECT_TRUE(IsMissing(w->PlotFunctions[0].RbfSigma));
  }
}

TEST_F(ContPlots, LimitFieldKeysAndTheDependentComponent) {
  Tinput_structure m = TwoVariables("regression");
  m.NVars = 3;
  m.LVars = {0, 0, 0, 0};
  m.UVars = {0, 1, 1, 1};
  m.Vars = {0, 0, 0, 0};
  m.VarNames = {"", "a", "b", "c"};
  m.MixtureFlags = {0, 1, 1, 1};
  m.Mixture = 1;
  auto w = std::make_unique<TContPlots3d>();
  w->PlotFunctions = {m};
  w->MixtureMode = true;
  w->CallerTag = QStringLiteral("tributton");
  w->resize(900, 700);
  w->show();
  w->FormActivate();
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

} // namespace
