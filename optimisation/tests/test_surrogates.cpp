#include "Optimization.h"
#include "kriging.h"
#include "krigkernel.h"
#include "longsolve.h"
#include "noisemodels.h"
#include "opttestmodels.h"
#include "oxtest.h"
#include "rbf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

struct KrigCase {
  TDataVector theta{0}, p{0};
  double lambda = 0, mu = 0, sigma2 = 0, clf = 0;
  TDataMatrix x, y;
  TDataMatrix queries;  // c_1..c_n, yhat, s, ei(min), ei(max)
};

std::vector<KrigCase> ReadKrigingOracle(const char *file = "kriging_oracle.txt") {
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath(file)));
  std::vector<KrigCase> cases;
  std::string line, key;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    ls >> key;
    TDataVector v;
    double a = 0;
    if (key == "case") {
      cases.emplace_back();
      ls >> n;
      continue;
    }
    while (ls >> a) v.push_back(a);
    KrigCase &k = cases.back();
    if (key == "theta") k.theta.insert(k.theta.end(), v.begin(), v.end());
    else if (key == "p") k.p.insert(k.p.end(), v.begin(), v.end());
    else if (key == "lambda") k.lambda = v[0];
    else if (key == "row") {
      k.x.emplace_back(v.begin(), v.begin() + n);
      k.y.push_back({v[n]});
    } else if (key == "mu") k.mu = v[0];
    else if (key == "sigma2") k.sigma2 = v[0];
    else if (key == "clf") k.clf = v[0];
    else if (key == "query") k.queries.push_back(v);
  }
  return cases;
}

Tinput_structure KrigingModel(const KrigCase &k, const std::string &type) {
  Tinput_structure m = opttest::Model(type, static_cast<int>(k.theta.size()) - 1);
  m.DataIn = k.x;
  m.Response = k.y;
  m.KrigTheta = k.theta;
  m.KrigP = k.p;
  m.KrigLambda = k.lambda;
  return m;
}

// Exponent 3 on 12 evenly spaced points: R is not positive definite (its smallest eigenvalue is
// -0.24), so the fit takes the LU factors.
KrigCase IndefiniteCase() {
  KrigCase k;
  k.theta = {0, 0};
  k.p = {0, 3};
  k.lambda = -8;
  for (int i = 0; i < 12; ++i) {
    const double a = -1 + 2.0 * i / 11;
    k.x.push_back({a});
    k.y.push_back({std::sin(3 * a) + a * a});
  }
  return k;
}

}  // namespace

// Fit, prediction, error estimate, expected improvement and likelihood against the numpy/scipy
// transliteration (kriging_oracle.py), through the engine's kinds.
TEST(Kriging, MatchesTheOracle) {
  const auto cases = ReadKrigingOracle();
  ASSERT_EQ(cases.size(), 2u);
  for (const KrigCase &k : cases) {
    const int n = static_cast<int>(k.theta.size()) - 1;
    Tinput_structure m = KrigingModel(k, "kriging");
    ASSERT_TRUE(FitKrigingModel(m));
    EXPECT_NEAR(m.KrigMean, k.mu, 1e-9 * (1 + std::fabs(k.mu)));
    EXPECT_NEAR(m.KrigVariance, k.sigma2, 1e-9 * k.sigma2);
    TDataVector h{0};
    h.insert(h.end(), k.theta.begin() + 1, k.theta.end());
    h.insert(h.end(), k.p.begin() + 1, k.p.end());
    h.push_back(k.lambda);
    EXPECT_NEAR(KrigingConcentratedLikelihood(k.x, k.y, h), k.clf, 1e-8 * (1 + std::fabs(k.clf)));
    TOptEngine e;
    Tinput_structure clf = m;
    clf.ModelType = "kriging_CLF";
    clf.NVars = 2 * n + 1;
    EXPECT_NEAR(e.EvaluateModel(clf, {}, h), k.clf, 1e-8 * (1 + std::fabs(k.clf)));
    for (const TDataVector &q : k.queries) {
      TDataVector c{0};
      c.insert(c.end(), q.begin(), q.begin() + n);
      m.ModelType = "kriging";
      EXPECT_NEAR(e.EvaluateModel(m, {}, c), q[n], 1e-9 * (1 + std::fabs(q[n])));
      m.ModelType = "Kriging_MSE";
      EXPECT_NEAR(e.EvaluateModel(m, {}, c), q[n + 1], 1e-7 * (1 + q[n + 1]));
      m.ModelType = "kriging_ei";
      m.Minimise = true;
      EXPECT_NEAR(e.EvaluateModel(m, {}, c), q[n + 2], 1e-7 * (1 + q[n + 2]));
      m.Minimise = false;
      EXPECT_NEAR(e.EvaluateModel(m, {}, c), q[n + 3], 1e-7 * (1 + q[n + 3]));
    }
    // A tiny nugget reproduces the observations exactly.
    m.KrigLambda = -12;
    ASSERT_TRUE(FitKrigingModel(m));
    for (size_t i = 0; i < k.x.size(); ++i) {
      TDataVector c{0};
      c.insert(c.end(), k.x[i].begin(), k.x[i].end());
      EXPECT_NEAR(PredictKrigingModel(m, c, 0), k.y[i][0], 1e-5);
    }
  }
}

// Noise-free data with a cluster of infill points at the optimum and the nugget 1e-10 (R nearly
// singular): prediction, error estimate and expected improvement at the design points, beside the
// cluster and far from it against the 60-digit solution (krig_cluster_oracle.py). The error
// estimate at a design point is the square root of a difference of order 1e-10 between numbers of
// order 1: it is held to a relative 1e-5 (an explicit inverse of R was 23 times too large), the
// prediction to 1e-10 (the inverse: 5e-7). The improvement's log moves by z^2 times the error
// estimate's relative error (z = improvement / s, up to 35 here): log-relative 1e-5 (1 + z^2).
TEST(Kriging, ClusteredDesignPointsWithTinyNuggetMatchTheOracle) {
  const KrigCase k = ReadKrigingOracle("krig_cluster_oracle.txt").at(0);
  Tinput_structure m = KrigingModel(k, "kriging");
  ASSERT_TRUE(FitKrigingModel(m));
  EXPECT_NEAR(m.KrigMean, k.mu, 1e-9 * std::fabs(k.mu));
  EXPECT_NEAR(m.KrigVariance, k.sigma2, 1e-9 * k.sigma2);
  double ymin = k.y[0][0], ymax = k.y[0][0];
  for (const auto &row : k.y) ymin = std::min(ymin, row[0]), ymax = std::max(ymax, row[0]);
  for (const TDataVector &q : k.queries) {
    const TDataVector c{0, q[0], q[1]};
    const double yhat = q[2], s = q[3];
    EXPECT_NEAR(PredictKrigingModel(m, c, 0), yhat, 1e-10) << q[0] << " " << q[1];
    EXPECT_NEAR(PredictKrigingModel(m, c, 1), s, 1e-5 * s) << q[0] << " " << q[1];
    for (bool minimise : {true, false}) {
      m.Minimise = minimise;
      const double ei = minimise ? q[4] : q[5], z = (minimise ? ymin - yhat : yhat - ymax) / s;
      const double got = PredictKrigingModel(m, c, 2);
      if (ei == 0) {
        EXPECT_LT(got, 1e-300) << q[0] << " " << q[1];
      } else {
        ASSERT_GT(got, 0) << q[0] << " " << q[1];
        EXPECT_NEAR(std::log(got), std::log(ei), 1e-5 * (1 + z * z)) << q[0] << " " << q[1] << " " << minimise;
      }
    }
  }
}

