// Variables with level lists: every search the window offers with them evaluates, records and
// reports only points whose listed variables lie on their levels (mixture components included,
// their sum kept on the total), and finds the best such point. The oracle is the exhaustive
// enumeration of the levels.
#include "Optimization.h"
#include "opttestmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

TDataVector Tenths() {
  TDataVector levels;
  for (int k = 0; k <= 10; ++k) levels.push_back(k / 10.0);
  return levels;
}

bool OnLevel(const TDataVector &levels, double v) {
  for (double l : levels)
    if (std::fabs(l - v) <= 1e-9) return true;
  return false;
}

// Every point of the histories, the best point and the reported point have their listed variables
// on their levels.
void ExpectOnLevels(const TOptStruct &job, const std::string &what) {
  ASSERT_FALSE(job.PointHistory.empty()) << what;
  auto check = [&](const TDataVector &x, const std::string &which) {
    for (int i = 1; i <= job.nvars; ++i) {
      if (job.LevelLists[i - 1].empty()) continue;
      EXPECT_TRUE(OnLevel(job.LevelLists[i - 1], x[i])) << what << " " << which << " x" << i << " = " << x[i];
    }
  };
  for (size_t r = 0; r < job.PointHistory.size(); ++r) check(job.PointHistory[r], "row " + std::to_string(r));
  check(job.BestPoint, "best");
  check(job.vars, "reported");
}

const int kOffered[] = {omRND, omRANDEN, omSCAN, omGA};

TOptStruct LevelJob(int n, int method, int budget) {
  TOptStruct job = opttest::Job(n, 0, 1, 0, method, budget);
  opttest::WindowGaSettings(job, 40, 40, 0.3);
  job.nvarsteps.assign(n + 1, 11);
  job.varsteps.assign(n + 1, 0.1);
  return job;
}

}  // namespace

// x1 on the tenths 0..1, x2 on four uneven levels, x3 continuous: the bowl's centre (0.3405, 0.3,
// 0.6) gives the best settable point (0.3, 0.25, 0.6).
TEST(LevelLists, EveryOfferedSearchKeepsTheLevels) {
  for (int method : kOffered) {
    const std::string what = MethodCodeOf(method);
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(8);
    e.ObjectiveModels = {opttest::Bowl({0.3405, 0.3, 0.6}, {1, 1, 1}, 0)};
    TOptStruct job = LevelJob(3, method, method == omSCAN ? 11 * 4 * 11 + 2 : 1000);
    job.LevelLists = {Tenths(), {-1, -0.5, 0.25, 2}, {}};
    job.vars = {0, 0, -1, 0.5};
    job.lvars[2] = -1;  // a listed variable's bounds hold its levels
    job.uvars[2] = 2;
    e.Optimize(job);
    ASSERT_NO_FATAL_FAILURE(ExpectOnLevels(job, what));
    EXPECT_NEAR(job.BestPoint[1], 0.3, 1e-12) << what;
    EXPECT_NEAR(job.BestPoint[2], 0.25, 1e-12) << what;
    EXPECT_NEAR(job.BestPoint[3], 0.6, method == omRND ? 0.05 : 0.01) << what;
  }
}

// A mixture of four components, each on the tenths, maximised: 20 - sum w (x - c)^2. Every point
// drawn or searched lies on the levels and on the total, and the best lattice point is found.
TEST(LevelLists, MixtureComponentsOnTheirLevelsAndTheTotal) {
  const TDataVector c = {0.42, 0.33, 0.07, 0.18}, w = {1, 2, 1.5, 3};
  auto f = [&](const TDataVector &x) {
    double s = 20;
    for (int i = 0; i < 4; ++i) s -= w[i] * (x[i + 1] - c[i]) * (x[i + 1] - c[i]);
    return s;
  };
  // The oracle: every lattice point of the simplex.
  double best = -1e300;
  for (int a = 0; a <= 10; ++a)
    for (int b = 0; a + b <= 10; ++b)
      for (int d = 0; a + b + d <= 10; ++d) best = std::max(best, f({0, a / 10.0, b / 10.0, d / 10.0, (10 - a - b - d) / 10.0}));
  for (int method : kOffered) {
    const std::string what = MethodCodeOf(method);
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(21);
    e.ObjectiveModels = {opttest::Bowl(c, {-w[0], -w[1], -w[2], -w[3]}, 20, false)};
    e.ObjectiveModels[0].Mixture = 1;
    e.ObjectiveModels[0].MixtureFlags = {0, 1, 1, 1, 1};
    TOptStruct job = LevelJob(4, method, method == omSCAN ? 11 * 11 * 11 + 2 : 500);
    job.LevelLists.assign(4, Tenths());
    job.DependentVariable = 4;
    job.vars = {0, 0, 0, 0, 1};
    job.dirctn = {1};
    e.Optimize(job);
    ASSERT_NO_FATAL_FAILURE(ExpectOnLevels(job, what));
    EXPECT_GT(job.PointHistory.size(), 20u) << what;
    for (const auto &row : job.PointHistory) EXPECT_NEAR(row[1] + row[2] + row[3] + row[4], 1.0, 1e-9) << what;
    EXPECT_NEAR(job.BestObjective, best, 1e-9) << what;
  }
}

// The GA on two listed variables (the 21 levels 0, 0.05, ..., 1: five bits each) under the
// constraint x1 + x2 >= 0.9: the least (x1 - 0.5)^2 + (x2 - 0.3)^2 on the lattice is at (0.55, 0.35)
// (enumeration). With the default mutation of one bit per child on average it is found; flipping
// every bit of every child turns each level into its complement and loses it.
TEST(LevelLists, GaDefaultBitMutationFindsTheConstrainedLevels) {
  TDataVector levels;
  for (int k = 0; k <= 20; ++k) levels.push_back(k / 20.0);
  double best = 1e300, bx = 0, by = 0;
  for (double x : levels)
    for (double y : levels)
      if (x + y >= 0.9 - 1e-12) {
        const double v = (x - 0.5) * (x - 0.5) + (y - 0.3) * (y - 0.3);
        if (v < best - 1e-15) { best = v; bx = x; by = y; }
      }
  ASSERT_NEAR(bx, 0.55, 1e-12);
  ASSERT_NEAR(by, 0.35, 1e-12);
  TOptEngine e;
  e.SystemRandom = opttest::FixedUniform(4);
  e.ObjectiveModels = {opttest::Bowl({0.5, 0.3}, {1, 1}, 0)};
  Tinput_structure con = opttest::Linear({-0.9, 1, 1}, "con");
  con.Constraints = TStringsVector{">=0"};
  e.ConstraintModels = {con};
  TOptStruct job = LevelJob(2, omGA, 1600);
  job.ConstraintCount = 1;
  job.LevelLists = {levels, levels};  // LevelJob: the window's GA settings, 1/bits per bit
  e.Optimize(job);
  EXPECT_NEAR(job.BestPoint[1], 0.55, 1e-12);
  EXPECT_NEAR(job.BestPoint[2], 0.35, 1e-12);
  EXPECT_NEAR(job.BestObjective, best, 1e-12);
}
