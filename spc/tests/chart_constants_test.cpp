#include "ChartConstants.h"
#include "oxmat.h"
#include "spc_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

struct Factor {
  const char *name;
  const double *table;
  TChartFactor TChartConstants::*built;
  double printedTolerance;  // half a unit of the last printed decimal
};

const Factor kFactors[] = {
    {"A1", ConchTableA1, &TChartConstants::A1, 5e-4}, {"A2", ConchTableA2, &TChartConstants::A2, 5e-4},
    {"A3", ConchTableA3, &TChartConstants::A3, 5e-4}, {"B3", ConchTableB3, &TChartConstants::B3, 5e-4},
    {"B4", ConchTableB4, &TChartConstants::B4, 5e-4}, {"c2", ConchTablec2, &TChartConstants::c2, 5e-5},
    {"d2", ConchTabled2, &TChartConstants::d2, 5e-4}, {"D3", ConchTableD3, &TChartConstants::D3, 5e-4},
    {"D4", ConchTableD4, &TChartConstants::D4, 5e-4},
};

// Entries whose printed value is one unit of the last decimal away from the exact value
// (rounded from older, less exact integrations); they are allowed one full unit.
const std::map<std::pair<std::string, int>, double> kPrintedRoundings = {
    {{"D3", 19}, 1e-3}, {{"D3", 22}, 1e-3}, {{"D3", 24}, 1e-3}, {{"D4", 5}, 1e-3},
    {{"D4", 18}, 1e-3}, {{"D4", 19}, 1e-3}, {{"D4", 22}, 1e-3},
};

// Every table entry against the factors integrated with scipy (chart_constants.csv, made by
// chart_constants.py), within the printed precision.
TEST(ChartConstants, TablesMatchIntegratedFactors) {
  const auto rows = spctest::ReadCsv("chart_constants.csv");
  ASSERT_EQ(rows.size(), 25u);
  const auto &head = rows[0];
  const TChartConstants k = BuildChartConstants(25);
  for (size_t r = 1; r < rows.size(); ++r) {
    const int n = std::stoi(rows[r][0]);
    for (const auto &f : kFactors) {
      const size_t col = static_cast<size_t>(std::find(head.begin(), head.end(), f.name) - head.begin());
      ASSERT_LT(col, head.size());
      const double exact = std::stod(rows[r][col]);
      auto it = kPrintedRoundings.find({f.name, n});
      const double tol = it == kPrintedRoundings.end() ? f.printedTolerance : it->second;
      EXPECT_NEAR(f.table[n - 2], exact, tol + 1e-12) << f.name << " n=" << n;
      EXPECT_EQ((k.*f.built)[static_cast<size_t>(n)], f.table[n - 2]) << f.name << " n=" << n;
    }
  }
}

// A factor of the exact values above the tables (chart_constants_large.csv, made by
// chart_constants_large.py: range moments by adaptive quadrature in SciPy, c4 by mpmath's gamma
// function). Relative tolerance 1e-10: the two integrations agree to about 5e-12.
double LargeReference(const std::vector<std::vector<std::string>> &rows, const char *name, int n) {
  const auto &head = rows[0];
  const size_t col = static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  for (size_t r = 1; r < rows.size(); ++r)
    if (std::stoi(rows[r][0]) == n) return std::stod(rows[r].at(col));
  ADD_FAILURE() << "no row for n = " << n;
  return 0;
}

// From n = 26 on every factor is exact (A2 at n = 50 is 0.09432, where the old closed form gave
// 0.08937), sizes up to 10^7 (where 1 - c4 is 2.5e-8 and B3, B4 still keep ten digits); the seam: n = 25 from the tables, n = 26 exact.
TEST(ChartConstants, ExactFactorsAboveTheTables) {
  const auto rows = spctest::ReadCsv("chart_constants_large.csv");
  ASSERT_GT(rows.size(), 10u);
  const TChartConstants k = BuildChartConstants(10000000);
  EXPECT_EQ(k.A2[25], 0.153);
  EXPECT_EQ(k.d2[25], 3.931);
  for (size_t r = 1; r < rows.size(); ++r) {
    const int n = std::stoi(rows[r][0]);
    for (const auto &f : kFactors) {
      const double exact = LargeReference(rows, f.name, n);
      EXPECT_NEAR((k.*f.built)[static_cast<size_t>(n)], exact, 1e-10 * std::fabs(exact)) << f.name << " n=" << n;
    }
    const TExactChartFactors e = ExactChartFactors(n);
    const double c4 = LargeReference(rows, "c4", n);
    EXPECT_NEAR(e.c4, c4, 1e-15) << n;
    const double oneMinusC4 = LargeReference(rows, "OneMinusC4", n);
    EXPECT_NEAR(e.OneMinusC4, oneMinusC4, 1e-12 * oneMinusC4) << n;
    EXPECT_NEAR(e.d3, LargeReference(rows, "d3", n), 1e-10) << n;
  }
  EXPECT_NEAR(k.A2[50], 0.09432, 5e-6);
}

