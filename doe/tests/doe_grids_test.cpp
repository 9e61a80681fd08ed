// The design grids: design files written and read back in the three formats (and failures
// reported), shuffling keeps the set of runs, the transfer into the first free block of a data
// table with its undo step, and natural proportions from pseudo-components.
#include "DoeGrids.h"

#include "GridStreams.h"
#include "SysUtils.h"
#include "datatable.h"
#include "oxtest.h"
#include "shellhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

oxgrid::GridData DesignGrid(const TDataMatrix &design, const TStringsVector &names) {
  oxgrid::GridData g(5, 5, 1, 2);
  WriteDesign(design, names, g);
  return g;
}

const TDataMatrix kDesign = {{-1, -1, 0.125}, {1, -1, 2.5}, {-1, 1, 1e-7}, {1, 1, -3.75}};
const TStringsVector kNames = {"x1", "Температура", "x3"};

TEST(DoeGrids, DesignFilesRoundTripInEveryFormat) {
  const oxgrid::GridData g = DesignGrid(kDesign, kNames);
  struct Case {
    int filter;
    std::string typed, saved;
  };
  const std::string dir = oxtest::TempRoot() + "/";
  for (const Case &c : {Case{1, "plan", "plan.csv"}, Case{1, "plan.CSV", "plan.CSV.csv"}, Case{2, "plan", "plan.oxl"},
                        Case{3, "plan.txt", "plan.txt"}}) {
    std::string saved, error;
    ASSERT_TRUE(SaveDesignFile(g, dir + c.typed, c.filter, saved, error)) << error;
    EXPECT_EQ(saved, dir + c.saved);
    oxgrid::GridData back(5, 5, 1, 2);
    ASSERT_TRUE(LoadDesignFile(saved, back, error)) << error;
    TDataMatrix d;
    TStringsVector names;
    std::string message;
    if (c.filter == 3) {
      // A text file holds every cell, header rows and run numbers included, and every line is read
      // back as a run from the first data cell: the design sits two rows and one column further.
      EXPECT_EQ(back.Cell(2, 2), "");
      EXPECT_EQ(back.Cell(3, 3), "Температура");
      EXPECT_EQ(back.Cell(1, 4), "1");
      EXPECT_EQ(back.Cell(2, 4), "-1");
      EXPECT_EQ(back.Cell(3, 4), "-1");
      EXPECT_EQ(back.Cell(4, 7), "-3.75");
      continue;
    }
    ASSERT_TRUE(ReadDesign(back, d, names, message)) << message;
    EXPECT_EQ(d, kDesign) << c.saved;
    EXPECT_EQ(names, kNames) << c.saved;
  }
}

