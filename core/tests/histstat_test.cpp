#include "histstat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "basicstat.h"
#include "moments.h"
#include "oxmat.h"
#include "oxtest.h"

namespace {

THistRecord OneToTen() {
  THistRecord h;
  for (int i = 1; i <= 10; ++i) h.Data.push_back(i);
  h.SubgroupSize = 1;
  h.AutoClasses = true;
  return h;
}

// The class rule as documented: edges B + L, B + 2L, ... accumulated by addition; the walk stops at
// the first edge above the value or at class K.
std::vector<int> ReferenceCounts(const TDataVector &x, double B, double L, int K) {
  std::vector<int> c(K + 10, 0);
  for (double v : x) {
    int i = 1;
    long double e = static_cast<long double>(B) + L;
    while (!(e > v) && i < K) {
      e = e + L;
      ++i;
    }
    ++c[i - 1];
  }
  return c;
}

} // namespace

// Ten values 1..10, no limits, automatic classes: K = round(5 log10 10) = 5, L = 9/5; since
// 5 * 1.8 + 1 = 10 is not below Max the top becomes 10 + 1.8, and the final width (11.8 - 1)/5.
TEST(HistStat, GridWithoutLimits) {
  THistRecord h = OneToTen();
  ComputeHistStatistics(h);
  EXPECT_EQ(h.Status, 0);
  EXPECT_EQ(h.ClassCount, 5);
  EXPECT_NEAR(h.ClassWidth, 2.16, 1e-15);
  EXPECT_NEAR(h.GridTop, 11.8, 1e-15);
  EXPECT_EQ(h.GridBottom, 1);
  EXPECT_EQ(h.ClassCounts, (std::vector<int>{3, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(h.ExtremesGiven);
  EXPECT_EQ(h.Min, 1);
  EXPECT_EQ(h.Max, 10);
  EXPECT_EQ(h.DataRange, 9);
  EXPECT_NEAR(h.Mean, 5.5, 1e-15);
  EXPECT_NEAR(h.SigmaOverall, std::sqrt(82.5 / 9), 1e-15);
  EXPECT_NEAR(h.SigmaWithin, 1 / 1.128, 1e-15);
  EXPECT_NEAR(h.CurveHeightOverall, 1 / (std::sqrt(82.5 / 9) * std::sqrt(6.2831854)), 1e-15);
  EXPECT_NEAR(h.CurveExpOverall, -2 * 82.5 / 9, 1e-13);
  EXPECT_EQ(h.Cp, NoIndexValue);

  h = OneToTen();
  h.AutoClasses = false;
  h.ClassCount = 0;  // below 1: ten classes
  h.Cumulative = true;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.ClassCount, 10);
  ASSERT_EQ(h.ClassCounts.size(), 20u);
  EXPECT_EQ(h.ClassCounts[9], 10);  // running totals end at N
}

// Within sigma from moving ranges and from subgroups of equal and unequal sizes, weighted by
// (d2/d3)^2; d2, d3 from the control-chart tables (m = 2: 1.128, 0.853; m = 3: 1.693, 0.888;
// m = 5: 2.326, 0.864). A subgroup of one value has no range and is left out.
TEST(HistStat, WithinSigma) {
  THistRecord h;
  h.Data = {1, 3, 2};
  h.SubgroupSize = 1;
  ComputeHistStatistics(h);
  EXPECT_NEAR(h.SigmaWithin, (2.0 + 1.0) / 2 / 1.128, 1e-15);

  h = THistRecord();
  h.Data = {1, 2, 3, 4, 5, 2, 4, 6, 8, 10};
  h.SubgroupSize = 5;
  MakeSubgroupIndex(10, 5, h.Subgroups);
  ComputeHistStatistics(h);
  EXPECT_NEAR(h.SigmaWithin, (4 + 8) / 2.0 / 2.326, 1e-15);

  h = THistRecord();
  h.Data = {1, 2, 5, 3, 9, 7};
  h.Subgroups = {2, 1, 2, 1, 1, 3};  // subgroup 1: 2, 3, 9 (R 7); 2: 1, 5 (R 4); 3: 7 alone
  h.SubgroupSize = 0;
  ComputeHistStatistics(h);
  const double f2 = std::pow(1.128 / 0.853, 2), f3 = std::pow(1.693 / 0.888, 2);
  EXPECT_NEAR(h.SigmaWithin, (f3 * 7 / 1.693 + f2 * 4 / 1.128) / (f2 + f3), 1e-15);

  // Only subgroups of one value: no spread within subgroups, so no within index.
  h = THistRecord();
  h.Data = {1, 4, 2};
  h.Subgroups = {1, 2, 3};
  h.SubgroupSize = 0;
  h.HasLSL = h.HasUSL = true;
  h.LSL = 0;
  h.USL = 5;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.SigmaWithin, 0);
  EXPECT_EQ(h.Cp, NoIndexValue);

  h.SubgroupSize = -1;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.SigmaWithin, 0);
  EXPECT_EQ(h.CurveHeightWithin, 0);
  EXPECT_EQ(h.Pp, NoIndexValue);  // no within sigma: no index at all
}

