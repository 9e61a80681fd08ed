#include "DecimalFigures.h"
#include "DependencyGraph.h"
#include "FormulaEngine.h"
#include "FormulaFunctions.h"
#include "GridTableModel.h"
#include "MathLib.h"
#include "outilgrid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace formula_test {

using namespace oxgrid;

namespace {

// A data-window sized sheet: 2 fixed rows, 1 fixed column, cells named as formulas name them.
class Sheet : public ::testing::Test {
protected:
  Sheet() : grid(8, 12, 1, 2), engine(grid) { grid.SetAutoHeaders(true); }

  static std::pair<int, int> At(const std::string &a1) {
    const int col = a1[0] - 'A' + 1;
    const int row = std::stoi(a1.substr(1)) + 1;
    return {col, row};
  }
  void Set(const std::string &a1, const std::string &text) {
    auto [c, r] = At(a1);
    grid.SetCell(c, r, text);
  }
  Value Get(const std::string &a1) {
    auto [c, r] = At(a1);
    return engine.CellValue(c, r);
  }
  double Num(const std::string &a1) {
    const Value v = Get(a1);
    EXPECT_TRUE(v.IsNumber()) << a1 << " holds " << ToText(v);
    return v.num;
  }
  std::string Shown(const std::string &a1) {
    auto [c, r] = At(a1);
    return engine.DisplayText(c, r);
  }
  double Eval(const std::string &f) {
    const Value v = engine.Evaluate(f);
    EXPECT_TRUE(v.IsNumber()) << f << " gives " << ToText(v);
    return v.num;
  }

  GridData grid;
  FormulaEngine engine;
};

// The fields of a line of a reference table, split at each tab: an empty field stays, a last
// one after a final tab included.
std::vector<std::string> TabFields(const std::string &line) {
  std::vector<std::string> f;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    f.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  return f;
}

} // namespace

