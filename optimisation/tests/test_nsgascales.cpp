// The genetic algorithm in any units: the same job with its objectives or constraints multiplied
// by a small factor (probabilities, variances) gives the same run. The operators draw from the
// job's seed and the mutation's redraw from a fixed generator, so every decision of the ranking
// must come out the same for the runs to agree point for point: the listed front, and the best
// point.
#include "Optimization.h"
#include "optwindow.h"
#include "opttestmodels.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace test_nsgascales_test {

struct Scaled {
  int objectives;             // 1: a bowl; 2: ZDT1 of three variables
  bool constrained;           // x1 + x2 <= 0.8, which the bowl's centre (0.6, 0.6, 0.3) violates
  double objectiveFactor, constraintFactor;
};

struct Result {
  TDataMatrix front;  // variables, constraint values, feasibility, objective values per row
  TDataVector best;
  double bestObjective = 0;
};

Result RunGa(const Scaled &s) {
  TOptEngine e;
  e.SystemRandom = opttest::FixedUniform(21);
  const double of = s.objectiveFactor, cf = s.constraintFactor;
  e.RegisterModelKind("scaled_f1", [of](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                        const TDataVector &x, const TDataVector &) { return of * x[1]; });
  e.RegisterModelKind("scaled_f2", [of](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                        const TDataVector &x, const TDataVector &) {
    const double g = 1 + 9 * (x[2] + x[3]) / 2;
    return of * g * (1 - std::sqrt(x[1] / g));
  });
  e.RegisterModelKind("scaled_bowl", [of](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                          const TDataVector &x, const TDataVector &) {
    return of * ((x[1] - 0.6) * (x[1] - 0.6) + 2 * (x[2] - 0.6) * (x[2] - 0.6) + 3 * (x[3] - 0.3) * (x[3] - 0.3));
  });
  e.RegisterModelKind("scaled_con", [cf](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                         const TDataVector &x, const TDataVector &) { return cf * (x[1] + x[2] - 0.8); });
  if (s.objectives == 1) e.ObjectiveModels = {opttest::Model("scaled_bowl", 3, true, "bowl")};
  else e.ObjectiveModels = {opttest::Model("scaled_f1", 3, true, "f1"), opttest::Model("scaled_f2", 3, true, "f2")};
  if (s.constrained) {
    Tinput_structure con = opttest::Model("scaled_con", 3, true, "con");
    con.Constraints = TStringsVector{"<=0"};
    e.ConstraintModels = {con};
  }
  TOptStruct job = opttest::Job(3, 0, 1, 0.5, omGA, 0);
  opttest::WindowGaSettings(job, 20, 25, 0.3);
  job.ObjectiveCount = s.objectives;
  job.ConstraintCount = s.constrained ? 1 : 0;
  job.dirctn.assign(s.objectives, -1);
  e.Optimize(job);
  return {e.FrontTable, job.BestPoint, job.BestObjective};
}

