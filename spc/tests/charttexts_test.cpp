// Texts of the control charts and of the gauge study's contribution chart, read from the log of
// drawn texts: the centre line's name beside its line, the names of stepped limits beside the
// point whose values they give, whole subgroup numbers on the attribute charts' point axis, and
// the contribution chart's legend clear of itself and of the frame, and limit values of charts in
// small units with the digits that tell them apart.
#include "Conch.h"
#include "Conchp.h"
#include "SysUtils.h"
#include "spc_test_util.h"
#include "TextBoxes.h"
#include "conchgraph.h"
#include "textboxcheck.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <sstream>

namespace {

struct Drawn {
  TConchGraphOutput out;
  std::vector<ox::chart::TTextBox> texts;
};

Drawn Draw(const TConchGraphInput &in, const QSize &size = {900, 450}) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  ox::chart::TTextBoxLog log;
  Drawn d;
  d.out = ConchGraph(image, QRect(QPoint(0, 0), size), in, TConchLooks());
  d.texts = log.Boxes();
  return d;
}

const ox::chart::TTextBox *Starting(const std::vector<ox::chart::TTextBox> &texts, const QString &prefix) {
  for (const auto &t : texts)
    if (t.Text.startsWith(prefix)) return &t;
  return nullptr;
}

// A mean chart of subgroups of the sizes given, sigma method 1.
TConchResult MeanChart(const char *type, const std::vector<int> &sizes) {
  TConchData d;
  int k = 0;
  for (size_t g = 0; g < sizes.size(); ++g)
    for (int i = 0; i < sizes[g]; ++i, ++k) {
      d.Values.push_back(50 + 2 * std::sin(k * 1.3) + std::cos(k * 0.7));
      d.SubgroupNumbers.push_back(static_cast<double>(g + 1));
    }
  d.RowCount = k;
  TConchSettings s;
  s.ChartType = type;
  s.SubgroupSize = 0;
  s.SigmaMethod = 1;
  return Conchdiag(d, s);
}

class ChartTextsTest : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

} // namespace

// The line names ("UCL = ", "LCL = ", "CL = " with point a's values): the centre line's above or
// below its line, never across it; with equal limits at the left of the frame; with limits that
// step from point to point ending at the last point's column, beside the lines whose values they
// give.
TEST_F(ChartTextsTest, LineNamesBesideTheirLines) {
  const struct {
    const char *type;
    std::vector<int> sizes;
    bool stepped;
  } cases[] = {
      {"Xbar(R)", std::vector<int>(20, 5), false},
      {"Xbar(S)", std::vector<int>(20, 5), false},
      {"Xbar(S)", {5, 3, 4, 5, 2, 6, 5, 8, 4, 7, 3, 5, 9, 2, 5}, true},
      {"Xbar(R)", {5, 3, 4, 5, 2, 6, 5, 8, 4, 7, 3, 5, 9, 2, 4}, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.stepped ? " stepped" : " equal"));
    const TConchResult r = MeanChart(c.type, c.sizes);
    ASSERT_EQ(r.Charts.size(), 1u);
    const TControlChart &chart = r.Charts[0];
    TConchGraphInput in;
    in.ChartName = QString::fromLatin1(c.type);
    in.Chart = &chart;
    in.SubgroupSize = 0;
    in.ValueCount = static_cast<int>(std::accumulate(c.sizes.begin(), c.sizes.end(), 0));
    in.LineNames = true;
    const Drawn d = Draw(in);
    ASSERT_TRUE(d.out.Drawn);
    const TChartArea &a = d.out.Area;
    const size_t last = chart.Point.size() - 1;
    const struct {
      const char *name;
      double value;
    } lines[] = {{"UCL = ", chart.Ucl[last]}, {"LCL = ", chart.Lcl[last]}, {"CL = ", chart.Cl[last]}};
    for (const auto &l : lines) {
      SCOPED_TRACE(l.name);
      const ox::chart::TTextBox *t = Starting(d.texts, QString::fromLatin1(l.name));
      ASSERT_NE(t, nullptr);
      const int y = a.Py(l.value);
      EXPECT_TRUE(t->Box.bottom() < y || t->Box.top() > y + 1) << "across its line at " << y;
      EXPECT_LT(std::fabs((t->Box.top() + t->Box.bottom()) / 2 - y), 2.0 * t->Box.height()) << "far from its line";
      const double lastRight = a.Px(static_cast<double>(last) + 1.5);
      if (c.stepped) {
        EXPECT_GE(t->Box.right(), a.Px(static_cast<double>(last) + 0.5) - 8);
        EXPECT_LE(t->Box.right(), lastRight);
      } else {
        EXPECT_LT(t->Box.left(), a.Px(3));
      }
    }
    EXPECT_EQ(oxtest::LabelFaults(d.texts, QRectF(0, 0, 900, 450)), std::vector<std::string>());
  }
}

