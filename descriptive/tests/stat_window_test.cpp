// The basic statistics window offscreen: two machines' measurements with a shift attribute, the
// level tree of each set, the task switch and its field refill, the joint page and the report
// commands.

#include "stat.h"

#include "Cp1251.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

class StatWindow : public oxtest::DescriptiveWindowTest {
protected:
  // Set 1: attribute "Смяна" (levels A, B) and "Машина1"; set 2: "Машина2" alone.
  std::unique_ptr<TStati> Window(bool second, std::vector<std::string> first = {"10.2", "9.8", "11.5", "10.9", "abc", "10.1"},
                                 std::vector<std::string> other = {"9.1", "10.3", "8.7", "9.9", "9.5", "10.8"}) {
    std::vector<std::string> shift = {"Смяна;p;d;A;B", "A", "B", "A", "B", "A", "B"};
    first.insert(first.begin(), "Машина1;n;d;");
    other.insert(other.begin(), "Машина2;n;d;");
    auto w = std::make_unique<TStati>();
    w->resize(900, 600);
    w->AnalysisGrid = Grid({shift, first});
    w->AttributeColumns[0] = 1;
    w->AttributeCount = 1;
    w->DataColumns[0] = 2;
    w->DataCount = 1;
    if (second) {
      w->HasSecondSet = true;
      w->SecondAnalysisGrid = Grid({other});
      w->SecondDataColumns[0] = 1;
      w->SecondDataCount = 1;
    }
    return w;
  }
  static QString Line(const QTextEdit *memo, int i) { return memo->toPlainText().split(QLatin1Char('\n')).value(i); }
  static QTreeWidgetItem *Level(TStati &w, int attribute, int level) {
    return w.TreeView1->topLevelItem(attribute)->child(level);
  }
};

TEST_F(StatWindow, OneSetWithTheLevelTree) {
  auto w = Window(false);
  w->Start();
  EXPECT_EQ(w->PageControl2->tabText(0), "Машина1");
  EXPECT_FALSE(w->PageControl2->isTabVisible(1));
  EXPECT_FALSE(w->PageControl2->isTabVisible(2));
  // The cell "abc" is left out, not counted.
  EXPECT_EQ(w->Stat1.N, 5);
  EXPECT_EQ(w->Memo1->toPlainText().toStdString().substr(0, 10), BasicStatReport(w->Stat1).front().substr(0, 10));
  // The refill shows the sample's mean and variance.
  EXPECT_EQ(w->Edit3->text(), QString::fromStdString(vcl::Format("%4.4f", w->Stat1.Mean)));
  ASSERT_EQ(w->TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(w->TreeView1->topLevelItem(0)->text(0), "Смяна");
  // Unchecking level B keeps the rows of A; unchecking A too leaves no rows.
  Level(*w, 0, 1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Stat1.N, 2);  // rows 1 and 3 (row 5 of A is not a number)
  EXPECT_NEAR(w->Stat1.Mean, (10.2 + 11.5) / 2, 1e-12);
  Level(*w, 0, 0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Stat1.N, 0);
  EXPECT_EQ(w->Memo1->toPlainText(), "Недостатъчно данни!");
}

// Cells the statistics leave out are counted in the report: texts that are not numbers among
// the rows the levels keep, and the cells of the data window's column below its first empty
// cell, where the analysis grid ends (the launcher counts them).
TEST_F(StatWindow, ReportSaysHowManyCellsItLeftOut) {
  auto w = Window(true);
  w->CellsBelowBlank = {0, 0, 3};
  w->Start();
  const QStringList lines = w->Memo1->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(lines.back(), "*** Пропуснати клетки от колона \"Машина1\": 3 под първата празна клетка (анализът чете "
                          "данните до нея); 1, които не са числа.");
  // Level B alone: the text lies in a row of A and is not counted.
  Level(*w, 0, 0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Memo1->toPlainText().split(QLatin1Char('\n')).back(),
            "*** Пропуснати клетки от колона \"Машина1\": 3 под първата празна клетка (анализът чете данните до нея).");
  // The joint page names the sets that left cells out; set 2 left none out.
  w->PageControl2->setCurrentIndex(2);
  EXPECT_TRUE(w->Memo3->toPlainText().endsWith("(анализът чете данните до нея)."));
  EXPECT_FALSE(w->Memo3->toPlainText().contains("Машина2\":"));
}

TEST_F(StatWindow, SpaceKeyTogglesTheFilter) {
  auto w = Window(false);
  w->Start();
  w->show();
  QTreeWidgetItem *b = Level(*w, 0, 1);
  w->TreeView1->setCurrentItem(b);
  w->TreeView1->setFocus();
  const auto space = [&w] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(w->TreeView1, &press);
    QApplication::sendEvent(w->TreeView1, &release);
  };
  space();
  EXPECT_EQ(b->checkState(0), Qt::Unchecked);
  EXPECT_EQ(w->Stat1.N, 2);
  space();
  EXPECT_EQ(w->Stat1.N, 5);
}

