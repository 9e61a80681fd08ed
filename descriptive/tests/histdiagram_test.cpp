// The capability report and the drawing of one histogram, the Box-Cox exponent search and the
// strata layout, without the window. Expected reports come from tests/data/make_hist_oracle.py
// (numpy/scipy, run once with /usr/bin/python3), which writes hist_report_*.txt and
// boxcox_oracle.txt.

#include "boxcoxoracle.h"
#include "boxcoxsearch.h"
#include "histdiagram.h"
#include "moments.h"
#include "stratalayout.h"
#include "SysUtils.h"
#include "oxtest.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <fstream>
#include <sstream>

namespace {

// The fixture of make_hist_oracle.py (DATA).
const std::vector<double> kData = {13.5, 10, 14, 12.5, 15, 11.5, 14.5, 13, 16, 12,
                                   14, 15.5, 13.5, 17, 14.5, 13, 16.5, 12.5, 15, 14};

std::vector<std::string> ReadLines(const std::string &name) {
  std::ifstream in(oxtest::DataPath(name));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

struct DrawnChart {
  QImage image{800, 600, QImage::Format_RGB32};
  THistRecord hist;
  THistDiagramResult result;
};

void Draw(DrawnChart &chart, const THistSettings &settings, const std::vector<double> &values = kData,
          const std::vector<double> &subgroups = {}) {
  chart.image.fill(Qt::white);
  QPainter p(&chart.image);
  ox::chart::TCanvas canvas(p);
  chart.result = DrawHistogramDiagram(canvas, 0, 600, 800, 0, chart.hist, values, subgroups, settings, THistLooks());
}

class HistReport : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

struct ReportCase {
  const char *file;
  bool hasLSL, hasUSL;
  double lsl, usl, target;
  const char *k;
};

TEST_F(HistReport, GoldenReportsMatchTheScipyOracle) {
  const ReportCase cases[] = {
      {"hist_report_nolimits.txt", false, false, 0, 0, 14, "3"},
      {"hist_report_usl.txt", false, true, 0, 16.5, MissingValue, "3"},
      {"hist_report_both.txt", true, true, 10.5, 17.5, 14, "3"},
      {"hist_report_k2.txt", false, false, 0, 0, MissingValue, "2"},
  };
  for (const ReportCase &c : cases) {
    SCOPED_TRACE(c.file);
    THistSettings s;
    s.HasLSL = c.hasLSL;
    s.HasUSL = c.hasUSL;
    s.LSL = c.lsl;
    s.USL = c.usl;
    s.Target = c.target;
    s.KText = c.k;
    s.KSigma = std::stod(c.k);
    DrawnChart chart;
    Draw(chart, s);
    ASSERT_TRUE(chart.result.Computed);
    const std::vector<std::string> expected = ReadLines(c.file);
    ASSERT_EQ(chart.result.Report.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(chart.result.Report[i], expected[i]) << "line " << i;
  }
}

// The report and the X scale's ends of data in small units, against R
// (make_hist_scaled_oracle.R): every figure of the report in the user's units to four
// significant digits, the scale's ends to four digits and apart (four decimals wrote 0.0012 and
// 0.0013, or 0.0000 for both), and a range of 6.3e-8 charted rather than refused as if the values
// were all equal.
TEST_F(HistReport, SmallUnitsAgainstR) {
  std::map<std::string, std::map<std::string, std::vector<double>>> oracle;
  std::string current;
  for (const std::string &line : ReadLines("hist_scaled_oracle.txt")) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "case") {
      in >> current;
      continue;
    }
    for (double v; in >> v;) oracle[current][key].push_back(v);
  }
  ASSERT_EQ(oracle.size(), 2u);
  for (auto &[scale, want] : oracle) {
    SCOPED_TRACE(scale);
    DrawnChart chart;
    Draw(chart, THistSettings(), want["x"]);
    ASSERT_TRUE(chart.result.Computed);
    const struct {
      const char *label;
      const char *key;
    } lines[] = {{"Средно аритметично:", "mean"}, {"Стандартно отклонение (n-1):", "sd"},
                 {"Стандартно отклонение (n):S(lt):", "sdn"}, {"LNTL:", "lntl"}, {"UNTL:", "untl"}};
    for (const auto &l : lines) {
      const double v = want[l.key].at(0);
      const auto line = std::find_if(chart.result.Report.begin(), chart.result.Report.end(),
                                     [&](const std::string &r) { return r.rfind(l.label, 0) == 0; });
      ASSERT_NE(line, chart.result.Report.end()) << l.label;
      EXPECT_NEAR(std::stod(line->substr(line->find_last_of(' ') + 1)), v, 5e-4 * std::fabs(v)) << *line;
    }
    const double lo = want["min"].at(0), hi = want["max"].at(0);
    const double tolerance = std::min(5e-4 * lo, (hi - lo) / 20);
    EXPECT_NEAR(std::stod(chart.result.XMinText), lo, tolerance) << chart.result.XMinText;
    EXPECT_NEAR(std::stod(chart.result.XMaxText), hi, tolerance) << chart.result.XMaxText;
  }
}

// A tolerance of 1000 +- 0.05 on readings of sd 0.0076: the mean, the natural limits, the
// tolerance limits and the target each read back as their values (mean 1000.001, s
// 0.0076157731 by hand from the five readings) to a twentieth of the distance to the nearest
// other, where "%10.4g" wrote "1000" for all six.
TEST_F(HistReport, LimitsBesideTheMeanAreToldApart) {
  THistSettings s;
  s.HasLSL = s.HasUSL = true;
  s.LSL = 999.95;
  s.USL = 1000.05;
  s.Target = 1000;
  DrawnChart chart;
  Draw(chart, s, {1000.001, 1000.011, 999.991, 1000.005, 999.997});
  ASSERT_TRUE(chart.result.Computed);
  const double sd = 0.0076157731058630;
  const std::pair<const char *, double> figures[] = {{"Средно аритметично:", 1000.001}, {"LNTL:", 1000.001 - 3 * sd},
                                                     {"UNTL:", 1000.001 + 3 * sd},      {"LSL:", 999.95},
                                                     {"USL:", 1000.05},                 {"Цел:", 1000}};
  for (const auto &figure : figures) {
    const char *label = figure.first;
    const double value = figure.second;
    const auto line = std::find_if(chart.result.Report.begin(), chart.result.Report.end(),
                                   [&](const std::string &r) { return r.rfind(label, 0) == 0; });
    ASSERT_NE(line, chart.result.Report.end()) << label;
    double nearest = 1;
    for (const auto &other : figures)
      if (other.second != value) nearest = std::min(nearest, std::fabs(other.second - value));
    EXPECT_NEAR(std::stod(line->substr(line->find_last_of(' ') + 1)), value, nearest / 20) << *line;
  }
}

TEST_F(HistReport, SummaryLinesFollowTheLimits) {
  THistSettings s;
  DrawnChart none;
  Draw(none, s);
  ASSERT_EQ(none.result.Summary.size(), 4u);
  EXPECT_EQ(none.result.Summary[0].rfind("Xbar:13.875; S(lt):", 0), 0u) << none.result.Summary[0];
  EXPECT_NE(none.result.Summary[0].find("nbin:7; "), std::string::npos);
  EXPECT_EQ(none.result.Summary[1], "");
  EXPECT_EQ(none.result.Summary[3], "");
  EXPECT_EQ(none.result.TopRightLabel, ";n=20");

  s.HasUSL = true;
  s.USL = 16.5;
  DrawnChart usl;
  Draw(usl, s);
  EXPECT_EQ(usl.result.Summary[1].rfind("Ppu:", 0), 0u);
  EXPECT_EQ(usl.result.Summary[2].rfind("Cpu:", 0), 0u);
  EXPECT_NE(usl.result.Summary[3].find("%+:   5; "), std::string::npos) << usl.result.Summary[3];
  EXPECT_NE(usl.result.Summary[3].find("e%+:"), std::string::npos);
  EXPECT_EQ(usl.result.Summary[3].find("%-:"), std::string::npos);
}

TEST_F(HistReport, KIndexIsTheDistanceFromTheMiddleOverTheHalfWidth) {
  THistRecord h;
  h.LSL = 0;
  h.USL = 10;
  h.Mean = 6;
  h.Cpm = 1;  // computed
  double k = 0;
  ASSERT_TRUE(HistKIndex(h, k));
  EXPECT_NEAR(k, 0.2, 1e-15);  // |5 - 6| / 5, so that Cpk = Cp (1 - k)
  h.Cpm = NoIndexValue;
  EXPECT_FALSE(HistKIndex(h, k));
}

TEST_F(HistReport, OverallIndicesShowWithoutWithinSigma) {
  // Every value its own subgroup: no range within subgroups, no within sigma.
  std::vector<double> groups(kData.size());
  for (size_t i = 0; i < groups.size(); ++i) groups[i] = static_cast<double>(i + 1);
  THistSettings s;
  s.HasSubgroupColumn = true;
  s.HasLSL = s.HasUSL = true;
  s.LSL = 10.5;
  s.USL = 17.5;
  DrawnChart chart;
  Draw(chart, s, kData, groups);
  ASSERT_TRUE(chart.result.Computed);
  EXPECT_EQ(chart.hist.SigmaWithin, 0);
  // Pp = 7 / (6 s), s = 1.731 (make_hist_oracle.py: hist_report_both.txt).
  const auto &r = chart.result.Report;
  EXPECT_NE(std::find(r.begin(), r.end(), vcl::Format("%-10s%10.4g", "Pp:", 0.6739)), r.end());
  EXPECT_NE(std::find(r.begin(), r.end(), vcl::Format("%-10s%10.4g", "Ppk:", 0.6499)), r.end());
  for (const std::string &l : r) EXPECT_EQ(l.find("Cp:"), std::string::npos) << l;
  EXPECT_EQ(chart.result.Summary[1], "Pp:0.6739; Ppl:0.6499; Ppu:0.698; Ppk:0.6499; ");
  EXPECT_EQ(chart.result.Summary[2], "");
  EXPECT_NE(chart.result.Summary[3].find("%+:   0; %-:   5; "), std::string::npos) << chart.result.Summary[3];
}

TEST_F(HistReport, DecimalSeparatorFollowsTheSetting) {
  vcl::SetDecimalSeparator(',');
  DrawnChart chart;
  Draw(chart, THistSettings());
  EXPECT_EQ(chart.result.Report[1], vcl::Format("%-40s%10s", "Средно аритметично:", "13,88"));
  EXPECT_EQ(chart.result.Report[15], vcl::Format("%-40s%10s%% %15s ppm", "Очакван % < LNTL:", "0,135", "1350"));
  vcl::SetDecimalSeparator('.');
}

TEST_F(HistReport, TooFewOrConstantValuesShowNotEnoughData) {
  DrawnChart one;
  Draw(one, THistSettings(), {5});
  EXPECT_FALSE(one.result.Computed);
  EXPECT_FALSE(one.result.ReportChanged);  // the previous report stays
  DrawnChart flat;
  Draw(flat, THistSettings(), {5, 5, 5});
  EXPECT_FALSE(flat.result.Computed);
  EXPECT_EQ(flat.result.Report, std::vector<std::string>{"Некоректни или недостатъчни данни"});
}

TEST_F(HistReport, BarsStandOnTheAxisWithHeightsByCount) {
  THistSettings s;
  DrawnChart chart;
  Draw(chart, s);
  const auto &bars = chart.result.BarRects;
  ASSERT_EQ(bars.size(), 7u);
  const QColor brush = THistLooks().SeriesBrush;
  int tallest = 0;
  for (int c : chart.hist.ClassCounts) tallest = std::max(tallest, c);
  for (size_t i = 0; i < bars.size(); ++i) {
    const QRect &b = bars[i];
    EXPECT_EQ(b.bottom(), bars[0].bottom());
    const int count = chart.hist.ClassCounts[i];
    const double height = count * chart.result.YScale;
    EXPECT_NEAR(b.bottom() - b.top(), height, 1.0) << "class " << i + 1;
    if (b.height() > 4 && b.width() > 4) {
      EXPECT_EQ(chart.image.pixelColor(b.center()), brush) << "class " << i + 1;
    }
  }
  // Class edges 10 + i 8/7: the widest grid ends one class width above the largest value.
  EXPECT_NEAR(chart.hist.ClassWidth, 8.0 / 7, 1e-12);
  EXPECT_NEAR(chart.result.XScale, (800 - 50 - 20) / 8.0, 1e-9);
}

TEST_F(HistReport, HatchedBarsOutsideTheLimits) {
  THistSettings s;
  s.HasUSL = true;
  s.USL = 11.5;  // classes above 11.5 lie beyond the upper limit
  DrawnChart chart;
  Draw(chart, s);
  const QRect last = chart.result.BarRects.back();
  ASSERT_GT(last.height(), 6);
  bool black = false, fill = false;
  for (int y = last.top() + 2; y < last.bottom() - 1; ++y)
    for (int x = last.left() + 2; x < last.right() - 1; ++x) {
      const QColor c = chart.image.pixelColor(x, y);
      black |= c == Qt::black;
      fill |= c == THistLooks().SeriesBrush;
    }
  EXPECT_TRUE(black);
  EXPECT_TRUE(fill);
}

// A grid laid on both limits: the bars between them are plain, the one ending at USL too; the bars
// beside the limits (ending at LSL, starting at USL) are cross-hatched and those further out
// hatched. The bars' edges and the limits are the same decimals, a few units of their last place
// apart as doubles.
TEST_F(HistReport, BarsOnAGridLaidOnTheLimitsAreHatchedOnlyOutside) {
  // Hatched: black in many columns of the bar (a limit or mean line crossing it is one column).
  const auto hasBlack = [](const QImage &image, const QRect &bar) {
    int columns = 0;
    for (int x = bar.left() + 2; x < bar.right() - 1; ++x)
      for (int y = bar.top() + 2; y < bar.bottom() - 1; ++y)
        if (image.pixelColor(x, y) == Qt::black) {
          ++columns;
          break;
        }
    return columns > 3;
  };
  struct Case {
    double lsl, usl;
    int classes;
  } cases[] = {{10.0, 10.6, 9}, {10.0, 10.6, 0}, {2.55, 3.45, 12}, {0.3, 0.9, 7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.lsl) + " " + std::to_string(c.usl));
    std::vector<double> values;
    for (int k = -30; k <= 90; ++k) values.push_back(std::round((c.lsl + k * 0.01) * 100) / 100);
    THistSettings s;
    s.HasLSL = s.HasUSL = true;
    s.LSL = c.lsl;
    s.USL = c.usl;
    s.AlignToLimits = true;
    s.AutoClasses = c.classes == 0;
    s.ClassCount = c.classes;
    DrawnChart chart;
    Draw(chart, s, values);
    ASSERT_TRUE(chart.result.Computed);
    const auto &bars = chart.result.BarRects;
    ASSERT_EQ(bars.size(), static_cast<size_t>(chart.hist.ClassCount));
    int inside = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
      // The bar's place among the class widths from LSL: its left edge at LSL + j widths.
      const double j = std::round((chart.hist.GridBottom + i * chart.hist.ClassWidth - c.lsl) / chart.hist.ClassWidth);
      const double between = std::round((c.usl - c.lsl) / chart.hist.ClassWidth);
      if (bars[i].height() < 6 || bars[i].width() < 6) continue;
      const bool outside = j < -1 || j > between;
      const bool beside = j == -1 || j == between;
      EXPECT_EQ(hasBlack(chart.image, bars[i]), outside || beside) << "bar " << i + 1 << ", " << j << " widths from LSL";
      inside += !outside && !beside;
    }
    EXPECT_GT(inside, 1);
  }
}

