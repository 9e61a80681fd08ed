// The response-surface grid: node positions, values against the model's own formula, feasibility,
// the missing-value rule, the selection messages, mixture mode and the stop flag.
#include "SurfaceGrid.h"
#include "surfacetestmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace surftest;

namespace {

// The quadratic of Quadratic(...) written out: the independent oracle of the grid values.
double Formula(double x1, double x2, double x3) {
  return 1.5 + 2 * x1 - 0.5 * x2 + 0.25 * x3 + 0.75 * x1 * x1 - 1.25 * x2 * x2 + 0.1 * x3 * x3 + 0.6 * x1 * x2;
}

Tinput_structure ThreeVarModel() {
  return Quadratic(3, 1.5, {2, -0.5, 0.25}, {0.75, -1.25, 0.1}, 0.6);
}

} // namespace

TEST(SurfaceGrid, NodesAndValuesFollowTheModel) {
  TSurfaceSetup s = MakeSetup(ThreeVarModel(), 3, -2, 3, 1, 3);  // x1 on X, x3 on Y, x2 at 0.5
  s.GridX = 40;
  s.GridY = 50;
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_EQ(g.XVar, 1);
  EXPECT_EQ(g.YVar, 3);
  ASSERT_EQ(g.ResultMatrices.size(), 1u);
  ASSERT_EQ(g.ResultMatrices[0].size(), 50u);     // G + 10
  ASSERT_EQ(g.ResultMatrices[0][0].size(), 60u);  // H + 10
  const double dx = 5.0 / 39, dy = 5.0 / 49;
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 60; ++j) {
      const double want = Formula(-2 + i * dx, 0.5, -2 + j * dy);
      ASSERT_NEAR(g.ResultMatrices[0][i][j], want, 1e-9 * std::max(1.0, std::abs(want))) << i << "," << j;
      EXPECT_TRUE(g.Feasible[i][j]);
      lo = std::min(lo, want);
      hi = std::max(hi, want);
    }
  // Node G - 1 lies on the upper bound; the extra nodes beyond it enter the range too.
  EXPECT_NEAR(g.ResultMatrices[0][39][49], Formula(3, 0.5, 3), 1e-9);
  EXPECT_NEAR(g.MinValue, lo, 1e-9);
  EXPECT_NEAR(g.MaxValue, hi, 1e-9);
}

TEST(SurfaceGrid, DiscreteAxisUsesTheLevels) {
  TSurfaceSetup s = MakeSetup(ThreeVarModel(), 3, 0, 5);
  s.VarLevels[0] = {1, 2, 5};
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  ASSERT_EQ(g.ResultMatrices[0].size(), 3u);
  EXPECT_NEAR(g.ResultMatrices[0][2][0], Formula(5, 0, 2.5), 1e-9);
  s.PlotAsContinuous[0] = 1;  // drawn as continuous: the density holds again
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_EQ(g.ResultMatrices[0].size(), 50u);
}

TEST(SurfaceGrid, ConstraintsMarkNodesAndFailedValuesStayOutOfTheRange) {
  TSurfaceSetup s = MakeSetup(Quadratic(2, 0, {1, 0}, {0, 0}, 0), 2, 0, 1);  // f = x1
  // The function fails (MissingValue) where x2 > 0.5.
  s.PlotFunctions[0].ModelType = "halfmodel";
  Tinput_structure con = Quadratic(2, 0, {0, 1}, {0, 0}, 0, "c");  // c = x2, wanted <= 0.25
  con.Constraints = TStringsVector{"<= 0.25"};
  s.ConstraintModels = {con};
  TOptEngine ev;
  ev.RegisterModelKind("halfmodel", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                       const TDataVector &x, const TDataVector &) {
    return x[2] > 0.5 ? MissingValue : 10 + x[1];
  });
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  ASSERT_EQ(g.ResultMatrices.size(), 2u);
  // Values over the evaluated nodes with a value: x1 runs to the tenth extra node, 49/39.
  EXPECT_DOUBLE_EQ(g.MinValue, 10);
  EXPECT_NEAR(g.MaxValue, 10 + 49.0 / 39, 1e-12);
  EXPECT_EQ(g.ResultMatrices[0][3][30], MissingValue);
  const int j = 15;  // y = 15/39 > 0.25: violated, the value is kept
  EXPECT_FALSE(g.Feasible[5][j]);
  EXPECT_NEAR(g.ResultMatrices[0][5][j], 10 + 5.0 / 39, 1e-12);
  EXPECT_NEAR(g.ResultMatrices[1][5][j], 15.0 / 39, 1e-12);
  EXPECT_TRUE(g.Feasible[5][3]);
}

