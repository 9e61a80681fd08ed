/*
 * Checks the copying of input structures and the small parsers that read model text from a grid.
 * The copy tests change the copy and then look at the source, so shared storage would show. The
 * parser tests run tables of cases, several with an output list that already holds values, because
 * some functions append and others overwrite from a given place. Unreadable numbers and unknown
 * columns are expected as MissingValue and MissingInt, not as exceptions.
 */
#include "olib.h"

#include <gtest/gtest.h>

TEST(InputStructure, CopyIsDeepAndIndependent) {
  Tinput_structure a;
  a.NVars = 2;
  a.Vars = {0, 1.5, 2.5};
  a.DataIn = TDataMatrix{{1, 2}, {3, 4}};
  a.Response = TDataMatrix{{5}, {6}};
  a.Constraints = TStringsVector{"x1+x2<=1"};
  a.ScriptLines = TStringsVector{"Function Main()"};
  a.Terms = {TMaskVector(7, 0), {0, 1, 2, 0, 0, 0, 0}};
  a.Vertices = {{1, 0}, {0, 1}};

  Tinput_structure b;
  // The source has no FitMatrix, so this one must be gone after the copy, as the last check of b
  // shows.
  b.FitMatrix = TDataMatrix{{9}};  // the copy replaces what the target held
  CopyInputStructure(a, b);
  // One change for each kind of member: plain vector, optional matrix, optional text list and
  // nested vectors. Any of them would reach a if storage were shared.
  b.Vars[1] = 99;
  (*b.DataIn)[0][0] = 99;
  (*b.Response)[1][0] = 99;
  b.Constraints->push_back("x1>0");
  (*b.ScriptLines)[0] = "changed";
  b.Terms[1][1] = 5;
  b.Vertices[0][0] = 7;

  EXPECT_DOUBLE_EQ(a.Vars[1], 1.5);
  EXPECT_DOUBLE_EQ((*a.DataIn)[0][0], 1);
  EXPECT_DOUBLE_EQ((*a.Response)[1][0], 6);
  EXPECT_EQ(a.Constraints->size(), 1u);
  EXPECT_EQ((*a.ScriptLines)[0], "Function Main()");
  EXPECT_EQ(a.Terms[1][1], 1);
  EXPECT_DOUBLE_EQ(a.Vertices[0][0], 1);
  EXPECT_FALSE(b.FitMatrix.has_value());

  // The array copy must size the empty target itself and copy each element deeply.
  std::vector<Tinput_structure> src(2, a), dst;
  CopyInputStructArray(src, dst);
  ASSERT_EQ(dst.size(), 2u);
  (*dst[1].DataIn)[1][1] = -1;
  EXPECT_DOUBLE_EQ((*src[1].DataIn)[1][1], 4);
}

TEST(ModelColumnText, ReadModelColumnStopsAtEmptyOrSingleBlank) {
  TMemoryModelGrid g(4, 10);
  // The single blank ends the column, so b1=2 below it is not read.
  g.SetColumn(1, "Model", {"type=regression", "b0=1", " ", "b1=2"});
  g.SetColumn(2, "", {});
  TStringsVector lines;
  ReadModelColumn(1, g, lines);
  EXPECT_EQ(lines, (TStringsVector{"Model", "type=regression", "b0=1"}));
  // The header is taken even when empty, which gives one empty line; the lines of the first call
  // are replaced.
  ReadModelColumn(2, g, lines);
  EXPECT_EQ(lines, (TStringsVector{""}));
}