// Capability indices worked by hand on 1..10 (mean 5.5, s = sqrt(82.5/9), w = 1/1.128).
TEST(HistStat, CapabilityIndices) {
  const double s = std::sqrt(82.5 / 9), w = 1 / 1.128;
  THistRecord h = OneToTen();
  h.HasUSL = true;
  h.USL = 12;
  ComputeHistStatistics(h);
  EXPECT_NEAR(h.Ppu, 6.5 / (3 * s), 1e-14);
  EXPECT_NEAR(h.Cpu, 6.5 / (3 * w), 1e-14);
  for (double v : {h.Cp, h.Cpk, h.Pp, h.Ppk, h.Cpm, h.CpmCopy, h.Ppl, h.Cpl}) EXPECT_EQ(v, NoIndexValue);
  EXPECT_NEAR(h.GridTop, 12 + 1.8, 1e-14);  // widened to show the limit
  EXPECT_NEAR(h.ClassWidth, (13.8 - 1) / 5, 1e-14);

  h = OneToTen();
  h.HasLSL = h.HasUSL = true;
  h.LSL = 0;
  h.USL = 12;
  h.Target = 6;
  h.KSigma = 1;
  ComputeHistStatistics(h);
  EXPECT_NEAR(h.Pp, 12 / (6 * s), 1e-14);
  EXPECT_NEAR(h.Cp, 12 / (6 * w), 1e-14);
  EXPECT_NEAR(h.Ppl, 5.5 / (3 * s), 1e-14);
  EXPECT_NEAR(h.Ppk, 5.5 / (3 * s), 1e-14);
  EXPECT_NEAR(h.Cpk, 5.5 / (3 * w), 1e-14);
  EXPECT_NEAR(h.Cpm, 12 / (6 * std::sqrt(85.0 / 9)), 1e-14);  // sum of (x - 6)^2 = 85
  EXPECT_EQ(h.CpmCopy, h.Cpm);
  EXPECT_NEAR(h.GridBottom, -1.8, 1e-14);
  EXPECT_NEAR(h.GridTop, 13.8, 1e-14);
  EXPECT_EQ(h.PctAboveUSL, 0);
  // KSigma = 1: 5.5 +- 3.0277 leaves 1, 2 below and 9, 10 above.
  EXPECT_EQ(h.CountBelowK, 2);
  EXPECT_EQ(h.CountAboveK, 2);
  EXPECT_EQ(h.CountAbove3s, 0);

  h = OneToTen();
  h.HasLSL = h.HasUSL = true;
  h.LSL = 2.5;
  h.USL = 8;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.PctAboveUSL, 20);
  EXPECT_EQ(h.PctBelowLSL, 20);
  EXPECT_EQ(h.Cpm, NoIndexValue);  // no target
}

// With the grid laid on both limits, class edges fall on LSL and USL; data 1..10, LSL 2, USL 9:
// K = 5, L = 9/(5-4) = 9, one class between the limits (L = 7), one below and one above.
TEST(HistStat, GridOnTheLimits) {
  THistRecord h = OneToTen();
  h.HasLSL = h.HasUSL = true;
  h.LSL = 2;
  h.USL = 9;
  h.AlignToLimits = true;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.ClassCount, 3);
  EXPECT_NEAR(h.ClassWidth, 7, 1e-14);
  EXPECT_NEAR(h.GridBottom, -5, 1e-14);
  EXPECT_NEAR(h.GridTop, 16, 1e-14);
  EXPECT_EQ(h.ClassCounts, ReferenceCounts(h.Data, h.GridBottom, h.ClassWidth, h.ClassCount));
  EXPECT_EQ(h.ClassCounts[0], 1);  // only 1 lies below LSL = 2

  // One limit: the edges are laid from it, down to the data and up past them.
  for (bool upper : {true, false}) {
    h = OneToTen();
    h.AutoClasses = false;
    h.ClassCount = 8;
    h.AlignToLimits = true;
    (upper ? h.HasUSL : h.HasLSL) = true;
    (upper ? h.USL : h.LSL) = 7.25;
    ComputeHistStatistics(h);
    const double k = (7.25 - h.GridBottom) / h.ClassWidth;
    EXPECT_NEAR(k, std::round(k), 1e-9) << upper;  // an edge on the limit
    EXPECT_LE(h.GridBottom, 1) << upper;
    EXPECT_GE(h.GridTop, 10) << upper;
    EXPECT_EQ(h.ClassCounts, ReferenceCounts(h.Data, h.GridBottom, h.ClassWidth, h.ClassCount)) << upper;
  }
}

