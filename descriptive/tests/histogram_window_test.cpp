// The histogram window offscreen: a hidden grid filled by hand, Start, the report and the drawn
// chart, the level tree, the strata page, the settings checks, the ini section, the Box-Cox
// write-back with its undo step and the output commands.

#include "Cp1251.h"
#include "boxcoxoracle.h"
#include "Dlg.h"
#include "IniFiles.h"
#include "SysUtils.h"
#include "datatable.h"
#include "histogram.h"
#include "moments.h"
#include "msgbox.h"
#include "oxtest.h"
#include "windowfixture.h"
#include "shellhost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace histogram_window_test {

namespace {

using oxtest::FakeDataWindow;

// The fixture of make_hist_oracle.py (DATA).
const std::vector<double> kData = {13.5, 10, 14, 12.5, 15, 11.5, 14.5, 13, 16, 12,
                                   14, 15.5, 13.5, 17, 14.5, 13, 16.5, 12.5, 15, 14};

class HistWindow : public oxtest::DescriptiveWindowTest {
protected:
  std::unique_ptr<Thistogram> Window(std::shared_ptr<oxgrid::GridData> grid, int attributes, int data, int subgroups,
                                     int width = 900, int height = 650) {
    auto w = std::make_unique<Thistogram>();
    w->resize(width, height);
    w->AnalysisGrid = std::move(grid);
    SetVariantLists(*w, attributes, data, subgroups);
    return w;
  }
  static std::vector<std::string> ReportLines(const Thistogram &w) {
    std::vector<std::string> lines;
    for (const QString &l : w.Memo1->toPlainText().split(QLatin1Char('\n'))) lines.push_back(l.toStdString());
    return lines;
  }
};

TEST_F(HistWindow, StartShowsTheReportAndDrawsTheChart) {
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  EXPECT_EQ(w->objectName(), "Hist");
  EXPECT_EQ(w->windowTitle(), "Хистограма");
  w->UpLim->setChecked(true);
  w->Edit3->setText("16.5");
  w->Start();
  EXPECT_TRUE(w->Ready);
  EXPECT_EQ(w->DataRowCount, 20);
  EXPECT_EQ(w->PageControl2->currentIndex(), 0);  // without attributes: page "Обща"
  std::ifstream in(oxtest::DataPath("hist_report_usl.txt"));
  std::vector<std::string> expected;
  for (std::string l; std::getline(in, l);) expected.push_back(l);
  EXPECT_EQ(ReportLines(*w), expected);

  // One bar: the class with the most values, its column of brush-coloured pixels as high as
  // its count on the Y scale.
  const QImage &img = w->Image1->Picture;
  ASSERT_FALSE(img.isNull());
  int best = 0;
  for (int i = 1; i < w->Hist.ClassCount; ++i)
    if (w->Hist.ClassCounts[i] > w->Hist.ClassCounts[best]) best = i;
  const double mid = w->BarStart + (best + 0.5) * w->Hist.ClassWidth;
  const int x = static_cast<int>((mid - w->PlotXMin) * w->XScale + 50);
  const QColor brush = w->Looks.SeriesBrush;
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    if (img.pixelColor(x, y) == brush) {
      if (top < 0) top = y;
      bottom = y;
    }
  ASSERT_GE(top, 0);
  // The fill lies inside the outline: one pixel less at the top.
  EXPECT_NEAR(bottom - top + 2, w->Hist.ClassCounts[best] * w->YScale, 2.0);
  EXPECT_EQ(img.pixelColor(x, (top + bottom) / 2 + 3), brush);
}

TEST_F(HistWindow, InvalidInputSchedulesDeletion) {
  std::vector<std::vector<std::string>> cols;
  for (int i = 0; i < 5; ++i) cols.push_back({"a;p;d;A;B", "A"});
  cols.push_back(DataColumn(kData));
  struct {
    int attributes, data;
  } cases[] = {{5, 1}, {0, 0}};
  for (const auto &c : cases) {
    auto owned = Window(Grid(cols), c.attributes, c.data, 0);
    QPointer<Thistogram> w(owned.release());
    w->Start();
    ASSERT_FALSE(w.isNull());  // never deleted inside Start
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << c.attributes << " " << c.data;
  }
}

TEST_F(HistWindow, LevelTreeFiltersTheGeneralChart) {
  std::vector<std::string> attr{"g;p;d;A;B"};
  for (size_t i = 0; i < kData.size(); ++i) attr.push_back(i % 4 == 0 ? "B" : "A");
  auto w = Window(Grid({attr, DataColumn(kData)}), 1, 1, 0);
  w->Start();
  ASSERT_EQ(w->TreeView1->topLevelItemCount(), 1);
  QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(1)->text(0), "B");
  EXPECT_EQ(root->child(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(ReportLines(*w)[0], vcl::Format("%-40s%10d", "Брой данни:", 20));
  root->child(1)->setCheckState(0, Qt::Unchecked);  // a click on B's mark
  EXPECT_FALSE(w->LevelKept(1, 1, 2));
  EXPECT_EQ(ReportLines(*w)[0], vcl::Format("%-40s%10d", "Брой данни:", 15));
  ASSERT_GE(w->InfoLines.size(), 4);
  EXPECT_EQ(w->InfoLines[0], "Диаграма 1");
  EXPECT_EQ(w->InfoLines[3], QString::fromStdString(std::string(19, ' ') + "g: A; "));
}

TEST_F(HistWindow, StrataPageOfTwoByTwoChartsAndSelection) {
  std::vector<std::string> attr{"g;p;d;A;B;C;D"};
  for (size_t i = 0; i < kData.size(); ++i) attr.push_back(std::string(1, static_cast<char>('A' + i % 4)));
  // The page control is the window less 120 pixels (tree) wide and less 27 high: 1000 x 600
  // (Start adds 11 pixels to the height).
  auto w = Window(Grid({attr, DataColumn(kData)}), 1, 1, 0, 1120, 616);
  w->Start();
  EXPECT_EQ(w->PageControl2->width(), 1000);
  EXPECT_EQ(w->PageControl2->height(), 600);
  w->PageControl2->setCurrentIndex(0);
  w->PageControl2->setCurrentIndex(1);
  EXPECT_EQ(w->Layout.Columns, 2);
  EXPECT_EQ(w->Layout.Rows, 2);
  EXPECT_EQ(w->CurrentSet, "1250");
  // Small chart 3 (row 1, column 2) selected, then deselected by a second click.
  w->Image2MouseDown(600, 100, false);
  EXPECT_EQ(w->CurrentSet, "3");
  EXPECT_EQ(w->SelectedSet, "3");
  EXPECT_TRUE(w->TreeView1->isEnabled());
  // Ticking off level A for chart 3 only.
  w->TreeView1->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(w->LevelKept(3, 1, 1));
  EXPECT_TRUE(w->LevelKept(2, 1, 1));
  EXPECT_TRUE(w->LevelKept(1, 1, 1));
  EXPECT_EQ(ReportLines(*w)[0], vcl::Format("%-40s%10d", "Брой данни:", 15));
  // The copy holds the strata page without the inverted selection mark; the page shows it again.
  const QPoint corner(w->Layout.CellWidth + 2, 2);
  EXPECT_EQ(w->Image2->Picture.pixelColor(corner), QColor(Qt::black));
  w->CopyChart();
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.size(), w->Image2->Picture.size());
  EXPECT_EQ(copied.pixelColor(corner), QColor(Qt::white));
  EXPECT_EQ(w->Image2->Picture.pixelColor(corner), QColor(Qt::black));
  EXPECT_EQ(w->CurrentSet, "3");
  w->Image2MouseDown(600, 100, false);
  EXPECT_EQ(w->CurrentSet, "1250");
  EXPECT_EQ(w->SelectedSet, "none");
  EXPECT_FALSE(w->TreeView1->isEnabled());
}

// The page "Информация" shows the report of the general chart as the settings now are: limits
// set on the settings page appear there at once, whichever page the user goes to first.
TEST_F(HistWindow, InformationPageFollowsChangedLimits) {
  std::ifstream in(oxtest::DataPath("hist_report_usl.txt"));
  std::vector<std::string> expected;
  for (std::string l; std::getline(in, l);) expected.push_back(l);
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  ASSERT_NE(ReportLines(*w), expected);
  w->PageControl2->setCurrentIndex(3);
  w->UpLim->setChecked(true);
  w->Edit3->setText("16.5");
  w->PageControl2->setCurrentIndex(2);
  ASSERT_EQ(w->PageControl2->currentIndex(), 2);
  EXPECT_EQ(ReportLines(*w), expected);
}

TEST_F(HistWindow, LimitsMeetingTheDataAreQuestioned) {
  auto w = Window(Grid({{"a;p;d;A", "A"}, DataColumn(kData)}), 0, 0, 0);
  w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  w->PageControl2->setCurrentIndex(3);
  ASSERT_EQ(w->ScaleMax, 17);
  w->Edit3->setText("17");
  w->Edit2->setText("10");
  answers = {"Да", "Да"};
  EXPECT_TRUE(w->PageControl2Changing());
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].Caption, "Съвпадение с горната граница .. ?");
  EXPECT_EQ(questions[0].Line2, "Препоръчва се горна граница - 17.1. Желаете ли да използвате корегираната граница ?");
  EXPECT_EQ(questions[1].Caption, "Съвпадение с долната граница .. ?");
  EXPECT_EQ(w->Edit3->text(), "17.1");
  EXPECT_EQ(w->Edit2->text(), "9.9");

  // "Откажи" keeps the user on the settings page.
  w->Edit3->setText("17");
  answers = {"Откажи"};
  w->PageControl2->setCurrentIndex(0);
  EXPECT_EQ(w->PageControl2->currentIndex(), 3);

  // Both limits ticked, upper not above lower.
  questions.clear();
  w->Edit3->setText("5");
  w->Edit2->setText("6");
  w->LowLim->setChecked(true);
  w->UpLim->setChecked(true);
  EXPECT_FALSE(w->PageControl2Changing());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Горната граница трябва да е по-голяма от долната!");
}

