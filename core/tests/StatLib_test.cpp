#include "StatLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "oxmat.h"
#include "oxtest.h"

namespace {

constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Tolerance of one reference value: |value - reference| <= rel |reference| + abs.
struct Tolerance {
  long double rel;
  long double abs;
};

// Tolerances of the sweep, by kind and size of the degrees of freedom: those of SciPy, whose own
// values (double precision, and for large degrees of freedom differences of ln Gamma values)
// carry about 1e-17 absolute error plus 1e-19 G, G = ln Gamma of (df1 + df2)/2, and agree with
// the exact tails to 1e-13 relative (1e-11 from 1000 degrees of freedom on). The far tails are
// held to mpmath's exact values in FarTailsAndQuantilesAgainstMpmath.
//  - Normal and t densities: the constants 6.2831854 and 3.1415927 differ from 2 pi and pi by
//    1.5e-8 relative, which is 7.4e-9 in the density (1e-8 allowed).
//  - Quantiles: as SciPy's (its F and t quantiles near 0 are good to about 1e-8 relative).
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

// One row "kind;df1;df2;x;value" of a reference table (the numbers kept as their texts, so that
// each test reads them at the precision it needs).
struct TableRow {
  std::string line, kind, x, value;
  int df1 = 0, df2 = 0;
};

std::vector<TableRow> ReadTable(const std::string &file) {
  std::ifstream in(oxtest::DataPath(file));
  EXPECT_TRUE(in.is_open()) << file;
  std::vector<TableRow> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> f = oxtest::Fields(line);
    if (f.size() < 5) continue;
    rows.push_back({line, f[0], f[3], f[4], std::stoi(f[1]), std::stoi(f[2])});
  }
  return rows;
}

} // namespace

