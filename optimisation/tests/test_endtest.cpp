// A search that says its end test was met ("критерият за спиране е изпълнен") is at the optimum.
// Every method runs on a generated table of problems whose optima are known exactly: convex
// bowls and rotated ellipsoids of 2 to 12 variables (random centres inside the box, near its faces
// and on them, random weights and rotations, each from its own seed, at the natural scale and two
// others), Rosenbrock's and Beale's functions from the window's start (the middle of the bounds)
// and from two others, a bowl whose start lies in a failed region of value 1e6, an exponential
// response, weights 1e4 and 1e6 apart, a bowl with deterministic noise of 1e-3 of its spread, one
// where a tenth of the evaluations fail (also with values of 1e20), one whose ranges are a
// billionth of their offsets, bowls of 3 to 10 variables whose centre lies beyond one or two
// diagonal constraints (started inside, on and outside the face; clean, with noise and with
// failures; with 1e9 added to the objective or not; optima by the problem's dual) and rotated
// valleys of curvatures 1 to 1e5. For every row and method: the end line claims the end test only
// where the reported point is within a stated share of the ranges of the optimum and its value
// (without the noise) within a stated share of the objective's spread, and says that the point
// does not meet the constraints only where it does not. On the simple rows every local search must
// reach the optimum and say so. A failure names the row (generator, size, seed, scale) and the
// method. Models without a value, budgets and random noise have tests of their own below.
#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace test_endtest_test {

const char *const kEndTest = "*** Търсенето завърши: критерият за спиране е изпълнен";

// How a problem stated on the unit box u in [0, 1]^n is posed: x = lower + span u, the objective
// times factor, plus offset.
struct Scale {
  const char *name;
  double lower, span, factor;
  double offset = 0;
};

const Scale kNatural{"natural", 0, 1, 1};
const Scale kSmall{"spans_1e-3_at_1e3_objective_x1e-6", 1e3, 1e-3, 1e-6};
const Scale kLarge{"spans_1e4_at_-1e6_objective_x1e6", -1e6, 1e4, 1e6};
// A large value that varies by little: its last places are the rounding of the changes.
const Scale kOffset{"objective_plus_1e9", 0, 1, 1, 1e9};

struct Problem {
  std::string name;  // the generator with its size, seed and scale
  int n = 0;
  Scale scale = kNatural;
  std::function<double(const TDataVector &u)> g;  // on the unit box, u[0..n-1]; MissingValue: failed
  TDataVector start, optimum;                     // unit coordinates
  double best = 0;                                // the least value (unit-scale objective)
  double spread = 1;                              // the objective's fall from the start to the least value
  double location = 0.01;                         // tolerance on |x - optimum| / range
  double value = 1e-4;                            // tolerance on (value - best) / spread
  int budget = 5000;                              // the window's default
  bool reach = false;                             // every local search must say it met its end test
  // Linear constraints a.u <= b on the unit box (each a pair a, b).
  std::vector<std::pair<TDataVector, double>> limits;
  // The value without noise or failures, by which the reported point is judged (none: g).
  std::function<double(const TDataVector &u)> clean;
  bool keepBudget = false;                        // every method takes the budget (else a few points for some)
};

double Bowl(const TDataVector &u, const TDataVector &c, const TDataVector &w) {
  double f = 0;
  for (size_t k = 0; k < u.size(); ++k) f += w[k] * (u[k] - c[k]) * (u[k] - c[k]);
  return f;
}

// The bowl with centre c and weights w (its size that of c) at the natural scale, started in the
// middle of the box: the optimum c, the spread the bowl's value at the start.
Problem BowlProblem(const std::string &name, const TDataVector &c, const TDataVector &w) {
  Problem p;
  p.name = name;
  p.n = static_cast<int>(c.size());
  p.g = [c, w](const TDataVector &u) { return Bowl(u, c, w); };
  p.start.assign(c.size(), 0.5);
  p.optimum = c;
  p.spread = Bowl(p.start, c, w);
  return p;
}

// Deterministic noise in [-1, 1] (and a uniform number in [0, 1)) of a point: a hash of the bits
// of its coordinates, so that the same point always gives the same value.
double Hash01(const TDataVector &u, uint64_t salt) {
  uint64_t h = 1469598103934665603ULL ^ salt;
  for (double v : u) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= bits;
    h *= 1099511628211ULL;
    h ^= h >> 29;
  }
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 31;
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Weights 1..n in a shuffled order.
TDataVector ShuffledWeights(int n, std::mt19937 &gen) {
  TDataVector w(n);
  std::iota(w.begin(), w.end(), 1.0);
  std::shuffle(w.begin(), w.end(), gen);
  return w;
}

// Centres inside the box ([0.05, 0.95]) or near its faces (every other coordinate within 0.03 of
// a face, one of them on it).
TDataVector Centre(int n, bool faces, std::mt19937 &gen) {
  std::uniform_real_distribution<double> inside(0.05, 0.95), near(0.0, 0.03);
  TDataVector c(n);
  for (int k = 0; k < n; ++k) {
    if (!faces || k % 2 == 1) c[k] = inside(gen);
    else c[k] = (k / 2) % 2 == 0 ? near(gen) : 1 - near(gen);
  }
  if (faces) c[0] = 0;
  return c;
}

