// The gauge study's chart layout: margins, the centred title, the limit labels inside the frame
// at its right edge next to their lines (each with four significant digits in the notation of
// the value axis), and every text inside the chart and clear of the others, also where the
// limits lie a few pixels apart.
#include "rrgraph.h"

#include "SysUtils.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TGaugeCase {
  const char *chart;
  double lcl, cl, ucl;       // the same for every group
  const char *labels[3];     // upper, lower, centre label texts
  bool wideNumbers = false;  // value-axis numbers wider than the left margin of 60 pixels
};

// Ten groups of three values around the centre (the series and interaction charts draw the
// values; the group charts their mean).
TControlChart Groups(const TGaugeCase &c, std::vector<std::vector<double>> &values) {
  TControlChart t;
  t.Name = c.chart;
  values.clear();
  for (int k = 1; k <= 12; ++k) {
    const double spread = (c.ucl - c.lcl) / 4;
    const std::vector<double> v{c.cl + spread * std::sin(k), c.cl - spread * std::cos(k), c.cl + spread * 0.3};
    values.push_back(v);
    t.Point.push_back((v[0] + v[1] + v[2]) / 3);
    t.Lcl.push_back(c.lcl), t.Cl.push_back(c.cl), t.Ucl.push_back(c.ucl), t.Limited.push_back(1);
  }
  return t;
}

class RRGraphTest : public ::testing::TestWithParam<TGaugeCase> {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
  TConchLooks looks;
};

TEST_P(RRGraphTest, LayoutAndLabels) {
  const TGaugeCase &c = GetParam();
  // The chart as the window draws it at the default size: the whole picture, or its upper half.
  QImage img(880, 560, QImage::Format_RGB32);
  const QRect rect(0, 0, 880, QString::fromUtf8(c.chart).startsWith(QStringLiteral("Xbar")) ? 280 : 560);
  std::vector<std::vector<double>> values;
  const TControlChart chart = Groups(c, values);
  TRRGraphInput in;
  in.ChartName = QString::fromUtf8(c.chart);
  in.Chart = &chart;
  in.GroupValues = values;
  in.Operators = 3;
  in.OperatorColumn = true;
  in.OperatorNames = QStringLiteral("A; B; C; ");
  in.LegendNames = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
  ox::chart::TTextBoxLog log;
  const TConchGraphOutput out = RRConchGraph(img, rect, in, looks);
  ASSERT_TRUE(out.Drawn);
  const TChartArea &a = out.Area;
  // The left margin is 60 pixels, wider where the value axis's numbers need it.
  const int lm = a.LeftMargin;
  if (c.wideNumbers) EXPECT_GT(lm, 60);
  else EXPECT_EQ(lm, 60);
  EXPECT_EQ(a.BottomMargin, 40);
  const bool interaction = in.ChartName == QStringLiteral("Взаимодействие");
  const double xMax = interaction ? 12.0 / 3 : 12;
  EXPECT_DOUBLE_EQ(a.XMax, xMax);
  EXPECT_DOUBLE_EQ(a.XScale, (rect.width() - lm - 5) / (xMax + 1));
  EXPECT_DOUBLE_EQ(a.YScale, (rect.height() - 40 - 30) / (a.YMax - a.YMin));
  // The frame: axes pen at the margins.
  const QColor axes = looks.AxesPen.color();
  EXPECT_EQ(img.pixelColor(lm, rect.height() / 2), axes);
  EXPECT_EQ(img.pixelColor(rect.width() - 6, rect.height() / 2), axes);
  EXPECT_EQ(img.pixelColor(rect.width() / 3, 30), axes);
  EXPECT_EQ(img.pixelColor(rect.width() / 3, rect.height() - 41), axes);

  const QRect frame(QPoint(lm, 30), QPoint(rect.width() - 6, rect.height() - 41));
  const double lines[3] = {c.ucl, c.lcl, c.cl};
  bool title = false;
  int found = 0;
  for (const ox::chart::TTextBox &b : log.Boxes()) {
    if (b.Text == in.ChartName) {
      title = true;
      EXPECT_NEAR(b.Box.center().x(), rect.width() / 2.0, 2.0) << "title centred";
      EXPECT_LT(b.Box.bottom(), frame.top());
    }
    for (int i = 0; i < 3; ++i) {
      if (b.Text != QString::fromUtf8(c.labels[i])) continue;
      ++found;
      // Inside the frame, at its right edge, next to its line.
      EXPECT_TRUE(QRectF(frame).contains(b.Box)) << c.labels[i];
      EXPECT_GT(b.Box.right(), frame.right() - 80) << c.labels[i];
      EXPECT_LT(std::abs(b.Box.center().y() - a.Py(lines[i])), 20) << c.labels[i];
    }
    // Nothing is written right of the frame any more.
    EXPECT_LE(b.Box.right(), frame.right()) << b.Text.toStdString();
  }
  EXPECT_TRUE(title);
  EXPECT_EQ(found, 3);
  const auto faults = oxtest::LabelFaults(log.Boxes(), rect, {QRectF(frame.adjusted(0, 0, 1, 1))});
  EXPECT_TRUE(faults.empty()) << oxtest::JoinFaults(faults);
}

