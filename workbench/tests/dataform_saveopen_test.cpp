// What the data window saves, it opens again whole, in every format it reads; a save that its
// reader would refuse is refused at the save with a message, the file as it was. Tables are
// generated (texts with special characters, dense and sparse, names, kinds and levels, widths
// and heights), and a few cases are named: a sparse table beyond the room an .oxl may claim, a
// NUL character, and a design column named with a ";".
#include "Cp1251.h"
#include "DoeGrids.h"
#include "GridStreams.h"
#include "SysUtils.h"
#include "datadocs.h"
#include "dataform_support.h"
#include "edittools.h"
#include "oxtest.h"
#include "shellhost.h"
#include "undo.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dataform_saveopen_test {

using ox::TDataTable;

std::string At(const std::string &name) { return oxtest::TempRoot() + "/" + name; }

// A cell outside the grid reads empty.
std::string CellOf(const TDataTable &t, int col, int row) {
  return col < t.Odata.ColCount() && row < t.Odata.RowCount() ? t.Odata.Cell(col, row) : std::string();
}

// The bound on the room an .oxl's cells may claim, made small for the life of the object (so that
// a table beyond it costs megabytes, not gigabytes).
struct SmallStreamBound {
  explicit SmallStreamBound(long long cells) : old(oxgrid::SetMaxStreamCells(cells)) {}
  ~SmallStreamBound() { oxgrid::SetMaxStreamCells(old); }
  long long old;
};

// Pieces of cell texts: numbers, Cyrillic, characters that code page 1251 lacks, separators of
// every format, quotes, a descriptor-like text, formulas. No piece begins or ends with a blank
// (the text formats keep a cell trimmed); a text is one to three pieces.
const std::vector<std::string> kPieces = {
    "3.25", "-1e-9", "42", "Тегло", "втора, нощна", "σ = 0.5", "m²", "中文", "😀", "\"quoted\"", "a\"b", "kg;m",
    "x;n;d;", "a,b", "a\tb", "a\r\nb", "a\rb", "a\nb", "'", "=1+2", "=A3*2", "\xC2\x98", "Име", "#", "€ и №"};
const std::vector<std::string> kNames = {"Тегло", "Смяна", "y", "model1", "Mr. Smith", "a, b", "\"q\"", "σ", "T (°C)"};

// A table of generated texts: seed decides its width (at least a new table's), dense or sparse
// rows (a few cells down to row 5,000), names, kinds and levels, widths and heights.
TDataTable *Generate(std::mt19937 &rng, bool sparse, bool nul) {
  auto *t = new TDataTable;
  auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
  const int cols = 31 + static_cast<int>(pick(20)), rows = sparse ? 2000 + static_cast<int>(pick(3000)) : 402 + static_cast<int>(pick(200));
  t->Odata.SetColCount(cols);
  t->Odata.SetRowCount(rows);
  t->GrowDescriptors();
  t->SetFixedText();
  auto text = [&] {
    std::string s;
    for (size_t k = 0, n = 1 + pick(3); k < n; ++k) s += kPieces[pick(kPieces.size())];
    return s;
  };
  const int filled = 1 + static_cast<int>(pick(static_cast<size_t>(cols - 1)));
  for (int c = 1; c <= filled; ++c) {
    if (pick(3) == 0) {
      const char *kinds[] = {"n", "d", "p", "m"};
      const std::string kind = kinds[pick(4)];
      std::string d = kNames[pick(kNames.size())] + std::to_string(c) + ";" + kind + ";d;";
      if (kind == "p") d += "первая;втора";
      t->ColumnDescriptors[c] = d;
    }
    if (pick(4) == 0) t->Odata.SetColWidth(c, static_cast<int>(pick(3000)));
    if (sparse) {
      for (size_t k = 0, n = pick(6); k < n; ++k) t->Odata.SetCell(c, 2 + static_cast<int>(pick(static_cast<size_t>(rows - 2))), text());
    } else {
      const int last = 2 + static_cast<int>(pick(static_cast<size_t>(rows - 2)));
      for (int r = 2; r <= last; ++r)
        if (pick(4) != 0) t->Odata.SetCell(c, r, text());
    }
  }
  for (size_t k = 0, n = pick(20); k < n; ++k) t->Odata.SetRowHeight(2 + static_cast<int>(pick(static_cast<size_t>(rows - 2))), static_cast<int>(pick(300)));
  if (nul) t->Odata.SetCell(1 + static_cast<int>(pick(static_cast<size_t>(filled))), 2 + static_cast<int>(pick(100)), std::string("x\0y", 3));
  t->ShowNames();
  t->RefreshUsedRange();
  t->Changed = true;
  return t;
}

