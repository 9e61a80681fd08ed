#include "basicstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "SysUtils.h"
#include "oxmat.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(OX_TEST_DATA_DIR) + "/" + name; }

// Log relative error: the number of correct significant digits of x against c, at most 15.
double LRE(double x, double c) {
  if (x == c) return 15;
  const double d = c == 0 ? std::fabs(x) : std::fabs(x - c) / std::fabs(c);
  return std::min(15.0, -std::log10(d));
}

TDataVector ParseValues(const std::string &text) {
  TDataVector v;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) v.push_back(std::stod(tok));
  return v;
}

struct NistSet {
  TDataVector data;
  double mean = 0, sd = 0, r1 = 0;
};

// A NIST StRD univariate file: certified values in the header, data after the row of dashes that
// follows "Data: Y".
NistSet ReadNist(const std::string &file) {
  std::ifstream in(Fixture("nist-strd-univariate/" + file));
  EXPECT_TRUE(in.is_open()) << file;
  NistSet set;
  std::string line;
  const std::regex mean(R"(ybar:\s*(\S+))"), sd(R"(\(denom\. = n-1\)\s+s:\s*(\S+))"), r1(R"(r\(1\):\s*(\S+))");
  std::smatch m;
  bool data = false, dashes = false;
  while (std::getline(in, line)) {
    if (data) {
      if (!dashes) {
        dashes = true;
        continue;
      }
      if (line.find_first_not_of(" \r") != std::string::npos) set.data.push_back(std::stod(line));
    } else if (line.rfind("Data: Y", 0) == 0) {
      data = true;
    } else if (std::regex_search(line, m, mean)) {
      set.mean = std::stod(m[1]);
    } else if (std::regex_search(line, m, sd)) {
      set.sd = std::stod(m[1]);
    } else if (std::regex_search(line, m, r1)) {
      set.r1 = std::stod(m[1]);
    }
  }
  return set;
}

} // namespace

// NIST StRD univariate, certified values to 15 digits in each file (core/tests/data/
// nist-strd-univariate). The minimum number of correct digits (LRE) is 9 for the mean and the
// standard deviation, except where the Double data themselves do not carry 9 digits: NumAcc4's
// values 10000000.x are not exact in binary, and s and HalfMSSD computed exactly (rational
// arithmetic) from the stored Doubles have LRE 8.3 and 7.95, so 8.2 and 7.9 are required there
// (NumAcc3: 9.5 and 9.16 at best, Mavro 13.1 and Michelso 13.8 for s; the routine reaches each).
// The lag-1 autocorrelation is not a field of the record; it enters through HalfMSSD:
// sum (x[j]-x[j-1])^2 = 2D - e0^2 - e[N-1]^2 - 2 r(1) D with D = s^2 (N-1) and e = x - ybar, so
// the certified r(1), s and ybar give HalfMSSD; 9 digits are required of it as well (Mavro's
// r(1) = 0.938 costs about one digit in 1 - r(1), which still leaves more than 12).
TEST(BasicStat, NistStrdUnivariate) {
  struct Case {
    const char *file;
    double minSdLre, minMssdLre;
  } cases[] = {{"Lew.dat", 9, 9},      {"Lottery.dat", 9, 9},  {"Mavro.dat", 9, 9},
               {"Michelso.dat", 9, 9}, {"NumAcc1.dat", 9, 9},  {"NumAcc2.dat", 9, 9},
               {"NumAcc3.dat", 9, 9},  {"NumAcc4.dat", 8.2, 7.9}, {"PiDigits.dat", 9, 9}};
  for (const Case &c : cases) {
    const NistSet set = ReadNist(c.file);
    ASSERT_GE(set.data.size(), 3u) << c.file;
    TBasicStat st;
    ComputeBasicStat(set.data, st);
    const double n = static_cast<double>(set.data.size());
    const double D = set.sd * set.sd * (n - 1);
    const double e0 = set.data.front() - set.mean, e1 = set.data.back() - set.mean;
    const double halfMssd = (D * (1 - set.r1) - (e0 * e0 + e1 * e1) / 2) / (n - 1);
    const double lreMean = LRE(st.Mean, set.mean), lreSd = LRE(st.StdDev, set.sd), lreMssd = LRE(st.HalfMSSD, halfMssd);
    EXPECT_GE(lreMean, 9) << c.file;
    EXPECT_GE(lreSd, c.minSdLre) << c.file;
    EXPECT_GE(lreMssd, c.minMssdLre) << c.file;
    RecordProperty(std::string(c.file) + " LRE mean/sd/halfmssd",
                   vcl::Format("%.1f/%.1f/%.1f", lreMean, lreSd, lreMssd));
  }
}