TEST_F(HistWindow, IniSectionFallbacks) {
  const std::string path = oxtest::TempRoot() + "/orvexia.ini";
  struct {
    const char *content;
    int size;
    QColor pen;
  } cases[] = {
      {"[histograms]\r\naxestextsize=abc\r\naxespencolor=FF0000\r\n", 7, QColor(255, 0, 0)},
      {"[histograms]\r\naxespenwidth=3\r\n", 11, QColor(0, 128, 0)},
  };
  for (const auto &c : cases) {
    oxtest::WriteFile(path, c.content);
    host.ini = std::make_unique<vcl::TIniFile>(path);
    auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
    w->Start();
    EXPECT_EQ(w->Looks.AxesFont.Font.pointSize(), c.size) << c.content;
    EXPECT_EQ(w->Looks.AxesPen.Color, c.pen) << c.content;
  }
  // Widths and accuracies out of range are kept in range.
  oxtest::WriteFile(path, "[histograms]\r\naxespenwidth=500\r\naxesaccuracyX=-9\r\n");
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  EXPECT_EQ(w->Looks.AxesPen.Width, 20);
  EXPECT_EQ(w->Looks.AccuracyX, 0);
  w->WriteIniFile();
  EXPECT_EQ(host.ini->ReadInteger("histograms", "axespenwidth", 0), 20);
  EXPECT_EQ(host.ini->ReadString("histograms", "axespencolor", ""), "008000");
}

