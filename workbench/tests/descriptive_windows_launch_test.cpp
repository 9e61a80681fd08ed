// The Pareto, scatter, correlation, contingency and agreement windows and the random-number
// dialog from the user's side: each opened through its data-window command (the column selection
// answered), its diagram or report there, and the commands that change it.
#include "shell_fixture.h"

#include "Canvas.h"
#include "GridView.h"
#include "agreement.h"
#include "analysiswindows.h"
#include "balloonche.h"
#include "contingency.h"
#include "correlations.h"
#include "dataformunit.h"
#include "diag.h"
#include "histogram.h"
#include "pareto.h"
#include "randomGen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

using DescriptiveLaunch = DataTabTest;

// Answers the column selection of the next launch with the given lists.
void Choose(TDataform *d, const std::string &key, std::vector<int> a, std::vector<int> b, std::vector<int> c,
            int na = -1) {
  d->SelectColumnsHook = [=](const std::string &k, const ox::TDataTable &, std::vector<int> &A, std::vector<int> &B,
                             std::vector<int> &C, int &nA, int &nB, int &nC) {
    EXPECT_EQ(k, key);
    A = a, B = b, C = c;
    nA = na >= 0 ? na : static_cast<int>(a.size());
    nB = static_cast<int>(b.size());
    nC = static_cast<int>(c.size());
  };
}

// Column col of the data table: descriptor and cells from the first data row.
void Column(ox::TDataTable &t, int col, const std::string &descriptor, const std::vector<std::string> &cells) {
  t.ColumnDescriptors[col] = descriptor;
  for (size_t r = 0; r < cells.size(); ++r) t.Odata.SetCell(col, static_cast<int>(r) + 2, cells[r]);
}

template <class W>
W *Launch(TDataform *d, const std::string &key) {
  QPointer<TAnalysisWindow> w = d->LaunchAnalysis(key);
  return w ? qobject_cast<W *>(w.data()) : nullptr;
}

} // namespace

TEST_F(DescriptiveLaunch, ParetoOfDefectCausesWithStrata) {
  ox::TDataTable &t = d->Table();
  // Defect causes of two shifts: costs with decimals, one text among the numbers.
  Column(t, 1, "Смяна;p;d;I;II", {"I", "II", "I", "II", "I", "II"});
  Column(t, 2, "Драскотини;n;d;", {"3", "1", "2,5", "1", "4", "0"});
  Column(t, 3, "Пукнатини;n;d;", {"1", "5", "1", "6", "x", "4"});
  Column(t, 4, "Други;n;d;", {"0,5", "0", "1", "0", "0", "1"});
  t.ShowNames();
  Choose(d, "pareto", {1}, {2, 3, 4}, {});
  Tpareto *w = Launch<Tpareto>(d, "pareto");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(tabs->tabText(tabs->count() - 1).endsWith(QStringLiteral(" : Парето диаграма - 1"))) << tabs->tabText(tabs->count() - 1).toStdString();
  EXPECT_EQ(w->ActiveChart, 1);
  // The large diagram: Пукнатини 17, Драскотини 11.5, then Други 2.5.
  ASSERT_TRUE(w->LastDiagram.Drawn);
  EXPECT_EQ(w->LastDiagram.Names, (std::vector<std::string>{"Пукнатини", "Драскотини", "Други"}));
  EXPECT_EQ(w->LastDiagram.Values, (std::vector<double>{17, 11.5, 2.5}));
  EXPECT_EQ(w->CategoryNames, w->LastDiagram.Names);
  EXPECT_EQ(w->YMaxEdit->text(), QStringLiteral("  31"));
  // The information pop-up lists the table and the skipped cell.
  const QStringList info = w->FillInfo();
  EXPECT_EQ(info.first(), QStringLiteral("Диаграма 1"));
  EXPECT_EQ(info.last(), QStringLiteral("*** Пропуснати клетки от колона \"Пукнатини\": 1, които не са числа."));
  // Toolbar: the diagram's own commands.
  ASSERT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
  main->FormActivate();
  EXPECT_EQ(main->Button("SaveButton")->toolTip(), QStringLiteral("Запиши диаграмата"));

  // Strata page: small diagrams and the legend; a small diagram keeps its own filter.
  w->resize(1000, 800);
  w->PageControl2->setCurrentIndex(1);
  EXPECT_EQ(w->ActiveChart, Tpareto::kNoChartSelected);
  ASSERT_GE(w->Layout.Columns * w->Layout.Rows, 2);
  w->Image2MouseDown(5, 5);  // small diagram 2
  EXPECT_EQ(w->ActiveChart, 2);
  EXPECT_TRUE(w->TreeView1->isEnabled());
  QTreeWidgetItem *second = w->TreeView1->topLevelItem(0)->child(1);
  second->setCheckState(0, Qt::Unchecked);  // shift II off for diagram 2 only
  EXPECT_FALSE(w->LevelFilter.Kept(2, 1, 2));
  EXPECT_TRUE(w->LevelFilter.Kept(1, 1, 2));
  EXPECT_EQ(w->LastDiagram.Values, (std::vector<double>{9.5, 2, 1.5}));
  w->Image2MouseDown(5, 5);  // a second click clears the selection
  EXPECT_EQ(w->ActiveChart, Tpareto::kNoChartSelected);
  EXPECT_FALSE(w->TreeView1->isEnabled());
  // A manual Y maximum below 1 keeps the settings page.
  w->PageControl2->setCurrentIndex(2);
  w->AutoScaleYCheckBox->setChecked(false);
  w->YMaxEdit->setText(QStringLiteral("0,5"));
  w->PageControl2->setCurrentIndex(0);
  EXPECT_EQ(w->PageControl2->currentIndex(), 2);
  EXPECT_TRUE(messages.contains(QStringLiteral("Мащаб: Ymax трябва да е поне 1")));
}

