// The normal plot and the run chart: plotting positions and groups (normplotdata.h), the runs
// about the median and the renderer's Anderson-Darling results (normplotdraw.h) against
// data/normplot_oracle.txt, which scipy 1.10.1 computed once (data/make_normplot_oracle.py).

#include "normplotdata.h"
#include "normplotdraw.h"

#include "SysUtils.h"
#include "TextBoxes.h"
#include "oxtest.h"
#include "textboxcheck.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

namespace normplot_test {

namespace {

const std::vector<double> kData = {12.1, 9.7, 11.4, 13.8, 10.2, 10.9, 15.6, 11.1, 9.9, 12.6, 10.4, 18.3, 11.8, 10.7, 13.1};

struct Oracle {
  std::map<int, double> q, sorted;
  std::map<std::string, double> value;
};

const Oracle &Reference() {
  static const Oracle o = [] {
    Oracle r;
    std::ifstream in(oxtest::DataPath("normplot_oracle.txt"));
    for (std::string key; in >> key;) {
      if (key == "q" || key == "sorted") {
        int i;
        double v;
        in >> i >> v;
        (key == "q" ? r.q : r.sorted)[i] = v;
      } else {
        in >> r.value[key];
      }
    }
    return r;
  }();
  return o;
}

TNormPlotInput Input(const std::vector<double> &values, const std::string &choice) {
  TNormPlotInput in;
  in.Values = values;
  for (size_t i = 0; i < values.size(); ++i) in.Keys.push_back(static_cast<double>(i + 1));
  in.Choice = choice;
  in.ColumnName = "Диаметър";
  return in;
}

TEST(NormPlotPoints, PlottingPositionsAgainstScipy) {
  const Oracle &o = Reference();
  const TNormPlotPoints p = PlaceNormPlotPoints(Input(kData, "вероятност"));
  ASSERT_EQ(p.PointCount, 15);
  EXPECT_EQ(p.AxisNames[1], "Диаметър");
  EXPECT_EQ(p.AxisNames[2], "вероятност [%]");
  for (int i = 1; i <= 15; ++i) {
    EXPECT_DOUBLE_EQ(p.Points[1][i], o.sorted.at(i)) << i;
    EXPECT_NEAR(p.Points[2][i], o.q.at(i), 1e-12) << i;
    EXPECT_EQ(kData[p.ObsNumbers[i] - 1], o.sorted.at(i)) << "observation number of point " << i;
  }
  // Against the normal distribution the axes swap.
  const TNormPlotPoints d = PlaceNormPlotPoints(Input(kData, "нормално разпределение"));
  EXPECT_EQ(d.AxisNames[1], "нормално разпределение");
  EXPECT_EQ(d.AxisNames[2], "Диаметър");
  for (int i = 1; i <= 15; ++i) {
    EXPECT_NEAR(d.Points[1][i], o.q.at(i), 1e-12);
    EXPECT_DOUBLE_EQ(d.Points[2][i], o.sorted.at(i));
  }
}

TEST(NormPlotPoints, SmallCasesAndGrouping) {
  // 3, 1, 2, 4 on the plain probability scale: positions (i - 0.5)/4, observation numbers 2 3 1 4.
  TNormPlotInput in = Input({3, 1, 2, 4}, "вероятност");
  in.NormalScale = false;
  TNormPlotPoints p = PlaceNormPlotPoints(in);
  EXPECT_EQ(p.AxisNames[2], "вероятност");
  const double pos[] = {0.125, 0.375, 0.625, 0.875};
  const int obs[] = {2, 3, 1, 4};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(p.Points[1][i], i);
    EXPECT_DOUBLE_EQ(p.Points[2][i], pos[i - 1]);
    EXPECT_EQ(p.ObsNumbers[i], obs[i - 1]);
  }
  // Time series of 10 values in groups of 3: the means of rows 1-3, 4-6, 7-9 and row 10.
  in = Input({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "пореден номер");
  in.GroupSize = 3;
  p = PlaceNormPlotPoints(in);
  ASSERT_EQ(p.PointCount, 4);
  EXPECT_EQ(p.AxisNames[1], "пореден номер");
  EXPECT_EQ(p.TimeOrder, (TDataVector{2, 5, 8, 10}));
  EXPECT_TRUE(p.Grouped);
  // A subgroup column 1, 1, 2, 2, 3: three points, the means; the group size does not apply.
  in = Input({1, 3, 10, 20, 7}, "пореден номер");
  in.Keys = {1, 1, 2, 2, 3};
  in.HasSubgroups = true;
  in.GroupSize = 3;
  p = PlaceNormPlotPoints(in);
  ASSERT_EQ(p.PointCount, 3);
  EXPECT_EQ(p.TimeOrder, (TDataVector{2, 15, 7}));
  EXPECT_EQ(p.Groups[1], (TDataVector{10, 20}));
}

TEST(NormPlotRuns, RunsAboutTheMedian) {
  struct Case {
    std::vector<double> values;
    double median;
    std::vector<int> lengths;
  };
  const std::vector<Case> cases = {
      {{5, 5, 5, 5}, 5, {4}},              // all on the median: one run
      {{6, 7, 1}, 5, {2, 1}},              // + + -
      {{6, 1, 6, 1}, 5, {1, 1, 1, 1}},     // + - + -
      {{6, 5, 7, 1, 5, 2}, 5, {3, 3}},     // points on the median lengthen the run
      {{6}, 5, {1}},
      {{1, 2, 9}, 5, {2, 1}},              // the last point starts a run of its own
  };
  for (const Case &c : cases) {
    std::vector<int> lengths;
    for (const TRun &r : RunsAboutMedian(c.values, c.median)) lengths.push_back(r.Length);
    EXPECT_EQ(lengths, c.lengths);
  }
  const auto runs = RunsAboutMedian({6, 7, 1, 2}, 5);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].End, 2);   // the first run ends where the second starts
  EXPECT_EQ(runs[1].Start, 2);
  EXPECT_EQ(runs[1].End, 3);
}

