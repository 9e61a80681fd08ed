#include "CurveFit.h"

#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using oxtest::Lre;

// The data set of data/curvefit_numpy.py.
const std::vector<double> kX = {0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.5, 8.0, 10.0};
const std::vector<double> kY = {2.1, 2.9, 3.8, 4.2, 5.6, 6.1, 7.3, 8.0, 9.4, 10.9};

TCurveFit Filled(const std::vector<double> &x, const std::vector<double> &y) {
  TCurveFit f;
  for (size_t i = 0; i < x.size(); ++i) f.AddPoint(x[i], y[i]);
  return f;
}

using Fit3 = std::function<void(const TCurveFit &, double &, double &, double &)>;
using Fit4 = std::function<void(const TCurveFit &, double &, double &, double &, double &)>;

struct TransformedCase {
  const char *name;
  Fit4 fit;
  std::vector<double> expected;  // outputs in order
};

Fit4 Three(void (TCurveFit::*m)(double &, double &, double &) const) {
  return [m](const TCurveFit &f, double &a, double &b, double &r2, double &) { (f.*m)(a, b, r2); };
}

// The power curve without a centre.
const Fit4 kPower = [](const TCurveFit &f, double &a, double &b, double &r2, double &) { f.CalcPowerFit(a, b, r2); };

// Expected: data/curvefit_numpy.py (numpy.polyfit on the transformed data; numpy.linalg.lstsq for
// Hoerl), relative tolerance 1e-12. CalcLinFit returns (k, d), numpy prints (d, k).
TEST(TCurveFit, TransformedFitsMatchLeastSquaresOnTransformedData) {
  const TCurveFit f = Filled(kX, kY);
  const TransformedCase cases[] = {
      {"Lin", Three(&TCurveFit::CalcLinFit), {0.89270691068014185, 2.3252663206774082, 0.98139984845630446}},
      {"ReciLin", Three(&TCurveFit::CalcReciLinFit), {0.34430330814712251, -0.031762497158590704, 0.69437782050854269}},
      {"Hyperbol", Three(&TCurveFit::CalcHyperbolFit), {8.0899929909659427, -3.8657392829386148, 0.62688283134291267}},
      {"ReciHyperbol", Three(&TCurveFit::CalcReciHyperbolFit), {0.10498157291472905, 0.2017460608177768, 0.95426666044794684}},
      {"Log", Three(&TCurveFit::CalcLogFit), {2.9446802834033265, 2.8690937693210428, 0.93147022345267383}},
      {"ReciLog", Three(&TCurveFit::CalcReciLogFit), {0.34457877769229178, -0.12283268865284745, 0.95421398371077093}},
      {"Power", kPower, {2.9803962086671616, 0.54716503115008752, 0.99640754197177483}},
      {"Gauss", [](const TCurveFit &c, double &a, double &b, double &w, double &r2) { c.CalcGaussFit(a, b, w, r2); },
       {10.238001677052354, 9.1790423239122401, 53.347534228271478, 0.96710601078692859}},
      {"Hoerl", [](const TCurveFit &c, double &a, double &b, double &g, double &r2) { c.CalcHoerlFit(a, b, g, r2); },
       {2.9489333770245665, 1.0124300397542616, 0.50936016373651605, 0.99717838487019617}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    double out[4] = {-1, -1, -1, -1};
    c.fit(f, out[0], out[1], out[2], out[3]);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_REL(out[i], c.expected[i], 1e-12) << "output " << i;
  }
}

// The data of data/make_curvefit_offsets.py: x far from 0 against its spread, y a trend with a
// bump rounded to 4 decimals as Python's round does (the correctly rounded decimal text).
void FarFromZero(const std::string &set, std::vector<double> &x, std::vector<double> &y) {
  x.clear();
  y.clear();
  for (int i = 0; i < 48; ++i) {
    x.push_back(set == "stamps" ? 1700000000.0 + 150 * i : set == "dates" ? 45000.0 + i / 16.0 : 299.5 + i / 64.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.4f",
                  20 + 0.1 * i + 5 * std::exp(-((i - 30) / 10.0) * ((i - 30) / 10.0)) + 0.05 * std::sin(7 * i));
    y.push_back(std::strtod(text, nullptr));
  }
}

// The closed-form fits over time stamps (1.7e9 +- 3600 s), serial dates and kelvin against least
// squares on the transformed data in 60 digits (data/make_curvefit_offsets.py): coefficients to a
// relative 1e-10, r2 to 1e-10. Over raw sums, n sum t^2 - (sum t)^2 cancelled (t / spread)^2 of
// their digits: 2e-9 of the slope over the stamps, 3e-6 with ln x.
TEST(TCurveFit, TransformedFitsKeepTheirDigitsFarFromZero) {
  const std::map<std::string, Fit4> fits = {
      {"Lin", Three(&TCurveFit::CalcLinFit)},          {"ReciLin", Three(&TCurveFit::CalcReciLinFit)},
      {"Hyperbol", Three(&TCurveFit::CalcHyperbolFit)}, {"ReciHyperbol", Three(&TCurveFit::CalcReciHyperbolFit)},
      {"Log", Three(&TCurveFit::CalcLogFit)},          {"ReciLog", Three(&TCurveFit::CalcReciLogFit)}};
  std::ifstream in(oxtest::DataPath("curvefit_offsets.csv"));
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    const auto f = oxtest::Fields(line, ',');
    ASSERT_EQ(f.size(), 5u);
    SCOPED_TRACE(f[0] + " " + f[1]);
    ++rows;
    std::vector<double> x, y;
    FarFromZero(f[0], x, y);
    const TCurveFit fit = Filled(x, y);
    double out[4] = {0, 0, 0, 0};
    fits.at(f[1])(fit, out[0], out[1], out[2], out[3]);
    EXPECT_REL(out[0], std::stod(f[2]), 1e-10);
    EXPECT_REL(out[1], std::stod(f[3]), 1e-10);
    EXPECT_NEAR(out[2], std::stod(f[4]), 1e-10);
  }
  EXPECT_EQ(rows, 18);
}