// The texts of a histogram at the window's size: the curves' legend keeps off the bars (the first
// bar of a skewed sample is the tallest and reaches the legend's place at the left), the names of
// close lines move apart, and every text lies inside the chart, clear of the others and of the
// frame's line (the column name and n over a narrow top margin included).
TEST_F(HistReport, TextsInsideAndApart) {
  std::vector<double> skewed;
  for (int i = 0; i < 100; ++i) skewed.push_back(-std::log(1 - (i + 0.5) / 100));
  struct Case {
    const std::vector<double> *values;
    bool limits, sigma;
  } const cases[] = {{&skewed, false, false}, {&kData, true, true}, {&skewed, true, true}};
  for (const Case &c : cases) {
    THistSettings s;
    s.ColumnName = "Тегло на детайла";
    s.SubgroupSize = 2;
    s.ShowNSigma = s.Show3Sigma = c.sigma;
    s.KText = "2";
    s.KSigma = 2;
    if (c.limits) {
      s.HasLSL = s.HasUSL = true;
      const double mean = std::accumulate(c.values->begin(), c.values->end(), 0.0) / c.values->size();
      s.LSL = mean - 0.05;  // names of the limit and of the mean side by side
      s.USL = mean + 3;
    }
    DrawnChart chart;
    chart.image = QImage(880, 540, QImage::Format_RGB32);
    chart.image.fill(Qt::white);
    ox::chart::TTextBoxLog log;
    {
      QPainter p(&chart.image);
      ox::chart::TCanvas canvas(p);
      chart.result = DrawHistogramDiagram(canvas, 0, 540, 880, 0, chart.hist, *c.values, {}, s, THistLooks());
    }
    ASSERT_TRUE(chart.result.Computed);
    int legend = 0;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      if (b.Text != QStringLiteral("групирани по 2") && b.Text != QStringLiteral("обща")) continue;
      ++legend;
      for (const QRect &bar : chart.result.BarRects) EXPECT_FALSE(b.Box.intersects(QRectF(bar))) << b.Text.toStdString();
    }
    EXPECT_EQ(legend, 2);
    const auto faults = oxtest::LabelFaults(log.Boxes(), chart.image.rect(), {QRectF(chart.result.Frame)});
    EXPECT_TRUE(faults.empty()) << c.limits << c.sigma << "\n" << oxtest::JoinFaults(faults);
  }
}

