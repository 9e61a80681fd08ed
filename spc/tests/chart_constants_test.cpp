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
  std::vector<double> TChartConstants::*built;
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

// The closed forms from n = 26 against the check values printed with them (four decimals), and
// the seam: n = 25 from the tables, n = 26 from the formulas.
TEST(ChartConstants, ClosedFormsAboveTheTables) {
  const TChartConstants k = BuildChartConstants(26);
  EXPECT_EQ(k.A2[25], 0.153);
  EXPECT_EQ(k.d2[25], 3.931);
  const std::pair<std::vector<double> TChartConstants::*, double> check[] = {
      {&TChartConstants::A1, 0.6036}, {&TChartConstants::A2, 0.1472}, {&TChartConstants::A3, 0.5942},
      {&TChartConstants::B3, 0.5715}, {&TChartConstants::B4, 1.4285}, {&TChartConstants::c2, 0.9711},
      {&TChartConstants::d2, 3.9757}, {&TChartConstants::D3, 0.4665}, {&TChartConstants::D4, 1.5198}};
  for (const auto &[field, value] : check) EXPECT_NEAR((k.*field)[26], value, 5e-5);
}

TEST(ChartConstants, NothingBelowTwoAndNoLimitCrossesItsCentre) {
  EXPECT_EQ(BuildChartConstants(1).Largest, 0);
  EXPECT_TRUE(BuildChartConstants(0).d2.empty());
  // The closed form of D4 drops below 1 from n = 339 on (2.585806304 n^-0.163128556).
  const TChartConstants k = BuildChartConstants(2000);
  EXPECT_LT(2.585806304 * std::pow(2000.0, -0.163128556), 1.0);
  for (int n = 26; n <= 2000; ++n) {
    const size_t i = static_cast<size_t>(n);
    ASSERT_GE(k.D4[i], 1.0) << n;
    ASSERT_LE(k.D3[i], 1.0) << n;
    ASSERT_GE(k.D3[i], 0.0) << n;
    ASSERT_GE(k.B4[i], 1.0) << n;
    ASSERT_LE(k.B3[i], 1.0) << n;
  }
  EXPECT_EQ(k.D4[2000], 1.0);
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
