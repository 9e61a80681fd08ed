// The normal-plot and time-series window offscreen: the mode from the caption, the level tree,
// cells that are not numbers, the Box-Cox shift question and the write-back with undo through the
// controller it shares with the histogram, the refusal for grouped points, and the colour dialog.

#include "normplot.h"

#include "boxcoxoracle.h"
#include "moments.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <cmath>

namespace {

using oxtest::FakeDataWindow;

const std::vector<double> kData = {12.1, 9.7, 11.4, 13.8, 10.2, 10.9, 15.6, 11.1, 9.9, 12.6};

class NormPlotWindow : public oxtest::DescriptiveWindowTest {
protected:
  std::unique_ptr<TNormalPlot> Window(std::shared_ptr<oxgrid::GridData> grid, int attributes, int subgroups,
                                      const QString &caption = QStringLiteral("Нормални и полунормални диаграми")) {
    auto w = std::make_unique<TNormalPlot>();
    w->resize(900, 600);
    w->setWindowTitle(caption);
    w->AnalysisGrid = std::move(grid);
    SetVariantLists(*w, attributes, 1, subgroups);
    return w;
  }
};

TEST_F(NormPlotWindow, LevelTreeAndCellsThatAreNotNumbers) {
  std::vector<std::string> attr = {"Машина;p;d;M1;M2"};
  for (size_t i = 0; i < kData.size(); ++i) attr.push_back(i % 2 ? "M2" : "M1");
  auto values = DataColumn(kData);
  values[3] = "n/a";  // row 3 is set aside
  auto w = Window(Grid({attr, values}), 1, 0);
  w->Start();
  EXPECT_FALSE(w->IsTimeSeries);
  EXPECT_EQ(w->Placed.PointCount, 9);
  EXPECT_EQ(w->PlotRequest.Status, 0);
  for (int i = 1; i <= 9; ++i) EXPECT_NE(w->Placed.Points[1][i], -1234567890.0);
  QTreeWidgetItem *m2 = w->TreeView1->topLevelItem(0)->child(1);
  m2->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Placed.PointCount, 4);  // rows 1, 5, 7, 9 (row 3 is not a number)
  w->TreeView1->topLevelItem(0)->child(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(w->Placed.PointCount, 0);
  EXPECT_EQ(w->PlotRequest.Status, -1);
  // The other axis choice hides the normal scale.
  w->ComboBox2->setCurrentIndex(1);
  EXPECT_FALSE(w->NormScale->isVisibleTo(w.get()));
}

// The information text ends with the cells the plot left out: the values that are not numbers
// (with a group column, the rows whose value or group is not a number) and the texts below the
// data column's first empty cell, in the grid and in the data window (the launcher counts those).
// A clean column leaves the text as it was. The window's status line under the plot shows the same
// line.
TEST_F(NormPlotWindow, InformationTextCountsTheCellsItLeftOut) {
  const QString plot = QStringLiteral("Нормални и полунормални диаграми"), series = QStringLiteral("Времеви ред");
  const char *cells = "*** Пропуснати клетки от колона \"x\": 3 под първата празна клетка (анализът чете данните до нея); 1, "
                      "които не са числа.";
  const char *rows = "*** Пропуснати: 2 реда с празна клетка или текст, който не е число; 3 клетки на x под първата празна "
                     "клетка (анализът чете данните до нея).";
  struct Case {
    QString caption;
    bool groups, gaps;   // a group column; a text among the values and the groups, cells below a gap
    const char *notice;  // the text's last line; nullptr: none, the head ends the text
  };
  const Case cases[] = {
      {plot, false, true, cells}, {series, false, true, cells}, {plot, true, true, rows},
      {series, true, true, rows}, {plot, false, false, nullptr}, {series, true, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.caption.toStdString() + (c.groups ? " with groups" : "") + (c.gaps ? " with gaps" : ""));
    std::vector<std::string> values = DataColumn(kData);
    std::vector<std::string> groups = {"g;n;d;", "1", "1", "2", "2", "3", "3", "4", "4", "5", "5"};
    if (c.gaps) {
      values[3] = "n/a";
      groups[6] = "?";  // row 6: a number whose group is not one
      values.insert(values.end(), {"", "14.2"});
    }
    std::vector<std::vector<std::string>> columns{values};
    if (c.groups) columns.push_back(groups);
    auto w = Window(Grid(columns), 0, c.groups ? 1 : 0, c.caption);
    if (c.gaps) w->CellsBelowBlank = {0, 2};
    w->Start();
    ASSERT_FALSE(w->InfoLines.isEmpty());
    EXPECT_EQ(w->InfoLines.last(), c.notice ? QString::fromUtf8(c.notice) : QStringLiteral("Резултати:"));
    // The window says it too, under the plot, without the double click.
    EXPECT_EQ(w->StatusBar1->text(), c.notice ? QString::fromUtf8(c.notice) : QString());
  }
}

TEST_F(NormPlotWindow, TimeSeriesFromTheCaptionWithGroups) {
  auto w = Window(Grid({DataColumn(kData)}), 0, 0, QStringLiteral("Времеви ред"));
  w->Start();
  EXPECT_TRUE(w->IsTimeSeries);
  EXPECT_EQ(w->ComboBox2->currentText(), "пореден номер");
  EXPECT_FALSE(w->GroupBox2->isVisibleTo(w.get()));
  EXPECT_TRUE(w->TimeSerGB->isVisibleTo(w.get()));
  EXPECT_EQ(w->AdvSpinEdit1->maximum(), 5);
  w->InGroupsof->setChecked(true);
  w->AdvSpinEdit1->setValue(3);
  EXPECT_EQ(w->Placed.PointCount, 4);
  EXPECT_NEAR(w->Placed.TimeOrder[3], 12.6, 1e-12);
  EXPECT_TRUE(w->PlotRequest.Grouped);
}

// Data far from 0 (boxcox_offset_oracle.txt): the search judges every exponent by the true
// p-value, also where the transformed values round to nearly equal numbers, ends at the reference
// maximum and writes that p on the plot.
TEST_F(NormPlotWindow, BoxCoxSearchOnDataFarFromZeroUsesTheTrueP) {
  const std::vector<oxtest::TBoxCoxOracleSet> sets = oxtest::ReadBoxCoxOracle();
  ASSERT_FALSE(sets.empty());
  for (const oxtest::TBoxCoxOracleSet &set : sets) {
    SCOPED_TRACE(set.Name);
    std::vector<std::string> column{"x;n;d;"};
    for (double v : set.Values) column.push_back(vcl::Format("%.17g", v));
    auto w = Window(Grid({column}), 0, 0);
    w->Start();
    w->BoxCoxCheckBox->setChecked(true);
    w->BoxCoxCheckBoxClick();
    messages.clear();
    answers = {"Да"};
    w->AutoButton->click();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().toStdString(), oxtest::BoxCoxSearchMessage(set, w->LambdaEdit->text().trimmed().toStdString()));
    EXPECT_NEAR(w->Lambda, set.BestLambda, 0.02 * std::max(1.0, std::fabs(set.BestLambda)));
    EXPECT_NEAR(w->BoxCox->CurrentP(), set.BestP, 1e-7 * set.BestP);
  }
}