// Expected: numpy.polyfit(x, y, 3) and the squared correlation of fitted and observed y
// (data/curvefit_numpy.py), relative tolerance 1e-11.
TEST(TCurveFit, PolynomialFitMatchesNumpy) {
  const TCurveFit f = Filled(kX, kY);
  TDataVector coeffs;
  double r2 = 0;
  ASSERT_TRUE(f.CalcPolynomialFit(3, coeffs, r2));
  const double expected[] = {1.2717823319374615, 1.8303415929041418, -0.17638037053847461, 0.0090035721380193091};
  ASSERT_GE(coeffs.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_REL(coeffs[static_cast<size_t>(i)], expected[i], 1e-11) << i;
  EXPECT_REL(r2, 0.99704583989782802, 1e-12);
}

// Degree 0 is the mean (hand result; a constant fit has no spread, so R2 is 0). Fewer points than
// coefficients leave the system rank-deficient: the zero singular values are skipped and the
// polynomial still passes through every point (tolerance 1e-9). No points or a negative degree:
// false.
TEST(TCurveFit, PolynomialFitEdgeCases) {
  TDataVector c;
  double r2 = -1;
  const TCurveFit f = Filled({1, 2, 4}, {3, 5, 10});
  ASSERT_TRUE(f.CalcPolynomialFit(0, c, r2));
  EXPECT_NEAR(c[0], 6.0, 1e-14);
  EXPECT_EQ(r2, 0.0);
  ASSERT_TRUE(f.CalcPolynomialFit(5, c, r2));
  ASSERT_EQ(c.size(), 6u);
  for (double x : {1.0, 2.0, 4.0}) {
    double v = 0;
    for (int j = 5; j >= 0; --j) v = v * x + c[static_cast<size_t>(j)];
    EXPECT_NEAR(v, x == 1.0 ? 3.0 : x == 2.0 ? 5.0 : 10.0, 1e-9) << x;
  }
  EXPECT_NEAR(r2, 1.0, 1e-12);
  EXPECT_FALSE(TCurveFit().CalcPolynomialFit(2, c, r2));
  EXPECT_FALSE(f.CalcPolynomialFit(-1, c, r2));
}

// Reads the x, y data of a NIST StRD linear-regression file (response first, from line 61).
TCurveFit ReadNist(const std::string &name) {
  std::ifstream in(oxtest::DataPath(name));
  EXPECT_TRUE(in.good()) << name;
  std::string line;
  TCurveFit f;
  for (int no = 1; std::getline(in, line); ++no) {
    if (no < 61) continue;
    std::istringstream s(line);
    double y, x;
    if (s >> y >> x) f.AddPoint(x, y);
  }
  return f;
}

// Certified values: NIST StRD Norris (y = B0 + B1 x, 36 observations) and Pontius
// (y = B0 + B1 x + B2 x^2, 40 observations), copies in data/nist_*.dat. Tolerance: LRE (correct
// significant digits) of at least 9 on every coefficient and on R-squared.
TEST(TCurveFit, NistStrdCertifiedCoefficients) {
  const TCurveFit norris = ReadNist("nist_Norris.dat");
  ASSERT_EQ(norris.NumPoints(), 36);
  double k = 0, d = 0, r2 = 0;
  norris.CalcLinFit(k, d, r2);
  EXPECT_GE(Lre(d, -0.262323073774029), 9.0) << d;
  EXPECT_GE(Lre(k, 1.00211681802045), 9.0) << k;
  EXPECT_GE(Lre(r2, 0.999993745883712), 9.0) << r2;
  TDataVector c;
  ASSERT_TRUE(norris.CalcPolynomialFit(1, c, r2));
  EXPECT_GE(Lre(c[0], -0.262323073774029), 9.0) << c[0];
  EXPECT_GE(Lre(c[1], 1.00211681802045), 9.0) << c[1];

  const TCurveFit pontius = ReadNist("nist_Pontius.dat");
  ASSERT_EQ(pontius.NumPoints(), 40);
  ASSERT_TRUE(pontius.CalcPolynomialFit(2, c, r2));
  EXPECT_GE(Lre(c[0], 0.673565789473684E-03), 9.0) << c[0];
  EXPECT_GE(Lre(c[1], 0.732059160401003E-06), 9.0) << c[1];
  EXPECT_GE(Lre(c[2], -0.316081871345029E-14), 9.0) << c[2];
  EXPECT_GE(Lre(r2, 0.999999900178537), 9.0) << r2;
}

// Hand results: (1, 2), (2, 4), (3, 6) lie on y = 2x, which is also the power curve 2 x^1; a
// constant y is fitted exactly (r2 = 1), also when its sums carry rounding (y = 0.1).
TEST(TCurveFit, ExactDataAndConstantResponse) {
  TCurveFit f = Filled({1, 2, 3}, {2, 4, 6});
  double k = 0, d = 0, r2 = 0;
  f.CalcLinFit(k, d, r2);
  EXPECT_NEAR(k, 2.0, 1e-15);
  EXPECT_NEAR(d, 0.0, 1e-14);
  EXPECT_NEAR(r2, 1.0, 1e-15);
  double a = 0, b = 0;
  f.CalcPowerFit(a, b, r2);
  EXPECT_NEAR(a, 2.0, 1e-14);
  EXPECT_NEAR(b, 1.0, 1e-14);
  EXPECT_NEAR(f.MeanY(), 4.0, 1e-15);

  const TCurveFit flat = Filled({1, 2, 3, 4, 5, 6, 7}, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
  flat.CalcLinFit(k, d, r2);
  EXPECT_EQ(r2, 1.0);
  EXPECT_NEAR(k, 0.0, 1e-15);
  EXPECT_EQ(TCurveFit().MeanY(), MissingValue);
}

struct ErrorCase {
  std::vector<double> x, y;
  Fit4 fit;
  const char *message;
};

TEST(TCurveFit, FitsRefuseUnsuitableDataWithTheirMessage) {
  auto gauss = [](const TCurveFit &c, double &a, double &b, double &w, double &r2) { c.CalcGaussFit(a, b, w, r2); };
  auto hoerl = [](const TCurveFit &c, double &a, double &b, double &g, double &r2) { c.CalcHoerlFit(a, b, g, r2); };
  const std::vector<double> x3 = {1, 2, 3}, y3 = {1, 2, 3};
  const ErrorCase cases[] = {
      {{1}, {1}, Three(&TCurveFit::CalcLinFit), "CalcLinFit: not enough data points"},
      {{1, 2}, {1, 2}, Three(&TCurveFit::CalcReciLinFit), "CalcReciLinFit: not enough data points"},
      {{1, 2}, {1, 2}, kPower, "CalcPowerFit: not enough data points"},
      {{1, 2}, {1, 2}, gauss, "CalcGaussFit: not enough data points"},
      {{1, 2}, {1, 2}, hoerl, "CalcHoerlFit: not enough data points"},
      {x3, {1, 0, 3}, Three(&TCurveFit::CalcReciLinFit), "CalcReciLinFit: y values must not be zero"},
      {x3, {1, 0, 3}, kPower, "CalcPowerFit: y values must not be negative or zero"},
      {{0, 2, 3}, y3, Three(&TCurveFit::CalcHyperbolFit), "CalcHyperbolFit: x values must not be zero"},
      // y is tested before x
      {{0, 2, 3}, {1, 0, 3}, Three(&TCurveFit::CalcReciHyperbolFit), "CalcReciHyperbolFit: y values must not be zero"},
      {{0, 2, 3}, y3, Three(&TCurveFit::CalcReciHyperbolFit), "CalcReciHyperbolFit: x values must not be zero"},
      {{-1, 2, 3}, y3, Three(&TCurveFit::CalcLogFit), "CalcLogFit: x values must not be negative or zero"},
      {x3, {1, -2, 3}, Three(&TCurveFit::CalcReciLogFit), "CalcReciLogFit: y values must not be negative or zero"},
      {{-1, 2, 3}, y3, Three(&TCurveFit::CalcReciLogFit), "CalcReciLogFit: x values must not be negative or zero"},
      {{-1, 2, 3}, y3, kPower, "CalcPowerFit: x values must not be negative or zero"},
      {x3, {1, -2, 3}, gauss, "CalcGaussFit: y values must not be negative"},
      {x3, {1, -2, 3}, hoerl, "CalcHoerlFit: y values must not be negative or zero"},
      {{0, 2, 3}, y3, hoerl, "CalcHoerlFit: x values must not be negative or zero"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const TCurveFit f = Filled(c.x, c.y);
    double out[4] = {7, 7, 7, 7};
    try {
      c.fit(f, out[0], out[1], out[2], out[3]);
      ADD_FAILURE() << "no exception";
    } catch (const ECurveFitError &e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // Outputs keep their first values: 0, and 1.7e38 for the Gaussian width.
    const bool isGauss = std::string(c.message).rfind("CalcGaussFit", 0) == 0;
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], isGauss ? 1.7e38 : 0.0);
  }
}

// Expected: data/curvefit_numpy.py. With smoothing factor 0 the spline interpolates, so it is the
// natural cubic spline (scipy CubicSpline, bc_type "natural"), tolerance 1e-12 relative. With 0.5 it
// is the penalized spline whose residual sum of squares is half that of the straight line
// (scipy make_smoothing_spline, lam by root search); Reinsch's Newton iteration stops once the
// residual sum reaches the bound, so the tolerance is 1e-4 relative.
TEST(TCurveFit, SmoothingSplineMatchesScipy) {
  const double pts[] = {0.5, 0.75, 2.5, 4.0, 7.25, 9.99, 10.0};
  const double natural[] = {2.1000000000000001, 2.4746532414502411, 4.8888369575729618, 6.0999999999999996,
                            8.6168392186930411, 10.893704241610747, 10.899999999999999};
  const double smooth[] = {2.5684923027640258, 2.8310952825014861, 4.6374921211274049, 6.0815435336308923,
                           8.8463822611121632, 11.008631121799153, 11.016454211533407};
  // Points in scrambled order: the spline sorts them.
  std::vector<double> x = kX, y = kY;
  std::reverse(x.begin(), x.end());
  std::reverse(y.begin(), y.end());
  std::swap(x[2], x[7]);
  std::swap(y[2], y[7]);
  TCurveFit f = Filled(x, y);
  f.SetSmoothingFactor(0.0);
  double r2 = 0;
  bool valid = false;
  for (size_t i = 0; i < std::size(pts); ++i) {
    EXPECT_REL(f.SplineValue(pts[i], r2, valid), natural[i], 1e-12) << pts[i];
    EXPECT_TRUE(valid);
  }
  EXPECT_NEAR(r2, 1.0, 1e-15);

  f.SetSmoothingFactor(0.5);
  for (size_t i = 0; i < std::size(pts); ++i) {
    EXPECT_REL(f.SplineValue(pts[i], r2, valid), smooth[i], 1e-4) << pts[i];
    EXPECT_TRUE(valid);
  }
  EXPECT_REL(r2, 0.99069992422815201, 1e-4);
}

// The smoothing spline meets its bound: the residual sum of squares at the knots is S = factor x
// the residual sum of squares of the straight line (Reinsch's condition), neither above it nor
// short of it. Samples of a wave of amplitude 100 under standard normal noise at uneven spacing
// (exp of a uniform number) with factors 0.001 .. 0.01, drawn from a fixed generator; seeds 11,
// 34, 58, 147 and 338 are those where a Newton step overshoots the bound (by 9 %, 4 %, 18 %, 9 %
// and 9 %), the others converge from below.
TEST(TCurveFit, SmoothingSplineMeetsItsResidualBound) {
  struct Lcg {
    uint64_t s;
    double U() {
      s = s * 6364136223846793005ULL + 1442695040888963407ULL;
      return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    }
  };
  for (uint64_t seed : {1u, 2u, 11u, 34u, 58u, 147u, 338u}) {
    Lcg g{seed};
    const int n = seed % 2 ? 200 : 20 + static_cast<int>(g.U() * 200);
    const double factor = std::pow(10.0, -2 - g.U());
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(n) + " points, factor " + std::to_string(factor));
    std::vector<double> x(static_cast<size_t>(n)), y(x.size());
    double at = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      at += std::exp(3 * g.U());
      x[i] = at;
      const double z = std::sqrt(-2 * std::log(g.U())) * std::cos(6.283185307179586 * g.U());
      y[i] = 100 * std::sin(x[i] / 10) + z;
    }
    TCurveFit f = Filled(x, y);
    double k = 0, d = 0, r2 = 0;
    f.CalcLinFit(k, d, r2);
    long double line = 0;
    for (size_t i = 0; i < x.size(); ++i) line += std::pow(static_cast<long double>(y[i]) - (k * x[i] + d), 2);
    const double bound = static_cast<double>(factor * line);
    f.SetSmoothingFactor(factor);
    bool valid = false;
    long double residual = 0;
    for (size_t i = 0; i < x.size(); ++i) residual += std::pow(y[i] - f.SplineValue(x[i], r2, valid), 2);
    EXPECT_LE(static_cast<double>(residual), bound * (1 + 1e-9));
    EXPECT_GE(static_cast<double>(residual), bound * (1 - 1e-6));
  }
}

