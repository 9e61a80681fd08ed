#include "modelhandoff.h"

#include "SysUtils.h"
#include "oxtest.h"

#include <gtest/gtest.h>

using ox::TDataTable;

TEST(ModelHandoff, QueueImportsIntoFirstEmptyColumnsWithFreeNumbers) {
  TDataTable t;
  t.Odata.SetCell(1, 2, "5");
  t.Odata.SetCell(3, 1, "Regression1"); // taken in any letter case
  t.Odata.SetCell(2, 5, " ");           // a single blank counts as empty
  ox::TModelHandoffQueue q;
  q.Post({"Type = Regression", "Type = regression", "nvars = 1"});
  q.Post({"Type = Regression", "Type = regression"});
  // A stray file in the current folder is never read.
  oxtest::WriteFile(oxtest::TempRoot() + "/Kriging1.model.txt.auto", "Type = kriging\r\n");
  EXPECT_EQ(ox::ImportPendingModels(t, q), 2);
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(t.Odata.Cell(2, 1), "regression2");
  EXPECT_EQ(t.ColumnDescriptors[2], "regression2;m;");
  EXPECT_EQ(t.Odata.Cell(2, 3), "nvars = 1");
  EXPECT_EQ(t.Odata.Cell(3, 1), "regression3");
  EXPECT_FALSE(t.Changed);
}

TEST(ModelHandoff, SpreadsheetModelFormulaReferencesItsVariable) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  const int col = ox::SaveToTable(t, {"Type = spreadsheet", "Type = spreadsheet", "nvars = 1", "vars", "2",
                                      "result", "exp(x)+x*max_x+0.5*X", "lvars", "0"});
  EXPECT_EQ(col, 1);
  EXPECT_EQ(t.Odata.Cell(1, 7), "=exp(A4)+A4*max_x+0.5*A4");
  t.Odata.SetCell(1, 7, "=A4*3+1");
  EXPECT_EQ(ox::GetCellValueText(t.Odata, 1, 7), "7");
}

TEST(ModelHandoff, FullTableGetsANewColumnAndOneLineFileHasEmptyStem) {
  TDataTable t(4, 5);
  for (int c = 1; c < 4; ++c) t.Odata.SetCell(c, 2, "1");
  EXPECT_EQ(ox::SaveToTable(t, {"Type = Kriging"}), 4);
  EXPECT_EQ(t.Odata.ColCount(), 5);
  EXPECT_EQ(t.ColumnDescriptors[4], "1;m;");
}

TEST(ModelHandoff, WholeIdentifierOnly) {
  struct Case { const char *in, *out; };
  const Case cases[] = {{"x", "B7"}, {"2*x^2", "2*B7^2"}, {"exp(x)", "exp(B7)"}, {"max(x1;x)", "max(x1;B7)"},
                        {"\"x\"&x", "\"x\"&B7"}, {"xx+x.5", "xx+x.5"}};
  for (const Case &c : cases) EXPECT_EQ(ox::ReplaceVariableX(c.in, "B7"), c.out) << c.in;
}
