/*
 * Checks the routines that carry cell text between a grid and number matrices, another grid, the
 * clipboard and text files, and those that clear cells or rewrite decimal marks. Each test builds
 * its own small grid, calls a routine and reads the cells, the counts or the status back. Cells
 * are addressed column first, then row, and the fixed rows and columns count in these coordinates.
 * The decimal separator is shared by the whole process, so tests that depend on it hold it through
 * a guard object.
 */
#include "GridText.h"
#include "SysUtils.h"
#include "outilgrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <fstream>

using namespace oxgrid;

namespace {
// One fixed column and two fixed rows, so the first data cell is (1, 2); the default 4 x 5 grid
// leaves three columns and three rows of data.
GridData DataGrid(int cols = 4, int rows = 5) { return GridData(cols, rows, 1, 2); }
void WriteFile(const std::string &path, const std::string &bytes) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a loader opens it. Binary mode keeps "\r\n" and "\n" exactly as given.
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Pins the process-wide decimal separator for one test.
struct SeparatorGuard {
  // The old separator is read in the initialiser, before the body replaces it. The destructor
  // restores it even when a failed ASSERT leaves the test early.
  explicit SeparatorGuard(char c) : old(vcl::DecimalSeparator()) { vcl::SetDecimalSeparator(c); }
  ~SeparatorGuard() { vcl::SetDecimalSeparator(old); }
  char old;
};
} // namespace

TEST(OutilGrid, UsedRangeAndMatrices) {
  GridData g = DataGrid();
  g.SetCell(2, 0, "header");
  g.SetCell(0, 4, "label");
  int c = 0, r = 0;
  GetGridUsedRange(g, c, r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(-1, -1)); // fixed cells do not count
  // Starts non-empty, so that an empty result proves the call cleared it.
  TDataMatrix m{{1.0}};
  GridToDataMatrix(g, m);
  EXPECT_TRUE(m.empty());

  g.SetCell(2, 3, "  "); // blanks count
  GetGridUsedRange(g, c, r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(2, 3));

  g.SetCell(1, 2, "1,5");
  g.SetCell(2, 2, "2.5");
  g.SetCell(1, 3, "x");
  // The used range now ends at (2, 3), giving two rows of two, indexed from zero as
  // m[row][column]. Comma and point are both read as decimal marks here, while text and blanks
  // become missing values instead of failing the call.
  GridToDataMatrix(g, m);
  ASSERT_EQ(m.size(), 2u);
  ASSERT_EQ(m[0].size(), 2u);
  EXPECT_DOUBLE_EQ(m[0][0], 1.5);
  EXPECT_DOUBLE_EQ(m[0][1], 2.5);
  EXPECT_TRUE(IsMissing(m[1][0]));
  EXPECT_TRUE(IsMissing(m[1][1]));
}

TEST(OutilGrid, GridToMatrixLeavesTheCallersMatrixAloneOnFailure) {
  GridData g = DataGrid();
  bool failed = false;
  std::unique_ptr<TMatrix> none;
  GridToMatrix(g, none, failed); // empty range
  EXPECT_TRUE(failed);
  EXPECT_FALSE(none);

  g.SetCell(1, 2, "1");
  g.SetCell(2, 2, "2");
  g.SetCell(1, 3, "3");
  g.SetCell(2, 3, "oops");
  // A recognisable matrix: after the failure the pointer, the size and the value 42 must all be
  // unchanged, so a caller can go on using what it had.
  auto mine = std::make_unique<TMatrix>(1, 1);
  (*mine)(1, 1) = 42;
  TMatrix *before = mine.get();
  GridToMatrix(g, mine, failed);
  EXPECT_TRUE(failed);
  ASSERT_EQ(mine.get(), before);
  EXPECT_EQ(mine->Cols(), 1);
  EXPECT_DOUBLE_EQ((*mine)(1, 1), 42);

  g.SetCell(2, 3, "4");
  GridToMatrix(g, none, failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->Cols(), 2);
  EXPECT_EQ(none->Rows(), 2);
  EXPECT_DOUBLE_EQ((*none)(2, 1), 2); // (column, row) from 1
  EXPECT_DOUBLE_EQ((*none)(1, 2), 3);
}