TEST(ModelColumnText, ResolveModelReferences) {
  TMemoryModelGrid g(5, 4);
  // before is the list passed in, after the list expected back. Column letters become numbers from
  // 1, so B is 2, and the result is cut behind the last reference written.
  struct Case {
    const char *text;
    std::vector<int32_t> before, after;
  } cases[] = {
      {"base-model=MODEL(B)", {0, 0, 0}, {2}},
      {"model(c)+Model(a)", {}, {3, 1}},
      {"MODEL(Z)", {}, {MissingInt}},
      {"MODEL(12)", {}, {}},
      {"f(B)", {4, 0}, {4}},              // a parenthesis without "model": nothing added
      {"no parenthesis", {7, 0}, {7, 0}},  // no "(": unchanged
      {"MODEL(B)", {4, 0, 0}, {4, 2}},    // written from the first 0
  };
  for (const auto &c : cases) {
    std::vector<int32_t> cols = c.before;
    ResolveModelReferences(g, c.text, cols);
    EXPECT_EQ(cols, c.after) << c.text;
  }
  // More references than a fixed list would hold: the list grows.
  std::string many;
  // The list starts with three free places and must end with 150.
  for (int i = 0; i < 150; ++i) many += "MODEL(D)";
  std::vector<int32_t> cols(3, 0);
  ResolveModelReferences(g, many, cols);
  EXPECT_EQ(cols.size(), 150u);
}

TEST(ModelColumnText, GetDescriptorField) {
  TStringsVector d = {"", "Name;m;", "Име3;n;d;"};
  // Field 0 asks for the number of fields, one more than the semicolons: two in "Name;m;" give 3,
  // the third being the empty text at the end. A field beyond that count gives "-1", an entry
  // beyond the list an empty text.
  EXPECT_EQ(GetDescriptorField(1, 0, d), "3");
  EXPECT_EQ(GetDescriptorField(1, 2, d), "m");
  EXPECT_EQ(GetDescriptorField(1, 3, d), "");
  EXPECT_EQ(GetDescriptorField(1, 4, d), "-1");
  EXPECT_EQ(GetDescriptorField(2, 0, d), "4");
  EXPECT_EQ(GetDescriptorField(2, 1, d), "Име3");
  EXPECT_EQ(GetDescriptorField(0, 0, d), "1");
  EXPECT_EQ(GetDescriptorField(9, 1, d), "");
}

TEST(ModelColumnText, ParseNumberList) {
  struct Case {
    const char *text;
    TDataVector expected;
  } cases[] = {
      {"mixvars=1;2;3", {1, 2, 3}},
      {"dvar1=[0,5; 1.5 ;-2]", {0.5, 1.5, -2}},
      {"x=1-2;4", {MissingValue, 4}},
      {"no equals 1;2", {}},
      {"a=b=3", {3}},
  };
  for (const auto &c : cases) {
    // The 42 must survive: numbers are appended, and a text without "=" adds nothing.
    TDataVector v = {42};
    ParseNumberList(c.text, v);
    TDataVector expected = {42};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    // An unreadable item keeps its place as MissingValue. Comparing whole vectors works because
    // MissingValue equals itself, which a NaN would not.
    EXPECT_EQ(v, expected) << c.text;
  }
}

TEST(ModelColumnText, NumbersAcceptEitherSeparator) {
  // Leading blanks are accepted, but not a trailing blank or a tab; one separator of either sort
  // may occur, not both. A value too large for a double counts as missing.
  struct Case {
    const char *text;
    double value;
  } cases[] = {{" 3,25", 3.25},       {"3,25 ", MissingValue}, {"\t3", MissingValue},
               {".", 0},              {"1e", MissingValue},    {"1,5e3", 1500},
               {"1.234,5", MissingValue}, {"", MissingValue},  {"-", MissingValue},
               {"-.5", -0.5},         {"1e999", MissingValue}};
  for (const auto &c : cases) {
    double v = ModelTextToFloat(c.text);
    if (IsMissing(c.value))
      EXPECT_TRUE(IsMissing(v)) << c.text;
    else
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
  }
  // The half goes down to 2 here, and a value beyond the integer range gives MissingInt instead of
  // an undefined conversion.
  EXPECT_EQ(RoundToInt(2.5), 2);
  EXPECT_EQ(RoundToInt(1e300), MissingInt);
}
