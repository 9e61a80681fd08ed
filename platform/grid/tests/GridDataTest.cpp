#include "FormulaEngine.h"
#include "GridData.h"
#include "GridText.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <random>

using namespace oxgrid;

namespace {
// The data window's layout: 2 fixed rows, 1 fixed column, automatic headers.
GridData DataWindowGrid(int cols = 5, int rows = 6) {
  GridData g(cols, rows, 1, 2);
  g.SetAutoHeaders(true);
  return g;
}
std::vector<std::string> Column(const GridData &g, int col, int from, int to) {
  std::vector<std::string> v;
  for (int r = from; r <= to; ++r) v.push_back(g.Cell(col, r));
  return v;
}
} // namespace

TEST(GridText, ColumnLettersAndNumbers) {
  EXPECT_EQ(ColumnLetters(0), "A");
  EXPECT_EQ(ColumnLetters(25), "Z");
  EXPECT_EQ(ColumnLetters(26), "AA");
  EXPECT_EQ(ColumnLetters(701), "ZZ");
  EXPECT_EQ(ColumnLetters(702), "AAA");
  struct Case {
    const char *text;
    bool ok;
    double value;
  } cases[] = {{"3.5", true, 3.5},   {"3,5", true, 3.5}, {"  -2e3", true, -2000}, {"1,234.5", false, 0},
               {"2.5 ", false, 0},   {"", false, 0},     {"abc", false, 0},      {".5", true, 0.5},
               {"1e", false, 0},     {"+7", true, 7}};
  for (const auto &c : cases) {
    double v = 0;
    EXPECT_EQ(TryGridStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(Utf8ToCp1251Text("Име"), "\xC8\xEC\xE5");
  EXPECT_EQ(Cp1251ToUtf8Text("\xC8\xEC\xE5"), "Име");
  EXPECT_EQ(UpperText("абв Abc"), "АБВ ABC");
}

// A number text stands for its number exactly when FloatToStr writes that text for the number it
// reads as, under either decimal separator.
TEST(GridText, NumberTextsAreTheTextsFloatToStrWrites) {
  struct Case {
    const char *text;
    bool number; // with '.' as the separator ("," in the text is then foreign)
  } cases[] = {{"0", true},       {"-0", false},     {"7", true},         {"-7", true},
               {"+7", false},     {"07", false},     {"0.5", true},       {".5", false},
               {"0.50", false},   {"1.", false},     {"1.0", false},      {"1,5", false},
               {"0.0001", true},  {"0.00001", false}, {"1E-5", true},     {"1E-4", false},
               {"1E-05", false},  {"1e-5", false},   {"1E15", true},      {"1E14", false},
               {"1E+15", false},  {"1.5E20", true},  {"15E20", false},    {"1.50E20", false},
               {"100000000000000", true},            {"1000000000000000", false},
               {"123456789012345", true},            {"1234567890123456", false},
               {"0.123456789012345", true},          {"0.1234567890123456", false},
               {"1.23456789012345E-100", true},      {"1E308", false},    {"1E-308", false},
               {"", false},       {" 1", false},     {"1 ", false},       {"NAN", false},
               {"INF", false},    {"abc", false},    {"-", false},        {"1E", false}};
  for (const Case &c : cases) EXPECT_EQ(IsNumberText(c.text), c.number) << c.text;

  const char old = vcl::DecimalSeparator();
  for (const char separator : {'.', ','}) {
    vcl::SetDecimalSeparator(separator);
    EXPECT_EQ(IsNumberText("1,5"), separator == ',');
    EXPECT_EQ(IsNumberText("1.5"), separator == '.');
    // Every text FloatToStr writes qualifies and stands for its number.
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
      const int digits = static_cast<int>(state % 9); // some values keep a few decimals only
      double v = std::ldexp(mantissa, static_cast<int>(state % 200) - 100) * (state & 1 ? -1 : 1);
      if (digits < 8) v = std::round(v * std::pow(10.0, digits + 1)) / std::pow(10.0, digits + 1);
      const std::string text = vcl::FloatToStr(v);
      ASSERT_TRUE(IsNumberText(text)) << text;
      EXPECT_EQ(vcl::FloatToStr(GridStrToFloat(text)), text);
    }
  }
  vcl::SetDecimalSeparator(old);
}

// Texts on both sides of the 15 bytes held in place keep every byte (NULs and Cyrillic
// included) through writes, copies, moves, sorting, row insertion and overwriting from the
// cell's own text.
TEST(GridData, CellTextsKeepEveryByteInPlaceAndInABlock) {
  const std::string texts[] = {"",
                               "1",
                               std::string("a\0b", 3),
                               "123456789012345",                 // 15 bytes: the longest in place
                               "1234567890123456",                // 16: the shortest in a block
                               "\xD0\xBC\xD0\xB0\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB8\xD0\xB4\xD0\xB8\xD0\xB5", // 18 bytes of Cyrillic
                               std::string(32767, 'x')};
  GridData g(3, 12, 1, 1);
  for (size_t i = 0; i < std::size(texts); ++i) g.SetCell(1, static_cast<int>(i) + 1, texts[i]);
  GridData copy = g;
  GridData moved = std::move(copy);
  g.InsertRows(1, 1);
  g.SortBlock({1, 2, 1, 8}, {{1, true}}); // numbers first, then texts without case, blanks last
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(moved.Cell(1, static_cast<int>(i) + 1), texts[i]);
    EXPECT_EQ(moved.CellView(1, static_cast<int>(i) + 1), texts[i]);
  }
  std::vector<std::string> sorted;
  for (int r = 2; r <= 8; ++r) sorted.push_back(g.Cell(1, r));
  std::vector<std::string> expected = {"1", "123456789012345", "1234567890123456", std::string("a\0b", 3),
                                       std::string(32767, 'x'), texts[5], ""};
  EXPECT_EQ(sorted, expected);
  // Overwriting a cell with a part of its own text, in place and from a block, passed as a view.
  for (int r : {3, 6}) {
    const std::string before = g.Cell(1, r);
    g.SetCell(1, r, g.CellView(1, r).substr(1));
    EXPECT_EQ(g.Cell(1, r), before.substr(1));
  }
  // A view of a cell written into a row of the same column below its stored end: the column
  // grows (its cells move) while the view points into it. Each write reaches further down, so
  // each one grows the column again; texts in place and in a block, and the name of another
  // column's cell.
  g.SetRowCount(300000);
  int target = 20;
  for (int r : {2, 3, 4, 6, 7}) {
    SCOPED_TRACE(r);
    const std::string source = g.Cell(1, r);
    target *= 6;
    g.SetCell(1, target, g.CellView(1, r));
    EXPECT_EQ(g.Cell(1, target), source);
    EXPECT_EQ(g.Cell(1, r), source);
    g.SetCell(2, target, g.CellView(1, r)); // another column: nothing moves
    EXPECT_EQ(g.Cell(2, target), source);
  }
}

