#include "DoeGrids.h"
#include "SysUtils.h"
#include "datadocs.h"
#include "dataform_support.h"
#include "edittools.h"
#include "optresults.h"
#include "oxtest.h"
#include "shellhost.h"
#include "undo.h"

#include <gtest/gtest.h>

#include <functional>

using ox::TDataTable;
using ox::TUndoStore;

namespace {

void Fill(TDataTable &t) {
  for (int c = 1; c <= 6; ++c)
    for (int r = 2; r <= 12; ++r) t.Odata.SetCell(c, r, std::to_string(c * 100 + r));
  t.ColumnDescriptors[2] = "Смяна;p;d;x;y";
  t.ColumnDescriptors[3] = "model1;m;";
  t.ShowNames();
}

// The table and undo store of a data window as the target of a design's transfer.
struct TableTarget : IDataWriteTarget {
  TableTarget(TDataTable &t, TUndoStore &u) : table(t), undo(u) {}
  TDataTable &Table() override { return table; }
  void SaveUndo(const std::string &action, int a, int b, int c, int d) override { undo.StoreUndoInfo(table, action, a, b, c, d); }
  void SetFixedText() override { table.SetFixedText(); }
  void MarkChangedAndRefresh() override { table.Changed = true; }
  TDataTable &table;
  TUndoStore &undo;
};

// One command of the data window: stores its step through the store, then changes the table.
struct Command {
  const char *name;
  std::function<void(TDataTable &, TUndoStore &)> run;
};

} // namespace