// The small charts of the strata page (two and three to a row of a 1000-pixel page) keep their
// summary lines inside the cell, the first one (mean, both deviations, class width and count)
// included, for readings of many digits.
TEST_F(HistReport, SummaryLinesOfSmallChartsStayInsideTheirCell) {
  std::vector<double> wide;
  for (double v : kData) wide.push_back(1000 + v / 7);
  for (int width : {495, 330})
    for (bool limits : {false, true}) {
      THistSettings s;
      s.StrataPageActive = true;
      s.CurrentSet = "2";
      if (limits) {
        s.HasLSL = s.HasUSL = true;
        s.LSL = 1001.5;
        s.USL = 1002.4;
      }
      DrawnChart chart;
      chart.image = QImage(2 * width, 285, QImage::Format_RGB32);
      chart.image.fill(Qt::white);
      ox::chart::TTextBoxLog log;
      {
        QPainter p(&chart.image);
        ox::chart::TCanvas canvas(p);
        chart.result = DrawHistogramDiagram(canvas, width, 285, width, 0, chart.hist, wide, {}, s, THistLooks());
      }
      ASSERT_TRUE(chart.result.Computed);
      const QRectF cell(width, 0, width, 285);
      int summary = 0;
      for (const ox::chart::TTextBox &b : log.Boxes()) {
        if (b.Text.isEmpty() || std::find(chart.result.Summary.begin(), chart.result.Summary.end(),
                                          b.Text.toStdString()) == chart.result.Summary.end())
          continue;
        ++summary;
        EXPECT_TRUE(cell.adjusted(-0.5, -0.5, 0.5, 0.5).contains(b.Box))
            << width << " " << limits << ": \"" << b.Text.toStdString() << "\" from " << b.Box.left() << " to "
            << b.Box.right();
      }
      EXPECT_GE(summary, limits ? 4 : 1);
    }
}

