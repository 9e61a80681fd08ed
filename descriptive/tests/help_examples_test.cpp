// The worked examples of the shipped help pages (install/HTMLRX) against the engines of their
// windows: each example's data go through the routine the window calls, and every number the page
// quotes must be the text the window writes for it (decimal comma, the report's own rounding).

#include "contingencytable.h"
#include "histdiagram.h"
#include "histstat.h"
#include "paretodiagram.h"
#include "scattertasks.h"
#include "statreport.h"

#include "Canvas.h"
#include "SysUtils.h"
#include "helppage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// The text after prefix on the first line that starts with it, blanks trimmed.
std::string After(const std::vector<std::string> &lines, const std::string &prefix) {
  for (const auto &l : lines)
    if (l.rfind(prefix, 0) == 0) {
      const std::string rest = l.substr(prefix.size());
      const size_t a = rest.find_first_not_of(' '), b = rest.find_last_not_of(' ');
      return a == std::string::npos ? std::string() : rest.substr(a, b - a + 1);
    }
  ADD_FAILURE() << "no line " << prefix;
  return "?";
}

std::string Cell(const std::string &v) { return "<td class=\"n\">" + v + "</td>"; }

void ExpectQuoted(const std::string &page, const std::string &text) {
  EXPECT_NE(oxtest::HelpPage(page).find(text), std::string::npos) << page << " does not quote: " << text;
}

// The "Диаметър" column of the basic statistics, histogram and normal plot pages.
const TDataVector kDiameter = {10.02, 9.98, 10.05, 10.01, 9.97, 10.03, 10.00, 9.99, 10.04, 10.01};
// "Температура" and "Добив" of the data table page, used by the scatter and correlation examples.
const TDataVector kTemperature = {20, 25, 30, 35, 40}, kYield = {61, 66, 72, 75, 80};

class HelpExamples : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator(','); }
  void TearDown() override { vcl::SetDecimalSeparator('.'); }
};

TEST_F(HelpExamples, BasicStatisticsAndCorrelation) {
  TBasicStat s;
  ComputeBasicStat(kDiameter, s);
  s.Name = "Диаметър";
  s.Data = kDiameter;
  const TOneSampleFields fields{"0,05", "10", "1"};
  const auto basic = OneSampleReport(s, 0, fields);
  const std::string page = "basicstat.htm";
  ExpectQuoted(page, Cell(After(basic, "Брой елементи:")));
  ExpectQuoted(page, Cell(After(basic, "Средно:")));
  ExpectQuoted(page, Cell(After(basic, "Медиана :")));
  ExpectQuoted(page, Cell(After(basic, "Стандартно отклонение s (n-1):")));
  ExpectQuoted(page, Cell(After(basic, "Минимум :") + " / " + After(basic, "Максимум :")));
  ExpectQuoted(page, Cell(After(basic, "Размах :")));
  // The basic figures have no variance line; the variance tasks write s*s.
  ExpectQuoted(page, Cell(After(OneSampleReport(s, 7, fields), "Дисперсия V = s*s:")));
  const auto t = OneSampleReport(s, 12, fields);
  ExpectQuoted(page, "t = " + After(t, "t = ") + " при 9 степени на свобода; критичната стойност е " +
                         After(t, "tt(0.025,9) = "));
  EXPECT_NE(After(t, "H0:m = 10 - ").find("се приема"), std::string::npos);
  // The correlations window writes the coefficient "%.5g".
  ExpectQuoted(page, "r = " + vcl::Format("%.5g", PairedCorrelation(kTemperature, kYield)));
}