TEST(Undo, EveryCommandIsTakenBackExactly) {
  const Command commands[] = {
      {"въвеждане ", [](TDataTable &t, TUndoStore &u) {
         const std::string old = t.Odata.Cell(4, 20);
         t.Odata.SetCell(4, 20, "7");
         u.StoreUndoInfo(t, "въвеждане ", 20, 20, 4, 4, old);
       }},
      {"нанеси от клипборда", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "нанеси от клипборда", 5, t.Odata.RowCount() - 1, 2, t.Odata.ColCount() - 1);
         for (int r = 5; r < 40; ++r) t.Odata.SetCell(3, r, "p");
       }},
      {"изтрий колона", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "изтрий колона", 0, t.Odata.RowCount() + 1, 2, 3);
         t.RemoveColumns(2, 2);
       }},
      {"вмъкни колона", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "вмъкни колона", 0, 0, 2, 3);
         t.InsertColumns(2, 2);
       }},
      {"вмъкни колона след", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "вмъкни колона след", 0, 0, 2, 3);
         t.InsertColumns(4, 2);
       }},
      {"изтрий ред", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "изтрий ред", 5, 7, 0, t.Odata.ColCount() + 1);
         t.DeleteRows(5, 3);
       }},
      {"вмъкни ред", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "вмъкни ред", 5, 7, 0, 0);
         t.InsertRows(5, 3);
       }},
      {"вмъкни ред отдолу", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "вмъкни ред отдолу", 5, 7, 0, 0);
         t.InsertRows(8, 3);
       }},
      {"изчисти колона", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "изчисти колона", 0, t.Odata.RowCount(), 2, 2);
         for (int r = 1; r < t.Odata.RowCount(); ++r) t.Odata.SetCell(2, r, "");
         t.ColumnDescriptors[2].clear();
         t.SetFixedText();
       }},
      {"настройка на колоната", [](TDataTable &t, TUndoStore &u) {
         u.StoreUndoInfo(t, "настройка на колоната", 0, 0, 4, 4);
         t.ColumnDescriptors[4] = "Нова;p;d;a";
         t.ShowNames();
       }},
      {"въвеждане на модел", [](TDataTable &t, TUndoStore &u) {
         const auto b = ox::ModelInputUndoBlock(t, 5);
         u.StoreUndoInfo(t, "въвеждане на модел", b.Top, b.Bottom, b.Left, b.Right);
         // The editor writes a model longer than the block and changes the kind.
         t.Odata.SetRowCount(600);
         for (int r = 2; r < 550; ++r) t.Odata.SetCell(5, r, "line");
         t.ColumnDescriptors[5] = "regression3;m;";
       }},
      {"транспониране", [](TDataTable &t, TUndoStore &u) {
         t.RefreshUsedRange();
         oxgrid::GridRect sel{3, 2, 6, 4}; // columns 3..6, rows 2..4
         const auto b = ox::TransposeUndoBlock(t, sel);
         u.StoreUndoInfo(t, "транспониране", b.Top, b.Bottom, b.Left, b.Right);
         std::vector<std::string> copy;
         for (int r = 2; r <= 4; ++r)
           for (int c = 3; c <= 6; ++c) copy.push_back(t.Odata.Cell(c, r)), t.Odata.SetCell(c, r, "");
         for (int i = 0; i < 3; ++i)
           for (int j = 0; j < 4; ++j) t.Odata.SetCell(3 + i, 2 + j, copy[i * 4 + j]);
       }},
      {"Бокс-Кокс", [](TDataTable &t, TUndoStore &u) {
         // A writer grows the grid, names, stores the step, writes, names again.
         t.Odata.SetColCount(34);
         t.SetFixedText();
         u.StoreUndoInfo(t, "Бокс-Кокс", 2, 500, 33, 33);
         t.Odata.SetRowCount(501);
         for (int r = 2; r <= 500; ++r) t.Odata.SetCell(33, r, "1");
         t.SetFixedText();
       }},
  };
  for (const Command &cmd : commands) {
    TDataTable t;
    Fill(t);
    TUndoStore u;
    u.StoreUndoInfo(t, "промяна ", 3, 3, 1, 1); // an older step stays
    const auto before = dftest::Take(t);
    cmd.run(t, u);
    ASSERT_EQ(u.UndoCount(), 2) << cmd.name;
    EXPECT_EQ(u.Caption(2), std::string("Undo: 2 : ") + cmd.name);
    ASSERT_TRUE(u.Undo(t));
    auto after = dftest::Take(t);
    // Writers keep the rows and columns they added; compare the original extent.
    EXPECT_EQ(u.UndoCount(), 1) << cmd.name;
    EXPECT_TRUE(t.Changed);
    if (after.cols != before.cols || after.rows != before.rows) {
      for (int c = 1; c < after.cols; ++c)
        for (int r = 2; r < after.rows; ++r) {
          if (c >= before.cols || r >= before.rows) {
            EXPECT_EQ(t.Odata.Cell(c, r), "") << cmd.name << c << "," << r;
          }
        }
      t.Odata.SetColCount(before.cols);
      t.Odata.SetRowCount(before.rows);
      after = dftest::Take(t);
    }
    EXPECT_EQ(after, before) << cmd.name;
  }
}

// A design's transfer is one step that brings back every cell, name and descriptor it wrote
// over: here a design taller than the table, at a typed start column, over named columns and a
// text below the old last row (the rows the table grew by stay, empty).
TEST(Undo, DesignTransferIsTakenBackExactly) {
  vcl::SetDecimalSeparator('.');  // the texts below are written with it (another test may leave ',')
  TDataTable t;
  Fill(t);
  t.ColumnDescriptors[8] = "Налягане;p;d;";
  t.ShowNames();
  const int oldRows = t.Odata.RowCount();
  t.Odata.SetCell(9, oldRows - 1, "kept");
  TUndoStore u;
  TableTarget target(t, u);
  const TDataMatrix design(static_cast<size_t>(oldRows + 50), TDataVector{0.25, -1.0 / 3, 1e-9});
  EXPECT_EQ(FindFreeColumn(target, static_cast<int>(design.size()), 3), 10);
  const auto before = dftest::Take(t);
  ASSERT_TRUE(TransferDesign(design, {"A", "B", "C"}, target, 7));
  ASSERT_EQ(u.UndoCount(), 1);
  EXPECT_EQ(u.Action(1), "План на експеримента");
  EXPECT_EQ(t.Odata.Cell(8, 1), "B");
  EXPECT_EQ(t.Descriptor(8), "B;n");
  EXPECT_EQ(t.Odata.Cell(8, 2), "-0.3333333333333333");
  EXPECT_EQ(t.Odata.Cell(9, oldRows - 1), "1E-9");
  EXPECT_EQ(t.Odata.Cell(7, oldRows + 51), "0.25");
  ASSERT_TRUE(u.Undo(t));
  EXPECT_EQ(dftest::Take(t), before);
}