// The spline covers [x1, xn] including the last knot; outside it gives 0 and valid false; a new
// point makes the next call prepare the spline again.
TEST(TCurveFit, SplineDomainAndPreparation) {
  TCurveFit f = Filled({1, 2, 3, 4}, {1, 4, 9, 16});
  f.SetSmoothingFactor(0.0);
  double r2 = 0;
  bool valid = false;
  EXPECT_NEAR(f.SplineValue(1.0, r2, valid), 1.0, 1e-14);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(f.SplineValue(4.0, r2, valid), 16.0, 1e-14);
  EXPECT_TRUE(valid);
  valid = true;
  EXPECT_EQ(f.SplineValue(4.0001, r2, valid), 0.0);
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_EQ(f.SplineValue(0.5, r2, valid), 0.0);
  EXPECT_FALSE(valid);
  f.AddPoint(5, 25);
  EXPECT_NEAR(f.SplineValue(5.0, r2, valid), 25.0, 1e-13);
  EXPECT_TRUE(valid);
}

TEST(TCurveFit, SplineRefusesTooFewPointsAndEqualX) {
  double r2 = 0;
  bool valid = true;
  TCurveFit one = Filled({1}, {1});
  try {
    one.SplineValue(1, r2, valid);
    ADD_FAILURE() << "no exception";
  } catch (const ECurveFitError &e) {
    EXPECT_EQ(e.Message(), "CalcLinFit: not enough data points");
  }
  TCurveFit twice = Filled({1, 2, 2, 3}, {1, 2, 3, 4});
  try {
    twice.SplineValue(1.5, r2, valid);
    ADD_FAILURE() << "no exception";
  } catch (const ECurveFitError &e) {
    EXPECT_EQ(e.Message(), "PenalizedCubicSpline: two or more x-values are identical");
  }
  EXPECT_FALSE(valid);
}

