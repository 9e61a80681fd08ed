#include "Conch.h"
#include "SysUtils.h"
#include "spc_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

namespace {

class ConchTest : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TConchData Values(std::vector<double> x, std::vector<double> groups = {}) {
  TConchData d;
  d.RowCount = static_cast<int>(x.size());
  d.Values = std::move(x);
  d.SubgroupNumbers = groups.empty() ? std::vector<double>(d.Values.size(), 1.0) : std::move(groups);
  return d;
}

TConchSettings Chart(const std::string &type, int size, int method) {
  TConchSettings s;
  s.ChartType = type;
  s.SubgroupSize = size;
  s.SigmaMethod = method;
  return s;
}

// Phase I of the piston-ring data (Montgomery, 25 samples of 5), in subgroups of 5.
TConchData PistonRings() {
  TConchData d;
  for (const auto &row : spctest::ReadCsv("pistonrings.csv")) {
    if (row[2] != "TRUE") continue;
    d.Values.push_back(std::stod(row[0]));
    d.SubgroupNumbers.push_back(1);
  }
  d.RowCount = d.ValueCount();
  return d;
}

// Published piston-ring limits (data/README.md: values computed from the data with the printed
// factors, six decimals; tolerance 1e-6, or 1e-5 where the sigma method scales by a second
// rounded factor).
TEST_F(ConchTest, PistonRingLimitsMatchThePublishedCharts) {
  const TConchData d = PistonRings();
  ASSERT_EQ(d.ValueCount(), 125);
  struct Case {
    const char *type;
    int method;
    size_t chart;
    double lcl, cl, ucl, tol;
  } cases[] = {
      {"Xbar-R", 0, 0, 73.988043, 74.001176, 74.014309, 1e-6},
      {"Xbar-R", 0, 1, 0.0, 0.02276, 0.048137, 1e-6},   // D4(5) = 2.115
      {"Xbar-R", 1, 0, 73.988043, 74.001176, 74.014309, 1e-6},
      {"Xbar-S", 0, 0, 73.987990, 74.001176, 74.014362, 1e-6},
      {"Xbar-S", 0, 1, 0.0, 0.0092400, 0.019302, 1e-6},
      // The default method: sigma = mean of s_k / c4, so the s chart centres on s-bar again and
      // the mean chart agrees with the A3 limits to the precision of the tables.
      {"Xbar-S", 1, 0, 73.987990, 74.001176, 74.014362, 1e-5},
      {"Xbar-S", 1, 1, 0.0, 0.0092400, 0.019302, 1e-5},
  };
  for (const auto &c : cases) {
    const TConchResult r = Conchdiag(d, Chart(c.type, 5, c.method));
    ASSERT_FALSE(r.NotEnoughData);
    ASSERT_EQ(r.Charts.size(), 2u);
    const TControlChart &ch = r.Charts[c.chart];
    ASSERT_EQ(ch.Point.size(), 25u);
    for (size_t i = 0; i < 25; ++i) {
      EXPECT_NEAR(ch.Lcl[i], c.lcl, c.tol) << c.type << c.method << " point " << i;
      EXPECT_NEAR(ch.Cl[i], c.cl, c.tol) << c.type << c.method;
      EXPECT_NEAR(ch.Ucl[i], c.ucl, c.tol) << c.type << c.method;
    }
  }
}

// Subgroups of 50 (the first 100 piston rings): the limits take the exact factors of n = 50
// (chart_constants_large.csv: A2 0.0943197375, D3 0.5650592004, D4 1.4349407996, A3 0.4264340617,
// B3 0.6961901085, B4 1.3038098915), where the closed forms used before were off by 2 to 5 %.
TEST_F(ConchTest, SubgroupsAboveTwentyFiveTakeTheExactFactors) {
  TConchData d = PistonRings();
  d.Values.resize(100);
  d.SubgroupNumbers.resize(100);
  d.RowCount = 100;
  double rbar = 0, sbar = 0, gm = 0;
  for (size_t k = 0; k < 2; ++k) {
    const auto first = d.Values.begin() + static_cast<long>(50 * k), last = first + 50;
    const auto [lo, hi] = std::minmax_element(first, last);
    double sum = 0, ss = 0;
    for (auto it = first; it != last; ++it) sum += *it;
    for (auto it = first; it != last; ++it) ss += (*it - sum / 50) * (*it - sum / 50);
    rbar += (*hi - *lo) / 2;
    sbar += std::sqrt(ss / 49) / 2;
    gm += sum / 100;
  }
  struct Case {
    const char *type;
    double base, lower, upper, spreadLower, spreadUpper;
  } cases[] = {{"Xbar-R", rbar, 0.0943197375061098, 0.0943197375061098, 0.565059200436085, 1.43494079956392},
               {"Xbar-S", sbar, 0.426434061730523, 0.426434061730523, 0.696190108456627, 1.30380989154337}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    const TConchResult r = Conchdiag(d, Chart(c.type, 50, 0));
    ASSERT_FALSE(r.NotEnoughData);
    ASSERT_EQ(r.Charts.size(), 2u);
    const TControlChart &mean = r.Charts[0], &spread = r.Charts[1];
    EXPECT_NEAR(mean.Cl[0], gm, 1e-9);
    EXPECT_NEAR(mean.Ucl[0] - mean.Cl[0], c.upper * c.base, 1e-9 * c.base);
    EXPECT_NEAR(mean.Cl[0] - mean.Lcl[0], c.lower * c.base, 1e-9 * c.base);
    EXPECT_NEAR(spread.Cl[0], c.base, 1e-12);
    EXPECT_NEAR(spread.Lcl[0], c.spreadLower * c.base, 1e-9 * c.base);
    EXPECT_NEAR(spread.Ucl[0], c.spreadUpper * c.base, 1e-9 * c.base);
  }
}

// Worked cases of the limits: two subgroups (1,2,3), (4,5,6): GM 3.5, Rbar 2, limits
// 3.5 -/+ 1.023 * 2 = 1.454 / 5.546 under both methods (exact arithmetic, 1e-12).
TEST_F(ConchTest, MeanChartWorkedCase) {
  for (int method : {0, 1}) {
    const TConchResult r = Conchdiag(Values({1, 2, 3, 4, 5, 6}), Chart("Xbar(R)", 3, method));
    ASSERT_EQ(r.Charts.size(), 1u);
    const auto &c = r.Charts[0];
    EXPECT_EQ(c.Name, "Xbar(R)");
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(c.Lcl[i], 1.454, 1e-12);
      EXPECT_NEAR(c.Cl[i], 3.5, 1e-12);
      EXPECT_NEAR(c.Ucl[i], 5.546, 1e-12);
    }
    EXPECT_NEAR(c.Point[0], 2, 1e-12);
    EXPECT_EQ(c.UclText, "5.546");
  }
}

