// References follow what they point at, through the data window's commands: a block with
// per-row formulas (=A11*B11), ratios to an absolute total (=C11/C$16), a total row (=SUM(...)),
// a grid function MODEL per row that evaluates a spreadsheet model whose formula reads the block
// (column H: =H4*$C$16+H5*SUM($B$11:$B$15)) and a radial-basis model whose "datain" and
// "response" name the block (column I), both in model columns, and the same two models again in
// columns of kind "Данни" (K and L), whose texts MODEL evaluates all the same. Each scenario - a
// sort by a data column and by the formula column, rows and columns inserted and deleted inside,
// before and after the ranges, a row cut and pasted, each spreadsheet model copied with formulas
// and pasted - is run from the same
// table, and then every cell must read as LibreOffice Calc reads it after the same change: each
// formula's text and value, each model text, and each MODEL value as the formula it computes
// (x1*$C$16+x2*SUM($B$11:$B$15), evaluated by LibreOffice on the cells as they stand). One undo
// (two for the cut and the paste) gives back the table as it was.
//
// The expected cells (data/references_libreoffice.txt) are LibreOffice Calc 7.4.7 headless, through
// UNO, by references_libreoffice.py beside them; a reference LibreOffice writes with "#REF!" in one
// of its parts (A$#REF!) is written "#REF!" there, as this program writes it.
#include "shell_fixture.h"

#include "FormulaEngine.h"
#include "GridView.h"
#include "dataform_support.h"
#include "dataformunit.h"
#include "oxtest.h"
#include "sorting.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct ExpectedCell {
  std::string cell;    // "A11"
  std::string text;    // the formula or the text
  double value = 0;    // a formula's value
  bool error = false;  // a formula's value is an error
};

struct Scenario {
  std::string name;
  std::vector<ExpectedCell> cells;
};

// The scenarios of data/references_libreoffice.txt, in its order: a line "scenario TAB name",
// then a line a cell (cell TAB text TAB value TAB 1 for an error, else 0).
std::vector<Scenario> Scenarios() {
  std::vector<Scenario> scenarios;
  std::ifstream in(oxtest::DataPath("references_libreoffice.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = oxtest::Fields(line, '\t');
    if (f.size() == 2 && f[0] == "scenario") {
      scenarios.push_back({f[1], {}});
      continue;
    }
    ExpectedCell e;
    if (scenarios.empty() || f.size() != 4 || (f[3] != "0" && f[3] != "1") ||
        std::from_chars(f[2].data(), f[2].data() + f[2].size(), e.value).ptr != f[2].data() + f[2].size()) {
      ADD_FAILURE() << "not a line of the expected cells: " << line;
      continue;
    }
    e.cell = f[0];
    e.text = f[1];
    e.error = f[3] == "1";
    scenarios.back().cells.push_back(e);
  }
  return scenarios;
}

// The columns the expected cells span: A to N.
constexpr int kColumns = 14;

// "A11" -> grid column 1, grid row 12.
void GridCell(const std::string &name, int &col, int &row) {
  size_t i = 0;
  col = 0;
  while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) col = col * 26 + (name[i++] - 'A' + 1);
  row = std::stoi(name.substr(i)) + 1;
}

class ReferencesTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    if (HasFatalFailure()) return;
    t = &d->Table();
    // The block, as references_libreoffice.py lays it down; MODEL instead of the formula it computes.
    const int x1[] = {3, 1, 2, 5, 4}, x2[] = {10, 20, 30, 1, 2};
    for (int i = 0; i < 5; ++i) {
      const std::string r = std::to_string(11 + i);
      Put("A" + r, std::to_string(x1[i]));
      Put("B" + r, std::to_string(x2[i]));
      Put("C" + r, "=A" + r + "*B" + r);
      Put("D" + r, "=C" + r + "/C$16");
      Put("E" + r, "=MODEL(\"H\";A" + r + ";B" + r + ")");
    }
    Put("A16", "=SUM(A11:A15)");
    Put("B16", "=SUM(B11:B15)");
    Put("C16", "=SUM(C11:C15)");
    const char *spreadsheet[] = {"type = spreadsheet", "nvars = 2", "vars", "0", "0", "result",
                                 "=H4*$C$16+H5*SUM($B$11:$B$15)", "lvar = -1000", "uvar = 1000"};
    for (int i = 0; i < 9; ++i) Put("H" + std::to_string(i + 1), spreadsheet[i]);
    const char *rbf[] = {"type = rbf_cubic", "nvars = 2", "datain = A11:B15", "response = C11:C15"};
    for (int i = 0; i < 4; ++i) Put("I" + std::to_string(i + 1), rbf[i]);
    // The same models in columns of kind "Данни": L reads its own cells, K another response.
    for (int i = 0; i < 9; ++i)
      Put("L" + std::to_string(i + 1), i == 6 ? "=L4*$C$16+L5*SUM($B$11:$B$15)" : spreadsheet[i]);
    for (int i = 0; i < 4; ++i) Put("K" + std::to_string(i + 1), i == 3 ? "response = D11:D15" : rbf[i]);
    t->ColumnDescriptors[8] = "Лист;m;";
    t->ColumnDescriptors[9] = "Радиален;m;";
    t->ColumnDescriptors[11] = "Данни-радиален;n;";
    t->ColumnDescriptors[12] = "Данни-лист;n;";
    t->ShowNames();
    t->RefreshUsedRange();
    t->Engine().Recalculate();
    d->GridView()->Model()->Reset();
  }
  void Put(const std::string &name, const std::string &text) {
    int col = 0, row = 0;
    GridCell(name, col, row);
    t->Odata.SetCell(col, row, text);
  }
  void Select(int left, int top, int right, int bottom) {
    oxgrid::GridTableModel *m = d->GridView()->Model();
    d->GridView()->setCurrentIndex(m->IndexOf(left, top));
    d->GridView()->selectionModel()->select(QItemSelection(m->IndexOf(left, top), m->IndexOf(right, bottom)),
                                           QItemSelectionModel::ClearAndSelect);
  }
  void Sort(int keyIndex) {
    Select(1, 12, 5, 16);
    d->ShowModal = [keyIndex](QDialog *dialog) {
      auto *form = qobject_cast<TSortForm *>(dialog);
      ASSERT_NE(form, nullptr);
      form->Cols[0]->setCurrentIndex(keyIndex);
      form->SortButton->click();
      form->Office97Button1->click();
    };
    d->SortingClick();
  }
  // The value a cell shows, as a number (errors: NaN).
  double Value(int col, int row) const {
    const oxgrid::Value v = t->Engine().CellValue(col, row);
    return v.IsNumber() ? v.num : std::nan("");
  }
  ox::TDataTable *t = nullptr;
};

} // namespace

