// The histogram from the user's side: a saved document is opened in the data window, the
// histogram command opens the histogram window on its own tab, the report and the chart are
// there, the strata page draws, and the Box-Cox write-back lands in the data window with undo.
#include "shell_fixture.h"

#include "GridView.h"
#include "dataformunit.h"
#include "histogram.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

// The workbench with its first data tab; the histogram runs from that data window.
using HistogramLaunch = DataTabTest;

// The line of a report value: the label padded to 40 characters, the value in 10.
QString ReportLine(const QString &label, const QString &value) { return label.leftJustified(40) + value.rightJustified(10); }

} // namespace

TEST_F(HistogramLaunch, DocumentToHistogramToWriteBack) {
  // A document with 30 values 1..30 and a shift attribute a, b, c, a, ...
  {
    ox::TDataTable &t = d->Table();
    t.ColumnDescriptors[1] = "Диаметър;n;d;";
    t.ColumnDescriptors[2] = "Смяна;p;d;";
    for (int i = 0; i < 30; ++i) {
      t.Odata.SetCell(1, 2 + i, std::to_string(i + 1));
      t.Odata.SetCell(2, 2 + i, std::string(1, char('a' + i % 3)));
    }
    t.ShowNames();
    t.RefreshUsedRange();
    ASSERT_TRUE(d->Save("izmervania.oxt"));
  }
  d->Table().Odata.SetCell(1, 2, "999");
  d->OpenDataFile(QStringLiteral("izmervania.oxt"));
  ASSERT_EQ(d->Table().Odata.Cell(1, 2), "1");

  d->SelectColumnsHook = [](const std::string &key, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    EXPECT_EQ(key, "histogram");
    a = {2}, b = {1}, c = {};
    na = 1, nb = 1, nc = 0;
  };
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("histogram");
  ASSERT_FALSE(launched.isNull());
  auto *w = qobject_cast<Thistogram *>(launched.data());
  ASSERT_NE(w, nullptr) << "the histogram command opens the histogram window";
  QTabWidget *tabs = main->MainPageControl;
  EXPECT_EQ(tabs->tabText(tabs->count() - 1), "izmervania : Хистограма - 1");
  EXPECT_TRUE(w->Ready);
  // The main window activated again (a dialog closed) with the histogram's tab in front: the
  // toolbar's Save, Print and Copy still serve the histogram.
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->FormActivate();
  for (const char *name : {"SaveButton", "PrintButton", "CopyButton"}) EXPECT_TRUE(main->Button(name)->isEnabled()) << name;
  EXPECT_EQ(main->Button("SaveButton")->toolTip(), "Запиши хистограмата");

  // The general chart and its report.
  w->PageControl2->setCurrentIndex(0);
  w->PageControl2Change();
  const QStringList report = w->Memo1->toPlainText().split(QLatin1Char('\n'));
  EXPECT_TRUE(report.contains(ReportLine(QStringLiteral("Брой данни:"), QStringLiteral("30"))));
  EXPECT_TRUE(report.contains(ReportLine(QStringLiteral("Средно аритметично:"), QStringLiteral("15,5"))));
  // One drawn bar: a column of brush-coloured pixels as high as its class count.
  const QImage &img = w->Image1->Picture;
  ASSERT_FALSE(img.isNull());
  ASSERT_GT(w->Hist.ClassCount, 0);
  const int x = static_cast<int>((w->BarStart + 0.5 * w->Hist.ClassWidth - w->PlotXMin) * w->XScale + 50);
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    if (img.pixelColor(x, y) == w->Looks.SeriesBrush) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0);
  EXPECT_NEAR(bottom - top + 2, w->Hist.ClassCounts[0] * w->YScale, 2.0);

  // The strata page draws its small charts.
  w->PageControl2->setCurrentIndex(1);
  w->PageControl2Change();
  EXPECT_FALSE(w->Image2->Picture.isNull());
  EXPECT_EQ(w->CurrentSet, "1250");

  // Box-Cox with lambda 0 written back into the data window: column 3 is free.
  w->PageControl2->setCurrentIndex(0);
  w->PageControl2Change();
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  w->LambdaEdit->setText(QStringLiteral("0"));
  w->LambdaEditKeyUp();
  answers = {QStringLiteral("Да - използвай намерената колона")};
  w->ToTableButtonClick();
  ox::TDataTable &t = d->Table();
  EXPECT_EQ(t.Odata.Cell(3, 1), "Lambda=0");
  EXPECT_EQ(t.Descriptor(3), "Lambda=0;n");
  EXPECT_NEAR(std::stod(QString::fromStdString(t.Odata.Cell(3, 2)).replace(',', '.').toStdString()), std::log(2.0), 1e-6);
  EXPECT_NEAR(std::stod(QString::fromStdString(t.Odata.Cell(3, 31)).replace(',', '.').toStdString()), std::log(31.0), 1e-6);
  EXPECT_TRUE(d->Changed());
  EXPECT_TRUE(messages.contains(QStringLiteral("Готово - данните са записани в таблицата!")));
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(3, 2), "");
  EXPECT_EQ(t.Odata.Cell(1, 2), "1");
  // The header and the descriptor written over the free column are taken back too.
  EXPECT_EQ(t.Odata.Cell(3, 1), "Име3");
  EXPECT_EQ(t.Descriptor(3), "Име3;n;d;");

  // Closing the data tab frees the histogram window with it.
  delete tabs->widget(1);
  EXPECT_TRUE(WaitUntil([&] { return launched.isNull(); }));
}

