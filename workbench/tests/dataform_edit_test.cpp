// The data window's editing commands on a table, without the window: what each changes, that
// its one undo step takes all of it back, and the limits and refusals.
#include "dataform_support.h"
#include "dataprint.h"
#include "edittools.h"

#include <gtest/gtest.h>

#include <functional>

using ox::TDataTable;
using ox::TUndoStore;
using oxgrid::GridRect;

namespace {

// Columns 1..4, data rows 2..6 ("c:r"), column 2 an attribute, column 3 unnamed.
void Fill(TDataTable &t) {
  for (int c = 1; c <= 4; ++c)
    for (int r = 2; r <= 6; ++r) t.Odata.SetCell(c, r, std::to_string(c) + ":" + std::to_string(r));
  t.ColumnDescriptors[1] = "Y;n;d;";
  t.ColumnDescriptors[2] = "Смяна;p;d;a;b";
  t.ColumnDescriptors[4] = "Модел;m;";
  t.ShowNames();
  t.RefreshUsedRange();
  t.Changed = false;
}

void Select(TDataTable &t, GridRect r) {
  t.Odata.SetSelection(r);
  t.CurrentCol = r.Left;
  t.CurrentRow = r.Top;
}

} // namespace

TEST(EditCommands, EachIsOneUndoStepThatTakesEverythingBack) {
  struct Case {
    const char *name;
    GridRect selection;
    std::function<void(TDataTable &, TUndoStore &, GridRect)> run;
    std::function<void(const TDataTable &)> check;
  };
  std::string error;
  const Case cases[] = {
      {"paste growing the grid", {3, 400, 3, 400},
       [&](TDataTable &t, TUndoStore &u, GridRect) { ASSERT_TRUE(ox::PasteText(t, u, "a\tb\r\nc\td\r\ne\tf\tg\th\r\n", error)); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(3, 400), "a");
         EXPECT_EQ(t.Odata.Cell(6, 402), "h");
         EXPECT_EQ(t.Odata.RowCount(), 403);
         EXPECT_EQ(t.LastUsedRow, 402);
       }},
      {"delete", {2, 3, 3, 4}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::DeleteSelection(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(2, 3), "");
         EXPECT_EQ(t.Odata.Cell(3, 4), "");
         EXPECT_EQ(t.Odata.Cell(2, 5), "2:5");
       }},
      {"replicate 2 x 2 three times", {2, 6, 2, 6},
       [&](TDataTable &t, TUndoStore &u, GridRect) { ASSERT_TRUE(ox::Replicate(t, u, "x\ty\r\nz\tw\r\n", 3, error)); },
       [](const TDataTable &t) {
         // Rows labelled 5 to 10 (grid rows 6 to 11) of two columns.
         for (int r = 6; r <= 11; ++r) {
           EXPECT_EQ(t.Odata.Cell(2, r), (r - 6) % 2 ? "z" : "x") << r;
           EXPECT_EQ(t.Odata.Cell(3, r), (r - 6) % 2 ? "w" : "y") << r;
         }
         EXPECT_EQ(t.Odata.Cell(2, 12), "");
         EXPECT_EQ(t.LastUsedRow, 11);
       }},
      {"insert two columns before column 3", {3, 2, 4, 2},
       [](TDataTable &t, TUndoStore &u, GridRect s) { ox::InsertColumnsBefore(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(5, 2), "3:2");
         EXPECT_EQ(t.Descriptor(6), "Модел;m;");
         EXPECT_EQ(t.Descriptor(3), "Име3;n;d;");
         // The unnamed column 3 is now column 5 and named after its place.
         EXPECT_EQ(t.Descriptor(5), "Име5;n;d;");
         EXPECT_EQ(t.Odata.Cell(5, 1), "Име5");
       }},
      {"insert columns after", {1, 2, 2, 2}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::InsertColumnsAfter(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(3, 2), "");
         EXPECT_EQ(t.Odata.Cell(5, 2), "3:2");
         EXPECT_EQ(t.Descriptor(4), "Име4;n;d;");
         EXPECT_EQ(t.Descriptor(6), "Модел;m;");
       }},
      {"remove columns", {2, 4, 3, 4}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::RemoveSelectedColumns(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(2, 2), "4:2");
         EXPECT_EQ(t.Descriptor(2), "Модел;m;");
       }},
      {"delete rows", {1, 3, 1, 4}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::DeleteSelectedRows(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(1, 3), "1:5");
         EXPECT_EQ(t.LastUsedRow, 4);
       }},
      {"insert rows above", {1, 3, 1, 4}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::InsertRowsAbove(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(1, 3), "");
         EXPECT_EQ(t.Odata.Cell(1, 5), "1:3");
       }},
      {"insert rows below", {1, 3, 1, 4}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::InsertRowsBelow(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(1, 4), "1:4");
         EXPECT_EQ(t.Odata.Cell(1, 5), "");
         EXPECT_EQ(t.Odata.Cell(1, 7), "1:5");
       }},
      {"clear columns", {2, 2, 2, 3}, [](TDataTable &t, TUndoStore &u, GridRect s) { ox::ClearSelectedColumns(t, u, s); },
       [](const TDataTable &t) {
         EXPECT_EQ(t.Odata.Cell(2, 4), "");
         EXPECT_EQ(t.Odata.Cell(2, 1), "Име2");
         EXPECT_EQ(t.Descriptor(2), "Име2;n;d;");
       }},
      {"transpose next to data", {1, 2, 2, 4},
       [&](TDataTable &t, TUndoStore &u, GridRect s) { ASSERT_TRUE(ox::Transpose(t, u, ox::TransposeSource(t, s), error)); },
       [](const TDataTable &t) {
         // The 2 x 3 block (columns 1-2, rows 2-4) lands as 3 x 2 on columns 1-3, rows 2-3.
         EXPECT_EQ(t.Odata.Cell(1, 2), "1:2");
         EXPECT_EQ(t.Odata.Cell(2, 2), "1:3");
         EXPECT_EQ(t.Odata.Cell(3, 2), "1:4");
         EXPECT_EQ(t.Odata.Cell(1, 3), "2:2");
         EXPECT_EQ(t.Odata.Cell(3, 3), "2:4");
         EXPECT_EQ(t.Odata.Cell(1, 4), "");
         EXPECT_EQ(t.Odata.Cell(4, 2), "4:2");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TDataTable t;
    Fill(t);
    Select(t, c.selection);
    const dftest::Snapshot before = dftest::Take(t);
    TUndoStore u;
    c.run(t, u, c.selection);
    if (::testing::Test::HasFatalFailure()) return;
    c.check(t);
    EXPECT_TRUE(t.Changed);
    ASSERT_EQ(u.UndoCount(), 1);
    ASSERT_TRUE(u.Undo(t));
    dftest::Snapshot after = dftest::Take(t);
    // Growth of the grid stays; every cell inside the old grid is as it was.
    after.rows = std::min(after.rows, before.rows);
    after.cols = std::min(after.cols, before.cols);
    dftest::Snapshot cut;
    cut.cols = after.cols;
    cut.rows = after.rows;
    for (int col = 0; col < after.cols; ++col)
      for (int r = 0; r < after.rows; ++r) cut.cells.push_back(t.Odata.Cell(col, r));
    for (int col = 1; col < after.cols; ++col) cut.descriptors.push_back(t.Descriptor(col));
    EXPECT_TRUE(cut == before);
    // And nothing stays behind in the grown part.
    for (int col = 1; col < t.Odata.ColCount(); ++col)
      for (int r = std::max(2, before.rows); r < t.Odata.RowCount(); ++r) EXPECT_EQ(t.Odata.Cell(col, r), "") << col << "," << r;
  }
}