// A correlation matrix that is not positive definite is factored by LU with partial pivoting:
// mean, variance, prediction and error estimate against Gaussian elimination in long double on the
// same matrix (relative 1e-9; the matrix is conditioned to about 1e2).
TEST(Kriging, IndefiniteCorrelationMatchesAnExtendedPrecisionSolve) {
  const KrigCase k = IndefiniteCase();
  const int N = static_cast<int>(k.x.size());
  TKrigingFit fit;
  ASSERT_TRUE(FitKrigingModel(k.x, k.y, k.theta, k.p, k.lambda, fit));
  EXPECT_FALSE(fit.Cholesky);
  auto corr = [](long double a, long double b) { return std::exp(-std::pow(std::fabs(a - b), 3.0L)); };
  std::vector<long double> R(static_cast<size_t>(N) * N), ones(N, 1.0L), y(N);
  for (int i = 0; i < N; ++i) {
    y[i] = k.y[i][0];
    for (int j = 0; j < N; ++j) R[static_cast<size_t>(i) * N + j] = corr(k.x[i][0], k.x[j][0]) + (i == j ? 1e-8L : 0);
  }
  const std::vector<long double> r1 = LongDoubleSolve(R, ones, N), ry = LongDoubleSolve(R, y, N);
  long double a = 0, b = 0;
  for (int i = 0; i < N; ++i) a += ry[i], b += r1[i];
  const long double mu = a / b;
  std::vector<long double> res(N);
  for (int i = 0; i < N; ++i) res[i] = y[i] - mu;
  const std::vector<long double> w = LongDoubleSolve(R, res, N);
  long double q = 0;
  for (int i = 0; i < N; ++i) q += res[i] * w[i];
  const long double sigma2 = q / N;
  EXPECT_NEAR(fit.Mean, static_cast<double>(mu), 1e-9 * std::fabs(static_cast<double>(mu)));
  EXPECT_NEAR(fit.Variance, static_cast<double>(sigma2), 1e-9 * std::fabs(static_cast<double>(sigma2)));
  Tinput_structure m = KrigingModel(k, "kriging");
  ASSERT_TRUE(FitKrigingModel(m));
  for (double c : {-0.95, -0.3, 0.0, 0.41, 1.0}) {
    std::vector<long double> r(N);
    for (int i = 0; i < N; ++i) r[i] = corr(k.x[i][0], c);
    const std::vector<long double> rr = LongDoubleSolve(R, r, N);
    long double yh = mu, rRr = 0, oneRr = 0;
    for (int i = 0; i < N; ++i) yh += r[i] * w[i], rRr += r[i] * rr[i], oneRr += rr[i];
    const double s = static_cast<double>(std::sqrt(std::fabs(sigma2 * (1 + 1e-8L - rRr + (1 - oneRr) * (1 - oneRr) / b))));
    double ei = 0, got = 0, yhat = 0;
    PredictKriging(k.x, k.y, {0, c}, true, fit, k.lambda, k.p, k.theta, ei, got, yhat);
    EXPECT_NEAR(yhat, static_cast<double>(yh), 1e-9 * (1 + std::fabs(static_cast<double>(yh)))) << c;
    EXPECT_NEAR(got, s, 1e-9 * (1 + s)) << c;
    EXPECT_EQ(PredictKrigingModel(m, {0, c}, 0), yhat) << c;
    EXPECT_EQ(PredictKrigingModel(m, {0, c}, 1), got) << c;
    EXPECT_EQ(PredictKrigingModel(m, {0, c}, 2), ei) << c;
  }
}

// The correlation kernel against std::pow in long double, over exponents (the Gaussian one, the
// tuner's bounds, below 1 and above 2) and distances from zero through the underflow of the
// correlation; and the kernel follows data changed in place between calls (it keeps a copy).
TEST(Kriging, CorrelationKernelAgreesWithPowAndFollowsTheData) {
  const std::vector<double> distances{0.0, 1e-310, 1e-300, 1e-12, 3e-4, 0.05, 0.5, 0.999, 1.0, 1.7, 6.0, 40.0, 1e3};
  const std::vector<double> exponents{2.0, 1.999, 1.5, 0.7, 1.0, 3.1};
  TDataMatrix x;
  for (double d : distances) x.push_back({0.25 + d, 0.25 - d / 3, -0.5 + d * d});
  const double c[3] = {0.25, 0.25, -0.5};
  auto check = [&](const TDataMatrix &data, const double *w, const double *p) {
    std::vector<double> r(data.size());
    KrigCorrelations(data, c, w, p, 3, r.data());
    for (size_t i = 0; i < data.size(); ++i) {
      // Rounding of a power exp(p ln t) grows with |p ln t|, that of exp(-s) with s: the bound.
      long double s = 0, scale = 1;
      for (int k = 0; k < 3; ++k) {
        const long double t = std::fabs(static_cast<long double>(data[i][k]) - c[k]), v = w[k] * std::pow(t, p[k]);
        s += v;
        scale += v * (1 + (t > 0 ? std::fabs(p[k] * std::log(t)) : 0));
      }
      const double want = static_cast<double>(std::exp(-s));
      EXPECT_NEAR(r[i], want, 2e-15 * want * static_cast<double>(scale + s) + 1e-300)
          << "row " << i << " p " << p[0] << " " << p[1] << " " << p[2];
    }
  };
  for (double a : exponents)
    for (double b : exponents) {
      const double w[3] = {0.3, 2.0, 1e-3}, p[3] = {a, b, a};
      check(x, w, p);
    }
  // The same rows changed in place, then fewer rows and fewer variables: never the old copy.
  const double w[3] = {1.0, 1.0, 1.0}, p[3] = {1.999, 1.999, 1.999};
  check(x, w, p);
  // More rows than the kernel takes in one block, with a partial last block.
  TDataMatrix many;
  for (int i = 0; i < 601; ++i) {
    const double d = 0.004 * i;
    many.push_back({0.25 + d, 0.25 - d / 3, -0.5 + d * d});
  }
  check(many, w, p);
  for (auto &row : x) row[1] += 0.125;
  check(x, w, p);
  x.pop_back();
  check(x, w, p);
  std::vector<double> r(x.size());
  TDataMatrix narrow;
  for (const auto &row : x) narrow.push_back({row[0]});
  KrigCorrelations(narrow, c, w, p, 1, r.data());
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(r[i], std::exp(-std::pow(std::fabs(narrow[i][0] - c[0]), 1.999)), 4e-15);
}