TEST(SurfaceGrid, SelectionMessages) {
  struct Case {
    const char *name;
    bool mixture;
    std::vector<uint8_t> checked;
    int dependent;
    double total;
    TSelectStatus status;
    std::string message;
  } cases[] = {
      {"one variable", false, {1, 0, 0}, 0, 1, TSelectStatus::Refused,
       "Моля изберете 2 променливи по които да се извърши изчертаването."},
      {"three plot the first two", false, {1, 1, 1}, 0, 1, TSelectStatus::Ok, ""},
      {"mixture of two", true, {1, 1, 0}, 1, 1, TSelectStatus::Refused,
       "Моля изберете 3 променливи по които да се извърши изчертаването."},
      {"dependent unchecked", true, {1, 1, 1}, 0, 1, TSelectStatus::Refused,
       "Една от избраните променливи трбява да е означена като \"трета-зависима\"."},
      {"total out of reach", true, {1, 1, 1}, 3, 5, TSelectStatus::Refused,
       "Неподходящо избрани граници на порменливите и/или номинални стойности на константите"},
      {"mixture ok", true, {1, 1, 1}, 2, 1, TSelectStatus::Ok, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TSurfaceSetup s = MakeSetup(ThreeVarModel(), 3, 0, 1);
    s.MixtureMode = k.mixture;
    s.Checked = k.checked;
    s.DependentVar = k.dependent;
    s.PlotFunctions[0].Mixture = k.total;
    s.PlotFunctions[0].MixtureFlags = {0, 1, 1, 1};
    int x = 0, y = 0;
    std::string msg;
    EXPECT_EQ(SelectPlotVariables(s, x, y, msg), k.status);
    EXPECT_EQ(msg, k.message);
    if (k.status == TSelectStatus::Ok) {
      EXPECT_EQ(x, k.mixture ? 1 : 1);
      EXPECT_EQ(y, k.mixture ? 3 : 2);
    }
  }
  TSurfaceSetup s = MakeSetup(Quadratic(1, 0, {1}, {0}, 0), 1, 0, 1, 1, 1);
  int x = 0, y = 0;
  std::string msg;
  EXPECT_EQ(SelectPlotVariables(s, x, y, msg), TSelectStatus::NotPlottable);
  // A refused run empties only Feasible.
  TSurfaceSetup ok = MakeSetup(ThreeVarModel(), 3, 0, 1);
  TOptEngine ev;
  TSurfaceGrid g;
  ASSERT_EQ(ComputeSurfaceGrid(ok, ev, g, msg), TSelectStatus::Ok);
  ok.Checked = {1, 0, 0};
  EXPECT_EQ(ComputeSurfaceGrid(ok, ev, g, msg), TSelectStatus::Refused);
  EXPECT_TRUE(g.Feasible.empty());
  EXPECT_FALSE(g.ResultMatrices.empty());
}

TEST(SurfaceGrid, MixtureModeSkipsNodesOutsideTheSimplex) {
  TSurfaceSetup s = MakeSetup(ThreeVarModel(), 3, 0, 1);
  s.MixtureMode = true;
  s.Checked = {1, 1, 1};
  s.DependentVar = 3;
  s.PlotFunctions[0].Mixture = 1;
  s.PlotFunctions[0].MixtureFlags = {0, 1, 1, 1};
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_DOUBLE_EQ(g.MixLow[0], 0);
  EXPECT_DOUBLE_EQ(g.MixHigh[0], 1);
  const double d = 1.0 / 39;
  for (int i = 0; i < 50; i += 7)
    for (int j = 0; j < 50; j += 5) {
      const double x = i * d, y = j * d;
      EXPECT_NEAR(g.XValues[i][j], x, 1e-12);
      if (x + y > 1 + 1e-9) {
        EXPECT_EQ(g.ResultMatrices[0][i][j], MissingValue);
        EXPECT_FALSE(g.Feasible[i][j]);
      } else if (x + y < 1 - 1e-9) {
        EXPECT_NEAR(g.ResultMatrices[0][i][j], Formula(x, y, 1 - x - y), 1e-9);
        EXPECT_TRUE(g.Feasible[i][j]);
      }
    }
  EXPECT_GT(g.MinValue, -1e6) << "skipped nodes do not enter the range";
}

// A stopped run: the nodes it did not reach have no value in any matrix (they are neither drawn
// nor counted in the value range) and are not feasible.
TEST(SurfaceGrid, StopLeavesLaterNodesMissingAndInfeasible) {
  TSurfaceSetup s = MakeSetup(Quadratic(2, 5, {1, 1}, {0, 0}, 0), 2, 0, 1);  // 5 + x1 + x2
  Tinput_structure c = Quadratic(2, 0, {0, 1}, {0, 0}, 0, "c");                // c = x2
  c.Constraints = TStringsVector{"<= 2"};
  s.ConstraintModels.push_back(c);
  TOptEngine ev;
  bool stop = false;
  int columns = 0;
  TGridRunHooks hooks;
  hooks.StopFlag = &stop;
  hooks.ProcessMessages = [&] {
    if (++columns == 3) stop = true;  // the stop button is pressed during the third column
  };
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg, hooks), TSelectStatus::Ok);
  EXPECT_TRUE(g.Stopped);
  EXPECT_TRUE(g.Feasible[1][10]);
  EXPECT_NEAR(g.ResultMatrices[0][1][10], 5 + 1.0 / 39 + 10.0 / 39, 1e-12);
  EXPECT_NEAR(g.ResultMatrices[1][1][10], 10.0 / 39, 1e-12);
  for (const auto &[i, j] : {std::pair{2, 0}, std::pair{2, 49}, std::pair{40, 40}, std::pair{49, 0}}) {
    EXPECT_FALSE(g.Feasible[i][j]) << i << "," << j;
    EXPECT_TRUE(IsMissing(g.ResultMatrices[0][i][j])) << i << "," << j;
    EXPECT_TRUE(IsMissing(g.ResultMatrices[1][i][j])) << i << "," << j;
  }
  // The range covers the two columns computed: 5 at node (0, 0) up to 5 + 1/39 + 49/39.
  EXPECT_DOUBLE_EQ(g.MinValue, 5);
  EXPECT_NEAR(g.MaxValue, 5 + 50.0 / 39, 1e-12);
  double lo = 0, hi = 0;
  GridValueRange(g.ResultMatrices[0], 40, 40, lo, hi);
  EXPECT_DOUBLE_EQ(lo, 5);
}