TEST_F(NormPlotWindow, BoxCoxWriteBackPutsValuesOnTheirRowsWithUndo) {
  FakeDataWindow data;
  host.data = &data;
  auto values = DataColumn(kData);
  values[4] = "x";  // row 4 is left out of the plot and stays empty
  auto w = Window(Grid({values}), 0, 0);
  w->Start();
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  w->LambdaEdit->setText("0.5");
  w->BoxCox->LambdaEdited();
  ASSERT_EQ(w->Placed.PointCount, 9);
  answers = {"Да - използвай намерената колона"};
  w->ToTableButtonClick();
  ASSERT_EQ(data.undo.size(), 1u);
  EXPECT_EQ(data.undo[0].action, "Бокс-Кокс");
  EXPECT_EQ(data.undo[0].a, 1); // from the name row: the header and the descriptor are written too
  EXPECT_EQ(data.undo[0].b, 11);
  oxgrid::GridData &g = data.table.Grid();
  const int col = data.undo[0].c;
  EXPECT_EQ(g.Cell(col, 1), "Lambda=0.5");
  for (int r = 1; r <= 10; ++r) {
    const std::string cell = g.Cell(col, r + 1);
    if (r == 4) {
      EXPECT_EQ(cell, "");
      continue;
    }
    // Full precision: the text reads back to the transformed value exactly.
    EXPECT_EQ(static_cast<double>(StrToFloatAny(cell)), BoxCoxTransform(kData[r - 1], 0.5, 0)) << "row " << r;
  }
  data.RunUndo();
  for (int r = 2; r < 12; ++r) EXPECT_EQ(g.Cell(col, r), "");
  // A typed column that is not a whole number >= 1 is refused.
  for (const char *typed : {"0", "2.5", "abc", "-3"}) {
    answers = {"Не - ще задам колоната", "OK"};
    editAnswer = typed;
    const size_t before = data.undo.size();
    w->ToTableButtonClick();
    EXPECT_EQ(data.undo.size(), before) << typed;
    EXPECT_EQ(messages.back(), QStringLiteral("Невалиден номер на колона: ") + typed);
  }
  editAnswer.clear();
  // An exponent of more digits than the field shows (a search's result): the header names the
  // very exponent the values were computed with.
  w->BoxCox->SetLambda(0.123456789012);
  EXPECT_EQ(w->LambdaEdit->text().trimmed(), "0.12346");
  answers = {"Да - използвай намерената колона"};
  w->ToTableButtonClick();
  const int searched = data.undo.back().c;
  EXPECT_EQ(g.Cell(searched, 1), "Lambda=0.123456789012");
  EXPECT_EQ(static_cast<double>(StrToFloatAny(g.Cell(searched, 2))), BoxCoxTransform(kData[0], 0.123456789012, 0));
}