Matrix Points(const TDataMatrix &rows) { return Matrix::FromDataMatrix(rows); }

// Points on a line y = 10 x at x = 0..9 (rows 1..10), queried at 2.2: distances 0.2 (row 3),
// 0.8 (row 4), 1.2 (row 2), 1.8 (row 5), ...; the targets are 10 x.
TEST(KnnEstimate, ModesOnHandComputedNeighbours) {
  TDataMatrix rows;
  TDataVector targets;
  for (int i = 0; i < 10; ++i) {
    rows.push_back({static_cast<double>(i)});
    targets.push_back(10.0 * i);
  }
  const Matrix data = Points(rows);
  const TDataVector q = {2.2};
  double est = -1, mean = -1;
  KnnEstimate(data, targets, 3, 1, 1.0, q, est, mean);  // targets 20, 30, 10
  EXPECT_NEAR(est, 20.0, 1e-12);
  EXPECT_NEAR(mean, (0.2 + 0.8 + 1.2) / 3, 1e-12);
  KnnEstimate(data, targets, 4, 2, 1.0, q, est, mean);  // median of 10, 20, 30, 40
  EXPECT_NEAR(est, 25.0, 1e-12);
  KnnEstimate(data, targets, 3, 0, 1.0, q, est, mean);
  {
    const double s = (0.2 + 0.8 + 1.2) / 3, d[] = {0.2, 0.8, 1.2}, t[] = {20, 30, 10};
    double sw = 0, swt = 0;
    for (int i = 0; i < 3; ++i) {
      const double w = std::exp(-(d[i] / s) * (d[i] / s));
      sw += w;
      swt += w * t[i];
    }
    EXPECT_NEAR(est, swt / sw, 1e-12);  // the formula exp(-(width d / s)^2), written out
  }
  KnnEstimate(data, targets, 3, 3, 1.0, q, est, mean);  // s = 0.7333: weights 1 - d/s: 0.727, -, -
  EXPECT_NEAR(est, 20.0, 1e-12);
  est = 123;
  KnnEstimate(data, targets, 3, 7, 1.0, q, est, mean);
  EXPECT_EQ(est, 123.0);
  KnnEstimate(data, targets, 3, 3, 0.1, q, est, mean);  // no positive weight
  EXPECT_EQ(est, 0.0);
}