TEST(HistTickLabel, AccuracyAddsDigits) {
  vcl::SetDecimalSeparator('.');
  struct {
    double v;
    int accuracy;
    const char *text;
  } cases[] = {{12.345678, 3, "12.3457"}, {12.345678, 2, "12.346"}, {12.345678, 1, "12.35"},
               {12.345678, -4, "12.3"},  // accuracy kept at 0 or more: still 3 digits
               {0.5, 3, "0.5"},          {1234.5678, 0, "1235"}};
  for (const auto &c : cases) EXPECT_EQ(TickLabel(c.v, c.accuracy), c.text) << c.v << " " << c.accuracy;
  EXPECT_EQ(ClampPenWidth(0), 1);
  EXPECT_EQ(ClampPenWidth(99), 20);
  EXPECT_EQ(ClampAccuracy(13), 12);
}

// ---- Box-Cox search ------------------------------------------------------------------------------

TEST(BoxCoxSearch, BoundFollowsTheLargestValue) {
  EXPECT_NEAR(BoxCoxSearchBound(0, 100), std::log(1e300) / std::log(200.0), 1e-12);  // about 130.4
  EXPECT_NEAR(BoxCoxSearchBound(0, 100), 130.4, 0.05);
  EXPECT_EQ(BoxCoxSearchBound(0, 1e200), std::log(1e300) / std::log(2e200));
  EXPECT_EQ(BoxCoxSearchBound(0, 0.5), 200);     // base 1: logarithm 0
  EXPECT_EQ(BoxCoxSearchBound(0, -1e304), 200);  // no data
  EXPECT_EQ(BoxCoxSearchBound(1, -0.5), 200);    // base 0
  EXPECT_LT(BoxCoxSearchBound(0, 0.1), 0);       // base below 1: one pass from -A down to A
}