// A negative count refuses the diagram: the message box stands over a window already laid out and
// drawn (its page, its image), not over one half made.
TEST_F(DescriptiveLaunch, ParetoRefusalComesOverAWholeWindow) {
  ox::TDataTable &t = d->Table();
  Column(t, 1, "Драскотини;n;d;", {"3", "1", "2"});
  Column(t, 2, "Пукнатини;n;d;", {"1", "-1", "1"});
  t.ShowNames();
  Choose(d, "pareto", {}, {1, 2}, {});
  bool shown = false;
  SetMessageHandler([&](const TMessageRequest &r) {
    shown = true;
    EXPECT_NE(r.Text.indexOf(QStringLiteral("отрицателно число")), -1) << r.Text.toStdString();
    Tpareto *w = tabs->widget(tabs->count() - 1)->findChild<Tpareto *>();
    EXPECT_NE(w, nullptr);
    if (!w) return int(mrOk);
    EXPECT_EQ(w->ActiveChart, 1);
    EXPECT_EQ(w->PageControl2->currentIndex(), 0);
    EXPECT_GE(w->PageControl2->width(), 300);
    EXPECT_FALSE(w->Image1->Picture.isNull());
    EXPECT_EQ(w->Image1->Picture.size(), w->Image1->size());
    return int(mrOk);
  });
  Tpareto *w = Launch<Tpareto>(d, "pareto");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(shown);
}

TEST_F(DescriptiveLaunch, ScatterChartPagesAndTasks) {
  ox::TDataTable &t = d->Table();
  Column(t, 1, "Температура;n;d;", {"10", "12", "14", "16", "18", "20", "22", "24"});
  Column(t, 2, "Добив;n;d;", {"31", "35", "37", "40", "45", "48", "52"});
  Column(t, 3, "Линия;p;d;A;B", {"A", "B", "A", "B", "A", "B", "A", "B"});
  t.ShowNames();
  Choose(d, "razsejvane", {3}, {1}, {2});
  TDform *w = Launch<TDform>(d, "razsejvane");
  ASSERT_NE(w, nullptr);
  // The Y column ends a row before the X column: the last X has no pair (no invented zero).
  EXPECT_EQ(w->SourceRows, 8);
  EXPECT_EQ(w->PointCount, 7);
  ASSERT_TRUE(w->LastChart.Drawn);
  EXPECT_EQ(w->LastChart.Fit.N, 7);
  EXPECT_GT(w->LastChart.Fit.R, 0.99);
  EXPECT_TRUE(w->LastChart.LineDrawn);
  // "Информация": the basic task and the slope interval.
  w->PageControl2->setCurrentIndex(2);
  EXPECT_TRUE(w->Memo1->toPlainText().startsWith(QStringLiteral("Основна информация за комплекта от данни Температура-Добив")));
  w->ComboBox1->setCurrentIndex(3);
  EXPECT_TRUE(w->Memo1->toPlainText().startsWith(QStringLiteral("95,000%, Доверителен интервал за коефициента b1")));
  // Back to "Обща" with both bands; a bad number of future observations switches its band off.
  w->Cbands->setChecked(true);
  w->Pbands->setChecked(true);
  w->Edit4->setText(QStringLiteral("0"));
  w->PageControl2->setCurrentIndex(0);
  EXPECT_TRUE(messages.contains(
      QStringLiteral("Некоректна целочислена стойност за брой на наблюденията - интервалите няма да бъдат показани")));
  EXPECT_FALSE(w->Pbands->isChecked());
  EXPECT_EQ(w->LastChart.Bands.size(), 2u);
  // Strata page: each small chart with its own filter; charts beyond 100 start with every level.
  w->resize(1000, 800);
  w->PageControl2->setCurrentIndex(1);
  EXPECT_EQ(w->ActiveChart, QStringLiteral("none"));
  EXPECT_TRUE(w->LevelFilter.Kept(150, 1, 2));
  w->Image2MouseDown(5, 5, false);
  EXPECT_EQ(w->ActiveChart, QStringLiteral("2"));
  w->TreeView1->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->PointCount, 3);  // line B only, without its last X
  EXPECT_FALSE(w->LevelFilter.Kept(2, 1, 1));
  EXPECT_TRUE(w->LevelFilter.Kept(1, 1, 1));
}

