// Opening a data document within bounds: rows wider than the widest table are cut with a message
// that counts what was dropped, and an open that runs out of memory at any allocation ends with
// a message, leaving its table and every other one as they were.
#include "datadocs.h"
#include "dataform_support.h"

#include "GridStreams.h"
#include "SysUtils.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

using ox::TDataTable;

// ---- Allocation failure injected into this test program ---------------------------------------
// The program's operator new counts the allocations of the thread that armed it and fails one
// of them (the k-th from arming) with std::bad_alloc, as an allocation fails when memory runs
// out. Everything else goes to malloc and free (checked by the sanitizers as before); the aligned
// forms are left to the run-time library, which pairs them with each other.
namespace {
thread_local long long tAllocations = -1; // counted since arming; -1 when not armed
thread_local long long tFailAt = -1;      // the allocation that fails (1-based); -1 for none

void *Allocate(std::size_t size, bool nothrow) {
  if (tAllocations >= 0 && ++tAllocations == tFailAt) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
  if (nothrow) return nullptr;
  throw std::bad_alloc();
}

// Counts (and fails the k-th of) the allocations of this thread while it lives.
struct AllocationFault {
  explicit AllocationFault(long long failAt) {
    tAllocations = 0;
    tFailAt = failAt;
  }
  ~AllocationFault() {
    tAllocations = -1;
    tFailAt = -1;
  }
  long long Count() const { return tAllocations; }
};
} // namespace

void *operator new(std::size_t size) { return Allocate(size, false); }
void *operator new[](std::size_t size) { return Allocate(size, false); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size, true); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size, true); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

std::string Path(const std::string &name) { return oxtest::TempRoot() + "/" + name; }

// A table with names, kinds, numbers, formulas and texts (one longer than 15 bytes).
void FillSample(TDataTable &t) {
  const char *cells[][3] = {{"Тегло;n;d;", "3.25", "=A1*2"},
                            {"Смяна;p;d;първа;втора", "първа", "втора, нощна и дълъг текст"},
                            {"Сума;n;d;", "=SUM(A1:A2)", "=B1&A1"}};
  for (int c = 1; c <= 3; ++c) {
    t.ColumnDescriptors[c] = cells[c - 1][0];
    for (int k = 1; k < 3; ++k) t.Odata.SetCell(c, TDataTable::kFixedRows + k - 1, cells[c - 1][k]);
  }
  t.ShowNames();
  t.Changed = true;
}

// What a table shows: its snapshot and the values of its cells.
struct Shown {
  dftest::Snapshot texts;
  std::vector<std::string> values;
  int lastUsedRow = 0, lastUsedCol = 0;
  bool operator==(const Shown &) const = default;
};
Shown Show(const TDataTable &t) {
  Shown s{dftest::Take(t), {}, t.LastUsedRow, t.LastUsedCol};
  for (int c = 0; c < t.Odata.ColCount(); ++c)
    for (int r = 0; r <= t.Odata.LastTextRow(c); ++r) s.values.push_back(ox::GetCellValueText(t.Odata, c, r));
  return s;
}

} // namespace