TEST(BoxCoxSearch, FindsTheExponentOfTheLargestAndersonDarlingP) {
  std::ifstream in(oxtest::DataPath("boxcox_oracle.txt"));
  std::string comment, valuesLine;
  std::getline(in, comment);
  std::getline(in, valuesLine);
  std::istringstream vs(valuesLine);
  TDataVector x;
  for (double v; vs >> v;) x.push_back(v);
  double lambdaGrid, pGrid, lambdaMle, pMle;
  in >> lambdaGrid >> pGrid >> lambdaMle >> pMle;
  ASSERT_EQ(x.size(), 60u);
  auto pAt = [&](double lambda) {
    TDataVector t(x.size());
    for (size_t i = 0; i < x.size(); ++i) t[i] = BoxCoxTransform(x[i], lambda, 0);
    double a2, adj, p;
    AndersonDarlingTest(t, a2, adj, p);
    return p;
  };
  const double A = BoxCoxSearchBound(0, *std::max_element(x.begin(), x.end()));
  const TBoxCoxSearchResult r = BoxCoxLambdaSearch(A, pAt);
  // The criterion is the AD p-value, not the likelihood: the search meets the fine-grid maximum
  // of the same criterion (scipy, step 0.001) and beats the p at scipy's likelihood exponent.
  EXPECT_NEAR(r.Lambda, lambdaGrid, 2e-3);
  EXPECT_GE(r.BestP, pGrid - 1e-6);
  EXPECT_GE(r.BestP, pMle);
  EXPECT_NEAR(r.Lambda, lambdaMle, 0.15);
  EXPECT_NEAR(pAt(r.Lambda), r.BestP, 1e-12);
}