// "R" on sizes 5, 5, 5, 2 from a subgroup column: each point takes D3/D4 of its own size times
// the one weighted Rbar (method 0), or its own d2 times sigmaR (method 1).
TEST_F(ConchTest, RangeChartWithVaryingSizes) {
  const TConchData d = Values({1, 2, 3, 4, 6, 2, 2, 3, 5, 5, 0, 1, 1, 4, 2, 7, 9},
                              {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4});
  // Ranges 5, 3, 4, 2; Rbar = (5*5 + 5*3 + 5*4 + 2*2) / 17 = 64/17.
  const double rbar = 64.0 / 17;
  const TConchResult r0 = Conchdiag(d, Chart("R", 0, 0));
  ASSERT_EQ(r0.Charts.size(), 1u);
  EXPECT_EQ(r0.Subgroups.ConstantSubgroupSize, 5);
  EXPECT_NEAR(r0.Charts[0].Ucl[0], 2.115 * rbar, 1e-12);
  EXPECT_NEAR(r0.Charts[0].Ucl[3], 3.267 * rbar, 1e-12);
  EXPECT_NEAR(r0.Charts[0].Lcl[3], 0, 1e-12);
  EXPECT_NEAR(r0.Charts[0].Cl[3], rbar, 1e-12);
  const double sigmaR = (5 / 2.326 + 3 / 2.326 + 4 / 2.326 + 2 / 1.128) / 4;
  const TConchResult r1 = Conchdiag(d, Chart("R", 0, 1));
  EXPECT_NEAR(r1.Charts[0].Cl[0], 2.326 * sigmaR, 1e-12);
  EXPECT_NEAR(r1.Charts[0].Cl[3], 1.128 * sigmaR, 1e-12);
  EXPECT_NEAR(r1.Charts[0].Ucl[3], 3.267 * 1.128 * sigmaR, 1e-12);
}

