#include "StatLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "oxmat.h"
#include "oxtest.h"

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Tolerance of one reference value: |value - reference| <= rel |reference| + abs.
struct Tolerance {
  long double rel;
  long double abs;
};

// Tolerances of the sweep, by kind and size of the degrees of freedom.
//  - Tail probabilities: the series stop on absolute bounds near 1e-20 and 1 - P is formed in
//    extended precision, so about 1e-18 absolute (1e-17 allowed); relative 1e-13 elsewhere. The
//    first term of each series is exp of a sum of ln Gamma values of magnitude G = ln Gamma of
//    (df1 + df2)/2; their rounding (1e-19 relative) adds about 1e-19 G absolute. From 1000
//    degrees of freedom on the probabilities agree with SciPy to 1e-11 relative.
//  - Normal and t densities: the constants 6.2831854 and 3.1415927 differ from 2 pi and pi by
//    1.5e-8 relative, which is 7.4e-9 in the density (1e-8 allowed).
//  - Quantiles: Newton steps stop at 1e-10 (normal, absolute), 1e-7 (chi-square, absolute on
//    half the quantile) and 1e-8 (beta, relative); F and t quantiles near 0 inherit the beta
//    root's relative accuracy, 1e-7 allowed.
Tolerance ToleranceFor(const std::string &kind, int df1, int df2) {
  const bool big = std::max(df1, df2) >= 1000;
  if (kind == "ncdf" || kind == "csf" || kind == "tsf" || kind == "fsf") {
    const long double g = std::lgamma((df1 + df2 + 1.0L) / 2);
    return {big ? 1e-11L : 1e-13L, 1e-17L + 2e-19L * std::fabs(g)};
  }
  if (kind == "npdf" || kind == "tpdf") return {1e-8L, 0};
  if (kind == "cpdf" || kind == "fpdf") return big ? Tolerance{1e-10L, 0} : Tolerance{1e-12L, 0};
  if (kind == "nppf") return {1e-9L, 1e-15L};
  if (kind == "cisf") return {1e-10L, 0};
  return {1e-7L, 1e-15L};  // tisf, fisf (t = 0 at p = 0.5 is compared absolutely)
}

long double Evaluate(const std::string &kind, int df1, int df2, long double x) {
  if (kind == "ncdf") return NormalCdf(x);
  if (kind == "npdf") return NormalDensity(static_cast<double>(x));
  if (kind == "nppf") return NormalQuantile(x);
  if (kind == "csf") return ChiSquareTail(df1, x);
  if (kind == "cpdf") return ChiSquareDensity(df1, x);
  if (kind == "cisf") return ChiSquareQuantile(df1, x);
  if (kind == "tsf") return StudentTail(df1, x);
  if (kind == "tpdf") return StudentDensity(df1, x);
  if (kind == "tisf") return StudentQuantile(df1, x);
  if (kind == "fsf") return FTail(df1, df2, x);
  if (kind == "fpdf") return FDensity(df1, df2, x);
  if (kind == "fisf") return FQuantile(df1, df2, x);
  ADD_FAILURE() << "unknown kind " << kind;
  return 0;
}

} // namespace