// Data far from 0 (boxcox_offset_oracle.txt, mpmath): for u near 1000 and an exponent below
// about -4, (u^lambda - 1)/lambda keeps only rounding noise of the spread. The p-value must match
// the high-precision reference at every exponent, however far out, and the search must reach the
// reference maximum (inside the range and on its bound).
TEST(BoxCoxSearch, PValueOfDataFarFromZeroMatchesTheHighPrecisionReference) {
  const std::vector<oxtest::TBoxCoxOracleSet> sets = oxtest::ReadBoxCoxOracle();
  ASSERT_FALSE(sets.empty());
  for (const oxtest::TBoxCoxOracleSet &set : sets) {
    SCOPED_TRACE(set.Name);
    const double maxX = *std::max_element(set.Values.begin(), set.Values.end());
    EXPECT_NEAR(BoxCoxSearchBound(0, maxX), set.Bound, 1e-12 * set.Bound);
    for (const auto &[lambda, p] : set.Points) {
      double a2 = MissingValue;
      EXPECT_NEAR(BoxCoxNormalityP(set.Values, lambda, 0, &a2), p, 1e-9 * p) << "lambda " << lambda;
      EXPECT_FALSE(IsMissing(a2));
    }
    const TBoxCoxSearchResult r =
        BoxCoxLambdaSearch(set.Bound, [&](double lambda) { return BoxCoxNormalityP(set.Values, lambda, 0); });
    EXPECT_NEAR(r.BestP, set.BestP, 1e-7 * set.BestP);
    EXPECT_NEAR(r.Lambda, set.BestLambda, 0.02 * std::max(1.0, std::fabs(set.BestLambda)));
  }
  // Missing values are left out, as the extraction leaves them out; equal values have no p.
  const TDataVector x = {1000.5, 1003, MissingValue, 1010, 1002, 1001.25};
  const TDataVector kept = {1000.5, 1003, 1010, 1002, 1001.25};
  EXPECT_EQ(BoxCoxScaledValues(x, -12.5, 0).size(), 5u);
  EXPECT_DOUBLE_EQ(BoxCoxNormalityP(x, -12.5, 0), BoxCoxNormalityP(kept, -12.5, 0));
  EXPECT_TRUE(IsMissing(BoxCoxNormalityP({1000, 1000, 1000}, -20, 0)));
}

