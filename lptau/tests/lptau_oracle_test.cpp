// The points of libox_lptau.so against independent oracles: GNU GSL's Sobol generator (dimensions
// 1-40), stored GSL points up to index 2^21, the published initial direction numbers of ACM TOMS
// Algorithm 659, and, for every dimension up to 51, direction numbers recomputed here from the
// primitive polynomials by the recurrence on V (not on m) and the net property of the sequence.
// Coordinates are exact multiples of 2^-30, so they are compared as the integers x * 2^30.
#include "LptauLibrary.h"

#include <gsl/gsl_qrng.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <vector>

using namespace lptautest;

namespace {

// Sobol's LP-tau initial numbers for dimensions 1..51: degree, polynomial (bit s - i = a_i) and
// m_1..m_s. Source: Sobol' (1976) as tabulated for the 51-dimension LP-tau generator; rows 1-40
// are held against toms659_initial_direction_numbers.txt below.
struct PolyRow {
  int s;
  uint32_t poly;
  std::vector<uint32_t> m;
};
const std::vector<PolyRow> &SobolTable() {
  static const std::vector<PolyRow> t = {
      {0, 1, {}},
      {1, 3, {1}},
      {2, 7, {1, 1}},
      {3, 11, {1, 3, 7}},
      {3, 13, {1, 1, 5}},
      {4, 19, {1, 3, 1, 1}},
      {4, 25, {1, 1, 3, 7}},
      {5, 37, {1, 3, 3, 9, 9}},
      {5, 59, {1, 3, 7, 13, 3}},
      {5, 47, {1, 1, 5, 11, 27}},
      {5, 61, {1, 3, 5, 1, 15}},
      {5, 55, {1, 1, 7, 3, 29}},
      {5, 41, {1, 3, 7, 7, 21}},
      {6, 67, {1, 1, 1, 9, 23, 37}},
      {6, 97, {1, 3, 3, 5, 19, 33}},
      {6, 91, {1, 1, 3, 13, 11, 7}},
      {6, 109, {1, 1, 7, 13, 25, 5}},
      {6, 103, {1, 3, 5, 11, 7, 11}},
      {6, 115, {1, 1, 1, 3, 13, 39}},
      {7, 131, {1, 3, 1, 15, 17, 63, 13}},
      {7, 193, {1, 1, 5, 5, 1, 27, 33}},
      {7, 137, {1, 3, 3, 3, 25, 17, 115}},
      {7, 145, {1, 1, 3, 15, 29, 15, 41}},
      {7, 143, {1, 3, 1, 7, 3, 23, 79}},
      {7, 241, {1, 3, 7, 9, 31, 29, 17}},
      {7, 157, {1, 1, 5, 13, 11, 3, 29}},
      {7, 185, {1, 3, 1, 9, 5, 21, 119}},
      {7, 167, {1, 1, 3, 1, 23, 13, 75}},
      {7, 229, {1, 3, 3, 11, 27, 31, 73}},
      {7, 171, {1, 1, 7, 7, 19, 25, 105}},
      {7, 213, {1, 3, 5, 5, 21, 9, 7}},
      {7, 191, {1, 1, 1, 15, 5, 49, 59}},
      {7, 253, {1, 1, 1, 1, 1, 33, 65}},
      {7, 203, {1, 3, 5, 15, 17, 19, 21}},
      {7, 211, {1, 1, 7, 11, 13, 29, 3}},
      {7, 239, {1, 3, 7, 5, 7, 11, 113}},
      {7, 247, {1, 1, 5, 3, 15, 19, 61}},
      {8, 285, {1, 3, 1, 1, 9, 27, 89, 7}},
      {8, 369, {1, 1, 3, 7, 31, 15, 45, 23}},
      {8, 299, {1, 3, 3, 9, 9, 25, 107, 39}},
      {8, 425, {1, 3, 7, 13, 3, 3, 25, 55}},
      {8, 301, {1, 1, 5, 11, 27, 21, 5, 71}},
      {8, 361, {1, 3, 5, 1, 15, 51, 49, 87}},
      {8, 333, {1, 1, 7, 3, 29, 19, 111, 103}},
      {8, 357, {1, 3, 7, 7, 21, 29, 119, 119}},
      {8, 351, {1, 1, 1, 9, 23, 5, 33, 135}},
      {8, 501, {1, 3, 3, 5, 19, 1, 67, 153}},
      {8, 355, {1, 1, 3, 13, 11, 39, 101, 169}},
      {8, 397, {1, 1, 7, 13, 25, 37, 19, 185}},
      {8, 391, {1, 3, 5, 11, 7, 43, 39, 201}},
      {8, 451, {1, 1, 1, 3, 13, 7, 91, 217}},
  };
  return t;
}

// Direction numbers V[0..29] of one dimension in fixed point (30 fraction bits), by the
// Bratley-Fox recurrence on V: V[k] = V[k-s] ^ (V[k-s] >> s) ^ a1 V[k-1] ^ ... ^ a(s-1) V[k-s+1].
std::array<uint32_t, 30> DirectionNumbers(const PolyRow &r) {
  std::array<uint32_t, 30> v{};
  for (int k = 0; k < 30; ++k) {
    if (r.s == 0) {
      v[k] = 1u << (29 - k);
    } else if (k < r.s) {
      v[k] = r.m[k] << (29 - k);
    } else {
      uint32_t x = v[k - r.s] ^ (v[k - r.s] >> r.s);
      for (int i = 1; i < r.s; ++i)
        if ((r.poly >> (r.s - i)) & 1u) x ^= v[k - i];
      v[k] = x;
    }
  }
  return v;
}

std::vector<std::vector<int64_t>> ReadIntegerRows(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::vector<int64_t>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::vector<int64_t> row;
    int64_t v;
    while (ls >> v) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

class LptauOracle : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(lib.Loaded()) << lib.Error(); }
  LptauLibrary lib;
};