// Reference values: core/tests/data/distributions.csv, made once with SciPy 1.10.1 by
// core/tests/data/make_distributions.py (command in its header). Tolerances: ToleranceFor.
TEST(StatLib, SweepAgainstScipy) {
  const std::vector<TableRow> rows = ReadTable("distributions.csv");
  for (const TableRow &r : rows) {
    const long double arg = std::stold(r.x), expected = std::stold(r.value);
    // Compared as stored by callers, in Double (densities far below 1e-308 are 0 in both).
    const long double got = static_cast<double>(Evaluate(r.kind, r.df1, r.df2, arg));
    const Tolerance tol = ToleranceFor(r.kind, r.df1, r.df2);
    EXPECT_LE(std::fabs(got - expected), tol.rel * std::fabs(expected) + tol.abs)
        << r.line << " got " << static_cast<double>(got);
  }
  EXPECT_GT(rows.size(), 0u);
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
  // A far t tail at many degrees of freedom, which differences of large ln Gamma values miss by
  // 15 %: mpmath (60 digits, continued fraction of I_x(5e4, 1/2)) gives 6.8623074463596362e-14.
  EXPECT_NEAR(StudentTail(100000, 7.4L), 6.8623074463596362e-14L, 1e-13L * 6.8623e-14L);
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

// Student's t of real degrees of freedom (Welch's test): tails against R 4.2.2 (pt(t, df,
// lower.tail = FALSE)), quantiles against mpmath 1.3 (40 digits, findroot of betainc; R's qt is
// 2.4e-10 off at df = 0.7, p = 1e-6), the integral case equal to the integer routines, and
// degrees of freedom that are not positive refused.
TEST(StatLib, StudentOfRealDegreesOfFreedomAgainstR) {
  const struct {
    double df, x, tail;
  } tails[] = {
      {0.7, 0.3, 0.41461759318566754},    {0.7, 2.1, 0.17893898525093718},    {0.7, 6.5, 0.083542504350823221},
      {2.5, 0.3, 0.39367118574759863},    {2.5, 2.1, 0.072251222377421903},   {2.5, 6.5, 0.0063143710537812339},
      {37.25, 0.3, 0.38292248615624525},  {37.25, 2.1, 0.021279412743543287}, {37.25, 6.5, 6.43142494819473e-08},
      {1234.5, 0.3, 0.38211383100468044}, {1234.5, 2.1, 0.017965675423965863}, {1234.5, 6.5, 5.8147362316375216e-11},
  };
  for (const auto &c : tails) {
    EXPECT_NEAR(static_cast<double>(StudentTailReal(c.df, c.x)), c.tail, 1e-13 * c.tail) << c.df << " " << c.x;
    EXPECT_NEAR(static_cast<double>(StudentTailReal(c.df, -c.x)), 1 - c.tail, 1e-15) << c.df << " " << -c.x;
  }
  const struct {
    double df, p, t;
  } quantiles[] = {
      {0.7, 0.025, 36.611415031588693662},   {0.7, 1e-06, 70219760.032432202381},  {0.7, 0.4, 0.35603136523468031494},
      {2.5, 0.025, 3.5746548420036831273},   {2.5, 1e-06, 220.17342917823684536},  {2.5, 0.4, 0.28145951274854759175},
      {1234.5, 0.025, 1.9618874833313455753}, {1234.5, 1e-06, 4.7762324762563135565},
      {1234.5, 0.4, 0.25340170878813206913},
  };
  for (const auto &c : quantiles) {
    EXPECT_NEAR(static_cast<double>(StudentQuantileReal(c.df, c.p)), c.t, 1e-13 * c.t) << c.df << " " << c.p;
    // 1 - p carries the rounding of 1 - 1e-6 (1e-10 of the tail); the others are exact enough.
    if (c.p > 1e-3) {
      EXPECT_NEAR(static_cast<double>(StudentQuantileReal(c.df, 1 - c.p)), -c.t, 1e-13 * c.t) << c.df << " " << c.p;
    }
  }
  for (int df : {1, 4, 29})
    for (long double x : {0.5L, 3.0L}) {
      EXPECT_EQ(StudentTailReal(df, x), StudentTail(df, x));
      EXPECT_EQ(StudentQuantileReal(df, 0.05L), StudentQuantile(df, 0.05L));
    }
  for (long double df : {0.0L, -1.0L, kNaN, std::numeric_limits<long double>::infinity()}) {
    EXPECT_EQ(StudentTailReal(df, 1), MissingValue);
    EXPECT_EQ(StudentQuantileReal(df, 0.1L), MissingValue);
  }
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

// Far tails and quantiles against 60-digit values of mpmath (data/tails.csv, made by
// make_tails.py; check_tails.R finds R's independent algorithms within 4e-12 of every value):
// the normal distribution down to 1e-323, chi-square and t for 1 to 10^7 degrees of freedom,
// F for pairs of 1 to 10^7, tails from 0.9 to 1e-300. Each row is a point x (a Double) and the
// exact upper tail there: the tail function must give the tail and the quantile of the tail must
// give x back. Tolerances, relative: 1e-15 for the normal distribution (erfc in extended
// precision; AS 241 is good to 1e-16); for the others the 5e-16 StatLib.h states for every number
// of degrees of freedom (measured: 2e-16).
constexpr long double kTailTolerance = 5e-16L;

TEST(StatLib, FarTailsAndQuantilesAgainstMpmath) {
  const std::vector<TableRow> rows = ReadTable("tails.csv");
  for (const TableRow &r : rows) {
    const long double arg = std::stod(r.x), ref = std::stold(r.value);
    if (r.kind == "ntail") {
      EXPECT_NEAR(NormalCdf(arg), ref, 1e-15L * ref) << r.line;
      continue;
    }
    if (r.kind == "nq") {
      EXPECT_NEAR(NormalQuantile(arg), ref, 1e-15L * std::fabs(ref)) << r.line;
      continue;
    }
    long double tail = 0, quantile = 0;
    if (r.kind == "csf") {
      tail = ChiSquareTail(r.df1, arg);
      quantile = ChiSquareQuantile(r.df1, ref);
    } else if (r.kind == "tsf") {
      tail = StudentTail(r.df1, arg);
      quantile = StudentQuantile(r.df1, ref);
    } else if (r.kind == "fsf") {
      tail = FTail(r.df1, r.df2, arg);
      quantile = FQuantile(r.df1, r.df2, ref);
    } else {
      ADD_FAILURE() << "unknown kind " << r.kind;
    }
    EXPECT_NEAR(tail, ref, kTailTolerance * ref) << r.line;
    EXPECT_NEAR(quantile, arg, kTailTolerance * std::fabs(arg)) << r.line;
  }
  EXPECT_GT(rows.size(), 400u);
}

// The same at points no grid chose: data/tails_random.csv (make_tails_random.py, mpmath 60 digits,
// cross-checked by integrating the densities) holds t and F tails at degrees of freedom drawn
// log-uniformly from 1 to 10^8 (with rows near 10^6, 10^7 and 10^8 and pairs of nearly equal F
// degrees of freedom) and tails drawn log-uniformly from 1e-300 to 1/2, a sixth of them above 1/2.
// The continued fraction in its plain form lost a factor of the degrees of freedom (1.2e-13 at
// 6.7e7, 4e-15 at F(1e7, 9e6)). Quantiles are checked where the tail is the smaller one: a tail
// near 1 is known only to the absolute precision of its value (1 - 3e-16 to 2e-4 of itself).
TEST(StatLib, RandomTailsAndQuantilesAgainstMpmath) {
  const std::vector<TableRow> rows = ReadTable("tails_random.csv");
  int largeDf = 0;
  for (const TableRow &r : rows) {
    const long double arg = std::stod(r.x), ref = std::stold(r.value);
    const bool t = r.kind == "tsf";
    ASSERT_TRUE(t || r.kind == "fsf") << r.line;
    const long double tail = t ? StudentTail(r.df1, arg) : FTail(r.df1, r.df2, arg);
    EXPECT_NEAR(tail, ref, kTailTolerance * ref) << r.line;
    if (ref < 0.5L) {
      const long double quantile = t ? StudentQuantile(r.df1, ref) : FQuantile(r.df1, r.df2, ref);
      EXPECT_NEAR(quantile, arg, kTailTolerance * std::fabs(arg)) << r.line;
    }
    if (std::max(r.df1, r.df2) > 5000000) ++largeDf;
  }
  EXPECT_GT(rows.size(), 450u);
  EXPECT_GT(largeDf, 40);
}

// F tails where both degrees of freedom are large (1e5 to 1e8), from 0.5 down to 1e-4900:
// data/ftails_large.csv (make_ftails_large.py, mpmath 60 digits, cross-checked by integrating the
// density). A tail a Double can hold (down to 2.2e-308) is held to kTailTolerance, and so is the
// quantile of such a tail; a smaller one, in the range of the extended type only, to what StatLib.h
// states for it: the tail is the exponential of its logarithm, whose rounding, 16 units of 2^-64
// times |ln tail| at most, is its relative error (measured: up to 7 units).
TEST(StatLib, FTailsOfLargeDegreesOfFreedomAgainstMpmath) {
  const std::vector<TableRow> rows = ReadTable("ftails_large.csv");
  int beyondDouble = 0;
  for (const TableRow &r : rows) {
    ASSERT_EQ(r.kind, "fsf") << r.line;
    ASSERT_GE(std::min(r.df1, r.df2), 100000) << r.line;
    const long double arg = std::stod(r.x), ref = std::stold(r.value);
    const long double tail = FTail(r.df1, r.df2, arg);
    if (ref >= 2.2250738585072014e-308L) {
      EXPECT_NEAR(tail, ref, kTailTolerance * ref) << r.line;
      EXPECT_NEAR(FQuantile(r.df1, r.df2, ref), arg, kTailTolerance * arg) << r.line;
    } else {
      ++beyondDouble;
      EXPECT_NEAR(tail, ref, 16 * 0x1p-64L * -std::log(ref) * ref) << r.line;
    }
  }
  EXPECT_GT(beyondDouble, 100);
}

// Quantiles exist for every probability down to 1e-300 and up to 1 - 1e-10, and agree with their
// tail functions to 1e-12 relative (of the smaller tail) on a grid of degrees of freedom from 1
// to 10^7; only a quantile beyond the range of a Double is MissingValue (F(1, 1) at 1e-300 is
// about 4e599; the t quantile there, 3.2e299, still fits).
TEST(StatLib, QuantilesRoundTripOrMissing) {
  EXPECT_EQ(FQuantile(1, 1, 1e-300L), MissingValue);
  EXPECT_EQ(FQuantile(7, 2, 1e-310L), MissingValue);
  EXPECT_NEAR(StudentQuantile(1, 1e-300L), 3.183098861837907e299L, 1e-15L * 3.183098861837907e299L);  // cot(pi p)
  const int dfs[] = {1, 2, 3, 7, 40, 41, 101, 501, 5000, 100000, 10000000};
  const long double ps[] = {1e-300L, 1e-100L, 1e-9L, 1e-5L, 0.05L, 0.5L, 0.93L, 1 - 1e-5L, 1 - 1e-10L};
  auto expectRoundTrip = [](long double back, long double p, const std::string &what) {
    const long double smaller = std::min(p, 1 - p);
    EXPECT_NEAR(back, p, 1e-12L * smaller) << what;
  };
  for (int d1 : dfs)
    for (long double p : ps) {
      const std::string at = std::to_string(d1) + " " + std::to_string(static_cast<double>(p));
      const long double c = ChiSquareQuantile(d1, p);
      ASSERT_NE(c, MissingValue) << at;
      expectRoundTrip(ChiSquareTail(d1, c), p, "chi2 " + at);
      const long double t = StudentQuantile(d1, p);
      ASSERT_NE(t, MissingValue) << at;
      expectRoundTrip(StudentTail(d1, t), p, "t " + at);
      for (int d2 : dfs) {
        const long double f = FQuantile(d1, d2, p);
        if (f == MissingValue) {
          // Only where the quantile lies beyond the largest number (1e304 and above are missing):
          // the tail there is still above p.
          EXPECT_GT(FTail(d1, d2, 1e303L), p) << "F " << at << " " << d2;
          continue;
        }
        expectRoundTrip(FTail(d1, d2, f), p, "F " + at + " " + std::to_string(d2));
      }
    }
}

// Mean and standard deviation of the range of n standard normal values against adaptive
// quadrature in SciPy: d2d3.csv (n = 2..25, ten decimals, make_d2d3.py) and normal_range.csv
// (n = 26 to 10^7, fifteen digits, make_normal_range.py), which agree with the trapezoidal
// rule to 5e-12 relative (d3 at 10^7) and better; d3 at n = 3 to 3e-9 (the stated accuracy).
TEST(StatLib, NormalRangeMomentsAgainstQuadrature) {
  struct File {
    const char *name;
    double tolerance;  // relative
  } files[] = {{"d2d3.csv", 2e-10}, {"normal_range.csv", 2e-11}};
  for (const File &file : files) {
    std::ifstream in(oxtest::DataPath(file.name));
    ASSERT_TRUE(in.is_open()) << file.name;
    std::string line;
    std::getline(in, line);
    int rows = 0;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = oxtest::Fields(line);
      ASSERT_EQ(f.size(), 3u) << line;
      const int n = std::stoi(f[0]);
      const double d2 = std::stod(f[1]), d3 = std::stod(f[2]);
      double mean, sd;
      NormalRangeMoments(n, mean, sd);
      EXPECT_NEAR(mean, d2, file.tolerance * d2) << n;
      EXPECT_NEAR(sd, d3, (n == 3 ? 3e-9 : file.tolerance) * d3) << n;
      EXPECT_NEAR(NormalRangeMean(n), mean, 1e-15 * mean) << n;
      ++rows;
    }
    EXPECT_GT(rows, 5) << file.name;
  }
  // E[W] = 2/sqrt(pi) and Var W = 2 - 4/pi for two values (W = |X1 - X2|, X1 - X2 ~ N(0, 2)).
  double mean, sd;
  NormalRangeMoments(2, mean, sd);
  EXPECT_NEAR(mean, 1.1283791670955126, 1e-14);
  EXPECT_NEAR(sd, std::sqrt(2 - 4 / 3.14159265358979323846), 1e-13);
  NormalRangeMoments(1, mean, sd);
  EXPECT_EQ(mean, MissingValue);
  EXPECT_EQ(sd, MissingValue);
  EXPECT_EQ(NormalRangeMean(0), MissingValue);
}
