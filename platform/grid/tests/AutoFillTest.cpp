#include "AutoFill.h"
#include "FormulaEngine.h"
#include "FormulaParser.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

using namespace oxgrid;

// References move by the distance a formula is copied; "$" holds its part; texts in quotes,
// function names and everything that is no reference stay as typed.
TEST(MoveFormulaReferences, RelativePartsMoveAbsolutePartsStay) {
  struct Case {
    const char *formula;
    int dCol, dRow;
    const char *moved;
  } cases[] = {
      {"=A1+B2", 1, 2, "=B3+C4"},
      {"=$A$1*A$1+$A1", 2, 3, "=$A$1*C$1+$A4"},
      {"=SUM(A1:B3)/2", 0, 1, "=SUM(A2:B4)/2"},
      {"=\"A1\"&A1", 0, 1, "=\"A1\"&A2"},
      {"=LOG10(A1)+ATAN2(B1;1)", 0, 1, "=LOG10(A2)+ATAN2(B2;1)"},
      {"=Z9+AZ1", 1, 0, "=AA9+BA1"},
      {"= a1 + 1", 0, 1, "= a2 + 1"}, // the column did not move: its letters stay as typed
      {"=A1", 0, 0, "=A1"},
      {"=A0+A1", 0, 1, "=A0+A2"}, // no reference (reads #REF!): left as it is
      {"=\"open", 0, 1, "=\"open"},
      {"plain A1 text", 1, 1, "plain A1 text"},
  };
  for (const Case &c : cases) EXPECT_EQ(MoveFormulaReferences(c.formula, c.dCol, c.dRow), c.moved) << c.formula;
}

TEST(AutoFill, TargetFollowsTheDragDownOrRight) {
  const GridRect source{2, 3, 3, 4};
  EXPECT_EQ(FillTarget(source, 3, 9), (GridRect{2, 3, 3, 9}));
  EXPECT_EQ(FillTarget(source, 7, 5), (GridRect{2, 3, 7, 4}));  // further right than down
  EXPECT_EQ(FillTarget(source, 5, 6), (GridRect{2, 3, 3, 6}));  // as far down as right: down
  EXPECT_EQ(FillTarget(source, 1, 4), source);                  // back inside or up/left
  EXPECT_EQ(FillTarget(source, 2, 1), source);
}

namespace {

// A data-window sized sheet, its cells named as formulas name them ("A1" is grid (1, 2)).
struct Sheet {
  Sheet() : grid(8, 20, 1, 2) {
    grid.SetAutoHeaders(true);
    vcl::SetDecimalSeparator('.');
  }
  static std::pair<int, int> At(const std::string &a1) { return {a1[0] - 'A' + 1, std::stoi(a1.substr(1)) + 1}; }
  void Set(const std::string &a1, std::vector<std::string> texts, bool down = true) {
    auto [c, r] = At(a1);
    for (auto &t : texts) grid.SetCell(down ? c : c++, down ? r++ : r, t);
  }
  std::vector<std::string> Get(const std::string &from, int n, bool down = true) const {
    auto [c, r] = At(from);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(grid.Cell(down ? c : c + i, down ? r + i : r));
    return out;
  }
  GridData grid;
};

using Texts = std::vector<std::string>;

} // namespace