// At the main window's default size the histogram fills its tab and its status bar is whole:
// inside the main window and as high as its text.
TEST_F(HistogramLaunch, StatusBarIsWholeAtTheDefaultWindowSize) {
  ox::TDataTable &t = d->Table();
  for (int i = 0; i < 30; ++i) t.Odata.SetCell(1, 2 + i, std::to_string(i % 7 + 1));
  t.RefreshUsedRange();
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {}, b = {1}, c = {};
    na = 0, nb = 1, nc = 0;
  };
  QPointer<TAnalysisWindow> w = d->LaunchAnalysis("histogram");
  ASSERT_FALSE(w.isNull());
  main->resize(1024, 700);
  RunQueued(); // the layout
  ASSERT_EQ(main->size(), QSize(1024, 700));
  EXPECT_EQ(w->geometry(), w->parentWidget()->rect());
  auto *bar = w->findChild<QWidget *>(QStringLiteral("StatusBar1"));
  ASSERT_NE(bar, nullptr);
  const QRect inMain(bar->mapTo(main, QPoint(0, 0)), bar->size());
  EXPECT_TRUE(main->rect().contains(inMain)) << inMain.bottom() << " > " << main->rect().bottom();
  for (const char *name : {"StatusPanel0", "StatusPanel1"}) {
    auto *panel = w->findChild<QLabel *>(QString::fromLatin1(name));
    ASSERT_NE(panel, nullptr) << name;
    EXPECT_GE(panel->height(), panel->fontMetrics().height()) << name;
  }
}

// The main window's title names the tab in front, "<tab> : Orvexia 6 - <year>", and keeps it
// when the main window is activated again after the chart's save dialog has closed (it once
// fell back to the program's bare title there).
TEST_F(HistogramLaunch, TitleKeepsTheTabAfterTheChartIsSaved) {
  ox::TDataTable &t = d->Table();
  t.ColumnDescriptors[1] = "Диаметър;n;d;";
  for (int i = 0; i < 12; ++i) t.Odata.SetCell(1, 2 + i, std::to_string(i % 5 + 1));
  t.ShowNames();
  t.RefreshUsedRange();
  d->SelectColumnsHook = [](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                            std::vector<int> &c, int &na, int &nb, int &nc) {
    a = {}, b = {1}, c = {};
    na = 0, nb = 1, nc = 0;
  };
  QPointer<TAnalysisWindow> launched = d->LaunchAnalysis("histogram");
  auto *w = qobject_cast<Thistogram *>(launched.data());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  QTabWidget *tabs = main->MainPageControl;
  const QString expected = tabs->tabText(tabs->currentIndex()) + QStringLiteral(" : ") + main->ProductName +
                           QLatin1Char(' ') + main->MajorVersion + QStringLiteral(" - ") + main->BuildYear;
  ASSERT_EQ(main->windowTitle(), expected);
  int asked = 0;
  w->ChooseSaveFile = [&](const QString &, const QString &, const QString &) {
    ++asked;
    return QStringLiteral("hist.bmp");
  };
  main->Button("SaveButton")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFileInfo::exists(QStringLiteral("hist.bmp")));
  main->FormActivate();  // the save dialog closed: the main window is active again
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  EXPECT_EQ(main->windowTitle(), expected);
}