TEST(Undo, StepUndoGoesBackToTheChosenStep) {
  TDataTable t;
  TUndoStore u;
  const auto start = dftest::Take(t);
  for (int i = 1; i <= 5; ++i) {
    u.StoreUndoInfo(t, "промяна ", 2 + i, 2 + i, 1, 1);
    t.Odata.SetCell(1, 2 + i, std::to_string(i));
  }
  u.StepUndo(t, 3);
  EXPECT_EQ(u.UndoCount(), 2);
  EXPECT_EQ(t.Odata.Cell(1, 4), "2");
  EXPECT_EQ(t.Odata.Cell(1, 5), "");
  u.StepUndo(t, 1);
  EXPECT_EQ(dftest::Take(t), start);
  EXPECT_FALSE(u.Undo(t));
  EXPECT_EQ(u.Caption(0), "Undo: 0 : ");
}

TEST(Undo, EditOfEmptyCellAndDropNewest) {
  TDataTable t;
  TUndoStore u;
  t.Odata.SetCell(2, 2, "5");
  u.StoreUndoInfo(t, "въвеждане ", 2, 2, 2, 2, "");
  u.StoreUndoInfo(t, "настройка на колоната", 0, 0, 2, 2);
  u.DropNewest();
  EXPECT_EQ(u.UndoCount(), 1);
  u.Undo(t);
  EXPECT_EQ(t.Odata.Cell(2, 2), "");
}

TEST(Undo, TransposeBlockCoversTheTransposedImage) {
  // A tall block far to the right: 7 rows x 2 columns become 2 rows x 7 columns (10..16).
  TDataTable t;
  for (int r = 2; r <= 8; ++r)
    for (int c = 10; c <= 11; ++c) t.Odata.SetCell(c, r, "v");
  t.RefreshUsedRange();
  const auto b = ox::TransposeUndoBlock(t, oxgrid::GridRect{10, 2, 11, 8});
  EXPECT_EQ(b, (oxgrid::GridRect{10, 2, 16, 8}));
}