namespace {

struct RefSet {
  TDataVector x;
  double skew = 0, kurt = 0, a2 = 0;          // SciPy (make_basicstat_sets.py)
  double q1 = 0, median = 0, q3 = 0, adp = 0;  // R quantile type 6, nortest::ad.test
  bool hasSkew = false, hasKurt = false, hasA2 = false, hasAdp = false;
};

double ParseOrNaN(const std::string &s, bool &has) {
  has = !(s == "nan" || s == "NA");
  return has ? std::stod(s) : 0;
}

std::vector<std::string> SplitSemicolons(const std::string &line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string item;
  while (std::getline(ss, item, ';')) f.push_back(item);
  return f;
}

std::map<std::string, RefSet> ReadRefSets() {
  std::map<std::string, RefSet> sets;
  std::ifstream py(Fixture("basicstat_sets.csv")), r(Fixture("basicstat_sets_r.csv"));
  EXPECT_TRUE(py.is_open() && r.is_open());
  std::string line;
  std::getline(py, line);
  while (std::getline(py, line)) {
    const auto f = SplitSemicolons(line);
    RefSet &s = sets[f[0]];
    s.x = ParseValues(f[1]);
    s.skew = ParseOrNaN(f[2], s.hasSkew);
    s.kurt = ParseOrNaN(f[3], s.hasKurt);
    s.a2 = ParseOrNaN(f[4], s.hasA2);
  }
  std::getline(r, line);
  while (std::getline(r, line)) {
    const auto f = SplitSemicolons(line);
    RefSet &s = sets[f[0]];
    s.q1 = std::stod(f[1]);
    s.median = std::stod(f[2]);
    s.q3 = std::stod(f[3]);
    s.adp = ParseOrNaN(f[4], s.hasAdp);
  }
  return sets;
}

void ExpectRel(double got, double expected, double rel, double abs, const std::string &what) {
  EXPECT_NE(got, MissingValue) << what;
  EXPECT_LE(std::fabs(got - expected), rel * std::fabs(expected) + abs) << what << ": " << got << " vs " << expected;
}

} // namespace

// Quartiles and median against R's quantile(type = 6) (1e-14 relative: one interpolation);
// skewness and excess kurtosis against SciPy's bias-corrected skew and kurtosis (1e-11 relative);
// A^2 against scipy.stats.anderson (1e-10 relative: A^2 = -N - S/N loses log10 N digits to
// cancellation); the p-value against R nortest::ad.test (1e-9 relative), which uses the same
// published approximation, on sets whose A* covers all four pieces (scores20 and offset1000 below
// 0.2, digits10 in [0.2, 0.34), uniform40 in [0.34, 0.6), normal30 and expo50 above 0.6).
// nortest extends the approximation beyond A* = 13, where the system reports no p-value
// (lognormal400). Reference data: core/tests/data/basicstat_sets*.csv and their scripts.
// Two sets need wider bounds, for reasons outside the routine:
//  - offset1000 (1e9 + noise): SciPy and R subtract a double mean and lose 6 to 8 digits (SciPy's
//    skewness is off by 1.2e-6 relative from the exact value); the 50-digit values below hold
//    the routine to 1e-8 (skewness: the extended-precision mean of 1e9 is itself rounded to
//    3e-11) and 1e-9 (kurtosis, A^2).
//  - lognormal400: its largest value lies 8.5 standard deviations above the mean, where the
//    system's normal tail (a power series good to about 1e-19 absolute) is only a few digits
//    accurate, so A^2 agrees to 1e-5 relative.
TEST(BasicStat, AgainstScipyAndR) {
  struct Bounds {
    double skew = 1e-11, kurt = 1e-11, a2 = 1e-10, adp = 1e-9;
  };
  std::map<std::string, Bounds> bounds;
  bounds["offset1000"] = {2e-6, 1e-7, 1e-7, 1e-7};
  bounds["lognormal400"].a2 = 1e-5;
  const auto sets = ReadRefSets();
  ASSERT_FALSE(sets.empty());
  for (const auto &[name, ref] : sets) {
    const Bounds b = bounds[name];
    TBasicStat st;
    ComputeBasicStat(ref.x, st);
    const double n = static_cast<double>(ref.x.size());
    if (ref.x.size() >= 3) ExpectRel(st.Q1, ref.q1, 1e-14, 1e-300, name + " Q1");
    ExpectRel(st.Median, ref.median, 1e-14, 1e-300, name + " median");
    ExpectRel(st.Q3, ref.q3, 1e-14, 1e-300, name + " Q3");
    if (ref.hasSkew) ExpectRel(st.Skewness, ref.skew, b.skew, 1e-14, name + " skewness");
    if (ref.hasKurt) ExpectRel(st.Kurtosis, ref.kurt, b.kurt, 1e-14, name + " kurtosis");
    if (ref.hasA2) ExpectRel(st.AD, ref.a2, b.a2, 1e-14, name + " A2");
    const double aStar = st.AD * (1 + 0.75 / n + 2.25 / (n * n));
    if (ref.hasAdp && aStar < 13) ExpectRel(st.ADp, ref.adp, b.adp, 1e-15, name + " ADp");
    if (ref.hasA2 && aStar >= 13) EXPECT_EQ(st.ADp, MissingValue) << name;
    if (name == "offset1000") {
      // mpmath, 50 digits: core/tests/data/make_basicstat_exact.py
      ExpectRel(st.Skewness, -0.022273846856328838, 1e-8, 0, "offset1000 exact skewness");
      ExpectRel(st.Kurtosis, -0.013150282625363842, 1e-9, 0, "offset1000 exact kurtosis");
      ExpectRel(st.AD, 0.18208355968222638, 1e-9, 0, "offset1000 exact A2");
    }
  }
}