TEST(SurfaceGrid, ScriptVectorsAreSizedForTheRun) {
  // A model that reports the lengths of ox_VARS and ox_RESULT as it is evaluated, with two
  // constraint models: three variables and three models.
  TSurfaceSetup s = MakeSetup(ThreeVarModel(), 3, 0, 1);
  s.PlotFunctions[0].ModelType = "vectorlengths";
  s.ConstraintModels = {Quadratic(3, 0, {1, 0, 0}, {0, 0, 0}, 0, "c1"), Quadratic(3, 0, {0, 1, 0}, {0, 0, 0}, 0, "c2")};
  TOptEngine ev;
  ev.Host->Vars.assign(7, 5.0);  // left by an earlier run
  ev.Host->Result = {1, 2};
  double firstVar = -1;
  ev.RegisterModelKind("vectorlengths", [&firstVar](TOptEngine &e, Tinput_structure &, const std::vector<Tinput_structure> &,
                                                    const TDataVector &, const TDataVector &) {
    firstVar = e.Host->Vars.empty() ? -1 : e.Host->Vars[0];
    return 10.0 * static_cast<double>(e.Host->Vars.size()) + static_cast<double>(e.Host->Result.size());
  });
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_DOUBLE_EQ(g.ResultMatrices[0][0][0], 33);
  EXPECT_DOUBLE_EQ(firstVar, 0);
}