TEST(DoeGrids, FileFailuresAreReportedAndLeaveTheGridAlone) {
  oxgrid::GridData g = DesignGrid(kDesign, kNames);
  std::string saved, error;
  EXPECT_FALSE(SaveDesignFile(g, oxtest::TempRoot() + "/no/such/folder/plan", 2, saved, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(LoadDesignFile(oxtest::TempRoot() + "/missing.oxl", g, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(LoadDesignFile(oxtest::TempRoot() + "/missing.txt", g, error));
  EXPECT_FALSE(error.empty());
  TDataMatrix d;
  TStringsVector names;
  std::string message;
  ASSERT_TRUE(ReadDesign(g, d, names, message));
  EXPECT_EQ(d, kDesign);
}

TEST(DoeGrids, LoadingADataDocumentKeepsBareNames) {
  oxgrid::GridData g = DesignGrid(kDesign, {"a;n;d;", "b;p", "c"});
  std::string saved, error;
  ASSERT_TRUE(SaveDesignFile(g, oxtest::TempRoot() + "/doc", 2, saved, error));
  oxgrid::GridData back(5, 5, 1, 2);
  ASSERT_TRUE(LoadDesignFile(saved, back, error));
  EXPECT_EQ(back.Cell(1, 1), "a");
  EXPECT_EQ(back.Cell(2, 1), "b");
  EXPECT_EQ(back.Cell(3, 1), "c");
}

// A data window's document keeps its row labels to itself: opened in a design grid, its runs are
// numbered by their places, as the design window numbers the runs it makes. A design's own file
// keeps the numbers it holds (shuffled runs keep theirs).
TEST(DoeGrids, RunsOfADataWindowsDocumentAreNumbered) {
  const std::string dir = oxtest::TempRoot() + "/";
  oxgrid::GridData table(4, 10, 1, 2);
  table.SetAutoHeaders(true);
  for (int r = 0; r < 5; ++r) {
    table.SetCell(1, r + 2, vcl::FloatToStr(r));
    table.SetCell(2, r + 2, vcl::FloatToStr(10 * r));
  }
  table.SetCell(3, 6, "7");
  std::string error;
  ASSERT_TRUE(oxgrid::SaveOxlFile(table, dir + "table.oxl", error)) << error;
  oxgrid::GridData shuffled = DesignGrid(kDesign, kNames);
  ShuffleRuns(shuffled, 7);
  std::vector<std::string> order;
  for (int r = 2; r < 6; ++r) order.push_back(shuffled.Cell(0, r));
  ASSERT_NE(order, (std::vector<std::string>{"1", "2", "3", "4"}));
  std::string saved;
  ASSERT_TRUE(SaveDesignFile(shuffled, dir + "shuffled", 2, saved, error)) << error;

  oxgrid::GridData back(5, 5, 1, 2);
  ASSERT_TRUE(LoadDesignFile(dir + "table.oxl", back, error)) << error;
  for (int r = 2; r < 7; ++r) EXPECT_EQ(back.Cell(0, r), std::to_string(r - 1)) << r;
  EXPECT_EQ(back.Cell(0, 7), "");
  EXPECT_EQ(back.Cell(2, 4), "20");
  ASSERT_TRUE(LoadDesignFile(saved, back, error)) << error;
  for (int r = 2; r < 6; ++r) EXPECT_EQ(back.Cell(0, r), order[static_cast<size_t>(r - 2)]) << r;
}

TEST(DoeGrids, ReadingRefusesEmptyAndNonNumericGrids) {
  oxgrid::GridData empty(5, 5, 1, 2);
  TDataMatrix d;
  TStringsVector names;
  std::string message;
  EXPECT_FALSE(ReadDesign(empty, d, names, message));
  EXPECT_EQ(message, DoeEmptyPreviewMessage);
  oxgrid::GridData g = DesignGrid(kDesign, kNames);
  g.SetCell(2, 3, "abc");
  EXPECT_FALSE(ReadDesign(g, d, names, message));
  EXPECT_EQ(message, DoeNonNumericMessage);
}

TEST(DoeGrids, ShuffleKeepsEveryRunWithItsNumber) {
  TDataMatrix big;
  for (int i = 0; i < 30; ++i) big.push_back({static_cast<double>(i), static_cast<double>(i * i)});
  oxgrid::GridData g = DesignGrid(big, {"a", "b"});
  ShuffleRuns(g, 5);
  std::set<std::string> seen;
  bool moved = false;
  for (int r = 2; r < 32; ++r) {
    const int run = std::stoi(g.Cell(0, r));
    EXPECT_EQ(g.Cell(1, r), std::to_string(run - 1)); // the run number travels with its run
    EXPECT_EQ(g.Cell(2, r), std::to_string((run - 1) * (run - 1)));
    seen.insert(g.Cell(0, r));
    moved = moved || run != r - 1;
  }
  EXPECT_EQ(seen.size(), 30u);
  EXPECT_TRUE(moved);
  EXPECT_EQ(g.Cell(1, 1), "a");
}

TEST(DoeGrids, UnmarkingAColumnKeepsTheCellsOfAMarkedRow) {
  oxgrid::GridData g = DesignGrid({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {"a", "b", "c"});
  MarkColumnNotUsed(g, 2, true);
  MarkRowNotUsed(g, 3, true);
  MarkColumnNotUsed(g, 2, false);
  EXPECT_EQ(g.CellColor(2, 3), oxgrid::kColorRed); // the marked row keeps its cell
  EXPECT_EQ(g.CellColor(2, 2), oxgrid::kColorWhite);
  EXPECT_EQ(g.CellColor(2, 4), oxgrid::kColorWhite);
  MarkRowNotUsed(g, 3, false);
  EXPECT_EQ(RowColourShare(g, 3, oxgrid::kColorRed), 0.0);
}

// A data window stand-in: the table and the recorded undo steps.
class FakeDataWindow : public IDataWriteTarget {
public:
  ox::TDataTable table{6, 12};
  std::vector<std::string> undo;
  std::vector<std::array<int, 4>> blocks;
  bool marked = false;
  ox::TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override {
    undo.push_back(action);
    blocks.push_back({a, b, c, d});
  }
  void SetFixedText() override { table.SetFixedText(); }
  void MarkChangedAndRefresh() override { marked = true; }
};

TEST(DoeGrids, TransferGoesIntoTheFirstFreeBlockWithOneUndoStep) {
  FakeDataWindow w;
  oxgrid::GridData &g = w.table.Grid();
  for (int r = 2; r < 10; ++r) {
    g.SetCell(1, r, "1");
    g.SetCell(2, r, "2");
  }
  g.SetCell(3, 11, "below the design"); // row 10 of data: outside an 8-run block
  TDataMatrix design(8, TDataVector{0.5, -1, 2});
  for (int r = 0; r < 8; ++r) design[r][2] = 2 + r / 3.0 - r * 1e-12;
  const int p = FindFreeColumn(w, 8, 3);
  EXPECT_EQ(p, 3);
  ASSERT_TRUE(TransferDesign(design, {"A", "B", "C"}, w, p));
  ASSERT_EQ(w.undo, (std::vector<std::string>{"План на експеримента"}));
  // The undo block starts at row 0, so the names and descriptors come back with the cells.
  EXPECT_EQ(w.blocks[0], (std::array<int, 4>{0, 9, 3, 5}));
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(g.Cell(3 + j, 2 + r), FloatToStrExact(design[r][j])) << r << "," << j;
  // The shortest text of the very value (15 digits would give 2.33333333333233, another number).
  EXPECT_EQ(g.Cell(5, 3), "2.3333333333323334");

  // From the preview it was read from: texts in the general format are copied, the others (as a
  // user may type them) converted; the table is the one the values alone give.
  oxgrid::GridData preview = DesignGrid(design, {"A", "B", "C"});
  preview.SetCell(1, 2, "0.50");
  preview.SetCell(2, 3, " -1");
  preview.SetCell(3, 4, "2,6666666666656");
  preview.SetCell(3, 5, "3e0");
  TDataMatrix read;
  TStringsVector readNames;
  std::string message;
  ASSERT_TRUE(ReadDesign(preview, read, readNames, message)) << message;
  FakeDataWindow copied;
  ASSERT_TRUE(TransferDesign(read, readNames, copied, 3, &preview));
  for (int r = 0; r < 8; ++r)
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(copied.table.Grid().Cell(3 + j, 2 + r), vcl::FloatToStr(read[r][j])) << r << "," << j;
  EXPECT_EQ(copied.table.Grid().Cell(3, 2), "0.5");
  EXPECT_EQ(copied.table.Grid().Cell(5, 4), "2.6666666666656");
  EXPECT_EQ(copied.table.Grid().Cell(5, 5), "3");
  EXPECT_TRUE(w.marked);
  EXPECT_EQ(g.Cell(3, 1), "A");
  EXPECT_EQ(w.table.ColumnDescriptors[5], "C;n");
  EXPECT_EQ(g.Cell(4, 9), "-1");
  EXPECT_GE(g.ColCount(), 6);

  // A taller design does not fit over the text in row 10 of column 3: the block moves right and
  // the table grows.
  TDataMatrix tall(10, TDataVector{1, 2, 3});
  EXPECT_EQ(FindFreeColumn(w, 10, 3), 6);
  EXPECT_GE(w.table.Grid().ColCount(), 9);
  EXPECT_FALSE(TransferDesign(tall, {}, w, 0)); // a start column below 1 writes nothing
  EXPECT_EQ(w.undo.size(), 1u);
}

TEST(DoeGrids, PseudoComponentsToNaturalProportions) {
  const TDataMatrix vertices = {{1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 0.6}};
  TDataMatrix natural;
  std::string message;
  ASSERT_TRUE(PseudoToNatural(vertices, {{0.5, 0.5, 0}, {0, 0, 1}}, natural, message)) << message;
  EXPECT_EQ(natural, (TDataMatrix{{0.5, 0.5, 0}, {0.2, 0.2, 0.6}}));
  EXPECT_FALSE(PseudoToNatural({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0}}, {{1, 0, 0}}, natural, message));
  EXPECT_NE(message.find("(4)"), std::string::npos);
  EXPECT_FALSE(PseudoToNatural({{1, 0}, {0, 1}}, {{1, 0, 0}}, natural, message));
  EXPECT_EQ(message, "Върховете на симплекса имат различен брой координати от броя на променливите");
  EXPECT_FALSE(PseudoToNatural({{0.5, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}}, natural, message));
  EXPECT_EQ(message, "Сумата от координатите на върховете на зададения симплекс е различна от 1");
}

} // namespace