// Whether u holds what a save of t as ext keeps: .oxl and .csv every cell and descriptor (.oxl
// widths and heights too), .oxt the trimmed texts and the descriptors, .xls the trimmed texts of
// the data rows, .txt their values. "" when it does, else the first difference.
std::string Difference(const TDataTable &t, const TDataTable &u, const std::string &ext) {
  const bool names = ext == ".oxl" || ext == ".oxt" || ext == ".csv";
  const oxgrid::GridData &g = t.Odata;
  for (int c = 1; c < g.ColCount(); ++c) {
    if (names && t.Descriptor(c) != u.Descriptor(c))
      return "descriptor of column " + std::to_string(c) + ": " + t.Descriptor(c) + " / " + u.Descriptor(c);
    if (ext == ".oxl" && g.ColWidth(c) != u.Odata.ColWidth(c)) return "width of column " + std::to_string(c);
    for (int r = TDataTable::kFixedRows; r < g.RowCount(); ++r) {
      std::string want = ext == ".txt" ? ox::GetCellValueText(g, c, r) : g.Cell(c, r);
      if (ext != ".oxl" && ext != ".csv") want = ox::TrimText(want);
      if (CellOf(u, c, r) != want) return "cell (" + std::to_string(c) + ", " + std::to_string(r) + "): " + want + " / " + CellOf(u, c, r);
    }
  }
  if (ext == ".oxl")
    for (int r = 0; r < g.RowCount(); ++r)
      if (g.RowHeight(r) != u.Odata.RowHeight(r)) return "height of row " + std::to_string(r);
  return "";
}

// The table of a design's transfer.
struct TransferTarget : IDataWriteTarget {
  TransferTarget(TDataTable &t, ox::TUndoStore &u) : table(t), undo(u) {}
  TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override { undo.StoreUndoInfo(table, action, a, b, c, d); }
  void SetFixedText() override { table.SetFixedText(); }
  void MarkChangedAndRefresh() override { table.Changed = true; }
  TDataTable &table;
  ox::TUndoStore &undo;
};

// Generated tables, saved in every format the window writes and opened again: a save that
// succeeds opens to the table it saved (what the format keeps); one that fails says why and leaves
// the file as it was. Sparse tables go beyond the (lowered) room an .oxl may claim; some tables
// hold a NUL character, which the text formats cannot keep.
TEST(SaveOpen, WhatIsSavedOpensAgainWholeInEveryFormat) {
  vcl::SetDecimalSeparator('.');
  const SmallStreamBound bound(120000);
  std::mt19937 rng(20240601);
  int refused = 0, reopened = 0;
  for (int k = 0; k < 12; ++k) {
    const bool sparse = k % 3 == 2, nul = k % 4 == 3;
    std::unique_ptr<TDataTable> t(Generate(rng, sparse, nul));
    for (const char *e : {".oxl", ".oxt", ".xls", ".csv", ".txt", ".htm", ".asc"}) {
      const std::string ext = e;
      SCOPED_TRACE("table " + std::to_string(k) + " as " + ext);
      const std::string path = At("generated" + std::to_string(k) + ext);
      oxtest::WriteFile(path, "earlier");
      std::vector<std::string> notices;
      std::string error;
      if (!ox::SaveDataFile(*t, path, true, notices, error)) {
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find("не е записана"), std::string::npos) << error;
        EXPECT_EQ(oxtest::ReadFile(path), "earlier");
        ++refused;
        continue;
      }
      if (!ox::IsReadableDocument(path)) continue;
      TDataTable u;
      ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
      EXPECT_EQ(Difference(*t, u, ext), "");
      ++reopened;
    }
  }
  // Both ways were taken: the refusals and the files that opened.
  EXPECT_GT(refused, 0);
  EXPECT_GT(reopened, 40);
}

// A table opened from text whose cells reach far down in many columns (600,000 rows by 100
// columns, most of them with a value every 1,000th row, meets the real bound; a smaller bound
// here): its .oxl would be refused by the reader, so the save is refused at once with a message
// naming the formats that keep it, the old file and the table as they were; .oxt and .csv save it
// and open it again whole.
TEST(SaveOpen, ATableAnOxlCouldNotHoldIsNotSavedAsOxl) {
  vcl::SetDecimalSeparator('.');
  const SmallStreamBound bound(200000);
  TDataTable t;
  t.Odata.SetRowCount(30002);
  for (int c = 1; c <= 20; ++c)
    for (int r = 2; r < 30000; r += 1000) t.Odata.SetCell(c, r + c, std::to_string(r * c));
  t.RefreshUsedRange();
  t.Changed = true;
  const std::string oxl = At("sparse.oxl");
  oxtest::WriteFile(oxl, "earlier");
  std::vector<std::string> notices;
  std::string error;
  EXPECT_FALSE(ox::SaveDataFile(t, oxl, false, notices, error));
  EXPECT_NE(error.find("не би могъл да бъде отворен отново"), std::string::npos) << error;
  EXPECT_NE(error.find(".oxt"), std::string::npos) << error;
  EXPECT_EQ(oxtest::ReadFile(oxl), "earlier");
  EXPECT_TRUE(t.Changed);
  EXPECT_FALSE(t.SaveSucceeded);
  for (const char *ext : {".oxt", ".csv"}) {
    SCOPED_TRACE(ext);
    const std::string path = At(std::string("sparse") + ext);
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable u;
    ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
    EXPECT_EQ(dftest::Take(u), dftest::Take(t));
  }
}

