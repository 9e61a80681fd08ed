// The worked example of the regression help page (install/HTMLRX/data-regression.htm) against the
// engine: the coefficients as the list shows them, R-sq and the residual variance of the report,
// and the lines "Пренеси в таблицата" hands to the table, all quoted by the page as written.
#include "helppage.h"

#include <gtest/gtest.h>

#include <regex>

#include "RegrModelFile.h"
#include "SysUtils.h"
#include "regr_fixture.h"

namespace {

TEST(HelpExamples, YieldOnTemperature) {
  vcl::SetDecimalSeparator(',');
  const std::string page = oxtest::HelpPage("data-regression.htm");

  const VectorRegrTable t = regrtest::MakeTable({"Добив", "Температура"},
                                                {{"61", "66", "72", "75", "80"}, {"20", "25", "30", "35", "40"}});
  RegrSettings st;
  const RegrData d = RegressionEngine::ExtractData(t, regrtest::FirstColumnResponse(1), st);
  RegressionEngine e;
  const RegrRunResult r = e.Regression(d, {"b0", "b1"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;

  ASSERT_EQ(r.listBox3.size(), 2u);
  EXPECT_NE(page.find("<pre>" + r.listBox3[0] + "\n" + r.listBox3[1] + "</pre>"), std::string::npos);

  std::string fit, residual;
  for (const std::string &l : RegressionReport(r, st)) {
    std::smatch m;
    if (std::regex_search(l, m, std::regex("R-sq=([0-9,]+);"))) fit = m[1];
    if (std::regex_search(l, m, std::regex("^ +Остатък +[0-9,]+ +3 +([0-9,]+)$"))) residual = m[1];
  }
  EXPECT_NE(page.find("R² = " + fit + " и остатъчна дисперсия " + residual + " (3 степени"), std::string::npos)
      << fit << " " << residual;

  THandoffModel m;
  m.names = {"b0", "b1"};
  m.values = r.b;
  m.inputNames = d.inputNames;
  m.inputMin = d.inputMin;
  m.inputMax = d.inputMax;
  m.coding = d.coding;
  m.residualMeanSquare = r.mse;
  const std::vector<std::string> lines = HandoffLines(m);
  std::string column;
  for (size_t i = 1; i < lines.size(); ++i) column += (i > 1 ? "\n" : "") + lines[i];
  EXPECT_NE(page.find("<pre>" + column + "</pre>"), std::string::npos) << column;
  vcl::SetDecimalSeparator('.');
}

}  // namespace
