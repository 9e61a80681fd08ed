#include "FormulaEngine.h"
#include "GridStreams.h"
#include "GridText.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>

using namespace oxgrid;

namespace {

std::string Ss(const std::string &s) { return std::string(1, static_cast<char>(s.size())) + s; }
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// The grid all damaged-file tests try to overwrite: it must come out unchanged.
GridData Sentinel() {
  GridData g(3, 3, 1, 1);
  g.SetCell(1, 1, "keep");
  g.SetColWidth(1, 99);
  return g;
}
void ExpectSentinel(const GridData &g) {
  EXPECT_EQ(g.ColCount(), 3);
  EXPECT_EQ(g.RowCount(), 3);
  EXPECT_EQ(g.Cell(1, 1), "keep");
  EXPECT_EQ(g.ColWidth(1), 99);
}

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A CSV text and the cells it must read as (rows of texts, the first row as wide as the table).
struct CsvCase {
  const char *what;
  std::string bytes;
  std::vector<std::vector<std::string>> cells;
};

void ExpectCsvCells(const CsvCase &c) {
  GridData g(1, 1, 0, 0);
  std::string error;
  ASSERT_TRUE(ReadCsvText(c.bytes, g, error)) << c.what;
  ASSERT_EQ(g.RowCount(), static_cast<int>(c.cells.size())) << c.what;
  ASSERT_EQ(g.ColCount(), static_cast<int>(c.cells[0].size())) << c.what;
  for (size_t r = 0; r < c.cells.size(); ++r)
    for (size_t k = 0; k < c.cells[r].size(); ++k) EXPECT_EQ(g.Cell(k, r), c.cells[r][k]) << c.what;
}

} // namespace

// A 2 x 1 table assembled byte by byte from the format description.
TEST(OxlStream, ByteExactSmallTable) {
  GridData g(2, 1, 0, 0);
  g.SetColWidth(0, 80);
  g.SetColWidth(1, 200);
  g.SetRowHeight(0, 21);
  g.SetCell(1, 0, "Аб");
  const std::string header = "TPF0" + Ss("TGridPropIO") + B({0}) +                 //
                             Ss("ColCount") + B({2, 2}) + Ss("RowCount") + B({2, 1}) + //
                             Ss("ColWidths") + B({6}) + Ss("80,200") +               //
                             Ss("RowHeights") + B({6}) + Ss("21") +                  //
                             Ss("FullGrid") + B({9}) + Ss("ID") + B({2, 0}) + Ss("CellCount") + B({2, 1}) + B({0, 0});
  // The empty cell (0, 0) has no record.
  const std::string cell1 = "TPF0" + Ss("TGridCellIO") + B({0}) + Ss("Col") + B({2, 1}) + Ss("Row") + B({2, 0}) +
                            Ss("Cell") + B({6, 2, 0xC0, 0xE1}) + Ss("HasProp") + B({8}) + B({0, 0});
  EXPECT_EQ(WriteOxlStream(g), header + cell1);
  EXPECT_EQ(OxlStreamSize(g), (header + cell1).size());

  // A text that code page 1251 cannot hold is written as UTF-8 (tag 20) and read back whole; a
  // stream that lacks one of the records it announces is refused.
  g.SetCell(0, 0, "σ²");
  const std::string utf8 = WriteOxlStream(g);
  EXPECT_NE(utf8.find(Ss("Cell") + B({20, 4, 0, 0, 0}) + "σ²"), std::string::npos);
  GridData back(1, 1, 0, 0);
  std::string error;
  ASSERT_TRUE(ReadOxlStream(utf8, back, error)) << error;
  EXPECT_EQ(back.Cell(0, 0), "σ²");
  EXPECT_EQ(back.Cell(1, 0), "Аб");
  EXPECT_FALSE(ReadOxlStream(utf8.substr(0, utf8.size() - cell1.size()), back, error));
  EXPECT_NE(error.find("липсват клетки"), std::string::npos) << error;

  // Integers take the smallest signed tag: 130 columns need two bytes, a colour needs a
  // cell-properties record, a text over 255 bytes a long string.
  GridData wide(130, 1, 0, 0);
  wide.SetCell(129, 0, std::string(300, 'x'));
  wide.SetCellColor(0, 0, 0x00FF00);
  const std::string w = WriteOxlStream(wide);
  EXPECT_NE(w.find(Ss("ColCount") + B({3, 130, 0})), std::string::npos);
  EXPECT_NE(w.find(Ss("Col") + B({3, 129, 0})), std::string::npos);
  EXPECT_NE(w.find(Ss("Cell") + B({12, 0x2C, 0x01, 0, 0}) + std::string(300, 'x')), std::string::npos);
  EXPECT_NE(w.find(Ss("HasProp") + B({9, 0, 0}) + "TPF0" + Ss("TGridCellPropIO") + B({0}) + Ss("CellProperties") +
                   B({10, 4, 0, 0, 0, 0, 0xFF, 0, 0}) + Ss("HasGraphic") + B({8, 0, 0})),
            std::string::npos);
}

