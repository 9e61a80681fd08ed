#include "modelload.h"

#include <gtest/gtest.h>

using ox::TDataTable;

namespace {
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