// The median chart's factor A2m = 3 sigma_med / d2 against the integrated standard deviation of
// the median of normal samples (median_factor.csv, made by median_factor.py): n = 2..10 as the
// textbooks print it (1.880 ... 0.362; four of them one unit of the third decimal from the
// integration, allowed 1e-3), n = 11..25 within half a unit, and from n = 26 on the closed form
// within a relative 2e-5, to n = 201; the seam at 25/26.
TEST(ChartConstants, MedianFactorTableAndClosedForm) {
  const double printed[] = {1.880, 1.187, 0.796, 0.691, 0.548, 0.508, 0.433, 0.412, 0.362};
  for (int n = 2; n <= 10; ++n) EXPECT_EQ(ConchTableA2m[n - 2], printed[n - 2]) << n;
  const auto rows = spctest::ReadCsv("median_factor.csv");
  ASSERT_EQ(rows[0].back(), "A2m");
  const TChartConstants k = BuildChartConstants(201);
  int above = 0;
  for (size_t r = 1; r < rows.size(); ++r) {
    const int n = std::stoi(rows[r][0]);
    const double exact = std::stod(rows[r].back());
    const size_t nn = static_cast<size_t>(n);
    if (n <= 25) {
      const bool oneUnit = n == 6 || n == 7 || n == 8 || n == 10;
      EXPECT_NEAR(ConchTableA2m[n - 2], exact, (oneUnit ? 1e-3 : 5e-4) + 1e-12) << n;
      EXPECT_EQ(k.A2m[nn], ConchTableA2m[n - 2]) << n;
    } else {
      ++above;
      EXPECT_NEAR(k.A2m[nn], exact, 2e-5 * exact) << n;
      EXPECT_NEAR(MedianChartFactor(n), exact, 2e-5 * exact) << n;
    }
    // A median scatters more than the mean: A2m above A2 from n = 3 on.
    if (n >= 3) EXPECT_GT(k.A2m[nn], k.A2[nn]) << n;
  }
  EXPECT_EQ(above, 18);
  EXPECT_EQ(k.A2m[25], 0.19);
  EXPECT_NEAR(k.A2m[26], 0.18120, 5e-5);
  EXPECT_EQ(k.A2m[202], 0.0);
}

TEST(ChartConstants, NothingOutsideTheBuiltSizesAndNoLimitCrossesItsCentre) {
  EXPECT_EQ(BuildChartConstants(1).Largest, 0);
  EXPECT_TRUE(BuildChartConstants(0).d2.empty());
  EXPECT_EQ(BuildChartConstants(0).d2.size(), 0u);
  const TChartConstants k = BuildChartConstants(40);
  EXPECT_EQ(k.d2.size(), 41u);
  EXPECT_EQ(k.d2[1], 0.0);
  EXPECT_EQ(k.d2[41], 0.0);
  // Where the old closed form of D4 had dropped below 1 (from n = 339) and far beyond: the exact
  // factors keep every limit on its side of the centre line.
  const TChartConstants big = BuildChartConstants(10000000);
  for (size_t n : {size_t{26}, size_t{339}, size_t{2000}, size_t{10000000}}) {
    EXPECT_GT(big.D4[n], 1.0) << n;
    EXPECT_GT(big.D3[n], 0.0) << n;
    EXPECT_LT(big.D3[n], 1.0) << n;
    EXPECT_GT(big.B4[n], 1.0) << n;
    EXPECT_GT(big.B3[n], 0.0) << n;
  }
}

// d2* table and its closed form (1.015 ln m + 0.813; d2*(21) = 3.9032 as printed).
TEST(ChartConstants, D2StarTableAndSeam) {
  EXPECT_EQ(D2Star(2), 1.41421);
  EXPECT_EQ(D2Star(10), 3.17905);
  EXPECT_EQ(D2Star(20), 3.80573);
  EXPECT_NEAR(D2Star(21), 3.9032, 5e-5);
  EXPECT_TRUE(IsMissing(D2Star(1)));
}

} // namespace
