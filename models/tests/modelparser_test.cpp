/*
 * Runs the model-column parser and its check over small in-memory grids and compares the refusals,
 * the parsed model and the context with what is expected. Most inputs are rows of one table: a
 * row's columns go into a grid, ParseModelColumn fills a model and a context, and CheckModel then
 * continues with both and with the same error flag. The separate tests below build their own setup
 * where a row cannot express it, such as host callbacks, files on disk, a reused model or a grid
 * that counts its reads. Tests that use files work in the current folder, so one that changes that
 * folder has to restore it.
 */
#include "modelparser.h"
#include "modelterms.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using Lines = std::vector<std::string>;
using Check = std::function<void(const Tinput_structure &, const TModelParseContext &)>;

const std::string kNVars = "Неизвестен брой променливи (nvars=?)";
// Only the start of the message: a case appends the offending line as the parser reports it, with
// its blanks removed. The line "lvar1 0" is therefore expected as "lvar10".
const std::string kBad = "Некоректно зададен параметър ";
const std::string kSilent = "<silent>";

// One row of the table. The fields are filled by position, so a row that needs a late field such
// as load has to write {} for the check and the other columns before it. The fields after refusal
// have defaults, which lets a simple refusal stop at its message.
struct ParseCase {
  const char *name;
  Lines model;                       // column A; other columns below
  std::string refusal;               // "" accepted, kSilent refused without a message
  // Runs for refused models too, so a row can also pin what the model holds at the moment of the
  // refusal.
  Check check = nullptr;
  std::map<int, Lines> others = {};  // more model columns (1 = A, 2 = B, ...)
  bool load = false;                 // LoadModelData
  std::string plot = {};             // PlotKind
  // The row counts from the first line of the model text, one less than the grid's own row,
  // because grid row 1 holds the column's header. The key {1, 8} sets the value of grid cell (1,
  // 9).
  std::map<std::pair<int, int>, std::string> formulaValues = {};  // (col, data row from 1)
};

// What a run leaves behind. The messages of the parse and of the check are kept apart because some
// tests need to know which of the two steps refused the model.
struct Outcome {
  Tinput_structure model;
  TModelParseContext ctx;
  TModelMessages parse, check;
  bool error = false;
};

// Builds the grid, then parses and checks column A. The data block is written after the model
// columns, so text that a case puts into columns 5 to 7 is overwritten in the block's ten rows.
// The two steps share one context, one model and one error flag, so the check sees whether the
// parse has already failed.
Outcome RunCase(const ParseCase &c, int cols = 8, int rows = 60) {
  TMemoryModelGrid g(cols, rows);
  g.SetColumn(1, "M1", c.model);
  for (const auto &[col, lines] : c.others) g.SetColumn(col, "M" + std::to_string(col), lines);
  // Each cell holds r + col with r from 0, and sheet row 1 is grid row 2. So E1, F1 and G1 are 5,
  // 6 and 7, and G10 is 9 + 7 = 16; the expected numbers in the table come from this.
  for (int r = 0; r < 10; ++r)
    for (int col = 5; col <= 7; ++col)  // data block E1:G10: E = x1, F = x2, G = y
      g.SetCell(col, r + 2, std::to_string(r + col));
  // Set last, over the formula texts that the columns already hold: the parser can then read both
  // the formula and its computed value.
  for (const auto &[cell, value] : c.formulaValues)
    g.SetFormulaValue(cell.first, cell.second + 1, value);
  Outcome o;
  o.ctx.LoadModelData = c.load;
  o.ctx.PlotKind = c.plot;
  o.parse = ParseModelColumn(o.ctx, 1, g, o.error, o.model);
  o.check = CheckModel(o.ctx, o.model, o.error);
  return o;
}

// Reduces an outcome to one text that can be compared with the refusal of a row. The parse comes
// before the check, as they ran. An error without any message becomes kSilent, so it cannot be
// mistaken for an accepted model, which gives an empty text.
std::string FirstRefusal(const Outcome &o) {
  if (!o.parse.Refusals.empty()) return o.parse.Refusals.front();
  if (!o.check.Refusals.empty()) return o.check.Refusals.front();
  return o.error ? kSilent : "";
}

