// The local searches in any units: one problem, taken in the variables' unit coordinates
// u = (x - lower)/range, is posed at several scales (the natural one, the objective times 1e-6,
// spans of 1e-3 beside 1e3 at offsets up to 1e6 with the objective times 1e6, spans of 1e-6) and
// every search must reach
// its optimum within a share of the ranges and of the objective's spread, and end with the line
// that says why it ended. The bowls' optima are exact (their centres); Rosenbrock's is (1, 1).
#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A scale: variable k has the range [lower_k, lower_k + span_k] (the lists repeat when shorter
// than the variable count) and the objective is multiplied by factor.
struct Scale {
  const char *name;
  std::vector<double> lower, span;
  double factor;
};

const Scale kScales[] = {
    {"natural", {-1}, {2}, 1},
    {"objective_x1e-6", {-1}, {2}, 1e-6},
    {"spans_1e-3_1e3_objective_x1e6", {1e3, -1e6}, {1e-3, 1e3}, 1e6},
    {"spans_1e-6", {0, 1e3}, {1e-6}, 1},
};

// A bowl sum w_k (u_k - c_k)^2 in unit coordinates, optimum 0 at c.
struct Bowl {
  const char *name;
  std::vector<double> centre, weight;
  double start;  // every unit coordinate of the start point (0.5: the window's default)
};

const Bowl kBowls[] = {
    // Optima within 0.1 of a bound in three of four coordinates.
    {"bowl4_near_bounds", {0.05, 0.93, 0.5, 0.02}, {1, 4, 0.5, 2}, 0.5},
    // Ten variables, weights over two decades, the optimum inside the box.
    {"bowl10", {0.3, 0.62, 0.45, 0.08, 0.71, 0.9, 0.55, 0.12, 0.38, 0.66},
     {1, 3, 2, 10, 1.5, 5, 8, 2, 4, 6}, 0.5},
};

struct Posed {
  int n = 0;
  TDataVector lower, upper, start;
};

Posed Pose(const Scale &s, int n, double start) {
  Posed p;
  p.n = n;
  p.lower.assign(n + 1, 0.0);
  p.upper.assign(n + 1, 0.0);
  p.start.assign(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    const double lo = s.lower[(k - 1) % s.lower.size()], span = s.span[(k - 1) % s.span.size()];
    p.lower[k] = lo;
    p.upper[k] = lo + span;
    p.start[k] = lo + start * span;
  }
  return p;
}

// The bowl as a model kind computed in its centred form (no cancellation at large offsets).
void RegisterBowl(TOptEngine &e, const Bowl &b, const Posed &p, double factor) {
  e.RegisterModelKind("scaledbowl", [b, p, factor](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                                   const TDataVector &x, const TDataVector &) {
    double f = 0;
    for (int k = 1; k <= p.n; ++k) {
      const double u = (x[k] - p.lower[k]) / (p.upper[k] - p.lower[k]) - b.centre[k - 1];
      f += b.weight[k - 1] * u * u;
    }
    return factor * f;
  });
}

struct MethodCase {
  int method;
  double location;  // largest distance from the optimum, in unit coordinates
  double value;     // largest excess over the optimum's value, as a share of the start's
  const char *end;  // the start of the closing line
};

const char *const kEndTest = "*** Търсенето завърши: критерият за спиране е изпълнен";
const char *const kBudget = "*** Търсенето спря: изчерпан е броят итерации";
const char *const kGenerations = "*** Търсенето завърши: изминати са всички поколения";

std::string EndLine(const std::vector<std::string> &log) {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->rfind("*** Търсенето", 0) == 0) return *it;
  return "";
}

}  // namespace

