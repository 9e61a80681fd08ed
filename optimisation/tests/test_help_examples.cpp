// The model of the optimisation help page (install/HTMLRX/data-optim.htm), read from the page as
// a model column, against the figures that page and the surfaces page quote: the minimum the
// simplex search reaches and the value in the corner of the range.
#include "Optimization.h"
#include "modelgrid.h"
#include "modelparser.h"
#include "opttestmodels.h"

#include "helppage.h"

#include <gtest/gtest.h>


namespace {

TEST(HelpExamples, QuadraticModelOfTheOptimisationPage) {
  const std::string optim = oxtest::HelpPage("data-optim.htm"), surfaces = oxtest::HelpPage("data-contr3d.htm");
  const size_t a = optim.find("<pre>Type = Regression"), b = optim.find("</pre>", a);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  std::vector<std::string> lines;
  std::istringstream column(optim.substr(a + 5, b - a - 5));
  for (std::string l; std::getline(column, l);) lines.push_back(l);
  TMemoryModelGrid grid(4, 30);
  grid.SetColumn(1, "M1", lines);
  TModelParseContext ctx;
  bool error = false;
  Tinput_structure model;
  const TModelMessages parsed = ParseModelColumn(ctx, 1, grid, error, model);
  ASSERT_FALSE(error);
  ASSERT_TRUE(parsed.Refusals.empty()) << parsed.Refusals.front();

  TOptEngine e;
  EXPECT_DOUBLE_EQ(e.EvaluateModel(model, {}, {0, 1, -0.75}), 7.875);
  EXPECT_NE(optim.find("точният минимум е y = 7,875 при x1 = 1, x2 = −0,75"), std::string::npos);
  EXPECT_NE(surfaces.find("7,875, е в точката (1; −0,75)"), std::string::npos);
  EXPECT_DOUBLE_EQ(e.EvaluateModel(model, {}, {0, -3, 3}), 52);
  EXPECT_NE(surfaces.find("в ъгъла (−3; 3) моделът дава 52."), std::string::npos);

  // The simplex search from the middle of the range ends next to that minimum.
  model.Minimise = true;
  e.ObjectiveModels = {model};
  TOptStruct job = opttest::Job(2, -3, 3, 0, omSIMPLEX, 20000);
  e.Optimize(job);
  EXPECT_NEAR(job.vars[1], 1, 0.01);
  EXPECT_NEAR(job.vars[2], -0.75, 0.01);
  EXPECT_NEAR(job.BestObjective, 7.875, 1e-4);
}

}  // namespace
