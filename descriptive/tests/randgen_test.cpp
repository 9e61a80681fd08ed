// The tabulated-density generator: the distribution of its draws (Kolmogorov-Smirnov distance of
// 10^4 draws with a fixed seed against the exact distribution function, written out here from
// the closed forms, not from the numerical core) and its refusals.

#include "randgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// sup |F_n - F| of the sample against cdf.
double KsDistance(std::vector<double> x, const std::function<double(double)> &cdf) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double d = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f = cdf(x[i]);
    d = std::max({d, (i + 1) / n - f, f - i / n});
  }
  return d;
}

struct KsCase {
  const char *name;
  std::function<void(TRandGen &)> load;
  std::function<double(double)> cdf;
  double low, high;  // every draw lies in [low, high)
};

class RandGenKs : public ::testing::TestWithParam<KsCase> {};

TEST_P(RandGenKs, DrawsFollowTheDensity) {
  const KsCase &c = GetParam();
  TRandGen g;
  g.Seed(20260);
  c.load(g);
  std::vector<double> x(10000);
  for (double &v : x) {
    v = g.DrawValue();
    ASSERT_GE(v, c.low);
    ASSERT_LT(v, c.high);
  }
  // Critical distance of the one-sample test at the 0.1 % level: 1.95 / sqrt(n).
  EXPECT_LT(KsDistance(x, c.cdf), 1.95 / 100) << c.name;
}

const double kInf = HUGE_VAL;

INSTANTIATE_TEST_SUITE_P(
    Densities, RandGenKs,
    ::testing::Values(
        // Uniform table over [0, 1): exactly uniform, the last cell included.
        KsCase{"uniform",
               [](TRandGen &g) {
                 g.LowBorder = 0;
                 g.HighBorder = 1;
                 g.ResetDensity();
               },
               [](double x) { return x; }, 0, 1},
        // Normal as the random-number dialog sets it: mean +- 10 sigma.
        KsCase{"normal",
               [](TRandGen &g) {
                 g.LowBorder = 5 - 10 * 2;
                 g.HighBorder = 5 + 10 * 2;
                 g.LoadGaussDensity(5, 2);
               },
               [](double x) { return 0.5 * std::erfc(-(x - 5) / 2 / std::sqrt(2.0)); }, -kInf, kInf},
        // Weibull shape 1.5, scale 2 over the dialog's interval [-1000, 1000).
        KsCase{"weibull",
               [](TRandGen &g) {
                 g.LowBorder = -1000;
                 g.HighBorder = 1000;
                 g.LoadWeibullDensity(1.5, 2);
               },
               [](double x) { return x <= 0 ? 0 : 1 - std::exp(-std::pow(x / 2, 1.5)); }, 0, kInf},
        // Weibull shape 0.5: a density that is infinite at 0 and far above 1 in the table.
        KsCase{"weibull shape 0.5",
               [](TRandGen &g) {
                 g.LowBorder = -1000;
                 g.HighBorder = 1000;
                 g.LoadWeibullDensity(0.5, 1);
               },
               [](double x) { return x <= 0 ? 0 : 1 - std::exp(-std::sqrt(x)); }, 0, kInf},
        // A table ramp 0, 3/R, 6/R, ... (values up to 3, not cut at 1): density 2x on [0, 1),
        // distribution x^2 (the flat last cell moves it by less than 1/R).
        KsCase{"ramp table above 1",
               [](TRandGen &g) {
                 g.LowBorder = 0;
                 g.HighBorder = 1;
                 g.SetResolution(1000);
                 std::vector<double> &d = g.Density();
                 for (size_t i = 0; i < d.size(); ++i) d[i] = 3.0 * i / d.size();
               },
               [](double x) { return x * x; }, 0, 1}),
    [](const ::testing::TestParamInfo<KsCase> &info) {
      std::string s = info.param.name;
      for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(RandGen, ResolutionAndLoaders) {
  TRandGen g;
  EXPECT_EQ(g.Resolution(), 500);
  g.SetResolution(5);
  EXPECT_EQ(g.Resolution(), 10);
  g.SetResolution(5000);
  EXPECT_EQ(g.Resolution(), 4000);
  EXPECT_TRUE(std::all_of(g.Density().begin(), g.Density().end(), [](double d) { return d == 1.0; }));

  g.SetResolution(500);
  g.LowBorder = -10;
  g.HighBorder = 10;
  g.LoadGaussDensity(0, 1);
  EXPECT_DOUBLE_EQ(g.Density()[250], 1.0);  // left edge 0
  EXPECT_NEAR(g.Density()[260], std::exp(-0.4 * 0.4 / 2), 1e-15);

  EXPECT_EQ(TRandGen::WeibullDensity(0, 1, 2), 0);
  EXPECT_EQ(TRandGen::WeibullDensity(3, 1, 0), 0);
  EXPECT_NEAR(TRandGen::WeibullDensity(3, 1, 2), std::exp(-1.5) / 2, 1e-15);
}

TEST(RandGen, TableWithoutPositiveValueRaisesInsteadOfLooping) {
  TRandGen g("Gen1");
  g.LowBorder = 0;
  g.HighBorder = 1;
  std::vector<double> &d = g.Density();
  std::fill(d.begin(), d.end(), 0.0);
  EXPECT_THROW(g.DrawValue(), ERandGenError);
  std::fill(d.begin(), d.end(), -1.0);
  try {
    g.DrawValue();
    FAIL();
  } catch (const ERandGenError &e) {
    EXPECT_EQ(std::string(e.what()), "Component \"Gen1\": the density table has no positive value");
  }
}

}  // namespace
