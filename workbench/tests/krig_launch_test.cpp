// The kriging window from the user's side: the data window's command opens it on its own tab with
// the inputs and the output read (rows with an empty or non-numeric cell left out), the tuning
// runs and checks the model by leaving each row out, and the model text handed to the table
// parses, fits and predicts the observations.
#include "shell_fixture.h"

#include "Optimization.h"
#include "analysiswindows.h"
#include "kriggui.h"
#include "modelfit.h"
#include "modelhandoff.h"
#include "modelload.h"

#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>

#include <cmath>

namespace {
using KrigLaunch = DataTabTest;
}

TEST_F(KrigLaunch, TuneCheckAndHandOff) {
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "x1;n;";
  t.ColumnDescriptors[2] = "x2;n;";
  t.ColumnDescriptors[3] = "y;n;";
  int rows = 0;
  for (int i = 0; i < 18; ++i) {
    const double a = (i % 6) / 5.0, b = (i / 6) / 2.0;
    t.Odata.SetCell(1, 2 + i, vcl::FloatToStr(a));
    t.Odata.SetCell(2, 2 + i, vcl::FloatToStr(b));
    t.Odata.SetCell(3, 2 + i, vcl::FloatToStr(std::sin(3 * a) + b * b));
    ++rows;
  }
  t.Odata.SetCell(3, 5, "няма");  // a row whose output is text is left out
  t.Odata.SetCell(2, 19, "");     // a row with an empty input is left out (no zero made up)
  t.ShowNames();
  t.RefreshUsedRange();
  d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    EXPECT_EQ(key, "krig");
    a = {}, b = {3}, c = {1, 2};
    na = 0, nb = 1, nc = 2;
  };
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("krig");
  auto *w = qobject_cast<TKrigGui *>(launched.data());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(tabs->tabText(tabs->count() - 1).section(QStringLiteral(" : "), 1), "Кригинг - 1");
  const QString report = w->re->toPlainText();
  EXPECT_TRUE(report.contains(QStringLiteral("Брой опити: 16"))) << report.toStdString();
  EXPECT_TRUE(report.contains(QStringLiteral("Изходни величини: y")));
  ASSERT_EQ(w->CheckListBox1->count(), 5);
  EXPECT_EQ(w->CheckListBox1->item(2)->text(), "P1 (x1)");
  EXPECT_EQ(w->CheckListBox1->item(2)->checkState(), Qt::Checked);
  ASSERT_GT(w->ListBox1->count(), 3);
  EXPECT_EQ(w->ListBox1->item(0)->text(), "type = kriging");
  EXPECT_EQ(w->ListBox1->item(3)->text(), "datain = A1:B18");
  EXPECT_EQ(w->ListBox1->item(4)->text(), "response = C1:C18");

  // Bounds 2..5 for a tuned parameter whose value lies outside move the value to the middle.
  w->CheckListBox1->setCurrentRow(0);
  w->CheckListBox1Click();
  w->Edit1->setText(QStringLiteral("-4"));
  w->Edit3->setText(QStringLiteral("-1"));
  w->ApplyValuesClick();
  EXPECT_DOUBLE_EQ(w->KrigModel.Vars[1], -2.5);
  w->Edit1->setText(QStringLiteral("abc"));
  w->ApplyValuesClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("Некоректно зададени стойности ... ")));
  EXPECT_DOUBLE_EQ(w->KrigModel.LVars[1], -4);
  w->Edit1->setText(QStringLiteral("-10"));
  w->Edit3->setText(QStringLiteral("3"));
  w->ApplyValuesClick();

  w->TuneButtonClick();
  EXPECT_EQ(w->TuneButton->text(), "Изчисли !");
  EXPECT_TRUE(w->Office97Button1->isEnabled());
  const QStringList lines = w->re->toPlainText().split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("------- Цикъл 1 -------")));
  // One line per row between the line of hyphens and the totals.
  const int from = static_cast<int>(lines.indexOf(QString(84, QLatin1Char('-'))));
  const int to = static_cast<int>(lines.indexOf(QRegularExpression(QStringLiteral("^Общ остатък: .*"))));
  ASSERT_GT(from, 0);
  EXPECT_EQ(to - from - 1, 16) << w->re->toPlainText().toStdString();
  EXPECT_TRUE(w->re->toPlainText().contains(QStringLiteral("Общ остатък: ")));

  // The hand-off: the first line twice, then the model text.
  ox::TModelHandoffQueue::Instance().TakeAll();
  w->Office97Button1->click();
  auto posted = ox::TModelHandoffQueue::Instance().TakeAll();
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_GT(posted[0].size(), 2u);
  EXPECT_EQ(posted[0][0], "type = kriging");
  EXPECT_EQ(posted[0][1], "type = kriging");

  // The model column parses with the tuned values, fits and reproduces the observations closely
  // (the model reads the table's ranges: the two cells are completed first).
  t.Odata.SetCell(3, 5, vcl::FloatToStr(std::sin(3 * 0.6)));
  t.Odata.SetCell(2, 19, vcl::FloatToStr(1.0));
  const int col = ox::SaveToTable(t, posted[0]);
  ox::TModelFitSession session(nullptr, std::string());
  TModelParseContext ctx = session.Context();
  const ox::TInpStrResult r = ox::LoadInpStr(t, {col}, {}, ctx);
  ASSERT_FALSE(r.Error) << (r.Messages.empty() ? "" : r.Messages[0]);
  ASSERT_EQ(r.Objectives.size(), 1u);
  const Tinput_structure &m = r.Objectives[0];
  ASSERT_TRUE(m.FitMatrix.has_value());
  TOptEngine e;
  const double a = 0.4, b = 0.0;
  EXPECT_NEAR(e.EvaluateModel(m, {}, {0, a, b}), std::sin(3 * a) + b * b, 0.05);
}

TEST_F(KrigLaunch, ProgressWindowCancelSetsTheStopFlag) {
  ASSERT_TRUE(KrigProgress);
  main->AbortRequested = false;
  KrigProgress->show();
  KrigProgress->CancelButton->click();
  EXPECT_TRUE(main->AbortRequested);
  EXPECT_FALSE(KrigProgress->isVisible());
  main->AbortRequested = false;
}