TEST_F(NormPlotWindow, GroupedPointsAreNotWrittenBack) {
  FakeDataWindow data;
  host.data = &data;
  std::vector<std::string> groups = {"g;n;d;", "1", "1", "2", "2", "3", "3", "4", "4", "5", "5"};
  auto w = Window(Grid({DataColumn(kData), groups}), 0, 1);
  w->Start();
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  EXPECT_EQ(w->Placed.PointCount, 5);
  w->ToTableButtonClick();
  EXPECT_TRUE(data.undo.empty());
  EXPECT_EQ(messages.back(),
            "Точките на диаграмата са средни на групи и не могат да се запишат на редовете, от които са взети.");
}

TEST_F(NormPlotWindow, ShiftQuestionAndSearch) {
  std::vector<double> negative(kData);
  for (double &v : negative) v -= 11;
  auto w = Window(Grid({DataColumn(negative)}), 0, 0);
  w->Start();
  answers = {"Не, откажи"};
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].Line2, "Да се изместят ли данните с минималната им стойност |-1.3|?");
  EXPECT_FALSE(w->BoxCoxCheckBox->isChecked());
  answers = {"Да, измести"};
  w->BoxCoxCheckBox->setChecked(true);
  w->BoxCoxCheckBoxClick();
  EXPECT_NEAR(w->Shift, 1.3, 1e-12);
  // The search runs to its end under its progress window and cannot be entered twice.
  answers = {"Да"};
  w->BoxCox->Search();
  EXPECT_FALSE(w->BoxCox->Searching());
  EXPECT_EQ(w->BoxCox->Progress(), nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.back().contains("Трансформацията"));
  EXPECT_NE(w->Lambda, 1);
}

TEST_F(NormPlotWindow, ColourDialogCancelChangesNothing) {
  auto w = Window(Grid({DataColumn(kData)}), 0, 0);
  w->Start();
  const QColor before = w->PlotRequest.PointBrush;
  w->ChooseColor = [](const QColor &) { return QColor(); };
  for (QAction *a : w->PopupMenu1->findChildren<QAction *>())
    if (a->text() == "Запълване") a->trigger();
  EXPECT_EQ(w->PlotRequest.PointBrush, before);
  w->ChooseColor = [](const QColor &) { return QColor(Qt::green); };
  for (QAction *a : w->PopupMenu1->findChildren<QAction *>())
    if (a->text() == "Запълване") a->trigger();
  EXPECT_EQ(w->PlotRequest.PointBrush, QColor(Qt::green));
}

}  // namespace
