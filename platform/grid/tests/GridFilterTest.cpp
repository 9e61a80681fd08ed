// The row filter's conditions: parsing, the comparison rule shared with the sort, the wildcard
// examples of the filter dialog's help text, and the joining of entries.
#include "GridFilter.h"

#include <gtest/gtest.h>

using namespace oxgrid;

namespace {

bool Matches(const std::string &condition, const std::string &cell) {
  FilterCondition c;
  std::string error;
  EXPECT_TRUE(ParseFilterCondition(condition, c, error)) << condition << ": " << error;
  return MatchFilterCondition(c, cell);
}

} // namespace

TEST(GridFilter, ConditionsOnCells) {
  struct Case {
    const char *condition, *cell;
    bool keep;
  } cases[] = {
      // The help text's examples (а and б Cyrillic).
      {"=а*", "абв", true},
      {"=а*", "бав", false},
      {"=а?б*", "аxбг", true},
      {"=а?б*", "аббг", true},
      {"=а?б*", "абвг", false},
      {">*а & !*б", "xв", true},  // ends with в: above а, not б
      {">*а & !*б", "xб", false}, // ends with б
      {">*а & !*б", "xа", false}, // not above а
      {">*а ^ !*б", "xа", true},  // different from б
      {">1 & <=5", "5", true},
      {">1 & <=5", "1", false},
      {">1 & <=5", "5,5", false},
      {">1 & <=5", "2.5", true},
      // Numbers by value, not as texts; a decimal comma or point alike.
      {">9", "10", true},
      {"<10", "9,5", true},
      {"=2", "2.0", true},
      // Texts without case, after every number.
      {"=Alpha", "ALPHA", true},
      {"=АБВ", "абв", true},
      {">100", "abc", true},
      {"<abc", "100", true},
      {"!x", "X", false},
      // Empty cells satisfy no ordering comparison; "=" with nothing matches them.
      {">1", "", false},
      {"<1", " ", false},
      {"!1", "", true},
      {"=", "", true},
      {"=", "0", false},
      {"=*", "", true},
      // Left to right without precedence: (true ^ false) & false.
      {"=1 ^ =2 & =3", "1", false},
      {"=1 & =2 ^ =1", "1", true},
      // "?" in an ordering value takes the cell's character.
      {">=?б", "яб", true},
      {"<a*", "zzz", false},
      {"<b*", "abc", true},
  };
  for (const Case &c : cases) EXPECT_EQ(Matches(c.condition, c.cell), c.keep) << c.condition << " on '" << c.cell << "'";
}

TEST(GridFilter, BadConditionsAreRefusedWithAMessage) {
  for (const char *text : {"", "  ", "1", ">1 &", "& >1", ">1 && <2", "a", ">a*b", ">*a*"}) {
    FilterCondition c;
    c.Parts.push_back({FilterOp::Equal, "keep", false});
    std::string error;
    EXPECT_FALSE(ParseFilterCondition(text, c, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    ASSERT_EQ(c.Parts.size(), 1u) << "a refused text leaves the condition as it was: " << text;
    EXPECT_EQ(c.Parts[0].Value, "keep");
  }
}

TEST(GridFilter, ItemsOfTheFilterMenu) {
  FilterEntry e;
  std::string error;
  ASSERT_TRUE(ParseFilterItem("(AND) Col3 : <=4,5", 10, e, error)) << error;
  EXPECT_EQ(e.Col, 3);
  EXPECT_FALSE(e.Or);
  ASSERT_EQ(e.Condition.Parts.size(), 1u);
  EXPECT_EQ(e.Condition.Parts[0].Op, FilterOp::LessEq);
  EXPECT_EQ(e.Condition.Parts[0].Value, "4,5");
  ASSERT_TRUE(ParseFilterItem("(OR) Col 12 : =a:b", 13, e, error)) << error;
  EXPECT_EQ(e.Col, 12);
  EXPECT_TRUE(e.Or);
  EXPECT_EQ(e.Condition.Parts[0].Value, "a:b"); // only the first ":" separates

  for (const char *item : {"(AND) Col : >1", "(AND) Col0 : >1", "(AND) Col10 : >1", "(AND) Colx : >1",
                           "(AND) >1", "(AND) Col2 : ", "Col99999999999 : =1"}) {
    std::string message;
    EXPECT_FALSE(ParseFilterItem(item, 10, e, message)) << item;
    EXPECT_FALSE(message.empty()) << item;
  }
}

TEST(GridFilter, EntriesJoinRowsInMenuOrder) {
  GridData g(4, 8, 1, 2);
  const char *a[] = {"1", "2", "3", "4", "5", "6"};
  const char *b[] = {"x", "y", "x", "y", "x", "y"};
  for (int i = 0; i < 6; ++i) {
    g.SetCell(1, i + 2, a[i]);
    g.SetCell(2, i + 2, b[i]);
  }
  auto entry = [](int col, const char *text, bool orOp) {
    FilterEntry e;
    std::string error;
    EXPECT_TRUE(ParseFilterCondition(text, e.Condition, error));
    e.Col = col;
    e.Or = orOp;
    return e;
  };
  auto visible = [&] {
    std::string rows;
    for (int r = 2; r < 8; ++r)
      if (!g.RowHidden(r)) rows += g.Cell(1, r);
    return rows;
  };
  // (AND) A > 2, then (OR) B = y: rows with A > 2, or B = y.
  ApplyGridFilter(g, {entry(1, ">2", false), entry(2, "=y", true)});
  EXPECT_EQ(visible(), "23456");
  // (AND) A > 2, then (AND) B = y.
  ApplyGridFilter(g, {entry(1, ">2", false), entry(2, "=y", false)});
  EXPECT_EQ(visible(), "46");
  EXPECT_FALSE(g.RowHidden(0));
  EXPECT_FALSE(g.RowHidden(1));
  // The cell text comes from the caller (a formula's value, for instance).
  ApplyGridFilter(g, {entry(1, "=7", false)}, [](int, int row) { return row == 4 ? std::string("7") : std::string(); });
  EXPECT_EQ(visible(), "3");
  ApplyGridFilter(g, {});
  EXPECT_EQ(visible(), "123456");
}