TEST_F(HistWindow, BoxCoxWriteBackPutsValuesOnTheirRowsWithUndo) {
  FakeDataWindow data;
  host.data = &data;
  oxgrid::GridData &g = data.table.Grid();
  for (int c = 1; c <= 3; ++c)
    for (int r = 2; r < 22; ++r) g.SetCell(c, r, "1");
  std::vector<double> values(kData);
  auto grid = Grid({DataColumn(values)});
  grid->SetCell(1, 5, "abc");  // row 5 is left out of the chart
  auto w = Window(grid, 0, 1, 0);
  w->Start();
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  w->LambdaEdit->setText("0");
  w->LambdaEditKeyUp();
  EXPECT_EQ(w->ValueCount, 19);
  answers = {"Да - използвай намерената колона"};
  w->ToTableButtonClick();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].Line1, "Има подходящо място в таблицата за тези данни, в колона 4.");
  ASSERT_EQ(data.undo.size(), 1u);
  EXPECT_EQ(data.undo[0].action, "Бокс-Кокс");
  EXPECT_EQ(data.undo[0].a, 1); // from the name row: the header and the descriptor are written too
  EXPECT_EQ(data.undo[0].b, 21);
  EXPECT_EQ(data.undo[0].c, 4);
  EXPECT_EQ(g.Cell(4, 1), "Lambda=0");
  EXPECT_EQ(data.table.Descriptor(4), "Lambda=0;n");
  for (int r = 1; r <= 20; ++r) {
    const std::string cell = g.Cell(4, r + 1);
    if (r == 5) {
      EXPECT_EQ(cell, "") << "the non-numeric row stays empty";
      continue;
    }
    EXPECT_NEAR(static_cast<double>(StrToFloatAny(cell)), std::log(values[r - 1] + 1), 1e-6) << "row " << r;
  }
  EXPECT_EQ(messages.back(), "Готово - данните са записани в таблицата!");
  EXPECT_TRUE(data.table.Changed);
  data.RunUndo();
  for (int r = 2; r < 22; ++r) EXPECT_EQ(g.Cell(4, r), "");

  // Refusing the found column and typing one beyond the table: the table grows and names the new
  // columns before the undo step.
  data.calls.clear();
  questions.clear();
  answers = {"Не - ще задам колоната", "OK"};
  editAnswer = "11";
  w->ToTableButtonClick();
  EXPECT_EQ(g.ColCount(), 12);
  ASSERT_GE(data.calls.size(), 2u);
  EXPECT_EQ(data.calls[0], "SetFixedText");
  EXPECT_EQ(data.calls[1], "SaveUndo");
  EXPECT_EQ(data.undo.back().c, 11);
  // A column that is no number writes nothing.
  const size_t undoSteps = data.undo.size();
  answers = {"Не - ще задам колоната", "OK"};
  editAnswer = "x";
  w->ToTableButtonClick();
  EXPECT_EQ(data.undo.size(), undoSteps);
}