TEST_F(DescriptiveLaunch, CorrelationMatrixWithFilter) {
  ox::TDataTable &t = d->Table();
  Column(t, 1, "A;n;d;", {"1", "2", "3", "4", "5", "6"});
  Column(t, 2, "B;n;d;", {"2", "4,1", "5,9", "8,2", "9,8", "12,1"});
  Column(t, 3, "C;n;d;", {"7", "7", "7", "7", "7", "7"});
  Column(t, 4, "Цех;p;d;X;Y", {"X", "X", "Y", "X", "Y", "X"});
  t.ShowNames();
  Choose(d, "correlations", {4}, {1, 2, 3}, {});
  TCorrelations *w = Launch<TCorrelations>(d, "correlations");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Корелации"));
  QStringList lines = w->ReportLines();
  EXPECT_EQ(lines[0], QStringLiteral("      Корелации"));
  EXPECT_TRUE(lines[4].contains(QStringLiteral("Коефициент на корелация Rxy")));
  EXPECT_TRUE(lines[4].endsWith(QStringLiteral("                   x"))) << lines[4].toStdString();  // A with the constant C
  EXPECT_EQ(w->Variables[0].N, 6);
  // A level switched off in the tree recomputes on the filtered rows.
  w->TreeView1->topLevelItem(0)->child(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Variables[0].N, 4);
  // A bad alpha in the settings panel is refused.
  w->SettingsClick();
  w->Edit2->setText(QStringLiteral("1,5"));
  w->AcceptSettingsClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("Некоректна стойност за ниво на значимост ( 0 < alpha < 1 )")));
  EXPECT_TRUE(w->SettingsPanel->isVisible() || !w->isVisible());
  w->Edit2->setText(QStringLiteral("0,1"));
  w->AcceptSettingsClick();
  EXPECT_TRUE(w->ReportLines()[6].contains(QStringLiteral("(0,1)")));
  EXPECT_EQ(w->Variables[0].N, 4);
}