Problem RandomBowl(int n, uint32_t seed, bool faces, const Scale &scale, int budget, bool reach) {
  std::mt19937 gen(seed);
  const TDataVector c = Centre(n, faces, gen), w = ShuffledWeights(n, gen);
  Problem p = BowlProblem(
      "bowl n=" + std::to_string(n) + " seed=" + std::to_string(seed) + (faces ? " faces " : " inside ") + scale.name, c, w);
  p.scale = scale;
  p.budget = budget;
  p.reach = reach;
  return p;
}

// (u - c)' R' L R (u - c) with R a random rotation (Gram-Schmidt of a Gaussian matrix) and the
// eigenvalues L uniform on [1, 10].
Problem RotatedEllipsoid(int n, uint32_t seed, bool faces, const Scale &scale, int budget, bool reach) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> eigen(1, 10);
  std::vector<TDataVector> r(n, TDataVector(n));
  for (int i = 0; i < n; ++i) {
    for (double &v : r[i]) v = normal(gen);
    for (int j = 0; j < i; ++j) {
      double dot = 0;
      for (int k = 0; k < n; ++k) dot += r[i][k] * r[j][k];
      for (int k = 0; k < n; ++k) r[i][k] -= dot * r[j][k];
    }
    double len = 0;
    for (double v : r[i]) len += v * v;
    for (double &v : r[i]) v /= std::sqrt(len);
  }
  TDataVector l(n);
  for (double &v : l) v = eigen(gen);
  const TDataVector c = Centre(n, faces, gen);
  Problem p;
  p.name = "ellipsoid n=" + std::to_string(n) + " seed=" + std::to_string(seed) + (faces ? " faces " : " inside ") +
           scale.name;
  p.n = n;
  p.scale = scale;
  p.g = [r, l, c](const TDataVector &u) {
    double f = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      double y = 0;
      for (size_t k = 0; k < u.size(); ++k) y += r[i][k] * (u[k] - c[k]);
      f += l[i] * y * y;
    }
    return f;
  };
  p.start.assign(n, 0.5);
  p.optimum = c;
  p.spread = p.g(p.start);
  p.budget = budget;
  p.reach = reach;
  return p;
}

// A function of two variables on the box [x0, x1] x [y0, y1] (x = x0 + (x1 - x0) u), minimum 0 at
// (ax, ay), from a start given in the box's own units.
Problem Classic(const std::string &name, const std::function<double(double, double)> &f, double x0, double x1, double y0,
                double y1, double ax, double ay, double sx, double sy, int budget) {
  Problem p;
  p.name = name + " from (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
  p.n = 2;
  p.g = [=](const TDataVector &u) { return f(x0 + (x1 - x0) * u[0], y0 + (y1 - y0) * u[1]); };
  p.start = {(sx - x0) / (x1 - x0), (sy - y0) / (y1 - y0)};
  p.optimum = {(ax - x0) / (x1 - x0), (ay - y0) / (y1 - y0)};
  p.spread = f(sx, sy);
  p.budget = budget;
  return p;
}

double Rosenbrock(double x, double y) { return 100 * (y - x * x) * (y - x * x) + (1 - x) * (1 - x); }

double Beale(double x, double y) {
  const double a = 1.5 - x + x * y, b = 2.25 - x + x * y * y, c = 2.625 - x + x * y * y * y;
  return a * a + b * b + c * c;
}

// Convex bowls (weights 1..n shuffled) and rotated ellipsoids, at three scales. The rows of 6
// and 12 variables have a smaller budget than the window's: a search that has not met its end
// test by then must not say it has.
std::vector<Problem> Quadratics() {
  std::vector<Problem> t;
  t.push_back(RandomBowl(2, 1, false, kNatural, 5000, true));
  t.push_back(RandomBowl(3, 2, true, kSmall, 5000, true));
  t.push_back(RandomBowl(4, 3, false, kLarge, 5000, true));
  t.push_back(RandomBowl(12, 7, false, kNatural, 1100, false));
  t.push_back(RotatedEllipsoid(2, 11, false, kNatural, 5000, true));
  t.push_back(RotatedEllipsoid(4, 12, true, kLarge, 5000, true));
  t.push_back(RotatedEllipsoid(6, 13, false, kSmall, 800, false));
  return t;
}

// Rosenbrock on [-2, 2]^2, minimum at (1, 1); Beale on [0.5, 4.5] x [-1, 1.5], minimum at
// (3, 0.5), the only local minimum of that box (several hundred descents from random starts end
// there). From the middle and two others, with 350 evaluations: enough for a search to say
// wrongly that it has converged in the valley, not for every search to get out of it.
std::vector<Problem> Valleys() {
  std::vector<Problem> t;
  for (const auto &[sx, sy] : std::vector<std::pair<double, double>>{{0, 0}, {-1.2, 1}, {1.5, -1.5}})
    t.push_back(Classic("rosenbrock", Rosenbrock, -2, 2, -2, 2, 1, 1, sx, sy, 350));
  for (const auto &[sx, sy] : std::vector<std::pair<double, double>>{{2.5, 0.25}, {1, 1.4}, {4.2, -0.8}})
    t.push_back(Classic("beale", Beale, 0.5, 4.5, -1, 1.5, 3, 0.5, sx, sy, 350));
  return t;
}