// The rows are independent: each gets a new grid, model and context. Many of them pin the order of
// lines, since a key is applied where it stands: "lvar1" is refused above "nvars" and accepted
// below it.
const ParseCase kCases[] = {
    {"blank first line", {"  ", "type=regression", "b1=2"}, kSilent,
     [](auto &m, auto &) { EXPECT_LT(m.NVars, 1); }},
    {"per-variable key above nvars", {"lvar1=0", "nvars=1", "type=regression", "b1=1"}, kNVars},
    {"per-variable key below nvars", {"nvars=1", "lvar1=0.5", "type=regression", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_DOUBLE_EQ(m.LVars[1], 0.5); }},
    {"coefficient line raises the count", {"type=regression", "nvars=2", "b1,3=1.5", "b0=2"}, "",
     [](auto &m, auto &) {
       // The line "b1,3" uses variable 3, so the count of 2 given before it grows to 3. Terms and
       // Coefficients are read from index 1, which is why two coefficient lines make three
       // entries.
       EXPECT_EQ(m.NVars, 3);
       ASSERT_EQ(m.Terms.size(), 3u);
       // The factors of a term also start at index 1, and unused places are 0. Seven entries leave
       // room for six factors; a row further down has a seventh factor refused.
       EXPECT_EQ(m.Terms[1], (TMaskVector{0, 1, 3, 0, 0, 0, 0}));
       EXPECT_DOUBLE_EQ(m.Coefficients[1], 1.5);
       EXPECT_DOUBLE_EQ(m.Coefficients[2], 2);
     }},
    {"minmax max", {"type=regression", "minmax = max", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_FALSE(m.Minimise); }},
    {"minmax 0", {"type=regression", "minmax=0", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_TRUE(m.Minimise); }},
    {"variable defaults", {"type=regression", "nvars=3", "var1=10", "lvar3=4", "b1=1"}, "",
     [](auto &m, auto &) {
       // A start value alone sets bounds one below and one above it: 10 gives 9 and 11. With
       // neither given, the bounds are -1 and 1 and the start is 0. A lower bound alone puts the
       // upper bound 2 above it and the start halfway: 4 gives 6 and 5.
       EXPECT_EQ((TDataVector{m.LVars[1], m.UVars[1], m.Vars[1]}), (TDataVector{9, 11, 10}));
       EXPECT_EQ((TDataVector{m.LVars[2], m.UVars[2], m.Vars[2]}), (TDataVector{-1, 1, 0}));
       EXPECT_EQ((TDataVector{m.LVars[3], m.UVars[3], m.Vars[3]}), (TDataVector{4, 6, 5}));
       EXPECT_EQ(m.VarNames[2], "var2");
       EXPECT_EQ(m.Coded, "2");
       EXPECT_EQ(m.ContinuousCount, 3);
       EXPECT_DOUBLE_EQ(m.RangeFactor, 1.0 / 3.0);
       EXPECT_EQ(m.StatDoe, "random");
       EXPECT_TRUE(IsMissing(m.Mixture));
     }},
    {"mixture variable starts at its lower bound",
     {"type=regression", "nvars=2", "mixture=1", "mixvars=1;2", "lvar=0", "uvar=1", "b1=1"}, "",
     [](auto &m, auto &) {
       // The middle of the bounds 0 and 1 would be 0.5; a mixture variable without a start value
       // of its own takes the lower bound instead.
       EXPECT_DOUBLE_EQ(m.Vars[1], 0);
       EXPECT_DOUBLE_EQ(m.Mixture, 1);
     }},
    {"mixture without bounds uses the default bounds",
     {"type=regression", "nvars=3", "mixture=1", "mixvars = 1;2;3", "b1=1"}, "",
     [](auto &m, auto &) {
       EXPECT_DOUBLE_EQ(m.Mixture, 1);
       EXPECT_DOUBLE_EQ(m.LVars[1], -1);
       EXPECT_DOUBLE_EQ(m.UVars[1], 1);
     }},
    {"mixture total from the bounds", {"type=regression", "nvars=3", "mixvars=1;2;3", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_DOUBLE_EQ(m.Mixture, 1); }},
    {"mixture upper bounds too small",
     {"type=regression", "nvars=2", "mixture=5", "mixvars=1;2", "lvar=0", "uvar=1", "b1=1"},
     "Сумата от горните граници трябва да е по-голяма от стойността посочена в mixture"},
    {"mixture without components",
     {"type=regression", "nvars=2", "mixture=1", "b1=1"},
     "Сумата от долните и горните граници на линейно зависимите променливи трябва да е различна "
     "от нула.\nИзтрийте полето mixture или задайте mixvars = 1;2;3"},
    {"coded words with their case", {"type=regression", "coded=Yes", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_EQ(m.Coded, "Yes"); }},
    {"coded yes", {"type=regression", "coded=yes", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_EQ(m.Coded, "1"); }},
    {"varname without number", {"type=regression", "nvars=3", "varname = T", "varname2=P", "b1=1"},
     "",
     [](auto &m, auto &) {
       // A name without a number applies to all three variables, with the number added: T1, T2,
       // T3. The later line for variable 2 then replaces T2 alone, so the order of the two lines
       // matters.
       EXPECT_EQ((TStringsVector{m.VarNames[1], m.VarNames[2], m.VarNames[3]}),
                 (TStringsVector{"T1", "P", "T3"}));
     }},
    {"lvars list", {"type=regression", "nvars=3", "lvars", "0", "x", "1", "2", "3", "b1=1"}, "",
     [](auto &m, auto &) {
       // The item "x" is no number and is passed over without using up a variable. The list ends
       // after as many numbers as there are variables, here 0, 1 and 2.
       EXPECT_EQ((TDataVector{m.LVars[1], m.LVars[2], m.LVars[3]}), (TDataVector{0, 1, 2}));
       EXPECT_DOUBLE_EQ(m.UVars[3], 4);  // "3" is no longer an item
     }},
    {"list item before the count", {"type=regression", "vars", "1", "nvars=1", "b1=1"}, "",
     [](auto &, auto &) {}},
    {"constraints", {"type=regression", "nvars=2", "x1 + x2 <= 1", "b1<2", "b1=1"}, "",
     [](auto &m, auto &) {
       // Asserted, because the next line reads through the optional. The constraints are stored
       // without blanks.
       ASSERT_TRUE(m.Constraints.has_value());
       EXPECT_EQ(*m.Constraints, (TStringsVector{"x1+x2<=1", "b1<2"}));
       // "b1<2" begins like a coefficient line but counts as a constraint. Only "b1=1" adds a
       // term, which with the unused entry 0 makes two.
       EXPECT_EQ(m.Terms.size(), 2u);
     }},
    {"unknown kind", {"type=neural", "nvars=1"}, "Непознат тип модел ( type = ?)"},
    {"kind matched whole, not as a part of the list", {"type=krig", "nvars=1"},
     "Непознат тип модел ( type = ?)"},
    {"kind e", {"type=e", "nvars=1"}, "Непознат тип модел ( type = ?)"},
    {"rbf with suffix", {"type=RBF_Cubic_EI", "nvars=2", "datain=E1:F10", "response=G1:G10"}, "",
     [](auto &m, auto &ctx) {
       // The kind keeps the case and the suffix of the line, although kinds are recognised in any
       // case.
       EXPECT_EQ(m.ModelType, "RBF_Cubic_EI");
       EXPECT_EQ(m.DataIn->size(), 10u);
       // The context has no fitting routine set here, so the fit is noted as skipped and the model
       // is still accepted with its data loaded.
       EXPECT_EQ(ctx.SkippedSteps, (std::vector<std::string>{"rbf fit"}));
     },
     {}, true},
    {"kind missing", {"nvars=1", "b1=1"},
     "След като са въведени регресионни коефициенти първата клетка в описанието на модела трябва "
     "да бъде \"Type = Regression\""},
    {"kind empty", {"nvars=1"},
     "Не е зададен тип на модела: [regression, spreadsheet, excel, kohonen, kriging, kriging_mse, "
     "kriging_ei, rbf_linear, rbf_cubic, rbf_thinplate, rbf_gaussian, rbf_multiquadratic, "
     "rbf_invmultiquadratic, stdev, variance, mean, script, intvar]"},
    {"regression without coefficients", {"type=Regression", "nvars=1"},
     "След като не са въведени регресионни коефициенти първата клетка в описанието на модела не "
     "може да е \"Type = Regression\""},
    {"kriging without data", {"type=kriging", "nvars=2"},
     "Необходими са входни данни (например datain = A1:C10) и стойности на функцията (например "
     "response = D1:D10) за модел от тип kriging"},
    {"kriging without hyper-parameters is accepted unfitted",
     {"type=kriging", "nvars=2", "datain=F10:E1", "response=G1:G10"}, "",
     [](auto &m, auto &ctx) {
       ASSERT_TRUE(m.DataIn && m.Response);
       EXPECT_EQ(m.DataInText, "F10:E1");
       // The range is written from its lower right corner, yet the rows run from the top and the
       // columns from the left: the first row is E1 and F1, 5 and 6. The text of the range stays
       // as it was typed.
       EXPECT_EQ((*m.DataIn)[0], (TDataVector{5, 6}));
       EXPECT_EQ((*m.Response)[9], (TDataVector{16}));
       EXPECT_FALSE(m.FitMatrix.has_value());
       EXPECT_EQ(ctx.SkippedSteps, (std::vector<std::string>{"kriging fit"}));
     },
     {}, true},
    {"datain texts only without loading", {"type=kriging", "nvars=2", "response=G1:G10",
                                            "datain=E1:F10"},
     "Необходими са входни данни (например datain = A1:C10) и стойности на функцията (например "
     "response = D1:D10) за модел от тип kriging",
     [](auto &m, auto &) { EXPECT_EQ(m.ResponseText, "G1:G10"); }},
    {"datain without colon", {"type=kriging", "nvars=2", "datain=E1"},
     "Входните данни трябва да са зададени като интервал - например A1:C10"},
    {"datain columns", {"type=kriging", "nvars=3", "datain=E1:F10"},
     "Броят на колоните във входните данни трябва да отговаря на броя на променливи (NCol(datain) "
     "= nvars)"},
    {"response with a list", {"type=kriging", "nvars=2", "response=G1:G5;G6"},
     "Входните данни трябва да са зададени като интервал - например A1:C10"},
    {"response wider than one column", {"type=kriging", "nvars=2", "response=F1:G10"},
     "Стойностите на функцията трябва да са разположени в една колона (NCol(response) = 1)"},
    {"response before datain while loading", {"type=kriging", "nvars=2", "response=G1:G10"},
     "Входните данни datain трябва да са зададени преди стойностите на функцията - reponse", {}, {},
     true},
    {"response rows", {"type=kriging", "nvars=2", "datain=E1:F10", "response=G1:G9"},
     "Броя на стойностите на функцията response трябва да е равен на броя редове във входните "
     "данни (datain)",
     {}, {}, true},
    {"range beyond the grid while loading",
     {"type=kriging", "nvars=2", "datain=E1:F1000000000"},
     "Входните данни трябва да са зададени като интервал - например A1:C10", {}, {}, true},
    {"text in a data cell", {"type=kriging", "nvars=1", "datain=A1:A2"},
     "Клетка A1 от входните данни (datain) съдържа \"type=kriging\", което не е число", {}, {}, true},
    {"text in a response cell", {"type=kriging", "nvars=2", "datain=E1:F2", "response=A1:A2"},
     "Клетка A1 от стойностите на функцията (response) съдържа \"type=kriging\", което не е число", {}, {}, true},
    {"text in a vertex cell", {"type=regression", "nvars=2", "vertices=A2:B3", "b1=1"},
     "Клетка A2 от координатите (vertices) съдържа \"nvars=2\", което не е число", {}, {}, true},
    {"vertices with an empty cell",
     {"type=regression", "nvars=2", "vertices=E9:F11", "b1=1"},
     "Зададените координати (vertices) съдържат невалидни стойности или празни полета", {}, {}, true},
    {"vertex sums", {"type=regression", "nvars=2", "mixture=1", "mixvars=1;2", "lvar=0", "uvar=1",
                     "vertices=E1:F1", "b1=1"},
     "Сумата от зададените координати за връх 1 е различна от mixture = 1", {}, {}, true},
    {"nvars too large", {"type=regression", "nvars=1000000", "b1=1"},
     kBad + "nvars=1000000"},
    {"nvars huge", {"type=regression", "nvars=1e300", "b1=1"}, kBad + "nvars=1e300"},
    {"variable number too large", {"type=regression", "nvars=2", "lvar1000000000=1", "b1=1"},
     kBad + "lvar1000000000=1"},
    {"variable number negative", {"type=regression", "nvars=2", "uvar-3=1", "b1=1"},
     kBad + "uvar-3=1"},
    {"text variable number negative", {"type=regression", "nvars=2", "varname-1=x", "b1=1"},
     kBad + "varname-1=x"},
    {"per-variable key without =", {"type=regression", "nvars=2", "lvar1 0", "b1=1"},
     kBad + "lvar10"},
    {"mixvars beyond the variables", {"type=regression", "nvars=3", "mixvars=1;7", "b1=1"},
     kBad + "mixvars=1;7"},
    {"term with seven factors", {"type=regression", "b1,1,1,2,2,2,3=1"}, kBad + "b1,1,1,2,2,2,3=1"},
    {"term variable beyond 100", {"type=regression", "b101=1"}, kBad + "b101=1"},
    {"term variable no number", {"type=regression", "bx,1=1"}, kBad + "bx,1=1"},
    {"coefficient line without =", {"type=regression", "b1"}, kBad + "b1"},
    {"discrete levels", {"type=regression", "nvars=2", "dvar2 = 3;1;2", "b1=1"}, "",
     [](auto &m, auto &) {
       // The levels 3;1;2 are given out of order. The smallest and the largest become the bounds 1
       // and 3, and the variable starts at the lowest level. It also leaves the count of
       // continuous variables, so of two variables one remains continuous.
       EXPECT_EQ((TDataVector{m.LVars[2], m.UVars[2], m.Vars[2]}), (TDataVector{1, 3, 1}));
       EXPECT_EQ(m.DiscreteCount, 1);
       EXPECT_EQ(m.ContinuousCount, 1);
     }},
    {"discrete levels from a range", {"type=regression", "nvars=1", "dvar1=G3:E1", "b1=1"}, "",
     [](auto &m, auto &) { EXPECT_EQ(m.DiscreteLevels[0], (TDataVector{5, 6, 7})); }},
    {"discrete levels without number", {"type=regression", "nvars=2", "dvar=1;2", "b1=1"},
     "Неправилно зададена дискретна променлива"},
    {"discrete range of texts", {"type=regression", "nvars=1", "dvar1=A1:A3", "b1=1"},
     "Входните данни трябва да са зададени като интервал - например A1:C10\n\rили като "
     "последователност - например 1;1.2;1.5;1.6;2"},
    {"discrete levels in a mixture are dropped",
     {"type=regression", "nvars=2", "mixture=1", "mixvars=1;2", "lvar=0", "uvar=1", "dvar1=0;1",
      "b1=1"},
     "",
     [](auto &m, auto &) {
       // Unlike the bounds, the lists of levels are counted from 0, so entry 0 belongs to "dvar1".
       // Both the list and the count have to be cleared, since variable 1 is a mixture component
       // here.
       EXPECT_TRUE(m.DiscreteLevels[0].empty());
       EXPECT_EQ(m.DiscreteCount, 0);
     }},
    {"stat-model referring back",
     {"type=mean", "stat-model=MODEL(C)"}, "Рекурсивен модел. Моля използвайте друг модел в полето stat-model",
     {}, {{3, {"type=regression", "x = MODEL(C)", "b1=1"}}}},
    {"stat-model of a statistical model", {"type=mean", "stat-model=MODEL(B)"},
     "Моделът дефиниран в полето stat-model, не може да е статистически", {},
     {{2, {"type=stdev", "nvars=1"}}}},
    {"stat-model taken over", {"type=Mean", "stat-size=0", "stat-model=Model(b)", "stat-stdev=0.2"},
     "",
     [](auto &m, auto &ctx) {
       // The kind, name and column letter stay those of the outer model, while the number of
       // variables comes from column B, the outer column having no "nvars" line. The reference is
       // written "Model(b)" to show that its case does not matter.
       EXPECT_EQ(m.ModelType, "Mean");
       EXPECT_EQ(m.ModelName, "M1");
       EXPECT_EQ(m.ColumnLetter, "A");
       EXPECT_EQ(m.NVars, 2);
       // The coefficients of column B are not copied into the statistical model, although its
       // variables are.
       EXPECT_TRUE(m.Terms.empty());
       EXPECT_DOUBLE_EQ(m.StatStdev[2], 0.2);
       EXPECT_DOUBLE_EQ(m.StatPercentage[1], 0);  // noise given
       EXPECT_EQ(m.StatDistribution[1], "uniform");
       EXPECT_EQ(m.StatStdevType, "analytical");
       // The row starts with the switch off, so it is the reference that turned it on.
       EXPECT_TRUE(ctx.LoadModelData);
     },
     {{2, {"type=regression", "nvars=2", "b1=1", "b2=2"}}}},
    {"base-model taken over", {"type=regression", "base-model=MODEL(B)", "lvar2=-5", "b0=1"}, "",
     [](auto &m, auto &) {
       // Column B brings two variables and the terms for b1 and b2. Lines below the reference work
       // on top of that: "lvar2" replaces a bound, and "b0" adds a term, giving three terms and
       // the unused entry 0.
       EXPECT_EQ(m.NVars, 2);
       EXPECT_DOUBLE_EQ(m.LVars[2], -5);
       EXPECT_EQ(m.Terms.size(), 4u);
       EXPECT_EQ(m.ModelName, "M1");
     },
     {{2, {"type=regression", "nvars=2", "b1=1", "b2=2"}}}},
    {"base-model cycle", {"type=regression", "base-model=MODEL(B)"},
     "Рекурсивен модел. Моля използвайте друг модел в полето base-model", {},
     {{2, {"type=regression", "base-model=MODEL(C)"}}, {3, {"type=regression", "base-model=MODEL(A)"}}}},
    {"base-model naming itself", {"type=regression", "base-model=MODEL(A)"},
     "Рекурсивен модел. Моля използвайте друг модел в полето base-model"},
    {"stat-model cycle through a base-model", {"type=mean", "stat-model=MODEL(B)"},
     "Рекурсивен модел. Моля използвайте друг модел в полето base-model", {},
     {{2, {"type=regression", "base-model=MODEL(A)"}}}},
    {"base-model naming no column", {"type=regression", "base-model=MODEL(ZZ)"},
     kBad + "base-model=MODEL(ZZ)"},
    {"spreadsheet model", {"type=spreadsheet", "nvars=2", "vars", "0,25", "text", "0.5", "result",
                           "= A4 + A6"},
     "",
     [](auto &m, auto &) {
       // The list accepts a decimal comma as well as a point, and passes over the cell "text"
       // between the two numbers.
       EXPECT_DOUBLE_EQ(m.Vars[1], 0.25);
       EXPECT_DOUBLE_EQ(m.Vars[2], 0.5);
       EXPECT_EQ(m.VarCells[2], (TMaskVector{1, 7}));
       EXPECT_EQ(m.ResultCell, (TMaskVector{1, 9}));
       EXPECT_EQ(m.Formula, "=A4+A6");
     },
     {}, false, {}, {{{1, 8}, "0.75"}}},
    {"plot of one variable", {"type=regression", "b1=1"}, "Необходими са поне 2 променливи", {}, {},
     false, "2dbutton"},
    {"plot of mixture components",
     {"type=regression", "nvars=2", "mixvars=1;2", "lvar=0", "uvar=1", "b1=1"},
     "Необходими са поне 2 линейно независими променливи", {}, {}, false, "3dbutton"},
    {"triangle plot makes every variable a component", {"type=regression", "nvars=2", "b1=1"}, "",
     [](auto &m, auto &) {
       // No line of the model mentions a mixture: the kind of plot alone flags both variables as
       // components and sets the total to 1.
       EXPECT_EQ(m.MixtureFlags[1], 1);
       EXPECT_EQ(m.MixtureFlags[2], 1);
       EXPECT_DOUBLE_EQ(m.Mixture, 1);
     },
     {}, false, "tributton"},
    {"kohonen defaults", {"type=kohonen", "nvars=2", "datain=E1:F10", "response=G1:G10",
                          "smooth=0.1", "neighbours=0"},
     "",
     [](auto &m, auto &) {
       // Despite the name of the row, both keys are given: 0.1 and 0 are not kept, and the
       // defaults 1.5 and 5 take their place.
       EXPECT_DOUBLE_EQ(m.Smooth, 1.5);
       EXPECT_EQ(m.Neighbours, 5);
     },
     {}, true},
    {"excel model texts", {"type=excel", "nvars=1", "excelfile = my book.xls", "excelsheet=S 2",
                           "varref1=B4", "resref1=C1", "dbfile=db.txt"},
     "",
     [](auto &m, auto &ctx) {
       // Blanks are kept in the name of the file but removed from the name of the sheet, where "S
       // 2" becomes "S2".
       EXPECT_EQ(m.ExcelFile, "my book.xls");
       EXPECT_EQ(m.ExcelSheet, "S2");
       EXPECT_EQ(m.VarRefs[1], "B4");
       // Entry 0 is unused, so 101 entries hold results 1 to 100, whatever number the column
       // names.
       EXPECT_EQ(m.ResRefs.size(), 101u);
       EXPECT_EQ(m.ResRefs[1], "C1");
       EXPECT_EQ(ctx.DbFile, "db.txt");
     }},
    {"script file missing", {"type=script", "nvars=1", "scriptfile=nofile.vbs"},
     "nofile.vbs не е намерен"},
};