TEST_F(DescriptiveLaunch, ProportionsAndChiSquare) {
  ox::TDataTable &t = d->Table();
  Column(t, 1, "Дефект;p;d;a;b;c", {"a", "b", "a", "c"});
  t.ShowNames();
  Choose(d, "proportions", {1}, {}, {});
  TContingen *w = Launch<TContingen>(d, "proportions");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Proportions"));
  EXPECT_EQ(w->Table.Observed, (TDataMatrix{{2, 1, 1}}));
  EXPECT_EQ(w->Edit3->text(), QStringLiteral("0,333333333333333"));
  EXPECT_EQ(w->NVals->item(1, 1)->text(), QStringLiteral("4"));
  QStringList lines = w->ReportLines();
  EXPECT_EQ(lines[1], QStringLiteral("----- ХИ-Квадрат ТЕСТОВЕ и анализ на пропорции -----"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Внимание! Поне една бройка е по-малка от 5, което може да въведе неточности в резултатите.")));
  // Editing one sample size removes the "Общо" column and adds the line of the sizes.
  w->NVals->item(0, 1)->setText(QStringLiteral("5"));
  w->Edit3->setText(QStringLiteral("0,3"));
  w->AcceptSettingsClick();
  lines = w->ReportLines();
  EXPECT_FALSE(lines[5].contains(QStringLiteral("Общо")));
  EXPECT_TRUE(lines[7].startsWith(QStringLiteral(" Размер на извадката").rightJustified(20)));
  // A sample size below its count is refused and the settings stay.
  w->NVals->item(0, 1)->setText(QStringLiteral("1"));
  w->RecalcButtonClick();
  EXPECT_TRUE(messages.contains(
      QStringLiteral("Невалидна стойност за n1: размерът на извадката трябва да е поне 1 и не по-малък от бройката")));
  EXPECT_EQ(w->State.SampleSizes[0], 5);

  // The chi-square test of two attribute columns.
  Column(t, 2, "Смяна;p;d;I;II", {"I", "II", "II", "I"});
  t.ShowNames();
  Choose(d, "contingen", {1, 2}, {}, {});
  TContingen *c = Launch<TContingen>(d, "contingen");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->windowTitle(), QStringLiteral("Contingency"));
  EXPECT_EQ(c->ReportLines()[1], QStringLiteral("----- ХИ-Квадрат ТЕСТОВЕ -----"));
  EXPECT_EQ(c->Table.Observed.size(), 3u);
}

TEST_F(DescriptiveLaunch, AttributeAgreementStudy) {
  ox::TDataTable &t = d->Table();
  // Two appraisers, two trials of three subjects each, and a standard.
  Column(t, 1, "Иван;n;d;", {"Г", "Б", "Г", "Г", "Б", "Г"});
  Column(t, 2, "Петър;n;d;", {"Г", "Б", "Б", "Г", "Б", "Г"});
  Column(t, 3, "Еталон;n;d;", {"Г", "Б", "Б"});
  t.ShowNames();
  Choose(d, "agreement", {}, {1, 2}, {3}, 3);
  TAgreementAnalysis *w = Launch<TAgreementAnalysis>(d, "agreement");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Agreement"));
  QStringList choices;
  for (int i = 0; i < w->ComboBox1->count(); ++i) choices << w->ComboBox1->itemText(i);
  EXPECT_EQ(choices, (QStringList{"1", "2", "3", "6"}));
  EXPECT_EQ(w->ComboBox1->currentText(), QStringLiteral("2"));
  EXPECT_EQ(w->ReportLines()[0], QStringLiteral("--- ЗА ВСЕКИ ОЦЕНИТЕЛ ПООТДЕЛНО"));
  EXPECT_TRUE(w->ReportLines().contains(QStringLiteral(" Капа статистика на Флейс - Всички оценители спрямо Еталон")));
  // A number of trials that does not divide the rows is refused.
  w->ComboBox1->setEditText(QStringLiteral("4"));
  w->RecalcButtonClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("Броят оценки за всеки оценител трябва да е делител на броя на редовете (6)")));
  EXPECT_EQ(w->Trials, 2);
}