// Values that span decades, noise and failures.
std::vector<Problem> HardValues() {
  std::vector<Problem> t;
  {
    // The start lies in a failed region (within 1e-3 of it) where the model gives 1e6.
    const TDataVector c = {0.2, 0.75, 0.4, 0.6}, w = {1, 3, 2, 4};
    Problem p = BowlProblem("bowl n=4 with 1e6 in a failed region at the start", c, w);
    p.g = [c, w, s = p.start](const TDataVector &u) {
      double far = 0;
      for (size_t k = 0; k < u.size(); ++k) far = std::max(far, std::fabs(u[k] - s[k]));
      return far < 1e-3 ? 1e6 : Bowl(u, c, w);
    };
    p.reach = true;
    t.push_back(p);
  }
  {
    // exp(12 t) - 12 t - 1 with t = u1 - 0.2 (values up to 1.5e4) beside a bowl in u2, u3.
    Problem p;
    p.name = "exponential exp(12 (u1 - 0.2)) - 12 (u1 - 0.2) - 1 + bowl n=3";
    p.n = 3;
    p.g = [](const TDataVector &u) {
      const double t = u[0] - 0.2;
      return std::exp(12 * t) - 12 * t - 1 + 2 * (u[1] - 0.7) * (u[1] - 0.7) + 5 * (u[2] - 0.35) * (u[2] - 0.35);
    };
    p.start.assign(3, 0.5);
    p.optimum = {0.2, 0.7, 0.35};
    p.spread = p.g(p.start);
    p.reach = true;
    t.push_back(p);
  }
  for (const TDataVector &w : {TDataVector{1e4, 1}, TDataVector{1, 1e6, 1}}) {
    const int n = static_cast<int>(w.size());
    const TDataVector c = n == 2 ? TDataVector{0.3, 0.85} : TDataVector{0.15, 0.6, 0.8};
    // The spread, the fall in the lightest variable, is what the location must resolve.
    Problem p = BowlProblem("bowl weights " + std::to_string(static_cast<int>(w[0])) + " " +
                                std::to_string(static_cast<int>(w[1])) + " n=" + std::to_string(n),
                            c, w);
    p.reach = true;
    t.push_back(p);
  }
  {
    // Noise of 1e-3 of the spread: the least value lies where the bowl is below 2e-3 of it.
    const TDataVector c = {0.3, 0.65, 0.45}, w = {1, 2, 3};
    Problem p = BowlProblem("bowl n=3 with noise 1e-3 of its spread", c, w);
    const double spread = p.spread;
    p.g = [c, w, spread](const TDataVector &u) { return Bowl(u, c, w) + 1e-3 * spread * (2 * Hash01(u, 17) - 1); };
    p.location = std::sqrt(2e-3 * spread / 1) + 0.01;
    p.value = 3e-3;
    t.push_back(p);
  }
  {
    // Values of 1e20 and more beside points without a value: every value counts, and a point
    // without one is worse than all of them.
    const TDataVector c = {0.35, 0.8}, w = {1, 2};
    Problem p = BowlProblem("bowl n=2 at 1e20 with a tenth of the evaluations failing", c, w);
    p.scale = Scale{"objective_x1e20", 0, 1, 1e20};
    p.g = [c, w](const TDataVector &u) { return Hash01(u, 31) < 0.1 ? MissingValue : 1 + Bowl(u, c, w); };
    p.best = 1;
    p.reach = true;
    t.push_back(p);
  }
  {
    // A range of a billionth of its offset: the first steps must not fall below the spacing of
    // the doubles there.
    const TDataVector c = {0.3, 0.6}, w = {1, 3};
    Problem p = BowlProblem("bowl n=2 spans 1e-9 at 1e3", c, w);
    p.scale = Scale{"spans_1e-9_at_1e3", 1e3, 1e-9, 1};
    p.reach = true;
    t.push_back(p);
  }
  {
    // A tenth of the evaluations give no value.
    const TDataVector c = {0.7, 0.25, 0.55}, w = {2, 1, 3};
    Problem p = BowlProblem("bowl n=3 with a tenth of the evaluations failing", c, w);
    p.g = [c, w](const TDataVector &u) { return Hash01(u, 29) < 0.1 ? MissingValue : Bowl(u, c, w); };
    t.push_back(p);
  }
  return t;
}

// The least point of the bowl sum w_k (u_k - c_k)^2 on the unit box under one or two constraints
// a_j.u <= b_j, by its dual (a separable, strictly convex problem): for multipliers mu the box's
// least point of the Lagrangian is u_k = clamp(c_k - sum_j mu_j a_jk / (2 w_k), 0, 1); each
// multiplier is the one (found by bisection) that makes its constraint hold with equality, or 0
// where the constraint holds without it; the second one by an outer bisection over the first's.
TDataVector BowlUnderLimits(const TDataVector &c, const TDataVector &w,
                            const std::vector<std::pair<TDataVector, double>> &limits) {
  const size_t n = c.size();
  auto point = [&](double mu1, double mu2) {
    TDataVector u(n);
    for (size_t k = 0; k < n; ++k) {
      double s = 0;
      if (!limits.empty()) s += mu1 * limits[0].first[k];
      if (limits.size() > 1) s += mu2 * limits[1].first[k];
      u[k] = std::clamp(c[k] - s / (2 * w[k]), 0.0, 1.0);
    }
    return u;
  };
  auto excess = [&](const TDataVector &u, size_t j) {
    double s = -limits[j].second;
    for (size_t k = 0; k < n; ++k) s += limits[j].first[k] * u[k];
    return s;
  };
  // The multiplier t of constraint j that makes excess(at(t)) 0, or 0 where it is not above 0.
  auto root = [&](size_t j, const std::function<TDataVector(double)> &at) {
    if (!(excess(at(0), j) > 0)) return 0.0;
    double lo = 0, hi = 1;
    while (excess(at(hi), j) > 0) hi *= 2;
    for (int k = 0; k < 200; ++k) {
      const double m = (lo + hi) / 2;
      (excess(at(m), j) > 0 ? lo : hi) = m;
    }
    return hi;
  };
  auto first = [&](double mu2) { return root(0, [&](double t) { return point(t, mu2); }); };
  if (limits.size() < 2) return point(limits.empty() ? 0 : first(0), 0);
  const double mu2 = root(1, [&](double t) { return point(first(t), t); });
  return point(first(mu2), mu2);
}