// The point axis of an attribute chart numbers the subgroups: whole numbers ("2", not "2.00").
TEST_F(ChartTextsTest, AttributeChartNumbersItsSubgroups) {
  TControlChart c;
  c.Name = "p";
  for (int i = 0; i < 20; ++i) {
    c.Point.push_back(0.06 + 0.02 * (i % 5));
    c.Lcl.push_back(0), c.Cl.push_back(0.1), c.Ucl.push_back(0.227), c.Limited.push_back(1);
  }
  TConchGraphInput in;
  in.Attribute = true;
  in.ChartName = QStringLiteral("p");
  in.Chart = &c;
  in.ValueCount = 20;
  in.AttributeHeader = QStringList{QStringLiteral("Брак;q = 20; N = 1000; размер: 50"), QStringLiteral("Дефекти = 100(10%)")};
  const Drawn d = Draw(in);
  ASSERT_TRUE(d.out.Drawn);
  const int axisTop = d.out.Area.Py(d.out.Area.YMin);
  int numbers = 0;
  for (const auto &t : d.texts) {
    if (t.Box.top() <= axisTop) continue;  // below the frame: the point axis
    ++numbers;
    const QString s = t.Text.trimmed();
    bool whole = false;
    s.toInt(&whole);
    EXPECT_TRUE(whole) << s.toStdString();
  }
  EXPECT_GE(numbers, 5);
}

// The legend of the contribution chart: its two captions clear of each other, of the title and of
// the frame, on the general page and on a small strata cell.
TEST_F(ChartTextsTest, ContributionLegendClearOfItself) {
  const double percents[8] = {27.7, 18.6, 20.5, 96.1, 7.7, 3.5, 4.2, 92.3};
  const struct {
    QSize size;
    bool compact;
  } cases[] = {{{900, 450}, false}, {{420, 300}, false}, {{300, 200}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size.width());
    QImage image(c.size, QImage::Format_RGB32);
    ox::chart::TTextBoxLog log;
    ContributionGraph(image, QRect(QPoint(0, 0), c.size), percents, 3, c.compact, QString(), QStringLiteral("1"),
                      TConchLooks());
    const QRectF frame(QPointF(60, 30), QPointF(c.size.width() - 5, c.size.height() - 35));
    std::vector<ox::chart::TTextBox> legend;
    for (const auto &t : log.Boxes())
      if (t.Text.startsWith(QStringLiteral("%")) || t.Text == QStringLiteral("Принос")) legend.push_back(t);
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(oxtest::LabelFaults(legend, QRectF(QPointF(0, 0), QSizeF(c.size)), {frame}), std::vector<std::string>());
  }
}

namespace {

// The lines of data/control_chart_small_units.txt by their first two fields ("xbar 0.0001").
std::map<std::string, std::vector<double>> SmallUnitLimits() {
  std::map<std::string, std::vector<double>> lines;
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("control_chart_small_units.txt")));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string chart, scale;
    f >> chart >> scale;
    std::vector<double> v;
    for (double x; f >> x;) v.push_back(x);
    lines[chart + " " + scale] = v;
  }
  return lines;
}

// Phase I of the piston rings (25 samples of 5) with the diameters multiplied by scale.
TConchData ScaledPistonRings(double scale) {
  TConchData d;
  for (const auto &row : spctest::ReadCsv("pistonrings.csv"))
    if (row[2] == "TRUE") {
      d.Values.push_back(std::stod(row[0]) * scale);
      d.SubgroupNumbers.push_back(1);
    }
  d.RowCount = d.ValueCount();
  return d;
}

} // namespace

