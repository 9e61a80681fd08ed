// Construction by method: LP-tau points through the library in an installation folder (and the
// message when it is missing or refuses), scaling to bounds and levels, simplex lattice with its
// centre, extreme vertices with centroids, random mixtures with their attempt limit and Stop, and
// crossed designs.
#include "DoeBuild.h"

#include "GridData.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// An installation folder holding the LP-tau library as the installer stages it.
std::string StagedInstallation() {
  const fs::path dir = fs::path(oxtest::TempRoot()) / "inst";
  fs::create_directories(dir);
  fs::copy_file(OX_LPTAU_PATH, dir / LptauLibraryName, fs::copy_options::overwrite_existing);
  return dir.string() + "/";
}

TDoeBuildInput LptauInput(const std::string &folder) {
  TDoeBuildInput in;
  in.Method = "lptau";
  in.N = 2;
  in.R = 3;
  in.Lower = {0, -1};
  in.Upper = {10, 1};
  in.Levels = {{}, {}};
  in.InstallDir = folder;
  return in;
}

TEST(DoeBuild, LpTauPointsComeFromTheInstalledLibraryScaledToTheBounds) {
  const TDoeBuildOutput out = BuildDesignRows(LptauInput(StagedInstallation()));
  ASSERT_FALSE(out.Failed) << out.Message;
  EXPECT_EQ(out.Rows, (TDataMatrix{{5, 0}, {2.5, 0.5}, {7.5, -0.5}}));
}

TEST(DoeBuild, MissingOrRefusingLibraryGivesOneMessageAndNoDesign) {
  const TDoeBuildOutput missing = BuildDesignRows(LptauInput(oxtest::TempRoot() + "/nowhere/"));
  EXPECT_TRUE(missing.Failed);
  EXPECT_TRUE(missing.Rows.empty());
  EXPECT_EQ(missing.Message, LptauMissingMessage);

  // A file of that name that is no library.
  const fs::path fake = fs::path(oxtest::TempRoot()) / "fake";
  fs::create_directories(fake);
  { std::FILE *f = std::fopen((fake / LptauLibraryName).c_str(), "w"); std::fputs("junk", f); std::fclose(f); }
  const TDoeBuildOutput junk = BuildDesignRows(LptauInput(fake.string()));
  EXPECT_TRUE(junk.Failed);
  EXPECT_TRUE(junk.Rows.empty());

  // More dimensions than the library serves: its return code refuses the point.
  TDoeBuildInput wide = LptauInput(StagedInstallation());
  wide.N = 52;
  wide.Lower.assign(52, 0);
  wide.Upper.assign(52, 1);
  wide.Levels.assign(52, {});
  const TDoeBuildOutput refused = BuildDesignRows(wide);
  EXPECT_TRUE(refused.Failed);
  EXPECT_TRUE(refused.Rows.empty());
  EXPECT_NE(refused.Message.find("51"), std::string::npos);
}

TEST(DoeBuild, DiscreteVariablesTakeTheLevelAtTheirShare) {
  const TDataMatrix rows = ScaleUnitPoints({{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.999}}, {0, 0}, {1, 4}, {{10, 20, 30}, {}});
  EXPECT_EQ(rows, (TDataMatrix{{20, 2}, {10, 1}, {30, 3.996}}));
}

TEST(DoeBuild, SimplexLatticeWithItsCentre) {
  TDoeBuildInput in;
  in.Mixture = true;
  in.MixtureMethod = "scheffe: симплексна решетка (шефе)";
  in.N = 3;
  in.ModelOrderMix = 2;
  in.AddCentralDesign = true;
  const TDoeBuildOutput out = BuildDesignRows(in);
  ASSERT_FALSE(out.Failed) << out.Message;
  ASSERT_EQ(out.Rows.size(), 7u);
  for (const auto &r : out.Rows) EXPECT_NEAR(r[0] + r[1] + r[2], 1.0, 1e-12);
  EXPECT_NEAR(out.Rows.back()[0], 1.0 / 3, 1e-15);
}