// Operator precedence and associativity, as the table in FormulaParser.h states them.
TEST_F(Sheet, PrecedenceAndAssociativity) {
  struct Case {
    const char *formula;
    double value;
  } cases[] = {
      {"=8/2/2", 2},        {"=2^3*2", 16},      {"=2^3^2", 64},     {"=-2^2", 4},
      {"=1=1+1", 0},        {"=2+3*4", 14},      {"=(2+3)*4", 20},   {"=10-4-3", 3},
      {"=2*-3", -6},        {"=--3", 3},         {"=1<2=1", 1},      {"=3>=3", 1},
      {"=2<>2", 0},         {"=2^-1", 0.5},      {"= 1 + 2 ", 3},    {"=1e3+2E-1", 1000.2},
      {"=2,5*2", 5},        {"=2.5*2", 5},       {"=\"a\"=\"A\"", 1}, {"=1<\"a\"", 1},
      {"=LEN(1&2+3)", 2},   {"=TRUE+TRUE", 2},
      // "%" divides the operand before it by 100, binding tighter than "^" and the sign
      {"=20%", 0.2},        {"=2^300%", 8},      {"=50%%", 0.005},   {"=2%^2", 0.0004},
      {"=-5%+1", 0.95},     {"=(1+2)%", 0.03},   {"=1-10% *2", 0.8}, {"=10%=0.1", 1},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(Eval(c.formula), c.value) << c.formula;
}

TEST_F(Sheet, ReferencesAndRanges) {
  Set("A1", "1");
  Set("A2", "2,5"); // either decimal separator
  Set("A3", "3.5");
  Set("B1", "10");
  Set("B3", "text");
  struct Case {
    const char *formula;
    double value;
  } cases[] = {
      {"=A1+A2", 3.5},      {"=$A$1+A$2+$A3", 7}, {"=SUM(A1:A3)", 7},   {"=SUM(A3:A1)", 7},
      {"=SUM(B3:A1)", 17},  {"=COUNT(A1:B3)", 4}, {"=COUNTA(A1:B3)", 5}, {"=a1*b1", 10},
      {"=AVERAGE(A1:A3;B1)", 4.25}, {"=A9", 0}, {"=SUM(A1;2;\"3\")", 6},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(Eval(c.formula), c.value) << c.formula;
  EXPECT_EQ(grid.Cell(1, 0), "A");
}

TEST_F(Sheet, ErrorValues) {
  Set("A1", "abc");
  Set("A2", "0");
  struct Case {
    const char *formula;
    FormulaError error;
  } cases[] = {
      {"=1/0", FormulaError::DivZero},      {"=1/A2", FormulaError::DivZero},
      {"=NOSUCH(1)", FormulaError::Name},   {"=xyz+1", FormulaError::Name},
      {"=A1+1", FormulaError::Value},       {"=SQRT(-1)", FormulaError::Num},
      {"=Z1", FormulaError::Ref},           {"=A0", FormulaError::Ref},
      {"=SUM(A1:Z3)", FormulaError::Ref},   {"=1+", FormulaError::Syntax},
      {"=(1", FormulaError::Syntax},        {"=\"abc", FormulaError::Syntax},
      {"=SIN(1;2)", FormulaError::Value},   {"=A1:A2+1", FormulaError::Value},
      {"=VLOOKUP(9;A1:A2;1;0)", FormulaError::NA}, {"=1/0+NOSUCH()", FormulaError::DivZero},
      {"=%5", FormulaError::Syntax},        {"=5%%(", FormulaError::Syntax},
      {"=-2^2%", FormulaError::Num},        {"=A1%", FormulaError::Value},
  };
  for (const auto &c : cases) {
    const Value v = engine.Evaluate(c.formula);
    ASSERT_TRUE(v.IsError()) << c.formula;
    EXPECT_EQ(v.error, c.error) << c.formula << " gives " << ErrorText(v.error);
  }
  // An error stays in its cell; other cells are still computed and read it as their error.
  Set("B1", "=1/0");
  Set("B2", "=B1+1");
  Set("B3", "=2*3");
  Set("B4", "=IFERROR(B2;-1)");
  engine.Recalculate();
  EXPECT_EQ(Shown("B1"), "#DIV/0!");
  EXPECT_EQ(Shown("B2"), "#DIV/0!");
  EXPECT_EQ(Shown("B3"), "6");
  EXPECT_DOUBLE_EQ(Num("B4"), -1);
}

TEST_F(Sheet, DeepNestingIsRefusedNotCrashed) {
  const std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(engine.Evaluate(deep).error, FormulaError::Syntax);
  const std::string minus = "=" + std::string(100000, '-') + "1";
  EXPECT_EQ(engine.Evaluate(minus).error, FormulaError::Syntax);
  const std::string percent = "=1" + std::string(100000, '%');
  EXPECT_EQ(engine.Evaluate(percent).error, FormulaError::Syntax);
  std::string longSum = "=1";
  for (int i = 0; i < 900; ++i) longSum += "+1";
  EXPECT_DOUBLE_EQ(Eval(longSum), 901); // a long flat chain is fine
  for (int i = 0; i < 10000; ++i) longSum += "+1";
  EXPECT_EQ(engine.Evaluate(longSum).error, FormulaError::Syntax); // but not without end
}

TEST_F(Sheet, CircularReferences) {
  Set("A1", "=B1+1");
  Set("B1", "=A1+1");
  Set("C1", "=A1*2");   // reads the cycle
  Set("D1", "=D1");     // refers to itself
  Set("E1", "=SUM(E2:E3)");
  Set("E2", "=E1");     // through a range
  Set("F1", "5");
  Set("F2", "=F1*2");   // unaffected
  engine.Recalculate();
  for (const char *cell : {"A1", "B1", "C1", "D1", "E1", "E2"}) EXPECT_EQ(Shown(cell), "#CIRC!") << cell;
  EXPECT_DOUBLE_EQ(Num("F2"), 10);
  // Breaking the cycle heals the cells.
  Set("B1", "1");
  engine.Recalculate();
  EXPECT_DOUBLE_EQ(Num("A1"), 2);
  EXPECT_DOUBLE_EQ(Num("C1"), 4);
}

// Scenario: set cells, calculate, expect; edit, recalculate, expect.
TEST_F(Sheet, DependentsAreRecalculatedAfterAnEdit) {
  Set("A1", "2");
  Set("A2", "3");
  Set("B1", "=A1*10");
  Set("B2", "=B1+A2");
  Set("C1", "=SUM(B1:B2)");
  Set("D1", "=A2*100"); // does not depend on A1
  Set("D2", "=7");
  EXPECT_EQ(Shown("C1"), "43"); // each formula was computed as it was entered
  engine.Recalculate();
  EXPECT_DOUBLE_EQ(Num("C1"), 43);
  EXPECT_EQ(engine.LastEvaluationCount(), 5u);

  engine.SetAutoRecalc(true);
  Set("A1", "4");
  EXPECT_DOUBLE_EQ(Num("B1"), 40);
  EXPECT_DOUBLE_EQ(Num("B2"), 43);
  EXPECT_DOUBLE_EQ(Num("C1"), 83);
  EXPECT_EQ(engine.LastEvaluationCount(), 3u); // B1, B2, C1 only

  Set("B2", "=B1-A2"); // a formula edited
  EXPECT_DOUBLE_EQ(Num("C1"), 77);
  Set("B1", "");       // a formula removed
  EXPECT_DOUBLE_EQ(Num("C1"), -3);

  engine.SetAutoRecalc(false);
  Set("A2", "5");
  EXPECT_DOUBLE_EQ(Num("D1"), 300); // manual: unchanged until recalculated
  engine.RecalculateChanged();
  EXPECT_DOUBLE_EQ(Num("D1"), 500);
}

// Scenario: with automatic recalculation off, a formula is computed as it is entered, from the
// values the table shows; formulas that depend on a change keep their values until the
// recalculation, and the engine says that the table needs one until then.
TEST_F(Sheet, EnteredFormulasAreComputedAtOnceTheirDependentsWait) {
  std::vector<bool> heard;
  engine.NeedsRecalculationChanged = [&](bool needed) { heard.push_back(needed); };
  Set("A1", "2");
  Set("B1", "=A1*10");
  Set("C1", "=B1+1");
  EXPECT_EQ(Shown("B1"), "20");
  EXPECT_EQ(Shown("C1"), "21");
  EXPECT_FALSE(engine.NeedsRecalculation()); // every formula is current
  Set("A1", "3");                            // read by B1, and through it by C1
  EXPECT_EQ(Shown("B1"), "20");
  EXPECT_TRUE(engine.NeedsRecalculation());
  Set("B1", "=A1*100"); // typed again: computed; C1 still waits
  EXPECT_EQ(Shown("B1"), "300");
  EXPECT_EQ(Shown("C1"), "21");
  Set("D1", "=D1+1");
  EXPECT_EQ(Shown("D1"), "#CIRC!");
  Set("D2", "7"); // read by no formula
  engine.Recalculate();
  EXPECT_EQ(Shown("C1"), "301");
  EXPECT_FALSE(engine.NeedsRecalculation());
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));

  // The cells of a bulk update (a paste) are entered together, in dependency order whatever
  // the order of the writes.
  grid.BeginUpdate();
  Set("E2", "=E1*2");
  Set("E1", "=A1+1");
  Set("D2", "8");
  grid.EndUpdate();
  EXPECT_EQ(Shown("E1"), "4");
  EXPECT_EQ(Shown("E2"), "8");
  EXPECT_FALSE(engine.NeedsRecalculation());
  grid.BeginUpdate();
  Set("A1", "5");
  Set("F1", "=E2+A1");
  grid.EndUpdate();
  EXPECT_EQ(Shown("F1"), "13"); // the old E2 and the new A1
  EXPECT_EQ(Shown("E1"), "4");
  EXPECT_TRUE(engine.NeedsRecalculation());
  engine.RecalculateChanged();
  EXPECT_EQ(Shown("F1"), "17");
  EXPECT_FALSE(engine.NeedsRecalculation());
}

TEST_F(Sheet, LayoutChangesReReadTheFormulas) {
  Set("A1", "1");
  Set("A2", "=A1+1");
  grid.InsertRows(2); // a row before A1: the formula now sits in A3 and still reads A1
  EXPECT_EQ(grid.Cell(1, 4), "=A1+1");
  EXPECT_DOUBLE_EQ(Num("A3"), 1); // A1 is now the empty inserted row
  grid.DeleteRows(2);
  EXPECT_DOUBLE_EQ(Num("A2"), 2);
}

TEST_F(Sheet, DisplayShowFormulasAndValueText) {
  Set("A1", "=1/3");
  Set("A2", "=\"x\"&A1");
  Set("A3", " =1+1"); // blanks before "=": a text
  Set("A4", "a=b");
  engine.Recalculate();
  EXPECT_EQ(Shown("A1"), "0.33333");
  EXPECT_EQ(GetCellValueText(grid, 1, 2), "0.333333333333333");
  EXPECT_EQ(GetCellValueText(grid, 1, 4), " =1+1");
  EXPECT_EQ(GetCellValueText(grid, 1, 5), "a=b");
  EXPECT_EQ(Shown("A2"), "x0.333333333333333");
  engine.SetShowFormulas(true);
  EXPECT_EQ(Shown("A1"), "=1/3");
  GridData plain(3, 3, 1, 1);
  plain.SetCell(1, 1, "=1+1");
  EXPECT_EQ(GetCellValueText(plain, 1, 1), "0"); // a grid without an engine has no values
}