TEST_F(ReferencesTest, EveryCellReadsWhatItMeantThroughEachChangeAndUndo) {
  const std::vector<Scenario> scenarios = Scenarios();
  const dftest::Snapshot before = dftest::Take(*t);
  // Each scenario's commands, run as the user runs them, and the number of undo steps they make.
  const std::vector<std::pair<std::function<void()>, int>> runs = {
      {[&] { Sort(0); }, 1},
      {[&] { Sort(2); }, 1},
      {[&] { Select(1, 14, 1, 14); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 12, 1, 12); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 19, 1, 19); d->InsertRowsAboveClick(); }, 1},
      {[&] { Select(1, 13, 1, 13); d->DeleteRowsClick(); }, 1},
      {[&] { Select(1, 17, 1, 17); d->DeleteRowsClick(); }, 1},
      {[&] { Select(2, 12, 2, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(1, 12, 1, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(7, 12, 7, 12); d->InsertColumnsBeforeClick(); }, 1},
      {[&] { Select(2, 12, 2, 12); d->RemoveColumnsClick(); }, 1},
      {[&] { Select(7, 12, 7, 12); d->RemoveColumnsClick(); }, 1},
      {[&] {
         Select(1, 14, 5, 14);
         d->CutClick();
         Select(1, 21, 1, 21);
         d->PasteClick();
       },
       2},
      {[&] {
         Select(8, 2, 8, 10);
         d->CopyWithFormulasClick();
         Select(10, 2, 10, 2);
         d->PasteClick();
       },
       1},
      {[&] {
         Select(12, 2, 12, 10);
         d->CopyWithFormulasClick();
         Select(14, 2, 14, 2);
         d->PasteClick();
       },
       1},
  };
  // The column each paste scenario's copy of a spreadsheet model lands in.
  const std::map<std::string, std::string> pasted = {{"copy with formulas and paste a model column", "J"},
                                                     {"copy with formulas and paste a data column's model", "N"}};
  ASSERT_EQ(runs.size(), scenarios.size());
  for (size_t k = 0; k < runs.size(); ++k) {
    const Scenario &s = scenarios[k];
    SCOPED_TRACE(s.name);
    messages.clear();
    const int steps = d->UndoStore().UndoCount();
    runs[k].first();
    ASSERT_EQ(d->UndoStore().UndoCount(), steps + runs[k].second);
    t->Engine().Recalculate();
    std::vector<std::vector<bool>> seen(kColumns + 1, std::vector<bool>(24, false));
    double total = 0, sumB = 0; // C16 and SUM($B$11:$B$15) as LibreOffice has them
    for (const ExpectedCell &e : s.cells) {
      int col = 0, row = 0;
      GridCell(e.cell, col, row);
      seen[col][row] = true;
      const std::string text = t->Odata.Cell(col, row);
      SCOPED_TRACE(e.cell + " " + text);
      const bool model = text.rfind("=MODEL(", 0) == 0;
      if (!model) {
        EXPECT_EQ(text, e.text);
      }
      if (e.text[0] != '=') continue;
      const double v = Value(col, row);
      if (e.error) {
        EXPECT_TRUE(std::isnan(v)) << v;
      } else {
        ASSERT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, e.value, 1e-9 * std::max(1.0, std::fabs(e.value)));
      }
      if (e.text == "=SUM(C11:C15)") total = e.value;
      if (e.text == "=SUM(B11:B15)") sumB = e.value;
    }
    // No cell besides LibreOffice's holds a text.
    for (int col = 1; col <= kColumns; ++col)
      for (int row = 2; row <= 23; ++row)
        if (!seen[col][row]) {
          EXPECT_EQ(t->Odata.Cell(col, row), "") << "column " << col << ", row " << row - 1;
        }
    if (s.name.find("delete the total row") != std::string::npos ||
        s.name.find("delete a column inside") != std::string::npos) {
      // Both spreadsheet models lost cells of their formulas: one message, a line naming each.
      ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
      const QStringList lines = messages[0].split('\n');
      ASSERT_EQ(lines.size(), 2) << messages[0].toStdString();
      EXPECT_TRUE(lines[0].contains(QStringLiteral("Модел Лист ")) && lines[0].contains(QStringLiteral("#REF!")))
          << lines[0].toStdString();
      EXPECT_TRUE(lines[1].contains(QStringLiteral("Модел Данни-лист ")) && lines[1].contains(QStringLiteral("#REF!")))
          << lines[1].toStdString();
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    }
    if (const auto copy = pasted.find(s.name); copy != pasted.end()) {
      // The pasted model reads its own variable cells: MODEL of it at (2, 3), in a cell of its own.
      t->Odata.SetCell(kColumns + 1, 2, "=MODEL(\"" + copy->second + "\";2;3)");
      t->Engine().Recalculate();
      EXPECT_NEAR(Value(kColumns + 1, 2), 2 * total + 3 * sumB, 1e-9);
      t->Odata.SetCell(kColumns + 1, 2, "");
    }
    for (int i = 0; i < runs[k].second; ++i) d->Undo();
    EXPECT_TRUE(dftest::Take(*t) == before) << "the undo left the table changed";
  }
}