TEST(BoxCoxSearch, MissingAndEqualPValues) {
  const TBoxCoxSearchResult none = BoxCoxLambdaSearch(10, [](double) { return MissingValue; });
  EXPECT_EQ(none.Lambda, 1);
  EXPECT_EQ(none.BestP, -1e304);
  // Equal p-values keep the earliest exponent, the first of the first pass.
  const TBoxCoxSearchResult flat = BoxCoxLambdaSearch(10, [](double) { return 0.5; });
  EXPECT_EQ(flat.Lambda, -10);
  // A negative bound: a single pass.
  const TBoxCoxSearchResult neg = BoxCoxLambdaSearch(-2, [](double l) { return -std::fabs(l - 1); });
  EXPECT_EQ(neg.Evaluations, 21);
  int calls = 0;
  const TBoxCoxSearchResult stopped = BoxCoxLambdaSearch(10, [](double) { return 0.1; }, [&] { return ++calls == 3; });
  EXPECT_TRUE(stopped.Stopped);
  EXPECT_EQ(stopped.Evaluations, 3);
}

// ---- Strata layout and limit suggestions -------------------------------------------------------------

TEST(StrataLayout, GridOfSmallCharts) {
  struct {
    int w, h;
    bool automatic;
    int typedCols, typedRows;
    int cols, rows;
  } cases[] = {
      {1000, 600, true, 0, 0, 2, 2},     // trunc(992/380), trunc(570/250)
      {1000, 600, false, 5, 1, 2, 1},    // a typed count above the computed one is cut down
      {1000, 600, false, 0, 0, 1, 1},    // typed 0: at least one
      {300, 200, true, 0, 0, 1, 1},      // page too small: one chart
      {20000, 20000, true, 0, 0, 52, 3}, // no more charts than level sets (199)
  };
  for (const auto &c : cases) {
    int tc = c.typedCols, tr = c.typedRows;
    const TStrataLayout l = ComputeStrataLayout(c.w, c.h, c.automatic, tc, tr);
    EXPECT_EQ(l.Columns, c.cols) << c.w << "x" << c.h;
    EXPECT_EQ(l.Rows, c.rows) << c.w << "x" << c.h;
    EXPECT_LE(l.Columns * l.Rows + 1, kMaxLevelSets);
    EXPECT_EQ(tc, l.Columns);
    EXPECT_EQ(tr, l.Rows);
  }
  int tc = 0, tr = 0;
  const TStrataLayout l = ComputeStrataLayout(1000, 600, true, tc, tr);
  EXPECT_EQ(l.CellWidth, 496);
  EXPECT_EQ(l.CellHeight, 285);
  EXPECT_EQ(StrataSetNumber(l, 0, 0), 2);
  EXPECT_EQ(StrataSetNumber(l, 0, 1), 3);
  EXPECT_EQ(StrataSetNumber(l, 1, 0), 4);
  EXPECT_EQ(StrataSetNumber(l, 1, 1), 5);
  int col = 0, row = 0;
  EXPECT_EQ(StrataSetAt(l, 600, 300, col, row), 5);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(StrataSetAt(l, 995, 10, col, row), 0);  // beyond the last column
}

TEST(StrataLayout, LimitSuggestions) {
  vcl::SetDecimalSeparator(',');
  EXPECT_EQ(LimitSuggestion("12,5", true), "12.51");
  EXPECT_EQ(LimitSuggestion("12", true), "12.1");
  EXPECT_EQ(LimitSuggestion("3,25", false), "3.249");
  EXPECT_EQ(LimitSuggestion("x", true), "");
  vcl::SetDecimalSeparator('.');
  EXPECT_EQ(LimitSuggestion("12.5", true), "12.51");
}

} // namespace