// One column filled down (or one row right) from its first cells: copies, series and formulas.
TEST(AutoFill, LinesContinueAsSpreadsheetUsersExpect) {
  struct Case {
    const char *what;
    Texts source;
    int extra; // new cells
    bool down;
    Texts filled;
  } cases[] = {
      {"one number is copied", {"5"}, 3, true, {"5", "5", "5"}},
      {"one text is copied", {"Партида"}, 2, true, {"Партида", "Партида"}},
      {"two numbers continue their series", {"1", "2"}, 3, true, {"3", "4", "5"}},
      {"decimal steps stay exact in print", {"0.1", "0.2", "0.3"}, 3, true, {"0.4", "0.5", "0.6"}},
      {"a falling series", {"10", "7.5"}, 3, true, {"5", "2.5", "0"}},
      {"either decimal separator", {"1,5", "2"}, 1, true, {"2.5"}},
      {"uneven numbers repeat", {"1", "2", "4"}, 4, true, {"1", "2", "4", "1"}},
      {"uneven large numbers repeat", {"10000000001", "10000000002", "10000000004"}, 4, true,
       {"10000000001", "10000000002", "10000000004", "10000000001"}},
      {"a step uneven in its last digit", {"1000000", "1000001", "1000002.0005"}, 3, true, {"1000000", "1000001", "1000002.0005"}},
      {"a decimal step of large numbers", {"1000000.1", "1000000.2", "1000000.3"}, 2, true, {"1000000.4", "1000000.5"}},
      {"a falling decimal step", {"0.3", "0.2", "0.1"}, 2, true, {"0", "-0.1"}},
      {"numbers and texts repeat", {"a", "1"}, 3, true, {"a", "1", "a"}},
      {"a formula moves its references", {"=A1*2"}, 2, true, {"=A2*2", "=A3*2"}},
      {"a formula in a pattern moves by its own distance", {"=$A1+A1", "7"}, 3, true, {"=$A3+A3", "7", "=$A5+A5"}},
      {"empty cells stay empty", {"", ""}, 2, true, {"", ""}},
      {"a row continues to the right", {"1", "3"}, 2, false, {"5", "7"}},
      {"a formula to the right", {"=A1+$A1+A$1"}, 2, false, {"=B1+$A1+B$1", "=C1+$A1+C$1"}},
  };
  for (const Case &c : cases) {
    Sheet s;
    const int n = static_cast<int>(c.source.size());
    s.Set("B1", c.source, c.down);
    s.Set(c.down ? "B" + std::to_string(1 + n) : std::string(1, static_cast<char>('B' + n)) + "1",
          Texts(static_cast<size_t>(c.extra), "old"), c.down); // the cells filled held data
    const GridRect source{2, 2, c.down ? 2 : 1 + n, c.down ? 1 + n : 2};
    GridRect target = source;
    (c.down ? target.Bottom : target.Right) += c.extra;
    ASSERT_TRUE(AutoFill(s.grid, source, target)) << c.what;
    EXPECT_EQ(s.Get("B1", n, c.down), c.source) << c.what;
    const std::string after = c.down ? "B" + std::to_string(1 + n) : std::string(1, static_cast<char>('B' + n)) + "1";
    EXPECT_EQ(s.Get(after, c.extra, c.down), c.filled) << c.what;
    EXPECT_EQ(s.Get(c.down ? "B" + std::to_string(1 + n + c.extra) : std::string(1, static_cast<char>('B' + n + c.extra)) + "1", 1,
                    c.down),
              Texts{""})
        << c.what << ": nothing beyond the target";
  }
}

TEST(AutoFill, BlocksFillColumnByColumnSkipHiddenRowsAndRefuseOtherShapes) {
  Sheet s;
  s.Set("A1", {"1", "2"});
  s.Set("B1", {"x", "=A1"});
  s.grid.SetRowHidden(5, true); // "A4"
  s.Set("A4", {"hidden"});
  ASSERT_TRUE(AutoFill(s.grid, {1, 2, 2, 3}, {1, 2, 2, 7}));
  EXPECT_EQ(s.Get("A3", 4), (Texts{"3", "hidden", "4", "5"}));
  EXPECT_EQ(s.Get("B3", 4), (Texts{"x", "", "=A4", "x"})); // B5 comes from B2, three rows down
  // Neither down nor right, both, or reaching out of the grid: nothing changes.
  const GridData before = s.grid;
  for (GridRect bad : {GridRect{1, 2, 2, 3}, GridRect{1, 2, 3, 4}, GridRect{1, 3, 2, 5}, GridRect{1, 2, 2, 20}})
    EXPECT_FALSE(AutoFill(s.grid, {1, 2, 2, 3}, bad));
  for (int c = 0; c < before.ColCount(); ++c)
    for (int r = 0; r < before.RowCount(); ++r) EXPECT_EQ(s.grid.Cell(c, r), before.Cell(c, r));
}

// Filling right writes no cell of a row the filter hides either.
TEST(AutoFill, FillingRightSkipsHiddenRows) {
  Sheet s;
  s.Set("A1", {"1", "5", "9"});
  s.Set("B1", {"2", "6", "10"});
  s.grid.SetRowHidden(3, true); // row "2"
  ASSERT_TRUE(AutoFill(s.grid, {1, 2, 2, 4}, {1, 2, 4, 4}));
  EXPECT_EQ(s.Get("C1", 3), (Texts{"3", "", "11"}));
  EXPECT_EQ(s.Get("D1", 3), (Texts{"4", "", "12"}));
}

// The filled formulas are entered as the user types them: computed at once, as one bulk change.
TEST(AutoFill, FilledFormulasAreComputed) {
  Sheet s;
  FormulaEngine engine(s.grid);
  s.Set("A1", {"2", "3", "4"});
  s.Set("B1", {"=A1*10"});
  ASSERT_TRUE(AutoFill(s.grid, {2, 2, 2, 2}, {2, 2, 2, 4}));
  EXPECT_EQ(engine.DisplayText(2, 3), "30");
  EXPECT_EQ(engine.DisplayText(2, 4), "40");
  EXPECT_FALSE(engine.NeedsRecalculation());
}