TEST_F(HistWindow, BoxCoxShiftQuestionAndNormalDataQuestion) {
  std::vector<double> values(kData);
  for (double &v : values) v -= 12;  // negative values
  auto w = Window(Grid({DataColumn(values)}), 0, 1, 0);
  w->Start();
  answers = {"Да, измести"};
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions[0].Line2, "Да се изместят ли данните с минималната им стойност |-2|?");
  EXPECT_EQ(w->Shift, 2);
  EXPECT_EQ(w->BCoffsetedit->text(), "2");

  // Normal data at lambda 1: the question, "Не" keeps the exponent at 1.
  questions.clear();
  answers = {"Не"};
  w->AutoButtonClick();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].Caption, "Нормално разпределение .. ?");
  EXPECT_EQ(w->Lambda, 1);
  EXPECT_FALSE(w->BoxCox->Searching());

  // The calculator: lambda 0, shift 0: 0 gives ln 1 = 0, 1 gives back e - 1.
  w->Shift = 0;
  w->Lambda = 0;
  w->LamCalcEdit->setText("0");
  w->LamCalcEditExit();
  EXPECT_EQ(w->LamCalcResEdit->text().trimmed(), "0");
  w->LamCalcResEdit->setText("1");
  w->LamCalcResEditKeyUp();
  EXPECT_EQ(w->LamCalcEdit->text().trimmed(), "1.71828");
}