TEST(OutilGrid, DataMatrixToGrid) {
  SeparatorGuard sep(',');
  GridData g = DataGrid(2, 3);
  g.SetCell(1, 1, "Keep");
  // The numbers 2 and 1 are the first data row and column, so two rows of three values need a 4 x
  // 4 grid and the 2 x 3 one must grow. The second header is blank and takes the given name; the
  // third has no name and becomes "x3".
  DataMatrixToGrid({{1.5, MissingValue, 0.1}, {-2, 3e20, 7}}, 2, 1, {"ignored", "Second"}, g);
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.RowCount(), 4);
  EXPECT_EQ(g.Cell(1, 1), "Keep"); // a named header stays
  EXPECT_EQ(g.Cell(2, 1), "Second");
  EXPECT_EQ(g.Cell(3, 1), "x3");
  EXPECT_EQ(g.Cell(0, 2), "1");
  EXPECT_EQ(g.Cell(0, 3), "2");
  EXPECT_EQ(g.Cell(1, 2), "1,5");
  EXPECT_EQ(g.Cell(2, 2), ""); // missing: an empty cell
  EXPECT_EQ(g.Cell(3, 2), "0,1");
  EXPECT_EQ(g.Cell(1, 3), "-2");
  // Compared as a number, since the spelling of so large a value is not fixed here.
  EXPECT_DOUBLE_EQ(GridStrToFloat(g.Cell(2, 3)), 3e20);
  GridData same = g;
  DataMatrixToGrid({}, 2, 1, {}, g);
  EXPECT_EQ(g.ColCount(), same.ColCount());
}

TEST(OutilGrid, CopyGridBlockSkipsRedCellsWithoutGaps) {
  GridData src(4, 4, 0, 0);
  // Each text is the column digit followed by the row digit, so a copied cell tells where it came
  // from: "20" is column 2, row 0.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) src.SetCell(c, r, std::to_string(c) + std::to_string(r));
  for (int r = 0; r < 4; ++r) src.SetCellColor(1, r, kColorRed); // second column all red
  for (int c = 0; c < 4; ++c) src.SetCellColor(c, 2, kColorRed); // third row all red
  std::unique_ptr<GridData> dest;
  // Source columns 0, 2, 3 land in 0, 1, 2 and rows 0, 1, 3 in 0, 1, 2, which brings "03" to (0,
  // 2).
  CopyGridBlock(&src, 0, 0, 3, 3, 0, 0, dest);
  ASSERT_TRUE(dest);
  EXPECT_EQ(dest->Cell(0, 0), "00");
  EXPECT_EQ(dest->Cell(1, 0), "20");
  EXPECT_EQ(dest->Cell(2, 0), "30");
  EXPECT_EQ(dest->Cell(3, 0), "");   // one column narrower
  EXPECT_EQ(dest->Cell(0, 2), "03"); // the red row left no gap
  EXPECT_EQ(dest->Cell(0, 3), "");
  // The destination still holds the previous copy; a null source must reset it.
  CopyGridBlock(nullptr, 0, 0, 1, 1, 0, 0, dest);
  EXPECT_FALSE(dest);
}