// A pasted text with NUL characters: they are left out (no text file of the program could keep
// one), so every format saves the table and opens it again. A NUL that came in otherwise (a
// script's Chr(0)) stays in the native formats; a text format refuses the save with a message
// that names the cell, and the file stays as it was.
TEST(SaveOpen, ANulCharacterNeverMakesASavedFileUnreadable) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  ox::TUndoStore undo;
  t.CurrentCol = 1;
  t.CurrentRow = 2;
  std::string error;
  ASSERT_TRUE(ox::PasteText(t, undo, std::string("a\0b\tc\r\nd\0\te\r\n", 14), error)) << error;
  EXPECT_EQ(t.Odata.Cell(1, 2), "ab");
  EXPECT_EQ(t.Odata.Cell(1, 3), "d");
  EXPECT_EQ(t.Odata.Cell(2, 3), "e");
  for (const char *ext : {".oxl", ".oxt", ".xls", ".csv", ".txt"}) {
    SCOPED_TRACE(ext);
    const std::string path = At(std::string("pasted") + ext);
    std::vector<std::string> notices;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable u;
    ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
    EXPECT_EQ(Difference(t, u, ext), "");
  }
  t.Odata.SetCell(2, 4, std::string("x\0y", 3));
  for (const char *ext : {".xls", ".csv", ".txt"}) {
    SCOPED_TRACE(ext);
    const std::string path = At(std::string("nul") + ext);
    oxtest::WriteFile(path, "earlier");
    std::vector<std::string> notices;
    EXPECT_FALSE(ox::SaveDataFile(t, path, false, notices, error));
    EXPECT_NE(error.find("клетка B3 съдържа знак с код 0"), std::string::npos) << error;
    EXPECT_EQ(oxtest::ReadFile(path), "earlier");
  }
  for (const char *ext : {".oxl", ".oxt"}) {
    SCOPED_TRACE(ext);
    const std::string path = At(std::string("nul") + ext);
    std::vector<std::string> notices;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable u;
    ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
    EXPECT_EQ(u.Odata.Cell(2, 4), std::string("x\0y", 3));
  }
}

// A design transferred with a factor named with a ";" (which would start a field of the
// column's descriptor): the column is named with a "," in its place, and the table's CSV opens
// again as the program's own, whole. A CSV the program wrote before with such a name in a
// descriptor opens as the program's own too, not shifted by a row and a column.
TEST(SaveOpen, ADesignColumnNamedWithASemicolonOpensAgainFromItsCsv) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  ox::TUndoStore undo;
  TransferTarget target(t, undo);
  const TDataMatrix design = {{-1, 1}, {1, -1}, {0, 0}};
  ASSERT_TRUE(TransferDesign(design, {"Темп;C", "x2"}, target, 1));
  EXPECT_EQ(t.Descriptor(1), "Темп,C;n");
  EXPECT_EQ(t.Odata.Cell(1, 1), "Темп,C");
  const std::string path = At("design.csv");
  std::vector<std::string> notices;
  std::string error;
  ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
  TDataTable u;
  ASSERT_TRUE(ox::OpenDataFile(u, path, error)) << error;
  EXPECT_EQ(dftest::Take(u), dftest::Take(t));
  // An earlier CSV: the name row holds "Темп;C;n".
  std::string bytes = oxtest::ReadFile(path);
  const std::string named = vcl::Utf8ToCp1251("Темп,C;n");
  ASSERT_NE(bytes.find(named), std::string::npos);
  bytes.replace(bytes.find(named), named.size(), vcl::Utf8ToCp1251("Темп;C;n"));
  oxtest::WriteFile(At("earlier.csv"), bytes);
  TDataTable v;
  ASSERT_TRUE(ox::OpenDataFile(v, At("earlier.csv"), error)) << error;
  EXPECT_EQ(v.Descriptor(1), "Темп;C;n");
  EXPECT_EQ(v.Odata.Cell(1, 2), t.Odata.Cell(1, 2));
  EXPECT_EQ(v.Odata.Cell(2, 4), t.Odata.Cell(2, 4));
}

} // namespace dataform_saveopen_test