TEST(OxlStream, RoundTripKeepsTextsFormulasColoursAndSizes) {
  GridData g(6, 5, 1, 2);
  g.SetAutoHeaders(true);
  g.SetCell(1, 1, "Дължина;n;d;");
  g.SetCell(2, 1, "Модел;m;");
  g.SetCell(1, 2, "3,25");
  g.SetCell(2, 2, "=A1*2");
  g.SetCell(3, 3, "текст с \"кавички\"\tи табулация");
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "я"; // 200 bytes in code page 1251
  g.SetCell(4, 4, longText + std::string(100, 'z'));
  g.SetCellColor(3, 3, kColorRed);
  g.SetColWidth(2, 150);
  g.SetRowHeight(3, 33);
  const std::string path = "table.oxl";
  std::string error;
  ASSERT_TRUE(SaveOxlFile(g, path, error)) << error;

  GridData back(31, 402, 1, 2);
  back.SetAutoHeaders(true);
  FormulaEngine engine(back);
  ASSERT_TRUE(LoadOxlFile(path, back, error)) << error;
  EXPECT_EQ(back.ColCount(), 6);
  EXPECT_EQ(back.RowCount(), 5);
  for (int c = 0; c < 6; ++c)
    for (int r = 0; r < 5; ++r) EXPECT_EQ(back.Cell(c, r), g.Cell(c, r)) << c << "," << r;
  EXPECT_EQ(back.CellColor(3, 3), kColorRed);
  EXPECT_EQ(back.CellColor(2, 3), kColorWhite);
  EXPECT_EQ(back.ColWidth(2), 150);
  EXPECT_EQ(back.RowHeight(3), 33);
  EXPECT_EQ(engine.DisplayText(2, 2), "6.5"); // the loaded formula is computed
}

TEST(OxlStream, SkipsWhatItDoesNotUse) {
  GridData g(1, 1, 0, 0);
  g.SetCell(0, 0, "x");
  std::string s = WriteOxlStream(g);
  // Insert, before "HasProp" of the cell, properties of every other VCL kind, and append an
  // unknown record and a foreign cell-properties block.
  const std::string extra = Ss("AList") + B({1, 2, 5, 6, 1, 'a', 0}) + Ss("ASet") + B({11}) + Ss("x") + B({0}) +
                            Ss("ABin") + B({10, 2, 0, 0, 0, 7, 7}) + Ss("ADouble") + B({21, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}) +
                            Ss("AExt") + B({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}) + Ss("AWide") +
                            B({18, 1, 0, 0, 0, 0x16, 0x04}) + Ss("AColl") + B({14, 1}) + Ss("P") + B({2, 1, 0}) +
                            B({2, 3, 1}) + B({0, 0}) + Ss("AIdent") + B({7}) + Ss("clRed") + Ss("ANil") + B({13});
  const size_t at = s.rfind(Ss("HasProp"));
  s.insert(at, extra);
  s += "TPF0" + Ss("TSomethingNew") + B({0}) + Ss("Prop") + B({4, 1, 2, 3, 4}) + B({0, 0});
  GridData back = Sentinel();
  std::string error;
  ASSERT_TRUE(ReadOxlStream(s, back, error)) << error;
  EXPECT_EQ(back.Cell(0, 0), "x");
}

