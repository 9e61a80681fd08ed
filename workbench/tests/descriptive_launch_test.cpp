// The basic statistics and normal-plot windows from the user's side: a document with two
// machines' measurements, the basic statistics of both with the two-sample t and F tests, the
// normal plot and the time series of one machine, and the Box-Cox write-back into the data
// window with undo.
#include "shell_fixture.h"

#include "dataformunit.h"
#include "normplot.h"
#include "stat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>

namespace {

using DescriptiveLaunch = DataTabTest;

QString Line(const QTextEdit *memo, int i) { return memo->toPlainText().split(QLatin1Char('\n')).value(i); }

} // namespace

TEST_F(DescriptiveLaunch, TwoMachinesStatisticsNormalPlotAndBoxCox) {
  const double m1[] = {10.2, 9.8, 11.5, 10.9, 9.4, 10.1, 12.0, 10.6, 9.9, 11.2, 10.4, 10.8};
  const double m2[] = {9.1, 10.3, 8.7, 9.9, 9.5, 10.8, 8.9, 9.6, 10.1, 9.2, 9.8, 9.0};
  {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "Машина1;n;d;";
    t.ColumnDescriptors[2] = "Машина2;n;d;";
    for (int i = 0; i < 12; ++i) {
      t.Odata.SetCell(1, 2 + i, vcl::FloatToStr(m1[i]));
      t.Odata.SetCell(2, 2 + i, vcl::FloatToStr(m2[i]));
    }
    t.ShowNames();
    t.RefreshUsedRange();
    ASSERT_TRUE(d->Save("mashini.oxt"));
  }
  d->OpenDataFile(QStringLiteral("mashini.oxt"));

  // Basic statistics: machine 1, then a second set, machine 2.
  int selection = 0;
  d->SelectColumnsHook = [&selection](const std::string &key, const ox::TDataTable &, std::vector<int> &a,
                                      std::vector<int> &b, std::vector<int> &c, int &na, int &nb, int &nc) {
    EXPECT_EQ(key, "stat");
    a = {}, c = {};
    b = {++selection};
    na = 0, nb = 1, nc = 0;
  };
  answers = {QStringLiteral("Да")};
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("stat");
  auto *s = qobject_cast<TStati *>(launched.data());
  ASSERT_NE(s, nullptr);
  QTabWidget *tabs = main->MainPageControl;
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), "mashini : Базов статистически анализ - 1");
  EXPECT_EQ(s->Stat1.N, 12);
  EXPECT_EQ(s->Stat2.N, 12);
  EXPECT_EQ(s->ComboBox3->count(), 17);  // equal sizes: the correlation tasks too
  s->PageControl2->setCurrentIndex(2);
  s->ComboBox3->setCurrentIndex(12);  // the t test
  EXPECT_EQ(Line(s->Memo3, 0).left(20), QStringLiteral("Проверка на хипотези"));
  EXPECT_TRUE(s->Memo3->toPlainText().contains(QStringLiteral("H1:m1 <> m2 - се приема")));
  s->ComboBox3->setCurrentIndex(14);  // the F test
  EXPECT_TRUE(s->Memo3->toPlainText().contains(QStringLiteral("H0:V1 = V2 - се приема")));

  // The normal plot of machine 1 and its Box-Cox write-back into the data window.
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {}, b = {1}, c = {};
    na = 0, nb = 1, nc = 0;
  };
  auto *n = qobject_cast<TNormalPlot *>(d->LaunchAnalysis("normalplots"));
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->IsTimeSeries);
  EXPECT_EQ(n->PlotRequest.Status, 0);
  EXPECT_EQ(n->Placed.PointCount, 12);
  n->BoxCoxCheckBox->setChecked(true);
  n->BoxCoxCheckBoxClick();
  n->LambdaEdit->setText(QStringLiteral("-1"));
  n->BoxCox->LambdaEdited();
  answers = {QStringLiteral("Да - използвай намерената колона")};
  n->ToTableButtonClick();
  ox::TDataTable &t = d->Table();
  EXPECT_EQ(t.Odata.Cell(3, 1), "Lambda=-1");
  EXPECT_NEAR(static_cast<double>(StrToFloatAny(t.Odata.Cell(3, 2))), (1 - 1 / (m1[0] + 1)), 1e-15);
  EXPECT_TRUE(d->Changed());
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(3, 2), "");

  // The time series of machine 2.
  d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    EXPECT_EQ(key, "timeser");
    a = {}, b = {2}, c = {};
    na = 0, nb = 1, nc = 0;
  };
  auto *ts = qobject_cast<TNormalPlot *>(d->LaunchAnalysis("timeser"));
  ASSERT_NE(ts, nullptr);
  EXPECT_TRUE(ts->IsTimeSeries);
  EXPECT_EQ(ts->PlotRequest.Status, 0);
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), "mashini : Времеви ред - 2");

  delete tabs->widget(1);
  EXPECT_TRUE(WaitUntil([&] { return launched.isNull(); }));
}
