// The ANOVA plots drawn from the report's record: a pair of levels that never occurs together
// leaves a gap in the interaction plot instead of a point at 0.
#include "anovaplots.h"
#include "anovareport.h"
#include "SysUtils.h"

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