// GoogleTest finds this overload through the namespace of ParseCase and prints the name of a
// failing row. Without it the row would be shown as raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class ModelColumnCases : public ::testing::TestWithParam<ParseCase> {};

} // namespace

// Runs once for each row of the table. Comparing the flag as well as the text catches a message
// given without the error flag set.
TEST_P(ModelColumnCases, ParsesOrRefuses) {
  const ParseCase &c = GetParam();
  Outcome o = RunCase(c);
  EXPECT_EQ(FirstRefusal(o), c.refusal);
  EXPECT_EQ(o.error, !c.refusal.empty());
  if (c.check) c.check(o.model, o.ctx);
}

// GoogleTest allows only letters, digits and underscores in these names, so other characters
// become underscores. Names must also stay unique: two rows whose names differ only in punctuation
// would clash. The cast is needed because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Table, ModelColumnCases, ::testing::ValuesIn(kCases),
                         [](const auto &info) {
                           std::string n = info.param.name;
                           for (char &ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Whether a column holds a model text is decided as the parse decides it: over every column of the
// table above, a column that holds none is refused by its parse, and one that holds one is not
// refused for its kind. Further columns: a kind in capitals and blanks, a kind line that a formula
// computes, a kind line that is a constraint, one below the text's end, a second kind line that the
// parse does not know, and a column of data with a kind word in a cell.
TEST(ModelColumnParser, HoldsModelTextAsTheParseDecidesIt) {
  // rfind with position 0 can match only at the start, so this is a prefix test. The two prefixes
  // stand for an unknown kind and for a kind that is not given.
  auto kindRefusal = [](const std::string &text) {
    return text.rfind("Непознат тип модел", 0) == 0 || text.rfind("Не е зададен тип на модела", 0) == 0;
  };
  for (const ParseCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunCase(c);
    // Only column A is put into this grid, without the data block and the referenced columns:
    // whether a column holds a model text has to follow from the column itself.
    TMemoryModelGrid g(8, 60);
    g.SetColumn(1, "M1", c.model);
    for (const auto &[cell, value] : c.formulaValues) g.SetFormulaValue(cell.first, cell.second + 1, value);
    const bool holds = HoldsModelText(g, 1);
    // This holds in one direction only. A column that does hold a model text may still be refused,
    // for example for its data, as long as the refusal is not about its kind.
    if (!holds) EXPECT_TRUE(o.error);
    for (const auto *list : {&o.parse.Refusals, &o.check.Refusals})
      for (const std::string &r : *list) EXPECT_FALSE(holds && kindRefusal(r)) << r;
  }
  struct Column {
    const char *name;
    Lines lines;
    bool holds;
    std::map<int, std::string> values = {};  // data row (from 1) -> the formula's value
  };
  // The texts go into column 2, so the answer cannot depend on column 1. "typed" and "types" begin
  // like the key but declare no kind, and the blank line in "below the end" hides the kind line
  // under it.
  const Column columns[] = {
      {"capitals and blanks", {"nvars = 1", "T YPE = KRIGING_mse", "datain = E1:E10"}, true},
      {"computed kind", {"=A9", "nvars=1", "b1=1"}, true, {{1, "type = regression"}}},
      {"computed other text", {"=A9", "nvars=1", "b1=1"}, false, {{1, "types"}}},
      {"constraint", {"type<regression", "nvars=1"}, false},
      {"below the end", {"nvars=1", " ", "type=regression"}, false},
      {"an unknown second kind", {"type=regression", "b1=1", "type=neural"}, false},
      {"data", {"12", "13,5", "typed", "14"}, false},
  };
  for (const Column &c : columns) {
    SCOPED_TRACE(c.name);
    TMemoryModelGrid g(3, 20);
    g.SetColumn(2, "B", c.lines);
    for (const auto &[row, value] : c.values) g.SetFormulaValue(2, row + 1, value);
    EXPECT_EQ(HoldsModelText(g, 2), c.holds);
    Tinput_structure m;
    TModelParseContext ctx;
    bool error = false;
    const TModelMessages parsed = ParseModelColumn(ctx, 2, g, error, m);
    const TModelMessages checked = CheckModel(ctx, m, error);
    bool kindRefused = false;
    for (const auto *list : {&parsed.Refusals, &checked.Refusals})
      for (const std::string &r : *list) kindRefused = kindRefused || kindRefusal(r);
    // Stricter than the loop over the table: here a kind refusal has to appear exactly when no
    // model text is held, so a mismatch either way fails.
    EXPECT_EQ(kindRefused, !c.holds);
  }
}

TEST(ModelColumnParser, NestedCheckMessagesAndLoadSwitchStaySet) {
  // A referenced regression column without coefficients refuses the outer model with its check.
  ParseCase c{"", {"type=regression", "base-model=MODEL(B)"}, "", nullptr,
              {{2, {"type=regression", "nvars=1"}}}};
  Outcome o = RunCase(c);
  EXPECT_TRUE(o.error);
  // The refusal stands in the messages of the parse, not of the outer check, because the
  // referenced column is checked while the outer one is still being parsed. Asserted, since the
  // next line reads entry 0.
  ASSERT_EQ(o.parse.Refusals.size(), 1u);
  EXPECT_NE(o.parse.Refusals[0].find("не може да е"), std::string::npos);
  // RunCase started with the switch off. The reference turned it on, and the refusal does not turn
  // it back.
  EXPECT_TRUE(o.ctx.LoadModelData);
}

// The evaluation database of a model that refers to another column: its own "dbfile" holds
// whether its line comes before or after the reference; without one the referenced column's holds;
// two different names give a notice naming both. ctx.DbFile is the model's.
TEST(ModelColumnParser, DatabaseOfAModelWithAReferencedColumn) {
  struct Row {
    const char *name;
    Lines model, base;
    std::string db;
    bool notice;
  };
  const std::vector<Row> rows = {
      {"own before the reference", {"type=regression", "dbfile=own.db", "base-model=MODEL(B)"}, {"type=regression", "nvars=1", "b1=2"}, "own.db", false},
      {"own after the reference", {"type=regression", "base-model=MODEL(B)", "dbfile=own.db"}, {"type=regression", "nvars=1", "b1=2"}, "own.db", false},
      {"only the referenced", {"type=regression", "base-model=MODEL(B)"}, {"type=regression", "nvars=1", "b1=2", "dbfile=base.db"}, "base.db", false},
      {"both, own first", {"type=regression", "dbfile=own.db", "base-model=MODEL(B)"}, {"type=regression", "nvars=1", "dbfile=base.db", "b1=2"}, "own.db", true},
      {"both, own last", {"type=regression", "base-model=MODEL(B)", "dbfile=own.db"}, {"type=regression", "nvars=1", "dbfile=base.db", "b1=2"}, "own.db", true},
      {"both the same", {"type=regression", "base-model=MODEL(B)", "dbfile=same.db"}, {"type=regression", "nvars=1", "dbfile=same.db", "b1=2"}, "same.db", false},
      {"none", {"type=regression", "base-model=MODEL(B)"}, {"type=regression", "nvars=1", "b1=2"}, "", false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o = RunCase(ParseCase{r.name, r.model, "", nullptr, {{2, r.base}}});
    ASSERT_FALSE(o.error);
    // The model and the context each keep the name, and the two have to agree whichever column it
    // came from.
    EXPECT_EQ(o.model.DbFile, r.db);
    EXPECT_EQ(o.ctx.DbFile, r.db);
    const std::vector<std::string> notices =
        r.notice ? std::vector<std::string>{"Моделите са свързани с различни бази данни (own.db и base.db). Ще се използва own.db"}
                 : std::vector<std::string>{};
    // The whole list is compared, so the rows without a notice also prove that none was given. In
    // both orders the text names the model's own database first and as the one used.
    EXPECT_EQ(o.parse.Notices, notices);
  }
}

TEST(ModelColumnParser, HostileColumnsAreRefusedQuickly) {
  // Two references a column to the next one: without a limit, 2^60 parses. The work is counted
  // in cells read, not in time: past a bound far above what a bounded parse reads, the grid
  // reads as empty, which ends the parse and fails the test instead of hanging it.
  {
    constexpr long kBound = 1'000'000;
    // Both ways of reading a cell add to one counter, since a parse may use either. It is mutable
    // because the overridden functions are const.
    struct CountingGrid : TMemoryModelGrid {
      using TMemoryModelGrid::TMemoryModelGrid;
      mutable long reads = 0;
      std::string CellText(int col, int row) const override {
        return ++reads > kBound ? std::string() : TMemoryModelGrid::CellText(col, row);
      }
      std::string CellValueText(int col, int row) const override {
        return ++reads > kBound ? std::string() : TMemoryModelGrid::CellValueText(col, row);
      }
    } g(64, 10);
    // Columns 1 to 62 each name the next column twice. The last one, column 63, is a plain valid
    // model, so a refusal can only come from the length of the chain or the amount of work.
    for (int col = 1; col < 63; ++col) {
      std::string next = ColumnLetterOf(col + 1);
      g.SetColumn(col, "M", {"type=regression", "base-model=MODEL(" + next + ")",
                             "base-model=MODEL(" + next + ")", "b1=1"});
    }
    g.SetColumn(63, "M", {"type=regression", "b1=1"});
    Tinput_structure m;
    TModelParseContext ctx;
    bool err = false;
    auto msgs = ParseModelColumn(ctx, 1, g, err, m);
    EXPECT_TRUE(err);
    ASSERT_FALSE(msgs.Refusals.empty());
    EXPECT_EQ(msgs.Refusals[0].rfind(kBad, 0), 0u);
    // Needed besides the error flag: a parse cut short by the empty cells could also end in an
    // error, but its count would then lie above the bound.
    EXPECT_LE(g.reads, kBound) << "read cells far beyond a bounded parse";
  }
  // A very long line, binary junk and huge numbers.
  {
    std::string junk;
    // 37 and 256 have no common factor, so the bytes run through all 256 values and then repeat.
    // The 0 is replaced by 1, which keeps null characters out of the text.
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>((i * 37) % 256 ?: 1);
    TMemoryModelGrid g(3, 10);
    g.SetColumn(1, "M", {"nvars=3", std::string(2'000'000, 'b'), junk, "lvar=1e308",
                         "mixvars=" + std::string(200000, '1'), "type=" + std::string(100000, 'x')});
    Tinput_structure m;
    TModelParseContext ctx;
    bool err = false;
    auto msgs = ParseModelColumn(ctx, 1, g, err, m);
    EXPECT_TRUE(err);
    // Which line is blamed is left open; what counts is that parsing ends with a single refusal.
    ASSERT_EQ(msgs.Refusals.size(), 1u);
  }
}

TEST(ModelColumnParser, ScriptModelKeepsLanguageAndLineNumbers) {
  {
    // The inner block closes the stream, so the text is on disk before the parser opens it. The
    // lines end with CR LF, and the expected lines below show that neither character is kept.
    std::ofstream f("calc.oxscript");
    f << "'script language = \"JScript\"\r\n' a comment\r\nfunction Calc(a, b) {\r\n"
         "  return a + b; }\r\n";
  }
  TMemoryModelGrid g(3, 10);
  g.SetColumn(1, "S", {"type=script", "nvars=2", "scriptfile=calc.oxscript"});
  Tinput_structure m;
  TModelParseContext ctx;
  std::vector<std::string> switched;
  // Stands in for the host: it records each language it is asked to switch to, and true means that
  // the host can use it.
  ctx.SetScriptLanguage = [&](const std::string &lang) {
    switched.push_back(lang);
    return true;
  };
  bool err = false;
  auto msgs = ParseModelColumn(ctx, 1, g, err, m);
  ASSERT_FALSE(err) << (msgs.Refusals.empty() ? "" : msgs.Refusals[0]);
  // The language is lowered, while the entry function keeps the case of the script, "Calc".
  EXPECT_EQ(m.ScriptLanguage, "jscript");
  EXPECT_EQ(m.ScriptEntry, "Calc");
  ASSERT_TRUE(m.ScriptLines.has_value());
  // A JScript file is read as JScript: only the declaration line is blanked; a line that begins
  // with "'" is JScript's (here a text the engine refuses, as it does in the script editor).
  EXPECT_EQ(*m.ScriptLines,
            (TStringsVector{"", "' a comment", "function Calc(a, b) {", "  return a + b; }"}));
  // Comparing the whole list proves that the host was asked once, not again for each line or step.
  EXPECT_EQ(switched, (std::vector<std::string>{"jscript"}));
  EXPECT_EQ(ctx.ScriptLanguage, "jscript");

  // The editor keeps unsaved text: CheckModel leaves the host alone when the editor declines.
  ctx.ScriptLanguage = "VBScript";
  int offered = 0;
  // Returning false declines the offer. The context was set to "VBScript" just before, so a check
  // that switched the language anyway would show up as "jscript" below.
  ctx.LoadScriptIntoEditor = [&](const TScriptLoadRequest &r) {
    ++offered;
    EXPECT_EQ(r.EntryFunction, "Calc");
    return false;
  };
  auto checkMsgs = CheckModel(ctx, m, err);
  EXPECT_FALSE(err);
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(ctx.ScriptLanguage, "VBScript");

  // A language the host cannot use refuses the model.
  ctx.SetScriptLanguage = [](const std::string &) { return false; };
  msgs = ParseModelColumn(ctx, 1, g, err, m);
  EXPECT_TRUE(err);
  // The message names the language in its lowered form. The list holds this one entry although the
  // context and the model were used before, so nothing is carried over from the first parse.
  EXPECT_EQ(msgs.Refusals, (std::vector<std::string>{"jscript не е инсталиран на този компютър."}));
}

TEST(ModelColumnParser, ReusedRecordKeepsUnsetFieldsAndResetsTheRest) {
  TMemoryModelGrid g(3, 10);
  g.SetColumn(1, "R", {"type=regression", "nvars=1", "b1=2"});
  Tinput_structure m;
  // Values left by an earlier model. The column mentions none of them, so whatever changes was
  // changed by the parser's own reset.
  m.Constraints = TStringsVector{"old<1"};
  m.AuxValue1 = 7;
  m.KrigLambda = 3;
  TModelParseContext ctx;
  ctx.DbFile = "old.db";
  bool err = false;
  ParseModelColumn(ctx, 1, g, err, m);
  ASSERT_FALSE(err);
  EXPECT_FALSE(m.Constraints.has_value());
  EXPECT_TRUE(IsMissing(m.KrigLambda));
  // The field that outlives the parse: a caller that reuses a model finds its old value here,
  // unlike the constraints and KrigLambda.
  EXPECT_DOUBLE_EQ(m.AuxValue1, 7);
  EXPECT_TRUE(ctx.DbFile.empty());
  // The point is also counted from index 1, so x1 is 3 and b1 = 2 gives 6. A term left over from
  // an earlier model would alter the sum.
  EXPECT_DOUBLE_EQ(EvalPolynomialModel(m.Terms, m.Coefficients, {0, 3}), 6);
}

// A model of a document's table looks for the files it names in the document's folder, then along
// "Path"; the current folder (another document's, after an open) has no say. Without a folder the
// current folder is looked at first.
TEST(ModelColumnParser, AModelsFilesComeFromItsFolderThenPath) {
  namespace fs = std::filesystem;
  // Taken before the current folder changes, and every path below is built on it, so the paths
  // stay valid afterwards.
  const std::string here = fs::current_path().string();
  for (const char *dir : {"doc", "path", "other"}) fs::create_directories(here + "/" + dir);
  auto script = [](const std::string &path, int value) {
    std::ofstream(path) << "Sub main()\r\n  ox_RESULT(1) = " << value << "\r\nEnd Sub\r\n";
  };
  // "both.vbs" lies in all three folders, so the path that is found shows which folder was
  // searched first. The other two names lie in one folder each and show whether that folder is
  // searched at all.
  script(here + "/doc/both.vbs", 1);
  script(here + "/path/both.vbs", 2);
  script(here + "/path/listed.vbs", 3);
  script(here + "/other/current.vbs", 4);
  script(here + "/other/both.vbs", 5);
  // With a folder set, the found name is a full path. Without one, a file of the current folder
  // keeps the short name that the model gave.
  const struct {
    const char *file;
    const char *folder;
    std::string found;  // empty: refused as not found
  } cases[] = {{"both.vbs", "doc", here + "/doc/both.vbs"},
               {"listed.vbs", "doc", here + "/path/listed.vbs"},
               {"current.vbs", "doc", ""},
               {"both.vbs", "", "both.vbs"},
               {"current.vbs", "", "current.vbs"}};
  // Makes "other" the current folder: "current.vbs" exists only there, so a model with a folder
  // must not find it.
  fs::current_path(here + "/other");
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " in '" + c.folder + "'");
    TMemoryModelGrid g(3, 10);
    g.SetColumn(1, "S", {"type=script", "nvars=1", std::string("scriptfile=") + c.file});
    TModelParseContext ctx;
    ctx.PathSetting = [&] { return here + "/path"; };
    if (*c.folder) ctx.Folder = here + "/" + c.folder;
    Tinput_structure m;
    bool err = false;
    ParseModelColumn(ctx, 1, g, err, m);
    // Not finding the file has to refuse the model, and finding it has to leave the flag clear.
    EXPECT_EQ(err, c.found.empty());
    if (!c.found.empty()) {
      EXPECT_EQ(m.ScriptFile, c.found);
    }
  }
  // Later tests write and read files by relative names. The checks in the loop are EXPECTs, which
  // do not leave the function, so a failed one still gets here.
  fs::current_path(here);
}