TEST(GridData, AutomaticHeadersFollowLayout) {
  GridData g = DataWindowGrid();
  EXPECT_EQ(g.Cell(1, 0), "A");
  EXPECT_EQ(g.Cell(4, 0), "D");
  EXPECT_EQ(g.Cell(0, 2), "1"); // grid row FixedRows is labelled 1
  EXPECT_EQ(g.Cell(0, 5), "4");
  EXPECT_EQ(g.Cell(0, 0), "");
  g.SetCell(1, 2, "x");
  g.InsertRows(2, 2);
  EXPECT_EQ(g.RowCount(), 8);
  EXPECT_EQ(g.Cell(1, 4), "x");
  EXPECT_EQ(Column(g, 0, 2, 7), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  g.DeleteCols(1, 1);
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.Cell(1, 0), "A");
  EXPECT_EQ(g.Cell(3, 0), "C");
  g.SetColCount(30);
  EXPECT_EQ(g.Cell(27, 0), "AA");
  g.DeleteRows(2, 3);
  EXPECT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.Cell(0, 4), "3");
}

// Row heights and automatic row labels, which the grid keeps only where a row differs from the
// default, read through random row insertions, deletions, height and text writes and row-count
// changes as a plain per-row reference says; a label cannot be written, and switching the headers
// off leaves the labels as texts.
TEST(GridData, RowHeightsAndLabelsFollowAPerRowReference) {
  std::mt19937 gen(7);
  GridData g = DataWindowGrid(3, 8);
  const int fixed = g.FixedRows(), base = g.DefaultRowHeight();
  std::vector<int> heights(8, base);
  std::vector<std::string> texts(8);
  auto check = [&](int step) {
    ASSERT_EQ(g.RowCount(), static_cast<int>(heights.size())) << step;
    for (int r = 0; r < g.RowCount(); ++r) {
      ASSERT_EQ(g.RowHeight(r), heights[r]) << step << " row " << r;
      ASSERT_EQ(g.Cell(1, r), r == 0 ? "A" : texts[r]) << step << " row " << r;
      if (r >= fixed) {
        ASSERT_EQ(g.CellView(0, r), std::to_string(r - fixed + 1)) << step << " row " << r;
      }
    }
    ASSERT_EQ(g.LastTextRow(0), g.RowCount() > fixed ? g.RowCount() - 1 : -1);
  };
  for (int step = 0; step < 400; ++step) {
    const int rows = g.RowCount();
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    switch (pick(0, 5)) {
    case 0: {
      const int at = pick(fixed, rows), n = pick(1, 4);
      g.InsertRows(at, n);
      heights.insert(heights.begin() + at, n, base);
      texts.insert(texts.begin() + at, n, std::string());
      break;
    }
    case 1: {
      if (rows <= fixed + 1) break;
      const int at = pick(fixed, rows - 1), n = std::min(pick(1, 4), rows - at);
      g.DeleteRows(at, n);
      heights.erase(heights.begin() + at, heights.begin() + at + n);
      texts.erase(texts.begin() + at, texts.begin() + at + n);
      break;
    }
    case 2: {
      const int r = pick(0, rows - 1), h = pick(0, 2) == 0 ? base : 30 + pick(0, 20);
      g.SetRowHeight(r, h);
      heights[r] = h;
      break;
    }
    case 3: {
      const int n = pick(fixed + 1, 40);
      g.SetRowCount(n);
      heights.resize(n, base);
      texts.resize(n);
      break;
    }
    case 4: {
      const int r = pick(fixed, rows - 1);
      const std::string t = pick(0, 3) == 0 ? std::string() : "t" + std::to_string(step);
      g.SetCell(1, r, t);
      texts[r] = t;
      break;
    }
    default:
      g.SetCell(0, pick(fixed, rows - 1), "written"); // the label stays
      break;
    }
    check(step);
  }
  g.SetDefaultRowHeight(17);
  for (int r = 0; r < g.RowCount(); ++r) EXPECT_EQ(g.RowHeight(r), 17);
  const GridData copy(g);
  EXPECT_EQ(copy.Cell(0, g.RowCount() - 1), std::to_string(g.RowCount() - fixed));
  g.SetAutoHeaders(false);
  EXPECT_EQ(Column(g, 0, fixed, fixed + 2), (std::vector<std::string>{"1", "2", "3"}));
  g.SetCell(0, fixed, "own");
  EXPECT_EQ(g.Cell(0, fixed), "own");
}

TEST(GridData, OutsideTheGridReadsEmptyAndWritesNothing) {
  GridData g(3, 3, 0, 0);
  g.SetCell(5, 5, "x");
  g.SetCell(-1, 0, "x");
  EXPECT_EQ(g.Cell(5, 5), "");
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.CellColor(9, 9), kColorWhite);
}

TEST(GridData, ColoursWidthsAndHeightsMoveWithTheirRowsAndColumns) {
  GridData g(4, 5, 1, 1);
  g.SetCellColor(2, 3, kColorRed);
  g.SetColWidth(2, 120);
  g.SetRowHeight(3, 40);
  g.InsertRows(1);
  g.InsertCols(1);
  EXPECT_EQ(g.CellColor(3, 4), kColorRed);
  EXPECT_EQ(g.CellColor(2, 3), kColorWhite);
  EXPECT_EQ(g.ColWidth(3), 120);
  EXPECT_EQ(g.RowHeight(4), 40);
}

TEST(GridData, SortByTwoKeysIsStableWithBlanksLast) {
  GridData g(4, 8, 1, 1);
  // col 1: group, col 2: value, col 3: original position
  const char *rows[][3] = {{"b", "2", "r1"}, {"a", "10", "r2"}, {"", "1", "r3"},  {"a", "9", "r4"},
                           {"b", "2", "r5"}, {"a", "", "r6"},   {"B", "1,5", "r7"}};
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 3; ++j) g.SetCell(j + 1, i + 1, rows[i][j]);
  g.SetCellColor(3, 1, kColorRed);
  g.SortBlock({1, 1, 3, 7}, {{1, true}, {2, false}});
  EXPECT_EQ(Column(g, 3, 1, 7), (std::vector<std::string>{"r2", "r4", "r6", "r1", "r5", "r7", "r3"}));
  EXPECT_EQ(g.CellColor(3, 4), kColorRed); // the colour travelled with r1
  g.SortBlock({1, 1, 3, 7}, {{2, true}});
  EXPECT_EQ(Column(g, 2, 1, 7), (std::vector<std::string>{"1", "1,5", "2", "2", "9", "10", ""}));
}