// The clipboard paste table: text pasted at the first data cell of a 2-fixed-row grid.
TEST(OutilGrid, PasteTable) {
  struct Case {
    const char *what;
    std::string text;
    std::vector<std::vector<std::string>> cells; // from the current cell (1, 2)
  } cases[] = {
      {"two rows of two", "1\t2\r\n3\t4\r\n", {{"1", "2"}, {"3", "4"}}},
      {"no final line break keeps the last cell", "1\t2\r\n3\t4", {{"1", "2"}, {"3", "4"}}},
      {"LF only", "a\tb\nc\td\n", {{"a", "b"}, {"c", "d"}}},
      {"CR then TAB ends one cell", "a\r\tb\r\n", {{"a", "b"}}},
      {"blanks trimmed, empty cells kept", " a \t\tc\r\n", {{"a", "", "c"}}},
      {"quoted cells keep TAB and line breaks", "\"x\ty\"\t\"l1\r\nl2\"\r\n\"say \"\"hi\"\"\"\tz\r\n",
       {{"x\ty", "l1\r\nl2"}, {"say \"hi\"", "z"}}},
      {"a lone quote is text", "\"open\tb\r\n", {{"\"open", "b"}}},
  };
  for (const auto &c : cases) {
    // There is a single data cell, so most cases also make the paste add rows or columns.
    GridData g = DataGrid(2, 3);
    g.SetCurrentCell(1, 2);
    PasteTextToGrid(g, c.text);
    for (size_t r = 0; r < c.cells.size(); ++r) {
      for (size_t k = 0; k < c.cells[r].size(); ++k)
        EXPECT_EQ(g.Cell(1 + k, 2 + r), c.cells[r][k]) << c.what << " " << r << "," << k;
      EXPECT_EQ(g.Cell(0, 2 + r), std::to_string(1 + r)) << c.what; // rows numbered
    }
    // Two pasted rows give 2 + 2 = 4 rows with no spare one; a single row fits in the existing 3.
    EXPECT_EQ(g.RowCount(), std::max<int>(3, 2 + c.cells.size())) << c.what;
    EXPECT_EQ(g.Cell(1, 1), "x1") << c.what; // blank header named after its column
  }
  // With nothing to paste even the blank header stays unnamed.
  for (const std::string nothing : {"", "\r\n"}) {
    GridData g = DataGrid(2, 3);
    g.SetCurrentCell(1, 2);
    PasteTextToGrid(g, nothing);
    EXPECT_EQ(g.Cell(1, 1), "");
    EXPECT_EQ(g.Cell(1, 2), "");
  }
}

TEST(OutilGrid, CopyAndPasteThroughTheClipboardKeepRowsAndColumns) {
  GridData g = DataGrid(4, 5);
  g.SetCell(1, 2, "a\tb");
  g.SetCell(2, 2, " line1\nline2 ");
  g.SetCell(3, 2, "\"quoted\"");
  g.SetCell(1, 3, "1");
  g.SetSelection({1, 2, 3, 3});
  // Cells holding a TAB, a line break or a quote are quoted, with inner quotes doubled, and outer
  // blanks are trimmed. Empty cells keep their TABs, so the second row still has three fields.
  EXPECT_EQ(SelectionToText(g), "\"a\tb\"\t\"line1\nline2\"\t\"\"\"quoted\"\"\"\r\n1\t\t\r\n");
  CopySelectionToClipboard(g);
  ASSERT_NE(QGuiApplication::clipboard(), nullptr);
  GridData h = DataGrid(2, 3);
  h.SetCurrentCell(1, 2);
  PasteClipboardToGrid(h);
  EXPECT_EQ(h.Cell(1, 2), "a\tb");
  EXPECT_EQ(h.Cell(2, 2), "line1\nline2");
  EXPECT_EQ(h.Cell(3, 2), "\"quoted\"");
  EXPECT_EQ(h.Cell(1, 3), "1");
  EXPECT_EQ(h.Cell(1, 4), "");
}

TEST(OutilGrid, Clearing) {
  GridData g = DataGrid(3, 4);
  g.SetAutoHeaders(true);
  g.SetCell(1, 2, "a");
  g.SetCell(2, 3, "b");
  g.SetCell(1, 1, "name");
  g.SetCellColor(1, 2, kColorRed);
  g.SetSelection({2, 3, 2, 3});
  ClearGridSelection(g);
  EXPECT_EQ(g.Cell(2, 3), "");
  EXPECT_EQ(g.Cell(1, 2), "a");
  ClearGrid(g);
  EXPECT_EQ(g.Cell(1, 2), "");
  EXPECT_EQ(g.Cell(1, 1), "");
  EXPECT_EQ(g.Cell(1, 0), "A"); // automatic headers come back
  EXPECT_EQ(g.CellColor(1, 2), kColorWhite);
}