// "S", method 0: sizes 4, 4, 3 keep sbar (the last subgroup is not compared); sizes 4, 3, 4
// switch to the pooled sp with 8 degrees of freedom.
TEST_F(ConchTest, DeviationChartSbarOrPooled) {
  auto sd = [](std::vector<double> v) {
    double m = 0, ss = 0;
    for (double x : v) m += x / static_cast<double>(v.size());
    for (double x : v) ss += (x - m) * (x - m);
    return std::sqrt(ss / static_cast<double>(v.size() - 1));
  };
  const std::vector<double> a = {1, 3, 4, 8}, b = {2, 2, 5, 7}, c = {1, 6, 2};
  const double sa = sd(a), sb = sd(b), sc = sd(c);
  const TConchResult r1 =
      Conchdiag(Values({1, 3, 4, 8, 2, 2, 5, 7, 1, 6, 2}, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3}), Chart("S", 0, 0));
  EXPECT_EQ(r1.Subgroups.ConstantSubgroupSize, 4);
  EXPECT_NEAR(r1.Charts[0].Cl[0], (sa + sb + sc) / 3, 1e-12);
  EXPECT_NEAR(r1.Charts[0].Ucl[2], 2.568 * (sa + sb + sc) / 3, 1e-12);
  const TConchResult r2 =
      Conchdiag(Values({1, 3, 4, 8, 1, 6, 2, 2, 2, 5, 7}, {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3}), Chart("S", 0, 0));
  EXPECT_EQ(r2.Subgroups.ConstantSubgroupSize, 0);
  EXPECT_NEAR(r2.Charts[0].Cl[0], std::sqrt((3 * sa * sa + 2 * sc * sc + 3 * sb * sb) / 8), 1e-12);
}

// Subgroups of one value enter neither Rbar nor a sigma estimate; their points have no limits,
// and the limit edits show the last point that has limits.
TEST_F(ConchTest, SingleValueSubgroupsStayOutOfTheEstimates) {
  const TConchData d = Values({1, 3, 10, 2, 6}, {1, 1, 2, 3, 3});
  const TConchResult r = Conchdiag(d, Chart("Xbar-R", 0, 0));
  ASSERT_EQ(r.Charts.size(), 2u);
  const auto &mean = r.Charts[0], &range = r.Charts[1];
  EXPECT_NEAR(mean.Cl[0], 22.0 / 5, 1e-12);                  // GM of all values
  EXPECT_NEAR(range.Cl[0], (2 * 2 + 2 * 4) / 4.0, 1e-12);    // Rbar over sizes >= 2 only
  EXPECT_FALSE(mean.HasLimits(1));
  EXPECT_EQ(mean.Lcl[1], NoLimitMarker);
  EXPECT_TRUE(mean.HasLimits(2));
  // sigma method 1 averages over the two usable subgroups
  const TConchResult r1 = Conchdiag(d, Chart("Xbar-R", 0, 1));
  EXPECT_NEAR(r1.Charts[1].Cl[0], 1.128 * (2 / 1.128 + 4 / 1.128) / 2, 1e-12);
  // the last subgroup is a single value: the edits show subgroup 2's limits
  const TConchResult r2 = Conchdiag(Values({1, 3, 2, 6, 10}, {1, 1, 2, 2, 3}), Chart("Xbar(R)", 0, 0));
  const auto &c = r2.Charts[0];
  EXPECT_FALSE(c.HasLimits(2));
  EXPECT_EQ(c.UclText, vcl::FloatToStr(c.Ucl[1]));
  EXPECT_EQ(c.LclText, vcl::FloatToStr(c.Lcl[1]));
}