// Property: whichever allocation of an open fails, the open ends with the message and no
// exception, the table it was opening into is as it was (texts, values, descriptors, used range)
// and so is another open table; the next open of the same file succeeds. Every allocation of the
// open is tried in turn, for each kind of document.
TEST(DataDocsMemory, AnOpenThatRunsOutOfMemoryEndsWithAMessageAndChangesNoTable) {
  vcl::SetDecimalSeparator('.');
  TDataTable source;
  FillSample(source);
  std::vector<std::string> notices;
  std::string error;
  for (const char *ext : {".oxl", ".oxt", ".csv", ".xls"})
    ASSERT_TRUE(ox::SaveDataFile(source, Path(std::string("memory") + ext), true, notices, error)) << error;
  oxtest::WriteFile(Path("memory-foreign.csv"), "x;y\r\n1,5;2\r\n3;=A1+1\r\n\"a;b\";7\r\n");

  TDataTable other;
  FillSample(other);
  other.Odata.SetCell(3, 2, "=A1+10");
  const Shown otherBefore = Show(other);
  for (const char *name : {"memory.oxl", "memory.oxt", "memory.csv", "memory.xls", "memory-foreign.csv"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    long long allocations = 0;
    {
      TDataTable t;
      AllocationFault counting(-1);
      ASSERT_TRUE(ox::OpenDataFile(t, path, error)) << error;
      allocations = counting.Count();
    }
    ASSERT_GT(allocations, 10);
    // The table each open goes into: the same before every open, so shown once.
    const auto prepare = [](TDataTable &t) {
      t.Odata.SetCell(1, 2, "стара стойност");
      t.Odata.SetCell(1, 3, "=A1+1");
      t.RefreshUsedRange();
      t.DocumentName = "Таблица - 2";
    };
    Shown before;
    {
      TDataTable t;
      prepare(t);
      before = Show(t);
    }
    for (long long k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(k);
      TDataTable t;
      prepare(t);
      bool ok = false;
      error.clear();
      {
        AllocationFault fault(k);
        EXPECT_NO_THROW(ok = ox::OpenDataFile(t, path, error));
      }
      if (ok) continue; // the failed allocation was one that the open may do without
      EXPECT_NE(error.find("няма достатъчно памет"), std::string::npos) << error;
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_FALSE(t.Loaded);
      EXPECT_EQ(t.DocumentName, "Таблица - 2");
      const Shown after = Show(t);
      EXPECT_TRUE(after.texts == before.texts);
      EXPECT_EQ(after.values, before.values);
      EXPECT_EQ(after.lastUsedRow, before.lastUsedRow);
      EXPECT_EQ(after.lastUsedCol, before.lastUsedCol);
      if (HasFailure()) return;
    }
    TDataTable again;
    EXPECT_TRUE(ox::OpenDataFile(again, path, error)) << error;
  }
  EXPECT_TRUE(Show(other) == otherBefore);
}

// Property: whichever allocation of a save fails, the save ends with a message and no exception,
// the table is as it was (texts, values, descriptors and names, Changed, its name) and the file
// it was to replace keeps its old content. Every allocation of the save is tried in turn, for
// every format.
TEST(DataDocsMemory, ASaveThatRunsOutOfMemoryEndsWithAMessageAndKeepsTheTable) {
  vcl::SetDecimalSeparator('.');
  for (const char *ext : {".oxl", ".oxt", ".csv", ".xls", ".txt", ".htm", ".asc"}) {
    SCOPED_TRACE(ext);
    const std::string path = Path(std::string("save-memory") + ext);
    std::vector<std::string> notices;
    std::string error;
    long long allocations = 0;
    {
      TDataTable t;
      FillSample(t);
      AllocationFault counting(-1);
      ASSERT_TRUE(ox::SaveDataFile(t, Path(std::string("save-count") + ext), false, notices, error)) << error;
      allocations = counting.Count();
    }
    ASSERT_GT(allocations, 5);
    for (long long k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(k);
      oxtest::WriteFile(path, "old content");
      TDataTable t;
      FillSample(t);
      t.DocumentName = "Таблица - 3";
      const Shown before = Show(t);
      bool ok = false;
      error.clear();
      notices.clear();
      {
        AllocationFault fault(k);
        EXPECT_NO_THROW(ok = ox::SaveDataFile(t, path, false, notices, error));
      }
      if (ok) continue; // the failed allocation was one that the save may do without
      EXPECT_NE(error.find("няма достатъчно памет"), std::string::npos) << error;
      EXPECT_NE(error.find(path), std::string::npos) << error;
      EXPECT_FALSE(t.SaveSucceeded);
      EXPECT_TRUE(t.Changed);
      EXPECT_EQ(t.DocumentName, "Таблица - 3");
      EXPECT_TRUE(Show(t) == before);
      EXPECT_EQ(oxtest::ReadFile(path), "old content");
      if (HasFailure()) return;
    }
  }
}

// A document of under 200 bytes that claims a table of 100,000,000 rows with a cell in the last,
// or of a million columns, or a CellCount its cells belie, is refused before anything is
// allocated: the message names the file and says why, the table is as it was, and the open
// takes neither memory nor time worth the name (a first such file took 1.6 GB and seconds).
// An .oxt claims nothing but by its codes (a row takes a code a cell and one more): a row wider
// than the first, or a code beyond every character, is refused the same way.
TEST(DataDocsMemory, SmallDocumentsThatClaimHugeTablesAreRefusedWithAMessage) {
  vcl::SetDecimalSeparator('.');
  auto ss = [](const std::string &s) { return std::string(1, static_cast<char>(s.size())) + s; };
  auto prop = [&](const std::string &name, uint32_t v) {
    std::string p = ss(name) + '\x04';
    for (int k = 0; k < 4; ++k) p += static_cast<char>((v >> (8 * k)) & 0xFF);
    return p;
  };
  auto header = [&](uint32_t cols, uint32_t rows, uint32_t cells) {
    return "TPF0" + ss("TGridPropIO") + '\0' + prop("ColCount", cols) + prop("RowCount", rows) + prop("CellCount", cells) +
           std::string(2, '\0');
  };
  auto cell = [&](uint32_t col, uint32_t row) {
    return "TPF0" + ss("TGridCellIO") + '\0' + prop("Col", col) + prop("Row", row) + ss("Cell") + '\x06' + ss("x") +
           std::string(2, '\0');
  };
  auto codes = [](std::initializer_list<double> values) {
    std::string s;
    for (double v : values) s.append(reinterpret_cast<const char *>(&v), sizeof v);
    return s;
  };
  const std::string oneName = codes({'x', 9, 13});
  std::string wideRow;
  for (int k = 0; k < 20; ++k) wideRow += codes({9});
  const std::string damaged = ": Файлът е повреден или не е таблица: ";
  struct Case {
    const char *name;
    std::string bytes;
    std::string says; // what the message says after its first words
  } cases[] = {
      {"rows.oxl", header(2, 100000000, 1) + cell(1, 99999999), damaged},
      {"columns.oxl", header(1000000, 3, 0), damaged},
      {"cellcount.oxl", header(3, 3, 0x7FFFFFFF) + cell(1, 2), damaged},
      {"wide.oxt", oneName + wideRow + codes({13}), ": ред 2 има 20 клетки вместо 1"},
      {"code.oxt", oneName + codes({1e300, 9, 13}), ": неправилен код на знак"},
      {"negated.oxt", oneName + codes({-1114112, 9, 13}), ": неправилен код на знак"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 200u);
    oxtest::WriteFile(Path(c.name), c.bytes);
    TDataTable t;
    FillSample(t);
    const Shown before = Show(t);
    std::string error;
    oxtest::ResetMemoryPeak();
    const long base = oxtest::StatusKb("VmRSS:");
    EXPECT_FALSE(ox::OpenDataFile(t, Path(c.name), error));
    EXPECT_LT(oxtest::StatusKb("VmHWM:") - base, 32 * 1024) << "kB";
    EXPECT_EQ(error.rfind("Грешка при отваря", 0), 0u) << error;
    EXPECT_NE(error.find(Path(c.name) + c.says), std::string::npos) << error;
    EXPECT_FALSE(t.Loaded);
    EXPECT_TRUE(Show(t) == before);
  }
}

// A row wider than the widest table (16,384 data columns) is cut there, and the open says how
// many fields of how many rows were left out; the fields within the limit are all read. A row's
// closing separator (every TAB line has one) is no dropped field.
TEST(DataDocsMemory, RowsWiderThanTheTableAreCutWithAMessage) {
  vcl::SetDecimalSeparator('.');
  constexpr int kLimit = 16384;
  auto fields = [](int n, char sep, const std::string &cell) {
    std::string line;
    for (int i = 0; i < n; ++i) {
      if (i) line += sep;
      line += cell + std::to_string(i + 1);
    }
    return line;
  };
  struct Case {
    const char *name;
    std::string text;
    int keptInFirstRow;      // data columns read of the first data row
    const char *notice;      // "" for none
  } cases[] = {
      {"wide.csv", fields(kLimit + 5, ',', "v") + "\r\n" + fields(3, ',', "w") + "\r\n", kLimit,
       "Таблицата може да има най-много 16384 колони: 1 ред на файла е по-дълъг и 5 полета от него не са прочетени."},
      {"widest.csv", fields(kLimit, ',', "v") + "\r\n", kLimit, ""},
      {"commas.csv", std::string(kLimit + 100, ',') + "\r\n" + std::string(kLimit + 1, ',') + "\r\n", 0,
       "Таблицата може да има най-много 16384 колони: 2 реда на файла са по-дълги и 101 полета от тях не са прочетени."},
      {"wide.xls", fields(kLimit + 1, '\t', "v") + "\t\r\n" + fields(kLimit, '\t', "w") + "\t\r\n", kLimit,
       "Таблицата може да има най-много 16384 колони: 1 ред на файла е по-дълъг и 1 поле от него не е прочетено."},
      {"widest.txt", fields(kLimit, '\t', "v") + "\t\r\n", kLimit, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    oxtest::WriteFile(Path(c.name), c.text);
    TDataTable t;
    std::string error, notice = "stale";
    ASSERT_TRUE(ox::OpenDataFile(t, Path(c.name), error, {}, &notice)) << error;
    EXPECT_EQ(notice, c.notice);
    EXPECT_LE(t.Odata.ColCount(), kLimit + TDataTable::kFixedCols);
    const int row = TDataTable::kFixedRows;
    for (int k = 1; k <= kLimit; ++k)
      if (k <= c.keptInFirstRow && t.Odata.Cell(k, row) != "v" + std::to_string(k)) {
        ADD_FAILURE() << "column " << k << " holds " << t.Odata.Cell(k, row);
        break;
      }
  }
  // The system's own CSV has the row labels as its first field: 16,384 data columns and one more.
  TDataTable wide(kLimit + TDataTable::kFixedCols, 5);
  wide.Odata.SetCell(kLimit, 2, "last");
  std::vector<std::string> notices;
  std::string error, notice;
  ASSERT_TRUE(ox::SaveDataFile(wide, Path("own.csv"), true, notices, error)) << error;
  TDataTable back;
  ASSERT_TRUE(ox::OpenDataFile(back, Path("own.csv"), error, {}, &notice)) << error;
  EXPECT_EQ(notice, "");
  EXPECT_EQ(back.Odata.Cell(kLimit, 2), "last");
}
