// The worked examples of the control-chart help pages (install/HTMLRX) against the chart engines:
// the limits each page quotes must be those the chart computes for the page's data, written as
// the chart labels them ("UCL = " with four decimals, decimal comma); the gauge study's key lines
// must be those of its report.

#include "Conch.h"
#include "Conchp.h"
#include "RR.h"
#include "SysUtils.h"
#include "spc_test_util.h"

#include "helppage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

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
  const std::string page = oxtest::HelpPage("controlch-vars.htm");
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
  const std::string page = oxtest::HelpPage("controlch-attr.htm");
  EXPECT_NE(page.find("= " + vcl::Format("%g", r.Centre) + ","), std::string::npos);
  EXPECT_NE(page.find("= " + Label(r.Ucl.back()) + " и долна граница " + vcl::Format("%g", r.Lcl.back())), std::string::npos);
}

TEST_F(HelpExamples, GaugeStudyOfThreePartsAndTwoOperators) {
  // Part p, operator o, trial t as the page's table has them.
  const double parts[3][4] = {{2.48, 2.50, 2.51, 2.49}, {2.55, 2.56, 2.58, 2.56}, {2.43, 2.45, 2.46, 2.44}};
  std::vector<std::string> value, part, op;
  for (int o = 0; o < 2; ++o)
    for (int t = 0; t < 2; ++t)
      for (int p = 0; p < 3; ++p) {
        value.push_back(vcl::FloatToStr(parts[p][o * 2 + t]));
        part.push_back(std::to_string(p + 1));
        op.push_back(o ? "Б" : "А");
      }
  const TTextTable table = spctest::MakeTable({"Измерване;n;n;", "Детайл;n;n;", "Оператор;a;d;А;Б"}, {value, part, op});
  const TRRColumns columns{0, 1, 2};
  const TRRCodes codes = RRPreCalculations(table, columns);
  ASSERT_TRUE(codes.Message.empty()) << codes.Message;
  const TLevelSelection levels{columns.OperatorColumn, {1, 1}};
  const TRRData data = RRExtractData(table, columns, codes, levels, 2);
  TRRSettings settings;
  ASSERT_TRUE(settings.Anova);
  settings.GroupSize = codes.SubgroupSize;
  settings.Lsl = settings.Usl = "0";
  const std::vector<std::string> report = RRReport(RRConchdiag(codes, data, settings, table, columns, levels), settings);
  const std::string page = oxtest::HelpPage("RR.htm");
  int quoted = 0;
  for (const char *key : {"S - измервателна система", "   S - повторяемост", "   S - възпроизводимост", "S - продукт",
                          "S-изм.сис./S-продукт", "Брой на различните категории"}) {
    SCOPED_TRACE(key);
    for (const std::string &line : report)
      if (line.rfind(key, 0) == 0) {
        EXPECT_TRUE(page.find(line + "\n") != std::string::npos || page.find(line + "</pre>") != std::string::npos)
            << line;
        ++quoted;
        break;
      }
  }
  EXPECT_EQ(quoted, 6);
  // R: anova(lm(v ~ p * o)) gives SS 1.6667e-5 and MS 8.3333e-6 for p:o; below the table's five
  // decimals they keep their significant digits.
  const std::string interaction = "x1*x2 1,6667E-005            2 8,3333E-006     0,04762     0,95385";
  EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                          [&](const std::string &l) { return l.find(interaction) != std::string::npos; }));
  EXPECT_NE(page.find("(P = 0,95385)"), std::string::npos);
}

}  // namespace
