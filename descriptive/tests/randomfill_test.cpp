// The random-number dialog's generators without the dialog: the parameters each item asks and
// the checks that refuse them before anything is drawn, and the texts of the cells.

#include "SysUtils.h"
#include "oxmat.h"
#include "randomfill.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <random>
#include <set>

namespace {

// Answers the questions in order; an exhausted list answers with the default (a cancelled box).
struct Answers {
  std::deque<std::string> texts;
  std::vector<std::string> captions;
  TAskValue Ask() {
    return [this](const std::string &caption, const std::string &, const std::string &def) {
      captions.push_back(caption);
      if (texts.empty()) return def;
      std::string t = texts.front();
      texts.pop_front();
      return t;
    };
  }
};

long double Half() { return 0.5L; }

} // namespace

TEST(RandomFill, ChecksOfEveryItem) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    int item;
    std::deque<std::string> typed;
    const char *message;
    size_t asked;  // questions asked before the answer
  };
  const Case cases[] = {
      {0, {"x", "1"}, "Некоректно въведено средно. Опитайте отново.", 2},
      {0, {"5", "0"}, "Стойността трябва да е > 0! Опитайте отново!", 2},
      {1, {"0.4"}, "Въведената стойност трябва да е > 0! Опитайте отново!", 1},
      {4, {"abc"}, "Въведената стойност трябва да е > 0! Опитайте отново!", 1},
      {2, {"-1"}, "Alpha трябва да е > 0! Опитайте отново!", 1},  // beta is not asked
      {2, {"2", "0"}, "Beta трябва да е > 0! Опитайте отново!", 2},
      {3, {"0", "1"}, "Alpha трябва да е > 0! Опитайте отново!", 2},  // both asked first
      {3, {"1", "-2"}, "Beta трябва да е > 0! Опитайте отново!", 2},
      {5, {"-1", "1"}, "Стойността трябва да е => 0! Опитайте отново!", 2},
      {5, {"1", "0"}, "Стойността трябва да е => 0! Опитайте отново!", 2},
      {5, {"1e200", "1"}, "Тези стойности на параметрите са извън обхвата на генератора! Опитайте отново!", 2},
      {6, {"-0.5"}, "Стойността трябва да е => 0! Опитайте отново!", 1},
      {6, {"много"}, "Стойността трябва да е => 0! Опитайте отново!", 1},
      {7, {"0", "0.5"}, "Броя опити трябва да е > 0! Опитайте отново!", 2},
      {7, {"10", "-0.1"}, "Вероятността p трябва да е => 0! Опитайте отново!", 2},
      {8, {"0", "0.5"}, "Броя неуспешни трябва да е > 0! Опитайте отново!", 2},
      {8, {"2", "-1"}, "Вероятността на Бернули за успех => 0! Опитайте отново!", 2},
      {8, {"2", "1.5"}, "Вероятността на Бернули за успех трябва да е < 1! Опитайте отново!", 2},
      {8, {"1e6", "0.5"}, "Тези стойности на параметрите са извън обхвата на генератора! Опитайте отново!", 2},
      {9, {"a"}, "Некоректно въведена долна граница. Опитайте отново.", 1},
      {9, {"1", "b"}, "Некоректно въведена горна граница. Опитайте отново.", 2},
      {9, {"1", "1"}, "Долната граница трябва да е по-малка от горната. Опитайте отново!", 2},
  };
  for (const Case &c : cases) {
    Answers a{c.typed, {}};
    TCellGenerator next;
    int draws = 0;
    const TUniformSource counting = [&draws] {
      ++draws;
      return 0.5L;
    };
    EXPECT_EQ(PrepareRandomGenerator(c.item, a.Ask(), counting, next), c.message) << c.item;
    EXPECT_EQ(a.captions.size(), c.asked) << c.item;
    EXPECT_FALSE(next) << c.item;
    EXPECT_EQ(draws, 0) << c.item;
  }
}

TEST(RandomFill, CellsOfEveryItem) {
  vcl::SetDecimalSeparator(',');
  auto cells = [](int item, std::deque<std::string> typed, const TUniformSource &source, int count) {
    Answers a{std::move(typed), {}};
    TCellGenerator next;
    EXPECT_EQ(PrepareRandomGenerator(item, a.Ask(), source, next), "") << item;
    std::vector<std::string> out;
    for (int i = 0; next && i < count; ++i) out.push_back(next());
    return out;
  };
  // Cancelled boxes give the defaults: standard normal numbers.
  for (const std::string &t : cells(0, {}, UniformSource, 50)) {
    const double v = static_cast<double>(StrToFloatAny(t));
    EXPECT_LT(std::fabs(v), 10) << t;
  }
  // Binomial counts are whole; p above 1 counts as 1; Poisson counts are written fixed.
  EXPECT_EQ(cells(7, {"7", "1.5"}, Half, 2), (std::vector<std::string>{"7", "7"}));
  EXPECT_EQ(cells(7, {"7", "0"}, Half, 1), (std::vector<std::string>{"0"}));
  EXPECT_EQ(cells(8, {"3", "0"}, Half, 1), (std::vector<std::string>{"0"}));
  EXPECT_EQ(cells(6, {"4"}, Half, 1), (std::vector<std::string>{"4"}));  // median of Poisson(4)
  EXPECT_EQ(cells(6, {"0"}, Half, 2), (std::vector<std::string>{"0", "0"}));  // mean 0: zeros
  // Uniform: lower + (upper - lower) u; Weibull by inversion: scale (-ln(1 - u))^(1/shape).
  EXPECT_EQ(cells(9, {"2", "4"}, Half, 1), (std::vector<std::string>{"3"}));
  EXPECT_EQ(cells(2, {"1", "2"}, Half, 1), (std::vector<std::string>{"1,38629436111989"}));  // 2 ln 2
  // Weibull numbers are not bounded by a range of the method.
  const TUniformSource high = [] { return 1.0L - 1e-12L; };
  EXPECT_GT(StrToFloatAny(cells(2, {"1", "100"}, high, 1)[0]), 1000);
}