// Sigma method 1 on the deviation-based charts: sigma is the mean of s_k / c4(n_k) over the
// subgroups of two or more values (s_k with divisor n - 1; a subgroup of one value adds to the
// grand mean only and has no limits), the mean chart takes GM -/+ 3 sigma / sqrt(n_k) and the s
// chart c4(n_k) sigma with limits c4 sigma -/+ 3 sigma sqrt(1 - c4^2). Against
// data/sigma_method1_limits.py (exact c4 from the gamma function) for 20 subgroups of 5 and for
// sizes 1 to 9: "Xbar-S" (both charts), "Xbar(S)" and "S". The charts take the tabulated factors
// (three or four decimals), hence a tolerance of 1e-3 of the half-width of the mean chart and of
// sigma on the s chart; dividing s_k by c2(n) instead of c4(n) moves them by 2 % at n = 25 and by
// 11.8 % at n = 5.
TEST_F(ConchTest, DeviationChartsOfSigmaMethodOne) {
  std::map<std::string, std::map<std::string, std::vector<double>>> ref;
  {
    std::istringstream in(oxtest::ReadFile(oxtest::DataPath("sigma_method1_limits.txt")));
    std::string line, current;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string key, w;
      ls >> key;
      if (key == "case") {
        ls >> current;
        continue;
      }
      while (ls >> w) ref[current][key].push_back(w == "nan" ? std::nan("") : std::stod(w));
    }
  }
  ASSERT_EQ(ref.size(), 2u);
  for (const auto &[name, v] : ref) {
    SCOPED_TRACE(name);
    const std::vector<double> &sizes = v.at("sizes");
    std::vector<double> groups;
    for (size_t k = 0; k < sizes.size(); ++k) groups.insert(groups.end(), static_cast<size_t>(sizes[k]), k + 1.0);
    const TConchData d = Values(v.at("values"), groups);
    const double sigma = v.at("sigma")[0];
    const struct {
      const char *type;
      int mean, deviation;  // chart index, -1 when not drawn
    } charts[] = {{"Xbar-S", 0, 1}, {"Xbar(S)", 0, -1}, {"S", -1, 0}};
    for (const auto &c : charts) {
      SCOPED_TRACE(c.type);
      const TConchResult r = Conchdiag(d, Chart(c.type, 0, 1));
      ASSERT_FALSE(r.NotEnoughData);
      ASSERT_EQ(r.Charts.size(), static_cast<size_t>(1 + (c.mean >= 0 && c.deviation >= 0)));
      for (size_t k = 0; k < sizes.size(); ++k) {
        SCOPED_TRACE("subgroup " + std::to_string(k + 1));
        if (sizes[k] < 2) {
          for (const TControlChart &ch : r.Charts) EXPECT_FALSE(ch.HasLimits(k));
          continue;
        }
        if (c.mean >= 0) {
          const TControlChart &m = r.Charts[static_cast<size_t>(c.mean)];
          ASSERT_TRUE(m.HasLimits(k));
          const double gm = v.at("gm")[0], half = v.at("mean_ucl")[k] - gm;
          EXPECT_NEAR(m.Cl[k], gm, 1e-9);
          EXPECT_NEAR(m.Ucl[k], v.at("mean_ucl")[k], 1e-3 * half);
          EXPECT_NEAR(m.Lcl[k], v.at("mean_lcl")[k], 1e-3 * half);
        }
        if (c.deviation >= 0) {
          const TControlChart &sc = r.Charts[static_cast<size_t>(c.deviation)];
          ASSERT_TRUE(sc.HasLimits(k));
          EXPECT_NEAR(sc.Cl[k], v.at("s_cl")[k], 1e-3 * sigma);
          EXPECT_NEAR(sc.Ucl[k], v.at("s_ucl")[k], 1e-3 * sigma);
          EXPECT_NEAR(sc.Lcl[k], v.at("s_lcl")[k], 1e-3 * sigma);
        }
      }
    }
  }
}

