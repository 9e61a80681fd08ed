// The ANOVA plots drawn from the report's record: a pair of levels that never occurs together
// leaves a gap in the interaction plot instead of a point at 0.
#include "anovaplots.h"
#include "anovareport.h"
#include "paneloverlays.h"
#include "RChartRender.h"
#include "SysUtils.h"
#include "TextBoxes.h"
#include "orvexpanel.h"
#include "textboxcheck.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

class TModelCharts : public TAnovaCharts {
public:
  int Count() const override { return static_cast<int>(charts.size()); }
  ox::chart::TRChartModel &Chart(int k) override {
    while (Count() < k) charts.emplace_back();
    return charts[static_cast<size_t>(k) - 1];
  }
  void SetChartNo(int, int) override {}
  void FreeAbove(int k) override {
    while (Count() > k) charts.pop_back();
  }
  std::deque<ox::chart::TRChartModel> charts;
};

// A panel of three factors of 2, 3 and 4 levels (a1.., b1.., c1..) and a response, every
// combination observed twice, its report written for the plot type.
TDrawPanelData ThreeFactorPanel(const std::vector<QString> &names, const QString &plotType) {
  vcl::SetDecimalSeparator('.');
  TDrawPanelData p;
  p.Kind = QStringLiteral("opANOVA1");
  p.SubgroupCount = 3;
  p.DataCount = 1;
  p.Names = names;
  p.Values.assign(1, {});
  for (int rep = 0; rep < 2; ++rep)
    for (int a = 0; a < 2; ++a)
      for (int b = 0; b < 3; ++b)
        for (int c = 0; c < 4; ++c) {
          p.Texts.push_back({"a" + std::to_string(a + 1), "b" + std::to_string(b + 1), "c" + std::to_string(c + 1)});
          p.Values[0].push_back(10 + a + 2 * b + 3 * c + rep);
        }
  p.RowCount = static_cast<int>(p.Texts.size());
  p.Series.assign(10, NewSeriesProps(1, TPanelKind::Anova));
  p.PlotType = plotType;
  QStringList report;
  WriteAnovaReport(p, report, 0.05);
  return p;
}

} // namespace

TEST(AnovaPlots, ACombinationWithoutObservationsLeavesAGap) {
  vcl::SetDecimalSeparator('.');
  TDrawPanelData p;
  p.Kind = QStringLiteral("opANOVA1");
  p.SubgroupCount = 2;
  p.DataCount = 1;
  p.Names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Y")};
  p.Values.assign(1, {});
  // a1 with b1 and b2, a2 with b1 only: the pair (a2, b2) has no observations. Every mean is
  // well above 0.
  const char *rows[][2] = {{"a1", "b1"}, {"a1", "b1"}, {"a1", "b2"}, {"a1", "b2"}, {"a2", "b1"}, {"a2", "b1"}};
  const double y[] = {10, 11, 12, 13, 14, 15};
  for (size_t i = 0; i < 6; ++i) {
    p.Texts.push_back({rows[i][0], rows[i][1]});
    p.Values[0].push_back(y[i]);
  }
  p.RowCount = 6;
  p.Series.assign(10, NewSeriesProps(1, TPanelKind::Anova));
  p.PlotType = QStringLiteral("Взаимодействия");
  QStringList report;
  WriteAnovaReport(p, report, 0.05);
  TModelCharts charts;
  std::vector<std::vector<int>> matrix;
  DrawAnovaPanel(p, charts, matrix);
  ASSERT_EQ(matrix.size(), 2u);
  int marks = 0;
  // The plots off the diagonal (the diagonal holds each factor's legend).
  for (size_t r = 0; r < matrix.size(); ++r)
    for (size_t k = 0; k < matrix[r].size(); ++k) {
      if (r == k || matrix[r][k] < 1) continue;
      const ox::chart::TRChartModel &c = charts.charts.at(static_cast<size_t>(matrix[r][k]) - 1);
      for (int i = 0; i < c.ItemCount(); ++i) {
        const ox::chart::TChartItem &item = c.Item(i);
        if (!ox::chart::HasPosition(item)) continue;
        if (item.kind == ox::chart::TItemKind::Mark && item.tag == 1) ++marks;
        if (item.kind == ox::chart::TItemKind::Text) continue;
        EXPECT_GT(item.y1, 5) << "chart item " << i << " drawn at " << item.y1;
        if (item.kind == ox::chart::TItemKind::Line) {
          EXPECT_GT(item.y2, 5);
        }
      }
    }
  EXPECT_GT(marks, 0);
}

