// The worked examples of the control-chart help pages (install/HTMLRX) against the chart engines:
// the limits each page quotes must be those the chart computes for the page's data, written as
// the chart labels them ("UCL = " with four decimals, decimal comma).

#include "Conch.h"
#include "Conchp.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Page(const std::string &name) {
  std::ifstream in(std::string(OX_SOURCE_DIR) + "/install/HTMLRX/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Label(double v) { return vcl::Format("%.4f", v); }
std::string Cell(double v) { return "<td class=\"n\">" + Label(v) + "</td>"; }

class HelpExamples : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator(','); }
  void TearDown() override { vcl::SetDecimalSeparator('.'); }
};

TEST_F(HelpExamples, XbarRLimitsOfFiveSubgroups) {
  const double sizes[5][4] = {{5.1, 5.0, 4.9, 5.2}, {5.0, 5.1, 5.1, 4.8}, {4.9, 5.0, 5.2, 5.1},
                              {5.2, 5.3, 5.0, 5.1}, {5.0, 4.9, 5.1, 5.0}};
  TConchData d;
  for (int k = 0; k < 5; ++k)
    for (double v : sizes[k]) {
      d.Values.push_back(v);
      d.SubgroupNumbers.push_back(k + 1);
    }
  d.RowCount = 20;
  TConchSettings s;
  s.ChartType = "Xbar-R";
  const TConchResult r = Conchdiag(d, s);
  ASSERT_EQ(r.Charts.size(), 2u) << r.Message;
  const std::string page = Page("controlch-vars.htm");
  for (const TControlChart &c : r.Charts) {
    SCOPED_TRACE(c.Name);
    const std::string limits = Cell(c.Lcl.back()) + Cell(c.Cl.back()) + Cell(c.Ucl.back());
    EXPECT_NE(page.find(limits), std::string::npos) << limits;
    for (size_t i = 0; i < c.Point.size(); ++i) {
      EXPECT_TRUE(c.HasLimits(i));
      EXPECT_GE(c.Point[i], c.Lcl[i]);
      EXPECT_LE(c.Point[i], c.Ucl[i]);
    }
  }
}

TEST_F(HelpExamples, PChartOfTenLots) {
  TConchpData d;
  for (double count : {3, 5, 2, 4, 6, 3, 4, 2, 5, 6}) {
    d.Counts.push_back(count);
    d.Sizes.push_back(50);
  }
  d.RowCount = 10;
  TConchpSettings s;
  s.ChartType = "p";
  const TConchpResult r = ConchpConchdiag(d, s);
  ASSERT_FALSE(r.NotEnoughData);
  const std::string page = Page("controlch-attr.htm");
  EXPECT_NE(page.find("= " + vcl::Format("%g", r.Centre) + ","), std::string::npos);
  EXPECT_NE(page.find("= " + Label(r.Ucl.back()) + " и долна граница " + vcl::Format("%g", r.Lcl.back())), std::string::npos);
}

}  // namespace