TEST(EditCommands, RefusalsChangeNothing) {
  TDataTable t;
  Fill(t);
  Select(t, {2, 6, 2, 6});
  const dftest::Snapshot before = dftest::Take(t);
  TUndoStore u;
  std::string error;
  // The table's maximum size bounds replication, in rows and in cells.
  EXPECT_FALSE(ox::Replicate(t, u, "x\r\ny\r\n", 2'000'000'000'000LL, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(ox::Replicate(t, u, std::string(20000, '\t') + "x\r\n", 4000, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ox::Replicate(t, u, "x\r\n", 0, error));
  EXPECT_FALSE(ox::Replicate(t, u, "", 3, error));
  EXPECT_FALSE(ox::PasteText(t, u, "", error));
  EXPECT_FALSE(ox::PasteText(t, u, "\r\n", error));
  EXPECT_EQ(u.UndoCount(), 0);
  EXPECT_TRUE(dftest::Take(t) == before);
  EXPECT_FALSE(t.Changed);
}

TEST(EditCommands, TransposeAsksOnlyWhenItsImageCoversOtherData) {
  TDataTable t;
  // A 3 x 2 block (3 rows, 2 columns) at the top left of an empty area.
  for (int r = 10; r <= 12; ++r)
    for (int c = 5; c <= 6; ++c) t.Odata.SetCell(c, r, std::to_string(c * 100 + r));
  t.RefreshUsedRange();
  // The selection reaches beyond the used range: it is cut to the data.
  const GridRect source = ox::TransposeSource(t, {5, 10, 9, 30});
  EXPECT_EQ(source, (GridRect{5, 10, 6, 12}));
  EXPECT_FALSE(ox::TransposeOverwrites(t, source));
  t.Odata.SetCell(7, 11, "data");
  EXPECT_TRUE(ox::TransposeOverwrites(t, source));
  t.Odata.SetCell(7, 11, "");
  t.Odata.SetCell(5, 13, "below"); // outside the image (rows 10-11, columns 5-7)
  t.RefreshUsedRange();
  EXPECT_FALSE(ox::TransposeOverwrites(t, ox::TransposeSource(t, {5, 10, 6, 12})));
}

TEST(EditCommands, CopyWithoutFormulasGivesValues) {
  TDataTable t;
  t.Odata.SetCell(1, 2, "2");
  t.Odata.SetCell(2, 2, "=A1*3");
  t.Odata.SetCell(1, 3, "x");
  t.Engine().Recalculate();
  EXPECT_EQ(ox::SelectionValuesText(t, {1, 2, 2, 3}), "2\t6\r\nx\t\r\n");
}

TEST(EditCommands, FindAndReplaceReachTheNameRow) {
  TDataTable t;
  Fill(t);
  TUndoStore u;
  // A replace in the name row renames the column in its descriptor too.
  int col = 1, row = 1;
  bool wrapped = false;
  ASSERT_TRUE(ox::FindInTable(t, "смяна", {.InHeaders = true}, col, row, wrapped));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 1);
  EXPECT_FALSE(wrapped);
  ASSERT_TRUE(ox::ReplaceCell(t, u, col, row, "Смяна", "Партида", {.MatchCase = true}));
  EXPECT_EQ(t.Odata.Cell(2, 1), "Партида");
  EXPECT_EQ(t.Descriptor(2), "Партида;p;d;a;b");
  EXPECT_EQ(u.Action(1), "Смяна -> Партида");
  // Replacing everywhere: one step, named by the text searched and its replacement.
  EXPECT_EQ(ox::ReplaceEverywhere(t, u, ":3", "#", {}), 4);
  EXPECT_EQ(t.Odata.Cell(4, 3), "4#");
  EXPECT_EQ(u.UndoCount(), 2);
  EXPECT_EQ(u.Action(2), ":3 -> #");
  // Case and whole words.
  EXPECT_EQ(ox::ReplaceEverywhere(t, u, "партида", "x", {.MatchCase = true}), 0);
  t.Odata.SetCell(1, 10, "ab abc");
  EXPECT_EQ(ox::ReplaceEverywhere(t, u, "AB", "z", {.WholeWords = true}), 1);
  EXPECT_EQ(t.Odata.Cell(1, 10), "z abc");
  // Undo takes the steps back one by one, the name and descriptor included.
  u.StepUndo(t, 1);
  EXPECT_EQ(t.Odata.Cell(1, 10), "ab abc");
  EXPECT_EQ(t.Odata.Cell(4, 3), "4:3");
  EXPECT_EQ(t.Odata.Cell(2, 1), "Смяна");
  EXPECT_EQ(t.Descriptor(2), "Смяна;p;d;a;b");
  // The search wraps round once and says so.
  col = 4, row = 6;
  ASSERT_TRUE(ox::FindInTable(t, "1:2", {}, col, row, wrapped));
  EXPECT_TRUE(wrapped);
  EXPECT_FALSE(ox::FindInTable(t, "nowhere", {}, col, row, wrapped));
}

// "Посока" (the order of the search), "Обхват" (the block searched) and "&В сините клетки" (the
// name row too): where the next match is found from a cell, and whether the search wrapped.
TEST(EditCommands, FindFollowsDirectionScopeAndHeaders) {
  TDataTable t;
  t.ColumnDescriptors[2] = "ab name;n;d;";
  t.ShowNames();
  for (auto [c, r] : {std::pair{1, 2}, {3, 2}, {2, 4}, {4, 6}}) t.Odata.SetCell(c, r, "ab");
  const GridRect block{2, 2, 4, 4};
  struct Case {
    const char *what;
    int col, row;
    ox::TFindOptions options;
    int foundCol, foundRow;
    bool wrapped;
    bool fromCurrent = false;
  } cases[] = {
      {"down", 1, 2, {}, 3, 2, false},
      {"down over empty rows", 3, 2, {}, 2, 4, false},
      {"down past the end", 4, 6, {}, 1, 2, true},
      {"up", 2, 4, {.Up = true}, 3, 2, false},
      {"up past the start", 1, 2, {.Up = true}, 4, 6, true},
      {"names after the end", 4, 6, {.InHeaders = true}, 2, 1, true},
      {"names before the first data row, upwards", 1, 2, {.Up = true, .InHeaders = true}, 2, 1, false},
      {"the names alone are no data", 1, 1, {}, 1, 2, false},
      {"in the selection", 2, 2, {.Scope = block}, 3, 2, false},
      {"in the selection past its end", 2, 4, {.Scope = block}, 3, 2, true},
      {"the selection's names", 2, 4, {.InHeaders = true, .Scope = block}, 2, 1, true},
      {"from outside the selection, down", 1, 10, {.Scope = block}, 3, 2, false},
      {"from outside the selection, up", 1, 10, {.Up = true, .Scope = block}, 2, 4, false},
      {"the current cell first (replace)", 3, 2, {}, 3, 2, false, true},
  };
  for (const Case &c : cases) {
    int col = c.col, row = c.row;
    bool wrapped = !c.wrapped;
    ASSERT_TRUE(ox::FindInTable(t, "ab", c.options, col, row, wrapped, c.fromCurrent)) << c.what;
    EXPECT_EQ(std::pair(col, row), std::pair(c.foundCol, c.foundRow)) << c.what;
    EXPECT_EQ(wrapped, c.wrapped) << c.what;
  }
  // Replacing everywhere keeps to the scope and takes the names only when asked to.
  TUndoStore u;
  EXPECT_EQ(ox::ReplaceEverywhere(t, u, "ab", "cd", {.Scope = block}), 2);
  EXPECT_EQ(t.Odata.Cell(1, 2), "ab");
  EXPECT_EQ(t.Odata.Cell(3, 2), "cd");
  EXPECT_EQ(t.Odata.Cell(2, 1), "ab name");
  EXPECT_EQ(ox::ReplaceEverywhere(t, u, "ab", "cd", {.InHeaders = true}), 3);
  EXPECT_EQ(t.Descriptor(2), "cd name;n;d;");
  ASSERT_EQ(u.UndoCount(), 2);
  // One undo takes a whole replacement back, the name and its descriptor included.
  u.Undo(t);
  EXPECT_EQ(t.Odata.Cell(2, 1), "ab name");
  EXPECT_EQ(t.Descriptor(2), "ab name;n;d;");
  EXPECT_EQ(t.Odata.Cell(1, 2), "ab");
  EXPECT_EQ(t.Odata.Cell(3, 2), "cd");
}

TEST(EditCommands, CopySettingsTakesTheOtherColumnsDescriptor) {
  TDataTable t;
  Fill(t);
  TUndoStore u;
  ox::CopyColumnSettings(t, u, 2, 3);
  EXPECT_EQ(t.Descriptor(3), "Смяна;p;d;a;b");
  EXPECT_EQ(t.Odata.Cell(3, 1), "Смяна");
  u.Undo(t);
  EXPECT_EQ(t.Descriptor(3), "Име3;n;d;");
}

TEST(DataPrint, ColumnGroupsTitleLinesAndRows) {
  TDataTable t;
  t.ColumnDescriptors[1] = "Дължина;n;d;";
  t.ShowNames();
  t.Odata.SetCell(1, 2, "12,5");
  t.Odata.SetCell(2, 2, "=A1*2");
  t.Odata.SetCell(1, 4, " ");      // a row holding a single blank is not printed
  t.Odata.SetCell(3, 5, "последен"); // the last row with data is printed
  t.Engine().Recalculate();
  // A single cell selected: the name row and every data row, every column.
  const GridRect range = ox::PrintRange(t, {1, 2, 1, 2});
  EXPECT_EQ(range, (GridRect{1, 1, 30, 401}));
  // Widths: A 9 ("Дължина" + 2), B 6 ("Име2" + 2), C 10 ("последен" + 2), D.. 6. Room for the
  // lead (15) and A to C (40 characters) but not D.
  auto lines = ox::DataPrintLayout(t, range, false, 45);
  ASSERT_GE(lines.size(), 6u);
  const std::string lead(9, ' '), label(6, ' ');
  EXPECT_EQ(lines[0].Text, lead + "----- Колони A до C -----");
  EXPECT_FALSE(lines[0].Bold);
  EXPECT_TRUE(lines[1].Bold);
  EXPECT_EQ(lines[1].Text, lead + label + std::string(8, ' ') + "A" + std::string(5, ' ') + "B" + std::string(9, ' ') + "C");
  EXPECT_EQ(lines[2].Text, lead + label + "  Дължина" + "  Име2" + "      Име3");
  EXPECT_EQ(lines[3].Text, lead + "     1" + "     12,5" + "    25" + std::string(10, ' '));
  EXPECT_EQ(lines[4].Text, lead + "     4" + std::string(15, ' ') + "  последен");
  EXPECT_EQ(lines[5].Text, lead + "----- Колони D до H -----");
  // With formulas shown the formula text is printed.
  lines = ox::DataPrintLayout(t, {1, 2, 2, 2}, true, 200);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].Text, lead + "     1" + "  12,5" + "  =A1*2");
  // A column wider than the page still gets a group of its own.
  t.Odata.SetCell(1, 2, std::string(300, 'x'));
  lines = ox::DataPrintLayout(t, {1, 2, 2, 2}, false, 80);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3].Text, lead + "----- Колони B до B -----");
}