// Every plot of the interaction matrix names its horizontal axis after the factor whose levels
// lie along it: three factors of 2, 3 and 4 levels, so the number of positions tells the factor.
TEST(AnovaPlots, InteractionPlotsNameTheFactorAlongTheirAxis) {
  TDrawPanelData p = ThreeFactorPanel({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("Y")},
                                      QStringLiteral("Взаимодействия"));
  const int levels[3] = {2, 3, 4};
  TModelCharts charts;
  std::vector<std::vector<int>> matrix;
  DrawAnovaPanel(p, charts, matrix);
  ASSERT_EQ(matrix.size(), 3u);
  for (size_t r = 0; r < 3; ++r)
    for (size_t k = 0; k < 3; ++k) {
      if (r == k) continue;
      const ox::chart::TRChartModel &c = charts.charts.at(static_cast<size_t>(matrix[r][k]) - 1);
      double xMax = 0;
      for (int i = 0; i < c.ItemCount(); ++i)
        if (c.Item(i).kind == ox::chart::TItemKind::Mark) xMax = std::max(xMax, c.Item(i).x1);
      // The plot in row r, column k has the levels of factor k along its axis.
      EXPECT_EQ(xMax, levels[k]) << r << "," << k;
      const QString caption = c.Scale(ox::chart::TScaleType::sctXB).caption;
      EXPECT_EQ(caption, p.Names[k]) << r << "," << k;
      EXPECT_EQ(c.Scale(ox::chart::TScaleType::sctXT).caption, caption);
    }
}

// The margins measured for a panel leave room on the left for the Y scale's figures and, when
// the scale has a caption, for the caption written upwards beside them.
TEST(PanelMargins, LeftMarginHoldsTheYCaption) {
  vcl::SetDecimalSeparator('.');
  for (const char *caption : {"", "Добив на реакцията"}) {
    TDrawPanelData p;
    p.Kind = QStringLiteral("opInterpol1");
    ox::chart::TRChartModel chart;
    chart.SetRange(1, 0, 0, 10, 17.5);
    chart.Scale(ox::chart::TScaleType::sctYL).caption = QString::fromUtf8(caption);
    MeasurePanelMargins(p, chart);
    EXPECT_GE(p.MarginLeft, ox::chart::ScaleExtent(chart, ox::chart::TScaleType::sctYL)) << caption;
  }
}

// Every plot type of an ANOVA panel at the size the window gives it, from its first drawing on:
// each chart's texts (scale figures, level names, the factors' names, axis captions) lie inside
// the chart and clear of each other and of the plot frame's line.
TEST(AnovaPanel, TextsInsideTheirChartAndApart) {
  const std::vector<QString> names = {QStringLiteral("Температура"), QStringLiteral("Катализатор"),
                                      QStringLiteral("Налягане"), QStringLiteral("Добив")};
  for (const char *type : {"Главни ефекти", "ДИ за средно по нива (Остатъчно СКО)",
                           "ДИ за средно по комбинации (Индивидуално СКО)", "ДИ за СКО (Бонферони)", "Взаимодействия"}) {
    TOrvexDrawPanel panel;
    panel.resize(1000, 600);
    panel.Data = ThreeFactorPanel(names, QString::fromUtf8(type));
    RedrawDrawPanel(&panel);
    ASSERT_FALSE(panel.Charts().empty()) << type;
    for (TSingleRchart *c : panel.Charts()) {
      ox::chart::TTextBoxLog log;
      const QImage img = c->ToImage();
      ASSERT_FALSE(img.isNull());
      const QRectF frame(c->Model().PlotRect());
      const std::vector<std::string> faults = oxtest::LabelFaults(log.Boxes(), QRectF(img.rect()), {frame});
      EXPECT_TRUE(faults.empty()) << type << ", chart " << c->ChartNo << " of " << img.width() << "x" << img.height()
                                  << ":\n" << oxtest::JoinFaults(faults);
    }
  }
}