// The limit values at the right of the frame and the line names of charts whose values are small
// (piston rings in units 10^4 and 10^6 times larger, defects per unit of large units), against R
// (data/control_chart_small_units.R): each number reads back as its limit (or zone boundary)
// to four significant digits and to a twentieth of its distance from the nearest other number.
// Four decimals wrote the x-bar chart's UCL, CL and LCL all as 0.0074, or 0.0000.
TEST_F(ChartTextsTest, LimitValuesOfSmallUnitsTellTheLimitsApart) {
  const std::map<std::string, std::vector<double>> oracle = SmallUnitLimits();
  const std::vector<double> &counts = oracle.at("counts 25");
  struct Case {
    const char *key;    // the oracle line
    const char *type;   // the chart type computed
    size_t chart;       // the chart of the type drawn
  };
  const Case cases[] = {{"xbar 1e-04", "Xbar-R", 0}, {"r 1e-04", "Xbar-R", 1}, {"xbar 1e-06", "Xbar-R", 0},
                        {"r 1e-06", "Xbar-R", 1},   {"u 20000", "u", 0},       {"u 2e+06", "u", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    const std::vector<double> &want = oracle.at(c.key);
    const double scale = std::stod(std::string(c.key).substr(std::string(c.key).find(' ') + 1));
    TControlChart chart;
    TConchGraphInput in;
    in.ChartName = QString::fromLatin1(c.type);
    if (std::string(c.type) == "u") {
      TConchpData d;
      d.RowCount = static_cast<int>(counts.size());
      d.Counts = counts;
      d.Sizes.assign(counts.size(), scale);
      TConchpSettings s;
      s.ChartType = "u";
      const TConchpResult r = ConchpConchdiag(d, s);
      ASSERT_FALSE(r.NotEnoughData);
      chart.Name = "u";
      chart.Point = r.Point, chart.Lcl = r.Lcl, chart.Cl = r.Cl, chart.Ucl = r.Ucl;
      chart.Limited.assign(chart.Point.size(), 1);
      in.Attribute = true;
      in.ValueCount = static_cast<int>(chart.Point.size());
    } else {
      TConchSettings s;
      s.ChartType = c.type;
      s.SubgroupSize = 5;
      s.SigmaMethod = 0;
      const TConchResult r = Conchdiag(ScaledPistonRings(scale), s);
      ASSERT_EQ(r.Charts.size(), 2u);
      chart = r.Charts[c.chart];
      in.ChartName = QString::fromStdString(chart.Name);
      in.SubgroupSize = 5;
      in.ConstantSubgroupSize = 5;
      in.ValueCount = 125;
      in.Zones = c.chart == 0;
      in.LineNames = true;
    }
    in.Chart = &chart;
    const Drawn d = Draw(in);
    ASSERT_TRUE(d.out.Drawn);
    // Centre, upper and lower limit, then the zone boundaries where the chart has zones.
    const std::vector<double> &values = want;
    const auto tolerance = [&](size_t i) {
      double gap = std::fabs(values[i]);
      for (size_t j = 0; j < values.size(); ++j)
        if (j != i && values[j] != values[i]) gap = std::min(gap, std::fabs(values[j] - values[i]));
      return std::min(gap / 20, values[i] == 0 ? 1e-300 : 5e-4 * std::fabs(values[i]));
    };
    const double frameRight = d.out.Area.Px(d.out.Area.XMax + 0.9);
    std::vector<double> column;
    for (const auto &t : d.texts) {
      bool number = false;
      const double v = t.Text.trimmed().toDouble(&number);
      if (number && t.Box.left() > frameRight) column.push_back(v);
    }
    // Every text inside the picture, clear of the others and of the frame's lines.
    const TChartArea &a = d.out.Area;
    const QRectF frame(QPointF(a.Left + a.LeftMargin, a.Top + (in.Attribute ? 40 : 30)),
                       QPointF(a.Left + a.Width - a.RightMargin, a.Top + a.Height - a.BottomMargin));
    EXPECT_EQ(oxtest::LabelFaults(d.texts, QRectF(0, 0, 900, 450), {frame}), std::vector<std::string>());
    const size_t expected = in.Zones ? 7 : 3;
    ASSERT_EQ(values.size(), expected);
    EXPECT_EQ(column.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
      const auto near = std::find_if(column.begin(), column.end(), [&](double v) { return std::fabs(v - values[i]) <= tolerance(i); });
      EXPECT_NE(near, column.end()) << "no number for " << values[i];
    }
    if (!in.Attribute)
      for (const auto &[name, i] : {std::pair{"CL = ", 0}, std::pair{"UCL = ", 1}, std::pair{"LCL = ", 2}}) {
        const ox::chart::TTextBox *t = Starting(d.texts, QString::fromLatin1(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_NEAR(t->Text.mid(static_cast<int>(std::strlen(name))).toDouble(), values[static_cast<size_t>(i)],
                    tolerance(static_cast<size_t>(i)))
            << t->Text.toStdString();
      }
  }
}