// A fitted record keeps its observations prepared for predictions: copies predict exactly what the
// record predicts from its own data, and once the hyper-parameters change without a new fit the
// prepared observations (made for the old ones) are no longer used.
TEST(Kriging, PreparedObservationsFollowTheRecord) {
  Tinput_structure m = opttest::Model("kriging", 2);
  m.DataIn = TDataMatrix{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.3}, {0.2, 0.8}};
  m.Response = TDataMatrix{{1}, {2}, {0.5}, {3}, {1.7}, {0.9}};
  m.KrigTheta = {0, 0.2, -0.3};
  m.KrigP = {0, 1.7, 1.95};
  m.KrigLambda = -8;
  ASSERT_TRUE(FitKrigingModel(m));
  ASSERT_TRUE(m.KrigKernel);
  const Tinput_structure copy = m;
  Tinput_structure bare = m;
  bare.KrigKernel.reset();
  const TDataVector c{0, 0.35, 0.6};
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(PredictKrigingModel(copy, c, kind), PredictKrigingModel(bare, c, kind)) << kind;
    EXPECT_NE(PredictKrigingModel(copy, c, kind), MissingValue) << kind;
  }
  m.KrigTheta[1] = 1.0;
  bare.KrigTheta[1] = 1.0;
  EXPECT_EQ(PredictKrigingModel(m, c, 0), PredictKrigingModel(bare, c, 0));
  EXPECT_NE(PredictKrigingModel(m, c, 0), PredictKrigingModel(copy, c, 0));
}

// A coded model predicts at the coded point: bounds 0..10, x = 5 is c = 0.
TEST(Kriging, CodedModelPredictsAtTheCodedPoint) {
  Tinput_structure m = opttest::Model("kriging", 1);
  m.DataIn = TDataMatrix{{-1}, {0}, {1}};
  m.Response = TDataMatrix{{3}, {7}, {2}};
  m.KrigTheta = {0, 0};
  m.KrigP = {0, 2};
  m.KrigLambda = -10;
  m.Coded = "1";
  m.LVars = {0, 0};
  m.UVars = {0, 10};
  ASSERT_TRUE(FitKrigingModel(m));
  TOptEngine e;
  EXPECT_NEAR(e.EvaluateModel(m, {}, {0, 5}), 7, 1e-6);
}

// A correlation matrix that is not positive definite and cannot be inverted is a fit error: the
// model predicts Missing, the likelihood is 1e10; never a finite wrong number.
TEST(Kriging, FailedInversionIsAFitError) {
  // Two identical rows without nugget: R is singular.
  TDataMatrix x{{0.5}, {0.5}, {0.1}}, y{{1}, {2}, {3}};
  TKrigingFit fit;
  EXPECT_FALSE(FitKrigingModel(x, y, {0, 0}, {0, 2}, -400, fit));
  EXPECT_EQ(KrigingConcentratedLikelihood(x, y, {0, 0, 2, -400}), 1e10);
  Tinput_structure m = opttest::Model("kriging", 1);
  m.DataIn = x;
  m.Response = y;
  m.KrigTheta = {0, 0};
  m.KrigP = {0, 2};
  m.KrigLambda = -400;
  EXPECT_FALSE(FitKrigingModel(m));
  TOptEngine e;
  EXPECT_EQ(e.EvaluateModel(m, {}, {0, 0.3}), MissingValue);
  // The expected improvement is 0 where the error estimate is not positive.
  EXPECT_EQ(ExpectedImprovement(5, 0), 0);
  EXPECT_EQ(ExpectedImprovement(5, -1), 0);
}

// The expected improvement against 50-digit values (expected_improvement.py) from above the best
// value to far below it: relative 1e-13 (1 + z^2) (z = d / s; the two terms cancel to 1 / z^2 of
// their size), and exactly 0 where the value lies below the normal doubles (the difference of
// two underflowing terms has no correct digit left), never a subnormal remainder.
TEST(Kriging, ExpectedImprovementMatches50DigitValuesAndUnderflowsToZero) {
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("expected_improvement.txt")));
  int rows = 0;
  for (double d, s, want; in >> d >> s >> want; ++rows) {
    const double got = ExpectedImprovement(d, s), z = d / s;
    if (want < std::numeric_limits<double>::min())
      EXPECT_EQ(got, 0.0) << d << " " << s;
    else
      EXPECT_NEAR(got, want, 1e-13 * (1 + z * z) * want) << d << " " << s;
  }
  EXPECT_GT(rows, 0);
  EXPECT_TRUE(in.eof());  // every row read
}

TEST(Kriging, MergeDuplicateRowsModes) {
  for (int mode : {0, 1}) {
    Tinput_structure m;
    m.DataIn = TDataMatrix{{1, 2}, {5, 5}, {1, 2 + 1e-8}, {3, MissingValue}};
    m.Response = TDataMatrix{{1}, {9}, {3}, {4}};
    std::vector<std::string> log;
    MergeDuplicateRows(mode, [&](const std::string &l) { log.push_back(l); }, m);
    ASSERT_EQ(m.DataIn->size(), 2u);
    EXPECT_EQ((*m.Response)[0][0], mode == 0 ? 1 : 2);
    EXPECT_EQ((*m.Response)[1][0], 9);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], mode == 0 ? "Ред 1 и ред 3 имат еднакви променливи, затова ще остане само един от тях"
                                : "Ред 1 и ред 3 имат еднакви променливи, затова ще бъдат осреднени");
  }
  TDataMatrix x{{1}, {MissingValue}, {3}}, y{{1, 7}, {2, 7}, {std::nan(""), 7}};
  RemoveIncompleteRows(x, y);
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(y[0], TDataVector{1});
}

// The tuner searches on a copy and hands back only the hyper-parameters; its result fits the data
// at least as well (likelihood) as the start values.
TEST(Kriging, TunerImprovesTheLikelihoodAndKeepsTheData) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  TDataMatrix x, y;
  for (int i = 0; i < 60; ++i) {
    const double a = u(rng), b = u(rng);
    x.push_back({a, b});
    y.push_back({std::sin(6 * a) + 0.2 * b});
  }
  Tinput_structure t;
  InitKrigingModel(x, y, t);
  ASSERT_EQ(t.NVars, 5);
  EXPECT_EQ(t.VarNames[5], "Lambda");
  const TDataVector start = t.Vars;
  TKrigTuneOptions o;
  o.SubsampleSize = 40;
  o.Generations = 10;
  o.Evaluations = 600;
  o.PopSize = 20;
  std::vector<std::string> log;
  o.Log = [&](const std::string &l) { log.push_back(l); };
  o.Random = [&] { return u(rng); };
  o.Fixed = {false, false, false, true, true, false};  // both p held
  ASSERT_TRUE(TuneKrigingModel(o, t));
  EXPECT_EQ(t.DataIn->size(), 60u);
  EXPECT_EQ(log.front(), "Настройка по 40 наблюдения от общо 60");
  EXPECT_EQ(t.KrigP[1], 1.999);
  EXPECT_EQ(t.KrigP[2], 1.999);
  TDataMatrix sx(x.begin(), x.begin() + 40), sy(y.begin(), y.begin() + 40);
  EXPECT_LT(KrigingConcentratedLikelihood(x, y, t.Vars), KrigingConcentratedLikelihood(x, y, start));
  // A stop request before the searches leaves the start values.
  bool stop = true;
  Tinput_structure t2;
  InitKrigingModel(x, y, t2);
  o.MainStop = &stop;
  TuneKrigingModel(o, t2);
  EXPECT_EQ(t2.KrigLambda, -6);
}