// Each window's report or information text ends with the cells its analysis left out: the texts
// below the first empty cell of the column that ends the rows read (counted by the launcher in the
// data window) and the cells, or rows, dropped for a text that is not a number. A window given
// clean columns says nothing of the kind.
TEST_F(DescriptiveLaunch, ReportsCountTheCellsTheAnalysisLeftOut) {
  using Text = std::function<QStringList(TAnalysisWindow *)>;
  const Text report = [](TAnalysisWindow *w) { return qobject_cast<TReportWindow *>(w)->ReportLines(); };
  const Text paretoInfo = [](TAnalysisWindow *w) { return qobject_cast<Tpareto *>(w)->FillInfo(); };
  const Text scatterInfo = [](TAnalysisWindow *w) { return qobject_cast<TDform *>(w)->InfoLines; };
  const Text scatterReport = [](TAnalysisWindow *w) {
    auto *s = qobject_cast<TDform *>(w);
    s->PageControl2->setCurrentIndex(2);
    return s->Memo1->toPlainText().split(QLatin1Char('\n'));
  };
  const QString rows = QStringLiteral("*** Пропуснати: 1 реда с празна клетка или текст, който не е число; 1 клетки на X "
                                      "под първата празна клетка (анализът чете данните до нея).");
  const QString below = QStringLiteral("1 под първата празна клетка (анализът чете данните до нея)");
  struct Case {
    std::string key;
    std::vector<std::vector<std::string>> cells;  // columns 1.. "X", "Y", "Z" of the data window
    std::vector<int> a, b, c;
    int na;
    Text text;
    QStringList notices;  // the text's last lines; none: the text holds no notice
  };
  const std::vector<Case> cases = {
      {"pareto", {{"3", "x", "2", "", "5"}, {"1", "2", "3"}}, {}, {1, 2}, {}, -1, paretoInfo,
       {QStringLiteral("*** Пропуснати клетки от колона \"X\": ") + below + QStringLiteral("; 1, които не са числа.")}},
      {"pareto", {{"3", "1", "2"}, {"1", "2", "3"}}, {}, {1, 2}, {}, -1, paretoInfo, {}},
      {"razsejvane", {{"1", "2", "3", "4", "", "9"}, {"2", "4", "x", "8"}}, {}, {1}, {2}, -1, scatterInfo, {rows}},
      {"razsejvane", {{"1", "2", "3", "4", "", "9"}, {"2", "4", "x", "8"}}, {}, {1}, {2}, -1, scatterReport, {rows}},
      {"razsejvane", {{"1", "2", "3", "4"}, {"2", "4", "5", "8"}}, {}, {1}, {2}, -1, scatterReport, {}},
      {"correlations", {{"1", "2", "3", "4", "5", "", "7"}, {"2", "x", "6", "8", "9"}, {"1", "3", "2", "5", "4"}}, {}, {1, 2, 3},
       {}, -1, report, {rows}},
      {"correlations", {{"1", "2", "3", "4"}, {"2", "3", "6", "8"}}, {}, {1, 2}, {}, -1, report, {}},
      {"contingen", {{"10", "20", "", "5"}, {"12", "18"}}, {}, {1, 2}, {}, -1, report,
       {QString(), QStringLiteral("*** Пропуснати клетки от колона \"X\": ") + below + QLatin1Char('.')}},
      {"proportions", {{"a", "b", "a", "", "c"}}, {1}, {}, {}, -1, report,
       {QString(), QStringLiteral("*** Пропуснати клетки от колона \"X\": ") + below + QLatin1Char('.')}},
      {"contingen", {{"10", "20"}, {"12", "18"}}, {}, {1, 2}, {}, -1, report, {}},
      // The second appraiser's rows end at its own empty cell, the standard's at its own.
      {"agreement", {{"Г", "Б", "Г", "Б"}, {"Г", "Б", "", "Б"}, {"Г", "Б", "", "Б", "Г"}}, {}, {1, 2}, {3}, 2, report,
       {QString(), QStringLiteral("*** Пропуснати клетки от колона \"Y\": ") + below + QLatin1Char('.'),
        QStringLiteral("*** Пропуснати клетки от колона \"Z\": 2 под първата празна клетка (анализът чете данните до нея).")}},
      {"agreement", {{"Г", "Б", "Г", "Б"}, {"Г", "Б", "Б", "Б"}}, {}, {1, 2}, {}, 2, report, {}},
  };
  ox::TDataTable &t = d->Table();
  const char *names[] = {"X", "Y", "Z"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(&c - cases.data()));
    for (int col = 1; col <= 3; ++col) {
      Column(t, col, std::string(names[col - 1]) + (c.key == "proportions" ? ";p;d;" : ";n;d;"),
             std::vector<std::string>(10));
      if (static_cast<size_t>(col) <= c.cells.size()) Column(t, col, t.ColumnDescriptors[col], c.cells[col - 1]);
    }
    t.ShowNames();
    Choose(d, c.key, c.a, c.b, c.c, c.na);
    QPointer<TAnalysisWindow> w = d->LaunchAnalysis(c.key);
    ASSERT_FALSE(w.isNull());
    const QStringList text = c.text(w);
    ASSERT_GE(text.size(), c.notices.size() + 1);
    EXPECT_EQ(text.mid(text.size() - c.notices.size()), c.notices) << text.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(text.filter(QStringLiteral("*** Пропуснати")).size(), c.notices.filter(QStringLiteral("***")).size());
  }
}