// The sort against the comparison of two rows written out as the rule says (the comparison the
// sort made pair by pair before it ordered row numbers by integer keys): numbers by value (-0 and
// 0 equal, "1,5" and "1.50", a number with blanks around it, the missing-value marker and the
// overflow bound as numbers), before texts ascending and after them descending; texts by their
// lowered bytes (ASCII and Cyrillic case, a common start, more than 15 bytes, a formula text);
// numbers and texts alike in their first 8 bytes; cells of blanks only last in either direction;
// equal rows in their order. Random blocks of 2 to 200 rows, 1 to 4 keys of either direction and
// many ties: every column's texts and colours, and the rows outside the block, against the
// reference.
TEST(GridData, SortBlockOrdersRowsAsTheRowComparisonDoes) {
  const std::vector<std::string> pool = {"1",       "1,5",    "1.50",  " 7 ",  "-0",   "0",   "10",   "9",
                                         "-3e2",    "1E304",  "-1234567890",   "1e-300", "abc", "ABC",  "abd",
                                         "ab",      "Ниво",   "ниво",  "НИВО", "ниво с дълго име едно",
                                         "ниво с дълго име две", "",    " ",    "\t",  "x1",   "1x",  "=A1",
                                         // texts alike in their first 8 bytes
                                         "12345678.5", "12345678.25", "12345678,5", "abcdefghij", "ABCDEFGHIK"};
  struct Key {
    int cls;  // 0 number, 1 text, 2 blank
    double num = 0;
    std::string text;
  };
  auto keyOf = [](std::string_view s) {
    Key k{2, 0, {}};
    if (TrimText(s).empty()) return k;
    k.cls = TryGridStrToFloat(s, k.num) ? 0 : 1;
    if (k.cls == 1) k.text = LowerText(s);
    return k;
  };
  std::mt19937 gen(20261216);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int n = 2 + static_cast<int>(gen() % 199), cols = 5, top = 2;
    GridData g(cols + 1, top + n + 1, 1, 2);
    std::vector<std::vector<std::string>> before(cols + 1);
    std::vector<std::vector<GridColor>> colours(cols + 1);
    for (int c = 1; c <= cols; ++c)
      for (int r = top; r <= top + n; ++r) {
        g.SetCell(c, r, c == cols ? "r" + std::to_string(r) : pool[gen() % pool.size()]);
        if (gen() % 7 == 0) g.SetCellColor(c, r, kColorRed);
        before[c].push_back(g.Cell(c, r));
        colours[c].push_back(g.CellColor(c, r));
      }
    std::vector<SortKey> keys;
    std::vector<int> keyCols = {1, 2, 3, 4};
    std::shuffle(keyCols.begin(), keyCols.end(), gen);
    keyCols.resize(1 + gen() % 4);
    for (int c : keyCols) keys.push_back({c, gen() % 2 == 0});

    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      for (const SortKey &key : keys) {
        const Key x = keyOf(before[key.Col][a]), y = keyOf(before[key.Col][b]);
        if (x.cls != y.cls) {
          if (x.cls == 2 || y.cls == 2) return y.cls == 2;
          return key.Ascending ? x.cls < y.cls : x.cls > y.cls;
        }
        if (x.cls == 2) continue;
        const int c = x.cls == 0 ? (x.num < y.num ? -1 : x.num > y.num ? 1 : 0) : x.text.compare(y.text);
        if (c != 0) return key.Ascending ? c < 0 : c > 0;
      }
      return false;
    });
    g.SortBlock({1, top, cols, top + n - 1}, keys);
    for (int c = 1; c <= cols; ++c) {
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(g.Cell(c, top + i), before[c][order[i]]) << "column " << c << ", row " << top + i;
        ASSERT_EQ(g.CellColor(c, top + i), colours[c][order[i]]) << "column " << c << ", row " << top + i;
      }
      EXPECT_EQ(g.Cell(c, top + n), before[c][n]);  // the row below the block
    }
  }
}

// A cell holds every text of 0 to 40 bytes exactly (bytes of every value, NUL among them): built
// from a view, copied and assigned between texts in place and in a block, its first byte asked
// for, and exchanged with other cells.
TEST(GridData, CellTextHoldsEveryLengthThroughCopiesAndPermutation) {
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 40; ++n) {
    std::string t(n, '\0');
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<char>((i * 37 + n * 11) & 0xFF);
    texts.push_back(t);
  }
  std::vector<CellText> cells;
  for (const std::string &t : texts) cells.emplace_back(t);
  for (size_t a = 0; a < texts.size(); ++a) {
    SCOPED_TRACE(a);
    ASSERT_EQ(cells[a].View(), texts[a]);
    EXPECT_EQ(cells[a].Empty(), texts[a].empty());
    EXPECT_EQ(cells[a].StartsWith(texts[a].empty() ? '\0' : texts[a][0]), !texts[a].empty());
    for (size_t b : {size_t{0}, size_t{7}, size_t{15}, size_t{16}, size_t{40}}) {
      CellText copy(cells[b]);
      copy = cells[a];
      EXPECT_EQ(copy.View(), texts[a]);
      EXPECT_EQ(cells[a].View(), texts[a]);
    }
  }
  // A shuffle made of exchanges (what the sort moves cells by), against the same shuffle of the texts.
  std::mt19937 gen(7);
  for (int k = 0; k < 200; ++k) {
    const size_t a = gen() % cells.size(), b = (a + 1 + gen() % (cells.size() - 1)) % cells.size();
    swap(cells[a], cells[b]);
    std::swap(texts[a], texts[b]);
  }
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(cells[i].View(), texts[i]) << i;
}