TEST_F(StatWindow, TaskSwitchSetsTheFieldsAndRefills) {
  auto w = Window(false);
  w->Start();
  struct Case {
    int task;
    bool value1, value2;
    const char *label;
  };
  const Case cases[] = {{0, true, true, "m0"},  {1, false, true, "m0"}, {5, false, false, "m0"},
                        {10, true, true, "m0"}, {12, true, false, "m0"}, {14, true, false, "V0"}};
  for (const Case &c : cases) {
    w->ComboBox1->setCurrentIndex(c.task);
    EXPECT_EQ(w->Edit3->isVisibleTo(w.get()), c.value1) << c.task;
    EXPECT_EQ(w->Edit4->isVisibleTo(w.get()), c.value2) << c.task;
    EXPECT_EQ(w->Label3->text(), c.label) << c.task;
  }
  // Task 14 refills value field 1 with s^2; a typed value survives only "Анализирай".
  const QString s2 = QString::fromStdString(vcl::Format("%4.4f", w->Stat1.StdDev * w->Stat1.StdDev));
  EXPECT_EQ(w->Edit3->text(), s2);
  w->Edit3->setText("0.5");
  w->Button1->click();
  EXPECT_EQ(w->Edit3->text(), "0.5");
  EXPECT_EQ(Line(w->Memo1, 7), "H0:V = 0.5 - се приема");
  w->ComboBox1->setCurrentIndex(15);
  EXPECT_EQ(w->Edit3->text(), s2);
  // An alpha of 1 is refused in the report.
  w->Edit2->setText("1");
  w->Button1->click();
  EXPECT_EQ(w->Memo1->toPlainText(), "Некоректна стойност за алфа!");
}

TEST_F(StatWindow, SecondSetAndTheJointPage) {
  auto w = Window(true);
  w->Start();
  ASSERT_TRUE(w->PageControl2->isTabVisible(1));
  EXPECT_EQ(w->PageControl2->tabText(1), "Машина2");
  EXPECT_EQ(w->Stat2.N, 6);
  // 5 and 6 values on 6 rows each: the rows pair, the correlation tasks are offered.
  EXPECT_EQ(w->ComboBox3->count(), 17);
  w->PageControl2->setCurrentIndex(1);
  EXPECT_EQ(w->CurrentSet, "2");
  EXPECT_EQ(w->TreeView1->topLevelItemCount(), 0);  // set 2 has no attribute
  EXPECT_EQ(Line(w->Memo2, 1).left(3), QString::fromStdString(BasicStatReport(w->Stat2)[1]).left(3));
  w->PageControl2->setCurrentIndex(2);
  EXPECT_EQ(w->CurrentSet, "3");
  EXPECT_FALSE(w->TreeView1->isEnabled());
  EXPECT_EQ(Line(w->Memo3, 2), "Означено като 1 е Машина1");
  w->ComboBox3->setCurrentIndex(12);
  EXPECT_TRUE(w->AssumeEq->isVisibleTo(w.get()));
  EXPECT_FALSE(w->Edit10->isVisibleTo(w.get()));
  EXPECT_EQ(Line(w->Memo3, 1), "Допуска се че дисперсиите са равни");
  w->AssumeEq->setChecked(false);
  w->Button3->click();
  EXPECT_EQ(Line(w->Memo3, 1), "Допуска се че дисперсиите не са равни");
  w->ComboBox3->setCurrentIndex(14);
  EXPECT_EQ(Line(w->Memo3, 0), "Проверка на хипотези за равенство на две дисперсии");
  // Back on page 1 the tree shows set 1's marks again.
  w->PageControl2->setCurrentIndex(0);
  EXPECT_EQ(w->TreeView1->topLevelItemCount(), 1);
  EXPECT_TRUE(w->TreeView1->isEnabled());
}