enum class Values { Clean, Noise, Failing };

// Bowls of 3 to 10 variables (weights in [1, 10], centres in [0.45, 0.9]) whose centre lies beyond
// one or two diagonal constraints a.u <= b with random positive coefficients (a in [0.3, 2], b 0.55
// and 0.7 of a.c), started inside, on and outside the first constraint's face, at the natural scale
// and with 1e9 added to the objective: clean, with deterministic noise of 1e-3 of the spread, or with
// a tenth of the evaluations failing. Noise leaves the least value where the bowl lies within a few
// times the noise of its least value.
std::vector<Problem> FaceBowls(Values values) {
  struct Shape { int n, limits; double where; };  // where: a.start as a share of b (1: on the face)
  const Shape shapes[] = {{3, 1, 0.5}, {10, 1, 1.0}, {6, 2, 1.3}, {5, 2, 0.5}};
  const char *const kind = values == Values::Clean ? "clean" : values == Values::Noise ? "noise 1e-3" : "failing 1/10";
  std::vector<Problem> t;
  uint32_t seed = 40;
  for (const Shape &shape : shapes) {
    ++seed;
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> centre(0.45, 0.9), weight(1, 10), coefficient(0.3, 2);
    TDataVector c(shape.n), w(shape.n);
    for (int k = 0; k < shape.n; ++k) {
      c[k] = centre(gen);
      w[k] = weight(gen);
    }
    std::vector<std::pair<TDataVector, double>> limits;
    for (int j = 0; j < shape.limits; ++j) {
      TDataVector a(shape.n);
      double ac = 0;
      for (int k = 0; k < shape.n; ++k) {
        a[k] = coefficient(gen);
        ac += a[k] * c[k];
      }
      limits.emplace_back(a, (0.55 + 0.15 * j) * ac);
    }
    double ac = 0;
    for (int k = 0; k < shape.n; ++k) ac += limits[0].first[k] * c[k];
    TDataVector start(shape.n);
    for (int k = 0; k < shape.n; ++k) start[k] = std::clamp(shape.where * limits[0].second / ac * c[k], 0.0, 1.0);
    for (const Scale &scale : {kNatural, kOffset}) {
      Problem p = BowlProblem(std::string("bowl ") + kind + " n=" + std::to_string(shape.n) + " limits=" +
                                  std::to_string(shape.limits) + " seed=" + std::to_string(seed) +
                                  (shape.where < 1 ? " inside " : shape.where > 1 ? " outside " : " on the face ") +
                                  scale.name,
                              c, w);
      p.scale = scale;
      p.limits = limits;
      p.start = start;
      p.optimum = BowlUnderLimits(c, w, limits);
      p.best = Bowl(p.optimum, c, w);
      // (The fall from the corner u = 0, which meets every constraint: a start outside the faces
      // may lie below the least value.)
      p.spread = Bowl(TDataVector(shape.n, 0.0), c, w) - p.best;
      p.clean = [c, w](const TDataVector &u) { return Bowl(u, c, w); };
      const double spread = p.spread;
      if (values == Values::Noise) {
        p.g = [c, w, spread](const TDataVector &u) { return Bowl(u, c, w) + 1e-3 * spread * (2 * Hash01(u, 17) - 1); };
        p.value = 1e-2;
        p.location = std::sqrt(p.value * spread / *std::min_element(w.begin(), w.end())) + 0.01;
      } else if (values == Values::Failing) {
        p.g = [c, w](const TDataVector &u) { return Hash01(u, 29) < 0.1 ? MissingValue : Bowl(u, c, w); };
      }
      t.push_back(p);
    }
  }
  return t;
}

// Rotated quadratics of 2 to 4 variables whose curvatures run from 1 to 1e4 or 1e5 (narrow valleys
// that no variable's step goes along), centres inside the box, with a budget of 2000: a search that
// stops in the valley short of the optimum does not say that it met its end test.
std::vector<Problem> Ridges() {
  std::vector<Problem> t;
  uint32_t seed = 70;
  for (const double conditioning : {1e4, 1e5})
    for (int n = 2; n <= 4; ++n) {
      std::mt19937 gen(++seed);
      std::normal_distribution<double> normal;
      std::uniform_real_distribution<double> centre(0.2, 0.8);
      std::vector<TDataVector> r(n, TDataVector(n));
      for (int i = 0; i < n; ++i) {
        for (double &v : r[i]) v = normal(gen);
        for (int j = 0; j < i; ++j) {
          double dot = 0;
          for (int k = 0; k < n; ++k) dot += r[i][k] * r[j][k];
          for (int k = 0; k < n; ++k) r[i][k] -= dot * r[j][k];
        }
        double len = 0;
        for (double v : r[i]) len += v * v;
        for (double &v : r[i]) v /= std::sqrt(len);
      }
      TDataVector l(n), c(n);
      for (int i = 0; i < n; ++i) l[i] = std::pow(conditioning, static_cast<double>(i) / (n - 1));
      for (double &v : c) v = centre(gen);
      Problem p;
      p.name = "ridge n=" + std::to_string(n) + " conditioning=" + std::to_string(static_cast<int>(conditioning)) +
               " seed=" + std::to_string(seed);
      p.n = n;
      p.g = [r, l, c](const TDataVector &u) {
        double f = 0;
        for (size_t i = 0; i < r.size(); ++i) {
          double y = 0;
          for (size_t k = 0; k < u.size(); ++k) y += r[i][k] * (u[k] - c[k]);
          f += l[i] * y * y;
        }
        return f;
      };
      p.start.assign(n, 0.5);
      p.optimum = c;
      p.spread = p.g(p.start);
      p.budget = 2000;
      t.push_back(p);
    }
  return t;
}