namespace {

// A reproducible uniform stream on (0, 1): 53-bit numbers of a seeded Mersenne twister, never 0.
TUniformSource Seeded(std::mt19937_64 &engine) {
  return [&engine] { return (static_cast<long double>(engine() >> 11) + 0.5L) * 0x1p-53L; };
}

}  // namespace

// Every generator of the dialog writes cells that read back as the numbers it drew (within the
// 15 significant digits of the text), whatever their size: the same seeded stream feeds the
// dialog's generator and the variate routine itself.
TEST(RandomFill, CellsReadBackAsTheNumbersDrawn) {
  vcl::SetDecimalSeparator(',');
  struct Case {
    int item;
    std::deque<std::string> typed;
    std::function<long double(const TUniformSource &)> draw;
  };
  const Case cases[] = {
      {0, {"0", "0,0001"}, [](const TUniformSource &u) { return 0.0001 * NormalDeviate(u); }},
      {0, {"1000000", "3"}, [](const TUniformSource &u) { return 1000000 + 3 * NormalDeviate(u); }},
      {1, {"3"}, [](const TUniformSource &u) { return ChiSquareDeviate(3, u); }},
      {2, {"0,5", "0,001"}, [](const TUniformSource &u) { return WeibullDeviate(u, 0.5, 0.001); }},
      {3, {"0,1", "3"}, [](const TUniformSource &u) { return BetaDeviate(u, 0.1, 3); }},
      {4, {"5"}, [](const TUniformSource &u) { return StudentTDeviate(5, u); }},
      {5, {"1", "2"}, [](const TUniformSource &u) { return InverseGaussianDeviate(u, 1, 2); }},
      {9, {"-0,00001", "0,00001"}, [](const TUniformSource &u) { const double low = -0.00001, high = 0.00001;
         return low + (high - low) * u(); }},
  };
  for (const Case &c : cases) {
    std::mt19937_64 forCells(7), forValues(7);
    const TUniformSource cellSource = Seeded(forCells), valueSource = Seeded(forValues);
    Answers a{c.typed, {}};
    TCellGenerator next;
    ASSERT_EQ(PrepareRandomGenerator(c.item, a.Ask(), cellSource, next), "") << c.item;
    for (int i = 0; i < 200; ++i) {
      const std::string text = next();
      const double drawn = static_cast<double>(c.draw(valueSource));
      const double back = static_cast<double>(StrToFloatAny(text));
      EXPECT_LE(std::fabs(back - drawn), 1e-14 * std::fabs(drawn)) << c.item << " " << text;
    }
  }
}

// The cells of a Beta(0.1, 3) sample follow that distribution once read back: the distance of
// their empirical distribution from the true one at its 5 % .. 95 % quantiles
// (data/beta_quantiles_oracle.txt, mpmath) stays within what 4000 draws allow (the
// Kolmogorov-Smirnov bound at 0.1 % is 1.95 / sqrt(4000) = 0.031). A Normal(0, 0.0001) sample
// has as many distinct cells as draws.
TEST(RandomFill, SmallNumbersKeepTheirDistribution) {
  vcl::SetDecimalSeparator('.');
  std::ifstream in(oxtest::DataPath("beta_quantiles_oracle.txt"));
  ASSERT_TRUE(in);
  std::vector<std::pair<double, double>> quantiles;  // (q, x_q)
  for (double q, x; in >> q >> x;) quantiles.emplace_back(q, x);
  ASSERT_EQ(quantiles.size(), 19u);

  std::mt19937_64 engine(20240611);
  const TUniformSource source = Seeded(engine);
  const auto sample = [&](int item, std::deque<std::string> typed, int n) {
    Answers a{std::move(typed), {}};
    TCellGenerator next;
    EXPECT_EQ(PrepareRandomGenerator(item, a.Ask(), source, next), "");
    std::vector<double> v;
    for (int i = 0; next && i < n; ++i) v.push_back(static_cast<double>(StrToFloatAny(next())));
    return v;
  };
  std::vector<double> beta = sample(3, {"0.1", "3"}, 4000);
  ASSERT_EQ(beta.size(), 4000u);
  std::sort(beta.begin(), beta.end());
  double distance = 0;
  for (const auto &[q, x] : quantiles) {
    const double below = static_cast<double>(std::upper_bound(beta.begin(), beta.end(), x) - beta.begin()) / beta.size();
    distance = std::max(distance, std::fabs(below - q));
  }
  EXPECT_LT(distance, 0.031);

  const std::vector<double> normal = sample(0, {"0", "0.0001"}, 1000);
  EXPECT_EQ(std::set<double>(normal.begin(), normal.end()).size(), 1000u);
}