TEST(GridData, FindAndReplace) {
  GridData g(4, 4, 1, 1);
  g.SetCell(1, 1, "Alpha");
  g.SetCell(2, 2, "alphabet");
  g.SetCell(3, 3, "Бета");
  int col = 0, row = 0;
  ASSERT_TRUE(g.FindText("ALPHA", {}, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(1, 1));
  ASSERT_TRUE(g.FindText("ALPHA", {}, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(2, 2));
  ASSERT_TRUE(g.FindText("ALPHA", {}, col, row)); // wraps round
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(1, 1));
  EXPECT_FALSE(g.FindText("ALPHA", {.MatchCase = true}, col, row));
  ASSERT_TRUE(g.FindText("бета", {.WholeCell = true}, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(3, 3));
  EXPECT_EQ(g.ReplaceAll("a", "o", {}), 2);
  EXPECT_EQ(g.ReplaceAll("А", "о", {}), 1); // Cyrillic letters fold too
  EXPECT_EQ(g.Cell(1, 1), "olpho");
  EXPECT_EQ(g.Cell(2, 2), "olphobet");
  EXPECT_EQ(g.Cell(3, 3), "Бето");
}

TEST(GridData, FilterHidesRowsAndFollowsInsertion) {
  GridData g(2, 5, 1, 1);
  for (int r = 1; r < 5; ++r) g.SetCell(1, r, std::to_string(r));
  g.ApplyRowFilter([&](int r) { return r % 2 == 0; });
  EXPECT_TRUE(g.RowHidden(1));
  EXPECT_FALSE(g.RowHidden(2));
  g.InsertRows(1);
  EXPECT_TRUE(g.RowHidden(2));
  // Whether a range of rows holds a hidden one: its ends count, rows past the grid do not.
  struct Range {
    int top, bottom;
    bool hides;
  } ranges[] = {{2, 2, true},   {3, 3, false}, {0, 1, false}, {3, 4, true},  {4, 5, true},
                {5, 5, false},  {-3, 1, false}, {-3, 2, true}, {6, 40, false}, {4, 2, false}};
  for (const Range &r : ranges) EXPECT_EQ(g.HidesRows(r.top, r.bottom), r.hides) << r.top << ".." << r.bottom;
  g.SetRowHidden(2, false);
  EXPECT_TRUE(g.HidesRows(0, 5));
  g.SetRowHidden(4, false);
  EXPECT_FALSE(g.HidesRows(0, 5));  // every row shown again, the filter not removed
  g.SetRowHidden(4, true);
  g.RemoveFilter();
  EXPECT_FALSE(g.RowHidden(2));
  EXPECT_FALSE(g.HidesRows(0, 5));
}

namespace {
struct CountingListener : GridListener {
  void CellChanged(int, int) override { ++cells; }
  void LayoutChanged() override { ++layouts; }
  int cells = 0, layouts = 0;
};
} // namespace

TEST(GridData, CopiesNeverTakeTheListener) {
  CountingListener heard;
  GridData a(3, 3, 1, 1);
  a.SetListener(&heard);
  a.SetCell(1, 1, "x");
  EXPECT_EQ(heard.cells, 1);
  GridData copy = a; // a copy starts without a listener
  EXPECT_EQ(copy.Listener(), nullptr);
  copy.SetCell(1, 1, "y");
  EXPECT_EQ(heard.cells, 1);
  a = copy; // an assigned grid keeps its listener and reports the change
  EXPECT_EQ(a.Listener(), &heard);
  EXPECT_EQ(heard.layouts, 1);
  EXPECT_EQ(a.Cell(1, 1), "y");
  a.BeginUpdate();
  a.SetCell(2, 2, "z");
  a.SetCell(2, 1, "w");
  EXPECT_EQ(heard.cells, 1);
  a.EndUpdate(); // one report for the whole update
  EXPECT_EQ(heard.layouts, 2);
}

// A bulk update reports the cells it changed in one call, or one layout change when rows or
// columns moved meanwhile; a listener that does not look at the cells hears a layout change.
TEST(GridData, BulkUpdatesReportTheirCellsOrTheirLayout) {
  struct CellListener : CountingListener {
    void CellsChanged(const std::vector<std::pair<int, int>> &changed) override { bulk.push_back(changed); }
    std::vector<std::vector<std::pair<int, int>>> bulk;
  } heard;
  GridData g(4, 6, 1, 1);
  g.SetListener(&heard);
  g.BeginUpdate();
  g.SetCell(2, 3, "a");
  g.BeginUpdate();
  g.SetCell(1, 1, "b");
  g.SetCell(1, 1, "b"); // the same text: no change
  g.EndUpdate();
  EXPECT_TRUE(heard.bulk.empty()); // the outer update is still open
  g.EndUpdate();
  ASSERT_EQ(heard.bulk.size(), 1u);
  EXPECT_EQ(heard.bulk[0], (std::vector<std::pair<int, int>>{{2, 3}, {1, 1}}));
  EXPECT_EQ(heard.cells + heard.layouts, 0);
  g.BeginUpdate();
  g.SetCell(3, 3, "c");
  g.InsertRows(2);
  g.SetCell(3, 2, "d");
  g.EndUpdate();
  EXPECT_EQ(heard.bulk.size(), 1u);
  EXPECT_EQ(heard.layouts, 1);
  g.BeginUpdate();
  g.EndUpdate(); // nothing changed: nothing reported
  EXPECT_EQ(heard.bulk.size() + heard.layouts, 2u);
}

// Rows copied in bulk from another grid: every listed row to its row, in any order, rows of the
// destination between them as they were, rows beyond the destination skipped, a source row beyond
// its grid or past its column's cells written as empty (growing no column), the source's
// automatic row labels read as texts and the destination's own not written. One report for a listener (the block rewritten),
// none when nothing was written; the formula engine takes up a formula written and recalculates
// the formulas that read the block, and a column's cells copy out as CellView reads them.
TEST(GridData, RowsCopiedInBulkFromAnotherGrid) {
  GridData source = DataWindowGrid(4, 9);
  for (int r = 2; r < 9; ++r) {
    source.SetCell(1, r, "a" + std::to_string(r));
    if (r < 6) source.SetCell(2, r, r == 3 ? "=1+2" : std::string(20, static_cast<char>('k' + r)));
  }
  GridData dest = DataWindowGrid(4, 12);
  for (int r = 2; r < 12; ++r) dest.SetCell(3, r, "old" + std::to_string(r));
  struct Heard : CountingListener {
    void BlockRewritten(const GridRect &block, bool formulas) override { blocks.emplace_back(block, formulas); }
    std::vector<std::pair<GridRect, bool>> blocks;
  } heard;
  dest.SetListener(&heard);
  const uint64_t revision = dest.Revision();
  // Source rows 8, 3, 2, 40 (beyond the grid), 7 to rows 9, 2, 4, 5, 30 (beyond the grid).
  dest.CopyRowTexts(source, 0, 2, {8, 3, 2, 40, 7}, 1, {9, 2, 4, 5, 30});
  EXPECT_GT(dest.Revision(), revision);
  ASSERT_EQ(heard.blocks.size(), 1u);
  EXPECT_EQ(heard.blocks[0].first, (GridRect{1, 2, 3, 11}));
  EXPECT_TRUE(heard.blocks[0].second);  // "=1+2" went to row 2
  EXPECT_EQ(heard.cells + heard.layouts, 0);
  EXPECT_EQ(Column(dest, 1, 2, 9), (std::vector<std::string>{"2", "", "1", "", "", "", "", "7"}));
  EXPECT_EQ(Column(dest, 2, 2, 9), (std::vector<std::string>{"a3", "", "a2", "", "", "", "", "a8"}));
  EXPECT_EQ(Column(dest, 3, 2, 11),
            (std::vector<std::string>{"=1+2", "old3", std::string(20, 'm'), "", "old6", "old7", "old8", "", "old10", "old11"}));
  EXPECT_EQ(dest.Cell(0, 9), "8");  // the destination's own label
  // Nothing to write: nothing reported.
  dest.CopyRowTexts(source, 1, 1, {2}, 1, {-1});
  EXPECT_EQ(heard.blocks.size(), 1u);

  GridData plain = DataWindowGrid(3, 8);
  plain.CopyRowTexts(source, 2, 2, {6, 7}, 1, {6, 7});  // empty texts past the column's end
  EXPECT_EQ(plain.LastTextRow(1), 0);
  std::vector<CellText> out;
  source.AppendColumnCells(2, 1, 6, out);   // the name row, five rows and one past the cells
  source.AppendColumnCells(0, 7, 3, out);   // row labels, and a row beyond the grid
  source.AppendColumnCells(9, 0, 1, out);   // a column beyond the grid
  std::vector<std::string> read;
  for (const CellText &c : out) read.emplace_back(c.View());
  EXPECT_EQ(read, (std::vector<std::string>{"", std::string(20, 'm'), "=1+2", std::string(20, 'o'), std::string(20, 'p'),
                                            "", "6", "7", "", ""}));

  // The formula engine of the destination: the formula written is computed; a formula reading
  // the block sees its new numbers; a block of plain texts into a grid without formulas costs the
  // engine nothing and leaves it without formulas.
  GridData table = DataWindowGrid(4, 8);
  FormulaEngine engine(table);
  GridData numbers = DataWindowGrid(3, 8);
  for (int r = 2; r < 5; ++r) numbers.SetCell(1, r, std::to_string(10 * r));
  table.CopyRowTexts(numbers, 1, 1, {2, 3, 4}, 1, {2, 3, 4});
  EXPECT_EQ(engine.FormulaCount(), 0u);
  table.CopyRowTexts(source, 2, 2, {3}, 3, {2});
  table.SetCell(2, 2, "=SUM(A1:A3)");
  EXPECT_EQ(engine.DisplayText(3, 2), "3");
  EXPECT_EQ(engine.DisplayText(2, 2), "90");
  numbers.SetCell(1, 2, "1");
  table.CopyRowTexts(numbers, 1, 1, {2}, 1, {2});
  EXPECT_EQ(engine.DisplayText(2, 2), "71");
}

// Rows exchanged with another grid: each listed row of the destination takes the source's row and
// the source's row the destination's old texts, long texts (held in blocks of their own) included,
// both columns growing where a text lands past their cells; the destination reports the block
// rewritten, the source a change of its layout. A column taken out reads empty afterwards and
// hands over every cell it held.
TEST(GridData, RowsExchangedWithAnotherGridAndColumnsTaken) {
  const std::string longA(20, 'a'), longB(24, 'b');
  GridData dialog = DataWindowGrid(3, 8);
  dialog.SetCell(1, 2, "s2");
  dialog.SetCell(1, 3, longA);
  dialog.SetCell(2, 2, "=1+1");  // column 2 holds no cell past row 2
  GridData table = DataWindowGrid(4, 10);
  for (int r = 2; r < 8; ++r) table.SetCell(2, r, "t" + std::to_string(r));
  table.SetCell(3, 6, longB);  // column 3 holds no cell past row 6
  struct Heard : CountingListener {
    void BlockRewritten(const GridRect &block, bool formulas) override { blocks.emplace_back(block, formulas); }
    std::vector<std::pair<GridRect, bool>> blocks;
  } heard, heardSource;
  table.SetListener(&heard);
  dialog.SetListener(&heardSource);
  // Dialog rows 2, 3, 6 (past the dialog's cells) to table rows 8, 5, 6 of columns 2 and 3.
  table.ExchangeRowTexts(dialog, 1, 2, {2, 3, 6}, 2, {8, 5, 6});
  ASSERT_EQ(heard.blocks.size(), 1u);
  EXPECT_EQ(heard.blocks[0].first, (GridRect{2, 5, 3, 8}));
  EXPECT_TRUE(heard.blocks[0].second);
  EXPECT_EQ(heardSource.layouts, 1);
  EXPECT_EQ(Column(table, 2, 2, 9), (std::vector<std::string>{"t2", "t3", "t4", longA, "", "t7", "s2", ""}));
  EXPECT_EQ(Column(table, 3, 2, 9), (std::vector<std::string>{"", "", "", "", "", "", "=1+1", ""}));
  EXPECT_EQ(Column(dialog, 1, 2, 7), (std::vector<std::string>{"", "t5", "", "", "t6", ""}));
  EXPECT_EQ(Column(dialog, 2, 2, 7), (std::vector<std::string>{"", "", "", "", longB, ""}));

  const uint64_t revision = dialog.Revision();
  const std::vector<CellText> taken = dialog.TakeColumn(2);
  EXPECT_GT(dialog.Revision(), revision);
  ASSERT_EQ(taken.size(), 7u);
  EXPECT_EQ(taken[0].View(), "B");
  EXPECT_EQ(taken[6].View(), longB);
  EXPECT_EQ(dialog.LastTextRow(2), -1);
  EXPECT_TRUE(dialog.TakeColumn(2).empty());
  EXPECT_TRUE(dialog.TakeColumn(0).empty());  // automatic row labels: none stored

  // A column put in place takes the cells as they are, those past the row count dropped; a
  // column of automatic row labels takes none.
  std::vector<CellText> cells(taken.begin(), taken.end());
  cells.resize(12);
  cells[11] = CellText("past the grid");
  const uint64_t before = dialog.Revision();
  dialog.PutColumn(1, std::move(cells));
  EXPECT_GT(dialog.Revision(), before);
  EXPECT_EQ(Column(dialog, 1, 2, 7), (std::vector<std::string>{"", "", "", "", longB, ""}));
  EXPECT_EQ(dialog.Cell(1, 0), "A");  // the letter kept right
  EXPECT_EQ(dialog.LastTextRow(1), 6);
  dialog.PutColumn(0, std::vector<CellText>(8, CellText("x")));
  EXPECT_EQ(dialog.Cell(0, 4), "3");
}

// Rows moved along an order (the undo of a sort): each row of the listed columns takes the texts
// of the row the order names, long texts and formulas among them, the columns outside and the
// row labels staying; one report names the block. An order that is no permutation, rows listed
// twice or outside the grid, or lists of unequal length move nothing.
TEST(GridData, RowsMovedAlongAnOrder) {
  const std::string longText(30, 'x');
  auto filled = [&] {
    GridData g = DataWindowGrid(4, 9);
    for (int r = 2; r < 9; ++r) {
      g.SetCell(1, r, "a" + std::to_string(r));
      g.SetCell(2, r, r == 4 ? longText : r == 5 ? "=A5*2" : "b" + std::to_string(r));
      g.SetCell(3, r, "c" + std::to_string(r));
    }
    return g;
  };
  struct Case {
    int top;
    std::vector<int> rows, from;
    bool moved;
    std::vector<std::string> col1, col2;  // rows 2..8 afterwards
    GridRect reported;
    bool formulas;  // the report's: a moved text is a formula
  } cases[] = {
      // Rows 3..6 take rows 6, 3, 5, 4 (a cycle of three, a row that stays); column 2 holds the
      // long text and the formula.
      {3, {}, {3, 0, 2, 1}, true, {"a2", "a6", "a3", "a5", "a4", "a7", "a8"},
       {"b2", "b6", "b3", "=A5*2", longText, "b7", "b8"}, {1, 3, 2, 6}, true},
      // The rows a filter shows, 2, 4, 8: row 2 takes row 8's texts, row 4 row 2's, row 8 row 4's.
      {0, {2, 4, 8}, {2, 0, 1}, true, {"a8", "a3", "a2", "a5", "a6", "a7", "a4"},
       {"b8", "b3", "b2", "=A5*2", "b6", "b7", longText}, {1, 2, 2, 8}, false},
      {3, {}, {0, 0, 1}, false, {}, {}, {}, false},
      {3, {}, {0, 3, 1}, false, {}, {}, {}, false},
      {7, {}, {1, 0, 2}, false, {}, {}, {}, false},  // row 9 lies outside the grid
      {0, {2, 2}, {1, 0}, false, {}, {}, {}, false},
      {0, {2, 4}, {1, 0, 2}, false, {}, {}, {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "top " << c.top << ", " << c.rows.size() << " rows listed, " << c.from.size());
    GridData g = filled();
    const GridData before = g;
    struct Heard : CountingListener {
      void BlockRewritten(const GridRect &block, bool formulas) override { blocks.emplace_back(block, formulas); }
      std::vector<std::pair<GridRect, bool>> blocks;
    } heard;
    g.SetListener(&heard);
    ASSERT_EQ(g.MoveRowTexts(1, 2, c.top, c.rows, c.from), c.moved);
    if (!c.moved) {
      for (int col = 0; col < 4; ++col) EXPECT_EQ(Column(g, col, 0, 8), Column(before, col, 0, 8));
      EXPECT_TRUE(heard.blocks.empty());
      continue;
    }
    EXPECT_EQ(Column(g, 1, 2, 8), c.col1);
    EXPECT_EQ(Column(g, 2, 2, 8), c.col2);
    EXPECT_EQ(Column(g, 3, 0, 8), Column(before, 3, 0, 8));
    EXPECT_EQ(Column(g, 0, 0, 8), Column(before, 0, 0, 8));
    ASSERT_EQ(heard.blocks.size(), 1u);
    EXPECT_EQ(heard.blocks[0].first, c.reported);
    EXPECT_EQ(heard.blocks[0].second, c.formulas);
  }
}

// Rows that keep their numbers exchanged as whole columns give both grids what the exchange row by
// row gives them: the rows outside the range (the headers above it, texts below it in either grid,
// a destination column stored shorter or longer than the source's) stay with their grid, long
// texts and formulas travel, the same report reaches the destination's listener, and no text
// comes back from beyond either grid when it grows afterwards. Where a column of automatic row
// labels takes part or the rows reach past a grid, the exchange goes row by row.
TEST(GridData, RowRangeExchangedAsWholeColumnsAsRowByRow) {
  const std::string longA(20, 'a'), longB(30, 'b');
  struct Cell {
    int col, row;
    std::string text;
  };
  struct Case {
    const char *name;
    int tableCols, tableRows, dialogCols, dialogRows;
    std::vector<Cell> table, dialog;
    int left, right, top, count, destCol;
  } cases[] = {
      {"the sort's write-back: the block from the first data row, headers above",
       4, 8, 3, 8,
       {{1, 1, "Име"}, {1, 2, "t2"}, {1, 5, longA}, {2, 3, "=1+1"}, {2, 7, "t7"}},
       {{1, 0, "A"}, {1, 1, "Име"}, {1, 2, "s2"}, {1, 7, longB}, {2, 4, "=2+2"}},
       1, 2, 2, 6, 1},
      {"texts below the range in the table, a dialog column stored short",
       4, 12, 3, 7,
       {{1, 3, "t3"}, {1, 9, "below"}, {1, 11, longA}, {2, 10, "under"}},
       {{1, 2, "s2"}, {2, 2, "s22"}},
       1, 2, 2, 5, 1},
      {"texts below the range in the dialog, a table column stored short",
       5, 9, 3, 12,
       {{3, 2, "t2"}},
       {{1, 3, "s3"}, {1, 10, "past"}, {2, 11, longB}, {2, 5, "s5"}},
       1, 2, 2, 6, 3},
      {"a range from further down: the rows above it stay",
       3, 10, 2, 10,
       {{1, 2, "t2"}, {1, 3, "t3"}, {1, 5, "t5"}, {1, 8, "t8"}},
       {{1, 2, "s2"}, {1, 4, "s4"}, {1, 6, longA}, {1, 9, "s9"}},
       1, 1, 4, 4, 1},
      {"rows past the dialog: row by row",
       3, 10, 2, 5,
       {{1, 2, "t2"}, {1, 7, "t7"}},
       {{1, 2, "s2"}, {1, 4, "s4"}},
       1, 1, 2, 7, 1},
      {"the table's column of row labels: row by row",
       3, 8, 3, 8,
       {{1, 2, "t2"}},
       {{0, 2, "l2"}, {1, 3, "s3"}},
       0, 1, 2, 4, 0},
  };
  auto fill = [](GridData &g, const std::vector<Cell> &cells) {
    for (const Cell &c : cells) g.SetCell(c.col, c.row, c.text);
  };
  auto texts = [](const GridData &g, int rows) {
    std::vector<std::vector<std::string>> all;
    for (int c = 0; c < g.ColCount(); ++c) all.push_back(Column(g, c, 0, rows - 1));
    return all;
  };
  struct Heard : CountingListener {
    void BlockRewritten(const GridRect &block, bool formulas) override { blocks.emplace_back(block, formulas); }
    std::vector<std::pair<GridRect, bool>> blocks;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GridData table = DataWindowGrid(c.tableCols, c.tableRows), dialog(c.dialogCols, c.dialogRows, 1, 2);
    fill(table, c.table);
    fill(dialog, c.dialog);
    GridData tableRows(table), dialogRows(dialog), tableRange(table), dialogRange(dialog);
    Heard heardRows, heardRange;
    tableRows.SetListener(&heardRows);
    tableRange.SetListener(&heardRange);
    std::vector<int> rows(static_cast<size_t>(c.count));
    std::iota(rows.begin(), rows.end(), c.top);
    tableRows.ExchangeRowTexts(dialogRows, c.left, c.right, rows, c.destCol, rows);
    const uint64_t dialogRevision = dialogRange.Revision();
    tableRange.ExchangeRowRange(dialogRange, c.left, c.right, c.top, c.count, c.destCol);
    EXPECT_GT(dialogRange.Revision(), dialogRevision);
    ASSERT_EQ(heardRange.blocks.size(), 1u);
    ASSERT_EQ(heardRows.blocks.size(), 1u);
    EXPECT_EQ(heardRange.blocks[0].second, heardRows.blocks[0].second);
    EXPECT_EQ(heardRange.blocks[0].first.Top, heardRows.blocks[0].first.Top);
    EXPECT_EQ(heardRange.blocks[0].first.Bottom, heardRows.blocks[0].first.Bottom);
    EXPECT_EQ(heardRange.layouts, 0);
    // No column holds cells past its grid's rows.
    for (const GridData *g : {&tableRange, &dialogRange}) {
      GridData copy(*g);
      copy.SetRowCount(g->RowCount() + 100);
      for (int col = 1; col < copy.ColCount(); ++col) EXPECT_LE(copy.TakeColumn(col).size(), static_cast<size_t>(g->RowCount())) << col;
    }
    // Grown afterwards, both grids read as the row-by-row exchange left them, and empty below.
    for (int grow : {0, 6}) {
      SCOPED_TRACE(grow);
      for (GridData *g : {&tableRows, &tableRange}) g->SetRowCount(c.tableRows + grow);
      for (GridData *g : {&dialogRows, &dialogRange}) g->SetRowCount(c.dialogRows + grow);
      EXPECT_EQ(texts(tableRange, c.tableRows + grow), texts(tableRows, c.tableRows + grow));
      EXPECT_EQ(texts(dialogRange, c.dialogRows + grow), texts(dialogRows, c.dialogRows + grow));
    }
  }
  // A formula text written is reported; one overwritten is not (the listener holds it already).
  for (const bool written : {false, true}) {
    GridData table = DataWindowGrid(3, 6), dialog(3, 6, 1, 2);
    table.SetCell(1, 3, "=1+1");
    dialog.SetCell(2, 4, written ? "=3" : "3");
    Heard heard;
    table.SetListener(&heard);
    table.ExchangeRowRange(dialog, 1, 2, 2, 4, 1);
    ASSERT_EQ(heard.blocks.size(), 1u);
    EXPECT_EQ(heard.blocks[0], std::make_pair(GridRect{1, 2, 2, 5}, written));
    EXPECT_EQ(dialog.Cell(1, 3), "=1+1");
  }
}

// Rows beyond the cells a column has held read as empty through every change of the row count,
// so no text comes back from rows that were removed.
TEST(GridData, LongColumnsThroughRowCountChanges) {
  GridData g = DataWindowGrid(4, 6);
  g.SetRowCount(100002);
  EXPECT_EQ(g.Cell(0, 100001), "100000");
  EXPECT_EQ(g.Cell(2, 100001), "");
  EXPECT_EQ(g.LastTextRow(2), 0); // the column letter alone
  g.SetCell(2, 100001, "last");
  g.SetCell(2, 3, "top");
  g.SetCell(3, 50, "");
  EXPECT_EQ(g.LastTextRow(2), 100001);
  EXPECT_EQ(g.LastTextRow(3), 0); // an empty write leaves no text
  EXPECT_EQ(g.LastTextRow(0), 100001);

  g.SetRowCount(10);
  EXPECT_EQ(g.LastTextRow(2), 3);
  g.SetRowCount(100002);
  EXPECT_EQ(g.Cell(2, 100001), "");
  EXPECT_EQ(g.Cell(0, 100001), "100000");

  // Inserting and deleting below a column's last cell, and across it.
  g.InsertRows(500, 2);
  g.DeleteRows(2, 3);
  EXPECT_EQ(g.RowCount(), 100001);
  EXPECT_EQ(g.Cell(2, 2), "");
  EXPECT_EQ(g.LastTextRow(2), 0);
  g.SetCell(2, 8, "x");
  g.InsertRows(5, 1);
  EXPECT_EQ(g.Cell(2, 9), "x");
  EXPECT_EQ(g.Cell(0, 100000), "99999");

  // A sort and a replace over a block that reaches beyond the stored cells.
  g.SetCell(1, 2, "b");
  g.SetCell(1, 4, "a");
  g.SortBlock({1, 2, 2, 40}, {{1, true}});
  EXPECT_EQ(Column(g, 1, 2, 4), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(g.ReplaceAll("a", "c", {}), 1);
  EXPECT_EQ(g.Cell(1, 2), "c");
  int col = 0, row = 0;
  ASSERT_TRUE(g.FindText("x", {}, col, row));
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(2, 9));
  g.ClearCells();
  EXPECT_EQ(g.LastTextRow(2), 0);
  EXPECT_EQ(GridData(3, 9, 1, 1).LastTextRow(1), -1);
  EXPECT_EQ(g.Cell(0, 100000), "99999");
  EXPECT_EQ(g.Cell(3, 0), "C");
}

// The bulk column writes give the table the cell-by-cell writes give (clipped at the last row,
// over older texts), with one layout report instead of one per cell; a formula over the
// written column sees the new numbers.
TEST(GridData, ColumnWritesMatchCellByCellWrites) {
  const std::vector<double> values = {0.1 + 0.2, -0.7530880000000001, 1.0 / 3, 1e-7, 2.5e20, -0.0, 12345678901234567.0,
                                      std::numeric_limits<double>::quiet_NaN(), 7};
  for (const char separator : {'.', ','}) {
    const char old = vcl::DecimalSeparator();
    vcl::SetDecimalSeparator(separator);
    for (const int first : {2, 5}) { // 5: the last values fall beyond the grid
      GridData byCell = DataWindowGrid(4, 12), bulk = DataWindowGrid(4, 12);
      for (GridData *g : {&byCell, &bulk}) {
        g->SetCell(1, 6, "old");
        g->SetCell(2, 3, "old");
      }
      for (size_t i = 0; i < values.size(); ++i) {
        byCell.SetCell(1, first + static_cast<int>(i), vcl::FloatToStr(values[i]));
        byCell.SetCell(2, first + static_cast<int>(i), "t" + std::to_string(i));
      }
      CountingListener heard;
      bulk.SetListener(&heard);
      bulk.SetColumnNumbers(1, first, values);
      std::vector<std::string> texts;
      for (size_t i = 0; i < values.size(); ++i) texts.push_back("t" + std::to_string(i));
      bulk.SetColumnTexts(2, first, texts);
      EXPECT_EQ(heard.cells, 0);
      EXPECT_EQ(heard.layouts, 2);
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Column(bulk, c, 0, 11), Column(byCell, c, 0, 11)) << separator << first << " column " << c;
      EXPECT_EQ(bulk.RowCount(), 12);
    }
    vcl::SetDecimalSeparator(old);
  }

  GridData g = DataWindowGrid(4, 6);
  FormulaEngine engine(g);
  g.SetCell(2, 2, "=SUM(A1:A4)");
  g.SetColumnNumbers(1, 2, {1.5, 2, 3, 4});
  EXPECT_DOUBLE_EQ(engine.CellValue(2, 2).num, 10.5);
  g.SetColumnTexts(2, 3, {"=A1*2"});
  EXPECT_DOUBLE_EQ(engine.CellValue(2, 3).num, 3);
}

TEST(GridData, RevisionGoesUpWithEveryChangeOfTextsOrLayoutOnly) {
  oxgrid::GridData g(4, 6);
  // Each change, from a listener-less grid and within a bulk update alike, raises the revision.
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"cell", [&] { g.SetCell(1, 1, "x"); }},
      {"rows inserted", [&] { g.InsertRows(2, 1); }},
      {"columns deleted", [&] { g.DeleteCols(3, 1); }},
      {"fixed rows", [&] { g.SetFixedRows(2); }},
      {"within an update", [&] { g.BeginUpdate(); g.SetCell(2, 3, "y"); g.EndUpdate(); }},
  };
  for (const auto &[name, change] : changes) {
    const uint64_t before = g.Revision();
    change();
    EXPECT_GT(g.Revision(), before) << name;
  }
  // Reading, colours and the selection change no text.
  const uint64_t before = g.Revision();
  (void)g.Cell(1, 1);
  g.SetCellColor(1, 1, 0x123456);
  g.SetCurrentCell(2, 2);
  EXPECT_EQ(g.Revision(), before);
}