// K beyond the rows or beyond the 50 neighbours kept is clamped, so the estimate is the one of the
// neighbours that exist; very narrow kernels, whose weights would all underflow, give the target
// of the nearest point; all distances 0 give the mean of the targets.
TEST(KnnEstimate, ClampsKAndStaysFiniteWithNarrowKernels) {
  TDataMatrix rows;
  TDataVector targets;
  for (int i = 0; i < 100; ++i) {
    rows.push_back({static_cast<double>(i), 0.0});
    targets.push_back(static_cast<double>(i % 7));
  }
  const Matrix data = Points(rows);
  const TDataVector q = {40.3, 0.0};
  double est50 = 0, mean50 = 0, est80 = 0, mean80 = 0;
  KnnEstimate(data, targets, 50, 1, 1.0, q, est50, mean50);
  KnnEstimate(data, targets, 80, 1, 1.0, q, est80, mean80);
  EXPECT_EQ(est80, est50);
  EXPECT_EQ(mean80, mean50);
  EXPECT_LT(mean80, 30.0);

  double est = 0, mean = 0;
  KnnEstimate(Points({{0.0}, {1.0}, {2.0}}), {5, 6, 7}, 10, 1, 1.0, {0.9}, est, mean);
  EXPECT_NEAR(est, 6.0, 1e-15);

  KnnEstimate(data, targets, 10, 0, 1e6, q, est, mean);
  EXPECT_EQ(est, targets[40]);

  KnnEstimate(Points({{1.0}, {1.0}, {1.0}}), {3, 4, 8}, 3, 0, 1.0, {1.0}, est, mean);
  EXPECT_EQ(mean, 0.0);
  EXPECT_NEAR(est, 5.0, 1e-15);
}

