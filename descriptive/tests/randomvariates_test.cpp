// The random variate generators: each distribution by a chi-square goodness-of-fit test of 10^4
// draws from a seeded source against SciPy's distribution (tests/data/variates_oracle.txt, made by
// make_variates_oracle.py with SciPy 1.10.1), the documented special cases, and the ends of the
// searches that rounding can leave open.

#include "RandomVariates.h"
#include "StatLib.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// A source over a seeded 64-bit Mersenne twister (53-bit doubles in [0, 1)).
TUniformSource Seeded(uint64_t seed) {
  auto gen = std::make_shared<std::mt19937_64>(seed);
  return [gen] { return static_cast<long double>((*gen)() >> 11) * 0x1.0p-53L; };
}

// A source that replays a fixed list of numbers (cycling) and counts the draws.
struct Replay {
  std::vector<long double> values;
  int draws = 0;
  TUniformSource Source() {
    return [this] { return values[static_cast<size_t>(draws++) % values.size()]; };
  }
};

struct OracleCase {
  bool discrete = false;
  std::string name;
  double a = 0, b = 0;
  int first = 0;                 // discrete: the first k listed
  std::vector<double> numbers;   // quantiles (continuous) or P(X = k) from first on (discrete)
};

std::vector<OracleCase> ReadOracle() {
  std::ifstream in(oxtest::DataPath("variates_oracle.txt"));
  std::vector<OracleCase> cases;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    OracleCase c;
    std::string kind, colon;
    s >> kind >> c.name >> c.a >> c.b >> colon;
    c.discrete = kind == "D";
    if (c.discrete) s >> c.first >> colon;
    for (double v; s >> v;) c.numbers.push_back(v);
    cases.push_back(c);
  }
  return cases;
}

long double DrawContinuous(const OracleCase &c, const TUniformSource &src) {
  if (c.name == "normal") return NormalDeviate(src);
  if (c.name == "gamma") return GammaDeviate(src, c.a);
  if (c.name == "chisquare") return ChiSquareDeviate(static_cast<int>(c.a), src);
  if (c.name == "beta") return BetaDeviate(src, c.a, c.b);
  if (c.name == "studentt") return StudentTDeviate(static_cast<int>(c.a), src);
  if (c.name == "invgauss") return InverseGaussianDeviate(src, c.a, c.b);
  if (c.name == "weibull") return WeibullDeviate(src, c.a, c.b);
  ADD_FAILURE() << "unknown generator " << c.name;
  return 0;
}

int64_t DrawDiscrete(const OracleCase &c, const TUniformSource &src) {
  if (c.name == "binomial") return BinomialDeviate(static_cast<int>(c.a), src, c.b);
  if (c.name == "negbinomial") return NegativeBinomialDeviate(src, c.a, c.b);
  if (c.name == "poisson") return PoissonDeviate(c.a, src);
  ADD_FAILURE() << "unknown generator " << c.name;
  return 0;
}

constexpr int kDraws = 10000;

// Pearson's statistic of observed against expected counts.
double PearsonStatistic(const std::vector<double> &observed, const std::vector<double> &expected) {
  double x2 = 0;
  for (size_t i = 0; i < observed.size(); ++i) x2 += (observed[i] - expected[i]) * (observed[i] - expected[i]) / expected[i];
  return x2;
}

} // namespace

// 10^4 draws per distribution fall into the reference classes as the distribution says: the
// Pearson statistic stays below the chi-square quantile of upper tail 1e-4 (36 cases: a sound
// generator fails one of them by chance with probability 0.004).
TEST(RandomVariates, GoodnessOfFitAgainstReferenceDistributions) {
  const std::vector<OracleCase> cases = ReadOracle();
  ASSERT_EQ(cases.size(), 36u);
  uint64_t seed = 20260101;
  for (const OracleCase &c : cases) {
    const std::string label = c.name + " " + std::to_string(c.a) + " " + std::to_string(c.b);
    const TUniformSource src = Seeded(seed++);
    std::vector<double> observed, expected;
    if (!c.discrete) {
      observed.assign(20, 0);
      expected.assign(20, kDraws / 20.0);
      for (int i = 0; i < kDraws; ++i) {
        const double x = static_cast<double>(DrawContinuous(c, src));
        observed[static_cast<size_t>(std::upper_bound(c.numbers.begin(), c.numbers.end(), x) - c.numbers.begin())] += 1;
      }
    } else {
      // Classes of neighbouring counts, each expecting at least 5 draws; the tails beyond the
      // listed counts join the first and the last class.
      std::vector<int> classOf(c.numbers.size());
      double acc = 0;
      for (size_t k = 0; k < c.numbers.size(); ++k) {
        if (expected.empty() || acc >= 5) {
          expected.push_back(0);
          acc = 0;
        }
        expected.back() += c.numbers[k] * kDraws;
        acc += c.numbers[k] * kDraws;
        classOf[k] = static_cast<int>(expected.size()) - 1;
      }
      if (expected.back() < 5 && expected.size() > 1) {
        const int last = static_cast<int>(expected.size()) - 1;
        expected[last - 1] += expected[last];
        expected.pop_back();
        for (int &k : classOf) k = std::min(k, last - 1);
      }
      observed.assign(expected.size(), 0);
      for (int i = 0; i < kDraws; ++i) {
        const int64_t k = DrawDiscrete(c, src) - c.first;
        const size_t at = static_cast<size_t>(std::clamp<int64_t>(k, 0, static_cast<int64_t>(classOf.size()) - 1));
        observed[static_cast<size_t>(classOf[at])] += 1;
      }
    }
    const int df = static_cast<int>(observed.size()) - 1;
    ASSERT_GE(df, 1) << label;
    const double x2 = PearsonStatistic(observed, expected);
    EXPECT_LT(x2, static_cast<double>(ChiSquareQuantile(df, 1e-4L))) << label << " df " << df;
  }
}

