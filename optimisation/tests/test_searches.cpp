#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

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
  // The search starts from the region's nearest point, (0.5, 0.5, 0), and says so; it reaches the
  // optimum, evaluating only points of the region.
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  e.Optimize(job);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "*** Началната точка е извън ограниченията на сместа; търсенето започва от най-близката допустима точка"),
            log.end());
  ASSERT_FALSE(job.PointHistory.empty());
  EXPECT_NEAR(job.PointHistory[0][1], 0.5, 1e-12);
  EXPECT_NEAR(job.PointHistory[0][2], 0.5, 1e-12);
  ASSERT_FALSE(job.PointHistory.empty());
  for (const auto &row : job.PointHistory) {
    EXPECT_NEAR(row[1] + row[2] + row[3], 1.0, 1e-12);
    EXPECT_GE(row[3], 0);
    EXPECT_FALSE(row[1] == 0.6 && row[2] == 0.6);
  }
  EXPECT_NEAR(job.BestPoint[1], 0.2, 0.01);
  EXPECT_NEAR(job.BestPoint[2], 0.3, 0.01);
  // Lower bounds that add up to more than the total leave no region: nothing is evaluated.
  TOptStruct empty = job;
  empty.lvars = {0, 0.5, 0.3, 0.3};
  log.clear();
  e.Optimize(empty);
  EXPECT_TRUE(empty.PointHistory.empty());
  EXPECT_EQ(empty.BestValue, kNoBestValue);
  EXPECT_NE(std::find(log.begin(), log.end(), "*** Не е намерена точка, която удовлетворява ограниченията на смесa"), log.end());
  e.LogView = nullptr;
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

namespace {

// The constrained test problems of data/constrained_slsqp.py with their SLSQP optima.
struct ConstrainedProblem {
  std::string name;            // the reference's name in the fixture
  TDataVector centre, weight;  // objective sum w_k (x_k - c_k)^2 + b0
  double b0;
  TDataVector g;               // constraint g0 + sum g_k x_k <= 0
  double lo, hi;
  double optimum = 0;          // SLSQP reference
};

std::vector<ConstrainedProblem> ConstrainedProblems() {
  std::vector<ConstrainedProblem> p = {
      {"bowl3", {1.2, -0.7, 0.4}, {1, 3, 0.5}, 1.0, {-1, 1, -1, 1}, -2, 2},
      // The same constraint in units a thousand times larger: the steering assumes no scale.
      {"bowl3", {1.2, -0.7, 0.4}, {1, 3, 0.5}, 1.0, {-1000, 1000, -1000, 1000}, -2, 2},
      // The free optimum in a corner of the bounds, an infeasible start.
      {"corner2", {4, 4}, {1, 1}, 0.0, {-4, 1, 2}, 0, 3},
  };
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("constrained_slsqp.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    double optimum = 0;
    fields >> name >> optimum;
    for (auto &q : p)
      if (q.name == name) q.optimum = optimum;
  }
  return p;
}

struct ConstrainedCase {
  int method;
  bool maximise;   // maximise the negated objective under the constraint written as ">= 0"
  bool reaches;    // comes within 1 % of the reference optimum
};

}  // namespace

class ConstrainedSearch : public ::testing::TestWithParam<ConstrainedCase> {};