TEST_F(Sheet, EvaluateStoresNothing) {
  Set("A1", "4");
  EXPECT_DOUBLE_EQ(Eval("=A1*2"), 8);
  EXPECT_DOUBLE_EQ(Eval("A1+1"), 5);
  EXPECT_EQ(engine.FormulaCount(), 0u);
}

namespace {
// A small plug-in library: a plain function TWICE(x), a range function JOINLEN(...) that
// returns the total length of its texts, and WRITE(v) that asks the engine to write a cell.
class TestLib : public TMathLib {
public:
  explicit TestLib(FormulaEngine *e = nullptr) : engine(e) {}
  bool AcceptsFunction(const std::string &name) override { return name == "TWICE" || name == "WRITE" || name == "SUM"; }
  double EvaluateFunction(const std::string &name, const std::vector<double> &p, int &code) override {
    code = 0;
    if (name == "SUM") return -1; // takes over a built-in name
    if (p.empty()) {
      code = 7;
      return 0;
    }
    if (name == "WRITE") {
      engine->SetCellText(5, 2, "written");
      written = engine->Recalculating();
      return p[0];
    }
    return 2 * p[0];
  }
  void FunctionHelpText(const std::string &name, std::string &help) override {
    if (name == "TWICE") help = "TWICE(x)";
  }
  bool AcceptsRangeFunction(const std::string &name) override { return name == "TEXTS"; }
  double EvaluateRangeFunction(const std::string &, const std::vector<std::string> &args, int &code) override {
    code = 0;
    seen = args;
    if (args.size() > 6) code = 7;
    return static_cast<double>(args.size());
  }
  FormulaEngine *engine;
  std::vector<std::string> seen;
  bool written = false;
};
} // namespace

TEST_F(Sheet, PlugInLibraries) {
  TestLib lib(&engine);
  engine.AddLibrary(&lib);
  Set("A1", "3");
  Set("A2", "=A1*2");
  Set("A3", "x");
  EXPECT_DOUBLE_EQ(Eval("=twice(A1)+1"), 7);
  EXPECT_EQ(engine.Evaluate("=TWICE()").error, FormulaError::Value); // error code marks an error
  EXPECT_DOUBLE_EQ(Eval("=SUM(1;2)"), -1);                             // the library comes first
  EXPECT_EQ(engine.FunctionHelp("twice"), "TWICE(x)");
  EXPECT_EQ(engine.FunctionHelp("sum"), "");

  engine.Recalculate();
  EXPECT_DOUBLE_EQ(Eval("=TEXTS(A1:A3;\"s\";2,5;0)"), 6);
  EXPECT_EQ(lib.seen, (std::vector<std::string>{"3", "6", "x", "s", "2.5", std::string(1, '\0')}));
  EXPECT_EQ(engine.Evaluate("=TEXTS(1;2;3;4;5;6;7)").error, FormulaError::Value);

  // A write requested during the recalculation is applied after it.
  Set("B1", "=WRITE(1)");
  engine.Recalculate();
  EXPECT_TRUE(lib.written);
  EXPECT_EQ(grid.Cell(5, 2), "written");

  engine.RemoveLibrary(&lib);
  EXPECT_DOUBLE_EQ(Eval("=SUM(1;2)"), 3);
  EXPECT_EQ(engine.Evaluate("=TWICE(1)").error, FormulaError::Name);
}

