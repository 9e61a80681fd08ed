// The figures of the reports: fixed decimals where they show four significant digits, significant
// digits below their resolution, and figures read against each other with the decimals that tell
// them apart.
#include "reportfigures.h"

#include "SysUtils.h"
#include "outil.h"
#include "oxmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

class ReportFigures : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TEST_F(ReportFigures, OneFigureKeepsFourSignificantDigits) {
  const struct {
    double v;
    int width, decimals;
    const char *text;
  } cases[] = {
      // Fixed text where it gives the value to four digits, trailing zeros and all.
      {12.4966, 4, 4, "12.4966"},
      {0.5, 10, 3, "     0.500"},
      {0.1235, 4, 4, "0.1235"},
      {-1234.5, 12, 5, " -1234.50000"},
      {0, 12, 5, "     0.00000"},
      // Below the resolution: max(4, decimals) significant digits in the field's width.
      {0.012466, 4, 4, "0.01247"},
      {3.4119e-5, 4, 4, "3.412E-005"},
      {4.7330001e-11, 18, 8, "    4.7330001E-011"},
      {1.3370457e-6, 12, 5, "  1.337E-006"},
      {-0.0123456, 10, 3, "  -0.01235"},
      {0.123456, 0, 3, "0.1235"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ReportFigure(c.v, c.width, c.decimals), c.text) << c.v << " %" << c.width << "." << c.decimals << "f";
  // Missing and infinite values keep the fixed text.
  EXPECT_EQ(ReportFigure(std::numeric_limits<double>::infinity(), 6, 2), vcl::Format("%6.2f", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(ReportFigure(std::nan(""), 18, 8), vcl::Format("%18.8f", std::nan("")));
  vcl::SetDecimalSeparator(',');
  EXPECT_EQ(ReportFigure(0.012466, 4, 4), "0,01247");
}

TEST_F(ReportFigures, FiguresReadTogetherShowTheirDifferences) {
  const struct {
    std::vector<double> v;
    std::vector<const char *> texts;
  } cases[] = {
      // An ordinary interval keeps its four decimals.
      {{9.02, 10.0, 10.98}, {"9.0200", "10.0000", "10.9800"}},
      // Level intervals of readings that differ in the fifth digit.
      {{0.1035276, 0.10354, 0.1035524}, {"0.103528", "0.103540", "0.103552"}},
      // The one-sample interval of diameters in metres.
      {{0.0124891, 0.0125209}, {"0.012489", "0.012521"}},
      // Far below 1e-4: general notation with the same resolution.
      {{1.24891e-8, 1.25209e-8}, {"1.2489E-008", "1.2521E-008"}},
      // Figures equal but for the rounding of their computation do not ask for more digits.
      {{0.2, 0.20000000000000004, 0.3}, {"0.2000", "0.2000", "0.3000"}},
      // A figure that is missing takes no part.
      {{MissingValue, 0.1035276, 0.1035524}, {"-1234567890.000000", "0.103528", "0.103552"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> got;
    switch (c.v.size()) {
    case 2: got = ::ReportFigures({c.v[0], c.v[1]}, 4, 4); break;
    default: got = ::ReportFigures({c.v[0], c.v[1], c.v[2]}, 4, 4); break;
    }
    ASSERT_EQ(got.size(), c.texts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.texts[i]) << c.v[0] << " #" << i;
  }
}

// A figure of a set read with figures of its own (a level's mean among the means, with its
// interval's ends) is the one ReportFigures gives for the set and them together, on generated
// sets: scales from 1e-12 to 1e12, neighbours a few units of the 1st to the 15th digit apart,
// equal figures, zeros, negatives, missing and infinite figures; figures of its own below, inside
// and above the set, equal to its members, a few rounding units from them, missing; and empty sets.
TEST_F(ReportFigures, AFigureAmongManyIsTheOneOfAllTogether) {
  std::mt19937_64 gen(20261218);
  const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
  const auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(gen)); };
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int width, decimals;
  } fields[] = {{10, 5}, {4, 4}, {12, 5}, {0, 3}};
  for (int round = 0; round < 2000; ++round) {
    const double scale = std::pow(10.0, pick(25) - 12);
    const double step = scale * std::pow(10.0, -pick(16));
    std::vector<double> set;
    const int size = pick(6) == 0 ? pick(3) : pick(40);
    for (int k = 0; k < size; ++k) {
      const int kind = pick(12);
      if (kind == 0 && !set.empty()) set.push_back(set[static_cast<size_t>(pick(static_cast<int>(set.size())))]);
      else if (kind == 1) set.push_back(0.0);
      else if (kind == 2) set.push_back(MissingValue);
      else if (kind == 3) set.push_back(pick(2) ? inf : std::nan(""));
      else set.push_back((pick(5) == 0 ? -1 : 1) * scale + step * pick(40) + (pick(3) == 0 ? uniform(0, step) : 0));
    }
    const auto field = fields[pick(4)];
    const FiguresAmong among(set, field.width, field.decimals);
    for (size_t i = 0; i < set.size(); ++i) {
      // Figures of its own: an interval about the member, or other figures.
      std::vector<double> own;
      const double centre = std::isfinite(set[i]) ? set[i] : scale;
      const double h = pick(4) == 0 ? 0.0 : step * std::pow(10.0, pick(6) - 2) * uniform(0.5, 3);
      const int ownKind = pick(6);
      if (ownKind == 0) {
        own = {MissingValue, MissingValue};
      } else if (ownKind == 1) {
        own = {set[static_cast<size_t>(pick(static_cast<int>(set.size())))], centre + h};
      } else if (ownKind == 2) {
        own = {centre - 1e5 * scale, centre + 1e5 * scale};
      } else if (ownKind == 3) {
        own = {std::nextafter(centre, -inf), std::nextafter(centre, inf), centre};
      } else {
        own = {centre - h, centre + h};
      }
      std::vector<double> together = set;
      together.insert(together.end(), own.begin(), own.end());
      const std::string expected = ::ReportFigures(together, field.width, field.decimals)[i];
      const std::string got = own.size() == 2 ? among.Figure(i, {own[0], own[1]}) : among.Figure(i, {own[0], own[1], own[2]});
      ASSERT_EQ(got, expected) << "round " << round << ", member " << i << " of " << set.size() << ": " << set[i]
                               << " with " << own[0] << ", " << own[1];
    }
  }
  // Without figures of its own, and for an empty set's only use: none.
  const FiguresAmong two({1.0, 1.00001}, 10, 5);
  EXPECT_EQ(two.Figure(0, {}), ::ReportFigures({1.0, 1.00001}, 10, 5)[0]);
}

// The numbers of an axis: the field's decimals where they give every tick and tell them apart,
// else the decimals of two digits of the step, general notation below 1e-4.
TEST_F(ReportFigures, TickFiguresTellTheTicksApart) {
  const struct {
    std::vector<double> v;
    std::vector<const char *> texts;
  } cases[] = {
      {{-1, -0.5, 0, 0.5, 1}, {"-1.00", "-0.50", "0.00", "0.50", "1.00"}},
      {{0, 0.0001, 0.0002, 0.0003}, {"0.00000", "0.00010", "0.00020", "0.00030"}},
      {{0.0012471, 0.00124836, 0.00124962}, {"0.0012471", "0.0012484", "0.0012496"}},
      {{-2e-6, 0, 2e-6, 4e-6}, {"-2E-006", "0.0000000", "2E-006", "4E-006"}},
      {{0.2, 199.96, 399.72}, {"0.20", "199.96", "399.72"}},
  };
  for (const auto &c : cases) {
    const std::vector<std::string> got = TickFigures(c.v, 4, 2);
    ASSERT_EQ(got.size(), c.texts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.texts[i]) << c.v[1] << " #" << i;
  }
  // Ticks added up from the axis's first (lo + k (hi - lo) / 5) miss 0 by the rounding of the
  // additions; that tick reads as 0, as the ticks with an exact 0 read, in every unit.
  for (const double scale : {1e-6, 1e-4, 1e-2, 1.0, 1e3}) {
    const double lo = -3 * scale, hi = 2 * scale;
    std::vector<double> added, exact;
    for (int k = 0; k <= 5; ++k) {
      added.push_back(lo + k * (hi - lo) / 5);
      exact.push_back(k == 3 ? 0.0 : added.back());
    }
    EXPECT_EQ(TickFigures(added, 4, 2), TickFigures(exact, 4, 2)) << scale;
  }
}

// Columns of the optimisation log ("%11.4f" fields written one after the other): every figure
// keeps four significant digits and a blank in front of it within the field's width, the shorter
// exponent of FloatToStr where "%g"'s three digits fill it; only where four digits need the whole
// width does the text fill it.
TEST_F(ReportFigures, ColumnFiguresStayApartInTheirWidth) {
  const struct {
    double v;
    const char *text;
  } cases[] = {
      {1.5, "     1.5000"},
      {0.00012346, "  0.0001235"},
      {-0.00025, "   -0.00025"},
      {-0.000251234, " -0.0002512"},
      {3.2e-7, "   3.2E-007"},
      {123456.7891, " 123456.789"},
      {-99999.99999, " -100000.00"},
      {12345678901.5, " 1.2346E010"},
      {-1.2346e-5, " -1.2346E-5"},
      {-1.2346e-300, "-1.235E-300"},  // four digits fill the width: the caller keeps it apart
  };
  for (const auto &c : cases) {
    const std::string t = ColumnFigure(c.v, 11, 4);
    EXPECT_EQ(t, c.text) << c.v;
    EXPECT_TRUE(KeepsFourSignificantDigits(t, c.v)) << t;
  }
}

// The multi-item formatter of the regression report takes the same rule for its fixed items.
TEST_F(ReportFigures, FallbackItemsKeepFourSignificantDigits) {
  EXPECT_EQ(FormatWithFallbackOf("%10.3f %10.3f", 0.0123456, 0.5), "   0.01235      0.500");
  EXPECT_EQ(FormatWithFallbackOf("%15.5f", 1.2345678e-9), "    1.2346E-009");
}

}  // namespace