// The tuner works on the inputs scaled to their ranges: on 35 points of a smooth function of two
// inputs at offset + spread u, the tuned model's test error on 200 points is, at every spread from
// 1e-5 to 1e4, that of the model tuned on u itself (the inputs scaled by hand), within 1 %; the
// model's theta in the data's units predicts as the tuned one, and no hint of a high lambda is
// given. (With the bounds of theta on unscaled inputs the model of spread 1e-5 was a constant.)
TEST(Kriging, TunedModelIsTheSameInAnyUnitsOfTheInputs) {
  auto f = [](double a, double b) { return std::sin(4 * a) + std::cos(3 * b) + a * b; };
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  TDataMatrix ux, y, tests;
  for (int i = 0; i < 35; ++i) {
    const double a = u(rng), b = u(rng);
    ux.push_back({a, b});
    y.push_back({f(a, b)});
  }
  for (int i = 0; i < 200; ++i) tests.push_back({0.05 + 0.9 * u(rng), 0.05 + 0.9 * u(rng)});
  // Tunes on x = offset + spread u and returns the root mean square error at the test points.
  auto testError = [&](double spread, double offset, std::vector<std::string> &log) {
    TDataMatrix x;
    for (const auto &r : ux) x.push_back({offset + spread * r[0], offset + spread * r[1]});
    Tinput_structure t;
    InitKrigingModel(x, y, t);
    TKrigTuneOptions o;
    o.Generations = 30;
    o.Evaluations = 1500;
    o.PopSize = 30;
    std::mt19937_64 own(3);
    o.Random = [&] { return std::uniform_real_distribution<double>(0, 1)(own); };
    o.Log = [&](const std::string &l) { log.push_back(l); };
    EXPECT_TRUE(TuneKrigingModel(o, t));
    TKrigingFit fit;
    EXPECT_TRUE(FitKrigingModel(x, y, t.KrigTheta, t.KrigP, t.KrigLambda, fit));
    double sum = 0;
    for (const auto &r : tests) {
      double ei = 0, s = 0, yh = 0;
      PredictKriging(x, y, {0, offset + spread * r[0], offset + spread * r[1]}, true, fit, t.KrigLambda, t.KrigP,
                     t.KrigTheta, ei, s, yh, false);
      sum += (yh - f(r[0], r[1])) * (yh - f(r[0], r[1]));
    }
    return std::sqrt(sum / tests.size());
  };
  std::vector<std::string> log;
  const double reference = testError(1, 0, log);
  ASSERT_LT(reference, 0.05);
  for (double spread : {1e-5, 1e-3, 1.0, 1e4}) {
    for (double offset : {0.0, 3 * spread}) {
      SCOPED_TRACE(std::to_string(spread) + " + " + std::to_string(offset));
      log.clear();
      EXPECT_NEAR(testError(spread, offset, log), reference, 0.01 * reference);
      for (const std::string &l : log) EXPECT_EQ(l.find("Висока стойност на Ламбда"), std::string::npos) << l;
    }
  }
}

// An optimisation run on a kriging model: the GA finds the minimum of the surrogate of a bowl.
TEST(Kriging, OptimisationOfAKrigingModel) {
  Tinput_structure m = opttest::Model("kriging", 2);
  TDataMatrix x, y;
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 6; ++j) {
      const double a = i / 3.0 - 1, b = j / 3.0 - 1;
      x.push_back({a, b});
      y.push_back({(a - 0.3) * (a - 0.3) + (b + 0.2) * (b + 0.2)});
    }
  m.DataIn = x;
  m.Response = y;
  m.KrigTheta = {0, 0, 0};
  m.KrigP = {0, 2, 2};
  m.KrigLambda = -8;
  ASSERT_TRUE(FitKrigingModel(m));
  TOptEngine e;
  e.ObjectiveModels = {m};
  TOptStruct job = opttest::Job(2, -1, 1, 0, omGA, 2000);
  job.ga_popsize = 40;
  job.ga_gen = 50;
  job.GaSeed = 0.3;
  e.Optimize(job);
  ASSERT_EQ(job.BestPoint.size(), 3u);
  EXPECT_NEAR(job.BestPoint[1], 0.3, 0.05);
  EXPECT_NEAR(job.BestPoint[2], -0.2, 0.05);
  EXPECT_NEAR(job.BestObjective, 0, 1e-3);
}

// ---- Radial-basis models ------------------------------------------------------------------------

namespace {

// 1 / spread of each input over x (1 for a constant input): the scaling of the radial-basis models.
std::vector<double> RangeUnits(const TDataMatrix &x) {
  std::vector<double> units(x[0].size(), 1.0);
  for (size_t k = 0; k < units.size(); ++k) {
    double lo = x[0][k], hi = lo;
    for (const auto &row : x) lo = std::min(lo, row[k]), hi = std::max(hi, row[k]);
    if (hi > lo) units[k] = 1 / (hi - lo);
  }
  return units;
}

// The kernel matrix K + 10^lambda I of the rows of x in extended precision, distances taken in the
// given units of each input.
std::vector<long double> ScaledGram(const TDataMatrix &x, TRbfKernel kernel, double lambda, double sigma,
                                    const std::vector<double> &units) {
  const int n = static_cast<int>(x.size());
  std::vector<long double> a(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (size_t k = 0; k < x[i].size(); ++k) s += std::pow((x[i][k] - x[j][k]) * units[k], 2);
      a[static_cast<size_t>(i) * n + j] = RbfKernel(kernel, sigma, std::sqrt(s)) + (i == j ? std::pow(10.0, lambda) : 0);
    }
  return a;
}

}  // namespace

// A multiquadric model of 1000 points in three inputs with sigma 0.5: its kernel matrix is ill
// conditioned (reciprocal condition 3.8e-14) but not singular, and the pivoted factorisation fits
// it; the predictions agree with scipy's RBFInterpolator and a direct LU solve
// (data/rbf_multiquadric_1000.py; the two agree within 2e-11; tolerance 1e-8), and the model
// reproduces its data.
TEST(Rbf, MultiquadricOfAThousandPointsMatchesScipy) {
  Tinput_structure m = opttest::Model("rbf_multiquadratic", 3);
  TDataMatrix x, y;
  const double a[] = {std::sqrt(2.0), std::sqrt(3.0), std::sqrt(5.0)};
  for (int i = 1; i <= 1000; ++i) {
    TDataVector row;
    for (double ak : a) row.push_back(std::fmod(i * ak, 1.0));
    x.push_back(row);
    y.push_back({std::sin(3 * row[0]) + row[1] * row[1] - row[2]});
  }
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -15;
  m.RbfSigma = 0.5;
  ASSERT_TRUE(FitRbfModel(m));
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("rbf_multiquadric_1000.txt")));
  std::string line, key;
  int queries = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    ls >> key;
    if (key != "query") continue;
    double c1, c2, c3, scipy, direct;
    ls >> c1 >> c2 >> c3 >> scipy >> direct;
    const double p = PredictRbfModel(m, {0, c1, c2, c3}, 0);
    EXPECT_NEAR(p, scipy, 1e-8) << c1 << " " << c2 << " " << c3;
    EXPECT_NEAR(p, direct, 1e-8);
    ++queries;
  }
  EXPECT_EQ(queries, 6);
  for (int i : {0, 1, 499, 998, 999}) EXPECT_NEAR(PredictRbfModel(m, {0, x[i][0], x[i][1], x[i][2]}, 0), y[i][0], 1e-8) << i;
}

