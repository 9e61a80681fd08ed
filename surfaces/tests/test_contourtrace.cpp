// The contour tracer: hand-worked rings of small grids (walked by hand through the mask rules,
// crossing points by linear interpolation), and properties on random grids.
#include "UContourTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

Points RingPoints(const TContour &c, int ring) {
  Points p;
  const TContourRing &r = c.GetRing(ring);
  for (int j = 1; j <= r.Count(); ++j)
    p.emplace_back(r.GetMove(j).CrossX(c.Level), r.GetMove(j).CrossY(c.Level));
  return p;
}

void ExpectPoints(const Points &got, const Points &want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(got[k].first, want[k].first, tol) << "point " << k + 1;
    EXPECT_NEAR(got[k].second, want[k].second, tol) << "point " << k + 1;
  }
}

TDataMatrix Grid(int rows, int cols, std::initializer_list<std::pair<int, int>> ones) {
  TDataMatrix m(rows, TDataVector(cols, 0.0));
  for (auto [r, c] : ones) m[r][c] = 1;
  return m;
}

} // namespace

struct RingCase {
  const char *name;
  TDataMatrix grid;
  Points ring;
};

TEST(ContourTrace, SingleRingsOfSmallGrids) {
  const RingCase cases[] = {
      {"centre of 3x3", Grid(3, 3, {{1, 1}}),
       {{1, 0.5}, {0.5, 1}, {0.5, 1}, {1, 1.5}, {1, 1.5}, {1.5, 1}, {1.5, 1}, {1, 0.5}}},
      {"corner of 3x3", Grid(3, 3, {{0, 0}}),
       {{0, -1}, {-1, 0}, {-1, 0}, {0, 0.5}, {0, 0.5}, {0.5, 0}, {0.5, 0}, {0, -1}}},
      {"2x2 all inside", Grid(2, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}),
       {{0, -1}, {-1, 0}, {-1, 0}, {-1, 1}, {-1, 1}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {2, 1}, {2, 1},
        {2, 0}, {2, 0}, {1, -1}, {1, -1}, {0, -1}}},
      {"diagonal pair of 4x4", Grid(4, 4, {{1, 1}, {2, 2}}),
       {{1, 0.5}, {0.5, 1}, {0.5, 1}, {1, 1.5}, {1, 1.5}, {1.5, 2}, {1.5, 2}, {2, 2.5}, {2, 2.5},
        {2.5, 2}, {2.5, 2}, {2, 1.5}, {2, 1.5}, {1.5, 1}, {1.5, 1}, {1, 0.5}}},
  };
  for (const RingCase &k : cases) {
    SCOPED_TRACE(k.name);
    TContour c;
    TraceContour(k.grid, c, 0.5);
    EXPECT_DOUBLE_EQ(c.Level, 0.5);
    ASSERT_EQ(c.Count(), 1);
    ExpectPoints(RingPoints(c, 1), k.ring);
  }
}

TEST(ContourTrace, HoleGivesASecondRing) {
  TDataMatrix m(3, TDataVector(3, 1.0));
  m[1][1] = 0;
  TContour c;
  TraceContour(m, c, 0.5);
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetRing(1).Count(), 24);
  for (const auto &[x, y] : RingPoints(c, 1))  // the outer ring runs over the virtual nodes
    EXPECT_TRUE(x == -1 || x == 3 || y == -1 || y == 3) << x << "," << y;
  ExpectPoints(RingPoints(c, 2), {{1, 1.5}, {1, 1.5}, {0.5, 1}, {0.5, 1}, {1, 0.5}, {1, 0.5}, {1.5, 1}});
}

TEST(ContourTrace, GaussianHillInterpolatesCrossings) {
  // exp(-((r-3)^2 + (c-3)^2)/4) on 7 x 7 nodes; crossing at level 0.5 between (2,1) and (2,2):
  // t = (0.5 - e^-1.25) / (e^-0.5 - e^-1.25) = 0.66712 (python3: math.exp).
  TDataMatrix m(7, TDataVector(7));
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) m[r][c] = std::exp(-((r - 3.0) * (r - 3.0) + (c - 3.0) * (c - 3.0)) / 4);
  TContour c;
  TraceContour(m, c, 0.5);
  ASSERT_EQ(c.Count(), 1);
  const Points p = RingPoints(c, 1);
  ASSERT_EQ(p.size(), 24u);
  ExpectPoints(Points(p.begin(), p.begin() + 4), {{2, 1.66712}, {1.66712, 2}, {1.66712, 2}, {1.32152, 3}}, 5e-6);
}