// A small first parameter puts much of Beta(a, b) close to 0 (P(X < 1e-20) is 0.012 for
// Beta(0.1, 3) and 0.1 for Beta(0.05, 1)), but below 1e-300 only with probability 1e-30 and
// 1e-15: no draw may be 0, and the sample follows the distribution function down there. The
// Kolmogorov-Smirnov distance of 10^5 seeded draws stays below 1.95/sqrt(n), its critical value
// for level 0.001, against the closed forms of the incomplete beta ratio for integer b:
// x^a (1 + a(1 - x) + a(a + 1)(1 - x)^2/2) for b = 3 and x^a for b = 1.
TEST(RandomVariates, BetaWithASmallFirstParameterKeepsItsValuesNearZero) {
  struct {
    long double a, b;
    double (*cdf)(double);
  } cases[] = {
      {0.1L, 3, [](double x) { return std::pow(x, 0.1) * (1 + 0.1 * (1 - x) + 0.1 * 1.1 / 2 * (1 - x) * (1 - x)); }},
      {0.05L, 1, [](double x) { return std::pow(x, 0.05); }},
  };
  constexpr int n = 100000;
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<double>(c.a));
    const TUniformSource src = Seeded(20261216);
    std::vector<double> x(n);
    for (double &v : x) v = static_cast<double>(BetaDeviate(src, c.a, c.b));
    EXPECT_EQ(std::count(x.begin(), x.end(), 0.0), 0);
    std::sort(x.begin(), x.end());
    double d = 0;
    for (int i = 0; i < n; ++i) {
      const double f = c.cdf(x[static_cast<size_t>(i)]);
      d = std::max({d, (i + 1.0) / n - f, f - static_cast<double>(i) / n});
    }
    EXPECT_LT(d, 1.95 / std::sqrt(static_cast<double>(n)));
  }
}

TEST(RandomVariates, DispatchAndSharedUniforms) {
  // Gamma of shape 1 is the exponential variate; chi-square with 2 degrees of freedom twice it.
  for (uint64_t seed : {1u, 2u, 3u}) {
    const long double e = ExponentialDeviate(Seeded(seed));
    EXPECT_EQ(GammaDeviate(Seeded(seed), 1), e);
    EXPECT_EQ(ChiSquareDeviate(2, Seeded(seed)), 2 * e);
    // One degree of freedom goes through the small-shape method with shape 0.5.
    EXPECT_EQ(ChiSquareDeviate(1, Seeded(seed)), 2 * GammaDeviateSmallShape(Seeded(seed), 0.5L));
    // Beta(2, 5) and Beta(5, 2) take the same uniforms and give X and 1 - X.
    EXPECT_NEAR(static_cast<double>(BetaDeviate(Seeded(seed), 2, 5) + BetaDeviate(Seeded(seed), 5, 2)), 1.0, 1e-15);
  }
  // Weibull of shape 1 and scale 1 is the exponential variate of 1 - u, one uniform a draw.
  Replay r{{0.25L}};
  EXPECT_NEAR(static_cast<double>(WeibullDeviate(r.Source(), 1, 1)), -std::log(0.75), 1e-15);
  EXPECT_EQ(r.draws, 1);
  // A whole shape with p > 0.7 needs no inversion step: one geometric draw per failure and one
  // final uniform that ends the loop at once.
  Replay g{{0.5L}};
  const double L = 1 / std::log(0.8);
  EXPECT_EQ(NegativeBinomialDeviate(g.Source(), 2, 0.8L), 2 * static_cast<int64_t>(std::trunc(L * std::log(0.5))));
  EXPECT_EQ(g.draws, 3);
}