TEST(Rbf, MatchesScipyAndTheRefitCrossValidation) {
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("rbf_oracle.txt")));
  std::string line, key;
  TDataMatrix x, y;
  Tinput_structure m;
  int models = 0, queries = 0;
  TOptEngine e;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    ls >> key;
    if (key == "row") {
      double a, b, v;
      ls >> a >> b >> v;
      x.push_back({a, b});
      y.push_back({v});
    } else if (key == "model") {
      std::string kind;
      double lambda, sigma, cv;
      ls >> kind >> lambda >> sigma >> cv;
      m = opttest::Model(kind, 2);
      m.DataIn = x;
      m.Response = y;
      m.RbfLambda = lambda;
      m.RbfSigma = sigma;
      ASSERT_TRUE(FitRbfModel(m)) << kind;
      // Nothing was searched, so the fit computed no error; the cross-validation gives it.
      EXPECT_TRUE(IsMissing(m.RbfError)) << kind;
      std::vector<double> w, g;
      EXPECT_NEAR(RbfCrossValidationError(x, y, RbfKernelOf(kind), 1, w, g, lambda, sigma), cv, 1e-6 * cv) << kind;
      ++models;
    } else if (key == "query") {
      double a, b, v;
      ls >> a >> b >> v;
      EXPECT_NEAR(e.EvaluateModel(m, {}, {0, a, b}), v, 1e-7 * (1 + std::fabs(v))) << m.ModelType;
      ++queries;
    } else if (key == "sigmas") {
      const std::vector<double> s = RbfSigmaCandidates();
      ASSERT_EQ(s.size(), 59u);
      for (double v : s) {
        double o;
        ls >> o;
        EXPECT_NEAR(v, o, 1e-12 * o);
      }
    }
  }
  EXPECT_EQ(models, 4);
  EXPECT_EQ(queries, 20);
}

// A smooth response on 30 scattered points with the gaussian kernel: the widest kernels with the
// smallest ridges make a kernel matrix singular to working precision, whose inverse (and the
// fold residuals drawn from it) are noise. The search must not choose such a setting: the error
// it reports equals the error of models refitted without each fold, and a setting fixed in that
// range is a failed fit (Missing), never a finite wrong prediction.
TEST(Rbf, SearchKeepsToKernelMatricesThatCanBeInverted) {
  TDataMatrix x, y;
  for (int i = 0; i < 30; ++i) {
    const double a = std::fmod(0.5 + i * 0.6180339887, 1.0) * 2 - 1, b = std::fmod(0.25 + i * 0.7548776662, 1.0) * 2 - 1;
    const double x1 = 2.5 + 7.5 * a, x2 = 7.5 + 7.5 * b;  // natural units of a [-5, 10] x [0, 15] box
    const double t = x2 - 5.1 / (4 * M_PI * M_PI) * x1 * x1 + 5 / M_PI * x1 - 6;
    x.push_back({a, b});
    y.push_back({t * t + 10 * (1 - 1 / (8 * M_PI)) * std::cos(x1) + 10});
  }
  Tinput_structure m = opttest::Model("rbf_gaussian", 2);
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = m.RbfSigma = MissingValue;
  ASSERT_TRUE(FitRbfModel(m));
  // Each fold model refitted on the other rows, in the units of the whole data's ranges (those of
  // the model the search judges), by an extended-precision solve.
  const std::vector<double> units = RangeUnits(x);
  double refit = 0;
  for (const auto &[first, last] : RbfFolds(30)) {
    TDataMatrix xr;
    std::vector<long double> yr;
    for (int i = 0; i < 30; ++i)
      if (i < first || i >= last) xr.push_back(x[i]), yr.push_back(y[i][0]);
    const int n = static_cast<int>(xr.size());
    const std::vector<long double> w =
        LongDoubleSolve(ScaledGram(xr, TRbfKernel::Gaussian, m.RbfLambda, m.RbfSigma, units), yr, n);
    double sum = 0;
    for (int i = first; i < last; ++i) {
      long double p = 0;
      for (int j = 0; j < n; ++j) {
        double d = 0;
        for (int k = 0; k < 2; ++k) d += std::pow((x[i][k] - xr[j][k]) * units[k], 2);
        p += RbfKernel(TRbfKernel::Gaussian, m.RbfSigma, std::sqrt(d)) * w[j];
      }
      const double r = y[i][0] - static_cast<double>(p);
      sum += r * r;
    }
    refit += sum / (last - first);
  }
  EXPECT_NEAR(m.RbfError, refit, 1e-4 * refit) << "lambda " << m.RbfLambda << " sigma " << m.RbfSigma;
  // (K + 10^lambda I) W = Y: the residual at each observation is 10^lambda times its weight.
  TOptEngine e;
  const double ridge = std::pow(10.0, m.RbfLambda);
  for (int i = 0; i < 30; ++i)
    EXPECT_NEAR(y[i][0] - e.EvaluateModel(m, {}, {0, x[i][0], x[i][1]}), ridge * (*m.FitMatrix)[i][0], 1e-4 * (1 + std::fabs(y[i][0]))) << i;

  m.RbfLambda = -15;
  m.RbfSigma = 60;
  EXPECT_FALSE(FitRbfModel(m));
  EXPECT_TRUE(IsMissing(e.EvaluateModel(m, {}, {0, 0.2, 0.3})));
}

// The weights come from a factorisation of the kernel matrix; the predictions are those of the
// weights drawn from its inverse (as the fit formed them before), for every kernel, and the inverse
// is kept only for the kinds whose error estimate needs it.
TEST(Rbf, FactorisedWeightsPredictAsTheInverseDoes) {
  TDataMatrix x, y;
  for (int i = 0; i < 60; ++i) {
    const double a = std::fmod(0.3 + i * 0.6180339887, 1.0) * 2 - 1, b = std::fmod(0.1 + i * 0.7548776662, 1.0) * 2 - 1;
    const double c = std::fmod(0.7 + i * 0.5698402910, 1.0) * 2 - 1;
    x.push_back({a, b, c});
    y.push_back({std::exp(a) * std::cos(2 * b) + c * c});
  }
  struct Case { const char *type; double lambda, sigma; };
  const Case cases[] = {{"rbf_linear", -8, 1},          {"rbf_cubic", -8, 1},
                        {"rbf_thinplate", -8, 1},       {"rbf_gaussian", -6, 0.8},
                        {"rbf_multiquadratic", -8, 0.5}, {"rbf_invmultiquadratic", -6, 0.7},
                        {"rbf_cubic_mse", -8, 1}};
  TOptEngine e;
  for (const Case &c : cases) {
    Tinput_structure m = opttest::Model(c.type, 3);
    m.DataIn = x;
    m.Response = y;
    m.RbfLambda = c.lambda;
    m.RbfSigma = c.sigma;
    ASSERT_TRUE(FitRbfModel(m)) << c.type;
    EXPECT_EQ(m.RbfAux.has_value(), RbfKindNeedsInverse(c.type)) << c.type;
    const TRbfKernel kernel = RbfKernelOf(c.type);
    std::vector<double> g, w;
    ASSERT_TRUE(BuildRbfGramInverse(x, kernel, c.lambda, c.sigma, g)) << c.type;
    ASSERT_TRUE(SolveRbfWeights(x, y, kernel, c.lambda, c.sigma, w, g)) << c.type;
    for (int q = 0; q < 15; ++q) {
      const TDataVector point{0, -0.9 + 0.12 * q, 0.8 - 0.1 * q, 0.05 * q - 0.3};
      const double reference = PredictRbf(x, point, w, c.sigma, kernel);
      const double got = RbfKindNeedsInverse(c.type) ? PredictRbfModel(m, point, 0) : e.EvaluateModel(m, {}, point);
      EXPECT_NEAR(got, reference, 1e-9 * (1 + std::fabs(reference))) << c.type << " at query " << q;
    }
    if (RbfKindNeedsInverse(c.type)) {
      double ei = 0, s = 0;
      PredictRbfWithError(x, y, {0, 0.1, 0.2, 0.3}, w, true, c.sigma, g, kernel, ei, s);
      EXPECT_NEAR(e.EvaluateModel(m, {}, {0, 0.1, 0.2, 0.3}), s, 1e-9) << c.type;
    }
  }
}