// One row per function family: the names and meanings spreadsheet users expect.
TEST_F(Sheet, BuiltInFunctions) {
  const char *column[] = {"2", "4", "4", "4", "5", "5", "7", "9"}; // mean 5, sample sd 2.138
  for (int i = 0; i < 8; ++i) grid.SetCell(1, 2 + i, column[i]);
  Set("B1", "1");
  Set("B2", "2");
  Set("B3", "3");
  Set("C1", "a");
  Set("C2", "b");
  Set("C3", "c");
  struct Case {
    const char *formula;
    double value;
    double tol;
  } cases[] = {
      // mathematics
      {"=ABS(-2)", 2, 0}, {"=SQRT(16)", 4, 0}, {"=EXP(0)", 1, 0}, {"=LN(EXP(2))", 2, 1e-15},
      {"=LOG10(1000)", 3, 1e-15}, {"=LOG(8;2)", 3, 1e-15}, {"=POWER(2;10)", 1024, 0},
      {"=SIN(PI()/2)", 1, 1e-15}, {"=COS(0)", 1, 0}, {"=TAN(0)", 0, 0}, {"=ATAN(1)*4", M_PI, 1e-15},
      {"=ROUND(2,675;2)", 2.68, 1e-15}, {"=ROUND(-2.5;0)", -3, 0}, {"=ROUND(1234;-2)", 1200, 0},
      {"=ROUNDUP(3;0)", 3, 0}, {"=ROUNDUP(3.2;0)", 4, 0}, {"=ROUNDDOWN(-3.7;0)", -3, 0},
      {"=INT(-3.5)", -4, 0}, {"=TRUNC(-3.5)", -3, 0}, {"=MOD(-7;3)", 2, 0}, {"=MOD(7;-3)", -2, 0},
      {"=SIGN(-2)", -1, 0}, {"=FACT(5)", 120, 0}, {"=COMBIN(5;2)", 10, 0}, {"=CEILING(2.1;0.5)", 2.5, 0},
      {"=FLOOR(2.9;1)", 2, 0}, {"=EVEN(3)", 4, 0}, {"=ODD(2)", 3, 0}, {"=DEGREES(PI())", 180, 1e-13},
      {"=SUM(A1:A8)", 40, 0}, {"=SUMSQ(B1:B3)", 14, 0}, {"=PRODUCT(B1:B3)", 6, 0},
      {"=SUMPRODUCT(B1:B3;B1:B3)", 14, 0}, {"=QUOTIENT(7;2)", 3, 0},
      // statistics (reference values: the textbook sample 2 4 4 4 5 5 7 9)
      {"=AVERAGE(A1:A8)", 5, 0}, {"=COUNT(A1:C3)", 6, 0}, {"=MIN(A1:A8)", 2, 0}, {"=MAX(A1:A8)", 9, 0},
      {"=STDEVP(A1:A8)", 2, 1e-15}, {"=VARP(A1:A8)", 4, 1e-15}, {"=VAR(A1:A8)", 32.0 / 7, 1e-14},
      {"=STDEV(A1:A8)", std::sqrt(32.0 / 7), 1e-14}, {"=MEDIAN(A1:A8)", 4.5, 0}, {"=MODE(A1:A8)", 4, 0},
      {"=LARGE(A1:A8;2)", 7, 0}, {"=SMALL(A1:A8;1)", 2, 0}, {"=DEVSQ(A1:A8)", 32, 1e-13},
      {"=AVEDEV(A1:A8)", 1.5, 1e-15}, {"=PERCENTILE(A1:A8;0.5)", 4.5, 0}, {"=QUARTILE(A1:A8;4)", 9, 0},
      {"=RANK(7;A1:A8)", 2, 0}, {"=GEOMEAN(B1:B3)", std::cbrt(6.0), 1e-15}, {"=HARMEAN(B1:B3)", 18.0 / 11, 1e-15},
      {"=CORREL(B1:B3;B1:B3)", 1, 1e-15}, {"=SLOPE(A1:A3;B1:B3)", 1, 1e-15}, {"=INTERCEPT(A1:A3;B1:B3)", 4.0 / 3, 1e-14},
      {"=COUNTIF(A1:A8;4)", 3, 0}, {"=COUNTIF(A1:A8;\">4\")", 4, 0}, {"=SUMIF(A1:A8;\"<=4\")", 14, 0},
      {"=COUNTIF(C1:C3;\"B\")", 1, 0}, {"=NORMSDIST(0)", 0.5, 1e-15},
      {"=NORMSINV(0.975)", 1.959963984540054, 1e-12}, // Abramowitz & Stegun table 26.5
      {"=NORMDIST(1;0;1;1)", 0.841344746068543, 1e-12}, {"=NORMINV(0.5;10;2)", 10, 1e-12},
      // scipy.stats skew/kurtosis(bias=False) of 1 2 3 10
      {"=SKEW(1;2;3;10)", 1.7636326148038886, 1e-13}, {"=KURT(1;2;3;10)", 3.2280000000000015, 1e-13},
      // text
      {"=LEN(\"Име\")", 3, 0}, {"=LEN(CONCATENATE(\"ab\";1;\"c\"))", 4, 0}, {"=FIND(\"c\";\"abcabc\";4)", 6, 0},
      {"=SEARCH(\"B\";\"abc\")", 2, 0}, {"=VALUE(\"2,5\")", 2.5, 0}, {"=EXACT(\"a\";\"A\")", 0, 0},
      {"=LEN(TRIM(\"  a   b \"))", 3, 0}, {"=LEN(REPT(\"ab\";3))", 6, 0},
      // date and time (serials of the system's TDateTime)
      {"=DATE(2024;2;29)", 45351, 0}, {"=DATE(2023;14;1)", 45323, 0}, {"=YEAR(45351)", 2024, 0},
      {"=MONTH(45351)", 2, 0}, {"=DAY(45351)", 29, 0}, {"=WEEKDAY(45351)", 5, 0}, {"=WEEKDAY(45351;2)", 4, 0},
      {"=TIME(12;0;0)", 0.5, 0}, {"=HOUR(0.75)", 18, 0}, {"=MINUTE(TIME(1;2;3))", 2, 0}, {"=SECOND(TIME(1;2;3))", 3, 0},
      {"=DATEVALUE(\"29/02/2024\")", 45351, 0}, {"=DATE(1900;1;1)", 2, 0},
      // logic and lookup
      {"=IF(1>2;1;2)", 2, 0}, {"=IF(0;1/0;3)", 3, 0}, {"=AND(1;1;0)", 0, 0}, {"=OR(0;B1)", 1, 0}, {"=NOT(0)", 1, 0},
      {"=CHOOSE(2;10;20;30)", 20, 0}, {"=VLOOKUP(2;B1:C3;1)", 2, 0}, {"=MATCH(\"c\";C1:C3;0)", 3, 0},
      {"=INDEX(A1:A8;3)", 4, 0}, {"=INDEX(B1:C3;2;1)", 2, 0}, {"=ROW(A5)", 5, 0}, {"=COLUMN(C2)", 3, 0},
      {"=ROWS(A1:C8)", 8, 0}, {"=COLUMNS(A1:C8)", 3, 0}, {"=ISNUMBER(A1)", 1, 0}, {"=ISTEXT(C1)", 1, 0},
      {"=ISBLANK(D1)", 1, 0}, {"=ISERROR(1/0)", 1, 0}, {"=IFERROR(1/0;7)", 7, 0},
  };
  for (const auto &c : cases) {
    const Value v = engine.Evaluate(c.formula);
    ASSERT_TRUE(v.IsNumber()) << c.formula << " gives " << ToText(v);
    EXPECT_NEAR(v.num, c.value, c.tol * std::max(1.0, std::fabs(c.value))) << c.formula;
  }
  struct TextCase {
    const char *formula;
    const char *text;
  } texts[] = {
      {"=LEFT(\"Орвексия\";3)", "Орв"}, {"=RIGHT(\"abc\";2)", "bc"}, {"=MID(\"abcdef\";2;3)", "bcd"},
      {"=UPPER(\"име\")", "ИМЕ"}, {"=LOWER(\"AbC\")", "abc"}, {"=PROPER(\"иван петров\")", "Иван Петров"},
      {"=SUBSTITUTE(\"a-b-c\";\"-\";\"+\")", "a+b+c"}, {"=SUBSTITUTE(\"a-b-c\";\"-\";\"+\";2)", "a-b+c"},
      {"=REPLACE(\"abcdef\";2;3;\"X\")", "aXef"}, {"=CHAR(200)", "И"}, {"=VLOOKUP(3;B1:C3;2;0)", "c"},
      {"=HLOOKUP(\"b\";C2:C3;2;0)", "c"}, {"=1&\"x\"", "1x"},
  };
  for (const auto &c : texts) {
    const Value v = engine.Evaluate(c.formula);
    ASSERT_TRUE(v.IsText()) << c.formula << " gives " << ToText(v);
    EXPECT_EQ(v.text, c.text) << c.formula;
  }
}

