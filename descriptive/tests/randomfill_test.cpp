// The random-number dialog's generators without the dialog: the parameters each item asks and
// the checks that refuse them before anything is drawn, and the texts of the cells.

#include "SysUtils.h"
#include "oxmat.h"
#include "randomfill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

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
  EXPECT_EQ(cells(6, {"4"}, Half, 1), (std::vector<std::string>{"4,0000"}));  // median of Poisson(4)
  EXPECT_EQ(cells(6, {"0"}, Half, 2), (std::vector<std::string>{"0,0000", "0,0000"}));  // mean 0: zeros
  // Uniform: lower + (upper - lower) u; Weibull by inversion: scale (-ln(1 - u))^(1/shape).
  EXPECT_EQ(cells(9, {"2", "4"}, Half, 1), (std::vector<std::string>{"3,0000"}));
  EXPECT_EQ(cells(2, {"1", "2"}, Half, 1), (std::vector<std::string>{FixedCellText(2 * std::log(2.0))}));
  // Weibull numbers are not bounded by a range of the method.
  const TUniformSource high = [] { return 1.0L - 1e-12L; };
  EXPECT_GT(StrToFloatAny(cells(2, {"1", "100"}, high, 1)[0]), 1000);

  // Four significant digits in fixed notation with four decimals.
  EXPECT_EQ(FixedCellText(1.23456), "1,2350");
  EXPECT_EQ(FixedCellText(0.0123456), "0,0123");
  EXPECT_EQ(FixedCellText(3), "3,0000");
  EXPECT_EQ(FixedCellText(-2.5), "-2,5000");
  // More than four digits before the separator: the exponent form with four significant digits.
  const std::string big = FixedCellText(12345.6);
  EXPECT_EQ(big.rfind("1,235E", 0), 0u) << big;
}