// Reference values: core/tests/data/distributions.csv, made once with SciPy 1.10.1 by
// core/tests/data/make_distributions.py (command in its header). Tolerances: ToleranceFor.
TEST(StatLib, SweepAgainstScipy) {
  std::ifstream in(oxtest::DataPath("distributions.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string kind, a, b, x, v;
    std::getline(ss, kind, ';');
    std::getline(ss, a, ';');
    std::getline(ss, b, ';');
    std::getline(ss, x, ';');
    std::getline(ss, v, ';');
    const int df1 = std::stoi(a), df2 = std::stoi(b);
    const long double arg = std::stold(x), expected = std::stold(v);
    // Compared as stored by callers, in Double (densities far below 1e-308 are 0 in both).
    const long double got = static_cast<double>(Evaluate(kind, df1, df2, arg));
    const Tolerance tol = ToleranceFor(kind, df1, df2);
    EXPECT_LE(std::fabs(got - expected), tol.rel * std::fabs(expected) + tol.abs)
        << line << " got " << static_cast<double>(got);
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// Exact values and identities that hold by construction of the distributions.
TEST(StatLib, ExactValuesAndIdentities) {
  EXPECT_EQ(NormalCdf(0), 0.5L);
  EXPECT_EQ(NormalQuantile(0.5L), 0.0L);
  EXPECT_FALSE(std::signbit(NormalQuantile(0.5L)));  // no "-0" in reports
  EXPECT_EQ(StudentTail(7, 0), 0.5L);
  EXPECT_EQ(BetaIncHalf(4, 4, 0.5L), 0.5L);
  EXPECT_EQ(LnGammaHalf(2), 0.0L);
  EXPECT_NEAR(LnGammaHalf(1), 0.5L * std::log(3.141592653589793238L), 1e-18L);
  // Exact sums below the switch to Stirling's series and the series above it, against the C
  // library's lgamma (independent implementation), to 1e-15 relative.
  for (int n : {3, 10, 99, 499, 500, 501, 1001, 20001}) {
    const long double ref = std::lgamma(static_cast<long double>(n) / 2);
    EXPECT_NEAR(LnGammaHalf(n), ref, 1e-15L * std::fabs(ref) + 1e-17L) << n;
  }
  for (long double x : {0.1L, 1.0L, 7.5L, 30.0L, 100.0L})
    EXPECT_NEAR(ChiSquareTail(2, x), std::exp(-x / 2), 1e-17L + 1e-15L * std::exp(-x / 2)) << x;
  // F(1, df) is the square of t(df): FTail(1, df, t^2) = 2 StudentTail(df, |t|).
  for (int df : {1, 3, 10, 45, 300})
    for (long double t : {0.3L, 1.7L, 4.0L})
      EXPECT_NEAR(FTail(1, df, t * t), 2 * StudentTail(df, t), 1e-15L) << df << " " << t;
  // The closed form of the (2, 2) beta quantile makes F(2, 2) exact: f = (1 - p)/p.
  for (long double p : {0.01L, 0.3L, 0.77L}) EXPECT_NEAR(FQuantile(2, 2, p), (1 - p) / p, 1e-15L) << p;
  // Symmetry of t.
  EXPECT_NEAR(StudentQuantile(10, 0.975L), -StudentQuantile(10, 0.025L), 1e-15L);
  EXPECT_NEAR(Erf(0.5) + Erfc(0.5), 1.0, 1e-15);
  // SciPy special.erfc(5) = 1.5374597944280347e-12: the complement is formed without
  // cancellation, so it keeps the tail's absolute accuracy (2e-18) instead of Double's 1e-16.
  EXPECT_NEAR(Erfc(5.0), 1.5374597944280347e-12, 2e-18);
  EXPECT_NEAR(Erf(1.0), 0.8427007929497148, 1e-15);  // SciPy special.erf(1)
}

// Table points as printed in statistical tables (rounded: the tolerance is half a unit of the
// last printed digit): the values the windows show.
TEST(StatLib, TablePoints) {
  struct Case {
    const char *what;
    long double got, expected, halfUnit;
  } cases[] = {
      {"z 0.975", NormalQuantile(0.975L), 1.959964L, 5e-7L},
      {"chi2 1 0.05", ChiSquareQuantile(1, 0.05L), 3.841459L, 5e-7L},
      {"chi2 5 0.05", ChiSquareQuantile(5, 0.05L), 11.070498L, 5e-7L},
      {"chi2 200 0.05", ChiSquareQuantile(200, 0.05L), 233.994L, 5e-4L},
      {"t 10 0.025", StudentQuantile(10, 0.025L), 2.228139L, 5e-7L},
      {"t 10 0.975", StudentQuantile(10, 0.975L), -2.228139L, 5e-7L},
      {"F density 5 10 1", FDensity(5, 10, 1), 0.4954798L, 5e-8L},
  };
  for (const Case &c : cases) EXPECT_NEAR(c.got, c.expected, c.halfUnit) << c.what;
}

// Arguments outside the domain give MissingValue instead of a number or a hang.
TEST(StatLib, InvalidArgumentsGiveMissing) {
  const long double m = MissingValue;
  const std::function<long double()> calls[] = {
      [] { return NormalQuantile(0); },            [] { return NormalQuantile(1); },
      [] { return NormalQuantile(-0.2L); },        [] { return NormalQuantile(kNaN); },
      [] { return NormalCdf(kNaN); },              [&] { return NormalCdf(m); },
      [] { return ChiSquareQuantile(3, 0); },      [] { return ChiSquareQuantile(3, 1); },
      [] { return ChiSquareQuantile(0, 0.5L); },   [] { return ChiSquareTail(0, 1); },
      [] { return ChiSquareTail(-2, 1); },         [] { return ChiSquareTail(4, kNaN); },
      [] { return ChiSquareDensity(0, 1); },       [] { return ChiSquareDensity(1, 0); },
      [] { return StudentQuantile(5, 1.5L); },     [] { return StudentQuantile(0, 0.1L); },
      [] { return StudentTail(0, 1); },            [] { return StudentDensity(-1, 0); },
      [] { return FQuantile(3, 4, 0); },           [] { return FQuantile(3, 0, 0.5L); },
      [] { return FTail(0, 4, 1); },               [] { return FTail(3, 4, kNaN); },
      [] { return FDensity(1, 4, 0); },            [] { return FDensity(2, -4, 1); },
      [] { return LnGammaHalf(0); },               [] { return GammaQHalf(0, 1); },
      [] { return BetaIncHalf(0, 2, 0.5L); },      [] { return BetaQuantileHalf(2, 0, 0.5L); },
      [] { return ChiSquareQuantileHalf(2, 0); },  [] { return BetaIncSeries(2, 2, kNaN); },
      [] { return static_cast<long double>(Erf(std::nan(""))); },
      [] { return static_cast<long double>(NormalDensity(MissingValue)); },
  };
  int i = 0;
  for (const auto &call : calls) EXPECT_EQ(call(), m) << "call " << i++;
}

// Arguments at the edges of the domain: tails clamp, densities vanish, nothing hangs.
TEST(StatLib, DomainEdges) {
  EXPECT_EQ(ChiSquareTail(3, 0), 1.0L);
  EXPECT_EQ(ChiSquareTail(3, -5), 1.0L);
  // A negative F has tail 1, also below -df2/df1 where the beta argument would leave (0, 1).
  EXPECT_EQ(FTail(2, 3, -0.5L), 1.0L);
  EXPECT_EQ(FTail(2, 3, -10), 1.0L);
  EXPECT_EQ(BetaIncHalf(3, 5, -0.1L), 0.0L);
  EXPECT_EQ(BetaIncHalf(3, 5, 1.1L), 1.0L);
  EXPECT_EQ(BetaQuantileHalf(3, 5, 0), 0.0L);
  EXPECT_EQ(BetaQuantileHalf(3, 5, 1), 1.0L);
  EXPECT_EQ(ChiSquareDensity(4, -1), 0.0L);
  EXPECT_EQ(ChiSquareDensity(2, 0), 0.5L);
  EXPECT_EQ(ChiSquareDensity(3, 0), 0.0L);
  EXPECT_EQ(FDensity(3, 4, -1), 0.0L);
  EXPECT_EQ(FDensity(2, 4, 0), 1.0L);
  EXPECT_EQ(NormalCdf(-1e300L), 0.0L);
  EXPECT_EQ(NormalCdf(1e300L), 1.0L);
  // Large degrees of freedom: log-form densities neither overflow nor give 0/0. Reference:
  // SciPy chi2.pdf(1e5, 1e5) = 8.920605712887319e-04 (1e-10 relative for ln Gamma of 5e4),
  // t.pdf(1, 1e6) = 0.24197060363685383 (the density's pi constant: 1e-8 relative).
  EXPECT_NEAR(ChiSquareDensity(100000, 100000), 8.920605712887319e-04L, 1e-10L * 8.92e-4L);
  EXPECT_NEAR(StudentDensity(1000000, 1), 0.24197060363685383L, 1e-8L * 0.242L);
}

// Tails beyond what the distribution functions resolve cannot be inverted: the quantiles give
// MissingValue there rather than iterate forever on rounding noise or stop at a root that the
// tail function cannot tell apart (the normal quantile below about 3e-11, the beta-based
// quantiles where the tail is 0 to extended precision). Elsewhere, also for very large degrees
// of freedom, a quantile and its tail function agree (1e-6 relative: the quantile's Newton
// tolerance; 1e-13 absolute: the tail's accuracy at 1e5 degrees of freedom, where ln Gamma
// is of the order of 5e5).
TEST(StatLib, QuantilesRoundTripOrMissing) {
  for (long double p : {1e-300L, 1e-19L, 1e-12L}) EXPECT_EQ(NormalQuantile(p), MissingValue) << (double)p;
  // F(3, 7) at 1e-300 is about 1e86 in truth; F(41, 41) about 1e15.
  EXPECT_EQ(FQuantile(3, 7, 1e-300L), MissingValue);
  EXPECT_EQ(FQuantile(100000, 101, 1e-300L), MissingValue);
  // F(1, 1) at 1e-300 is about 1e600: beyond the range of a Double.
  EXPECT_EQ(FQuantile(1, 1, 1e-300L), MissingValue);
  const int dfs[] = {1, 2, 3, 7, 40, 41, 101, 501, 5000, 100000};
  const long double ps[] = {1e-300L, 1e-9L, 1e-5L, 0.05L, 0.5L, 0.93L, 1 - 1e-5L};
  for (int d1 : dfs)
    for (long double p : ps) {
      const long double c = ChiSquareQuantile(d1, p);
      if (c != MissingValue) {
        EXPECT_NEAR(ChiSquareTail(d1, c), p, 1e-6L * p + 1e-13L) << d1 << " " << (double)p;
      }
      const long double t = StudentQuantile(d1, p);
      if (t != MissingValue) {
        EXPECT_NEAR(StudentTail(d1, t), p, 1e-6L * p + 1e-13L) << d1 << " " << (double)p;
      }
      for (int d2 : dfs) {
        const long double f = FQuantile(d1, d2, p);
        if (f != MissingValue) {
          EXPECT_NEAR(FTail(d1, d2, f), p, 1e-6L * p + 1e-13L) << d1 << " " << d2 << " " << (double)p;
        }
      }
    }
  // Inside the calculator's range every quantile exists.
  for (int d1 : dfs)
    for (long double p : {1e-5L, 0.5L, 1 - 1e-5L}) {
      EXPECT_NE(ChiSquareQuantile(d1, p), MissingValue) << d1;
      EXPECT_NE(StudentQuantile(d1, p), MissingValue) << d1;
      EXPECT_NE(FQuantile(d1, 10000 / d1 + 1, p), MissingValue) << d1;
    }
}