// Readings of two decimals on a grid laid on decimal limits: many fall exactly on a class edge,
// the limits included, and belong to the class above it (the edges are sums of a binary class
// width, so their doubles lie a little above or below the decimal they stand for). The class of
// each reading is worked out from the grid as the class width's multiple it is: an edge within
// 1e-9 of a class width is the reading's own.
TEST(HistStat, ReadingsOnTheEdgesOfAGridOnTheLimitsCountInTheClassAbove) {
  struct Case {
    double lsl, usl;
    bool hasL, hasU;
    int classes; // 0: automatic
  } cases[] = {
      {10.0, 10.6, true, true, 0}, {10.0, 10.6, true, true, 9}, {0.3, 0.9, true, true, 7},
      {-0.3, 0.3, true, true, 0},  {2.55, 3.45, true, true, 12}, {10.0, 0, true, false, 6},
      {0, 10.6, false, true, 6},   {0.7, 0, true, false, 0},     {0, 1.1, false, true, 8},
  };
  for (const Case &c : cases) {
    THistRecord h;
    const double from = c.hasL ? c.lsl : c.usl - 0.9;
    for (int k = -40; k <= 110; ++k) h.Data.push_back(std::round((from + k * 0.01) * 100) / 100);
    h.HasLSL = c.hasL;
    h.HasUSL = c.hasU;
    h.LSL = c.lsl;
    h.USL = c.usl;
    h.AlignToLimits = true;
    h.AutoClasses = c.classes == 0;
    h.ClassCount = c.classes;
    ComputeHistStatistics(h);
    const int K = h.ClassCount;
    std::vector<int> want(static_cast<size_t>(K) + 10, 0);
    for (double x : h.Data) {
      long double q = (static_cast<long double>(x) - h.GridBottom) / h.ClassWidth;
      if (std::fabs(q - std::round(q)) < 1e-9) q = std::round(q);
      ++want[static_cast<size_t>(std::clamp(static_cast<long long>(std::floor(q)) + 1, 1LL, static_cast<long long>(K)) - 1)];
    }
    EXPECT_EQ(h.ClassCounts, want) << c.lsl << " " << c.usl << " " << c.hasL << c.hasU << " " << c.classes;
  }
}

// Aligning cannot hang or divide by zero: constant data (no range), reversed or equal limits,
// and a limit so far from the data that the aligned grid would need millions of classes (the
// grid then stays unaligned).
TEST(HistStat, GridOnTheLimitsDegenerate) {
  struct Case {
    const char *what;
    TDataVector data;
    bool hasL, hasU;
    double lsl, usl;
  } cases[] = {
      {"constant, both", TDataVector(12, 3.0), true, true, 1, 5},
      {"constant, upper", TDataVector(12, 3.0), false, true, 0, 5},
      {"constant, lower", TDataVector(12, 3.0), true, false, 1, 0},
      {"constant, none", TDataVector(12, 3.0), false, false, 0, 0},
      {"reversed limits", {1, 2, 3, 4, 5, 6, 7, 8}, true, true, 6, 2},
      {"equal limits", {1, 2, 3, 4, 5, 6, 7, 8}, true, true, 4, 4},
      {"far upper limit", {1, 2, 3, 4, 5, 6, 7, 8}, false, true, 0, 1e12},
      {"far lower limit", {1, 2, 3, 4, 5, 6, 7, 8}, true, false, -1e15, 0},
      {"far both", {1, 2, 3, 4, 5, 6, 7, 8}, true, true, -1e9, 1e9},
  };
  for (const Case &c : cases) {
    THistRecord h;
    h.Data = c.data;
    h.HasLSL = c.hasL;
    h.HasUSL = c.hasU;
    h.LSL = c.lsl;
    h.USL = c.usl;
    h.AlignToLimits = true;
    ComputeHistStatistics(h);
    EXPECT_GE(h.ClassCount, 1) << c.what;
    EXPECT_LE(h.ClassCount, MaxAlignedClasses) << c.what;
    EXPECT_EQ(h.ClassCounts.size(), static_cast<size_t>(h.ClassCount) + 10) << c.what;
    EXPECT_TRUE(std::isfinite(h.ClassWidth) && std::isfinite(h.GridTop) && std::isfinite(h.GridBottom)) << c.what;
    int total = 0;
    for (int v : h.ClassCounts) total += v;
    EXPECT_EQ(total, static_cast<int>(c.data.size())) << c.what;
  }
}