// The stop reaches a script model while it runs: at x1 = 5 the script writes RESULT(2) = 1 and
// loops without end, VBScript or JScript; the stop flag is set from the pump the running script
// lets run, once RESULT(2) shows it is in its loop. The nodes of x1 = 1 have their values, the
// node of the loop has none, the run is stopped, and a stopped run is no failure of the function.
TEST(SurfaceGrid, StopEndsARunningScriptModel) {
  struct Case {
    const char *language;
    TStringsVector lines;
  };
  const Case cases[] = {
      {"VBScript",
       {"Sub main()", "  ox_RESULT(1) = ox_VARS(1) + ox_VARS(2)", "  If ox_VARS(1) = 5 Then", "    ox_RESULT(2) = 1",
        "    Do", "    Loop", "  End If", "End Sub"}},
      {"JScript",
       {"function main() {", "  ox_RESULT(1, ox_VARS(1) + ox_VARS(2));", "  if (ox_VARS(1) == 5) {",
        "    ox_RESULT(2, 1);", "    for (;;) {}", "  }", "}"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    Tinput_structure f = Quadratic(2, 0, {0, 0}, {0, 0}, 0, "f");
    f.ModelType = "script";
    f.ScriptLanguage = c.language;
    f.ScriptEntry = "main";
    f.ScriptLines = c.lines;
    TSurfaceSetup s = MakeSetup(f, 2, 1, 5);
    s.VarLevels[0] = {1, 5};
    s.VarLevels[1] = {2, 3};
    TOptEngine ev;
    bool stop = false;
    TGridRunHooks hooks;
    hooks.StopFlag = &stop;
    hooks.ProcessMessages = [&] {
      if (ev.Host->Result.size() >= 2 && ev.Host->Result[1] == 1) stop = true;
    };
    TSurfaceGrid g;
    std::string msg;
    ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg, hooks), TSelectStatus::Ok);
    EXPECT_TRUE(stop);
    EXPECT_TRUE(g.Stopped);
    EXPECT_DOUBLE_EQ(g.ResultMatrices[0][0][0], 3);
    EXPECT_DOUBLE_EQ(g.ResultMatrices[0][0][1], 4);
    EXPECT_TRUE(IsMissing(g.ResultMatrices[0][1][0]));
    EXPECT_TRUE(IsMissing(g.ResultMatrices[0][1][1]));
    EXPECT_EQ(SurfaceGridFailure(g, "f"), "");
  }
}

// The message of a function without a value at any node names the function and the reason the
// first node gave; a function with a value at some node, and a grid of no evaluated node, have
// none.
TEST(SurfaceGrid, AFunctionWithoutAValueAnywhereSaysWhy) {
  Tinput_structure f = Quadratic(2, 0, {0, 0}, {0, 0}, 0, "f");
  f.ModelType = "script";
  f.ScriptLanguage = "VBScript";
  f.ScriptEntry = "main";
  f.ScriptLines = TStringsVector{"Sub main()", "  ox_RESULT(1) = 1", "  If ox_VARS(1) < 9 Then x = Sqr(-1)", "End Sub"};
  TSurfaceSetup s = MakeSetup(f, 2, 1, 5);
  s.VarLevels[0] = {1, 5};
  s.VarLevels[1] = {2, 3};
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_EQ(g.Evaluated, 4);
  EXPECT_EQ(g.Failed, 4);
  EXPECT_EQ(SurfaceGridFailure(g, "f"), "Функцията f не може да бъде изчислена в нито един възел на мрежата: грешка в "
                                        "скрипта на модела f, процедура main, ред 3: Invalid procedure call or argument");
  // A value at one node: no message.
  s.VarLevels[0] = {1, 9};
  ASSERT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  EXPECT_EQ(g.Failed, 2);
  EXPECT_EQ(SurfaceGridFailure(g, "f"), "");
}