// ---------------------------------------------------------------------------------------------
// GSL, every dimension count 1..40: GSL's n-th point equals lptau of the Gray code of n, and the
// natural order served consecutively (the incremental path) equals GSL re-indexed.
class LptauGsl : public ::testing::TestWithParam<int> {};

TEST_P(LptauGsl, PointsEqualGslInGrayAndNaturalOrder) {
  LptauLibrary lib;
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  const int d = GetParam();
  constexpr uint32_t N = (1u << 17) - 1; // more than 10^5 points; Gray codes stay below 2^17
  gsl_qrng *q = gsl_qrng_alloc(gsl_qrng_sobol, d);
  ASSERT_NE(q, nullptr);
  std::vector<int64_t> natural(static_cast<size_t>(N + 1) * d, -1);
  std::vector<double> g(d), x(d);
  int mismatches = 0;
  for (uint32_t n = 1; n <= N; ++n) {
    ASSERT_EQ(gsl_qrng_get(q, g.data()), 0);
    const uint32_t i = Gray(n);
    ASSERT_EQ(lib.lptau(static_cast<int32_t>(i), d, x.data()), 0);
    for (int j = 0; j < d; ++j) {
      natural[static_cast<size_t>(i) * d + j] = Fixed(g[j]);
      if (Fixed(x[j]) != Fixed(g[j]) || Fixed(g[j]) < 0) ++mismatches;
    }
  }
  gsl_qrng_free(q);
  EXPECT_EQ(mismatches, 0) << "Gray-order points differing from GSL in " << d << " dimensions";

  mismatches = 0;
  for (uint32_t i = 1; i <= N; ++i) {
    ASSERT_EQ(lib.lptau(static_cast<int32_t>(i), d, x.data()), 0);
    for (int j = 0; j < d; ++j)
      if (Fixed(x[j]) != natural[static_cast<size_t>(i) * d + j]) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0) << "natural-order points differing from GSL in " << d << " dimensions";
}

INSTANTIATE_TEST_SUITE_P(Dimensions1To40, LptauGsl, ::testing::Range(1, 41));

// Stored GSL points (natural order, 40 dimensions) up to index 2^21, in file order: 1..256 and
// each 2^k, 2^k + 1 follow their predecessor (incremental path), the others are computed fresh.
TEST_F(LptauOracle, StoredGslPointsUpToIndex2To21) {
  const auto rows = ReadIntegerRows(DataFile("gsl_sobol_natural_order_40d.txt"));
  ASSERT_EQ(rows.size(), 295u);
  std::vector<double> x(40);
  for (const auto &row : rows) {
    ASSERT_EQ(row.size(), 41u);
    ASSERT_EQ(lib.lptau(static_cast<int32_t>(row[0]), 40, x.data()), 0);
    for (int j = 0; j < 40; ++j) ASSERT_EQ(Fixed(x[j]), row[j + 1]) << "point " << row[0] << " dim " << j + 1;
  }
}