// Formulas against LibreOffice Calc's values, read at full precision (tests/data/
// reference_formulas.tsv, made by make_reference_formulas.py there; where the engine's value
// differs the third column holds it, with the reason in the script): LOG on powers, MATCH of both
// orders, COUNTIF/SUMIF text criteria that leave numbers alone, ISBLANK through INDEX and IF,
// SUBSTITUTE's instance, cells at the numeric core's missing-value marker and beyond 1E304, and
// the cuts and comparisons of decimal products and quotients: INT, TRUNC, ROUNDDOWN, ROUNDUP,
// CEILING, FLOOR, MOD, QUOTIENT, ROUND, the integer arguments of the other functions and "=", with
// several hundred random decimals of 1 to 4 places checked against decimal arithmetic too. Every
// number is compared exactly.
TEST_F(Sheet, FunctionsAgreeWithReferenceValues) {
  const std::map<std::string, std::string> data = {
      {"A1", "50"}, {"A2", "40"}, {"A3", "30"}, {"A4", "20"}, {"A5", "10"},
      {"B1", "10"}, {"B2", "20"}, {"B3", "30"}, {"B4", "40"}, {"B5", "50"},
      {"C1", "1"},  {"C2", "abc"}, {"C4", "ABC"}, {"C5", "2.5"}, {"C6", "b"}, {"C7", "10"},
      {"D1", "1"},  {"D2", "2"},  {"D3", "3"},  {"D4", "4"},  {"D5", "5"},  {"D6", "6"},  {"D7", "7"},
      {"E1", "-1234567890"}, {"E2", "1E305"}};
  for (const auto &[cell, text] : data) Set(cell, text);
  std::ifstream in(std::string(OX_TEST_DATA_DIR) + "/reference_formulas.tsv");
  ASSERT_TRUE(in.good());
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = TabFields(line);
    ASSERT_GE(f.size(), 2u) << line;
    const bool exact = f.size() > 2;
    const std::string &formula = f[0], &want = exact ? f[2] : f[1];
    const Value v = engine.Evaluate(formula);
    ++cases;
    if (want == "TRUE" || want == "FALSE") {
      EXPECT_TRUE(v.IsNumber() && v.num == (want == "TRUE" ? 1 : 0)) << formula << " gives " << ToText(v);
    } else if (want[0] == '#' || want.rfind("Err:", 0) == 0) {
      EXPECT_TRUE(v.IsError()) << formula << " gives " << ToText(v);
      if (want == "#N/A") {
        EXPECT_EQ(v.error, FormulaError::NA) << formula;
      } else if (want == "#DIV/0!") {
        EXPECT_EQ(v.error, FormulaError::DivZero) << formula;
      }
    } else if (double x = 0; std::from_chars(want.data(), want.data() + want.size(), x).ptr == want.data() + want.size()) {
      ASSERT_TRUE(v.IsNumber()) << formula << " gives " << ToText(v);
      EXPECT_EQ(v.num, x) << formula;
    } else {
      EXPECT_TRUE(v.IsText() && v.text == want) << formula << " gives " << ToText(v);
    }
  }
  EXPECT_GT(cases, 60);
}

// Every cut of a typed decimal (at most 14 significant digits, both signs) is its decimal cut, as
// the double nearest to it, whatever the place: among its digits, above them (to tens and
// hundreds) and below them (the 15th to 17th significant place and further, where the number
// stays as typed). The expected values come from integer arithmetic on the decimal's digits.
TEST(DecimalFigures, CutsOfTypedDecimalsAreTheirDecimalCuts) {
  std::mt19937_64 gen(97);
  const DecimalCut modes[] = {DecimalCut::HalfAwayFromZero, DecimalCut::AwayFromZero, DecimalCut::TowardsZero,
                              DecimalCut::Down, DecimalCut::Up};
  auto pow10 = [](int k) {
    long long p = 1;
    while (k-- > 0) p *= 10;
    return p;
  };
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    // sign * n * 10^-p, n with up to 14 digits
    const int digits = 1 + static_cast<int>(gen() % 14);
    const long long n = 1 + static_cast<long long>(gen() % static_cast<unsigned long long>(pow10(digits) - 1));
    const int p = static_cast<int>(gen() % 10);
    const bool negative = gen() % 2 == 0;
    const std::string typed = (negative ? "-" : "") + std::to_string(n) + "e-" + std::to_string(p);
    double x = 0;
    std::from_chars(typed.data(), typed.data() + typed.size(), x);
    const int d = static_cast<int>(gen() % 24) - 5;
    const DecimalCut mode = modes[gen() % 5];
    std::string want = typed;
    if (d < p && p - d <= 18) {
      const long long unit = pow10(p - d);
      long long t = n / unit;
      const long long rest = n % unit;
      bool away = false;
      switch (mode) {
      case DecimalCut::HalfAwayFromZero: away = 2 * rest >= unit; break;
      case DecimalCut::AwayFromZero: away = rest != 0; break;
      case DecimalCut::TowardsZero: break;
      case DecimalCut::Down: away = negative && rest != 0; break;
      case DecimalCut::Up: away = !negative && rest != 0; break;
      }
      t += away ? 1 : 0;
      want = (negative && t != 0 ? "-" : "") + std::to_string(t) + "e" + std::to_string(-d);
    }
    double expected = 0;
    std::from_chars(want.data(), want.data() + want.size(), expected);
    ASSERT_EQ(RoundDecimal(x, d, mode), expected) << typed << " cut at " << d << " decimals, mode " << static_cast<int>(mode);
    ++checked;
  }
  EXPECT_EQ(checked, 200000);
}

// Everyday money formulas against exact decimal arithmetic (tests/data/money_formulas.tsv, made by
// make_money_formulas.py there, with LibreOffice Calc's value beside each): ROUND of products and
// quotients that are a half at the rounding place, invoice lines, balances that cancel exactly or
// leave one unit under INT, MOD, FLOOR, CEILING, SIGN, TRUNC, ROUNDDOWN, ROUNDUP, ROUND and "=0",
// differences cut to 1 to 3 decimals, sorted lookups over repeated and computed keys, criteria and
// exact lookups with wildcards, RANK, SUMPRODUCT of comparisons, "%", the time of day next to
// midnight and cuts at the 15th to 17th significant place. Every row must give the exact value
// (the file's head counts, per kind, the rows where Calc does not). Failures are reported per
// kind with a few examples.
TEST(MoneyFormulas, GiveTheExactDecimal) {
  GridData grid(45, 60, 1, 2);
  grid.SetAutoHeaders(true);
  FormulaEngine engine(grid);
  std::ifstream in(std::string(OX_TEST_DATA_DIR) + "/money_formulas.tsv");
  ASSERT_TRUE(in.good());
  std::map<std::string, std::pair<int, std::string>> wrong; // kind -> count, examples
  std::map<std::string, int> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = TabFields(line);
    if (line[0] == '@') {
      // A data cell: "@" letters digits TAB text, column A the grid's first data column.
      ASSERT_EQ(f.size(), 2u) << line;
      size_t i = 1;
      int col = 0;
      for (; i < f[0].size() && std::isalpha(static_cast<unsigned char>(f[0][i])); ++i) col = col * 26 + (f[0][i] - 'A' + 1);
      grid.SetCell(col, std::stoi(f[0].substr(i)) + 1, f[1]);
      continue;
    }
    ASSERT_EQ(f.size(), 4u) << line;
    const std::string &formula = f[0], &want = f[2], &kind = f[3];
    const Value v = engine.Evaluate(formula);
    ++cases[kind];
    bool ok;
    if (want == "TRUE" || want == "FALSE") {
      ok = v.IsNumber() && v.num == (want == "TRUE" ? 1 : 0);
    } else if (want[0] == '#') {
      ok = v.IsError() && ErrorText(v.error) == want;
    } else if (double x = 0; std::from_chars(want.data(), want.data() + want.size(), x).ptr == want.data() + want.size()) {
      ok = v.IsNumber() && v.num == x;
    } else {
      ok = v.IsText() && v.text == want;
    }
    if (ok) continue;
    auto &[count, examples] = wrong[kind];
    if (++count <= 5) examples += "\n  " + formula + " gives " + ToText(v) + ", exact " + want + " (Calc " + f[1] + ")";
  }
  for (const auto &[kind, w] : wrong) ADD_FAILURE() << kind << ": " << w.first << " of " << cases[kind] << " wrong" << w.second;
  int total = 0;
  for (const auto &[kind, n] : cases) total += n;
  EXPECT_GT(total, 10000);
  EXPECT_EQ(cases.size(), 23u); // every kind of case is there
}