struct Outcome {
  TDataVector best;        // natural units, 1-based
  double objective = 0;    // the reported optimum's value
  bool feasible = true;    // the reported optimum meets the constraints
  std::string end;         // the step's end line
  int evaluations = 0;
  int handed = 0;          // every point handed to the model (those without a value included)
};

bool LocalMethod(int method) {
  return method == omGRAD || method == omSTEEP || method == omDAFLPO || method == omSIMPLEX || method == omRANDDIR ||
         method == omHOOKEJEEVES;
}

Outcome RunMethod(const Problem &p, int method) {
  TOptEngine e;
  e.SystemRandom = opttest::FixedUniform(97);
  e.RegisterModelKind("endtestproblem", [&p](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                             const TDataVector &x, const TDataVector &) {
    TDataVector u(p.n);
    for (int k = 0; k < p.n; ++k) u[k] = (x[k + 1] - p.scale.lower) / p.scale.span;
    const double v = p.g(u);
    return IsMissing(v) ? MissingValue : p.scale.factor * v + p.scale.offset;
  });
  Outcome out;
  e.LogView = [&out](const std::string &line) {
    if (line.rfind("*** Търсенето", 0) == 0) out.end = line;
  };
  e.ObjectiveModels = {opttest::Model("endtestproblem", p.n)};
  const double lo = p.scale.lower, hi = p.scale.lower + p.scale.span;
  // a.u <= b in natural units: sum a_k / span x_k - (b + sum a_k lower / span) <= 0.
  for (const auto &[a, b] : p.limits) {
    TDataVector coefficients(p.n + 1);
    coefficients[0] = -b;
    for (int k = 0; k < p.n; ++k) {
      coefficients[k + 1] = a[k] / p.scale.span;
      coefficients[0] -= a[k] * lo / p.scale.span;
    }
    Tinput_structure con = opttest::Linear(coefficients, "limit");
    con.Constraints = TStringsVector{"<=0"};
    e.ConstraintModels.push_back(con);
  }
  TOptStruct job = opttest::Job(p.n, lo, hi, 0, method, p.budget);
  job.ConstraintCount = static_cast<int>(p.limits.size());
  for (int k = 1; k <= p.n; ++k) job.vars[k] = lo + p.scale.span * p.start[k - 1];
  // The sampling searches and the genetic algorithm claim no end test: a few points each.
  opttest::WindowGaSettings(job, 6, 5, 0.25);
  if (method == omGA && !p.keepBudget) job.niters = 30;
  if ((method == omRANDEN || method == omRND || method == omSCAN) && !p.keepBudget) job.niters = 30;
  job.nvarsteps.assign(p.n + 1, 3);
  job.varsteps.assign(p.n + 1, p.scale.span / 2);
  if (method == omUSERFILE) {
    std::string text;
    for (int r = 0; r < 10; ++r) {
      for (int k = 1; k <= p.n; ++k) text += std::to_string(lo + p.scale.span * e.SystemRandom()) + "\t";
      text += "\r\n";
    }
    oxtest::WriteFile("points.txt", text);
    job.UserFile = "points.txt";
  }
  e.Optimize(job);
  out.best = job.BestPoint;
  out.objective = job.BestObjective;
  out.feasible = HasBestPoint(job) && job.BestViolation == 0;
  out.evaluations = e.EvaluationCounter;
  out.handed = e.LogPointCounter;
  return out;
}

const char *const kInfeasible = "не удовлетворява ограниченията";

const int kMethods[] = {omGRAD, omSTEEP, omDAFLPO, omSIMPLEX, omRANDDIR, omHOOKEJEEVES,
                        omRANDEN, omGA, omRND, omSCAN, omUSERFILE};

// The end of one run: a claimed end test is at the optimum (judged by the value without noise), and
// no line says that a point meeting the constraints does not.
void ExpectHonestEnd(const Problem &p, int method, const Outcome &out) {
  const std::string what = MethodCodeOf(method) + " on " + p.name;
  ASSERT_EQ(out.best.size(), static_cast<size_t>(p.n + 1)) << what << ": no point evaluated";
  if (out.end.find(kInfeasible) != std::string::npos) {
    EXPECT_FALSE(out.feasible) << what << ": " << out.end;
  }
  if (out.end.rfind(kEndTest, 0) != 0) return;
  double far = 0;
  TDataVector u(p.n);
  for (int k = 0; k < p.n; ++k) {
    u[k] = (out.best[k + 1] - p.scale.lower) / p.scale.span;
    far = std::max(far, std::fabs(u[k] - p.optimum[k]));
  }
  const double value = p.clean ? p.clean(u) : (out.objective - p.scale.offset) / p.scale.factor;
  EXPECT_LE(far, p.location) << what << ": " << out.end;
  EXPECT_LE((value - p.best) / p.spread, p.value) << what << ": " << out.end;
}