// The test's table of initial numbers against the published TOMS 659 numbers, dimensions 1-40.
TEST(LptauTable, InitialNumbersMatchToms659) {
  const auto rows = ReadIntegerRows(DataFile("toms659_initial_direction_numbers.txt"));
  ASSERT_EQ(rows.size(), 40u);
  for (const auto &row : rows) {
    const PolyRow &r = SobolTable().at(row[0] - 1);
    EXPECT_EQ(row[1], r.s) << "dimension " << row[0];
    EXPECT_EQ(row[2], static_cast<int64_t>(r.poly)) << "dimension " << row[0];
    for (int i = 0; i < r.s; ++i) EXPECT_EQ(row[3 + i], static_cast<int64_t>(r.m[i])) << "dimension " << row[0];
  }
}

// Point 2^k is V[k]: the library's direction numbers of all 51 dimensions and all 30 bits against
// the recurrence on V; point 2^30 - 1 (the last) is the xor of all of them.
TEST_F(LptauOracle, DirectionNumbersOfAll51Dimensions) {
  std::vector<std::array<uint32_t, 30>> v;
  for (const PolyRow &r : SobolTable()) v.push_back(DirectionNumbers(r));
  std::vector<double> x(51);
  for (int k = 0; k < 30; ++k) {
    ASSERT_EQ(lib.lptau(1 << k, 51, x.data()), 0);
    for (int j = 0; j < 51; ++j) ASSERT_EQ(Fixed(x[j]), v[j][k]) << "bit " << k << " dimension " << j + 1;
  }
  ASSERT_EQ(lib.lptau(1073741823, 51, x.data()), 0);
  for (int j = 0; j < 51; ++j) {
    uint32_t all = 0;
    for (int k = 0; k < 30; ++k) all ^= v[j][k];
    EXPECT_EQ(Fixed(x[j]), all) << "dimension " << j + 1;
  }
}

// The check values of the LP-tau table: m[0..7] of dimensions 2, 3, 4 and 51, and the cumulative
// numbers of dimension 1 (point 2^(k+1) - 1 is the cumulative row k).
TEST_F(LptauOracle, TellingRowsOfTheTable) {
  const struct {
    int dim;
    std::array<uint32_t, 8> m;
  } cases[] = {
      {2, {1, 3, 5, 15, 17, 51, 85, 255}},
      {3, {1, 1, 7, 11, 13, 61, 67, 79}},
      {4, {1, 3, 7, 5, 7, 43, 49, 147}},
      {51, {1, 1, 1, 3, 13, 7, 91, 217}},
  };
  std::vector<double> x(51);
  for (const auto &c : cases) {
    for (int k = 0; k < 8; ++k) {
      ASSERT_EQ(lib.lptau(1 << k, 51, x.data()), 0);
      EXPECT_EQ(Fixed(x[c.dim - 1]), static_cast<int64_t>(c.m[k]) << (29 - k)) << "dimension " << c.dim << " k " << k;
    }
  }
  const uint32_t column0[] = {1u << 29, 3u << 28, 7u << 27, 15u << 26, 31u << 25, 63u << 24};
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(lib.lptau((2 << k) - 1, 1, x.data()), 0);
    EXPECT_EQ(Fixed(x[0]), column0[k]) << "row " << k;
  }
}

// Net property, every dimension: among points 0..2^m - 1 each interval [q/2^m, (q+1)/2^m) holds
// exactly one coordinate (holds for any odd m values; catches a wrong or shifted table entry).
TEST_F(LptauOracle, EveryDimensionIsStratifiedOnDyadicIntervals) {
  constexpr int M = 14, N = (1 << M) - 1;
  std::vector<double> pts(static_cast<size_t>(N) * 51);
  lib.lptau_main(N, 51, pts.data());
  for (int m = 1; m <= M; ++m) {
    for (int j = 0; j < 51; ++j) {
      std::vector<char> seen(1u << m, 0);
      seen[0] = 1; // point 0, the origin
      int repeats = 0;
      for (int p = 1; p < (1 << m); ++p) {
        const int64_t q = Fixed(pts[static_cast<size_t>(p - 1) * 51 + j]) >> (30 - m);
        if (q < 0 || seen[q]++) ++repeats;
      }
      EXPECT_EQ(repeats, 0) << "dimension " << j + 1 << ", 2^" << m << " points";
    }
  }
}

} // namespace
