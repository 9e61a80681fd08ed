#include "optstruct.h"
#include "paretorank.h"

#include <gtest/gtest.h>

#include <random>

TEST(CopyOptStruct, CopiesAreIndependentAndHistoriesFollowTheirPartners) {
  TOptStruct src;
  src.vars = {0, 1, 2};
  src.PointHistory = {{0, 1, 2}};
  src.ObjectiveHistory = {{3}};
  src.LevelLists = {{1, 2, 3}, {}};
  src.dirctn = {-1};
  TOptStruct copy;
  CopyOptStruct(src, copy);
  copy.PointHistory.push_back({0, 5, 6});
  copy.vars[1] = 9;
  copy.LevelLists[0][0] = 7;
  EXPECT_EQ(src.PointHistory.size(), 1u);
  EXPECT_EQ(src.vars[1], 1);
  EXPECT_EQ(src.LevelLists[0][0], 1);
  EXPECT_EQ(copy.LevelLists[1].size(), 0u);

  // Source without objective history but with constraint history: the destination keeps its
  // own objective and point histories and takes the constraint and margin histories.
  TOptStruct s2;
  s2.ConstraintHistory = {{1.5}};
  s2.MarginHistory = {{-0.5}};
  TOptStruct d2;
  d2.ObjectiveHistory = {{4}, {5}};
  d2.PointHistory = {{0, 1}, {0, 2}};
  d2.dirctn = {1};
  CopyOptStruct(s2, d2);
  EXPECT_EQ(d2.ObjectiveHistory.size(), 2u);
  EXPECT_EQ(d2.PointHistory.size(), 2u);
  ASSERT_EQ(d2.ConstraintHistory.size(), 1u);
  EXPECT_EQ(d2.MarginHistory[0][0], -0.5);
  EXPECT_EQ(d2.dirctn, std::vector<int32_t>{1});  // kept: the source has none
}

TEST(CompareDominance, Table) {
  struct Case { TDataVector a, b; int expected; };
  const Case cases[] = {
      {{1, 2}, {1, 2}, 3},                 // equal: incomparable
      {{1, 2}, {1 + 5e-8, 2 - 5e-8}, 3},   // within 1e-7 everywhere
      {{1, 2}, {1, 2 + 1e-7 * 2}, 1},      // smaller in one by at least 1e-7
      {{1, 3}, {1, 2}, 2},
      {{0, 3}, {1, 2}, 3},
      {{0, 0, 0}, {1, 1, 1}, 1},
      {{2}, {1}, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(CompareDominance(c.a, c.b), c.expected);
}

namespace {

// Brute-force front numbers: a point is in front r when no point of front r or later dominates
// it (peeling), with the dominance relation spelled out independently of the sweep.
TDataVector BruteForceFronts(const TDataMatrix &f, const TDataVector &viol) {
  const size_t n = f.size();
  auto dominates = [&](size_t a, size_t b) {
    const double va = viol.empty() || viol[a] < 1e-6 ? 0 : viol[a];
    const double vb = viol.empty() || viol[b] < 1e-6 ? 0 : viol[b];
    if (va != vb) return va < vb;
    bool better = false;
    for (size_t k = 0; k < f[a].size(); ++k) {
      if (f[a][k] > f[b][k]) return false;
      if (f[b][k] - f[a][k] >= 1e-7) better = true;
    }
    return better;
  };
  TDataVector rank(n, 0);
  size_t done = 0;
  for (int r = 1; done < n; ++r) {
    std::vector<size_t> now;
    for (size_t i = 0; i < n; ++i) {
      if (rank[i] != 0) continue;
      bool dom = false;
      for (size_t j = 0; j < n && !dom; ++j) dom = j != i && rank[j] == 0 && dominates(j, i);
      if (!dom) now.push_back(i);
    }
    for (size_t i : now) rank[i] = r;
    done += now.size();
  }
  return rank;
}

}  // namespace

TEST(NonDominatedRanking, AgreesWithBruteForceOnRandomSets) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> grid(0, 6);  // coarse values give ties and equal points
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 1 + trial * 3, nobj = 1 + trial % 3;
    TDataMatrix f(n, TDataVector(nobj)), margins(n, TDataVector(2));
    TDataVector viol(n, 0.0);
    for (int i = 0; i < n; ++i) {
      for (auto &v : f[i]) v = grid(gen);
      for (auto &m : margins[i]) {
        const int q = grid(gen);
        m = q < 3 ? -q * 0.5 : (q == 3 ? -1e-7 : 1.0);  // -1e-7: below the tolerance, feasible
        if (m < 0) viol[i] -= m;
      }
    }
    const TDataVector expectedFree = BruteForceFronts(f, {});
    const TDataVector expectedCon = BruteForceFronts(f, viol);
    EXPECT_EQ(DominanceSweepRanks(f), expectedFree) << "trial " << trial;
    EXPECT_EQ(ParetoFrontRanks(f, margins), expectedCon) << "trial " << trial;
    EXPECT_EQ(FastParetoRanks(f, margins), expectedCon) << "trial " << trial;
    EXPECT_EQ(FastParetoRanks(f, {}), expectedFree) << "trial " << trial;
  }
}

TEST(NonDominatedRanking, ConstrainedDominationAndEdgeCases) {
  // Feasible beats infeasible whatever the objectives; the smaller violation beats the larger;
  // violations below 1e-6 count as 0 on both sides.
  const TDataMatrix f = {{5, 5}, {0, 0}, {1, 1}, {6, 6}};
  const TDataMatrix m = {{0}, {-2}, {-1}, {-5e-7}};
  // The last point counts as feasible, so the first dominates it.
  EXPECT_EQ(ParetoFrontRanks(f, m), (TDataVector{1, 4, 3, 2}));
  EXPECT_EQ(DominanceSweepRanks({{3, 4}}), TDataVector{1});
  EXPECT_TRUE(DominanceSweepRanks({}).empty());
  EXPECT_TRUE(ParetoFrontRanks({}, {}).empty());

  population p;
  p.popsize = 4; p.nobj = 2;
  p.members.resize(6);
  const TDataMatrix fit = {{1, 4}, {2, 2}, {4, 1}, {3, 3}};
  for (int i = 0; i < 4; ++i) p.members[i].fitness = fit[i];
  RankByDominanceSweep(p);
  EXPECT_EQ(p.frontcount, 2);
  EXPECT_EQ(p.frontsize[0], 3);
  EXPECT_EQ(p.frontsize[1], 1);
  EXPECT_EQ(p.frontlists[0], (TMaskVector{0, 1, 2}));
  EXPECT_EQ(p.members[3].front, 2);
}