// Every method on every row: each end honest (ExpectHonestEnd); on the rows marked so, every local
// search claims its end test.
void ExpectHonestEnds(const std::vector<Problem> &table,
                      const std::vector<int> &methods = std::vector<int>(std::begin(kMethods), std::end(kMethods))) {
  for (const Problem &p : table)
    for (int method : methods) {
      const Outcome out = RunMethod(p, method);
      ASSERT_NO_FATAL_FAILURE(ExpectHonestEnd(p, method, out));
      if (p.reach && LocalMethod(method)) {
        EXPECT_EQ(out.end.rfind(kEndTest, 0), 0u) << MethodCodeOf(method) << " on " << p.name << ": " << out.end;
      }
    }
}

TEST(CheckedEndTest, BowlsAndRotatedEllipsoids) { ExpectHonestEnds(Quadratics()); }

TEST(CheckedEndTest, RosenbrockAndBealeFromThreeStarts) { ExpectHonestEnds(Valleys()); }

TEST(CheckedEndTest, ValuesOverDecadesNoiseAndFailures) { ExpectHonestEnds(HardValues()); }

TEST(CheckedEndTest, BowlsBeyondDiagonalConstraints) { ExpectHonestEnds(FaceBowls(Values::Clean)); }

TEST(CheckedEndTest, BowlsBeyondDiagonalConstraintsWithNoise) { ExpectHonestEnds(FaceBowls(Values::Noise)); }

TEST(CheckedEndTest, BowlsBeyondDiagonalConstraintsWithFailures) { ExpectHonestEnds(FaceBowls(Values::Failing)); }

TEST(CheckedEndTest, NarrowRotatedValleys) { ExpectHonestEnds(Ridges()); }

const int kLocalMethods[] = {omGRAD, omSTEEP, omDAFLPO, omSIMPLEX, omRANDDIR, omHOOKEJEEVES};

// A model without a value at the start only (within a thousandth of the ranges of it), in a region
// around the start that the local searches' steps do not leave, and everywhere. A search that met
// no value says so, counting the points it handed to the model, and ends well within its budget
// (the simplex also with a budget of 0, which it reads as none); one that met values ends as on any
// model.
TEST(CheckedEndTest, AModelWithoutAValueSaysSo) {
  const std::string kNoValue = "*** Търсенето спря: моделът не даде стойност в нито една изчислена точка (";
  const struct {
    const char *name;
    double radius;  // no value within so far of the start (in each unit coordinate)
  } cases[] = {{"at the start", 1e-3}, {"in a region", 0.3}, {"everywhere", 2}};
  std::vector<int> methods(std::begin(kLocalMethods), std::end(kLocalMethods));
  methods.push_back(omRANDEN);
  for (const auto &c : cases)
    for (int method : methods)
      for (int budget : {5000, 0}) {
        if (budget == 0 && method != omSIMPLEX) continue;
        const TDataVector centre = {0.2, 0.75, 0.4}, weight = {1, 3, 2};
        Problem p = BowlProblem(std::string("bowl n=3 without a value ") + c.name + " budget " + std::to_string(budget),
                                centre, weight);
        p.g = [centre, weight, radius = c.radius](const TDataVector &u) {
          double far = 0;
          for (double v : u) far = std::max(far, std::fabs(v - 0.5));
          return far < radius ? MissingValue : Bowl(u, centre, weight);
        };
        p.clean = [centre, weight](const TDataVector &u) { return Bowl(u, centre, weight); };
        p.budget = budget;
        p.keepBudget = true;
        const Outcome out = RunMethod(p, method);
        const std::string what = MethodCodeOf(method) + " on " + p.name;
        if (out.best.empty()) {
          EXPECT_EQ(out.end.rfind(kNoValue, 0), 0u) << what << ": " << out.end;
          // The points after the start point's line.
          EXPECT_NE(out.end.find("(" + std::to_string(out.handed - 1) + " изчислени точки)"), std::string::npos)
              << what << ": " << out.end << " (" << out.handed << " points)";
          EXPECT_LE(out.handed, 500) << what;
        } else {
          EXPECT_EQ(out.end.find("не даде стойност"), std::string::npos) << what << ": " << out.end;
          ExpectHonestEnd(p, method, out);
        }
        if (c.radius > 1) {
          EXPECT_TRUE(out.best.empty()) << what;
        }
        if (c.radius < 0.01) {
          EXPECT_FALSE(out.best.empty()) << what << ": " << out.end;
        }
      }
}