// Commands whose block starts at the name row (or at row 0) write over the names and the
// descriptors of the columns: undoing one gives back both, so that a save and a reopen bring
// back the old names and kinds, not the ones written over them. The table holds an attribute
// and a model column among the columns written over.
TEST(Undo, WritesFromTheNameRowGiveBackNamesAndDescriptorsThroughASave) {
  const Command commands[] = {
      {"Изчисляване на потребителски данни", [](TDataTable &t, TUndoStore &u) {
         // The optimiser's "-> в таблицата" over columns 2..4, the start column typed.
         TableTarget target(t, u);
         TOptStruct job;
         job.nvars = 2;
         for (int r = 0; r < 30; ++r) {
           job.PointHistory.push_back({0, 0.5 * r, 1.0 + r});
           job.ObjectiveHistory.push_back({static_cast<double>(r * r)});
         }
         optwin::TWriteBackRequest req;
         req.varNames = {"temp", "time"};
         req.objectiveNames = {"Добив"};
         req.askStart = [](int, int) { return std::string("2"); };
         std::string message;
         ASSERT_TRUE(optwin::WriteBackToTable(job, target, req, message)) << message;
         EXPECT_EQ(t.Descriptor(3), "time;n");
       }},
      {"План на експеримента", [](TDataTable &t, TUndoStore &u) {
         TableTarget target(t, u);
         ASSERT_TRUE(TransferDesign(TDataMatrix(5, TDataVector{1, 2}), {"A", "B"}, target, 2));
         EXPECT_EQ(t.Descriptor(3), "B;n");
       }},
      {"Бокс-Кокс", [](TDataTable &t, TUndoStore &u) {
         // As the histogram's write-back: the block from the name row, header and descriptor.
         u.StoreUndoInfo(t, "Бокс-Кокс", TDataTable::kNameRow, 12, 3, 3);
         t.Odata.SetCell(3, TDataTable::kNameRow, "Lambda=0");
         t.ColumnDescriptors[3] = "Lambda=0;n";
         for (int r = 2; r <= 12; ++r) t.Odata.SetCell(3, r, "0.5");
       }},
      {"изтрий от таблицата", [](TDataTable &t, TUndoStore &u) {
         ox::DeleteSelection(t, u, oxgrid::GridRect{2, TDataTable::kNameRow, 3, 5});
         t.SetFixedText();
       }},
      {"въвеждане ", [](TDataTable &t, TUndoStore &u) {
         const std::string old = t.Odata.Cell(3, TDataTable::kNameRow);
         t.Odata.SetCell(3, TDataTable::kNameRow, "ново");
         u.StoreUndoInfo(t, "въвеждане ", TDataTable::kNameRow, TDataTable::kNameRow, 3, 3, old);
       }},
      {"model1 -> model7", [](TDataTable &t, TUndoStore &u) {
         ASSERT_TRUE(ox::ReplaceCell(t, u, 3, TDataTable::kNameRow, "1", "7", ox::TFindOptions{}));
         EXPECT_EQ(t.Descriptor(3), "model7;m;");
       }},
  };
  const std::string path = oxtest::TempRoot() + "/undo-names.oxt";
  for (const Command &cmd : commands) {
    TDataTable t;
    Fill(t);
    TUndoStore u;
    const auto before = dftest::Take(t);
    cmd.run(t, u);
    ASSERT_EQ(u.UndoCount(), 1) << cmd.name;
    EXPECT_EQ(u.Action(1), cmd.name);
    ASSERT_TRUE(u.Undo(t));
    // Writers keep the rows they added (empty); compare the original extent.
    t.Odata.SetRowCount(before.rows);
    EXPECT_EQ(dftest::Take(t), before) << cmd.name;

    std::vector<std::string> notices;
    std::string error;
    ASSERT_TRUE(ox::SaveDataFile(t, path, false, notices, error)) << error;
    TDataTable reopened;
    ASSERT_TRUE(ox::OpenDataFile(reopened, path, error)) << error;
    for (int c = 1; c <= 6; ++c) {
      EXPECT_EQ(reopened.Descriptor(c), before.descriptors[c - 1]) << cmd.name << " column " << c;
      EXPECT_EQ(reopened.Odata.Cell(c, TDataTable::kNameRow), t.Odata.Cell(c, TDataTable::kNameRow)) << cmd.name;
    }
  }
}

// Columns removed and brought back by the undo are the very columns: the keys by which open
// windows follow a column are theirs again (before, the undo gave them new ones and an open
// optimisation window took its model column for deleted for good).
TEST(Undo, RemovedColumnsComeBackWithTheirKeys) {
  TDataTable t;
  Fill(t);
  TUndoStore u;
  const uint64_t k2 = t.Odata.ColumnKey(2), k3 = t.Odata.ColumnKey(3), k5 = t.Odata.ColumnKey(5);
  ox::RemoveSelectedColumns(t, u, oxgrid::GridRect{2, 2, 3, 2});
  EXPECT_EQ(t.Odata.FindColumnByKey(k2), -1);
  EXPECT_EQ(t.Odata.FindColumnByKey(k5), 3);
  ASSERT_TRUE(u.Undo(t));
  EXPECT_EQ(t.Odata.FindColumnByKey(k2), 2);
  EXPECT_EQ(t.Odata.FindColumnByKey(k3), 3);
  EXPECT_EQ(t.Odata.FindColumnByKey(k5), 5);
  EXPECT_EQ(t.Descriptor(2), "Смяна;p;d;x;y");
}