// "&" stops at the longest text a text function builds, so that cells that double a text
// end in #VALUE! instead of a text of millions of characters.
TEST_F(Sheet, ConcatenationIsBoundLikeTheTextFunctions) {
  Set("A1", "=REPT(\"x\";20000)");
  Set("A2", "=A1&A1");
  Set("A3", "=A2&A2");
  Set("A4", "=LEN(A1&REPT(\"y\";12767))");
  Set("A5", "=LEN(A1&REPT(\"y\";12768))");
  engine.Recalculate();
  EXPECT_EQ(Get("A2").error, FormulaError::Value);
  EXPECT_EQ(Get("A3").error, FormulaError::Value);
  EXPECT_EQ(Num("A4"), 32767);
  EXPECT_TRUE(Get("A5").IsError());
}

// The normal distribution far in its tails, to the relative precision of a Double: the lower tail
// at z = -30 and -38 (the latter below the normal range of a Double: its relative resolution
// there is 5e-324 / 2.9e-316) and the quantile of the Double nearest 1 - 1e-12 (mpmath 1.3, 40
// digits: ncdf(z), and findroot of ncdf(t) = 1 - p).
TEST_F(Sheet, NormalTailsKeepTheirRelativePrecision) {
  const struct {
    const char *formula;
    double value, relTol;
  } cases[] = {
      {"=NORMSDIST(-30)", 4.906713927148187059533809e-198, 1e-15},
      {"=NORMSDIST(-38)", 2.88542836006878430835097e-316, 2e-8},
      {"=NORMSDIST(-8.5)", 9.47953482220331835415105e-18, 1e-15},
      {"=NORMDIST(-20;10;1;1)", 4.906713927148187059533809e-198, 1e-15},
      {"=NORMSINV(1-1E-12)", 7.034486910047835205692401, 1e-15},
      {"=NORMINV(1-1E-12;0;1)", 7.034486910047835205692401, 1e-15},
      {"=NORMSINV(1E-12)", -7.034483825301131932614176, 1e-15},
  };
  for (const auto &c : cases) {
    const Value v = engine.Evaluate(c.formula);
    ASSERT_TRUE(v.IsNumber()) << c.formula << " gives " << ToText(v);
    EXPECT_NEAR(v.num, c.value, c.relTol * std::fabs(c.value)) << c.formula;
  }
}