TEST_F(DescriptiveLaunch, RandomNumbersIntoTheTableWithUndo) {
  ox::TDataTable &t = d->Table();
  t.Odata.SetCell(2, 3, "keep");
  int fills = 0;
  std::deque<std::string> typed;
  d->ShowModal = [&](QDialog *dialog) {
    auto *r = qobject_cast<TfRandom *>(dialog);
    ASSERT_NE(r, nullptr);
    r->AskValue = [&](const std::string &, const std::string &, const std::string &def) {
      if (typed.empty()) return def;
      std::string v = typed.front();
      typed.pop_front();
      return v;
    };
    r->btnGenerateClick();
    ++fills;
  };
  ASSERT_TRUE(fRandom);
  // Binomial counts into rows 2..40 of columns 2..3 (beyond the grid's columns? no: within).
  fRandom->SetItemIndex(7);
  fRandom->startRow->setValue(2);
  fRandom->endRow->setValue(40);
  fRandom->startCol->setValue(2);
  fRandom->endCol->setValue(3);
  typed = {"10", "0,5"};
  d->RandButtonClick();
  EXPECT_EQ(fills, 1);
  for (int r = 3; r <= 41; ++r)
    for (int c = 2; c <= 3; ++c) {
      const int v = QString::fromStdString(t.Odata.Cell(c, r)).toInt();
      EXPECT_GE(v, 0);
      EXPECT_LE(v, 10);
      EXPECT_FALSE(t.Odata.Cell(c, r).empty());
    }
  EXPECT_TRUE(d->Changed());
  d->Undo();
  EXPECT_EQ(t.Odata.Cell(2, 3), "keep");
  EXPECT_EQ(t.Odata.Cell(3, 4), "");

  // A rejected parameter writes nothing and records no undo step.
  messages.clear();
  const int steps = d->UndoStore().UndoCount();
  fRandom->SetItemIndex(7);
  typed = {"10", "-0,1"};
  d->RandButtonClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("Вероятността p трябва да е => 0! Опитайте отново!")));
  EXPECT_EQ(t.Odata.Cell(2, 3), "keep");
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  // A block beyond the limit is refused the same way.
  fRandom->endRow->setValue(50000);
  fRandom->endCol->setValue(200);
  typed = {"10", "0,5"};
  d->RandButtonClick();
  EXPECT_TRUE(messages.contains(QStringLiteral("Блокът е твърде голям: най-много 5000000 клетки наведнъж. Разделете го на части.")));
  EXPECT_EQ(d->UndoStore().UndoCount(), steps);
  // Start row 3 and end row 2: nothing written, yet the step is recorded and the grid holds row 2.
  fRandom->startRow->setValue(3);
  fRandom->endRow->setValue(2);
  fRandom->endCol->setValue(2);
  typed = {"10", "0,5"};
  d->RandButtonClick();
  EXPECT_EQ(d->UndoStore().UndoCount(), steps + 1);
  EXPECT_EQ(t.Odata.Cell(2, 3), "keep");
  // Only digits and the decimal separator can be typed into the row and column numbers.
  QLineEdit *edit = fRandom->startRow->findChild<QLineEdit *>();
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("12"));
  edit->setCursorPosition(2);
  auto type = [edit](Qt::Key key, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(edit, &press);
  };
  type(Qt::Key_Minus, QStringLiteral("-"));
  type(Qt::Key_Backspace, QStringLiteral("\b"));
  type(Qt::Key_A, QStringLiteral("a"));
  EXPECT_EQ(edit->text(), QStringLiteral("12"));

  // Uniform numbers beyond the last column widen the grid without headers.
  const int cols = t.Odata.ColCount();
  fRandom->SetItemIndex(9);
  fRandom->startRow->setValue(1);
  fRandom->endRow->setValue(3);
  fRandom->startCol->setValue(cols);
  fRandom->endCol->setValue(cols + 1);
  typed = {"5", "6"};
  d->RandButtonClick();
  ASSERT_GE(t.Odata.ColCount(), cols + 2);
  const double v = static_cast<double>(StrToFloatAny(t.Odata.Cell(cols + 1, 2)));
  EXPECT_GE(v, 5);
  EXPECT_LT(v, 6);
  // The number drawn with its 15 significant digits, not cut to four decimals.
  EXPECT_EQ(t.Odata.Cell(cols + 1, 2), vcl::FloatToStr(v));
  EXPECT_GT(t.Odata.Cell(cols + 1, 2).size(), 6u);
}
