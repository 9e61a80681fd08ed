#include "analysislaunch.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

using ox::TDataTable;

namespace {
void Column(TDataTable &t, int col, const std::string &descriptor, std::vector<std::string> cells) {
  t.ColumnDescriptors[col] = descriptor;
  for (size_t k = 0; k < cells.size(); ++k) t.Odata.SetCell(col, 2 + static_cast<int>(k), cells[k]);
  t.ShowNames();
}
std::vector<std::string> HiddenColumn(const oxgrid::GridData &h, int col) {
  std::vector<std::string> v;
  for (int r = 1; r < h.RowCount() && !h.Cell(col, r).empty(); ++r) v.push_back(h.Cell(col, r));
  return v;
}
} // namespace

TEST(AnalysisGrid, StackedColumnsInNumberOrder) {
  TDataTable t;
  Column(t, 1, "X$2;n;d;", {"21", "22", "23"});
  Column(t, 2, "X$1;n;d;", {"11", "12", "13", "14"});
  Column(t, 3, "X$10;n;d;", {"101", "102"});
  Column(t, 4, "AX$3;n;d;", {"999"});  // holds the stem, does not begin with it
  Column(t, 5, "X$1b;n;d;", {"888"}); // the stem followed by no whole number
  ox::TColumnLists lists;
  lists.Data = {3, 1};
  auto h = ox::BuildAnalysisGrid(t, lists);
  EXPECT_EQ(lists.Data, (std::vector<int>{1, 2}));
  EXPECT_EQ(h->Cell(1, 0), "X$;n;d");
  EXPECT_EQ(HiddenColumn(*h, 1),
            (std::vector<std::string>{"11", "12", "13", "14", "21", "22", "23", "101", "102"}));
  // The same stem a second time: its descriptor row only.
  EXPECT_EQ(h->Cell(2, 0), "X$;n;d");
  EXPECT_TRUE(HiddenColumn(*h, 2).empty());
  EXPECT_GE(h->RowCount(), 9 + 1 + 2);
  EXPECT_GE(h->ColCount(), 2 + 3);
}

TEST(AnalysisGrid, PlainColumnsFormulasAttributesAndGaps) {
  vcl::SetDecimalSeparator('.');
  TDataTable t;
  Column(t, 1, "Y;n;d;", {"1", "=A1*3", "", "7"});
  Column(t, 2, "Смяна;p;d;стара", {"a", "=b", "a"});
  Column(t, 3, "S$1;p;d;", {"x", "y"});
  Column(t, 4, "S$2;p;d;", {"y", "z"});
  ox::TColumnLists lists;
  lists.Attribute = {2, 3};
  lists.Data = {1};
  auto h = ox::BuildAnalysisGrid(t, lists);
  EXPECT_EQ(lists.Attribute, (std::vector<int>{1, 2}));
  EXPECT_EQ(lists.Data, (std::vector<int>{3}));
  EXPECT_EQ(h->Cell(1, 0), "Смяна;p;d;a;=b");
  EXPECT_EQ(HiddenColumn(*h, 1), (std::vector<std::string>{"a", "=b", "a"}));
  EXPECT_EQ(h->Cell(2, 0), "S$;p;d;x;y;z");
  EXPECT_EQ(HiddenColumn(*h, 2), (std::vector<std::string>{"x", "y", "y", "z"}));
  EXPECT_EQ(HiddenColumn(*h, 3), (std::vector<std::string>{"1", "3"}));
  // The cells left below the gap are counted for the window's report: "7" below the data
  // column's empty cell; the stacked attribute has none.
  EXPECT_EQ(lists.BelowBlank, (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(ox::GetColumnProperty(1, 2, *h), "p");
  EXPECT_EQ(t.ColumnDescriptors[2], "Смяна;p;d;a;=b"); // levels refreshed in the table too
}

TEST(AnalysisGrid, TabTitlesAndCounters) {
  EXPECT_EQ(ox::AnalysisTabTitle("/home/u/messwerte.txt.oxl", "Хистограма", 3), "messwerte : Хистограма - 3");
  EXPECT_EQ(ox::AnalysisTabTitle("Таблица - 4", "Регресия", 1), "Таблица - 4 : Регресия - 1");
  EXPECT_EQ(ox::AnalysisTabTitle("a.oxl", "Корелации", 2, false), "Корелации - 2");
  // A title that ends in a blank puts one blank before the dash, not two.
  EXPECT_EQ(ox::AnalysisTabTitle("Таблица - 1", "Интерполации ", 1), "Таблица - 1 : Интерполации - 1");
  ox::TAnalysisCounters k;
  k.Increment("normalplots");
  k.Increment("timeser");
  EXPECT_EQ(k.Value("timeser"), 3);
  EXPECT_EQ(k.Value("histogram"), 1);
}