// A range may name cells far beyond the grid (a formula typed by hand, or read from a file):
// counting and lookup functions read only the cells that exist, summing functions give #REF!
// as a read of a missing cell does, and neither walks the missing cells one by one.
TEST_F(Sheet, RangesBeyondTheGridReadOnlyTheCellsThatExist) {
  Set("A1", "1");
  Set("A2", "2");
  Set("A3", "3");
  Set("B1", "x");
  struct Case {
    const char *formula;
    double value;
  } cases[] = {
      {"=COUNT(A1:ZZZ50000000)", 3},         {"=COUNTA(A1:ZZZ50000000)", 4},
      {"=COUNTBLANK(A1:Z20)", 7 * 10 - 4},   {"=COUNTIF(A1:ZZZ50000000;\">0\")", 3},
      {"=SUMIF(A1:ZZZ50000000;\">1\")", 5}, {"=RANK(2;A1:ZZZ50000000)", 2},
      {"=MATCH(3;A1:A50000000;0)", 3},        {"=LARGE(A1:ZZZ50000000;1)", 3},
      {"=SUMPRODUCT(A1:A50000000;A1:A50000000)", 14}, {"=COUNT(Z1:ZZZ50000000)", 0},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(Eval(c.formula), c.value) << c.formula;
  for (const char *f : {"=SUM(A1:ZZZ50000000)", "=AVERAGE(A1:A50000000)", "=SUM(Z1:ZZZ50000000)"}) {
    const Value v = engine.Evaluate(f);
    EXPECT_TRUE(v.IsError() && v.error == FormulaError::Ref) << f << " gives " << ToText(v);
  }
  // A cell holding such a formula is computed when the table is recalculated (as on opening).
  Set("C1", "=COUNT(A1:A50000000)");
  engine.Recalculate();
  EXPECT_DOUBLE_EQ(Num("C1"), 3);
}

// Results a double cannot hold are #NUM!, and no argument makes a loop run beyond its result.
TEST_F(Sheet, HugeArgumentsEndWithTheirResult) {
  struct Case {
    const char *formula;
    FormulaError error;
  } errors[] = {
      {"=FACT(1E10)", FormulaError::Num},        {"=FACT(171)", FormulaError::Num},
      {"=COMBIN(1E300;1E299)", FormulaError::Num}, {"=COMBIN(1100;550)", FormulaError::Num},
      {"=WEEKDAY(1E300)", FormulaError::Num},    {"=CHOOSE(1E10;1)", FormulaError::Value},
      {"=INDEX(A1:A8;1E10)", FormulaError::Ref}, {"=INDEX(A1:A8;-1E10)", FormulaError::Ref},
  };
  for (const auto &c : errors) {
    const Value v = engine.Evaluate(c.formula);
    EXPECT_TRUE(v.IsError() && v.error == c.error) << c.formula << " gives " << ToText(v);
  }
  EXPECT_NEAR(Eval("=FACT(170)"), 7.257415615307999e306, 1e-13 * 7.3e306); // mpmath: factorial(170)
  EXPECT_DOUBLE_EQ(Eval("=COMBIN(60;30)"), 118264581564861424.0);
  EXPECT_DOUBLE_EQ(Eval("=ROUND(2,5;1E300)"), 2.5);
  const Value empty = engine.Evaluate("=REPT(\"\";1E9)");
  ASSERT_TRUE(empty.IsText());
  EXPECT_EQ(empty.text, "");
}

TEST(DependencyGraph, DependentsThroughCellsAndRanges) {
  DependencyGraph g;
  const CellKey f1 = MakeCellKey(10, 1), f2 = MakeCellKey(10, 2), f3 = MakeCellKey(11, 1);
  g.SetPrecedents(f1, {{1, 1, 1, 1}});                 // reads (1,1)
  g.SetPrecedents(f2, {{1, 1, 5, 500}, {1, 1, 1, 1}}); // a range holding (1,1), and (1,1) again
  g.SetPrecedents(f3, {{0, 0, 1000, 100000}});         // a very large range
  auto dependents = [&](int c, int r) {
    std::vector<CellKey> v;
    g.ForEachDependent(c, r, [&](CellKey k) { v.push_back(k); });
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(dependents(1, 1), (std::vector<CellKey>{f1, f2, f3}));
  EXPECT_EQ(dependents(5, 500), (std::vector<CellKey>{f2, f3}));
  EXPECT_EQ(dependents(6, 500), (std::vector<CellKey>{f3}));
  EXPECT_EQ(dependents(2000, 1), (std::vector<CellKey>{}));
  g.Remove(f2);
  EXPECT_EQ(dependents(5, 500), (std::vector<CellKey>{f3}));
  g.SetPrecedents(f1, {{7, 7, 7, 7}}); // replaced, not added
  EXPECT_EQ(dependents(1, 1), (std::vector<CellKey>{f3}));
}

TEST(DependencyGraph, EvaluationOrderAndCycles) {
  DependencyGraph g;
  // c reads b, b reads a, a reads the input cell (0,0); d and e read each other.
  const CellKey a = MakeCellKey(1, 0), b = MakeCellKey(2, 0), c = MakeCellKey(3, 0);
  const CellKey d = MakeCellKey(4, 0), e = MakeCellKey(5, 0), x = MakeCellKey(6, 0);
  g.SetPrecedents(c, {{2, 0, 2, 0}});
  g.SetPrecedents(b, {{1, 0, 1, 0}});
  g.SetPrecedents(a, {{0, 0, 0, 0}});
  g.SetPrecedents(d, {{5, 0, 5, 0}});
  g.SetPrecedents(e, {{4, 0, 4, 0}});
  g.SetPrecedents(x, {{9, 9, 9, 9}});
  const auto order = g.AffectedBy({MakeCellKey(0, 0)});
  EXPECT_EQ(order.sequence, (std::vector<CellKey>{a, b, c}));
  EXPECT_TRUE(order.circular.empty());
  const auto all = g.All();
  EXPECT_EQ(all.sequence.size(), 4u);
  auto pos = [&](CellKey k) { return std::find(all.sequence.begin(), all.sequence.end(), k) - all.sequence.begin(); };
  EXPECT_LT(pos(a), pos(b));
  EXPECT_LT(pos(b), pos(c));
  std::vector<CellKey> circ = all.circular;
  std::sort(circ.begin(), circ.end());
  EXPECT_EQ(circ, (std::vector<CellKey>{d, e}));
}

// Scenario: a formula that reads a cycle is not evaluable whatever its function makes of the
// cycle's error (COUNT skips it, IF does not take that branch): entered, it shows what the
// recalculation gives, not a number that the next recalculation turns into #CIRC!.
TEST_F(Sheet, AFormulaReadingACycleIsCircularWhenEntered) {
  Set("A1", "=B1");
  Set("B1", "=A1");
  engine.Recalculate();
  const char *readers[][2] = {{"C1", "=COUNT(A1)"}, {"C2", "=IF(1>0;5;A1)"}, {"C3", "=IF(1>0;5;C1)"}, {"C4", "=COUNT(A1:B1)+1"}};
  for (const auto &[cell, formula] : readers) {
    Set(cell, formula);
    EXPECT_EQ(Shown(cell), "#CIRC!") << formula;
  }
  engine.SetAutoRecalc(true);
  Set("C5", "=COUNT(B1)");
  EXPECT_EQ(Shown("C5"), "#CIRC!");
  engine.Recalculate();
  for (const char *cell : {"C1", "C2", "C3", "C4", "C5"}) EXPECT_EQ(Shown(cell), "#CIRC!") << cell;
}

namespace {

// The random edits of the property test below: a sheet of 4 x 5 cells (A1:D5) written through
// the cell editor, pastes and direct writes, with the formulas' references known to the test.
struct RandomSheet {
  static constexpr int kCols = 4, kRows = 5;
  std::mt19937 gen;
  explicit RandomSheet(unsigned seed) : gen(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
  static std::string Name(int col, int row) { return std::string(1, static_cast<char>('A' + col - 1)) + std::to_string(row - 1); }
  std::pair<int, int> Cell() { return {1 + Pick(kCols), 2 + Pick(kRows)}; }
  // A text: a formula (reading one cell or a block, with functions that skip or need their
  // arguments), a number or nothing.
  std::string Text() {
    const int kind = Pick(10);
    if (kind >= 8) return kind == 8 ? std::to_string(Pick(10)) : std::string();
    auto [c1, r1] = Cell();
    auto [c2, r2] = Cell();
    const std::string a = Name(c1, r1), b = Name(c2, r2);
    const std::string block = Name(std::min(c1, c2), std::min(r1, r2)) + ":" + Name(std::max(c1, c2), std::max(r1, r2));
    switch (kind) {
    case 0: return "=" + a;
    case 1: return "=" + a + "+" + b;
    case 2: return "=SUM(" + block + ")";
    case 3: return "=COUNT(" + a + ")";
    case 4: return "=IF(1>0;5;" + a + ")";
    case 5: return "=" + a + "*2-" + b;
    case 6: return "=COUNT(" + block + ")+" + b;
    default: return "=" + std::to_string(Pick(10));
    }
  }
};

// Whether two computed values are the same (numbers here are small integers, exact).
bool SameValue(const Value &a, const Value &b) { return a.kind == b.kind && ToText(a) == ToText(b); }

// The values a full recalculation gives: an engine of its own over a copy of the texts.
std::map<CellKey, Value> RecalculatedValues(const GridData &grid) {
  GridData copy(grid);
  FormulaEngine reference(copy);
  reference.Recalculate();
  std::map<CellKey, Value> values;
  for (int c = 1; c <= RandomSheet::kCols; ++c)
    for (int r = 2; r < 2 + RandomSheet::kRows; ++r)
      if (reference.IsFormulaCell(c, r)) values[MakeCellKey(c, r)] = reference.CellValue(c, r);
  return values;
}

// The cells a formula text reads (the references of RandomSheet's formulas, cells and blocks).
std::vector<CellKey> ReadCells(const std::string &text) {
  std::vector<CellKey> cells;
  static const std::regex ref("([A-D])([1-5])(:([A-D])([1-5]))?");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it) {
    const auto &m = *it;
    const int c1 = m[1].str()[0] - 'A' + 1, r1 = std::stoi(m[2]) + 1;
    const int c2 = m[3].matched ? m[4].str()[0] - 'A' + 1 : c1, r2 = m[3].matched ? std::stoi(m[5]) + 1 : r1;
    for (int c = c1; c <= c2; ++c)
      for (int r = r1; r <= r2; ++r) cells.push_back(MakeCellKey(c, r));
  }
  return cells;
}

} // namespace

// Property: after every step of a random sequence of typed cells, formulas typed again (through
// the cell editor and written again), pastes (holding texts equal to the cells' own) and
// recalculations, checked against a full recalculation of the same texts:
// - a formula the step entered has the recalculated value whenever every formula it reads
//   (directly or through formulas) that the step did not enter shows its recalculated value:
//   an entered formula is computed from the values the table shows;
// - while the engine says that no recalculation is needed, every formula has that value;
// - with automatic recalculation, every formula has it after every step.
TEST(FormulaEngineProperty, EnteredFormulasHaveTheRecalculatedValue) {
  struct Mode {
    bool automatic;
    unsigned seed;
  } modes[] = {{false, 47}, {false, 4704}, {true, 470}};
  for (const Mode &mode : modes) {
    SCOPED_TRACE(testing::Message() << "automatic " << mode.automatic << ", seed " << mode.seed);
    GridData grid(8, 12, 1, 2);
    grid.SetAutoHeaders(true);
    FormulaEngine engine(grid);
    engine.SetAutoRecalc(mode.automatic);
    GridTableModel editor(grid, &engine);
    RandomSheet sheet(mode.seed);
    std::map<CellKey, Value> reference = RecalculatedValues(grid);
    for (int step = 0; step < 600; ++step) {
      std::set<CellKey> stale, entered;
      auto formulaCells = [&] {
        std::vector<std::pair<int, int>> cells;
        for (int c = 1; c <= RandomSheet::kCols; ++c)
          for (int r = 2; r < 2 + RandomSheet::kRows; ++r)
            if (IsFormulaText(grid.CellView(c, r))) cells.emplace_back(c, r);
        return cells;
      };
      std::string what;
      switch (sheet.Pick(8)) {
      case 0:
      case 1: { // typed into the cell editor
        auto [c, r] = sheet.Cell();
        const std::string text = sheet.Text();
        what = "type " + RandomSheet::Name(c, r) + " " + text;
        editor.setData(editor.IndexOf(c, r), QString::fromStdString(text), Qt::EditRole);
        entered.insert(MakeCellKey(c, r));
        break;
      }
      case 2:
      case 3: { // a formula typed again, through the editor or written again
        const auto cells = formulaCells();
        if (cells.empty()) continue;
        auto [c, r] = cells[sheet.Pick(static_cast<int>(cells.size()))];
        what = "again " + RandomSheet::Name(c, r);
        if (sheet.Pick(2))
          editor.setData(editor.IndexOf(c, r), QString::fromStdString(grid.Cell(c, r)), Qt::EditRole);
        else
          grid.SetCell(c, r, grid.CellView(c, r));
        entered.insert(MakeCellKey(c, r));
        break;
      }
      case 4:
      case 5: { // a paste of a block of new texts and of texts the cells hold already
        const int w = 1 + sheet.Pick(2), h = 1 + sheet.Pick(3);
        const int c0 = 1 + sheet.Pick(RandomSheet::kCols - w + 1), r0 = 2 + sheet.Pick(RandomSheet::kRows - h + 1);
        std::vector<std::vector<std::string>> rows(static_cast<size_t>(h));
        for (int i = 0; i < h; ++i)
          for (int k = 0; k < w; ++k) {
            rows[i].push_back(sheet.Pick(2) ? grid.Cell(c0 + k, r0 + i) : sheet.Text());
            entered.insert(MakeCellKey(c0 + k, r0 + i));
          }
        what = "paste at " + RandomSheet::Name(c0, r0);
        grid.SetCurrentCell(c0, r0);
        PasteCellsToGrid(grid, rows);
        break;
      }
      case 6:
        what = "recalculate";
        engine.Recalculate();
        break;
      default:
        what = "recalculate changed";
        engine.RecalculateChanged();
        break;
      }
      SCOPED_TRACE(testing::Message() << "step " << step << ": " << what);
      reference = RecalculatedValues(grid);
      // Formulas the step did not enter keep what they showed: stale now when that is not what
      // the recalculation gives.
      stale.clear();
      for (const auto &[key, value] : reference)
        if (!entered.count(key) && !SameValue(engine.CellValue(KeyCol(key), KeyRow(key)), value)) stale.insert(key);
      // Whether an entered formula reads, through formulas, a stale one.
      auto readsStale = [&](CellKey start) {
        std::set<CellKey> seen;
        std::vector<CellKey> todo{start};
        while (!todo.empty()) {
          const CellKey k = todo.back();
          todo.pop_back();
          for (CellKey read : ReadCells(grid.Cell(KeyCol(k), KeyRow(k)))) {
            if (!reference.count(read) || !seen.insert(read).second) continue;
            if (stale.count(read)) return true;
            todo.push_back(read);
          }
        }
        return false;
      };
      const bool allCurrent = mode.automatic || !engine.NeedsRecalculation();
      for (const auto &[key, value] : reference) {
        const bool check = allCurrent || (entered.count(key) && !readsStale(key));
        if (!check) continue;
        const Value shown = engine.CellValue(KeyCol(key), KeyRow(key));
        EXPECT_TRUE(SameValue(shown, value)) << RandomSheet::Name(KeyCol(key), KeyRow(key)) << " "
                                             << grid.Cell(KeyCol(key), KeyRow(key)) << " shows " << ToText(shown)
                                             << ", a recalculation gives " << ToText(value);
      }
      if (HasFailure()) {
        // The sheet as it stands: text | value, * entered by the step, s stale.
        std::string sheetText;
        for (int r = 2; r < 2 + RandomSheet::kRows; ++r, sheetText += '\n')
          for (int c = 1; c <= RandomSheet::kCols; ++c)
            sheetText += RandomSheet::Name(c, r) + "[" + grid.Cell(c, r) + "|" + ToText(engine.CellValue(c, r)) +
                         (entered.count(MakeCellKey(c, r)) ? "*" : "") + (stale.count(MakeCellKey(c, r)) ? "s" : "") + "] ";
        ADD_FAILURE() << sheetText;
        return;
      }
    }
  }
}

}  // namespace formula_test