TEST(DoeBuild, ExtremeVerticesWithCentroidsEachOnce) {
  const TDataMatrix rows = ExtremeVertexDesign({0.1, 0.1, 0.1}, {0.6, 0.6, 0.6}, nullptr);
  // Six vertices (permutations of 0.1, 0.3, 0.6), the overall centroid, then the centroids of the
  // six faces xi = 0.1 and xi = 0.6.
  ASSERT_EQ(rows.size(), 6u + 1u + 6u);
  for (size_t a = 0; a < rows.size(); ++a) {
    EXPECT_NEAR(rows[a][0] + rows[a][1] + rows[a][2], 1.0, 1e-12);
    for (size_t b = 0; b < a; ++b)
      EXPECT_GT(std::fabs(rows[a][0] - rows[b][0]) + std::fabs(rows[a][1] - rows[b][1]) +
                    std::fabs(rows[a][2] - rows[b][2]),
                1e-7);
  }
  EXPECT_NEAR(rows[6][0], 1.0 / 3, 1e-12);
  EXPECT_NEAR(rows[6][2], 1.0 / 3, 1e-12);
}

TEST(DoeBuild, RandomMixturesStopAtTheAttemptLimitOrOnStop) {
  TDoeBuildInput in;
  in.Mixture = true;
  in.MixtureMethod = "randmix:";
  in.N = 3;
  in.NRunsMix = 5;
  in.Seed = 7;
  in.Lower = {0, 0, 0};
  in.Upper = {1, 1, 1};
  TDoeBuildOutput ok = BuildDesignRows(in);
  ASSERT_EQ(ok.Rows.size(), 5u);
  for (const auto &r : ok.Rows) EXPECT_NEAR(r[0] + r[1] + r[2], 1.0, 1e-12);

  in.Lower = {0.6, 0.6, 0}; // the first two alone exceed 1: the last component is never within bounds
  in.NRunsMix = 2;
  const TDoeBuildOutput impossible = BuildDesignRows(in);
  EXPECT_TRUE(impossible.Rows.empty());
  EXPECT_FALSE(impossible.Message.empty());

  int polls = 0;
  in.StopRequested = [&] { return ++polls > 10; };
  const TDoeBuildOutput stopped = BuildDesignRows(in);
  EXPECT_TRUE(stopped.Stopped);
  EXPECT_EQ(polls, 11);
}

// A design grid (two fixed rows, one fixed column) with the given data rows.
oxgrid::GridData Plan(const std::vector<std::vector<std::string>> &rows) {
  oxgrid::GridData g(5, 5, 1, 2);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) g.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 2, rows[r][c]);
  return g;
}

TEST(DoeBuild, CrossedDesignPairsEveryRowAndLeavesOutRedCells) {
  const oxgrid::GridData plan1 = Plan({{"a1", "b1"}, {"a2", "b2"}});
  const oxgrid::GridData plan2 = Plan({{"c1"}, {"c2"}, {"c3"}});
  oxgrid::GridData preview(5, 5, 1, 2);
  ASSERT_EQ(CrossDesign(plan1, plan2, preview), 6);
  const std::vector<std::vector<std::string>> expected = {{"a1", "b1", "c1"}, {"a1", "b1", "c2"}, {"a1", "b1", "c3"},
                                                          {"a2", "b2", "c1"}, {"a2", "b2", "c2"}, {"a2", "b2", "c3"}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(preview.Cell(0, r + 2), std::to_string(r + 1));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(preview.Cell(c + 1, r + 2), expected[r][c]);
  }
  int cols = 0, rows = 0;
  DesignGridSize(preview, cols, rows);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(rows, 6);

  oxgrid::GridData red = plan1;
  for (int r = 2; r < 4; ++r) red.SetCellColor(1, r, oxgrid::kColorRed);
  oxgrid::GridData preview2(5, 5, 1, 2);
  ASSERT_EQ(CrossDesign(red, plan2, preview2), 6);
  EXPECT_EQ(preview2.Cell(1, 2), "b1");
  EXPECT_EQ(preview2.Cell(2, 2), "c1");
  EXPECT_EQ(preview2.Cell(3, 2), "");

  oxgrid::GridData empty(5, 5, 1, 2), preview3(5, 5, 1, 2);
  EXPECT_EQ(CrossDesign(plan1, empty, preview3), 0);
}

} // namespace