// The weights of the blocked factorisations (Cholesky for the definite kernels, LU for the others)
// against a plain Gaussian elimination with partial pivoting in extended precision on the same
// kernel matrix, for every kernel, at sizes on both sides of the panel width (64) and of the tile
// (4 x 8), in 1 to 10 dimensions: within 1e-8 of the largest weight (the kernel matrices here are
// conditioned to 1e8 at most). A matrix with two equal rows (duplicate points, ridge 1e-15) is
// refused for every kernel, the definite ones included (their Cholesky factorisation meets a
// pivot of rounding size or the condition estimate refuses it).
TEST(Rbf, FactorisedWeightsAgreeWithAnExtendedPrecisionSolve) {
  auto reference = [](const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, double lambda, double sigma) {
    const int n = static_cast<int>(x.size());
    std::vector<long double> b(n);
    for (int i = 0; i < n; ++i) b[i] = y[i][0];
    return LongDoubleSolve(ScaledGram(x, kernel, lambda, sigma, RangeUnits(x)), std::move(b), n);
  };
  struct Case { TRbfKernel kernel; double lambda, sigma; };
  const Case cases[] = {{TRbfKernel::Gaussian, -6, 1},     {TRbfKernel::InvMultiquadric, -6, 0.8},
                        {TRbfKernel::Cubic, -8, 1},        {TRbfKernel::Multiquadric, -8, 0.7},
                        {TRbfKernel::Linear, -8, 1},       {TRbfKernel::ThinPlate, -8, 1}};
  std::mt19937_64 rng(5001);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1, 2, 5, 63, 64, 65, 131, 200}) {
    const int dims = 1 + static_cast<int>(rng() % 10);
    TDataMatrix x(n, TDataVector(dims)), y(n, TDataVector(1));
    for (int i = 0; i < n; ++i) {
      for (double &v : x[i]) v = u(rng);
      y[i][0] = std::sin(3 * x[i][0]) + u(rng);
    }
    for (const Case &c : cases) {
      const std::string at = "kernel " + std::to_string(static_cast<int>(c.kernel)) + " n " + std::to_string(n) +
                             " dims " + std::to_string(dims);
      std::vector<double> w, g;
      ASSERT_TRUE(SolveRbfWeights(x, y, c.kernel, c.lambda, c.sigma, w, g)) << at;
      const std::vector<long double> r = reference(x, y, c.kernel, c.lambda, c.sigma);
      long double largest = 0;
      for (long double v : r) largest = std::max(largest, std::fabs(v));
      for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], r[i], 1e-8L * largest) << at << " weight " << i;
      if (n < 3) continue;
      TDataMatrix xd = x;
      xd[n - 1] = xd[0];
      EXPECT_FALSE(SolveRbfWeights(xd, y, c.kernel, -15, c.sigma, w, g)) << at << " duplicate point";
      EXPECT_TRUE(w.empty()) << at;
    }
  }
}

TEST(Rbf, KernelsFoldsAndCandidates) {
  EXPECT_EQ(RbfKernel("rbf_thinplate", 1, 0), 0);
  EXPECT_EQ(RbfKernel("RBF_CUBIC_EI", 1, 2), 8);
  EXPECT_EQ(RbfKernelOf("rbf_cubic_mse"), TRbfKernel::Cubic);
  EXPECT_EQ(RbfKernelOf("rbf_invmultiquadratic"), TRbfKernel::InvMultiquadric);
  using F = std::vector<std::pair<int, int>>;
  EXPECT_EQ(RbfFolds(5), (F{{0, 2}, {2, 4}, {4, 5}}));
  EXPECT_EQ(RbfFolds(13), (F{{0, 4}, {4, 8}, {8, 12}, {12, 13}}));
  EXPECT_EQ(RbfFolds(50).size(), 10u);
  EXPECT_EQ(RbfFolds(50)[9], (std::pair<int, int>{45, 50}));
  EXPECT_EQ(RbfFolds(1).size(), 0u);
  EXPECT_EQ(RbfLambdaCandidates().size(), 28u);
}

TEST(Rbf, ErrorEstimateAtObservedPoints) {
  TDataMatrix x{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}}, y{{1}, {2}, {3}, {4}, {2.5}};
  for (const char *type : {"rbf_gaussian_mse", "rbf_cubic_mse"}) {
    Tinput_structure m = opttest::Model(type, 2);
    m.DataIn = x;
    m.Response = y;
    m.RbfLambda = -12;
    m.RbfSigma = 0.5;
    ASSERT_TRUE(FitRbfModel(m));
    const double s = PredictRbfModel(m, {0, 1, 0}, 1);
    if (std::string(type) == "rbf_gaussian_mse") EXPECT_NEAR(s, 0, 1e-4);
    else EXPECT_NEAR(s, 1, 1e-4);
  }
}

// Searches: lambda given and sigma missing ends on a grid value; both missing search both, poll the
// stop flag and report progress; a failed fit predicts Missing.
TEST(Rbf, GridSearchesAndFailures) {
  TDataMatrix x, y;
  for (int i = 0; i < 12; ++i) {
    x.push_back({i / 11.0});
    y.push_back({std::sin(4 * x.back()[0])});
  }
  Tinput_structure m = opttest::Model("rbf_gaussian", 1);
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -8;
  int last = 0, maximum = 0;
  TRbfSearchServices sv;
  sv.Progress = [&](int p, int mx) { last = p, maximum = mx; };
  ASSERT_TRUE(FitRbfModel(m, sv));
  const auto sig = RbfSigmaCandidates();
  EXPECT_NE(std::find(sig.begin(), sig.end(), m.RbfSigma), sig.end());
  EXPECT_EQ(last, 59);
  Tinput_structure both = m;
  both.RbfLambda = MissingValue;
  both.RbfSigma = MissingValue;
  int polls = 0;
  sv.Stopped = [&] { return ++polls > 100; };
  ASSERT_TRUE(FitRbfModel(both, sv));
  EXPECT_EQ(maximum, 28 * 59);
  EXPECT_LE(last, 101);
  EXPECT_FALSE(IsMissing(both.RbfLambda));
  // Singular kernel matrix (repeated rows, no ridge): no weights, Missing predictions.
  Tinput_structure bad = opttest::Model("rbf_linear", 1);
  bad.DataIn = TDataMatrix{{1}, {1}, {2}};
  bad.Response = TDataMatrix{{1}, {2}, {3}};
  bad.RbfLambda = -400;
  bad.RbfSigma = 1;
  EXPECT_FALSE(FitRbfModel(bad));
  TOptEngine e;
  EXPECT_EQ(e.EvaluateModel(bad, {}, {0, 1.5}), MissingValue);
}