INSTANTIATE_TEST_SUITE_P(
    Charts, RRGraphTest,
    ::testing::Values(TGaugeCase{"Xbar(R)", -0.3481, 0.0014, 0.351, {"UCL=0.351", "LCL=-0.3481", "CL=0.0014"}},
                      TGaugeCase{"R", 0, 0.3417, 0.8798, {"UCL=0.8798", "LCL=   0", "CL=0.3417"}},
                      TGaugeCase{"Серия (продукт)", -3.092, 0.001444, 3.095, {"UNTL=3.095", "LNTL=-3.092", "Mean=0.001444"}},
                      TGaugeCase{"Серия (признак)", 9.5, 10, 10.5, {"UNTL=10.5", "LNTL= 9.5", "Mean=  10"}},
                      TGaugeCase{"Взаимодействие", -1, 0, 1, {"UNTL=   1", "LNTL=  -1", "Mean=   0"}},
                      // Readings about 10^4: the labels in the axis's notation, not "1.2E004".
                      TGaugeCase{"Xbar(R)", 9000, 10500, 12000, {"UCL=12000", "LCL=9000", "CL=10500"}},
                      // Readings in metres: axis numbers such as 0.012425 widen the margin.
                      TGaugeCase{"Серия (продукт)", 0.0124391, 0.0125, 0.0125609, {"UNTL=0.012561", "LNTL=0.012439", "Mean=0.0125"}, true}));

// Limits a few pixels apart (a wide spread of the measurements squeezes them together): every
// label is still written once, inside the frame and clear of the others.
TEST(RRGraph, CrowdedLimitLabelsStayApart) {
  vcl::SetDecimalSeparator('.');
  TConchLooks looks;
  QImage img(880, 280, QImage::Format_RGB32);
  TControlChart t;
  for (int k = 1; k <= 30; ++k) {
    t.Point.push_back(k % 2 ? 20.0 : -20.0);
    t.Lcl.push_back(-0.3), t.Cl.push_back(0), t.Ucl.push_back(0.3), t.Limited.push_back(1);
  }
  TRRGraphInput in;
  in.ChartName = QStringLiteral("Xbar(R)");
  in.Chart = &t;
  ox::chart::TTextBoxLog log;
  ASSERT_TRUE(RRConchGraph(img, img.rect(), in, looks).Drawn);
  int labels = 0;
  for (const ox::chart::TTextBox &b : log.Boxes())
    labels += b.Text.startsWith(QStringLiteral("UCL=")) || b.Text.startsWith(QStringLiteral("LCL=")) ||
              b.Text.startsWith(QStringLiteral("CL="));
  EXPECT_EQ(labels, 3);
  const auto faults = oxtest::LabelFaults(log.Boxes(), img.rect());
  EXPECT_TRUE(faults.empty()) << oxtest::JoinFaults(faults);
}

// A group without limits (one value in its cell) is neither plotted nor given limits, and the
// line of points breaks there; the limit labels then belong to the group before the last.
TEST(RRGraph, GroupWithoutLimitsLeavesAGap) {
  vcl::SetDecimalSeparator('.');
  TConchLooks looks;
  QImage img(600, 300, QImage::Format_RGB32);
  TControlChart t;
  const double points[] = {1, 2, 1.5, 2.5, 1};
  for (int k = 0; k < 5; ++k) {
    t.Point.push_back(points[k]);
    t.Lcl.push_back(0.5), t.Cl.push_back(1.5), t.Ucl.push_back(k == 3 ? 2.9 : 2.8);
    t.Limited.push_back(k == 2 || k == 4 ? 0 : 1);
  }
  TRRGraphInput in;
  in.ChartName = QStringLiteral("Xbar(R)");
  in.Chart = &t;
  ox::chart::TTextBoxLog log;
  const TConchGraphOutput out = RRConchGraph(img, img.rect(), in, looks);
  ASSERT_TRUE(out.Drawn);
  const TChartArea &a = out.Area;
  const QColor red = looks.LimitsPen.color(), blue = looks.SeriesBrush;
  auto rowHas = [&](int y, int x0, int x1, const QColor &c) {
    for (int x = x0; x <= x1; ++x)
      if (img.pixelColor(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(rowHas(a.Py(0.5), a.Px(1.5) + 1, a.Px(2.5) - 1, red));
  EXPECT_FALSE(rowHas(a.Py(0.5), a.Px(2.5) + 1, a.Px(3.5) - 1, red)) << "group 3 has no limits";
  EXPECT_FALSE(rowHas(a.Py(1.5), a.Px(3) - 2, a.Px(3) + 2, blue)) << "group 3 is not plotted";
  bool upper = false;
  for (const ox::chart::TTextBox &b : log.Boxes()) upper |= b.Text == QStringLiteral("UCL= 2.9");
  EXPECT_TRUE(upper) << "the limits of group 4";
}

}  // namespace