TEST(OxlStream, DamagedStreamsAreRefusedAndChangeNothing) {
  GridData g(3, 2, 0, 0);
  g.SetCell(1, 1, "abc");
  const std::string good = WriteOxlStream(g);
  std::string error;
  // Every truncation, including those that end on a record boundary.
  for (size_t n = 0; n < good.size(); ++n) {
    GridData target = Sentinel();
    EXPECT_FALSE(ReadOxlStream(good.substr(0, n), target, error)) << n;
    ExpectSentinel(target);
  }
  auto patched = [&](const std::string &find, const std::string &with) {
    std::string s = good;
    const size_t p = s.find(find);
    EXPECT_NE(p, std::string::npos) << find;
    s.replace(p, find.size(), with);
    return s;
  };
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"unknown value tag", patched(Ss("FullGrid") + B({9}), Ss("FullGrid") + B({0x63}))},
      {"huge column count", patched(Ss("ColCount") + B({2, 3}), Ss("ColCount") + B({4, 0xFF, 0xFF, 0xFF, 0x7F}))},
      {"huge count of both", patched(Ss("RowCount") + B({2, 2}), Ss("RowCount") + B({4, 0, 0, 0, 0x40}))},
      {"negative count", patched(Ss("RowCount") + B({2, 2}), Ss("RowCount") + B({2, 0xFE}))},
      {"count as text", patched(Ss("ColCount") + B({2, 3}), Ss("ColCount") + B({6, 1, '3'}))},
      {"long string beyond the end", patched(Ss("Cell") + B({6, 3}) + "abc", Ss("Cell") + B({12, 0xFF, 0xFF, 0xFF, 0x7F}))},
      {"cell outside the table", patched(Ss("Col") + B({2, 1}) + Ss("Row") + B({2, 1}), Ss("Col") + B({2, 9}) + Ss("Row") + B({2, 1}))},
      {"bad widths", patched(Ss("ColWidths") + B({6, 8}) + "64,64,64", Ss("ColWidths") + B({6, 8}) + "64,x4,64")},
      {"no header record", good.substr(good.find("TPF0", 4))},
      {"signature", patched("TPF0", "TPF1")},
      {"foreign file", std::string("\x89PNG\r\n\x1a\n") + std::string(100, '\0')},
      {"trailing garbage", good + "xyz"},
  };
  for (const auto &c : cases) {
    GridData target = Sentinel();
    error.clear();
    EXPECT_FALSE(ReadOxlStream(c.bytes, target, error)) << c.what;
    EXPECT_NE(error.find("Файлът е повреден"), std::string::npos) << c.what << ": " << error;
    ExpectSentinel(target);
  }
  GridData target = Sentinel();
  EXPECT_FALSE(LoadOxlFile("no-such-file.oxl", target, error));
  EXPECT_EQ(error, "Файлът не може да бъде отворен: no-such-file.oxl\nфайлът или папката не съществува");
  ExpectSentinel(target);
}