// ---- Models under input noise -------------------------------------------------------------------

namespace {

// y = 1 + 2x + 3x^2, coded "1" on -1..1, and a noise model of the given kind and method.
std::vector<Tinput_structure> NoiseList() {
  Tinput_structure base = opttest::Model("regression", 1);
  base.Coded = "1";
  base.LVars = {0, -1};
  base.UVars = {0, 1};
  base.Terms = {TMaskVector(7, 0), TMaskVector(7, 0), TMaskVector{0, 1, 0, 0, 0, 0, 0}, TMaskVector{0, 1, 1, 0, 0, 0, 0}};
  base.Coefficients = {0, 1, 2, 3};
  return {base};
}

Tinput_structure Noise(const std::string &kind, const std::string &method) {
  Tinput_structure n = opttest::Model(kind, 1);
  n.StatModelRefs = 1;
  n.StatStdevType = method;
  n.StatStdev = {0, 0.1};
  n.StatPercentage = {0, 0};
  n.StatMu3 = {0, 0};
  n.StatMu4 = {0, 0};
  n.RangeFactor = 100;
  return n;
}

}  // namespace

TEST(NoiseModels, WorkedExample) {
  TOptEngine e;
  const auto list = NoiseList();
  struct Case { const char *method; double mean, variance; };
  for (const Case &c : {Case{"analytical", 1.03, 0.0418}, Case{"taylor1", 1.0, 0.042436}, Case{"taylor2", 1.03, 0.044236}}) {
    EXPECT_NEAR(e.EvaluateModel(Noise("mean", c.method), list, {0, 0}), c.mean, 1e-9) << c.method;
    EXPECT_NEAR(e.EvaluateModel(Noise("variance", c.method), list, {0, 0}), c.variance, 1e-9) << c.method;
    EXPECT_NEAR(e.EvaluateModel(Noise("stdev", c.method), list, {0, 0}), std::sqrt(c.variance), 1e-9) << c.method;
  }
  // Without noise the closed form gives the external variance only.
  Tinput_structure quiet = Noise("variance", "analytical");
  quiet.StatStdev = {0, 0};
  quiet.ExternalVariance = 0.5;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(quiet, list, {0, 0.3}), 0.5);
  // Failures: no model list (0 and the message), no base (0), unknown distribution (Missing).
  std::vector<std::string> log;
  e.LogView = [&](const std::string &l) { log.push_back(l); };
  EXPECT_EQ(e.EvaluateModel(Noise("mean", "analytical"), {}, {0, 0}), 0);
  EXPECT_EQ(log.back(), "*** Неправилно зададен статистически модел");
  Tinput_structure nobase = Noise("mean", "analytical");
  nobase.StatModelRefs = 0;
  EXPECT_EQ(e.EvaluateModel(nobase, list, {0, 0}), 0);
  Tinput_structure odd = Noise("mean", "simulation");
  odd.StatDistribution = {"", "weibull"};
  EXPECT_EQ(e.EvaluateModel(odd, list, {0, 0}), MissingValue);
}

// The simulation against the exact moments (normal noise of sd 0.1 in x: mean 1.03, variance
// 4 * 0.01 + 2 * 9 * 1e-4 = 0.0418) and against a 10^6-draw Monte-Carlo of the same model; the
// default size (300) applies when none is set.
TEST(NoiseModels, SimulationAgreesWithMonteCarlo) {
  TOptEngine e;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  e.SystemRandom = [&] { return u(rng); };
  const auto list = NoiseList();
  Tinput_structure mean = Noise("mean", "simulation"), var = Noise("variance", "simulation");
  for (auto *n : {&mean, &var}) {
    n->StatDistribution = {"", "normal"};
    n->StatSize = 1000000;
  }
  // "stat-stdev" 0.1 is a fraction of the half range (1): sd 0.1.
  EXPECT_NEAR(e.EvaluateModel(mean, list, {0, 0}), 1.03, 0.001);
  EXPECT_NEAR(e.EvaluateModel(var, list, {0, 0}), 0.0418, 0.0004);
  int calls = 0;
  e.RegisterModelKind("counted", [&](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                     const TDataVector &x, const TDataVector &) { ++calls; return x[1]; });
  std::vector<Tinput_structure> counted{opttest::Model("counted", 1)};
  Tinput_structure uni = Noise("mean", "simulation");
  uni.StatDistribution = {"", "uniform"};
  uni.StatPercentage = {0, 10};
  uni.StatSize = 0;
  const double m = e.EvaluateModel(uni, counted, {0, 2});
  EXPECT_EQ(calls, 300);
  EXPECT_NEAR(m, 2, 0.03);
}

namespace {

// A quadratic y = a0 + Σ a_k x_k + Σ_{j<=k} a_jk x_j x_k in two variables as a "regression" model
// coded about centres m_k with scales s_k (x = m + s c): its coefficients in c by expansion.
// coding: "2" natural (m = 0, s = 1), "1" with the bounds as the coding, "3" standardised.
struct TQuadratic {
  double a0, a[3], aa[3][3];  // aa[j][k], j <= k, from 1
};

Tinput_structure CodedQuadratic(const TQuadratic &q, const std::string &coding, const TDataVector &lower,
                                const TDataVector &upper, const TDataVector &mean, const TDataVector &sd) {
  double m[3] = {0, 0, 0}, sc[3] = {0, 1, 1};
  for (int k = 1; k <= 2; ++k) {
    if (coding == "1") m[k] = (lower[k] + upper[k]) / 2, sc[k] = (upper[k] - lower[k]) / 2;
    if (coding == "3") m[k] = mean[k], sc[k] = sd[k];
  }
  // y(m + s c): constant, linear and quadratic coefficients in c.
  double b0 = q.a0, b[3] = {0, 0, 0}, bb[3][3] = {};
  for (int k = 1; k <= 2; ++k) {
    b0 += q.a[k] * m[k];
    b[k] += q.a[k] * sc[k];
  }
  for (int j = 1; j <= 2; ++j)
    for (int k = j; k <= 2; ++k) {
      const double a = q.aa[j][k];
      b0 += a * m[j] * m[k];
      b[j] += a * sc[j] * m[k];
      b[k] += a * m[j] * sc[k];
      bb[j][k] += a * sc[j] * sc[k];
    }
  Tinput_structure base = opttest::Model("regression", 2);
  base.Coded = coding;
  base.LVars = lower;
  base.UVars = upper;
  base.MeanVars = mean;
  base.StdevVars = sd;
  base.Terms = {TMaskVector(7, 0), TMaskVector(7, 0), TMaskVector{0, 1, 0, 0, 0, 0, 0}, TMaskVector{0, 2, 0, 0, 0, 0, 0},
                TMaskVector{0, 1, 1, 0, 0, 0, 0}, TMaskVector{0, 1, 2, 0, 0, 0, 0}, TMaskVector{0, 2, 2, 0, 0, 0, 0}};
  base.Coefficients = {0, b0, b[1], b[2], bb[1][1], bb[1][2], bb[2][2]};
  return base;
}

} // namespace