TEST_F(HelpExamples, HistogramCapability) {
  THistSettings st;
  st.HasLSL = st.HasUSL = true;
  st.LSL = 9.9;
  st.USL = 10.1;
  st.SubgroupSize = 2;
  st.ColumnName = "Диаметър";
  QImage image(800, 600, QImage::Format_RGB32);
  QPainter painter(&image);
  ox::chart::TCanvas canvas(painter);
  THistRecord hist;
  const THistDiagramResult r = DrawHistogramDiagram(canvas, 0, 600, 800, 0, hist, kDiameter, {}, st, THistLooks());
  ASSERT_TRUE(r.Computed);
  const std::string page = "histograms.htm";
  ExpectQuoted(page, Cell(After(r.Report, "Брой данни:")));
  ExpectQuoted(page, Cell(After(r.Report, "Средно аритметично:")));
  ExpectQuoted(page, Cell(After(r.Report, "Стандартно отклонение (n-1):")));
  // "Pp:1,291; Ppl:1,42; Ppu:1,162; Ppk:1,162; " under the chart.
  std::smatch m;
  const std::string &indices = r.Summary.at(1);
  ASSERT_TRUE(std::regex_search(indices, m, std::regex("Pp:([^;]+);.*Ppk:([^;]+);"))) << indices;
  ExpectQuoted(page, Cell(m[1].str()));
  ExpectQuoted(page, Cell(m[2].str()));
}

TEST_F(HelpExamples, NormalPlotStatistics) {
  double a2 = 0, adjusted = 0, p = 0;
  AndersonDarlingTest(kDiameter, a2, adjusted, p);
  // The plot's statistics line writes both "%4.4g", the run chart mean and deviation likewise.
  ExpectQuoted("normalplots.htm", vcl::Format("AD = %4.4g; p = %4.4g", a2, p));
  TBasicStat s;
  ComputeBasicStat(kDiameter, s);
  ExpectQuoted("normalplots.htm", "средната стойност " + vcl::Format("%4.4g", s.Mean));
  ExpectQuoted("normalplots.htm", "стандартното отклонение " + vcl::Format("%4.4g", s.StdDev));
}

TEST_F(HelpExamples, ParetoOrderAndPercentages) {
  const auto lines = ParetoInfoLines({"Драскотини", "Пукнатини", "Вдлъбнатини", "Петна"}, {4 + 5 + 3, 11 + 9 + 10, 2 + 1 + 2, 3 + 2 + 3}, {}, {});
  ASSERT_EQ(lines.size(), 4u);
  std::string rows;
  for (const auto &l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, std::regex(" *(\\S+) ; +(\\S+); +(\\S+)%; +(\\S+)%"))) << l;
    rows += "<tr><td>" + m[1].str() + "</td>" + Cell(m[2]) + Cell(m[3]) + Cell(m[4]) + "</tr>\n";
  }
  ExpectQuoted("pareto.htm", rows);
}

TEST_F(HelpExamples, ScatterSlopeInterval) {
  const auto info = ScatterTaskReport(0, kTemperature, kYield, "Температура", "Добив", "0,05", "0");
  const std::string page = "scatter.htm";
  ExpectQuoted(page, "r=" + After(info, "Коефициент на корелация r               ="));
  const auto b1 = ScatterTaskReport(3, kTemperature, kYield, "Температура", "Добив", "0,05", "0");
  std::smatch m;
  const std::string bounds = b1.at(3);
  ASSERT_TRUE(std::regex_match(bounds, m, std::regex("(\\S+) <= beta1 <= (\\S+)"))) << bounds;
  ExpectQuoted(page, m[1].str() + " ≤ b1 ≤ " + m[2].str() + " (t = " + After(b1, "tt(0,025,3) = ") + " при " +
                         After(b1, "Степени на свобода :") + " степени на свобода)");
}

TEST_F(HelpExamples, ChiSquareOfThreeShifts) {
  TContingencyTable t;
  t.ColumnHeaders = {"Годни", "Дефектни"};
  t.RowLabels = {"I", "II", "III"};
  t.Observed = {{180, 20}, {170, 30}, {150, 50}};
  t.RowCount = 3;
  const auto report = ContingencyReport(t, DefaultContingencySettings(t));
  const std::string page = "discretechitest.htm";
  for (const char *prefix : {"Хи-квадрат = ", "Степени на свобода = ", "P = "})
    ExpectQuoted(page, prefix + After(report, prefix));
  EXPECT_NE(After(report, "Извод:").find("зависими"), std::string::npos);
}

}  // namespace