namespace {

std::string Le32(uint32_t v) { return B({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
std::string IntProp(const std::string &name, uint32_t v) { return Ss(name) + B({4}) + Le32(v); }
std::string Header(uint32_t cols, uint32_t rows, const std::string &more = {}) {
  return "TPF0" + Ss("TGridPropIO") + B({0}) + IntProp("ColCount", cols) + IntProp("RowCount", rows) + more + B({0, 0});
}
std::string CellRecord(uint32_t col, uint32_t row, const std::string &text = "x") {
  return "TPF0" + Ss("TGridCellIO") + B({0}) + IntProp("Col", col) + IntProp("Row", row) + Ss("Cell") + B({6}) + Ss(text) +
         B({0, 0});
}
std::string ColourRecord(uint32_t colour) {
  return "TPF0" + Ss("TGridCellPropIO") + B({0}) + Ss("CellProperties") + B({10}) + Le32(4) + Le32(colour) + B({0, 0});
}
// A height for every one of n rows, as the writer lists them ("21,21,...").
std::string Heights(uint32_t n) {
  std::string list;
  list.reserve(3 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) list += i ? ",21" : "21";
  return Ss("RowHeights") + B({12}) + Le32(static_cast<uint32_t>(list.size())) + list;
}

// Reads bytes into the sentinel grid: the outcome, and the growth of the resident memory's peak
// (kB) and the time it took.
struct Outcome {
  bool read = false;
  std::string error;
  long peakKb = 0;
  long long ms = 0;
};
Outcome ReadMeasured(const std::string &bytes, GridData &target) {
  Outcome o;
  oxtest::ResetMemoryPeak();
  const long base = oxtest::StatusKb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  o.read = ReadOxlStream(bytes, target, o.error);
  o.ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  o.peakKb = oxtest::StatusKb("VmHWM:") - base;
  return o;
}

} // namespace

// Files of under 200 bytes that claim tables no file of that size describes (the writer lists a
// height for every row and a width for every column), or whose CellCount lies: refused as
// damaged, before anything is allocated, in no time and without memory worth the name, and the
// grid read into keeps what it had. (Before, 100,000,000 rows with one cell in the last row took
// 1.6 GB and seconds, and 1,000,000 columns were accepted.)
TEST(OxlStream, SmallFilesThatClaimHugeTablesAreRefusedBeforeTheyCostMemory) {
  const std::string oneCell = CellRecord(1, 99999999);
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"100,000,000 rows, one cell in the last row", Header(2, 100000000, IntProp("CellCount", 1)) + oneCell},
      {"the same cell in each of two columns", Header(3, 100000000, IntProp("CellCount", 2)) + oneCell + CellRecord(2, 99999999)},
      {"1,000,000 columns without cells", Header(1000000, 2, IntProp("CellCount", 0))},
      {"the widest table's columns without cells", Header(16385, 2, IntProp("CellCount", 0))},
      {"rows and columns at the integers' end", Header(0x7FFFFFFF, 0x7FFFFFFF, IntProp("CellCount", 1)) + CellRecord(5, 5)},
      {"CellCount far beyond its one cell", Header(3, 3, IntProp("CellCount", 0x7FFFFFFF)) + CellRecord(1, 1)},
      {"CellCount of more cells than the table has", Header(2, 2, IntProp("CellCount", 5)) + CellRecord(1, 1)},
      {"CellCount below its cells", Header(3, 3, IntProp("CellCount", 1)) + CellRecord(1, 1) + CellRecord(2, 2)},
      {"no CellCount, a record for every cell claimed", Header(3000, 3000) + CellRecord(1, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LT(c.bytes.size(), 200u);
    GridData target = Sentinel();
    const Outcome o = ReadMeasured(c.bytes, target);
    EXPECT_FALSE(o.read);
    EXPECT_NE(o.error.find("Файлът е повреден"), std::string::npos) << o.error;
    EXPECT_LT(o.peakKb, 32 * 1024);
    EXPECT_LT(o.ms, 5000);
    ExpectSentinel(target);
  }
}

// Within what a file describes, the program's own limits hold: at most 16,384 columns besides the
// fixed ones (written and read back at the limit, refused one beyond it, with a message that says
// so), and no more room for cells than the program's largest table takes (50,000,000 cells) unless
// the file is larger: one cell in the last of 1,000,000 rows in each of 51 columns, or a coloured
// cell in each of 201 columns, is refused before the room is taken; one such column reads.
TEST(OxlStream, TablesBeyondTheProgramsLimitsAreRefusedWithAMessage) {
  GridData widest(16385, 3, 1, 1);
  widest.SetCell(16384, 2, "last");
  const std::string written = WriteOxlStream(widest);
  GridData back(2, 2, 1, 1);
  std::string error;
  ASSERT_TRUE(ReadOxlStream(written, back, error)) << error;
  EXPECT_EQ(back.ColCount(), 16385);
  EXPECT_EQ(back.Cell(16384, 2), "last");
  GridData wider(16386, 3, 1, 1);
  wider.SetCell(16385, 2, "beyond");
  GridData target = Sentinel();
  EXPECT_FALSE(ReadOxlStream(WriteOxlStream(wider), target, error));
  EXPECT_EQ(error, "Таблицата може да има най-много 16384 колони, а файлът описва таблица с 16385 колони");
  ExpectSentinel(target);

  const uint32_t rows = 1000000;
  auto farCells = [&](int columns, bool coloured) {
    std::string s = Header(static_cast<uint32_t>(columns) + 1, rows, Heights(rows) + IntProp("CellCount", static_cast<uint32_t>(columns)));
    for (int c = 1; c <= columns; ++c) {
      s += CellRecord(static_cast<uint32_t>(c), coloured ? 1 : rows - 1);
      if (coloured) s.replace(s.size() - 2, 2, Ss("HasProp") + B({9, 0, 0}) + ColourRecord(0x0000FF));
    }
    return s;
  };
  struct Case {
    const char *what;
    std::string bytes;
    bool read;
  } cases[] = {
      {"51 columns down to the last row", farCells(51, false), false},
      {"one column down to the last row", farCells(1, false), true},
      {"201 columns with a coloured cell", farCells(201, true), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GridData into = Sentinel();
    const Outcome o = ReadMeasured(c.bytes, into);
    EXPECT_EQ(o.read, c.read) << o.error;
    if (c.read) continue;
    EXPECT_EQ(o.error, "Таблицата на файла би заела повече от 762 MB памет: клетките ѝ стигат до далечни редове на много колони");
    EXPECT_LT(o.peakKb, 64 * 1024);
    ExpectSentinel(into);
  }
}

// Widths and heights no larger than the program gives: one beyond the view's largest section (the
// row-number column 2,000,000,000 pixels wide, in a file of under 200 bytes that froze the view
// for a minute and took gigabytes), or sizes that add up beyond what the view can lay out, are
// refused as damaged and change nothing; the largest size reads. CheckOxlStream says of each
// file what the reader says, building nothing.
TEST(OxlStream, SizesBeyondWhatTheProgramGivesAreRefused) {
  const auto sized = [](int cols, int rows, const std::function<void(GridData &)> &set) {
    GridData g(cols, rows, 1, 2);
    set(g);
    return WriteOxlStream(g);
  };
  struct Case {
    const char *what;
    std::string bytes;
    bool read;
  } cases[] = {
      {"the row-number column 2,000,000,000 pixels wide", sized(2, 3, [](GridData &g) { g.SetColWidth(0, 2000000000); }), false},
      {"a row one pixel higher than the largest", sized(2, 3, [](GridData &g) { g.SetRowHeight(2, kMaxSectionSize + 1); }), false},
      {"a column and a row of the largest size",
       sized(2, 3,
             [](GridData &g) {
               g.SetColWidth(1, kMaxSectionSize);
               g.SetRowHeight(2, kMaxSectionSize);
             }),
       true},
      {"3,000 columns of 1,000,000 pixels",
       sized(3001, 3, [](GridData &g) { for (int c = 0; c < 3001; ++c) g.SetColWidth(c, 1000000); }), false},
      {"3,000 rows of 1,000,000 pixels",
       sized(2, 3001, [](GridData &g) { for (int r = 0; r < 3001; ++r) g.SetRowHeight(r, 1000000); }), false},
  };
  ASSERT_LT(cases[0].bytes.size(), 200u);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GridData target = Sentinel();
    std::string error, checked;
    EXPECT_EQ(ReadOxlStream(c.bytes, target, error), c.read) << error;
    EXPECT_EQ(CheckOxlStream(c.bytes, Sentinel(), checked), c.read);
    EXPECT_EQ(checked, error);
    if (c.read) {
      EXPECT_EQ(target.ColWidth(1), kMaxSectionSize);
      EXPECT_EQ(target.RowHeight(2), kMaxSectionSize);
      continue;
    }
    EXPECT_NE(error.find("Файлът е повреден"), std::string::npos) << error;
    EXPECT_NE(error.find("пиксела"), std::string::npos) << error;
    ExpectSentinel(target);
  }
}

// The bound on the room a file's cells may take holds for CheckOxlStream as for the reader: a
// sparse table beyond it (a cell far down in each of many columns) is refused by both, with the
// same reason, and one within it is read.
TEST(OxlStream, CheckingAStreamRefusesWhatTheReaderRefuses) {
  const long long bound = SetMaxStreamCells(100000);
  for (const int columns : {4, 12}) {
    SCOPED_TRACE(columns);
    GridData sparse(columns + 1, 20002, 1, 2);
    for (int c = 1; c <= columns; ++c)
      for (int r = 2; r < 20002; r += 1000) sparse.SetCell(c, r + c % 7, std::to_string(r));
    const std::string bytes = WriteOxlStream(sparse);
    GridData target = Sentinel();
    std::string error, checked;
    const bool read = ReadOxlStream(bytes, target, error);
    EXPECT_EQ(read, columns * 20000 <= 100000) << error;
    EXPECT_EQ(CheckOxlStream(bytes, Sentinel(), checked), read);
    EXPECT_EQ(checked, error);
    if (!read) ExpectSentinel(target);
  }
  SetMaxStreamCells(bound);
}

TEST(CsvStream, RoundTripOfOwnFiles) {
  GridData g(4, 4, 1, 2);
  g.SetAutoHeaders(true);
  g.SetCell(1, 1, "Име1;n;d;");
  g.SetCell(1, 2, "1,5");
  g.SetCell(2, 2, "a \"quoted\" text");
  g.SetCell(3, 2, "two\r\nlines");
  g.SetCell(2, 3, " padded ");
  g.SetCell(3, 3, "=SUM(A1:A2)");
  const std::string text = WriteCsvText(g);
  EXPECT_EQ(text.substr(0, 9), ",A,B,C\r\n,");
  GridData back(31, 402, 1, 2);
  std::string error;
  ASSERT_TRUE(ReadCsvText(text, back, error)) << error;
  EXPECT_EQ(back.ColCount(), 4);
  EXPECT_EQ(back.RowCount(), 4);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_EQ(back.Cell(c, r), g.Cell(c, r)) << c << "," << r;
}

// What the program writes reads back unchanged, also texts whose code page 1251 bytes happen to
// be UTF-8; a table 1251 can hold is still written in 1251.
TEST(CsvStream, TextsReadBackUnchanged) {
  for (const char *text : {"Г—", "п»їначало", "日本", "Иван"}) {
    GridData g(3, 2, 1, 1);
    g.SetCell(1, 1, text);
    g.SetCell(2, 1, "Име");
    GridData back(1, 1, 1, 1);
    std::string error;
    ASSERT_TRUE(ReadCsvText(WriteCsvText(g), back, error)) << error;
    EXPECT_EQ(back.Cell(1, 1), text);
    EXPECT_EQ(back.Cell(2, 1), "Име");
  }
  GridData plain(2, 1, 0, 0);
  plain.SetCell(0, 0, "Име");
  EXPECT_EQ(WriteCsvText(plain), "\xC8\xEC\xE5,\r\n");
}

TEST(CsvStream, FilesOfOtherPrograms) {
  const CsvCase cases[] = {
      {"UTF-8 with BOM, semicolons, CRLF", "\xEF\xBB\xBFИме;Тегло\r\n\"Иван; Петров\";72,5\r\n",
       {{"Име", "Тегло"}, {"Иван; Петров", "72,5"}}},
      {"LF only, no final line break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"quoted line breaks and quotes", "\"x\ny\",\"say \"\"hi\"\"\"\n1,2\n", {{"x\ny", "say \"hi\""}, {"1", "2"}}},
      {"code page 1251", "\xC8\xEC\xE5,2\r\n", {{"Име", "2"}}},
      {"UTF-8 without BOM", "Име,2\n", {{"Име", "2"}}},
      {"ragged rows and empty fields", "a,,c\nd\n", {{"a", "", "c"}, {"d", "", ""}}},
      {"tab separated", "a\tb,c\n", {{"a", "b,c"}}},
  };
  for (const CsvCase &c : cases) ExpectCsvCells(c);
  GridData target = Sentinel();
  std::string error;
  EXPECT_FALSE(ReadCsvText(std::string("PK\x03\x04\0\0", 6), target, error));
  ExpectSentinel(target);
}

// The separator is the one that splits the first lines most consistently (quotes respected): a
// ";" or a TAB in the text of a comma CSV does not split it, a decimal comma in a ";" CSV does
// not either; between separators that split them equally well the one that cuts no quoted text
// wins, then the one that leaves numbers whole, then the one not followed by blanks and a word,
// then the first line decides.
TEST(CsvStream, SeparatorSplitsTheFirstLinesConsistently) {
  const CsvCase cases[] = {
      {"\";\" in a name of a comma CSV", "id,comment; note\n1,hello\n", {{"id", "comment; note"}, {"1", "hello"}}},
      {"\";\" in texts further down", "id,note\n1,a; b\n2,c\n", {{"id", "note"}, {"1", "a; b"}, {"2", "c"}}},
      {"TAB in a name of a comma CSV", "a,b\tc\n1,2\n3,4\n", {{"a", "b\tc"}, {"1", "2"}, {"3", "4"}}},
      {"decimal commas in a \";\" CSV", "x;y\n1,5;2,25\n3,5;4\n", {{"x", "y"}, {"1,5", "2,25"}, {"3,5", "4"}}},
      {"\";\" CSV, a comma in the names", "Тегло, кг;Ръст\n72;180\n", {{"Тегло, кг", "Ръст"}, {"72", "180"}}},
      {"quoted separators do not count", "name;value\n\"a,b\";1\n\"c,d,e\";2\n",
       {{"name", "value"}, {"a,b", "1"}, {"c,d,e", "2"}}},
      {"a quoted line break", "\"x;\ny\",2\n3,4\n", {{"x;\ny", "2"}, {"3", "4"}}},
      {"blank lines do not count", "a,b;c\n\n1,2\n\n3,4\n", {{"a", "b;c"}, {"", ""}, {"1", "2"}, {"", ""}, {"3", "4"}}},
      {"a tie keeps \";\"", "a,b;c\n1,2;3\n", {{"a,b", "c"}, {"1,2", "3"}}},
      // Every line holds one "; " of a text: both split the lines alike; ";" followed by a blank
      // is the text's punctuation.
      {"\"; \" in the text of every line", "id,comment; note\n1,ok; fine\n2,bad; worse\n",
       {{"id", "comment; note"}, {"1", "ok; fine"}, {"2", "bad; worse"}}},
      {"\", \" in the text of every line of a \";\" CSV", "id;note, more\n1;a, b\n",
       {{"id", "note, more"}, {"1", "a, b"}}},
      // Header-less tables of decimal commas: "," splits every line as evenly as ";" or TAB,
      // but leaves pieces that are no numbers ("5; 2"); a blank before a number is layout.
      {"decimal commas, \"; \" between them", "1,5; 2,3; 4,1\n1,5; 2,3; 4,1\n1,5; 2,3; 4,1\n",
       {{"1,5", " 2,3", " 4,1"}, {"1,5", " 2,3", " 4,1"}, {"1,5", " 2,3", " 4,1"}}},
      {"decimal commas, \";\" between them", "1,5;2,3\n-0,25;7\n", {{"1,5", "2,3"}, {"-0,25", "7"}}},
      {"decimal commas, \"; \" between two", "1,5; 2,3\n3,5; 4,25\n", {{"1,5", " 2,3"}, {"3,5", " 4,25"}}},
      {"decimal commas, TAB and blanks between them", "1,5\t 2,3\n3,5\t 4,25\n",
       {{"1,5", " 2,3"}, {"3,5", " 4,25"}}},
      {"a comma CSV of numbers with \"; \" in a text", "1,2,a; b\n3,4,c; d\n", {{"1", "2", "a; b"}, {"3", "4", "c; d"}}},
      // The ";" of a quoted text splits the line as evenly, into more numbers, but cuts the
      // quoted text in two: a program's own CSV keeps its ",".
      {"a quoted \";\" among numbers", "x,\"y;1;2\"\n", {{"x", "y;1;2"}}},
      {"quoted texts that end in \";\"", "\"a;1\",\"b;2;\"\n", {{"a;1", "b;2;"}}},
      {"a tie keeps TAB", "a\tb,c\n", {{"a", "b,c"}}},
      // A quoted field that begins with a blank is a program's cell, not punctuation: the comma
      // of the system's own CSV stays the separator though an unquoted ";" splits the line alike.
      {"a quoted blank is a cell", "x,\" y\",\"p;q\"\n", {{"x", " y", "p;q"}}},
      {"a tie with \";\" inside quotes only", "\"a\",\"p;q\"\n", {{"a", "p;q"}}},
      {"ragged \";\" rows", "a;b;c\n1;2\n3;4;5\n", {{"a", "b", "c"}, {"1", "2", ""}, {"3", "4", "5"}}},
      {"one column", "x\n1\n2\n", {{"x"}, {"1"}, {"2"}}},
      // A column exported under a decimal comma: its name has no separator and each line is one
      // number, which "," would cut into its whole and decimal parts.
      {"one column of decimal commas", "Размер\r\n12,5\r\n12,7\r\n12,6\r\n", {{"Размер"}, {"12,5"}, {"12,7"}, {"12,6"}}},
      {"one column, some whole numbers", "x\n-0,25\n3\n\n1,5\n", {{"x"}, {"-0,25"}, {"3"}, {""}, {"1,5"}}},
      {"a name over lines of three numbers", "x\n1,2,3\n4,5,6\n", {{"x", "", ""}, {"1", "2", "3"}, {"4", "5", "6"}}},
  };
  for (const CsvCase &c : cases) ExpectCsvCells(c);
}

// A first line of N separators over N short lines would make an (N+1)^2 table of a few
// kilobytes: refused with the reason, the target untouched. Ragged tables that the file fills
// reasonably still open.
TEST(CsvStream, RaggedRowsAreSizedByTheFile) {
  std::string ragged(16000, ',');
  ragged += "\n";
  for (int i = 0; i < 16000; ++i) ragged += "1\n";
  GridData target = Sentinel();
  std::string error;
  EXPECT_FALSE(ReadCsvText(ragged, target, error));
  ExpectSentinel(target);
  EXPECT_NE(error.find("16001 колони и 16001 реда"), std::string::npos) << error;

  std::string fine(50, ';');
  fine += "\n";
  for (int i = 0; i < 2000; ++i) fine += "x\n";
  GridData g(1, 1, 0, 0);
  ASSERT_TRUE(ReadCsvText(fine, g, error)) << error;
  EXPECT_EQ(g.ColCount(), 51);
  EXPECT_EQ(g.RowCount(), 2001);
  EXPECT_EQ(g.Cell(0, 2000), "x");
}

// A row longer than the fixed columns and kMaxTextColumns more is cut there with a notice that
// counts the fields dropped (a row's closing separator not among them); the fields kept are all
// read, and the table is as wide as the widest kept row.
TEST(CsvStream, RowsBeyondTheWidestTableAreCutWithANotice) {
  const int limit = 1 + static_cast<int>(kMaxTextColumns); // the grid below has one fixed column
  auto row = [](int n, char sep) {
    std::string line;
    for (int i = 0; i < n; ++i) line += (i ? std::string(1, sep) : std::string()) + "f" + std::to_string(i);
    return line;
  };
  struct Case {
    std::string text;
    int cols;
    const char *notice;
  } cases[] = {
      {row(limit, ',') + "\n", limit, ""},
      {row(limit, ',') + ",\n", limit, ""},
      {row(limit + 3, ',') + "\r\n" + row(2, ',') + "\r\n" + row(limit + 1, ',') + ",\r\n", limit,
       "Таблицата може да има най-много 16384 колони: 2 реда на файла са по-дълги и 4 полета от тях не са прочетени."},
      {std::string(10 * limit, ';') + "\n1;2\n", limit,
       "Таблицата може да има най-много 16384 колони: 1 ред на файла е по-дълъг и 147465 полета от него не са прочетени."},
  };
  for (const Case &c : cases) {
    GridData g(2, 2, 1, 0);
    std::string error, notice = "stale";
    ASSERT_TRUE(ReadCsvText(c.text, g, error, &notice)) << error;
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(g.ColCount(), c.cols);
    if (c.text[0] == 'f') {
      EXPECT_EQ(g.Cell(limit - 1, 0), "f" + std::to_string(limit - 1));
    }
  }
}

namespace {

// The splitting rules read as plainly as they are stated: a quote opening a field reads up to
// its closing quote ("" one quote; text after it kept up to the separator), an unclosed quote
// is an ordinary character, CR LF, LF and CR end a line, a final line break makes no row.
std::vector<std::vector<std::string>> PlainSplit(const std::string &t, char sep) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool any = false;
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"' && field.empty()) {
      std::string q;
      size_t j = i + 1;
      bool closed = false;
      for (; j < t.size(); ++j) {
        if (t[j] != '"') {
          q += t[j];
        } else if (j + 1 < t.size() && t[j + 1] == '"') {
          q += '"';
          ++j;
        } else {
          closed = true;
          break;
        }
      }
      if (closed) {
        field = q;
        i = j + 1;
        any = true;
        while (i < t.size() && t[i] != sep && t[i] != '\r' && t[i] != '\n') field += t[i++];
        continue;
      }
    }
    if (c == sep) {
      row.push_back(field);
      field.clear();
      any = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
      any = false;
      i += (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      any = true;
      ++i;
    }
  }
  if (any || !field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

} // namespace

// The fast split (which does not look for a closing quote past a quote found unclosed) gives
// the rows of the plain reading, on texts made of quotes, separators and line ends.
TEST(DelimitedText, SplitAsTheRulesReadUnclosedQuotesIncluded) {
  std::vector<std::string> texts = {"\"a,\"\"b", "\"a\"\"b\n\"\"c", "\"u\n\"\"\",v", "\"\"\"", "a,\"b\"c,d\r\n\r\n", ",", "\"\n\"\"\"\"x\"y"};
  uint32_t seed = 12345;
  for (int k = 0; k < 3000; ++k) {
    std::string t;
    const int n = static_cast<int>(seed % 24);
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      t += ",\"\"\"a\r\n"[(seed >> 16) % 7];
    }
    seed = seed * 1103515245u + 12345u;
    texts.push_back(t);
  }
  for (const std::string &t : texts) {
    const auto plain = PlainSplit(t, ',');
    ASSERT_EQ(SplitDelimitedText(t, ','), plain) << t;
    // A sink that says stop ends the scan.
    size_t fields = 0, calls = 0;
    for (const auto &row : plain) fields += row.size();
    ScanDelimitedText(t, ',', [&](size_t, size_t, std::string_view, size_t) { return ++calls < 3; });
    EXPECT_EQ(calls, std::min<size_t>(fields, 3)) << t;
  }
}

TEST(TextStreams, HtmlAndAscii) {
  GridData g(3, 2, 1, 1);
  g.SetCell(1, 0, "Име");
  g.SetCell(2, 0, "b");
  g.SetCell(1, 1, "<x&y>");
  g.SetCell(2, 1, "12345");
  const std::string html = Cp1251ToUtf8Text(WriteHtmlText(g));
  EXPECT_NE(html.find("charset=windows-1251"), std::string::npos);
  EXPECT_NE(html.find("<tr><th></th><th>Име</th><th>b</th></tr>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th></th><td>&lt;x&amp;y&gt;</td><td>12345</td></tr>"), std::string::npos);
  EXPECT_EQ(Cp1251ToUtf8Text(WriteAsciiText(g)), " Име   b\r\n <x&y> 12345\r\n");
  std::string error;
  EXPECT_TRUE(SaveHtmlFile(g, "t.htm", error));
  EXPECT_EQ(ReadFile("t.htm"), WriteHtmlText(g));
  EXPECT_FALSE(SaveAsciiFile(g, "no/such/folder/t.asc", error));
  EXPECT_EQ(error, "Грешка при записването на файла: no/such/folder/t.asc\nфайлът или папката не съществува");
}

TEST(XmlStream, ReadsTheTableFormat) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                          "<table cols=\"4\">\n"
                          " <row><cell>A</cell><cell>\xC8\xEC\xE5</cell></row>\n"
                          " <row><cell col=\"2\">x &amp; y</cell><note>ignored</note></row>\n"
                          " <row index=\"4\"><cell>last</cell></row>\n"
                          "</table>\n";
  GridData g(1, 1, 0, 0);
  std::string error;
  ASSERT_TRUE(ReadXmlText(xml, g, error)) << error;
  EXPECT_EQ(g.ColCount(), 4);
  EXPECT_EQ(g.RowCount(), 5);
  EXPECT_EQ(g.Cell(1, 0), "Име");
  EXPECT_EQ(g.Cell(2, 1), "x & y");
  EXPECT_EQ(g.Cell(0, 4), "last");

  struct Case {
    const char *what;
    std::string bytes;
  } bad[] = {
      {"not XML", "just text"},
      {"unclosed", "<table><row><cell>1</cell>"},
      {"other root", "<html><row/></html>"},
      {"huge declared size", "<table cols=\"100000\" rows=\"100000\"/>"},
      {"huge index", "<table><row index=\"99999999999\"><cell>1</cell></row></table>"},
      {"entity bomb", "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
                      "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                      "<table><row><cell>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</cell></row></table>"},
  };
  for (const auto &c : bad) {
    GridData target = Sentinel();
    EXPECT_FALSE(ReadXmlText(c.bytes, target, error)) << c.what;
    ExpectSentinel(target);
  }
}