TEST(GaScales, RankingsAreTheSameInAnyUnits) {
  const Scaled cases[] = {
      {2, false, 1e-8, 1},      // two objectives in units a hundred million times smaller
      {2, true, 1e-8, 1e-8},    // ... with a constraint in such units as well
      {1, false, 1e-12, 1},     // one objective times 1e-12
      {1, true, 1, 1e-8},       // a constraint whose violations are all below 1e-6
  };
  for (const Scaled &c : cases) {
    char what[160];
    std::snprintf(what, sizeof what, "%d objective(s)%s, objectives x%g, constraint x%g", c.objectives,
                  c.constrained ? " constrained" : "", c.objectiveFactor, c.constraintFactor);
    const Result reference = RunGa({c.objectives, c.constrained, 1, 1});
    const Result scaled = RunGa(c);
    ASSERT_EQ(scaled.best.size(), reference.best.size()) << what;
    ASSERT_EQ(reference.best.size(), 4u) << what;
    double far = 0;
    for (size_t k = 1; k < reference.best.size(); ++k) far = std::max(far, std::fabs(scaled.best[k] - reference.best[k]));
    EXPECT_LE(far, 1e-12) << what << ": the best point";
    EXPECT_NEAR(scaled.bestObjective / c.objectiveFactor, reference.bestObjective,
                1e-9 * std::fabs(reference.bestObjective) + 1e-15)
        << what;
    EXPECT_EQ(scaled.front.size(), reference.front.size()) << what << ": the front's size";
    if (scaled.front.size() != reference.front.size()) continue;
    // Every figure of the front, in the reference's units, relative to its size (at least 1).
    double apart = 0;
    for (size_t r = 0; r < reference.front.size(); ++r) {
      const TDataVector &a = reference.front[r], &b = scaled.front[r];
      ASSERT_EQ(a.size(), b.size()) << what;  // the same columns in every run
      const size_t objectivesFrom = a.size() - c.objectives;
      for (size_t k = 0; k < a.size(); ++k) {
        const double factor = k >= objectivesFrom ? c.objectiveFactor : (c.constrained && k == 3 ? c.constraintFactor : 1);
        apart = std::max(apart, std::fabs(b[k] / factor - a[k]) / std::max(1.0, std::fabs(a[k])));
      }
    }
    EXPECT_LE(apart, 1e-9) << what << ": the front";
  }
}

// The first front of the two-objective run is the true one: f2 = 1 - sqrt(f1) where x2 = x3 = 0.
TEST(GaScales, TheFrontInSmallUnitsLiesOnTheTrueFront) {
  const Result r = RunGa({2, false, 1e-8, 1});
  ASSERT_GE(r.front.size(), 5u);
  double worst = 0;
  for (const TDataVector &row : r.front) {
    const double f1 = row[row.size() - 2] / 1e-8, f2 = row[row.size() - 1] / 1e-8;
    worst = std::max(worst, f2 - (1 - std::sqrt(f1)));
  }
  // 20 members over 25 generations: within a tenth of the front's extent (1).
  EXPECT_LE(worst, 0.1);
}

// The settings panel's mutation probability reaches every variable: left as the panel shows it,
// the real variables mutate with it and a bit of a listed variable flips with 1/(number of
// bits); a value the user sets reaches the bits as well, in the window's run.
TEST(GaSettingsPanel, TheMutationProbabilityReachesListedVariables) {
  Tinput_structure m = opttest::Bowl({0.3, 0.6}, {1, 1}, 0);
  m.LVars = {0, 0, 0};
  m.UVars = {0, 1, 1};
  m.Vars = {0, 0.5, 0.5};
  m.VarNames = {"", "level", "x"};
  m.DiscreteLevels = {{0, 0.25, 0.5, 0.75, 1}, {}};  // five levels: three bits
  m.MixtureFlags.assign(3, 0);
  auto w = std::make_unique<TOptimization>();
  w->Objectives = {m};
  w->Interactive = true;
  w->Engine().SystemRandom = opttest::FixedUniform(5);
  w->FormActivate();
  const int ga = w->ComboBox1->findText(QStringLiteral("(GA)"), Qt::MatchContains);
  ASSERT_GE(ga, 0);
  w->ComboBox1->setCurrentIndex(ga);
  w->ComboBox1Change();
  struct Step {
    double typed;        // the panel's value; < 0: as the panel shows it
    double real, bits;   // the probabilities of the run
  };
  const Step steps[] = {{-1, 1.0, 1.0 / 3}, {0.2, 0.2, 0.2}, {-1, 0.2, 0.2}, {0.65, 0.65, 0.65}};
  for (const Step &s : steps) {
    w->settingsClick();
    w->NumIO1->setValue(4);
    w->NumIO2->setValue(2);
    if (s.typed >= 0) w->NumIO3->setValue(s.typed);
    w->ga_settings_OKClick();
    w->Office97Button1Click();
    EXPECT_DOUBLE_EQ(w->Engine().OldPop.pmutreal, s.real) << "typed " << s.typed;
    EXPECT_DOUBLE_EQ(w->Engine().OldPop.pmutbin, s.bits) << "typed " << s.typed;
  }
}

}  // namespace test_nsgascales_test