TEST(ContourTrace, LevelsAtAndBeyondTheValues) {
  TDataMatrix m = Grid(3, 3, {{1, 1}});
  TContour c;
  TraceContour(m, c, 1.0);  // nothing strictly above
  EXPECT_EQ(c.Count(), 0);
  TraceContour(m, c, -1.0);  // everything above: one ring along the virtual border
  ASSERT_EQ(c.Count(), 1);
  for (const auto &[x, y] : RingPoints(c, 1)) EXPECT_TRUE(x == -1 || x == 3 || y == -1 || y == 3);
  // A level equal to a node's value puts that node outside, with the crossing on the node.
  m[1][0] = 0.5;
  c.Clear();
  TraceContour(m, c, 0.5);
  ASSERT_EQ(c.Count(), 1);
  EXPECT_DOUBLE_EQ(RingPoints(c, 1).front().first, 1);
  EXPECT_DOUBLE_EQ(RingPoints(c, 1).front().second, 0);
  // A second call without Clear appends; an empty grid changes nothing, not even the level.
  TraceContour(m, c, 0.5);
  EXPECT_EQ(c.Count(), 2);
  TraceContour(TDataMatrix{}, c, 7.0);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_DOUBLE_EQ(c.Level, 0.5);
}

TEST(ContourTrace, NaNIsNeverInsideAndMissingComparesAsItsNumber) {
  TDataMatrix m = Grid(5, 5, {});
  m[1][1] = std::nan("");
  m[3][3] = MissingValue;
  TContour c;
  TraceContour(m, c, -1.0);  // the NaN is a hole, the missing value (-1.2e9) another
  ASSERT_EQ(c.Count(), 1 + 2);
}

// Every recorded edge joins an outside node to an inside one, lies in one ring only and at most
// twice there; every crossed edge of the grid (virtual border nodes included) is in a ring; the
// first and last points of a ring are at most one grid diagonal apart, so the closing segment
// joins neighbouring crossings.
TEST(ContourTrace, RandomGridsKeepTheRingProperties) {
  std::mt19937 rng(20261215);
  for (int trial = 0; trial < 300; ++trial) {
    const int R = 2 + int(rng() % 14), C = 2 + int(rng() % 14);
    const bool binary = trial % 2 == 0;
    std::uniform_real_distribution<double> u(0, 1);
    TDataMatrix m(R, TDataVector(C));
    for (auto &row : m)
      for (double &v : row) v = binary ? double(u(rng) < 0.45) : u(rng);
    const double level = binary ? 0.5 : 0.3 + 0.4 * u(rng);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " " << R << "x" << C);
    auto inside = [&](int r, int c) { return r >= 0 && r < R && c >= 0 && c < C && m[r][c] > level; };

    using EdgeKey = std::tuple<int, int, int, int>;  // outside node, inside node
    std::set<EdgeKey> crossed;
    for (int r = -1; r <= R; ++r)
      for (int c = -1; c <= C; ++c) {
        if (inside(r, c)) continue;
        for (auto [dr, dc] : {std::pair{-1, 0}, {0, 1}, {1, 0}, {0, -1}})
          if (inside(r + dr, c + dc)) crossed.insert({r, c, r + dr, c + dc});
      }

    TContour contour;
    TraceContour(m, contour, level);
    std::map<EdgeKey, int> ringOf;
    for (int k = 1; k <= contour.Count(); ++k) {
      const TContourRing &ring = contour.GetRing(k);
      std::map<EdgeKey, int> times;
      for (int j = 1; j <= ring.Count(); ++j) {
        const TMoveRecord &mv = ring.GetMove(j);
        static constexpr int dr[4] = {-1, 0, 1, 0}, dc[4] = {0, 1, 0, -1};
        const EdgeKey e{mv.mx, mv.my, mv.mx + dr[mv.Dir], mv.my + dc[mv.Dir]};
        ASSERT_TRUE(crossed.count(e)) << "ring " << k << " move " << j;
        EXPECT_LE(mv.fm, level);
        EXPECT_GT(mv.ft, level);
        ++times[e];
        auto [it, fresh] = ringOf.emplace(e, k);
        EXPECT_TRUE(fresh || it->second == k) << "edge in rings " << it->second << " and " << k;
      }
      for (const auto &[e, n] : times) EXPECT_LE(n, 2);
      const TMoveRecord &a = ring.GetMove(1), &b = ring.GetMove(ring.Count());
      const double dx = a.CrossX(level) - b.CrossX(level), dy = a.CrossY(level) - b.CrossY(level);
      EXPECT_LE(std::hypot(dx, dy), std::sqrt(2.0) + 1e-12) << "ring " << k << " does not close";
    }
    for (const EdgeKey &e : crossed)
      EXPECT_TRUE(ringOf.count(e)) << "edge " << std::get<0>(e) << "," << std::get<1>(e) << " -> "
                                   << std::get<2>(e) << "," << std::get<3>(e) << " in no ring";
  }
}