// Among equal distances the later row comes first; rows outside firstRow..lastRow take no part.
TEST(FindNearestNeighbors, OrderAndRowRange) {
  const Matrix data = Points({{0.0}, {2.0}, {4.0}, {2.0}, {9.0}});
  Matrix result;
  FindNearestNeighbors(3, data, 1, TKnnDistanceFunc(), result, {3.0}, 5);
  ASSERT_EQ(result.NrOfRows(), 3);
  ASSERT_EQ(result.NrOfColumns(), 2);
  EXPECT_EQ(result.Elem1(1, 1), 4.0);  // rows 2, 3 and 4 are all at distance 1: the last first
  EXPECT_EQ(result.Elem1(1, 2), 3.0);
  EXPECT_EQ(result.Elem1(1, 3), 2.0);
  EXPECT_EQ(result.Elem1(2, 3), 1.0);
  FindNearestNeighbors(2, data, 4, TKnnDistanceFunc(), result, {3.0}, 5);
  EXPECT_EQ(result.Elem1(1, 1), 4.0);
  EXPECT_EQ(result.Elem1(1, 2), 5.0);
  // A distance function of the caller's: 10 less the row number.
  FindNearestNeighbors(2, data, 1, [](const Matrix &, int r, const TDataVector &) { return 10.0 - r; }, result,
                       {0.0}, 5);
  EXPECT_EQ(result.Elem1(1, 1), 5.0);
  EXPECT_EQ(result.Elem1(1, 2), 4.0);
}

} // namespace