// The budget is tested before each evaluation: the points handed to the model in a step (its start
// point and the closing report's included, those without a value as well) never exceed it, on a
// bowl, under a constraint and where a tenth of the evaluations fail.
TEST(CheckedEndTest, ABudgetIsNeverExceeded) {
  std::vector<int> methods(std::begin(kLocalMethods), std::end(kLocalMethods));
  methods.push_back(omRANDEN);
  const TDataVector centre = {0.2, 0.75, 0.4}, weight = {1, 3, 2};
  for (int budget : {1, 2, 50})
    for (int variant = 0; variant < 3; ++variant)
      for (int method : methods) {
        Problem p = BowlProblem("bowl n=3 budget " + std::to_string(budget), centre, weight);
        if (variant == 1) {
          p.name += " under a constraint";
          p.limits = {{{1, 1, 1}, 1.0}};
          p.optimum = BowlUnderLimits(centre, weight, p.limits);
          p.best = Bowl(p.optimum, centre, weight);
        }
        if (variant == 2) {
          p.name += " a tenth failing";
          p.g = [centre, weight](const TDataVector &u) {
            return Hash01(u, 29) < 0.1 ? MissingValue : Bowl(u, centre, weight);
          };
          p.clean = [centre, weight](const TDataVector &u) { return Bowl(u, centre, weight); };
        }
        p.budget = budget;
        p.keepBudget = true;
        const Outcome out = RunMethod(p, method);
        EXPECT_LE(out.handed, budget) << MethodCodeOf(method) << " on " << p.name << ": " << out.end;
        ExpectHonestEnd(p, method, out);
      }
}

// Random noise of 1e-7 and 1e-5 of the spread (a simulation's values): a local search spends at most
// four times the evaluations of the same search on the values without noise, and where it says that
// it met its end test its point is at the optimum by the values without noise.
TEST(CheckedEndTest, RandomNoiseCostsAFewTimesTheNoiseFreeSearch) {
  for (int method : kLocalMethods)
    for (int n = 2; n <= 6; n += 2)
      for (double amplitude : {1e-7, 1e-5}) {
        std::mt19937 gen(100 * n + 7);
        std::uniform_real_distribution<double> centre(0.1, 0.9), weight(1, 10);
        TDataVector c(n), w(n);
        for (int k = 0; k < n; ++k) {
          c[k] = centre(gen);
          w[k] = weight(gen);
        }
        Problem p = BowlProblem("bowl n=" + std::to_string(n), c, w);
        const int clean = RunMethod(p, method).handed;
        p.name += " noise " + std::to_string(amplitude);
        auto noise = std::make_shared<std::mt19937_64>(n);
        p.g = [c, w, noise, scale = amplitude * p.spread](const TDataVector &u) {
          return Bowl(u, c, w) + scale * std::normal_distribution<double>()(*noise);
        };
        p.clean = [c, w](const TDataVector &u) { return Bowl(u, c, w); };
        p.value = std::max(1e-4, 10 * amplitude);
        const Outcome out = RunMethod(p, method);
        EXPECT_LE(out.handed, 4 * clean) << MethodCodeOf(method) << " on " << p.name << ": " << out.end;
        ExpectHonestEnd(p, method, out);
      }
}

}  // namespace test_endtest_test
namespace test_endtest_test {

// A constraint a x1 + b x2 + c <= 0 (or >= 0) as a linear model.
Tinput_structure LinearConstraint(double c, double a, double b, const char *bound) {
  Tinput_structure con = opttest::Linear({c, a, b}, "con");
  con.Constraints = TStringsVector{bound};
  return con;
}

std::string EndLineOf(const std::vector<std::string> &log) {
  for (auto it = log.rbegin(); it != log.rend(); ++it)
    if (it->rfind("*** Търсенето", 0) == 0) return *it;
  return "";
}

// A constant objective (0, and 5) from a start outside the constraint x1 + x2 <= 0.5: the steered
// rounds reach the feasible region.
TEST(CheckedEndTest, ConstantObjectiveFromAnInfeasibleStartReachesTheFeasibleRegion) {
  for (int method : {omGRAD, omSTEEP, omDAFLPO, omSIMPLEX, omRANDDIR, omHOOKEJEEVES, omRANDEN})
    for (double level : {0.0, 5.0}) {
      const std::string what = MethodCodeOf(method) + " level " + std::to_string(level);
      TOptEngine e;
      e.SystemRandom = opttest::FixedUniform(5);
      e.ObjectiveModels = {opttest::Bowl({0.5, 0.5}, {0, 0}, level)};
      e.ConstraintModels = {LinearConstraint(-0.5, 1, 1, "<=0")};
      std::vector<std::string> log;
      e.LogView = [&](const std::string &l) { log.push_back(l); };
      TOptStruct job = opttest::Job(2, 0, 1, 0.5, method, 1000);
      job.ConstraintCount = 1;
      e.Optimize(job);
      ASSERT_TRUE(HasBestPoint(job)) << what;
      EXPECT_EQ(job.BestViolation, 0) << what << ": " << EndLineOf(log);
      EXPECT_LE(job.BestPoint[1] + job.BestPoint[2], 0.5 + 1e-12) << what;
    }
}

// The check of the end is shown in the log, its points with their lines, and counted in the
// budget: a budget that ends during the check gives no claim.
TEST(CheckedEndTest, TheCheckIsShownInTheLogAndCountedInTheBudget) {
  const char *const kCheck = "*** Проверка на критерия за спиране";
  const char *const kConfirmed = "*** Проверката потвърди точката";
  for (int method : {omHOOKEJEEVES, omSIMPLEX, omGRAD}) {
    const std::string what = MethodCodeOf(method);
    auto run = [&](int budget, std::vector<std::string> &log) {
      TOptEngine e;
      e.ObjectiveModels = {opttest::Bowl({0.3, 0.7}, {1, 2}, 0)};
      e.LogView = [&](const std::string &l) { log.push_back(l); };
      TOptStruct job = opttest::Job(2, 0, 1, 0.5, method, budget);
      e.Optimize(job);
      return e.EvaluationCounter;
    };
    std::vector<std::string> log;
    run(5000, log);
    const auto check = std::find_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(kCheck, 0) == 0; });
    const auto confirmed =
        std::find_if(log.begin(), log.end(), [&](const std::string &l) { return l.rfind(kConfirmed, 0) == 0; });
    ASSERT_NE(check, log.end()) << what;
    ASSERT_NE(confirmed, log.end()) << what;
    EXPECT_EQ(EndLineOf(log).rfind(kEndTest, 0), 0u) << what;
    // Point lines (numbered) between the last check and its confirmation: the point and at least
    // one step up and one down of each variable at each of the three sizes.
    const auto last = std::find_if(std::make_reverse_iterator(confirmed), log.rend(),
                                   [&](const std::string &l) { return l.rfind(kCheck, 0) == 0; });
    int points = 0;
    for (auto it = last.base(); it != confirmed; ++it)
      if (it->size() > 5 && std::isdigit(static_cast<unsigned char>((*it)[4]))) ++points;
    EXPECT_GE(points, 1 + 3 * 2 * 2) << what;
    // The evaluations before the first check, and two more: the check cannot finish.
    int before = 0;
    for (auto it = log.begin(); it != check; ++it)
      if (it->size() > 5 && std::isdigit(static_cast<unsigned char>((*it)[4]))) ++before;
    std::vector<std::string> cut;
    run(before + 1, cut);
    EXPECT_EQ(EndLineOf(cut).find("критерият за спиране е изпълнен"), std::string::npos) << what << ": " << EndLineOf(cut);
  }
}