// An interpolation panel at the window's size with its legend, both bands and long axis names:
// its texts lie inside the chart, apart, and off the plot frame's line.
TEST(InterpolPanel, TextsInsideTheChartAndApart) {
  vcl::SetDecimalSeparator('.');
  for (bool legend : {false, true}) {
    TOrvexDrawPanel panel;
    panel.resize(1000, 600);
    TDrawPanelData &p = panel.Data;
    p.Kind = QStringLiteral("opInterpol1");
    p.DataCount = 1;
    p.SubgroupCount = 1;
    p.Names = {QStringLiteral("Температура на реакцията"), QStringLiteral("Добив на продукта")};
    p.Values.assign(2, {});
    for (int i = 0; i < 30; ++i) {
      p.Values[0].push_back(150 + 2.5 * i);
      p.Values[1].push_back(1200 + 37 * i + ((i * 7) % 11) * 15.5);
    }
    // The last point repeats the one before: its repeat count is written beside it.
    p.Values[0][29] = p.Values[0][28];
    p.Values[1][29] = p.Values[1][28];
    p.Coincidences = {{}, std::vector<int>(30, 0)};
    p.Coincidences[1][29] = 1;
    p.RowCount = 30;
    p.Series.push_back(NewSeriesProps(1, TPanelKind::Interpol));
    p.Series[0].ConfidenceVisible = p.Series[0].PredictionVisible = kShown;
    p.LegendVisible = legend;
    panel.CurrentChart = CreateSingleRchart(&panel);
    RedrawDrawPanel(&panel);
    TSingleRchart *c = panel.CurrentChart;
    ox::chart::TTextBoxLog log;
    const QImage img = c->ToImage();
    ASSERT_GT(log.Boxes().size(), 10u);
    const std::vector<std::string> faults =
        oxtest::LabelFaults(log.Boxes(), QRectF(img.rect()), {QRectF(c->Model().PlotRect())});
    EXPECT_TRUE(faults.empty()) << legend << ", " << img.width() << "x" << img.height() << ":\n"
                                << oxtest::JoinFaults(faults);
  }
}

namespace {

// The reader of an ANOVA panel's data codes a single factor's texts as it reads them: the coding
// names each kept row's text (rows with an empty level or response left out), and the analysis
// handed it gives the figures of the texts alone.
TEST(AnovaPanel, OneFactorTextsAreCodedAsTheyAreRead) {
  auto grid = std::make_shared<oxgrid::GridData>(3, 12);
  const char *levels[] = {"б", "a", "", "б", "дълго име на нивото", "a", "б", "a", "дълго име на нивото", "a", "б"};
  const char *values[] = {"1", "2", "3", "4", "5", "", "7", "8", "9", "10", "11"};
  for (int r = 1; r <= 11; ++r) {
    grid->SetCell(1, r, levels[r - 1]);
    grid->SetCell(2, r, values[r - 1]);
  }
  TDrawPanelData p;
  p.Kind = "opANOVA";
  p.AnalysisGrid = grid;
  p.SourceRowCount = 11;
  p.SubgroupColumns = {0, 1};
  p.SubgroupCount = 1;
  p.DataColumns = {0, 2};
  p.DataCount = 1;
  FillDrawPanelData(p, true);
  ASSERT_EQ(p.RowCount, 9);
  ASSERT_TRUE(p.TextCoding);
  ASSERT_EQ(p.TextCoding->code.size(), p.Texts.size());
  for (size_t i = 0; i < p.Texts.size(); ++i) EXPECT_EQ(p.TextCoding->names[p.TextCoding->code[i]], p.Texts[i][0]) << i;
  an2 coded, plain;
  coded.Y = plain.Y = p.Values[0];
  coded.LevelTexts = plain.LevelTexts = p.Texts;
  coded.LevelCoding = p.TextCoding;
  an2 rc, rp;
  ASSERT_TRUE(AnalyzeVariance(coded, rc));
  ASSERT_TRUE(AnalyzeVariance(plain, rp));
  EXPECT_EQ(rc.LevelCoding.get(), p.TextCoding.get());
  EXPECT_EQ(rc.LevelNames, rp.LevelNames);
  EXPECT_EQ(rc.LevelSizes, rp.LevelSizes);
  EXPECT_DOUBLE_EQ(rc.SSLevels, rp.SSLevels);
  EXPECT_DOUBLE_EQ(rc.Qr, rp.Qr);
}

} // namespace
