// The kriging window from the user's side: the data window's command opens it on its own tab with
// the inputs and the output read (rows with an empty or non-numeric cell left out), the tuning
// runs and checks the model by leaving each row out, and the model text handed to the table
// names exactly the rows of the fit: it parses, fits on the same observations and predicts them
// (MODEL of its column), or the hand-off is refused naming a row it cannot carry.
#include "shell_fixture.h"

#include "Optimization.h"
#include "analysiswindows.h"
#include "dataform_support.h"
#include "kriggui.h"
#include "modelfit.h"
#include "modelhandoff.h"
#include "modelload.h"

#include "GridText.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace {

class KrigLaunch : public DataTabTest {
protected:
  // Columns x1, x2 and y = sin(3 x1) + x2^2 on 18 rows (x1 in 0, 0.2 .. 1; x2 in 0, 0.5, 1);
  // the kriging command chooses x1 and x2 as inputs and y as the output.
  void FillTable() {
    dftest::PutKrigingData(d->Table());
    d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                              std::vector<int> &c, int &na, int &nb, int &nc) {
      EXPECT_EQ(key, "krig");
      a = {}, b = {3}, c = {1, 2};
      na = 0, nb = 1, nc = 2;
    };
  }
  TKrigGui *Launch() {
    QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("krig");
    return qobject_cast<TKrigGui *>(launched.data());
  }
  // The lines the window hands to the table ("Пренеси в таблицата"); none when it refused.
  std::vector<std::vector<std::string>> HandOff(TKrigGui *w) {
    ox::TModelHandoffQueue::Instance().TakeAll();
    w->Office97Button1->click();
    return ox::TModelHandoffQueue::Instance().TakeAll();
  }
  // The handed-on model as its column loads for use (data read, model fitted).
  Tinput_structure Load(int col) {
    ox::TModelFitSession session(nullptr, std::string());
    TModelParseContext ctx = session.Context();
    const ox::TInpStrResult r = ox::LoadInpStr(d->Table(), {col}, {}, ctx);
    EXPECT_FALSE(r.Error) << (r.Messages.empty() ? "" : r.Messages[0]);
    return r.Objectives.empty() ? Tinput_structure() : r.Objectives[0];
  }
  // MODEL of a column at a point, computed by the table.
  oxgrid::Value Model(int col, const char *x1, const char *x2) {
    const std::string formula = "=MODEL(\"" + oxgrid::ColumnLetters(col - 1) + "\";" + x1 + ";" + x2 + ")";
    d->Table().Odata.SetCell(26, 2, formula);
    d->Table().Engine().Recalculate();
    return d->Table().Engine().CellValue(26, 2);
  }
  QString DataStatus() const { return d->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text(); }
};

} // namespace

TEST_F(KrigLaunch, TuneCheckAndHandOff) {
  ox::TDataTable &t = d->Table();
  FillTable();
  t.Odata.SetCell(3, 2, "няма");  // a row whose output is text is left out
  t.Odata.SetCell(2, 19, "");     // a row with an empty input is left out (no zero made up)
  TKrigGui *w = Launch();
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
  // The ranges span the rows the fit uses: 2 to 17.
  EXPECT_EQ(w->ListBox1->item(3)->text(), "datain = A2:B17");
  EXPECT_EQ(w->ListBox1->item(4)->text(), "response = C2:C17");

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
  auto posted = HandOff(w);
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_GT(posted[0].size(), 2u);
  EXPECT_EQ(posted[0][0], "type = kriging");
  EXPECT_EQ(posted[0][1], "type = kriging");

  // The model column parses with the tuned values, fits on the window's observations and
  // reproduces them closely.
  const int col = ox::SaveToTable(t, posted[0]);
  const Tinput_structure m = Load(col);
  ASSERT_TRUE(m.FitMatrix.has_value());
  ASSERT_TRUE(m.DataIn && m.Response);
  EXPECT_EQ(*m.DataIn, w->Observations.X);
  EXPECT_EQ(*m.Response, w->Observations.Y);
  TOptEngine e;
  const double a = 0.4, b = 0.0;
  EXPECT_NEAR(e.EvaluateModel(m, {}, {0, a, b}), std::sin(3 * a) + b * b, 0.05);
}

// Whatever rows the window leaves out, the model it hands on reads the observations of its fit:
// a text in the first or the last row falls outside the ranges, a "*" inside them is left out by
// the model too, and MODEL of the column computes. A text between the observations cannot be left
// out by ranges: the hand-off is refused, naming the row, and nothing reaches the table.
TEST_F(KrigLaunch, AHandOffCarriesTheRowsOfTheFitOrNamesTheRow) {
  struct Case {
    const char *what;
    int col, row;           // the cell changed (row: the table's row label)
    const char *text;
    const char *datain;     // the handed-on range; nullptr: the hand-off is refused
    const char *refusal;    // a part of the refusal
  };
  const Case cases[] = {
      {"a text output in the first row", 3, 1, "n/a", "datain = A2:B18", nullptr},
      {"a text input in the last row", 1, 18, "n/a", "datain = A1:B17", nullptr},
      {"a \"*\" between the rows", 2, 5, "*", "datain = A1:B18", nullptr},
      {"a text between the rows", 2, 6, "n/a", nullptr, "ред 6 не участва в модела (колона \"x2\" съдържа \"n/a\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {  // each case on a table of its own
      main->FileNewClick();
      d = tabs->widget(tabs->count() - 1)->findChild<TDataform *>();
      ASSERT_NE(d, nullptr);
    }
    FillTable();
    d->Table().Odata.SetCell(c.col, c.row + 1, c.text);
    TKrigGui *w = Launch();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Rows, 17);
    messages.clear();
    const auto posted = HandOff(w);
    if (!c.datain) {
      EXPECT_TRUE(posted.empty());
      ASSERT_EQ(messages.size(), 1);
      EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.refusal))) << messages[0].toStdString();
      continue;
    }
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(std::find(posted[0].begin(), posted[0].end(), std::string(c.datain)), posted[0].end());
    const int col = ox::SaveToTable(d->Table(), posted[0]);
    const Tinput_structure m = Load(col);
    ASSERT_TRUE(m.DataIn && m.Response && m.FitMatrix.has_value());
    EXPECT_EQ(*m.DataIn, w->Observations.X);
    EXPECT_EQ(*m.Response, w->Observations.Y);
    // MODEL of the column computes at the observation (1; 0) what the loaded model computes.
    const oxgrid::Value v = Model(col, "1", "0");
    ASSERT_TRUE(v.IsNumber()) << DataStatus().toStdString();
    TOptEngine e;
    EXPECT_NEAR(v.num, e.EvaluateModel(m, {}, {0, 1, 0}), 1e-9);
  }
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