// The noise level of a percentage and the Taylor steps are natural lengths: each method converts
// them into the base model's coding, so the same model in natural units, coded "1" (by its
// bounds) and coded "3" (standardised) has the same mean and standard deviation under the same
// noise. y = 5 + 2c with c = (x - 100)/10 (= -15 + 0.2x), 5 % noise and the range factor 1/3 at
// x = 100 has the standard deviation 0.2 · 5/3 = 1/3 by every method; a quadratic in two
// variables with an interaction has, under the closed form, the exact moments of normal noise
// (mean f + Σ a_kk s_k², variance Σ g_k² s_k² + 2 Σ a_kk² s_k⁴ + Σ a_12² s_1² s_2²), and under the
// Taylor methods the same forward differences in every coding.
TEST(NoiseModels, EveryCodingGivesTheSameMoments) {
  SetNoiseTaylorDifStepsSource({});
  TOptEngine e;
  const TDataVector lower{0, 80, 1}, upper{0, 120, 3}, mean{0, 100, 2}, sd{0, 10, 0.5};
  auto noise = [](const std::string &kind, const std::string &method, int n) {
    Tinput_structure z = opttest::Model(kind, n);
    z.StatModelRefs = 1;
    z.StatStdevType = method;
    z.StatStdev.assign(n + 1, 0);
    z.StatPercentage.assign(n + 1, 5);
    z.StatMu3.assign(n + 1, 0);
    z.StatMu4.assign(n + 1, 0);
    z.RangeFactor = 1.0 / 3;
    return z;
  };
  const TQuadratic line{-15, {0, 0.2, 0}, {}};
  const TQuadratic bowl{3, {0, 0.4, -2}, {{}, {0, 0.002, 0.03}, {0, 0, 1.5}}};
  const TDataVector at{0, 100, 2.4};
  // The exact moments of the bowl at (100, 2.4) under normal noise of 5/3 % · x.
  const double s1 = 5.0 / 3 / 100 * at[1], s2 = 5.0 / 3 / 100 * at[2];
  const double g1 = 0.4 + 2 * 0.002 * at[1] + 0.03 * at[2], g2 = -2 + 2 * 1.5 * at[2] + 0.03 * at[1];
  const double f = 3 + 0.4 * at[1] - 2 * at[2] + 0.002 * at[1] * at[1] + 0.03 * at[1] * at[2] + 1.5 * at[2] * at[2];
  const double exactMean = f + 0.002 * s1 * s1 + 1.5 * s2 * s2;
  const double exactVar = g1 * g1 * s1 * s1 + g2 * g2 * s2 * s2 + 2 * 0.002 * 0.002 * std::pow(s1, 4) +
                          2 * 1.5 * 1.5 * std::pow(s2, 4) + 0.03 * 0.03 * s1 * s1 * s2 * s2;
  for (const char *method : {"analytical", "taylor1", "taylor2"}) {
    double bowlMean[3], bowlSd[3];
    int i = 0;
    for (const char *coding : {"2", "1", "3"}) {
      SCOPED_TRACE(std::string(method) + ", coded " + coding);
      const std::vector<Tinput_structure> lineList{CodedQuadratic(line, coding, lower, upper, mean, sd)};
      EXPECT_NEAR(e.EvaluateModel(noise("stdev", method, 2), lineList, {0, 100, 2}), 1.0 / 3, 1e-9);
      const std::vector<Tinput_structure> bowlList{CodedQuadratic(bowl, coding, lower, upper, mean, sd)};
      bowlMean[i] = e.EvaluateModel(noise("mean", method, 2), bowlList, at);
      bowlSd[i] = e.EvaluateModel(noise("stdev", method, 2), bowlList, at);
      if (std::string(method) == "analytical") {
        EXPECT_NEAR(bowlMean[i], exactMean, 1e-10 * std::fabs(exactMean));
        EXPECT_NEAR(bowlSd[i], std::sqrt(exactVar), 1e-10 * std::sqrt(exactVar));
      }
      EXPECT_NEAR(bowlMean[i], bowlMean[0], 1e-9 * std::fabs(bowlMean[0]));
      EXPECT_NEAR(bowlSd[i], bowlSd[0], 1e-9 * bowlSd[0]);
      ++i;
    }
  }
}

// The leave-one-out check from one factorisation equals refitting without each row: a well
// conditioned set, the clustered set with the nugget 1e-10 and a set whose R is not positive definite.
TEST(Kriging, LeaveOneOutEqualsRefits) {
  for (const KrigCase &k : {ReadKrigingOracle()[1], ReadKrigingOracle("krig_cluster_oracle.txt").at(0), IndefiniteCase()}) {
  SCOPED_TRACE(k.x.size());
  std::vector<TKrigLooRow> rows;
  ASSERT_TRUE(KrigingLeaveOneOut(k.x, k.y, k.theta, k.p, k.lambda, true, rows));
  ASSERT_EQ(rows.size(), k.x.size());
  for (size_t i = 0; i < k.x.size(); ++i) {
    TDataMatrix xi, yi;
    for (size_t j = 0; j < k.x.size(); ++j)
      if (j != i) xi.push_back(k.x[j]), yi.push_back(k.y[j]);
    TKrigingFit f;
    ASSERT_TRUE(FitKrigingModel(xi, yi, k.theta, k.p, k.lambda, f));
    TDataVector c{0};
    c.insert(c.end(), k.x[i].begin(), k.x[i].end());
    double ei, s, p;
    PredictKriging(xi, yi, c, true, f, k.lambda, k.p, k.theta, ei, s, p);
    EXPECT_NEAR(rows[i].Prediction, p, 1e-8 * (1 + std::fabs(p)));
    EXPECT_NEAR(rows[i].Error, s, 1e-6 * (1 + s));
    EXPECT_NEAR(rows[i].Improvement, ei, 1e-6 * (1 + ei));
  }
  }
}

// Robust design: the variance of y = 1 + 2x + 3x^2 under noise of sd 0.1 is smallest where the
// slope vanishes (x = -1/3); a search over the noise model finds it.
TEST(NoiseModels, OptimisingTheVarianceFindsTheFlatPoint) {
  TOptEngine e;
  e.AllModels = NoiseList();
  e.ObjectiveModels = {Noise("variance", "analytical")};
  TOptStruct job = opttest::Job(1, -1, 1, 0.5, omSIMPLEX, 400);
  e.Optimize(job);
  ASSERT_EQ(job.BestPoint.size(), 2u);
  EXPECT_NEAR(job.BestPoint[1], -1.0 / 3, 0.01);
  EXPECT_NEAR(job.BestObjective, 0.0018, 1e-5);  // only the square term's share remains
}