// Constant data: no spread, no index, no normality test (A2 missing, not a stand-in number).
TEST(HistStat, ConstantData) {
  THistRecord h;
  h.Data = TDataVector(8, 2.0);
  h.HasLSL = h.HasUSL = true;
  h.LSL = 1;
  h.USL = 3;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.SigmaOverall, 0);
  EXPECT_EQ(h.CurveHeightOverall, 1e300);
  EXPECT_EQ(h.SigmaWithin, 0);
  for (double v : {h.Cp, h.Cpk, h.Pp, h.Ppk, h.Cpm, h.Cpl, h.Cpu, h.Ppl, h.Ppu}) EXPECT_EQ(v, NoIndexValue);
  EXPECT_EQ(h.A2, MissingValue);
  EXPECT_EQ(h.ADp, MissingValue);
  EXPECT_EQ(h.Skewness, MissingValue);
  EXPECT_EQ(h.Kurtosis, MissingValue);
  EXPECT_EQ(h.ClassCounts[h.ClassCount - 1], 8);
}

// Too little data and too large a sum: only Status changes (and ADp for the sum).
TEST(HistStat, RefusedData) {
  THistRecord h;
  h.Data = {5};
  h.Mean = 77;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.Status, 0);
  EXPECT_EQ(h.Mean, 77);
  EXPECT_TRUE(h.ClassCounts.empty());

  h = THistRecord();
  h.Data = {1e150, 1e150, 3};
  h.ADp = 0.5;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.Status, -1);
  EXPECT_EQ(h.ADp, MissingValue);
  EXPECT_EQ(h.Mean, 0);
  EXPECT_TRUE(h.ClassCounts.empty());
}

// Class membership follows the accumulated edges on data full of values sitting on edges.
TEST(HistStat, ClassCountsFollowAccumulatedEdges) {
  THistRecord h;
  for (int i = 0; i <= 300; ++i) h.Data.push_back((i % 61) * 0.1);
  h.AutoClasses = false;
  h.ClassCount = 60;
  ComputeHistStatistics(h);
  EXPECT_EQ(h.ClassCounts, ReferenceCounts(h.Data, h.GridBottom, h.ClassWidth, h.ClassCount));
  // Sigma counts only among values inside the grid: here all are inside.
  EXPECT_EQ(h.CountAbove3s + h.CountBelow3s, 0);
}

TEST(HistStat, Subgroups) {
  std::vector<int> idx;
  MakeSubgroupIndex(7, 3, idx);
  EXPECT_EQ(idx, (std::vector<int>{1, 1, 1, 2, 2, 2, 3}));
  MakeSubgroupIndex(3, 0, idx);
  EXPECT_EQ(idx, (std::vector<int>{1, 2, 3}));
  MakeSubgroupIndex(0, 4, idx);
  EXPECT_TRUE(idx.empty());

  TDataMatrix m;
  GroupBySubgroup({10, 20, 30, 40, 50}, {3, 1, 3, 0, 1}, m);
  ASSERT_EQ(m.size(), 2u);  // the value with number 0 belongs to no subgroup
  EXPECT_EQ(m[0], (TDataVector{20, 50}));
  EXPECT_EQ(m[1], (TDataVector{10, 30}));
  GroupBySubgroup({1, 2, 3}, {1}, m);  // fewer numbers than values
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], (TDataVector{1}));
  GroupBySubgroup({1, 2, 3, 4}, {2000000000, -5, 7, 2000000000}, m);  // numbers far apart
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], (TDataVector{3}));
  EXPECT_EQ(m[1], (TDataVector{1, 4}));
}