TEST_F(StatWindow, EqualSizesOfferTheCorrelationTasks) {
  auto w = Window(true, {"1", "2", "3", "4", "5", "7"}, {"2", "4", "5", "8", "10", "13"});
  w->Start();
  EXPECT_EQ(w->ComboBox3->count(), 17);
  w->PageControl2->setCurrentIndex(2);
  w->ComboBox3->setCurrentIndex(16);
  EXPECT_EQ(Line(w->Memo3, 0), "Проверка значимостта на коефициента на корелация");
}

// Paired readings, one missing in each column on different rows ("n/a"): the joint page pairs the
// rows, not the values each column kept, and takes the 10 complete pairs (R's cor.test,
// data/stat_pairs_oracle.txt: r = 0.9968 where the shifted pairs give 0.4215).
TEST_F(StatWindow, CorrelationPairsTheRowsWithBothValues) {
  auto w = std::make_unique<TStati>();
  w->resize(900, 600);
  w->AnalysisGrid = Grid({{"X;n;d;", "12.1", "13.4", "n/a", "15.2", "11.8", "14.6", "16.3", "12.9", "14.1", "13.7", "15.8", "11.2"}});
  w->DataColumns[0] = 1;
  w->DataCount = 1;
  w->HasSecondSet = true;
  w->SecondAnalysisGrid = Grid({{"Y;n;d;", "24.5", "27.0", "26.1", "30.8", "23.9", "29.1", "n/a", "26.2", "28.0", "27.9", "31.4", "22.6"}});
  w->SecondDataColumns[0] = 1;
  w->SecondDataCount = 1;
  w->Start();
  ASSERT_EQ(w->ComboBox3->count(), 17);
  w->PageControl2->setCurrentIndex(2);
  w->ComboBox3->setCurrentIndex(16);
  EXPECT_EQ(Line(w->Memo3, 2), "r = 0.9968");
  EXPECT_EQ(Line(w->Memo3, 3), "Използвани двойки (редове с числа и в двата комплекта): 10");
  EXPECT_EQ(Line(w->Memo3, 4), "Степени на свобода: 8");
  EXPECT_EQ(Line(w->Memo3, 6), "H0:rho = 0 - се отхвърля");
}

TEST_F(StatWindow, ValueFieldRefusesAText) {
  auto w = Window(false);
  w->Start();
  w->show();
  w->Edit3->setFocus();
  QApplication::processEvents();
  const QString before = w->Edit3->text();
  w->Edit3->setText("x1");
  w->Edit2->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w->Edit3->text(), before);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "x1 е некоректна числена стойност. В изчисленията ще се използва предишната коректна стойност.");
}

// F2 writes the report in code page 1251, or in UTF-8 with its byte-order mark when it holds a
// character the code page has not (a column named "σ, μm"): every character reads back.
TEST_F(StatWindow, SaveWritesTheReportInCodePage1251OrUtf8) {
  auto w = Window(false);
  w->Start();
  const QString file = QDir::currentPath() + "/report.txt";
  w->ChooseSaveFile = [file] { return file; };
  w->Savetotextfile1Click();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  EXPECT_EQ(QString::fromStdString(vcl::Cp1251ToUtf8(bytes.toStdString())).split("\r\n").first(),
            w->Memo1->toPlainText().split('\n').first());
  auto greek = std::make_unique<TStati>();
  greek->AnalysisGrid = Grid({{"σ, μm;n;d;", "1.5", "1.7", "n/a", "1.6", "1.9"}});
  greek->DataColumns[0] = 1;
  greek->DataCount = 1;
  greek->Start();
  greek->ChooseSaveFile = [file] { return file; };
  ASSERT_TRUE(greek->Memo1->toPlainText().contains(QStringLiteral("\"σ, μm\"")));  // the notice of the text left out
  greek->Savetotextfile1Click();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray utf8 = f.readAll();
  ASSERT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
  EXPECT_EQ(QString::fromUtf8(utf8.mid(3)).split("\r\n"), greek->Memo1->toPlainText().split('\n') << QString());
  w->ChooseSaveFile = [] { return QString("/nonexistent-folder/x/report.txt"); };
  w->Savetotextfile1Click();
  EXPECT_EQ(messages.back(), "Възникна грешка при запис в указания файл.");
}

}  // namespace