// A column's key stays with it through insertions and deletions before it, in copies of the grid
// too; columns made later, and a grid whose content is replaced, have keys of their own.
TEST(GridData, AColumnKeepsItsKeyWhereverItMoves) {
  GridData g(6, 4, 1, 1);
  const uint64_t c2 = g.ColumnKey(2), c4 = g.ColumnKey(4);
  ASSERT_NE(c2, 0u);
  EXPECT_NE(c2, c4);
  EXPECT_EQ(g.ColumnKey(6), 0u);
  EXPECT_EQ(g.ColumnKey(-1), 0u);
  g.InsertCols(1, 2);
  EXPECT_EQ(g.FindColumnByKey(c2), 4);
  EXPECT_EQ(g.FindColumnByKey(c4), 6);
  g.DeleteCols(2, 3);  // columns 2..4, c2 among them
  EXPECT_EQ(g.FindColumnByKey(c2), -1);
  EXPECT_EQ(g.FindColumnByKey(c4), 3);
  g.SetColCount(9);
  EXPECT_EQ(g.FindColumnByKey(c4), 3);
  for (int col : {6, 7, 8}) EXPECT_NE(g.ColumnKey(col), c2);
  const GridData copy = g;
  EXPECT_EQ(copy.FindColumnByKey(c4), 3);
  g.SetColCount(3);
  EXPECT_EQ(g.FindColumnByKey(c4), -1);
  GridData replaced(9, 4, 1, 1);
  replaced.AssignFrom(GridData(copy));
  EXPECT_EQ(replaced.FindColumnByKey(c4), -1);
  EXPECT_EQ(replaced.FindColumnByKey(0), -1);
}