TEST(OutilGrid, TabTextFiles) {
  // Loading reports 1 for success, -2 for a file that cannot be opened, -3 for lines of unequal
  // length and -4 for a refused size.
  int status = 0;
  GridData g(1, 1, 1, 0);
  LoadTextToGrid("missing.txt", '\t', 0, 1, g, status);
  EXPECT_EQ(status, -2);

  WriteFile("ok.txt", "a\tb\tc\r\nd\te\tf\n");
  // The arguments 0 and 1 are the first row and column to fill: three fields from column 1 make
  // four columns.
  LoadTextToGrid("ok.txt", '\t', 0, 1, g, status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(g.ColCount(), 4); // the last field lands in the last column
  EXPECT_EQ(g.Cell(3, 1), "f");
  EXPECT_EQ(g.RowCount(), 3); // one spare row

  WriteFile("ragged.txt", "1;2\n3;4\n5\n");
  GridData r(1, 1, 0, 0);
  LoadTextToGrid("ragged.txt", ';', 0, 0, r, status);
  EXPECT_EQ(status, -3);
  EXPECT_EQ(r.Cell(0, 2), "5"); // still loaded entirely

  // Lines so different in length that the grid would need millions of cells for a few
  // kilobytes: refused, the grid as it was.
  std::string wide(5000, ';');
  // The first line has 5001 fields and 5000 short lines follow, so about 15 KB of text would need
  // some 25 million cells.
  wide += "\n";
  for (int i = 0; i < 5000; ++i) wide += "1\n";
  WriteFile("wide.txt", wide);
  LoadTextToGrid("wide.txt", ';', 0, 0, r, status);
  EXPECT_EQ(status, -4);
  EXPECT_EQ(r.ColCount(), 2);
  EXPECT_EQ(r.Cell(0, 2), "5");

  // Save and load back: cells holding TABs and line breaks keep their place.
  GridData s(3, 2, 1, 1);
  s.SetCell(1, 0, "Име");
  s.SetCell(1, 1, "x\ty");
  s.SetCell(2, 1, "two\r\nlines");
  ASSERT_EQ(SaveGridAsText(s, "saved.txt"), 1);
  // Every field, the last included, is followed by a TAB, and the fixed cells are saved too. The
  // Cyrillic header takes one byte per letter, as in Windows-1251.
  EXPECT_EQ(ReadFile("saved.txt"), "\t\xC8\xEC\xE5\t\t\r\n\t\"x\ty\"\t\"two\r\nlines\"\t\r\n");
  GridData back(1, 1, 0, 0);
  LoadTextToGrid("saved.txt", '\t', 0, 0, back, status);
  EXPECT_EQ(back.Cell(1, 0), "Име");
  EXPECT_EQ(back.Cell(1, 1), "x\ty");
  EXPECT_EQ(back.Cell(2, 1), "two\r\nlines");
  EXPECT_EQ(back.Cell(3, 1), ""); // the TAB that ends every line gives an empty last field
  EXPECT_EQ(SaveGridAsText(s, "no/such/dir/x.txt"), -2);
}

TEST(OutilGrid, LocalizeChangesOnlyWholeNumbers) {
  struct Case {
    char separator;
    const char *before;
    const char *after;
  } cases[] = {
      {',', "3.5", "3,5"},          {',', "-2.5e3", "-2,5e3"},     {',', " 7.25 ", " 7,25 "},
      {',', "1,234.5", "1,234.5"},  {',', "b1,2 = 0.5", "b1,2 = 0.5"}, {',', "=A1*0.5", "=A1*0.5"},
      {',', "scriptfile", "scriptfile"}, {',', "12.05.2020", "12.05.2020"}, {',', "data.txt", "data.txt"},
      {',', "v1.2", "v1.2"},        {',', "3,5", "3,5"},           {'.', "3,5", "3.5"},
      {'.', "Иванов, Петров", "Иванов, Петров"},
  };
  // A cell changes only when its whole text, apart from outer blanks, is one number with a single
  // decimal mark; formulas, dates, file names and lists keep theirs. The conversion goes towards
  // the current separator, so "3,5" becomes "3.5" under a point.
  for (const auto &c : cases) {
    SeparatorGuard sep(c.separator);
    GridData g = DataGrid(2, 3);
    g.SetCell(1, 2, c.before);
    g.SetCell(1, 1, "x.1"); // fixed cells are never touched
    LocalizeGridDecimalSeparators(g);
    EXPECT_EQ(g.Cell(1, 2), c.after) << c.before;
    EXPECT_EQ(g.Cell(1, 1), "x.1");
  }
}
