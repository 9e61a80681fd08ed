// Searches on a mixture: every evaluated, recorded and reported point lies on the simplex within
// the components' bounds, and every method reaches the optimum of the simplex, also where it lies
// on an edge or where the dependent component is 0. The reference optima are computed by an
// exhaustive grid over the simplex and by SLSQP (data/mixture_optima.py).
#include "Optimization.h"
#include "opttestmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Marks the first q variables of the model as the components of a mixture adding up to total.
void MakeMixture(Tinput_structure &m, int q, double total = 1.0) {
  m.Mixture = total;
  m.MixtureFlags.assign(m.NVars + 1, 0.0);
  for (int i = 1; i <= q; ++i) m.MixtureFlags[i] = 1;
}

// A job as the window sets it for a mixture of q components on [0, 1]: every component starts at
// its lower bound and the last one is the dependent component.
TOptStruct MixtureJob(int n, int q, int method, int niters) {
  TOptStruct job = opttest::Job(n, 0, 1, 0, method, niters);
  job.DependentVariable = q;
  job.GaSeed = 0.4;
  job.ga_popsize = 50;
  job.ga_gen = 60;
  job.nvarsteps.assign(n + 1, 21);
  job.varsteps.assign(n + 1, 0.05);
  return job;
}

// Every point of the job's histories and its best point lie on the simplex of the first q
// components within the bounds of the job.
void ExpectOnSimplex(const TOptStruct &job, int q, const std::string &what, double total = 1.0) {
  ASSERT_FALSE(job.PointHistory.empty()) << what;
  ASSERT_EQ(job.BestPoint.size(), job.vars.size()) << what;
  ASSERT_GT(static_cast<int>(job.BestPoint.size()), q) << what;
  auto check = [&](const TDataVector &x, const std::string &which) {
    double sum = 0;
    for (int i = 1; i <= q; ++i) {
      sum += x[i];
      EXPECT_GE(x[i], job.lvars[i]) << what << " " << which << " x" << i;
      EXPECT_LE(x[i], job.uvars[i]) << what << " " << which << " x" << i;
    }
    EXPECT_NEAR(sum, total, 1e-9 * total) << what << " " << which;
  };
  for (size_t r = 0; r < job.PointHistory.size(); ++r) check(job.PointHistory[r], "row " + std::to_string(r));
  check(job.BestPoint, "best");
  check(job.vars, "reported");
}

struct EdgeBowl {
  const char *name;
  TDataVector centre, weight;
  double b0;
  bool minimise;
  double optimum;       // grid and SLSQP (data/mixture_optima.py)
  TDataVector at;       // where
  double span;          // of the values over the region (ibid.): the tolerances are shares of it
  double total = 1;
  TDataVector lower = {0, 0, 0, 0}, upper = {0, 1, 1, 1};
  int dependent = 3;
  double slack = 1;     // tolerance factor
};

// Optimum at x1 = 0 (an independent component on its bound), at x3 = 0 (the dependent one): the
// maximum 0.58 at (0.7, 0.3, 0), and a percent mixture with the first component dependent whose
// optimum lies on x3's lower bound 30, and a region the default start lies outside.
const EdgeBowl kBowls[] = {
    {"edge_x1", {-0.3, 0.6, 0.5}, {1, 2, 0.5}, 0.2, true, 0.294, {0, 0, 0.58, 0.42}, 2.441},
    {"edge_x3", {0.8, 0.4, -0.2}, {-1, -1, -1}, 0.64, false, 0.58, {0, 0.7, 0.3, 0}, 2.18},
    {"percent", {55, 38, 20}, {1, 2, 0.5}, 3, true, 405.6666666667, {0, 39.6666667, 30.3333333, 30}, 2080.33, 100,
     {0, 10, 20, 30}, {0, 50, 40, 50}, 1},
    // Every component on its lower bound leaves x3 = 0.94 above its upper bound 0.8: the searches
    // start from the region's nearest point.
    {"outside", {1.07, -0.25, -0.02}, {1, 1, 1}, 0, true, 0.62135, {0, 0.5, 0.135, 0.365}, 1.92365, 1,
     {0, 0.02, 0.04, 0.005}, {0, 0.5, 0.95, 0.8}, 3},
    // Five components, three of them on a bound in the optimum (the dependent one among them),
    // the default start outside the region. The optimum lies at the end of a flat valley
    // (x3 + x4 = 0.38) that the local searches follow in small steps; they end within 0.5 % of the
    // values' span.
    {"five", {0.9, -0.2, 0.45, 0.35, -0.1}, {1, 1, 1, 1, 1}, 0, true, 0.2326, {0, 0.6, 0, 0.24, 0.14, 0.02}, 1.38, 1,
     {0, 0.05, 0, 0.1, 0, 0.02}, {0, 0.6, 0.5, 0.7, 0.3, 0.4}, 5, 50},
};

