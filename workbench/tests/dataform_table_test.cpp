/*
 * These tests check how a data table keeps a column's name, kind and levels in a
 * semicolon-separated descriptor beside the grid that displays them. Each one builds its own
 * table, writes descriptors or cells directly, calls the operation under test and compares the
 * resulting strings. Grid row 0 holds column letters, row 1 names, and data starts at row 2, so
 * formula cell A1 is grid cell (1, 2).
 */
#include "datatable.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

using ox::TDataTable;

TEST(DataTable, NewTableLayoutAndDefaultDescriptors) {
  TDataTable t;
  EXPECT_EQ(t.Odata.ColCount(), 31);
  EXPECT_EQ(t.Odata.RowCount(), 402);
  EXPECT_EQ(t.Odata.Cell(1, 0), "A");
  EXPECT_EQ(t.Odata.Cell(0, 2), "1");
  EXPECT_EQ(t.Odata.Cell(3, 1), "Име3");
  EXPECT_EQ(t.ColumnDescriptors[3], "Име3;n;d;");
  // The vector is longer than the 31 grid columns, so indexes 31 and 32 already exist.
  EXPECT_GE(t.ColumnDescriptors.size(), 33u);
}

TEST(DataTable, GetColumnPropertyFields) {
  TDataTable t;
  // GetColumnProperty receives only the grid, so the descriptors must stand in its row 1 first.
  t.ShowDescriptors();
  struct Case { int col, k; const char *want; };
  // Property 0 is the field count: "Име3;n;d;" splits into four, the last empty, so 4 gives "" and
  // 5, past the end, "-1".
  const Case cases[] = {{3, 0, "4"}, {3, 1, "Име3"}, {3, 2, "n"}, {3, 3, "d"}, {3, 4, ""}, {3, 5, "-1"},
                        {-1, 2, "p"}, {-1, 4, " "}, {-1, 0, "4"}, {0, 1, ""}};
  for (const Case &c : cases) EXPECT_EQ(ox::GetColumnProperty(c.col, c.k, t.Odata), c.want) << c.col << "/" << c.k;
  // An empty text still counts as one field.
  t.Odata.SetCell(4, 1, "");
  EXPECT_EQ(ox::GetColumnProperty(4, 0, t.Odata), "1");
  EXPECT_EQ(ox::GetColumnProperty(4, 2, t.Odata), "-1");
}

// Default names are "Име" and a number (or nothing); a name of the user's that begins with "Име",
// "Име" alone included, keeps its kind, its levels and its text.
TEST(DataTable, SetFixedTextRenumbersDefaultNamesOnly) {
  TDataTable t;
  // The number need not match the column: "Име7" in column 2 counts as a default name, so its kind
  // and levels are reset too.
  t.ColumnDescriptors[2] = "Име7;p;d;a;b";
  t.ColumnDescriptors[3] = "Тегло;m;";
  t.ColumnDescriptors[4] = "Име на оператора;p;d;A;B";
  t.ColumnDescriptors[5] = "Име;d;d;";
  t.Odata.SetColCount(40); // a writer grew the grid
  t.SetFixedText();
  EXPECT_EQ(t.ColumnDescriptors[2], "Име2;n;d;");
  EXPECT_EQ(t.ColumnDescriptors[3], "Тегло;m;");
  EXPECT_EQ(t.ColumnDescriptors[4], "Име на оператора;p;d;A;B");
  EXPECT_EQ(t.ColumnDescriptors[5], "Име;d;d;");
  for (const char *name : {"Име1", "Име12"}) EXPECT_TRUE(ox::IsDefaultColumnName(name)) << name;
  for (const char *name : {"Име", "Име на оператора", "Имеxyz", "Име 3", "Имена", "Тегло"})
    EXPECT_FALSE(ox::IsDefaultColumnName(name)) << name;
  EXPECT_EQ(t.ColumnDescriptors[39], "Име39;n;d;");
  EXPECT_EQ(t.Odata.Cell(39, 1), "Име39");
}

TEST(DataTable, CollectAttributeLevels) {
  TDataTable t;
  t.ColumnDescriptors[1] = "Смяна;p;d;стара";
  // Levels are trimmed, keep first-seen order and replace the old list; the repeated "a" and empty
  // row 5 add nothing.
  t.Odata.SetCell(1, 2, "a");
  t.Odata.SetCell(1, 3, " b ");
  t.Odata.SetCell(1, 4, "a");
  t.Odata.SetCell(1, 6, "в");
  t.CollectAttributeLevels(1);
  EXPECT_EQ(t.ColumnDescriptors[1], "Смяна;p;d;a;b;в");
  t.ColumnDescriptors[2] = "Дефекти;d;x;y";
  t.CollectAttributeLevels(2);
  EXPECT_EQ(t.ColumnDescriptors[2], "Дефекти;d");
  t.ColumnDescriptors[3] = "Модел;m;";
  t.CollectAttributeLevels(3);
  EXPECT_EQ(t.ColumnDescriptors[3], "Модел;m;");
}

TEST(DataTable, CellValueTextComputesFormulaNeverRecalculated) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  t.Odata.SetCell(1, 2, "2");
  t.Odata.SetCell(1, 3, "=A1*1.5");
  // Read first, before A2 has a value: 2*1.5 = 3, then 3+1 = 4.
  t.Odata.SetCell(1, 4, "=A2+1");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 4), "4");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 3), "3");
  t.Odata.SetCell(1, 5, " =A1");
  t.Odata.SetCell(1, 6, "x=A1");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 5), " =A1");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 6), "x=A1");
}

TEST(DataTable, StructuralChangesMoveDescriptors) {
  TDataTable t;
  t.ColumnDescriptors[2] = "B;p;d;x";
  t.ColumnDescriptors[4] = "D;m;";
  // Two columns go in at 2, so descriptors 2 and 4 move to 4 and 6.
  t.InsertColumns(2, 2);
  EXPECT_EQ(t.ColumnDescriptors[4], "B;p;d;x");
  EXPECT_EQ(t.ColumnDescriptors[6], "D;m;");
  EXPECT_EQ(t.ColumnDescriptors[2], "Име2;n;d;");
  t.RemoveColumns(2, 2);
  EXPECT_EQ(t.ColumnDescriptors[2], "B;p;d;x");
  EXPECT_EQ(t.Odata.ColCount(), 31);
}