// A formula in a key column compares by the value it shows (asked of the caller with its cell
// as it stood before the sort), not by its text; the order the rows took is reported.
TEST(GridData, SortBlockComparesFormulasByTheirValues) {
  GridData g(3, 8, 1, 2);
  // Texts =A5*B5 ... =A1*B1 would sort the other way round; their values are 30, 20, 60, 5, 8.
  const char *formulas[] = {"=A5*B5", "=A4*B4", "=A3*B3", "=A2*B2", "=A1*B1"};
  const double values[] = {30, 20, 60, 5, 8};
  for (int i = 0; i < 5; ++i) {
    g.SetCell(1, 2 + i, formulas[i]);
    g.SetCell(2, 2 + i, "r" + std::to_string(i));
  }
  std::vector<std::pair<int, int>> asked;
  auto shown = [&](int col, int row) {
    asked.emplace_back(col, row);
    return NumberToText(values[row - 2]);
  };
  std::vector<int> order;
  g.SortBlock({1, 2, 2, 6}, {{1, true}}, shown, &order);
  std::vector<std::string> tags;
  for (int r = 2; r <= 6; ++r) tags.push_back(g.Cell(2, r));
  EXPECT_EQ(tags, (std::vector<std::string>{"r3", "r4", "r1", "r0", "r2"}));
  EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 0, 2}));
  EXPECT_EQ(asked.size(), 5u);
  // Without the values the texts decide.
  g.SortBlock({1, 2, 2, 6}, {{1, false}});
  EXPECT_EQ(g.Cell(1, 2), "=A5*B5");
}