// "MR" on 1, 4, 2: MR 3, 2; MRbar 2.5; UCL 3.267 * 2.5 = 8.1675; the first value has no moving
// range and so no point.
TEST_F(ConchTest, MovingRangeAndIndividuals) {
  const TConchResult r = Conchdiag(Values({1, 4, 2}), Chart("MR", 1, 1));
  ASSERT_EQ(r.Charts.size(), 1u);
  const auto &c = r.Charts[0];
  EXPECT_FALSE(c.HasLimits(0));
  EXPECT_NEAR(c.Point[1], 3, 1e-12);
  EXPECT_NEAR(c.Point[2], 2, 1e-12);
  EXPECT_NEAR(c.Ucl[2], 8.1675, 1e-12);
  EXPECT_EQ(c.LclText, "0");
  EXPECT_EQ(c.ClText, "2.5");
  const TConchResult xi = Conchdiag(Values({1, 4, 2}), Chart("Xi-MR", 1, 1));
  ASSERT_EQ(xi.Charts.size(), 2u);
  EXPECT_EQ(xi.Charts[0].Name, "Индивидуални стойности");
  EXPECT_NEAR(xi.Charts[0].Ucl[0], 7.0 / 3 + 3 * 2.5 / 1.128, 1e-12);
  EXPECT_TRUE(Conchdiag(Values({5}), Chart("Xi", 1, 1)).NotEnoughData);
}

// Subgroup counting: 10 values in fours give 4, 4, 2 (constant size 4); 8 values give a chart,
// 4 values one subgroup and the message cell; numbers 1, 1, 3, 3 leave subgroup 2 empty.
TEST_F(ConchTest, SubgroupFormation) {
  const TConchData ten = Values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const TSubgroups g = SubgroupMatrix(ten, 4);
  EXPECT_EQ(g.Count, 3);
  EXPECT_EQ(g.Sizes, (std::vector<int>{0, 4, 4, 2}));
  EXPECT_EQ(g.ConstantSubgroupSize, 4);
  EXPECT_EQ(g.Matrix[2][3], 10);
  EXPECT_EQ(g.Matrix[7][3], 2);  // n_3 in row h + 3
  EXPECT_FALSE(Conchdiag(Values({1, 2, 3, 4, 5, 6, 7, 8}), Chart("Xbar-R", 4, 0)).NotEnoughData);
  EXPECT_TRUE(Conchdiag(Values({1, 2, 3, 4}), Chart("Xbar-R", 4, 0)).NotEnoughData);
  const TConchResult gap = Conchdiag(Values({1, 2, 5, 9}, {1, 1, 3, 3}), Chart("Xbar(R)", 0, 0));
  EXPECT_EQ(gap.Subgroups.Count, 3);
  EXPECT_EQ(gap.Subgroups.Largest, 2);
  EXPECT_FALSE(gap.Charts[0].HasLimits(1));
  EXPECT_EQ(ConstantSubgroupSize({0, 3, 2, 2}), 0);
  EXPECT_EQ(ConstantSubgroupSize({0, 3}), 3);
}

// Subgroup numbers that are not whole numbers 1..rows + 1 are refused with one message.
TEST_F(ConchTest, BadSubgroupNumbersAreRefused) {
  for (double bad : {0.0, -2.0, 1.5, 7.0, 1e12}) {
    const TConchResult r = Conchdiag(Values({1, 2, 3, 4, 5}, {1, 1, 2, bad, 2}), Chart("Xbar-R", 0, 0));
    EXPECT_TRUE(r.NotEnoughData) << bad;
    EXPECT_EQ(r.Message, BadSubgroupNumberText) << bad;
    EXPECT_TRUE(r.Charts.empty());
  }
  EXPECT_TRUE(Conchdiag(Values({1, 2, 3, 4, 5}, {1, 1, 2, 6, 2}), Chart("Xbar-R", 0, 0)).Message.empty());
}

