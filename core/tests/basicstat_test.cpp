#include "basicstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "SysUtils.h"
#include "histstat.h"
#include "oxmat.h"
#include "oxtest.h"

namespace {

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

struct NistUnivariateSet {
  TDataVector data;
  double mean = 0, sd = 0, r1 = 0;
};

// A NIST StRD univariate file: certified values in the header, data after the row of dashes that
// follows "Data: Y".
NistUnivariateSet ReadNist(const std::string &file) {
  std::ifstream in(oxtest::DataPath("nist-strd-univariate/" + file));
  EXPECT_TRUE(in.is_open()) << file;
  NistUnivariateSet set;
  std::string line;
  // The number after a label such as "ybar:" on a header line; false when the label is absent.
  auto valueAfter = [&line](const std::string &label, double &v) {
    const size_t at = line.find(label);
    if (at == std::string::npos) return false;
    v = std::stod(line.substr(at + label.size()));
    return true;
  };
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
    } else if (line.find("Standard Deviation (denom. = n-1)") != std::string::npos) {
      set.sd = std::stod(line.substr(line.rfind(':') + 1));
    } else if (!valueAfter("ybar:", set.mean)) {
      valueAfter("r(1):", set.r1);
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
    const NistUnivariateSet set = ReadNist(c.file);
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
  std::ifstream py(oxtest::DataPath("basicstat_sets.csv")), r(oxtest::DataPath("basicstat_sets_r.csv"));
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
//    the routine to 1e-12 (skewness, kurtosis) and 1e-11 (A^2).
TEST(BasicStat, AgainstScipyAndR) {
  struct Bounds {
    double skew = 1e-11, kurt = 1e-11, a2 = 1e-10, adp = 1e-9;
  };
  std::map<std::string, Bounds> bounds;
  bounds["offset1000"] = {2e-6, 1e-7, 1e-7, 1e-7};
  const auto sets = ReadRefSets();
  ASSERT_FALSE(sets.empty());
  for (const auto &[name, ref] : sets) {
    const Bounds b = bounds[name];
    TBasicStat st;
    ComputeBasicStat(ref.x, st);
    const double n = static_cast<double>(ref.x.size());
    if (ref.x.size() >= 3) {
      ExpectRel(st.Q1, ref.q1, 1e-14, 1e-300, name + " Q1");
    }
    ExpectRel(st.Median, ref.median, 1e-14, 1e-300, name + " median");
    ExpectRel(st.Q3, ref.q3, 1e-14, 1e-300, name + " Q3");
    if (ref.hasSkew) ExpectRel(st.Skewness, ref.skew, b.skew, 1e-14, name + " skewness");
    if (ref.hasKurt) ExpectRel(st.Kurtosis, ref.kurt, b.kurt, 1e-14, name + " kurtosis");
    if (ref.hasA2) ExpectRel(st.AD, ref.a2, b.a2, 1e-14, name + " A2");
    const double aStar = st.AD * (1 + 0.75 / n + 2.25 / (n * n));
    if (ref.hasAdp && aStar < 13) ExpectRel(st.ADp, ref.adp, b.adp, 1e-15, name + " ADp");
    if (ref.hasA2 && aStar >= 13) {
      EXPECT_EQ(st.ADp, MissingValue) << name;
    }
    if (name == "offset1000") {
      // mpmath, 50 digits: core/tests/data/make_basicstat_exact.py
      ExpectRel(st.Skewness, -0.022273846856328838, 1e-12, 0, "offset1000 exact skewness");
      ExpectRel(st.Kurtosis, -0.013150282625363842, 1e-12, 0, "offset1000 exact kurtosis");
      ExpectRel(st.AD, 0.18208355968222638, 1e-11, 0, "offset1000 exact A2");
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

// d2: every table entry lies within half a unit (5e-4) of the expected range of n standard
// normals, integrated numerically (core/tests/data/d2d3.csv, made by make_d2d3.py with SciPy);
// from n = 26 on the exact expectation takes over (normal_range.csv, made by
// make_normal_range.py: 3.964316 at 26, 6.482872 at 1000 and 10.601908 at 10^7, where the old
// closed form 0.9270853 ln n + 0.95519353 gave 3.97573, 7.359 and 15.90).
TEST(BasicStat, D2TableAndExactAbove) {
  std::ifstream in(oxtest::DataPath("d2d3.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    const auto f = SplitSemicolons(line);
    EXPECT_NEAR(D2Constant(std::stoi(f[0])), std::stod(f[1]), 5e-4) << f[0];
    ++rows;
  }
  EXPECT_EQ(rows, 24);  // n = 2..25, every entry of the table
  EXPECT_DOUBLE_EQ(D2Constant(25), 3.931);
  std::ifstream large(oxtest::DataPath("normal_range.csv"));
  ASSERT_TRUE(large.is_open());
  std::getline(large, line);
  while (std::getline(large, line)) {
    const auto f = SplitSemicolons(line);
    const double exact = std::stod(f[1]);
    EXPECT_NEAR(D2Constant(std::stoi(f[0])), exact, 1e-12 * exact) << f[0];
  }
  EXPECT_EQ(D2Constant(1), MissingValue);
}

// Small columns, worked by hand from the definitions.
TEST(BasicStat, SmallColumns) {
  TBasicStat st;
  // An empty column: nothing is defined; the extremes are missing rather than the +-1e304 search
  // starts (a report or a caller testing Max would otherwise take -1e304 for a datum).
  ComputeBasicStat({}, st);
  EXPECT_EQ(st.N, 0);
  EXPECT_EQ(st.Sum, 0);
  EXPECT_EQ(st.SumSq, 0);
  for (double v : {st.Min, st.Max, st.Range, st.Mean, st.Median, st.Q1, st.Q3, st.StdDev, st.AD, st.CV})
    EXPECT_EQ(v, MissingValue);
  EXPECT_EQ(st.MinIndex, MissingInt);
  EXPECT_TRUE(st.Mode.empty());

  ComputeBasicStat({4.5}, st);
  EXPECT_EQ(st.Mean, 4.5);
  EXPECT_EQ(st.Min, 4.5);
  EXPECT_EQ(st.Max, 4.5);
  EXPECT_EQ(st.Median, 4.5);
  EXPECT_EQ(st.Q3, 4.5);
  EXPECT_EQ(st.Range, 0);
  for (double v : {st.Q1, st.StdDev, st.StdDevN, st.SEMean, st.SigmaRd2, st.HalfMSSD, st.AD, st.Skewness, st.CV})
    EXPECT_EQ(v, MissingValue);

  ComputeBasicStat({1, 3}, st);
  EXPECT_NEAR(st.StdDev, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(st.SigmaRd2, 2 / 1.128, 1e-15);
  EXPECT_EQ(st.Q1, MissingValue);
  EXPECT_EQ(st.Q3, 3);
  EXPECT_EQ(st.Median, 2);
  EXPECT_EQ(st.Bins, MissingInt);
  EXPECT_TRUE(st.HistCounts.empty());
  EXPECT_NEAR(st.HalfMSSD, 2.0, 1e-15);  // (3 - 1)^2 / 2 / 1

  ComputeBasicStat({3, 1, 2, 2, 3}, st);
  ASSERT_EQ(st.ModeTable.size(), 2u);  // order of first appearance: 3 before 2
  EXPECT_EQ(st.ModeTable[0], (TDataVector{2, 3}));
  EXPECT_EQ(st.ModeTable[1], (TDataVector{2, 2}));
  EXPECT_EQ(st.Mode, (TDataVector{3, 2}));
  EXPECT_EQ(st.ModeCount, 2);
  EXPECT_EQ(st.MinIndex, 1);
  EXPECT_EQ(st.MaxIndex, 0);  // the first of the two largest

  ComputeBasicStat({1, 2, 7, 2, 5, 2, 7}, st);
  EXPECT_EQ(st.Mode, (TDataVector{2}));
  EXPECT_EQ(st.ModeCount, 3);
  ASSERT_EQ(st.ModeTable.size(), 2u);
  EXPECT_EQ(st.ModeTable[1], (TDataVector{2, 7}));

  // Nine equal values: no spread, so no shape statistics; every value in the last class.
  ComputeBasicStat(TDataVector(9, 2.5), st);
  EXPECT_EQ(st.StdDev, 0);
  for (double v : {st.CV, st.AD, st.ADp, st.Skewness, st.Kurtosis}) EXPECT_EQ(v, MissingValue);
  EXPECT_EQ(st.BinWidth, 0);
  EXPECT_EQ(st.HistCounts, (TMaskVector{0, 0, 9}));
  EXPECT_EQ(st.HistMode, 2.5);  // Min + 2 * 0 + 0
  EXPECT_EQ(st.ModeCount, 9);

  // d2 switches from the table to the exact value between 25 and 26 values (normal_range.csv).
  TDataVector v25, v26;
  for (int i = 0; i < 26; ++i) {
    if (i < 25) v25.push_back(i);
    v26.push_back(i);
  }
  ComputeBasicStat(v25, st);
  EXPECT_NEAR(st.SigmaRd2, 24 / 3.931, 1e-14);
  ComputeBasicStat(v26, st);
  EXPECT_NEAR(st.SigmaRd2, 25 / 3.96431567952262, 1e-12);
}

// 2000 standard normal values and one outlier at 8, 9.3, 10, 20 or 40 standard deviations:
// A^2 and its p-value against 50-digit values of the definition with exact logarithms of both
// normal tails (data/ad_outliers.csv, made by make_ad_outliers.py with mpmath). Both routines
// that compute the statistic must agree with them (relative 1e-11: the logarithms within 5
// standard deviations are taken in Double precision, and A^2 keeps about 13 digits after its
// cancellation); at 40 standard deviations A* is above 13, so there is no p-value.
TEST(BasicStat, AndersonDarlingWithFarOutliers) {
  std::ifstream in(oxtest::DataPath("ad_outliers.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  TDataVector base;
  int cases = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = oxtest::Fields(line);
    if (f[0] == "base") {
      base = ParseValues(f[1]);
      continue;
    }
    ASSERT_EQ(base.size(), 2000u);
    TDataVector x = base;
    x.push_back(std::stod(f[1]));
    const double a2 = std::stod(f[2]);
    TBasicStat st;
    ComputeBasicStat(x, st);
    double histA2, adj, histP;
    AndersonDarlingTest(x, histA2, adj, histP);
    EXPECT_NEAR(st.AD, a2, 1e-11 * a2) << line;
    EXPECT_NEAR(histA2, a2, 1e-11 * a2) << line;
    if (f.size() > 3 && !f[3].empty()) {
      const double p = std::stod(f[3]);
      EXPECT_NEAR(st.ADp, p, 1e-11 * p) << line;
      EXPECT_NEAR(histP, p, 1e-11 * p) << line;
    } else {
      EXPECT_EQ(st.ADp, MissingValue) << line;
      EXPECT_EQ(histP, MissingValue) << line;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 5);
}

namespace {

// The class rule exactly as documented: edges accumulated from Min by repeated addition, the walk
// stopping at the first edge above the value or at the last class.
TMaskVector ReferenceClassCounts(const TDataVector &x, double mn, double width, int bins) {
  TMaskVector counts(bins, 0);
  for (double v : x) {
    int k = 1;
    double e = mn + width;
    while (!(e > v) && k < bins) {
      e = e + width;
      ++k;
    }
    ++counts[k - 1];
  }
  return counts;
}

} // namespace

// Class membership follows the accumulated edges, also where they differ from Min + k width in
// the last place: with Min = 0 and width 0.1 the accumulated third edge is 0.30000000000000004
// (so 0.3 stays in class 3) and the eighth is 0.7999999999999999 (so 0.7999999999999999 is
// already in class 9, while (x - Min)/width = 7.999999999999999 would put it in class 8).
TEST(BasicStat, ClassesFollowAccumulatedEdges) {
  TDataVector x;
  for (int i = 0; i <= 100; ++i) x.push_back(i / 100.0);
  for (double v : {0.3, 0.7999999999999999, 0.8, 0.30000000000000004, 0.1, 0.2}) x.push_back(v);
  x.resize(120, 0.55);  // 120 values: 10 classes of width 0.1
  TBasicStat st;
  ComputeBasicStat(x, st);
  ASSERT_EQ(st.Bins, 10);
  ASSERT_EQ(st.BinWidth, 0.1);
  EXPECT_EQ(st.HistCounts, ReferenceClassCounts(x, 0, 0.1, 10));

  // Random data with many values on edges, and a width that is not a round number.
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  TDataVector y;
  for (int i = 0; i < 997; ++i) y.push_back(next() < 0.3 ? std::round(next() * 31) / 31 * 7.3 : next() * 7.3);
  ComputeBasicStat(y, st);
  EXPECT_EQ(st.HistCounts, ReferenceClassCounts(y, st.Min, st.BinWidth, st.Bins));
  int best = 0;
  for (int k = 1; k < st.Bins; ++k)
    if (st.HistCounts[k] > st.HistCounts[best]) best = k;
  EXPECT_EQ(st.HistModeCount, st.HistCounts[best]);
  EXPECT_NEAR(st.HistMode, st.Min + (best + 0.5) * st.BinWidth, 1e-12);
}

// A column of 2000 values (sums of uniforms, so light-tailed): the kurtosis equals the published
// bias-corrected formula evaluated directly (SciPy's kurtosis(bias=False) definition).
TEST(BasicStat, KurtosisOfALongColumn) {
  TDataVector x;
  uint64_t seed = 99;
  for (int i = 0; i < 2000; ++i) {
    double s = 0;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      s += static_cast<double>(seed >> 11) / 9007199254740992.0;
    }
    x.push_back(s);
  }
  TBasicStat st;
  ComputeBasicStat(x, st);
  long double m = 0, m2 = 0, m4 = 0;
  for (double v : x) m += v;
  m /= x.size();
  for (double v : x) {
    m2 += (v - m) * (v - m);
    m4 += (v - m) * (v - m) * (v - m) * (v - m);
  }
  const long double n = x.size();
  m2 /= n;
  m4 /= n;
  const long double g2 = m4 / (m2 * m2) - 3;
  const long double G2 = (n - 1) / ((n - 2) * (n - 3)) * ((n + 1) * g2 + 6);
  EXPECT_NEAR(st.Kurtosis, static_cast<double>(G2), 1e-12);
  EXPECT_LT(st.Kurtosis, -0.3);  // sum of three uniforms: excess kurtosis -0.4 in the limit
}

// The report block as the basic-statistics window prints it ("%4.4f" and "%4d" of the run-time
// library's Format). Values for 1, 2, 2, 3, 3 worked by hand: s = sqrt(0.7), s(n) = sqrt(0.56),
// R/d2 = 2/2.326, SE = sqrt(0.7/5), CV = 100 sqrt(0.7)/2.2 = 38.0300%, A^2 = 0.364416 (SciPy),
// A* = 1.24 A^2 = 0.451875, p = exp(0.9177 - 4.279 A* - 1.38 A*^2) = 0.273171.
TEST(BasicStat, Report) {
  vcl::SetDecimalSeparator('.');
  TBasicStat st;
  ComputeBasicStat({1, 2, 2, 3, 3}, st);
  st.Name = "Тегло";
  const std::vector<std::string> expected = {
      "Основни статистически величини за Тегло :",
      "----------------------------------------------------------",
      "Брой елементи:    5",
      "Минимум : 1.0000",
      "Максимум : 3.0000",
      "Размах : 2.0000",
      "Средно: 2.2000",
      "Медиана : 2.0000",
      "Първи квартил Q1 : 1.5000",
      "Трети квартил Q3 : 3.0000",
      "Сума: 11.0000",
      "Сума на квадратите: 27.0000",
      "Стандартно отклонение s (n-1): 0.8367",
      "Стандартно отклонение s (n): 0.7483",
      "Стандартно отклонение R/d2: 0.8598",
      "СKO на средното (SE Mean): 0.3742",
      "Коефициент на вариация : 38.0300%",
      "Мода : 2.0000;3.0000;",
      "Брой данни за Мода :    2",
      "Anderson-Darling: 0.3644",
      "Anderson-Darling P: 0.2732",
      "Асиметрия (Skewness): -0.5122",
      "Ексцес (Kurtosis): -0.6122",
  };
  EXPECT_EQ(BasicStatReport(st), expected);
}

// Undefined statistics: left out of the first group, "***" in the others; one value has no mode.
TEST(BasicStat, ReportOfOneValueWithDecimalComma) {
  vcl::SetDecimalSeparator(',');
  TBasicStat st;
  ComputeBasicStat({-2.5}, st);
  st.Name = "A";
  const std::vector<std::string> expected = {
      "Основни статистически величини за A :",
      "----------------------------------------------------------",
      "Брой елементи:    1",
      "Минимум : -2,5000",
      "Максимум : -2,5000",
      "Размах : 0,0000",
      "Средно: -2,5000",
      "Медиана : -2,5000",
      "Трети квартил Q3 : -2,5000",
      "Сума: -2,5000",
      "Сума на квадратите: 6,2500",
      "Стандартно отклонение s (n-1):  ***",
      "Стандартно отклонение s (n):  ***",
      "Стандартно отклонение R/d2:  ***",
      "СKO на средното (SE Mean):  ***",
      "Коефициент на вариация :  ***",
      "Мода : няма",
      "Anderson-Darling:  ***",
      "Anderson-Darling P:  *** - тестът не може да бъде изчислен: недостатъчно данни",
      "Асиметрия (Skewness):  ***",
      "Ексцес (Kurtosis):  ***",
  };
  EXPECT_EQ(BasicStatReport(st), expected);
  vcl::SetDecimalSeparator('.');
}

// The Anderson-Darling line says whether the test ran: a constant column or a single value has no
// statistic (the test could not run), while a statistic beyond the table (A* >= 13) is a rejection.
TEST(BasicStat, AndersonDarlingLineTellsATestThatCouldNotRun) {
  vcl::SetDecimalSeparator('.');
  TDataVector skewed(50, 0.0);
  skewed.push_back(100);
  const struct {
    TDataVector data;
    const char *line;
  } cases[] = {
      {{7, 7, 7, 7, 7}, "Anderson-Darling P:  *** - тестът не може да бъде изчислен: всички стойности са равни"},
      {{3}, "Anderson-Darling P:  *** - тестът не може да бъде изчислен: недостатъчно данни"},
      {skewed, "Anderson-Darling P:  *** - разпределението не е нормално"},
  };
  for (const auto &c : cases) {
    TBasicStat st;
    ComputeBasicStat(c.data, st);
    const std::vector<std::string> r = BasicStatReport(st);
    EXPECT_NE(std::find(r.begin(), r.end(), c.line), r.end()) << c.line;
  }
}

// Sums of readings near 10^6: the sum of squares near 2e13 carries no digit below its first
// decimal (a Double's 15 significant digits), so the report shows none ("19999997150623.2812"
// once); the sum keeps its four decimals. Values by hand: 20 readings 1e6 - 2.5 + 0.25 k.
TEST(BasicStat, ReportShowsNoDigitsBeyondADouble) {
  vcl::SetDecimalSeparator('.');
  TDataVector x;
  for (int k = 0; k < 20; ++k) x.push_back(1e6 - 2.5 + 0.25 * k);
  TBasicStat st;
  ComputeBasicStat(x, st);
  const std::vector<std::string> r = BasicStatReport(st);
  // sum = 19999997.5; sum of squares = 20 (1e6 - 0.125)^2 + 0.0625 * 665 = 19999995000041.875
  EXPECT_NE(std::find(r.begin(), r.end(), "Сума: 19999997.5000"), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), "Сума на квадратите: 19999995000041.9"), r.end());
}

namespace {

// The mode search exactly as documented (quadratic): take the first remaining value, gather every
// remaining value within 1e-16 of it, record [count, value] for two or more, remove them.
TDataMatrix ReferenceModeTable(TDataVector x) {
  TDataMatrix table;
  while (!x.empty()) {
    const double v = x[0];
    TDataVector rest;
    int count = 0;
    for (double y : x) {
      if (std::fabs(y - v) <= 1e-16)
        ++count;
      else
        rest.push_back(y);
    }
    if (count >= 2) table.push_back({static_cast<double>(count), v});
    x.swap(rest);
  }
  return table;
}

} // namespace

// Long columns (the radix-sorted path, from 4096 values on) with negative values, zeros of both
// signs and many repeats: order statistics as from a plain sort, modes as the documented search.
TEST(BasicStat, LongColumnsMatchTheDocumentedRules) {
  uint64_t seed = 7;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  TDataVector x;
  for (int i = 0; i < 6000; ++i) {
    const double u = next();
    x.push_back(u < 0.5 ? std::round((next() - 0.5) * 80) / 4 : u < 0.52 ? (u < 0.51 ? 0.0 : -0.0) : (next() - 0.6) * 1e3);
  }
  TBasicStat st;
  ComputeBasicStat(x, st);
  TDataVector s(x);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(st.Median, (s[2999] + s[3000]) / 2);  // p = 3000.5
  EXPECT_NEAR(st.Q1, s[1499] + 0.25 * (s[1500] - s[1499]), 1e-12);  // p = 1500.25
  EXPECT_NEAR(st.Q3, s[4499] + 0.75 * (s[4500] - s[4499]), 1e-12);  // p = 4500.75
  const TDataMatrix ref = ReferenceModeTable(x);
  ASSERT_EQ(st.ModeTable.size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    EXPECT_EQ(st.ModeTable[i][0], ref[i][0]) << i;
    EXPECT_EQ(st.ModeTable[i][1], ref[i][1]) << i;
  }

  // Distinct values closer than 1e-16 are one value for the mode, grouped around the first
  // remaining value in data order (short and long columns take different sorts).
  for (size_t pad : {0u, 5000u}) {
    TDataVector y = {1.6e-16, 0, 0.8e-16, 1.6e-16, 7, 1e-17};
    for (size_t i = 0; i < pad; ++i) y.push_back(100 + static_cast<double>(i));
    ComputeBasicStat(y, st);
    EXPECT_EQ(st.ModeTable, ReferenceModeTable(y)) << pad;
  }
}

// Very many repeated values (more than 65536 of them, each twice, in scrambled order): the table
// holds every repeated value once, in order of first appearance, as a map-based count gives it.
TEST(BasicStat, ManyRepeatedValues) {
  const int distinct = 70001;
  TDataVector x;
  for (int i = 0; i < 2 * distinct; ++i) x.push_back(static_cast<double>((static_cast<int64_t>(i) * 7919) % distinct) - 35000.5);
  x.push_back(x[5]);  // one value three times: the only mode
  TBasicStat st;
  ComputeBasicStat(x, st);
  std::map<double, int> counts;
  TDataVector firstOrder;
  for (double v : x)
    if (counts[v]++ == 0) firstOrder.push_back(v);
  ASSERT_EQ(st.ModeTable.size(), firstOrder.size());
  for (size_t i = 0; i < firstOrder.size(); ++i) {
    EXPECT_EQ(st.ModeTable[i][1], firstOrder[i]);
    EXPECT_EQ(st.ModeTable[i][0], counts[firstOrder[i]]);
  }
  EXPECT_EQ(st.ModeCount, 3);
  EXPECT_EQ(st.Mode, (TDataVector{x[5]}));
}

// The sort of long columns against std::sort on data that put the keys' varying bits anywhere:
// offset data (1e12 with a spread of 1e-3), the whole range of Doubles, rounded values with
// many ties, zeros of both signs with subnormal numbers, one value with a few far outliers
// (one bucket holds nearly everything), negative values over 26 orders of magnitude.
TEST(BasicStat, SortOfLongColumnsAgainstStdSort) {
  uint64_t seed = 11;
  auto uniform = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(seed >> 11) + 0.5) / 9007199254740992.0;
  };
  auto normal = [&] { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); };
  const std::function<double(size_t)> kinds[] = {
      [&](size_t) { return 1e12 + 1e-3 * normal(); },
      [&](size_t) { return (uniform() - 0.5) * 1.7e308 * 2; },
      [&](size_t) { return std::round(normal() * 100) / 100; },
      [&](size_t i) { return i % 3 == 0 ? -0.0 : i % 3 == 1 ? 0.0 : 5e-324 * static_cast<double>(i % 7); },
      [&](size_t i) { return i % 1000 == 0 ? 1e6 : 3.0; },
      [&](size_t) { return -std::exp(30 * normal()); },
  };
  for (size_t k = 0; k < std::size(kinds); ++k)
    for (size_t n : {size_t{4096}, size_t{100000}}) {
      TDataVector x(n);
      for (size_t i = 0; i < n; ++i) x[i] = kinds[k](i);
      TDataVector sorted, expected = x;
      SortAscending(x, sorted);
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(sorted.size(), n);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], expected[i]) << "kind " << k << " n " << n << " at " << i;
    }
}