// A^2 and its p-value against scipy.stats.anderson and R nortest::ad.test on the sets of
// basicstat_sets*.csv (tolerances as in BasicStat.AgainstScipyAndR); the kernel's skewness and
// kurtosis are those of SampleSkewness and SampleKurtosis.
TEST(HistStat, AndersonDarlingAgainstScipyAndR) {
  std::ifstream py(oxtest::DataPath("basicstat_sets.csv")), r(oxtest::DataPath("basicstat_sets_r.csv"));
  ASSERT_TRUE(py.is_open() && r.is_open());
  std::string lp, lr;
  std::getline(py, lp);
  std::getline(r, lr);
  int compared = 0;
  while (std::getline(py, lp) && std::getline(r, lr)) {
    std::vector<std::string> f, g;
    std::stringstream sp(lp), sr(lr);
    for (std::string item; std::getline(sp, item, ';');) f.push_back(item);
    for (std::string item; std::getline(sr, item, ';');) g.push_back(item);
    ASSERT_EQ(f[0], g[0]);
    if (f[4] == "nan" || f[0] == "lognormal400" || f[0] == "offset1000") continue;  // see BasicStat test
    TDataVector x;
    std::istringstream vs(f[1]);
    for (std::string t; vs >> t;) x.push_back(std::stod(t));
    double a2, adj, p;
    AndersonDarlingTest(x, a2, adj, p);
    const double n = static_cast<double>(x.size());
    EXPECT_NEAR(a2, std::stod(f[4]), 1e-10 * std::stod(f[4])) << f[0];
    EXPECT_NEAR(adj, a2 * (1 + 0.75 / n + 2.25 / (n * n)), 1e-15) << f[0];
    if (g[4] != "NA") {
      EXPECT_NEAR(p, std::stod(g[4]), 1e-9 * std::stod(g[4])) << f[0];
    }
    ++compared;
  }
  EXPECT_GE(compared, 5);

  THistRecord h;
  h.Data = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
  ComputeHistStatistics(h);
  double a2, adj, p;
  AndersonDarlingTest(h.Data, a2, adj, p);
  EXPECT_EQ(h.A2, a2);
  EXPECT_EQ(h.ADp, p);
  EXPECT_EQ(h.Skewness, SampleSkewness(h.Data));
  EXPECT_EQ(h.Kurtosis, SampleKurtosis(h.Data));
}

// An extreme tail is treated alike on either side: the statistic of data and of the mirrored
// data agree, and neither is abandoned.
TEST(HistStat, AndersonDarlingExtremeTailIsSymmetric) {
  TDataVector x;
  for (int i = 0; i < 300; ++i) x.push_back((i % 13) * 0.1);
  x.push_back(1e4);  // about 17 standard deviations above the mean
  TDataVector mirrored;
  for (double v : x) mirrored.push_back(-v);
  double a2, adj, p, b2, badj, q;
  AndersonDarlingTest(x, a2, adj, p);
  AndersonDarlingTest(mirrored, b2, badj, q);
  ASSERT_NE(a2, MissingValue);
  EXPECT_NEAR(a2, b2, 1e-9 * a2);
  EXPECT_EQ(p, MissingValue);  // A* >= 13: no p-value
  EXPECT_EQ(q, MissingValue);

  AndersonDarlingTest({4}, a2, adj, p);
  EXPECT_EQ(a2, MissingValue);
  AndersonDarlingTest({4, 4, 4}, a2, adj, p);
  EXPECT_EQ(a2, MissingValue);
  EXPECT_EQ(adj, MissingValue);
}

// d3: every table entry lies within half a unit (5e-4) of the standard deviation of the range of
// n standard normals, integrated numerically (core/tests/data/d2d3.csv, made by make_d2d3.py),
// except n = 19, printed as 0.734 in the control-chart tables while the integral is 0.73348
// (within 6e-4). Above 25 the exact standard deviation takes over (normal_range.csv, made by
// make_normal_range.py with SciPy).
TEST(HistStat, D3TableAndFormula) {
  std::ifstream in(oxtest::DataPath("d2d3.csv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  std::getline(in, line);
  int rows = 0;
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string n, d2, d3;
    std::getline(ss, n, ';');
    std::getline(ss, d2, ';');
    std::getline(ss, d3, ';');
    EXPECT_NEAR(D3Constant(std::stoi(n)), std::stod(d3), n == "19" ? 6e-4 : 5e-4) << n;
    ++rows;
  }
  EXPECT_EQ(rows, 24);  // n = 2..25, every entry of the table
  EXPECT_DOUBLE_EQ(D3Constant(25), 0.708);
  EXPECT_EQ(D3Constant(1), MissingValue);
  std::ifstream large(oxtest::DataPath("normal_range.csv"));
  ASSERT_TRUE(large.is_open());
  std::getline(large, line);
  rows = 0;
  while (std::getline(large, line)) {
    std::stringstream ss(line);
    std::string n, d2, d3;
    std::getline(ss, n, ';');
    std::getline(ss, d2, ';');
    std::getline(ss, d3, ';');
    EXPECT_NEAR(D3Constant(std::stoi(n)), std::stod(d3), 1e-10 * std::stod(d3)) << n;
    ++rows;
  }
  EXPECT_GE(rows, 2);
}