// Typed limits apply to every point; no typed value (the no-limit value included) hides a point.
TEST_F(ConchTest, TypedLimits) {
  TConchSettings s = Chart("Xbar-R", 3, 0);
  s.AutoLimits1 = false;
  s.Lcl1 = "-1,101";
  s.Cl1 = "3";
  s.Ucl1 = "-1.101";
  const TConchResult r = Conchdiag(Values({1, 2, 3, 4, 5, 6}), s);
  ASSERT_EQ(r.Charts.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(r.Charts[0].HasLimits(i));
    EXPECT_EQ(r.Charts[0].Cl[i], 3);
  }
  EXPECT_EQ(r.Charts[0].LclText, "-1.101");
  EXPECT_NEAR(r.Charts[1].Cl[0], 2, 1e-12);  // the lower chart stays automatic
}

TEST_F(ConchTest, DeviationChartsNeedMoreValuesThanSubgroups) {
  EXPECT_TRUE(Conchdiag(Values({1, 2, 3}, {1, 2, 3}), Chart("Xbar-S", 0, 1)).NotEnoughData);
  EXPECT_FALSE(Conchdiag(Values({1, 2, 3}, {1, 1, 2}), Chart("Xbar-S", 0, 1)).NotEnoughData);
}

TEST_F(ConchTest, ToleranceChartAndMedians) {
  TConchSettings s = Chart("Толерансна", 3, 1);
  s.UpperSpecOn = true;
  s.Usl = "7";
  s.Target = "3.5";
  const TConchResult t = Conchdiag(Values({1, 2, 3, 4, 5, 6}), s);
  ASSERT_EQ(t.Charts.size(), 1u);
  EXPECT_TRUE(IsMissing(t.Charts[0].Lcl[0]));
  EXPECT_EQ(t.Charts[0].Ucl[1], 7);
  EXPECT_EQ(t.Charts[0].Cl[1], 3.5);
  const TConchResult m = Conchdiag(Values({1, 2, 9, 4, 5, 6, 1, 2, 3, 4}), Chart("Xm-R", 4, 0));
  EXPECT_NEAR(m.Charts[0].Point[0], 3, 1e-12);    // median of 1, 2, 9, 4
  EXPECT_NEAR(m.Charts[0].Point[2], 3.5, 1e-12);  // median of 3, 4
}

// Median charts: the medians against the centre -/+ A2m(n_k) Rbar (A2m 0.691 for n = 5, 1.187 for
// n = 3, Montgomery's table of the median chart), not the mean chart's A2 (0.577, 1.023), on
// subgroups of 5, 5 and 3 values: GM = 62/13, Rbar = (5*4 + 5*8 + 3*6)/13 = 6; method 1 with
// sigmaR = (4/2.326 + 8/2.326 + 6/1.693)/3 scaled back by d2(n_k). Tolerance 1e-12 (hand formulas).
TEST_F(ConchTest, MedianChartsUseTheMedianFactor) {
  const TConchData d = Values({1, 2, 3, 4, 5, 2, 4, 6, 8, 10, 3, 5, 9}, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3});
  const double gm = 62.0 / 13, rbar = 6;
  const double sigmaR = (4 / 2.326 + 8 / 2.326 + 6 / 1.693) / 3;
  const double a2m[] = {0.691, 0.691, 1.187}, d2[] = {2.326, 2.326, 1.693}, medians[] = {3, 6, 5};
  for (const char *type : {"Xm(R)", "Xm-R"}) {
    for (int method : {0, 1}) {
      const TConchResult r = Conchdiag(d, Chart(type, 0, method));
      ASSERT_FALSE(r.Charts.empty()) << type;
      const TControlChart &c = r.Charts[0];
      ASSERT_EQ(c.Point.size(), 3u);
      for (size_t k = 0; k < 3; ++k) {
        const double w = method == 1 ? a2m[k] * d2[k] * sigmaR : a2m[k] * rbar;
        EXPECT_NEAR(c.Point[k], medians[k], 1e-12) << type << " " << k;
        EXPECT_NEAR(c.Cl[k], gm, 1e-12) << type << " " << k;
        EXPECT_NEAR(c.Lcl[k], gm - w, 1e-12) << type << " method " << method << " point " << k;
        EXPECT_NEAR(c.Ucl[k], gm + w, 1e-12) << type << " method " << method << " point " << k;
      }
    }
  }
  // The mean chart of the same data keeps A2.
  const TConchResult mean = Conchdiag(d, Chart("Xbar(R)", 0, 0));
  EXPECT_NEAR(mean.Charts[0].Ucl[0], gm + 0.577 * rbar, 1e-12);
}