// Data far from 0 (boxcox_offset_oracle.txt): for u near 1000 and an exponent below about -4 the
// transformed values keep only rounding noise of their spread. The search must still judge every
// exponent by the true p-value: it ends at the reference maximum, says so with the message of
// success or failure that the true p deserves, and the caption shows that p.
TEST_F(HistWindow, BoxCoxSearchOnDataFarFromZeroUsesTheTrueP) {
  const std::vector<oxtest::TBoxCoxOracleSet> sets = oxtest::ReadBoxCoxOracle();
  ASSERT_FALSE(sets.empty());
  for (const oxtest::TBoxCoxOracleSet &set : sets) {
    SCOPED_TRACE(set.Name);
    std::vector<std::string> column{"x;n;d;"};
    for (double v : set.Values) column.push_back(vcl::Format("%.17g", v));
    auto w = Window(Grid({column}), 0, 1, 0);
    w->Start();
    w->BoxCoxCheckBox->setChecked(true);
    w->BoxCoxCheckBoxClick();
    messages.clear();
    answers = {"Да"};
    w->AutoButtonClick();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().toStdString(), oxtest::BoxCoxSearchMessage(set, w->LambdaEdit->text().trimmed().toStdString()));
    // The scale fields show the transformed range as numbers to read (1e90 at +30.2), never in an
    // exponent form of 18 digits.
    for (const QLineEdit *e : {w->XminEdit, w->XMaxEdit}) {
      EXPECT_FALSE(IsMissing(static_cast<double>(StrToFloatAny(e->text().toStdString())))) << e->text().toStdString();
      EXPECT_LE(e->text().size(), 21) << e->text().toStdString();
    }
    EXPECT_NEAR(w->Lambda, set.BestLambda, 0.02 * std::max(1.0, std::fabs(set.BestLambda)));
    EXPECT_NEAR(w->BoxCox->CurrentP(), set.BestP, 1e-7 * set.BestP);
    const QString caption = w->BoxCoxBox->title();
    ASSERT_TRUE(caption.startsWith(" Box-Cox: AD P = ")) << caption.toStdString();
    EXPECT_NEAR(StrToFloatAny(caption.section(QLatin1Char('='), 1).trimmed().toStdString()), set.BestP, 1e-8);
  }
}

// The report counts the cells the histogram left out: a text among the values, and those of the
// data window's column below its first empty cell (counted by the launcher).
TEST_F(HistWindow, ReportCountsTheCellsItLeftOut) {
  std::vector<std::string> column = DataColumn(kData);
  column[3] = "n/a";
  auto w = Window(Grid({column}), 0, 1, 0);
  w->CellsBelowBlank = {0, 5};
  w->Start();
  EXPECT_TRUE(w->Memo1->toPlainText().endsWith(
      "\n*** Пропуснати клетки от колона \"x\": 5 под първата празна клетка (анализът чете данните до нея); 1, които не "
      "са числа."))
      << w->Memo1->toPlainText().toStdString();
}

TEST_F(HistWindow, NoSearchWithoutData) {
  auto w = Window(Grid({DataColumn({5})}), 0, 1, 0);
  w->Start();
  w->AutoButtonClick();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Недостатъчно данни");
  EXPECT_EQ(w->Lambda, 1);
}