TEST(RandomVariates, ParameterErrorsComeBeforeAnyDraw) {
  Replay r{{0.5L}};
  const TUniformSource src = r.Source();
  struct Case {
    const char *what;
    std::function<void()> call;
    const char *message;
  };
  const Case cases[] = {
      {"gamma 0", [&] { GammaDeviate(src, 0); }, "Invalid Shape"},
      {"gamma large 1", [&] { GammaDeviateLargeShape(src, 1); }, "Invalid Shape"},
      {"gamma small 0", [&] { GammaDeviateSmallShape(src, 0); }, "Shape too small"},
      {"chi-square 0", [&] { ChiSquareDeviate(0, src); }, "Invalid Shape"},
      {"beta a 0", [&] { BetaDeviate(src, 0, 1); }, "Invalid Value"},
      {"beta b -1", [&] { BetaDeviate(src, 1, -1); }, "Invalid Value"},
      {"t 0", [&] { StudentTDeviate(0, src); }, "Invalid Value"},
      {"inverse normal h -1", [&] { InverseGaussianDeviate(src, -1, 1); }, "Invalid Value"},
      {"inverse normal b 0", [&] { InverseGaussianDeviate(src, 1, 0); }, "Invalid Value"},
      {"inverse normal h huge", [&] { InverseGaussianDeviate(src, 1e160L, 1); }, "Invalid Value"},
      {"weibull shape 0", [&] { WeibullDeviate(src, 0, 1); }, "Invalid Value"},
      {"negative binomial sk 0", [&] { NegativeBinomialDeviate(src, 0, 0.5L); }, "Invalid Value"},
      {"negative binomial p 1", [&] { NegativeBinomialDeviate(src, 1, 1); }, "Invalid Value"},
      {"negative binomial p 0", [&] { NegativeBinomialDeviate(src, 1, 0); }, "Invalid Value"},
      {"poisson -0.5", [&] { PoissonDeviate(-0.5L, src); }, "Invalid Value"},
      {"poisson missing", [&] { PoissonDeviate(-1234567890.0L, src); }, "Invalid Value"},
      {"log gamma 0", [&] { LogGammaReal(0); }, "Invalid Value"},
      {"log gamma -1", [&] { LogGammaReal(-1); }, "Invalid Value"},
  };
  for (const Case &c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " raised nothing";
    } catch (const EMathError &e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
    EXPECT_EQ(r.draws, 0) << c.what;
  }
  // The underflow test of the negative binomial follows its geometric part.
  Replay late{{0.5L}};
  EXPECT_THROW(NegativeBinomialDeviate(late.Source(), 1e6L, 0.5L), EMathError);
}

TEST(RandomVariates, LogGammaAndBinomialProbability) {
  // Against the C library's lgamma.
  for (double x : {1.0, 2.0, 0.5, 3.7, 10.0, 10.5, 171.3, -0.5, -2.5}) {
    const double ref = std::lgamma(x);
    EXPECT_NEAR(static_cast<double>(LogGammaReal(x)), ref, 1e-13 * std::max(1.0, std::fabs(ref))) << x;
  }
  // P(X = 3) for binomial(10, 0.3): C(10, 3) 0.3^3 0.7^7.
  EXPECT_NEAR(static_cast<double>(BinomialProbability(10, 0.3L, 3)), 120 * std::pow(0.3, 3) * std::pow(0.7, 7), 1e-14);
}

TEST(RandomVariates, DiscreteEndsAndDegenerateParameters) {
  Replay r{{0.5L}};
  // p = 0 and p = 1 give 0 and n without a draw; n = 0 gives 0.
  EXPECT_EQ(BinomialDeviate(12, r.Source(), 0), 0);
  EXPECT_EQ(BinomialDeviate(12, r.Source(), 1), 12);
  EXPECT_EQ(BinomialDeviate(12, r.Source(), 1.5L), 12);
  EXPECT_EQ(BinomialDeviate(0, r.Source(), 0.4L), 0);
  EXPECT_EQ(r.draws, 0);
  // A uniform that rounding leaves above the sum of all probabilities ends the outward search
  // with a count inside 0..n (the mode) instead of searching forever.
  Replay high{{1.0L - 1e-19L}};
  for (int n : {1, 5, 40, 5000}) {
    for (long double p : {0.01L, 0.5L, 0.93L}) {
      const int64_t k = BinomialDeviate(n, high.Source(), p);
      EXPECT_GE(k, 0);
      EXPECT_LE(k, n);
    }
  }
  // The same for the negative binomial's inversion: it ends where its probabilities vanish.
  const int64_t k = NegativeBinomialDeviate(high.Source(), 0.5L, 0.3L);
  EXPECT_GT(k, 0);
  // Poisson: the table's first entry and a mean just above 10 (algorithm PD) both give counts.
  Replay small{{0.9L}};
  EXPECT_EQ(PoissonDeviate(10, small.Source()), 14);  // P(X <= 13) < 0.9 <= P(X <= 14) for mean 10
  // Mean 0: every count is 0, even for the largest uniform.
  Replay top{{1.0L - 1e-18L, 0.5L, 0}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PoissonDeviate(0, top.Source()), 0);
}