TEST_F(ConchTest, SettingsGroupsByChartType) {
  EXPECT_EQ(ConchGroupsOf("Xi").Group1Caption, "Xi Граници");
  EXPECT_FALSE(ConchGroupsOf("Толерансна").Group1Visible);
  EXPECT_EQ(ConchGroupsOf("Xbar-S").Group2Caption, "S граници");
  EXPECT_FALSE(ConchGroupsOf("MR").ToleranceEnabled);
  EXPECT_FALSE(ConchGroupsOf("Xm-R").ZonesVisible);
}

// Extraction: level filter (coded and by name), texts that are not numbers drop their rows,
// the target edit is filled with the mean "%4.4g" only when empty.
TEST_F(ConchTest, ExtractionFiltersLevelsAndNonNumbers) {
  const TTextTable t = spctest::MakeTable(
      {"Диаметър;n;n;", "Група;n;n;", "Смяна;a;d;първа;втора", "Машина;a;n;M1;M2"},
      {{"1.5", "2,5", "x", "4", "5", "6"}, {"1", "1", "1", "2", "2", "zz"},
       {"първа", "втора", "първа", "първа", "трета", "първа"}, {"1", "1", "2", "2", "1", "1"}});
  TConchColumns cols;
  cols.DataColumn = 0;
  cols.SubgroupColumn = 1;
  cols.Levels = {{2, {1, 1}}, {3, {1, 1}}};
  TConchData d = ConchExtractData(t, cols);
  EXPECT_EQ(d.RowCount, 6);
  EXPECT_EQ(d.Values, (std::vector<double>{1.5, 2.5, 4}));  // "x", "трета", "zz" dropped
  EXPECT_EQ(ConchTargetText(d, ""), "2.667");
  EXPECT_EQ(ConchTargetText(d, "3"), "3");
  cols.Levels = {{2, {1, 0}}, {3, {0, 1}}};
  d = ConchExtractData(t, cols);
  EXPECT_EQ(d.Values, (std::vector<double>{4}));
}

// Capability texts: pieces only for computed indices; Ppk without a closing ';'; "%4.4g" on the
// general chart, "%2.2g" in strata cells (the width pads short numbers, as Format does).
TEST_F(ConchTest, CapabilityTexts) {
  TCapabilityIndices upper;
  upper.Ppu = 1.23456;
  upper.Cpu = 0.5;
  EXPECT_EQ(PpText(upper, false), "Ppu=1.235;");
  EXPECT_EQ(CpText(upper, false), "Cpu= 0.5;");
  EXPECT_EQ(PpText(upper, true), "Ppu=1.2;");
  TCapabilityIndices both{1.5, 1.25, 1.75, 1.25, 1.4, 1.2, 1.6, 1.2, 1.1};
  EXPECT_EQ(PpText(both, false), "Pp= 1.5;Ppl=1.25;Ppu=1.75;Ppk=1.25");
  EXPECT_EQ(CpText(both, false), "Cp= 1.4;Cpl= 1.2;Cpu= 1.6;Cpk= 1.2;Cpm= 1.1;");
  EXPECT_EQ(PpText(TCapabilityIndices{}, false), "");
}

// Golden head of the information text: the attribute name right-aligned in 20 characters
// (counted in characters, Cyrillic included), its checked levels each followed by "; ".
TEST_F(ConchTest, InformationTextGolden) {
  const TTextTable t = spctest::MakeTable({"x;n;n;", "Смяна;a;d;първа;втора;трета"}, {{"1"}, {"първа"}});
  const auto lines = FillInfo(t, {{1, {1, 0, 1}}}, "3");
  const std::vector<std::string> golden = {
      "Диаграма 3", "------------------------", "Разслояване:",
      "               Смяна: първа; трета; ", "------------------------", "Резултати:"};
  EXPECT_EQ(lines, golden);
}

} // namespace