TEST_F(HistWindow, OutputCommands) {
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  const QString dir = QString::fromStdString(oxtest::TempRoot());
  // Print into a PDF file.
  const QString pdf = dir + "/chart.pdf";
  w->ChoosePrinter = [&](QPrinter &p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  w->PrintChart();
  EXPECT_GT(QFileInfo(pdf).size(), 0);
  const QString reportPdf = dir + "/report.pdf";
  w->ChoosePrinter = [&](QPrinter &p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(reportPdf);
    return true;
  };
  w->ReportPrint();
  EXPECT_GT(QFileInfo(reportPdf).size(), 0);

  // The chart as BMP and the report as cp1251 text.
  w->ChooseSaveFile = [&](const QString &, const QString &, const QString &ext) { return dir + "/out." + ext; };
  w->SaveChart();
  QImage saved(dir + "/out.bmp");
  EXPECT_EQ(saved.size(), w->Image1->Picture.size());
  w->ReportSave();
  const std::string bytes = oxtest::ReadFile((dir + "/out.txt").toStdString());
  std::string expected;
  for (const QString &l : w->Memo1->toPlainText().split('\n')) expected += l.toStdString() + "\r\n";
  EXPECT_EQ(bytes, vcl::Utf8ToCp1251(expected));
  EXPECT_NE(bytes.find("\xc1\xf0\xee\xe9 \xe4\xe0\xed\xed\xe8:"), std::string::npos);  // "Брой данни:" in cp1251

  // A file that cannot be written: the message, no crash.
  w->ChooseSaveFile = [&](const QString &, const QString &, const QString &) { return dir + "/missing/folder/r.txt"; };
  w->ReportSave();
  EXPECT_EQ(messages.back(), "Възникна грешка при запис в указания файл.");

  w->FormActivate();
  EXPECT_EQ(host.disabled, 1);
  EXPECT_EQ(host.hints, (std::vector<QString>{"Запиши хистограмата", "Отпечати хистограмата",
                                              "Копирай хистограмата в клипборда"}));
  EXPECT_EQ(host.helpPage, "histograms.htm");
}

// The action at a path of menu captions below menu.
QAction *MenuAction(const QList<QAction *> &actions, const QStringList &path) {
  for (QAction *a : actions) {
    if (a->text() != path.front()) continue;
    if (path.size() == 1) return a;
    if (a->menu()) return MenuAction(a->menu()->actions(), path.mid(1));
  }
  return nullptr;
}

TEST_F(HistWindow, LookCommandsChangeTheChartAndTheIniFile) {
  const std::string path = oxtest::TempRoot() + "/looks.ini";
  host.ini = std::make_unique<vcl::TIniFile>(path);
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  const QStringList looks{"&Редакция", "Цвят/шрифт на хистограмата"};
  QAction *wider = MenuAction(w->MainMenu1->actions(), looks + QStringList{"Координатни оси", "Увеличи дебелина"});
  ASSERT_NE(wider, nullptr);
  wider->trigger();
  EXPECT_EQ(w->Looks.AxesPen.Width, 2);
  EXPECT_EQ(host.ini->ReadInteger("histograms", "axespenwidth", 0), 2);
  // The accuracy commands sit in the image's pop-up menu only.
  EXPECT_EQ(MenuAction(w->MainMenu1->actions(), looks + QStringList{"Координатни оси", "Намали точност по Х"}), nullptr);
  QAction *fewer = MenuAction(w->ImageMenu->actions(), {"Цвят/шрифт/дебелина", "Координатни оси", "Намали точност по Х"});
  ASSERT_NE(fewer, nullptr);
  for (int i = 0; i < 5; ++i) fewer->trigger();
  EXPECT_EQ(w->Looks.AccuracyX, 0);

  // A cancelled colour dialog changes nothing; a chosen colour fills the bars.
  QAction *fill = MenuAction(w->MainMenu1->actions(), looks + QStringList{"Данни", "Запълване"});
  ASSERT_NE(fill, nullptr);
  w->ChooseColor = [](const QColor &) { return QColor(); };
  fill->trigger();
  EXPECT_EQ(w->Looks.SeriesBrush, QColor(128, 128, 255));
  w->ChooseColor = [](const QColor &) { return QColor(200, 100, 0); };
  fill->trigger();
  EXPECT_EQ(w->Looks.SeriesBrush, QColor(200, 100, 0));
  const int x = static_cast<int>((w->BarStart + 3.5 * w->Hist.ClassWidth - w->PlotXMin) * w->XScale + 50);
  int found = 0;
  for (int yy = 0; yy < w->Image1->Picture.height(); ++yy) found += w->Image1->Picture.pixelColor(x, yy) == QColor(200, 100, 0);
  EXPECT_GT(found, 20);
}

TEST_F(HistWindow, CursorReadOutAndClassCountCheck) {
  auto w = Window(Grid({DataColumn(kData)}), 0, 1, 0);
  w->Start();
  const int x = static_cast<int>((w->BarStart + 0.5 * w->Hist.ClassWidth - w->PlotXMin) * w->XScale + 50);
  w->Image1MouseMove(x, 100);
  EXPECT_TRUE(w->StatusPanel0->text().startsWith("X="));
  EXPECT_EQ(w->StatusPanel1->text(), QString("Интервал: 1; Брой = %1").arg(w->Hist.ClassCounts[0]));

  w->Edit4->setText("7");
  w->Edit4Enter();
  w->Edit4->setText("1");
  w->Edit4Exit();
  EXPECT_EQ(messages.back(), "Необходими са поне 2 интервала");
  EXPECT_EQ(w->Edit4->text(), "7");
}

} // namespace

}  // namespace histogram_window_test