class ScaledBowl : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ScaledBowl, ReachesTheOptimumAtEveryScale) {
  const MethodCase c = GetParam();
  for (const Bowl &b : kBowls)
    for (const Scale &s : kScales) {
      const int n = static_cast<int>(b.centre.size());
      const std::string what = MethodCodeOf(c.method) + " " + b.name + " " + s.name;
      const Posed p = Pose(s, n, b.start);
      TOptEngine e;
      e.SystemRandom = opttest::FixedUniform(11);
      RegisterBowl(e, b, p, s.factor);
      std::vector<std::string> log;
      e.LogView = [&](const std::string &l) { log.push_back(l); };
      e.ObjectiveModels = {opttest::Model("scaledbowl", n)};
      TOptStruct job = opttest::Job(n, 0, 1, 0, c.method, 5000);  // the window's default budget
      opttest::WindowGaSettings(job, 50, 50, 0.4);
      job.lvars = p.lower;
      job.uvars = p.upper;
      job.vars = p.start;
      double startValue = 0;
      for (int k = 0; k < n; ++k) startValue += b.weight[k] * (b.start - b.centre[k]) * (b.start - b.centre[k]);
      e.Optimize(job);
      double far = 0;
      for (int k = 1; k <= n; ++k)
        far = std::max(far, std::fabs((job.BestPoint[k] - p.lower[k]) / (p.upper[k] - p.lower[k]) - b.centre[k - 1]));
      EXPECT_LE(far, c.location) << what;
      EXPECT_LE(job.BestObjective / s.factor, c.value * startValue) << what;
      EXPECT_EQ(EndLine(log).rfind(c.end, 0), 0u) << what << ": " << EndLine(log);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, ScaledBowl,
    ::testing::Values(MethodCase{omGRAD, 0.01, 1e-4, kEndTest}, MethodCase{omSTEEP, 0.01, 1e-4, kEndTest},
                      MethodCase{omDAFLPO, 0.01, 1e-4, kEndTest}, MethodCase{omSIMPLEX, 0.01, 1e-4, kEndTest},
                      MethodCase{omHOOKEJEEVES, 0.01, 1e-4, kEndTest}, MethodCase{omRANDDIR, 0.01, 1e-4, kEndTest},
                      // The genetic algorithm's crossover in any units (its default 50 x 50).
                      MethodCase{omGA, 0.05, 2e-3, kGenerations}),
    [](const ::testing::TestParamInfo<MethodCase> &i) { return MethodCodeOf(i.param.method); });

namespace {

// The mixture problems of data/search_optima.py, maximised, with their optima (SLSQP and
// trust-constr agree): five components with a process variable t, ten components of which eight
// lie on a bound in the maximum, twelve components.
struct MixtureProblem {
  const char *name;
  int q, n;                        // components (the first q variables), variables
  TDataVector lower, upper;        // 1-based
  std::function<double(const TDataVector &)> f;
  double optimum = 0;
  TDataVector at;                  // 1-based
};

std::vector<MixtureProblem> MixtureProblems() {
  std::vector<MixtureProblem> p;
  {
    MixtureProblem m{"mix5t", 5, 6, TDataVector(7, 0.0), TDataVector(7, 1.0), nullptr, 0, {}};
    m.f = [](const TDataVector &x) {
      const double a[] = {6.0, 7.5, 5.0, 8.0, 4.0}, g[] = {0.5, 0.4, 0.1, 0.2, 0.6};
      double s = 0, gx = 0;
      for (int i = 0; i < 5; ++i) { s += a[i] * x[i + 1]; gx += g[i] * x[i + 1]; }
      s += 6 * x[1] * x[2] - 3 * x[1] * x[3] + 4 * x[2] * x[4] + 5 * x[3] * x[5] - 6 * x[4] * x[5] + 2 * x[2] * x[3];
      return s + x[6] * gx;
    };
    p.push_back(m);
  }
  {
    MixtureProblem m{"mix10", 10, 10, {0, 0.02, 0, 0.02, 0, 0.02, 0, 0.02, 0, 0.02, 0},
                     {0, 0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.25, 0.6, 0.6, 0.6}, nullptr, 0, {}};
    m.f = [](const TDataVector &x) {
      const double c[] = {-0.3, 0.5, -0.2, 0.45, -0.1, -0.4, 0.9, -0.2, -0.3, -0.1};
      const double w[] = {1.0, 2.0, 1.5, 1.0, 3.0, 0.5, 1.0, 2.5, 1.0, 2.0};
      double s = 20;
      for (int i = 0; i < 10; ++i) s -= w[i] * (x[i + 1] - c[i]) * (x[i + 1] - c[i]);
      return s;
    };
    p.push_back(m);
  }
  {
    MixtureProblem m{"mix12", 12, 12, TDataVector(13, 0.0), TDataVector(13, 1.0), nullptr, 0, {}};
    m.f = [](const TDataVector &x) {
      double s = 20;
      for (int i = 0; i < 12; ++i) {
        const double c = 0.5 - 0.7 * i / 11, w = 1 + 1.0 * i / 11;
        s -= w * (x[i + 1] - c) * (x[i + 1] - c);
      }
      return s;
    };
    p.push_back(m);
  }
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("search_optima.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    for (auto &m : p)
      if (m.name == name) {
        fields >> m.optimum;
        m.at.assign(1, 0.0);
        for (double v; fields >> v;) m.at.push_back(v);
      }
  }
  return p;
}

struct MixtureCase {
  int method;
  double value;     // largest shortfall from the maximum, as a share of its gain over the start
  double location;  // largest distance of a component from the maximum's, as a share of its range
};

}  // namespace

class MixtureFaces : public ::testing::TestWithParam<MixtureCase> {};

// From the window's default start (every component on its lower bound, the last one dependent;
// the process variable on its lower bound) and with the window's default budget.
TEST_P(MixtureFaces, LocalSearchesReachTheMaximum) {
  const MixtureCase c = GetParam();
  for (const MixtureProblem &p : MixtureProblems()) {
    ASSERT_EQ(static_cast<int>(p.at.size()), p.n + 1) << p.name;
    const std::string what = MethodCodeOf(c.method) + " " + p.name;
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(3);
    e.RegisterModelKind("mixtureproblem", [f = p.f](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                                    const TDataVector &x, const TDataVector &) { return f(x); });
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    e.ObjectiveModels = {opttest::Model("mixtureproblem", p.n, false)};
    e.ObjectiveModels[0].Mixture = 1;
    e.ObjectiveModels[0].MixtureFlags.assign(p.n + 1, 0.0);
    for (int i = 1; i <= p.q; ++i) e.ObjectiveModels[0].MixtureFlags[i] = 1;
    TOptStruct job = opttest::Job(p.n, 0, 1, 0, c.method, 5000);
    job.lvars = p.lower;
    job.uvars = p.upper;
    job.vars = p.lower;
    job.DependentVariable = p.q;
    job.dirctn = {1};
    e.Optimize(job);
    ASSERT_FALSE(job.ObjectiveHistory.empty()) << what;
    const double gain = p.optimum - job.ObjectiveHistory[0][0];
    EXPECT_GE(job.BestObjective, p.optimum - c.value * gain) << what;
    EXPECT_LE(job.BestObjective, p.optimum + 1e-9) << what;
    double far = 0;
    for (int i = 1; i <= p.n; ++i) far = std::max(far, std::fabs(job.BestPoint[i] - p.at[i]) / (p.upper[i] - p.lower[i]));
    EXPECT_LE(far, c.location) << what;
    // The end test met, or the budget spent (and then all of it). The simplex meets it within the
    // window's budget.
    const std::string end = EndLine(log);
    if (end.rfind(kBudget, 0) == 0 && c.method != omSIMPLEX) {
      EXPECT_GE(e.EvaluationCounter, 5000) << what;
    } else {
      EXPECT_EQ(end.rfind(kEndTest, 0), 0u) << what << ": " << end;
    }

  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, MixtureFaces,
    ::testing::Values(MixtureCase{omSIMPLEX, 1e-4, 0.01}, MixtureCase{omHOOKEJEEVES, 1e-4, 0.01},
                      MixtureCase{omGRAD, 1e-4, 0.01}, MixtureCase{omSTEEP, 1e-4, 0.01},
                      MixtureCase{omDAFLPO, 1e-4, 0.01}, MixtureCase{omRANDDIR, 1e-4, 0.01}),
    [](const ::testing::TestParamInfo<MixtureCase> &i) { return MethodCodeOf(i.param.method); });

// Rosenbrock's valley (minimum 0 at (1, 1), start (-1.2, 1) on [-2, 2]^2, the default budget): a
// gradient search that says it met its end test is at the minimum; one that could not follow the
// valley says that its steps ran out (or its budget), never that it converged on the valley's floor.
TEST(GradientSearches, RosenbrockValleyEndsAtTheMinimumOrSaysItDidNot) {
  const char *const kStepLimit = "*** Търсенето спря: стъпките станаха по-малки от крайната стъпка";
  for (int method : {omGRAD, omSTEEP, omDAFLPO}) {
    const std::string what = MethodCodeOf(method);
    TOptEngine e;
    opttest::RegisterRosenbrock(e);
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    e.ObjectiveModels = {opttest::Model("rosenbrock", 2)};
    TOptStruct job = opttest::Job(2, -2, 2, 0, method, 5000);
    job.vars = {0, -1.2, 1};
    e.Optimize(job);
    const double far = std::max(std::fabs(job.BestPoint[1] - 1), std::fabs(job.BestPoint[2] - 1)) / 4;
    const std::string end = EndLine(log);
    if (end.rfind(kEndTest, 0) == 0) {
      EXPECT_LE(far, 0.01) << what;
    } else {
      EXPECT_TRUE(end.rfind(kStepLimit, 0) == 0 || end.rfind(kBudget, 0) == 0) << what << ": " << end;
    }
    // The quasi-Newton search follows the valley to the minimum.
    if (method == omDAFLPO) {
      EXPECT_LE(far, 0.01) << what;
    }
  }
}