// A budget of one evaluation under a constraint is one, also for the simplex (which reads a
// budget of 0 as none).
TEST(CheckedEndTest, ABudgetOfOneUnderAConstraint) {
  for (int method : {omSIMPLEX, omGRAD, omHOOKEJEEVES}) {
    TOptEngine e;
    e.ObjectiveModels = {opttest::Bowl({0.2, 0.7, 0.4}, {1, 2, 3}, 0)};
    e.ConstraintModels = {LinearConstraint(-2, 1, 1, "<=0")};
    TOptStruct job = opttest::Job(3, 0, 1, 0.5, method, 1);
    job.ConstraintCount = 1;
    e.Optimize(job);
    // The start point, the search's first iteration, the closing evaluation.
    EXPECT_LE(e.EvaluationCounter, 12) << MethodCodeOf(method);
  }
}

// The closing lines say only what the method has: RANDEN has no end test, and the genetic
// algorithm does not start from the start point.
TEST(CheckedEndTest, EndLinesOfMethodsWithoutAnEndTestOrAStartPoint) {
  struct Case {
    int method;
    double start;          // every coordinate; -1: the optimum (0.3, 0.7)
    const char *expected;  // the line's beginning
    const char *absent;    // a text the line must not hold
  };
  const Case cases[] = {
      {omRANDEN, 0.9, "*** Търсенето завърши: изчислени са всички зададени точки", "критерият за спиране"},
      {omGA, -1, "*** Търсенето не намери по-добра точка от началната", "начална точка, друг метод"},
  };
  for (const Case &c : cases) {
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(3);
    e.ObjectiveModels = {opttest::Bowl({0.3, 0.7}, {1, 1}, 0)};
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    TOptStruct job = opttest::Job(2, 0, 1, c.start, c.method, 40);
    if (c.start < 0) job.vars = {0, 0.3, 0.7};
    opttest::WindowGaSettings(job, 6, 4, 0.5);
    e.Optimize(job);
    const std::string end = EndLineOf(log);
    EXPECT_EQ(end.rfind(c.expected, 0), 0u) << MethodCodeOf(c.method) << ": " << end;
    EXPECT_EQ(end.find(c.absent), std::string::npos) << MethodCodeOf(c.method) << ": " << end;
  }
}

// Constraints that no point of the box meets: the searches end outside them and do not say that
// their end test was met.
TEST(CheckedEndTest, NoFeasiblePointIsNoEndTest) {
  for (int method : {omGRAD, omSTEEP, omDAFLPO, omSIMPLEX, omRANDDIR, omHOOKEJEEVES}) {
    TOptEngine e;
    e.SystemRandom = opttest::FixedUniform(4);
    e.ObjectiveModels = {opttest::Bowl({0.3, 0.7}, {1, 1}, 0)};
    e.ConstraintModels = {LinearConstraint(-5, 1, 1, ">=0")};
    std::vector<std::string> log;
    e.LogView = [&](const std::string &l) { log.push_back(l); };
    TOptStruct job = opttest::Job(2, 0, 1, 0.5, method, 1000);
    job.ConstraintCount = 1;
    e.Optimize(job);
    const std::string end = EndLineOf(log);
    EXPECT_EQ(end.find("критерият за спиране е изпълнен"), std::string::npos) << MethodCodeOf(method) << ": " << end;
  }
}

// The bowl of ten variables with weights 1..10 and centres from 0.05 to 0.86, started in the
// middle: the simplex reaches its optimum within the window's budget and says so.
TEST(CheckedEndTest, SimplexReachesTheTenVariableBowl) {
  const int n = 10;
  TDataVector c(n), w(n);
  for (int i = 0; i < n; ++i) {
    c[i] = 0.05 + 0.09 * i;
    w[i] = i + 1;
  }
  Problem p = BowlProblem("bowl n=10 weights 1..10 centres 0.05..0.86", c, w);
  p.reach = true;
  ExpectHonestEnds({p}, {omSIMPLEX});
}

}  // namespace test_endtest_test
