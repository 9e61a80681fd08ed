/*
 * Builds small tables whose columns hold model texts, passes column numbers to ox::LoadInpStr as
 * objectives and constraints, and checks the parsed models or the refusal message. The first test
 * covers the rules on variable counts; the second follows a mixture model through its conversion
 * to pseudo-components. Each load returns its own result, while the parse context is passed in and
 * can be inspected afterwards.
 */
#include "modelfit.h"
#include "modelload.h"

#include <gtest/gtest.h>

#include <algorithm>

using ox::TDataTable;

namespace {
// Row 1 takes the name and the text starts at row 2, so lines[0] lands in row 2; the "m" in the
// descriptor marks the column's kind.
void Model(TDataTable &t, int col, const std::string &name, std::vector<std::string> lines) {
  t.ColumnDescriptors[col] = name + ";m;";
  t.Odata.SetCell(col, 1, name);
  for (size_t k = 0; k < lines.size(); ++k) t.Odata.SetCell(col, 2 + static_cast<int>(k), lines[k]);
}
} // namespace

TEST(LoadInpStr, CommonVariableCountAndLimits) {
  TDataTable t;
  Model(t, 1, "m1", {"type=regression", "nvars=2", "b1=1", "b2=2"});
  Model(t, 2, "m2", {"type=regression", "nvars=3", "b1=1", "b3=2"});
  Model(t, 3, "m3", {"type=regression", "nvars=11", "b1=1"});
  Model(t, 4, "m4", {"type=regression", "nvars=2", "b1,2=1"});
  TModelParseContext ctx;
  // The constraint in column 4 also has two variables, so the counts agree across both lists.
  auto ok = ox::LoadInpStr(t, {1}, {4}, ctx);
  EXPECT_FALSE(ok.Error);
  ASSERT_EQ(ok.Objectives.size(), 1u);
  EXPECT_EQ(ok.Objectives[0].NVars, 2);
  EXPECT_EQ(ok.Constraints.size(), 1u);
  auto differ = ox::LoadInpStr(t, {1, 2}, {}, ctx);
  EXPECT_TRUE(differ.Error);
  EXPECT_EQ(differ.Messages.back(), "Броят променливи в избраните модели, трябва да е еднакъв (колона 2 )");
  auto big = ox::LoadInpStr(t, {3}, {}, ctx);
  EXPECT_TRUE(big.Error);
  EXPECT_EQ(big.Messages.back(), "Колона 3 съдържа 11 променливи. Максималния допустим брой е 10");
}

// A mixture model coded as pseudo-components: its components become pseudo-components on [0, 1]
// with the vertices of the region; a region that is no simplex refuses the model.
TEST(LoadInpStr, ConvertsPseudoComponentModels) {
  TDataTable t;
  Model(t, 1, "triangle",
        {"type=regression", "nvars=3", "mixture=1", "mixvars=1;2;3", "coded=pseudo", "lvar=0.125", "uvar=0.75",
         "varname1=water", "b1=1"});
  // With two components at 0.1 the third would need 0.8, above its limit of 0.6, so each corner is
  // cut off and six vertices remain.
  Model(t, 2, "hexagon",
        {"type=regression", "nvars=3", "mixture=1", "mixvars=1;2;3", "coded=pseudo", "lvar=0.1", "uvar=0.6", "b1=1"});
  TModelParseContext ctx = ox::WorkbenchParseContext();
  auto ok = ox::LoadInpStr(t, {1}, {}, ctx);
  ASSERT_FALSE(ok.Error) << (ok.Messages.empty() ? "" : ok.Messages.back());
  const Tinput_structure &m = ok.Objectives.at(0);
  EXPECT_EQ(m.Coded, "4");
  EXPECT_EQ(m.Mixture, 1.0);
  EXPECT_EQ(m.VarNames[1], "ps_water");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(m.LVars[i], 0.0);
    EXPECT_EQ(m.UVars[i], 1.0);
  }
  // Row r = component r, column v = vertex v: each vertex puts 0.75 on one component.
  ASSERT_EQ(m.Vertices.size(), 3u);
  // This sums one component over the vertices, 0.75 + 0.125 + 0.125; it gives 1 because all
  // components share the same bounds.
  for (const TDataVector &row : m.Vertices) {
    ASSERT_EQ(row.size(), 3u);
    EXPECT_NEAR(row[0] + row[1] + row[2], 1.0, 1e-12);
  }
  // A skipped conversion would be listed here by name.
  EXPECT_TRUE(std::find(ctx.SkippedSteps.begin(), ctx.SkippedSteps.end(), "pseudo-components") == ctx.SkippedSteps.end());

  TModelParseContext other = ox::WorkbenchParseContext();
  auto refused = ox::LoadInpStr(t, {2}, {}, other);
  EXPECT_TRUE(refused.Error);
  ASSERT_FALSE(refused.Messages.empty());
  EXPECT_NE(refused.Messages.front().find("Псевдокомпоненти"), std::string::npos) << refused.Messages.front();
}