// Every method reports as its optimum the best feasible point it evaluated, with its true
// objective; the searches that follow the constraint reach the reference optimum within 1 %.
TEST_P(ConstrainedSearch, ReportsTheBestFeasiblePointEvaluated) {
  const ConstrainedCase c = GetParam();
  for (const ConstrainedProblem &p : ConstrainedProblems()) {
    ASSERT_GT(p.optimum, 0) << p.name;
    const int n = static_cast<int>(p.centre.size());
    const double sign = c.maximise ? -1 : 1;
    TDataVector w = p.weight;
    for (double &v : w) v *= sign;
    TOptEngine e;
    e.SystemRandom = [s = uint64_t{12345}]() mutable {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<double>(s >> 11) / 9007199254740992.0;
    };
    e.ObjectiveModels = {opttest::Bowl(p.centre, w, sign * p.b0, !c.maximise)};
    TDataVector g = p.g;
    if (c.maximise)
      for (double &v : g) v = -v;
    Tinput_structure con = opttest::Linear(g, "con");
    con.Constraints = TStringsVector{c.maximise ? ">=0" : "<=0"};
    e.ConstraintModels = {con};
    TOptStruct job = opttest::Job(n, p.lo, p.hi, (p.lo + p.hi) / 2, c.method, 5000);
    job.ConstraintCount = 1;
    job.ga_popsize = 50;
    job.ga_gen = 100;
    job.ga_pcross = 0.9;
    job.ga_pmut = 1.0 / n;
    job.GaBinaryMutation = job.ga_pmut;
    job.ga_dicross = 10;
    job.ga_dimut = 100;
    job.ga_crossovertype = 1;
    job.nvarsteps.assign(n + 1, 21);
    job.varsteps.assign(n + 1, (p.hi - p.lo) / 20);
    if (c.method == omSCAN) job.niters = 21 * 21 * 21 + 2;
    if (c.method == omUSERFILE) {
      std::string text;
      for (int r = 0; r < 200; ++r) {
        for (int k = 1; k <= n; ++k) text += std::to_string(p.lo + (p.hi - p.lo) * e.SystemRandom()) + "\t";
        text += "\r\n";
      }
      oxtest::WriteFile("user.txt", text);
      job.UserFile = "user.txt";
    }
    e.Optimize(job);
    const std::string what =
        MethodCodeOf(c.method) + (c.maximise ? " max " : " min ") + p.name + " g1=" + std::to_string(p.g[1]);
    ASSERT_FALSE(job.ObjectiveHistory.empty()) << what;
    // The optimum is feasible and at least as good as every feasible point of the log.
    ASSERT_EQ(job.BestPoint.size(), static_cast<size_t>(n + 1)) << what;
    double gBest = g[0];
    for (int k = 1; k <= n; ++k) gBest += g[k] * job.BestPoint[k];
    EXPECT_LE(sign * gBest, 0.0) << what;
    for (size_t r = 0; r < job.ObjectiveHistory.size(); ++r) {
      if (job.MarginHistory[r][0] < 0) continue;
      EXPECT_LE(-job.dirctn[0] * job.BestObjective, -job.dirctn[0] * job.ObjectiveHistory[r][0] + 1e-12)
          << what << " row " << r;
    }
    // The reported objective is the model's own value at the optimum (no penalty in it), and the
    // closing evaluation is that point.
    EXPECT_NEAR(job.BestObjective, e.EvaluateModel(e.ObjectiveModels[0], {}, job.BestPoint), 1e-12) << what;
    EXPECT_EQ(job.vars, job.BestPoint) << what;
    if (c.reaches) {
      EXPECT_LE(sign * job.BestObjective, p.optimum * 1.01) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ConstrainedSearch,
    ::testing::Values(ConstrainedCase{omRND, false, false}, ConstrainedCase{omSCAN, false, false},
                      ConstrainedCase{omUSERFILE, false, false}, ConstrainedCase{omGA, false, true},
                      ConstrainedCase{omGA, true, true}, ConstrainedCase{omGRAD, false, true},
                      ConstrainedCase{omGRAD, true, true}, ConstrainedCase{omSTEEP, false, true},
                      ConstrainedCase{omDAFLPO, false, true}, ConstrainedCase{omSIMPLEX, false, true},
                      ConstrainedCase{omSIMPLEX, true, true}, ConstrainedCase{omRANDDIR, false, true},
                      ConstrainedCase{omRANDEN, false, true}, ConstrainedCase{omHOOKEJEEVES, false, true},
                      ConstrainedCase{omHOOKEJEEVES, true, true}),
    [](const ::testing::TestParamInfo<ConstrainedCase> &i) {
      return MethodCodeOf(i.param.method) + (i.param.maximise ? "_max" : "_min");
    });

// A search whose best point is still its start point says so, and what to change: the start at
// the bowl's minimum, and a scan whose grid holds no better point.
TEST(Searches, AStepThatFindsNothingBetterThanTheStartSaysSo) {
  for (int method : {omSCAN, omHOOKEJEEVES}) {
    TOptEngine e;
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    e.ObjectiveModels = {opttest::Bowl({0.55, 0.55}, {1, 1}, 0)};
    TOptStruct job = opttest::Job(2, 0, 1, 0.55, method, 5000);
    job.nvarsteps.assign(3, 3);
    job.varsteps.assign(3, 0.5);
    e.Optimize(job);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("*** Търсенето не намери по-добра точка от началната", 0), 0u) << MethodCodeOf(method) << ": " << log.back();
    EXPECT_NEAR(job.BestPoint[1], 0.55, 1e-12);
  }
}

// Two programs optimising in one folder at the same time: each search evaluates every point of
// its own (the temporary point files of the two never meet) and reports its own optimum. The
// second program is a child process running a local search (a point file per evaluation) while
// this one runs grid scans (a grid file and a point file per scan).
TEST(Searches, TwoProgramsOptimisingInOneFolder) {
  auto bowl = [] { return opttest::Bowl({0.3, 0.7}, {1, 2}, 0.5); };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = 0;
    for (int run = 0; run < 40; ++run) {
      TOptEngine e;
      e.ObjectiveModels = {bowl()};
      TOptStruct job = opttest::Job(2, 0, 1, 0.5, omHOOKEJEEVES, 5000);
      e.Optimize(job);
      if (std::fabs(job.BestPoint[1] - 0.3) > 1e-3 || std::fabs(job.BestPoint[2] - 0.7) > 1e-3) ++failures;
    }
    _exit(failures == 0 ? 0 : 1);
  }
  int scans = 0;
  for (; scans < 200; ++scans) {
    TOptEngine e;
    e.ObjectiveModels = {bowl()};
    TOptStruct job = opttest::Job(2, 0, 1, 0, omSCAN, 11 * 11 + 2);
    job.nvarsteps.assign(3, 11);
    job.varsteps.assign(3, 0.1);
    e.Optimize(job);
    // The start point and the 121 grid points.
    ASSERT_EQ(job.PointHistory.size(), 122u) << "scan " << scans;
    EXPECT_NEAR(job.BestPoint[1], 0.3, 1e-9) << "scan " << scans;
    EXPECT_NEAR(job.BestPoint[2], 0.7, 1e-9) << "scan " << scans;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's searches";
      return;
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's searches";
}
