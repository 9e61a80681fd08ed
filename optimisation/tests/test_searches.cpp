#include "Optimization.h"
#include "opttestmodels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BowlCase {
  int method;
  bool maximise;
  bool held;          // variable 2 held at its start value
  double tolerance;   // on the coordinates of the optimum
};

std::string Name(const BowlCase &c) {
  return MethodCodeOf(c.method) + (c.maximise ? "_max" : "_min") + (c.held ? "_held" : "");
}

}  // namespace

class BowlSearch : public ::testing::TestWithParam<BowlCase> {};

// Bowl sum w_k (x_k - c_k)^2 + 1 with c = (1.2, -0.7, 0.4), w = (1, 3, 0.5) on [-2, 2]^3, started
// at (0.5, 0.5, 0.5); maximised as its negative. The optimum is c (with x2 = 0.5 when held):
// the exact minimiser of the quadratic; tolerances by method (finite-difference and step ends).
TEST_P(BowlSearch, ReachesTheOptimum) {
  const BowlCase c = GetParam();
  TOptEngine e;
  const double sign = c.maximise ? -1 : 1;
  e.ObjectiveModels = {opttest::Bowl({1.2, -0.7, 0.4}, {sign * 1, sign * 3, sign * 0.5}, sign * 1.0, !c.maximise)};
  TOptStruct job = opttest::Job(3, -2, 2, 0.5, c.method, 20000);
  if (c.held) job.constants[2] = 1;
  e.Optimize(job);
  EXPECT_NEAR(job.vars[1], 1.2, c.tolerance) << Name(c);
  EXPECT_NEAR(job.vars[2], c.held ? 0.5 : -0.7, c.held ? 0.0 : c.tolerance) << Name(c);
  EXPECT_NEAR(job.vars[3], 0.4, c.tolerance) << Name(c);
  const double expected = 1 + (c.held ? 3 * 1.2 * 1.2 : 0.0);
  EXPECT_NEAR(job.BestObjective, sign * expected, 1e-3) << Name(c);
  if (c.held) {
    for (const auto &row : job.PointHistory) EXPECT_EQ(row[2], 0.5) << Name(c);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, BowlSearch,
    ::testing::Values(BowlCase{omGRAD, false, false, 0.01}, BowlCase{omGRAD, true, false, 0.01},
                      BowlCase{omGRAD, false, true, 0.01}, BowlCase{omSTEEP, false, false, 0.01},
                      BowlCase{omSTEEP, true, true, 0.01}, BowlCase{omDAFLPO, false, false, 0.01},
                      BowlCase{omDAFLPO, true, true, 0.01}, BowlCase{omSIMPLEX, false, false, 0.01},
                      BowlCase{omSIMPLEX, true, true, 0.01}, BowlCase{omHOOKEJEEVES, false, false, 0.01},
                      BowlCase{omHOOKEJEEVES, true, true, 0.01}, BowlCase{omRANDEN, false, true, 0.1},
                      BowlCase{omRANDDIR, false, true, 0.05}),
    [](const ::testing::TestParamInfo<BowlCase> &i) { return Name(i.param); });

TEST(DirectSearch, RosenbrockBySimplexAndHookeJeeves) {
  // Minimum 0 at (1, 1) (Rosenbrock 1960), start (-1.2, 1) on [-2, 2]^2.
  for (int method : {omSIMPLEX, omHOOKEJEEVES}) {
    TOptEngine e;
    opttest::RegisterRosenbrock(e);
    e.ObjectiveModels = {opttest::Model("rosenbrock", 2)};
    TOptStruct job = opttest::Job(2, -2, 2, 0, method, 200000);
    job.vars = {0, -1.2, 1};
    e.Optimize(job);
    EXPECT_NEAR(job.vars[1], 1, 0.02) << MethodCodeOf(method);
    EXPECT_NEAR(job.vars[2], 1, 0.04) << MethodCodeOf(method);
    EXPECT_LT(job.BestObjective, 1e-3) << MethodCodeOf(method);
  }
}

TEST(DirectSearch, ASimplexStartedOnTheUpperBoundStillMoves) {
  // The bowl's minimum 1 at (1.2, -0.7, 0.4) from the corner (2, 2, 2) of [-2, 2]^3.
  TOptEngine e;
  e.ObjectiveModels = {opttest::Bowl({1.2, -0.7, 0.4}, {1, 3, 0.5}, 1.0)};
  TOptStruct job = opttest::Job(3, -2, 2, 2, omSIMPLEX, 20000);
  e.Optimize(job);
  EXPECT_NEAR(job.vars[1], 1.2, 0.01);
  EXPECT_NEAR(job.vars[2], -0.7, 0.01);
  EXPECT_NEAR(job.vars[3], 0.4, 0.01);
  EXPECT_NEAR(job.BestObjective, 1, 1e-3);
}

TEST(Searches, BudgetsAndStopFlagsAreHonoured) {
  const int methods[] = {omGRAD, omSTEEP, omDAFLPO, omSIMPLEX, omHOOKEJEEVES, omRANDDIR, omRANDEN};
  for (int method : methods) {
    // Budget: Rosenbrock from far away does not converge within 30 evaluations; a search may
    // overrun by the evaluations of one iteration (derivatives, a line search, an exploratory
    // sweep) plus the start point and the closing evaluation.
    TOptEngine e;
    opttest::RegisterRosenbrock(e);
    e.ObjectiveModels = {opttest::Model("rosenbrock", 2)};
    TOptStruct job = opttest::Job(2, -2, 2, 0, method, 30);
    job.vars = {0, -1.2, 1};
    e.Optimize(job);
    EXPECT_LE(e.EvaluationCounter, 30 + 40) << MethodCodeOf(method);
    EXPECT_GE(e.EvaluationCounter, 3) << MethodCodeOf(method);

    // Stop: the main stop flag set after 10 evaluations ends every search promptly.
    TOptEngine s;
    opttest::RegisterRosenbrock(s);
    bool mainStop = false;
    s.MainStop = &mainStop;
    s.ProcessMessages = [&] { if (s.EvaluationCounter >= 10) mainStop = true; };
    s.ObjectiveModels = {opttest::Model("rosenbrock", 2)};
    TOptStruct big = opttest::Job(2, -2, 2, 0, method, 1000000);
    big.vars = {0, -1.2, 1};
    s.Optimize(big);
    EXPECT_LE(s.EvaluationCounter, 12) << MethodCodeOf(method);
  }
}

TEST(Searches, MixturePointOutsideItsBoundsIsNeverEvaluated) {
  TOptEngine e;
  e.ObjectiveModels = {opttest::Bowl({0.2, 0.3, 0.5}, {1, 1, 1}, 0)};
  e.ObjectiveModels[0].Mixture = 1.0;
  e.ObjectiveModels[0].MixtureFlags = {0, 1, 1, 1};
  TOptStruct job = opttest::Job(3, 0, 1, 0.6, omHOOKEJEEVES, 500);
  job.DependentVariable = 3;  // 1 - 0.6 - 0.6 < 0: start point invalid
  int count = 0;
  EXPECT_EQ(e.funeval(job.vars, job, count), 1e16);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(e.EvaluationCounter, 0);
  // No valid neighbour within the first steps: nothing is evaluated, not even at the close.
  e.Optimize(job);
  EXPECT_TRUE(job.PointHistory.empty());
  EXPECT_EQ(job.BestValue, kNoBestValue);
  job.vars = {0, 0.4, 0.4, 0};
  e.Optimize(job);
  ASSERT_FALSE(job.PointHistory.empty());
  for (const auto &row : job.PointHistory) {
    EXPECT_NEAR(row[1] + row[2] + row[3], 1.0, 1e-12);
    EXPECT_GE(row[3], 0);
  }
  EXPECT_NEAR(job.vars[1], 0.2, 0.01);
  EXPECT_NEAR(job.vars[2], 0.3, 0.01);
}

TEST(Searches, AStepThatEvaluatesNothingSaysSo) {
  TOptEngine e;
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.ObjectiveModels = {opttest::Bowl({0.5}, {1}, 0)};
  TOptStruct job = opttest::Job(1, 0, 1, 0.5, omUSERFILE, 0);
  job.UserFile = "absent.txt";
  e.Optimize(job);
  EXPECT_EQ(job.BestValue, kNoBestValue);
  bool said = false;
  for (const auto &l : log) said = said || l.find("Няма изчислени точки") != std::string::npos;
  EXPECT_TRUE(said);
}