namespace {

// Capability over subgroups of which some hold one value: those have no range, and the within
// sigma is that of the range chart on the same data, Rbar / d2(n) over the subgroups of two or
// more values (single values used to count as ranges of 0 with d2 = 1 and made the process look
// capable). 20 subgroups of 5 and 20 single values from N(10, 1), limits 7 and 13; also subgroups
// of 3 between the singles with the piston rings' spread. Cp to the four digits of "%4.4g".
TEST_F(ConchTest, CapabilityLeavesSingleValueSubgroupsOut) {
  std::mt19937 gen(81);
  std::normal_distribution<double> normal(10, 1);
  struct Case {
    int size;           // the size of the subgroups of several values
    double d2;          // d2 of that size (control-chart tables)
    double lsl, usl;
  } cases[] = {{5, 2.326, 7, 13}, {3, 1.693, 8, 12.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<double> x, groups;
    for (int k = 1; k <= 40; ++k) {
      const int n = k % 2 ? c.size : 1;  // alternating: a subgroup of several values, a single value
      for (int i = 0; i < n; ++i) {
        x.push_back(normal(gen));
        groups.push_back(k);
      }
    }
    TConchSettings s = Chart("Xbar-R", 0, 0);
    s.LowerSpecOn = s.UpperSpecOn = true;
    s.Lsl = vcl::FloatToStr(c.lsl);
    s.Usl = vcl::FloatToStr(c.usl);
    s.Target = vcl::FloatToStr((c.lsl + c.usl) / 2);
    const TConchResult r = Conchdiag(Values(x, groups), s);
    ASSERT_TRUE(r.CapabilityComputed);
    ASSERT_EQ(r.Charts.size(), 2u);
    // The range chart's centre line: Rbar of the subgroups of several values.
    double rbar = 0;
    for (size_t i = 0; i < r.Charts[1].Point.size(); ++i)
      if (r.Charts[1].Limited[i]) rbar = r.Charts[1].Cl[i];
    ASSERT_GT(rbar, 0);
    const double cp = (c.usl - c.lsl) / (6 * rbar / c.d2);
    ASSERT_EQ(r.CpText.rfind("Cp=", 0), 0u) << r.CpText;
    const double shown = std::stod(r.CpText.substr(3, r.CpText.find(';') - 3));
    EXPECT_NEAR(shown, cp, 6e-4 * cp) << r.CpText;
  }
}

// Capability of the piston rings with LSL 73.95 and USL 74.05 (Montgomery's specification):
// the within sigma of subgroups of 5 is Rbar/d2 = 0.0097850 (data/README.md), so
// Cp = 0.1 / (6 * 0.0097850) = 1.7033 (four digits in "%4.4g").
TEST_F(ConchTest, CapabilityOfThePistonRings) {
  TConchSettings s = Chart("Xbar-R", 5, 1);
  s.LowerSpecOn = s.UpperSpecOn = true;
  s.Lsl = "73.95";
  s.Usl = "74.05";
  s.Target = "74";
  const TConchResult r = Conchdiag(PistonRings(), s);
  ASSERT_TRUE(r.CapabilityComputed);
  EXPECT_EQ(r.CpText.rfind("Cp=1.703;", 0), 0u) << r.CpText;
  EXPECT_NE(r.CpText.find("Cpm="), std::string::npos);
  EXPECT_EQ(r.PpText.find("Ppk=") != std::string::npos && r.PpText.back() != ';', true) << r.PpText;
  s.LowerSpecOn = false;
  const TConchResult upper = Conchdiag(PistonRings(), s);
  EXPECT_EQ(upper.PpText.rfind("Ppu=", 0), 0u) << upper.PpText;
  EXPECT_EQ(upper.CpText.rfind("Cpu=", 0), 0u) << upper.CpText;
  EXPECT_EQ(upper.CpText.find("Cp="), std::string::npos);
}

} // namespace