// A drawing request of the fixture as the window fills it (the points live in placed).
TNormPlotRecord Request(QImage &image, TNormPlotPoints &placed, const std::vector<double> &values,
                        const std::string &choice) {
  placed = PlaceNormPlotPoints(Input(values, choice));
  TNormPlotRecord r;
  r.Image = &image;
  r.Width = image.width();
  r.Height = image.height();
  r.PointCount = placed.PointCount;
  r.Points = &placed.Points;
  r.Groups = &placed.Groups;
  r.Data = {placed.TimeOrder, TDataVector(placed.TimeOrder.size(), 0.0)};
  r.AxisTitles = {QString(), QString::fromStdString(placed.AxisNames[1]), QString::fromStdString(placed.AxisNames[2])};
  r.PointNumbers = &placed.ObsNumbers;
  r.Mode = QString::fromStdString(choice);
  return r;
}

TEST(NormPlotDraw, AndersonDarlingAgainstScipyAndFailures) {
  vcl::SetDecimalSeparator('.');
  const Oracle &o = Reference();
  QImage image(640, 480, QImage::Format_RGB32);
  for (const char *choice : {"вероятност", "пореден номер"}) {
    TNormPlotPoints placed;
    TNormPlotRecord r = Request(image, placed, kData, choice);
    DrawNormalPlot(r);
    EXPECT_EQ(r.Status, 0) << choice;
    EXPECT_NEAR(r.ADStatistic, o.value.at("ad"), 1e-9 * o.value.at("ad"));
    EXPECT_NEAR(r.ADProbability, o.value.at("adp"), 1e-9 * o.value.at("adp"));
    EXPECT_FALSE(IsMissing(r.ScaleStep));
  }
  // A chart of the sample draws markers in the brush colour; the run chart its median line.
  TNormPlotPoints placed;
  TNormPlotRecord r = Request(image, placed, kData, "пореден номер");
  image.fill(Qt::black);
  DrawNormalPlot(r);
  int brush = 0, red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (c == QColor(255, 128, 0).rgb()) ++brush;
      if (c == QColor(Qt::red).rgb()) ++red;
    }
  EXPECT_GT(brush, 15 * 10);
  EXPECT_GT(red, 200);

  struct Failure {
    std::vector<double> values;
  };
  for (const auto &f : std::vector<Failure>{{{5, 5, 5, 5}}, {{5}}, {{1e200, 1e200, 2e200}}}) {
    TNormPlotRecord bad = Request(image, placed, f.values, "вероятност");
    DrawNormalPlot(bad);
    EXPECT_EQ(bad.Status, -1);
    EXPECT_TRUE(IsMissing(bad.ADProbability));
  }
  // Without axis titles the rectangle stays blank and the status is 0.
  TNormPlotRecord blank = Request(image, placed, kData, "вероятност");
  blank.AxisTitles.clear();
  DrawNormalPlot(blank);
  EXPECT_EQ(blank.Status, 0);
}

// What each kind of chart writes: the Anderson-Darling line on the probability plots only, the
// run statistics on the time series only; at the window's size every text lies inside the chart
// and clear of the others (observation numbers and run lengths included).
TEST(NormPlotDraw, TextsOfEachKindInsideAndApart) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    const char *choice;
    bool ad, runs;
  } const cases[] = {{"вероятност", true, false}, {"нормално разпределение", true, false}, {"пореден номер", false, true}};
  QImage image(850, 560, QImage::Format_RGB32);
  for (const Case &c : cases) {
    TNormPlotPoints placed;
    TNormPlotRecord r = Request(image, placed, kData, c.choice);
    r.ShowNumbers = std::string(c.choice) != "пореден номер";
    r.ShowRuns = r.ShowRunLengths = c.runs;
    ox::chart::TTextBoxLog log;
    DrawNormalPlot(r);
    ASSERT_EQ(r.Status, 0) << c.choice;
    bool ad = false, runs = false;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      ad |= b.Text.startsWith(QStringLiteral("AD = "));
      runs |= b.Text.contains(QStringLiteral("Медиана = "));
    }
    EXPECT_EQ(ad, c.ad) << c.choice;
    EXPECT_EQ(runs, c.runs) << c.choice;
    const auto faults = oxtest::LabelFaults(log.Boxes(), image.rect());
    EXPECT_TRUE(faults.empty()) << c.choice << "\n" << oxtest::JoinFaults(faults);
  }
}

}  // namespace

}  // namespace normplot_test