// The published coefficient of the A* < 0.2 piece is 101.14 (D'Agostino and Stephens 1986,
// table 4.9; also R nortest): p(0.1) = 1 - exp(-13.436 + 10.114 - 2.2373) = 0.996148...
TEST(BasicStat, AndersonDarlingPValuePieces) {
  struct Case {
    long double a;
    double p;
  } cases[] = {
      {0.1L, 1 - std::exp(-13.436 + 101.14 * 0.1 - 223.73 * 0.01)},
      {0.25L, 1 - std::exp(-8.318 + 42.796 * 0.25 - 59.938 * 0.0625)},
      {0.5L, std::exp(0.9177 - 4.279 * 0.5 - 1.38 * 0.25)},
      {2.0L, std::exp(1.2937 - 5.709 * 2 + 0.0186 * 4)},
  };
  for (const Case &c : cases) EXPECT_NEAR(AndersonDarlingPValue(c.a), c.p, 1e-15) << static_cast<double>(c.a);
  EXPECT_EQ(AndersonDarlingPValue(13), MissingValue);
  EXPECT_EQ(AndersonDarlingPValue(MissingValue), MissingValue);
  EXPECT_EQ(AndersonDarlingPValue(std::nanl("")), MissingValue);
}

// d2: the table entries are the expected range of n standard normals rounded to 3 decimals, so
// they lie within half a unit (5e-4) of the integral of 1 - Phi(x)^n - (1 - Phi(x))^n over the
// real line, computed with SciPy 1.10.1 as integrate.quad(f, -inf, inf, epsabs=1e-13):
// n = 2: 1.1283791671, 5: 2.3259289473, 10: 3.0775054617, 25: 3.9306292195.
// From n = 26 on the formula 0.9270853 ln n + 0.95519353 takes over.
TEST(BasicStat, D2TableAndFormula) {
  const std::pair<int, double> integrated[] = {{2, 1.1283791671}, {5, 2.3259289473}, {10, 3.0775054617}, {25, 3.9306292195}};
  for (const auto &[n, d2] : integrated) EXPECT_NEAR(D2Constant(n), d2, 5e-4) << n;
  EXPECT_DOUBLE_EQ(D2Constant(25), 3.931);
  EXPECT_NEAR(D2Constant(26), 0.9270853 * std::log(26.0) + 0.95519353, 1e-15);
  EXPECT_NEAR(D2Constant(26), 3.97573, 5e-6);
  EXPECT_EQ(D2Constant(1), MissingValue);
}