struct MethodCase {
  int method;
  double tolerance;     // on the optimum's value, as a share of the values' span
};

}  // namespace

class MixtureEdge : public ::testing::TestWithParam<MethodCase> {};

TEST_P(MixtureEdge, EveryPointOnTheSimplexAndTheOptimumOnTheEdge) {
  const MethodCase c = GetParam();
  for (const EdgeBowl &b : kBowls) {
    const std::string what = MethodCodeOf(c.method) + " " + b.name;
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(2024);
    e.ObjectiveModels = {opttest::Bowl(b.centre, b.weight, b.b0, b.minimise)};
    const int q = static_cast<int>(b.centre.size());
    MakeMixture(e.ObjectiveModels[0], q, b.total);
    TOptStruct job = MixtureJob(q, q, c.method, 2000);
    job.DependentVariable = b.dependent;
    job.lvars = b.lower;
    job.uvars = b.upper;
    job.vars = b.lower;
    // SCAN: 21 levels of each independent component (11 of four).
    const int levels = q == 3 ? 21 : 11;
    job.nvarsteps.assign(q + 1, levels);
    for (int i = 1; i <= q; ++i) job.varsteps[i] = (b.upper[i] - b.lower[i]) / (levels - 1);
    if (c.method == omSCAN) job.niters = static_cast<int>(std::pow(levels, q - 1));
    if (c.method == omUSERFILE) {
      // Only the points on the simplex are evaluated (typed with six decimals). On the simplex:
      // the optimum and a point between the bounds; off it: the optimum scaled to 1.2 times the
      // total, and the optimum with a component on a bound pushed beyond it by a tenth of the total
      // and another component moved back as much (a sum that holds until the evaluator clamps the
      // first).
      int j = 1;
      while (std::fabs(b.at[j] - b.lower[j]) > 1e-9 && std::fabs(b.at[j] - b.upper[j]) > 1e-9) ++j;
      const double beyond = std::fabs(b.at[j] - b.lower[j]) <= 1e-9 ? -0.1 * b.total : 0.1 * b.total;
      TDataMatrix rows(4, TDataVector(q + 1, 0.0));
      double lowSum = 0, width = 0;
      for (int i = 1; i <= q; ++i) { lowSum += b.lower[i]; width += b.upper[i] - b.lower[i]; }
      for (int i = 1; i <= q; ++i) {
        rows[0][i] = b.at[i];
        rows[1][i] = b.lower[i] + (b.total - lowSum) * (b.upper[i] - b.lower[i]) / width;
        rows[2][i] = 1.2 * b.at[i];
        rows[3][i] = b.at[i];
      }
      int k = j % q + 1;  // the component with the most room to move back
      for (int i = 1; i <= q; ++i) {
        auto room = [&](int v) { return beyond > 0 ? b.at[v] - b.lower[v] : b.upper[v] - b.at[v]; };
        if (i != j && room(i) > room(k)) k = i;
      }
      rows[3][j] += beyond;
      rows[3][k] -= beyond;
      std::string text;
      for (const TDataVector &row : rows) {
        for (int i = 1; i <= q; ++i) text += std::to_string(row[i]) + "\t";
        text += "\r\n";
      }
      const std::string name = ::testing::TempDir() + "mixture_user.txt";
      FILE *f = std::fopen(name.c_str(), "wb");
      std::fputs(text.c_str(), f);
      std::fclose(f);
      job.UserFile = name;
    }
    e.Optimize(job);
    ASSERT_NO_FATAL_FAILURE(ExpectOnSimplex(job, q, what, b.total));
    if (c.method == omUSERFILE) {
      EXPECT_EQ(job.PointHistory.size(), 2u) << what;
    }
    EXPECT_NEAR(job.BestObjective, b.optimum, std::min(c.tolerance * b.slack, 0.05) * b.span) << what;
    // No point beats the optimum of the simplex.
    for (const auto &row : job.ObjectiveHistory) {
      EXPECT_LE(b.minimise ? b.optimum - row[0] : row[0] - b.optimum, 1e-7) << what;
    }
    if (c.tolerance * b.slack <= 1e-4) {
      for (int i = 1; i <= q; ++i) EXPECT_NEAR(job.BestPoint[i], b.at[i], 0.01 * b.total) << what << " x" << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MixtureEdge,
    ::testing::Values(MethodCase{omGRAD, 1e-4}, MethodCase{omSTEEP, 1e-4}, MethodCase{omDAFLPO, 1e-4},
                      MethodCase{omSIMPLEX, 1e-4}, MethodCase{omHOOKEJEEVES, 1e-4}, MethodCase{omRANDDIR, 1e-4},
                      MethodCase{omRANDEN, 1e-3}, MethodCase{omRND, 1e-2}, MethodCase{omSCAN, 1e-2},
                      MethodCase{omGA, 1e-4}, MethodCase{omUSERFILE, 1e-9}),
    [](const ::testing::TestParamInfo<MethodCase> &i) { return MethodCodeOf(i.param.method); });

namespace {

// The Scheffe quadratic 6 x1 + 12 x2 + 8 x3 + 4 x1 x2 + 2 x1 x3 + 10 x2 x3, maximised: 12.9 at
// (0, 0.7, 0.3) (grid and SLSQP, data/mixture_optima.py); with a process variable z on
// [1000, 1001] the term -2 (z - 1000.6)^2 is added (12.9 at z = 1000.6).
Tinput_structure Scheffe(bool process) {
  Tinput_structure m = opttest::Model("regression", process ? 4 : 3, false, "scheffe");
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  auto term = [&](int a, int b, double coefficient) {
    TMaskVector t(7, 0);
    t[1] = a;
    t[2] = b;
    m.Terms.push_back(t);
    m.Coefficients.push_back(coefficient);
  };
  term(1, 0, 6); term(2, 0, 12); term(3, 0, 8);
  term(1, 2, 4); term(1, 3, 2); term(2, 3, 10);
  if (process) {
    term(0, 0, -2 * 1000.6 * 1000.6);
    term(4, 0, 4 * 1000.6);
    term(4, 4, -2);
  }
  return m;
}

}  // namespace

// The simplex starts with every component at its lower bound (the dependent one then holds the
// whole total), so its first reflections leave the region at once.
TEST(MixtureSimplex, ScheffeQuadraticPlainWithAProcessVariableAndInPseudoComponents) {
  struct Case { const char *name; bool process; bool pseudo; };
  for (const Case c : {Case{"plain", false, false}, Case{"process", true, false}, Case{"pseudo", false, true}}) {
    TOptEngine e;
    std::vector<std::string> log;
    e.ObjectiveModels = {Scheffe(c.process)};
    MakeMixture(e.ObjectiveModels[0], 3);
    TOptStruct job = MixtureJob(c.process ? 4 : 3, 3, omSIMPLEX, 20000);
    if (c.process) {
      job.lvars[4] = 1000;
      job.uvars[4] = 1001;
      job.vars[4] = 1000;
    }
    if (c.pseudo) {
      // The model in pseudo-components of the region 0.1 <= x1, 0.2 <= x2, 0.1 <= x3: the search
      // runs on the pseudo-components' simplex, each point also shown in natural components.
      e.ObjectiveModels[0].Coded = "4";
      e.ObjectiveModels[0].Vertices = {{0.7, 0.1, 0.1}, {0.2, 0.8, 0.2}, {0.1, 0.1, 0.7}};
      e.MixtureIndices = {1, 2, 3};
      e.LogView = [&](const std::string &l) { log.push_back(l); };
    }
    e.Optimize(job);
    ASSERT_NO_FATAL_FAILURE(ExpectOnSimplex(job, 3, c.name));
    EXPECT_NEAR(job.BestObjective, 12.9, 1e-4) << c.name;
    EXPECT_NEAR(job.BestPoint[1], 0, 1e-3) << c.name;
    EXPECT_NEAR(job.BestPoint[2], 0.7, 1e-2) << c.name;
    EXPECT_NEAR(job.BestPoint[3], 0.3, 1e-2) << c.name;
    if (c.process) {
      EXPECT_NEAR(job.BestPoint[4], 1000.6, 1e-2) << c.name;
    }
    for (const auto &row : job.ObjectiveHistory) {
      EXPECT_LE(row[0], 12.9 + 1e-9) << c.name;
    }
  }
}

// The GA and the random search draw on the simplex itself: with 8 and 12 components (the region
// the whole simplex, an acceptance of 1/(q-1)! for draws in the box) both find their points and
// come near the exact maximum of 20 - sum w_i (x_i - c_i)^2 (SLSQP, data/mixture_optima.py).
TEST(MixtureSampling, GaAndRandomSearchOnEightAndTwelveComponents) {
  struct Case { int q; double optimum; };
  for (const Case c : {Case{8, 19.8387584442}, Case{12, 19.6283445111}}) {
    TDataVector centre(c.q), weight(c.q);
    for (int i = 0; i < c.q; ++i) {
      centre[i] = 0.5 - 0.7 * i / (c.q - 1);
      weight[i] = -(1 + 1.0 * i / (c.q - 1));
    }
    for (int method : {omGA, omRND}) {
      const std::string what = MethodCodeOf(method) + " q=" + std::to_string(c.q);
      TOptEngine e;
      e.SystemRandom = opttest::FixedUniform(77);
      e.ObjectiveModels = {opttest::Bowl(centre, weight, 20, false)};
      MakeMixture(e.ObjectiveModels[0], c.q);
      TOptStruct job = MixtureJob(c.q, c.q, method, 1000);
      job.ga_gen = 100;
      e.Optimize(job);
      ASSERT_NO_FATAL_FAILURE(ExpectOnSimplex(job, c.q, what));
      if (method == omRND) {
        EXPECT_EQ(job.PointHistory.size(), 1000u + 1) << what;  // the start and the draws
      }
      for (const auto &row : job.ObjectiveHistory) {
        EXPECT_LE(row[0], c.optimum + 1e-9) << what;
      }
      // The best of 1000 uniform draws on the 11-simplex comes within 0.3 (the values span 3.5).
      EXPECT_NEAR(job.BestObjective, c.optimum, method == omGA ? 0.01 : 0.3) << what;
    }
  }
}

// Bounds that leave a small corner of the simplex: every component at least 0.05 (twelve of them
// leave 0.4 to share), so draws in the box land in the region only by chance (about 1 in 10^8);
// the draws on the simplex of the lower bounds all do.
TEST(MixtureSampling, NarrowBoundsAreDrawnOnTheSimplexOfTheLowerBounds) {
  const int q = 12;
  for (int method : {omRND, omGA}) {
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(5);
    e.MaxMixtureRedraws = 20000;
    e.ObjectiveModels = {opttest::Bowl(TDataVector(q, 1.0 / q), TDataVector(q, -1), 20, false)};
    MakeMixture(e.ObjectiveModels[0], q);
    TOptStruct job = MixtureJob(q, q, method, 500);
    for (int i = 1; i <= q; ++i) { job.lvars[i] = 0.05; job.vars[i] = 0.05; }
    job.ga_gen = 40;
    e.Optimize(job);
    ASSERT_NO_FATAL_FAILURE(ExpectOnSimplex(job, q, MethodCodeOf(method)));
    // The maximum 20 at the centre (1/12, ..., 1/12).
    EXPECT_NEAR(job.BestObjective, 20, method == omGA ? 1e-3 : 0.02) << MethodCodeOf(method);
  }
}
