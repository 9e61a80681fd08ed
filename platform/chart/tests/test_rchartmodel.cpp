// Item model of the chart: ranges, conversions, items, nearest item, labels and mouse modes,
// all without painting.
#include "RChart.h"
#include "RChartModel.h"
#include "oxmat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <random>

using namespace ox::chart;

namespace {

// A 400 x 300 chart with margins 50/20/30/40: plot area x 50..369, y 20..259.
TRChartModel MakeModel() {
  TRChartModel m;
  m.SetSize(QSize(400, 300));
  m.SetMargins(50, 20, 30, 40);
  m.SetRange(1, 0, 0, 10, 100);
  return m;
}

} // namespace

TEST(RChartModel, RangesAreOrderedWidenedAndRefusedWhenNotFinite) {
  TRChartModel m = MakeModel();
  EXPECT_TRUE(m.SetRange(2, 5, 7, -5, 3));  // reversed bounds are put in order
  EXPECT_EQ(m.Layer(2).xLow, -5);
  EXPECT_EQ(m.Layer(2).xHigh, 5);
  EXPECT_EQ(m.Layer(2).yLow, 3);
  EXPECT_EQ(m.Layer(2).yHigh, 7);
  EXPECT_EQ(m.LayerCount(), 2);
  // An empty range is widened so that conversions stay defined.
  EXPECT_TRUE(m.SetXRange(1, 4, 4));
  EXPECT_LT(m.Layer(1).xLow, 4);
  EXPECT_GT(m.Layer(1).xHigh, 4);
  // A non-finite bound changes nothing.
  const TLayer before = m.Layer(2);
  EXPECT_FALSE(m.SetRange(2, 0, 0, std::nan(""), 1));
  EXPECT_EQ(m.Layer(2).xLow, before.xLow);
  EXPECT_EQ(m.Layer(2).yHigh, before.yHigh);
  // The second right scale keeps a range of its own.
  EXPECT_TRUE(m.SetScaleRange(TScaleType::sctYR2, 0, 100));
  EXPECT_EQ(m.ScaleHigh(TScaleType::sctYR2), 100);
  EXPECT_EQ(m.Layer(1).yHigh, 100);
  EXPECT_TRUE(m.SetScaleRange(TScaleType::sctYR2, 0, 250));
  EXPECT_EQ(m.Layer(1).yHigh, 100);
  // The left scale shows layer 1.
  EXPECT_TRUE(m.SetScaleRange(TScaleType::sctYL, -1, 1));
  EXPECT_EQ(m.Layer(1).yLow, -1);
}

TEST(RChartModel, AutoRangeTakesTheLayersItemsWithMargin) {
  TRChartModel m = MakeModel();
  EXPECT_FALSE(m.AutoRangeX(1, 10));  // no item: nothing changes
  m.MarkAt(1, 10, 24);
  m.Line(3, 30, 5, 20);
  m.SetActiveLayer(2);
  m.MarkAt(100, 1000, 24);  // another layer does not count
  EXPECT_TRUE(m.AutoRangeX(1, 10));
  EXPECT_TRUE(m.AutoRangeY(1, 10));
  EXPECT_NEAR(m.Layer(1).xLow, 1 - 0.4, 1e-12);
  EXPECT_NEAR(m.Layer(1).xHigh, 5 + 0.4, 1e-12);
  EXPECT_NEAR(m.Layer(1).yLow, 10 - 2, 1e-12);
  EXPECT_NEAR(m.Layer(1).yHigh, 30 + 2, 1e-12);
  // A logarithmic axis takes the margin in decades and ignores values <= 0.
  m.SetActiveLayer(3);
  m.MarkAt(1, 10, 1);
  m.MarkAt(2, 1000, 1);
  m.MarkAt(3, -5, 1);
  m.Layer(3).yLow = 1;
  m.Layer(3).logY = true;
  EXPECT_TRUE(m.AutoRangeY(3, 50));
  EXPECT_NEAR(m.Layer(3).yLow, 1, 1e-9);
  EXPECT_NEAR(m.Layer(3).yHigh, 1e4, 1e-6);
}

struct ConversionCase {
  const char *name;
  bool logX, logY;
  double xLow, xHigh, yLow, yHigh;
  double x, y;          // data point
  double px, py;        // its pixel position (plot area x 50..369, y 20..259)
};

class RChartConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(RChartConversion, DataToPixelAndBack) {
  const ConversionCase &c = GetParam();
  TRChartModel m = MakeModel();
  ASSERT_TRUE(m.SetRange(1, c.xLow, c.yLow, c.xHigh, c.yHigh));
  m.Layer(1).logX = c.logX;
  m.Layer(1).logY = c.logY;
  const QPointF p = m.DataToPixel(1, c.x, c.y);
  EXPECT_NEAR(p.x(), c.px, 1e-9);
  EXPECT_NEAR(p.y(), c.py, 1e-9);
  double x = 0, y = 0;
  ASSERT_TRUE(m.PixelToData(1, c.px, c.py, x, y));
  EXPECT_NEAR(x, c.x, 1e-12 * std::max(1.0, std::abs(c.x)));
  EXPECT_NEAR(y, c.y, 1e-12 * std::max(1.0, std::abs(c.y)));
}

// Expected pixels: left + fraction * 319 across, bottom 259 - fraction * 239 up; on a log axis
// the fraction is taken in decades (1 of 3 decades = 1/3).
INSTANTIATE_TEST_SUITE_P(
    Cases, RChartConversion,
    ::testing::Values(ConversionCase{"corners_low", false, false, 0, 10, 0, 100, 0, 0, 50, 259},
                      ConversionCase{"corners_high", false, false, 0, 10, 0, 100, 10, 100, 369, 20},
                      ConversionCase{"middle", false, false, 0, 10, 0, 100, 5, 50, 209.5, 139.5},
                      ConversionCase{"negative", false, false, -4, 4, -2, 2, -2, 1, 129.75, 79.75},
                      ConversionCase{"logx", true, false, 1, 1000, 0, 1, 10, 0, 50 + 319.0 / 3, 259},
                      ConversionCase{"logy", false, true, 0, 1, 0.01, 10, 1, 1, 369, 259 - 239.0 * 2 / 3},
                      ConversionCase{"outside", false, false, 0, 10, 0, 100, 20, -100, 688, 498}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RChartModel, LogarithmicScaleIsRefusedForARangeWithNonPositiveValues) {
  TRChartModel m = MakeModel();
  m.SetXRange(1, -1, 10);
  EXPECT_FALSE(m.SetScaleLog(TScaleType::sctXB, true));
  EXPECT_FALSE(m.Layer(1).logX);
  m.SetXRange(1, 0.1, 10);
  EXPECT_TRUE(m.SetScaleLog(TScaleType::sctXB, true));
  EXPECT_TRUE(m.ScaleLog(TScaleType::sctXB));
  EXPECT_FALSE(m.SetXRange(1, -5, 10));  // a log axis keeps positive ranges
  EXPECT_EQ(m.Layer(1).xLow, 0.1);
}

TEST(RChartModel, TickValuesFollowNiceStepsAndMinimumCount) {
  // Equal steps from the first tick at or above the low end.
  const auto t = TRChartModel::TickValues(0, 10, false, 3);
  ASSERT_GE(t.size(), 3u);
  EXPECT_DOUBLE_EQ(t.front(), 0);
  EXPECT_LE(t.back(), 10);
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_NEAR(t[i] - t[i - 1], t[1] - t[0], 1e-12);
  // At least 10 ticks when asked for.
  const auto many = TRChartModel::TickValues(1, 10, false, 10);
  EXPECT_GE(many.size(), 10u);
  // A tick at zero is exactly zero.
  const auto around = TRChartModel::TickValues(-0.3, 0.3, false, 3);
  EXPECT_NE(std::find(around.begin(), around.end(), 0.0), around.end());
  // Decades on a log scale.
  const auto logs = TRChartModel::TickValues(1, 1e6, true, 3);
  ASSERT_EQ(logs.size(), 7u);
  EXPECT_NEAR(logs[3], 1000, 1e-9);
}

TEST(RChartModel, NearestItemAgreesWithAFullSearch) {
  TRChartModel m = MakeModel();
  m.SetRange(1, 0, 0, 1, 1);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (int i = 0; i < 3000; ++i) {
    m.SetClassDefault(i % 3);
    switch (i % 4) {
    case 0: m.MarkAt(u(rng), u(rng), 24); break;
    case 1: m.Line(u(rng), u(rng), u(rng), u(rng)); break;
    case 2: m.MoveTo(u(rng), u(rng)); m.DrawTo(u(rng), u(rng)); break;
    default: m.FilledRectangle(u(rng), u(rng), u(rng), u(rng)); break;
    }
  }
  m.SetActiveLayer(2);
  m.SetClassDefault(1);
  m.MarkAt(0.5, 0.5, 24);
  m.SetLayerVisible(2, false);  // hidden layers do not take part
  const int hidden = m.ItemCount() - 1;
  for (int q = 0; q < 200; ++q) {
    const QPointF p(std::uniform_real_distribution<double>(-20, 420)(rng),
                    std::uniform_real_distribution<double>(-20, 320)(rng));
    for (int cls : {-1, 0, 2}) {
      double d = 0;
      const int found = m.NearestItem(p, cls, &d);
      // Full search by the model's own distance: compare distances, not indices (ties).
      double best = 1e300;
      for (int i = 0; i < m.ItemCount(); ++i) {
        const TChartItem &it = m.Item(i);
        if (it.kind == TItemKind::MoveTo || i == hidden || (cls >= 0 && it.classNo != cls)) continue;
        double di;
        const QPointF a = m.DataToPixel(1, it.x1, it.y1), b = m.DataToPixel(1, it.x2, it.y2);
        if (it.kind == TItemKind::Mark) {
          di = std::hypot(p.x() - a.x(), p.y() - a.y());
        } else if (it.kind == TItemKind::FilledRect) {
          const double dx = std::max({std::min(a.x(), b.x()) - p.x(), 0.0, p.x() - std::max(a.x(), b.x())});
          const double dy = std::max({std::min(a.y(), b.y()) - p.y(), 0.0, p.y() - std::max(a.y(), b.y())});
          di = std::hypot(dx, dy);
        } else {
          const double ex = b.x() - a.x(), ey = b.y() - a.y(), l2 = ex * ex + ey * ey;
          const double t = l2 > 0 ? std::clamp(((p.x() - a.x()) * ex + (p.y() - a.y()) * ey) / l2, 0.0, 1.0) : 0;
          di = std::hypot(p.x() - a.x() - t * ex, p.y() - a.y() - t * ey);
        }
        best = std::min(best, di);
      }
      ASSERT_GE(found, 0);
      EXPECT_NE(found, hidden);
      if (cls >= 0) {
        EXPECT_EQ(m.Item(found).classNo, cls);
      }
      EXPECT_NEAR(d, best, 1e-9) << "query " << p.x() << "," << p.y() << " class " << cls;
    }
  }
}

TEST(RChartModel, NearestItemFollowsRangeChangesAndEmptyCharts) {
  TRChartModel m = MakeModel();
  double d = 0;
  EXPECT_EQ(m.NearestItem(QPointF(100, 100), -1, &d), -1);
  EXPECT_EQ(d, -1);
  m.MarkAt(2, 50, 24);  // pixel (113.8, 139.5)
  m.MarkAt(8, 50, 24);  // pixel (305.2, 139.5)
  EXPECT_EQ(m.NearestItem(QPointF(120, 140), -1), 0);
  // Moving the range moves the items under the pointer: the index must follow.
  m.SetRange(1, 6, 0, 16, 100);  // item 1 now at x 113.8
  EXPECT_EQ(m.NearestItem(QPointF(120, 140), -1), 1);
  EXPECT_EQ(m.NearestItem(QPointF(120, 140), 5), -1);  // no item of that class
}

TEST(RChartModel, ClassRemovalAndRecolouring) {
  TRChartModel m = MakeModel();
  for (int cls = 1; cls <= 3; ++cls) {
    m.SetClassDefault(cls);
    for (int tag = 1; tag <= 2; ++tag) {
      m.SetTagDefault(tag);
      m.MarkAt(cls, tag, 24);
      m.Line(0, 0, cls, tag);
    }
  }
  EXPECT_EQ(m.ItemCount(), 12);
  EXPECT_EQ(m.RecolorItems(2, 3, Qt::yellow), 2);
  for (int i = 0; i < m.ItemCount(); ++i) {
    const TChartItem &it = m.Item(i);
    EXPECT_EQ(it.color == QColor(Qt::yellow), it.tag == 2 && it.classNo == 3) << i;
  }
  EXPECT_EQ(m.RecolorItems(1, -1, Qt::red), 6);
  EXPECT_EQ(m.RemoveItemsOfClass(2), 4);
  EXPECT_EQ(m.ItemCount(), 8);
  for (int i = 0; i < m.ItemCount(); ++i) EXPECT_NE(m.Item(i).classNo, 2);
  // The last item's parameters can be read and written.
  m.LastItem().classNo = 1;
  EXPECT_EQ(m.RemoveItemsOfClass(1), 5);
  m.RemoveAllItems();
  EXPECT_THROW(m.LastItem(), std::out_of_range);
}

TEST(RChartModel, LineContinuesFromThePenPosition) {
  TRChartModel m = MakeModel();
  m.MoveTo(1, 2);
  m.DrawTo(3, 4);
  m.DrawTo(5, 6);
  ASSERT_EQ(m.ItemCount(), 3);
  EXPECT_EQ(m.Item(2).x1, 3);
  EXPECT_EQ(m.Item(2).y1, 4);
  EXPECT_EQ(m.Item(2).x2, 5);
}

TEST(RChartModel, TextLabelsAreNumberedOneToThirty) {
  TRChartModel m = MakeModel();
  EXPECT_NO_THROW(m.TextLabel(1));
  EXPECT_NO_THROW(m.TextLabel(30));
  EXPECT_THROW(m.TextLabel(0), std::out_of_range);
  EXPECT_THROW(m.TextLabel(31), std::out_of_range);
  TTextLabel &l = m.TextLabel(5);
  l.caption = QStringLiteral("Брой: 3\nПроцент: 20%");
  l.x = 5;
  l.y = 50;
  l.visible = true;
  const QRect r = m.TextLabelRect(5);
  EXPECT_EQ(r.topLeft(), QPoint(210, 140));  // anchor (209.5, 139.5) rounded half away
  EXPECT_GT(r.height(), QFontMetrics(l.font).height());  // two lines
  l.hAlign = THAlign::Center;
  l.vAlign = TVAlign::Bottom;
  const QRect c = m.TextLabelRect(5);
  EXPECT_NEAR(c.center().x(), 210, 1);
  EXPECT_EQ(c.bottom(), 139);
  EXPECT_EQ(m.TextLabelAt(c.center()), 5);
  l.visible = false;
  EXPECT_EQ(m.TextLabelAt(c.center()), 0);
}

namespace {
void SendMouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}
} // namespace

TEST(RChartMouse, DraggingALabelMovesItsDataPosition) {
  TRChart chart;
  chart.resize(400, 300);
  TRChartModel &m = chart.Model();
  m.SetMargins(50, 20, 30, 40);
  m.SetRange(1, 0, 0, 10, 100);
  m.SetMouseAction(TMouseAction::maDragLabel);
  TTextLabel &l = m.TextLabel(2);
  l.caption = QStringLiteral("Текст");
  l.x = 2;
  l.y = 50;
  l.visible = true;
  int downs = 0, ups = 0;
  chart.OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { ++downs; };
  chart.OnMouseUp = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { ++ups; };
  const QPoint start = m.TextLabelRect(2).center();
  SendMouse(chart, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseMove, start + QPoint(31, 0), Qt::NoButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseMove, start + QPoint(63, -23), Qt::NoButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseButtonRelease, start + QPoint(64, -24), Qt::LeftButton, Qt::NoButton);
  // 64 pixels of 319 across 10 units, 24 of 239 up 100 units.
  EXPECT_NEAR(l.x, 2 + 64 * 10.0 / 319, 1e-9);
  EXPECT_NEAR(l.y, 50 + 24 * 100.0 / 239, 1e-9);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  // A press beside every label drags nothing.
  const double x = l.x;
  SendMouse(chart, QEvent::MouseButtonPress, QPoint(360, 250), Qt::LeftButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseMove, QPoint(300, 200), Qt::NoButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(l.x, x);
}

TEST(RChartMouse, ZoomDragAndUndoAndPan) {
  TRChart chart;
  chart.resize(400, 300);
  TRChartModel &m = chart.Model();
  m.SetMargins(50, 20, 30, 40);
  m.SetRange(1, 0, 0, 10, 100);
  m.SetRange(2, 0, 0, 1, 1);
  m.SetMouseAction(TMouseAction::maZoomDrag);
  // Drag from data (2, 75) to (6, 25) on layer 1.
  const QPoint a = m.DataToPixel(1, 2, 75).toPoint(), b = m.DataToPixel(1, 6, 25).toPoint();
  SendMouse(chart, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
  EXPECT_FALSE(m.RubberBand().isEmpty());
  SendMouse(chart, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(m.RubberBand().isEmpty());
  EXPECT_NEAR(m.Layer(1).xLow, 2, 0.03);
  EXPECT_NEAR(m.Layer(1).xHigh, 6, 0.03);
  EXPECT_NEAR(m.Layer(1).yLow, 25, 0.3);
  EXPECT_NEAR(m.Layer(1).yHigh, 75, 0.3);
  EXPECT_NEAR(m.Layer(2).xLow, 0.2, 0.003);  // every layer zooms to the same pixels
  // A drag to the left restores the ranges.
  SendMouse(chart, QEvent::MouseButtonPress, QPoint(300, 100), Qt::LeftButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseButtonRelease, QPoint(200, 200), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(m.Layer(1).xLow, 0);
  EXPECT_EQ(m.Layer(1).yHigh, 100);
  // Pan: the data under the pointer stays under it.
  m.SetMouseAction(TMouseAction::maPan);
  SendMouse(chart, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseMove, QPoint(120, 90), Qt::NoButton, Qt::LeftButton);
  SendMouse(chart, QEvent::MouseButtonRelease, QPoint(132, 100), Qt::LeftButton, Qt::NoButton);
  const double shift = 32 * 10.0 / 319;  // 32 pixels to the right
  EXPECT_NEAR(m.Layer(1).xLow, -shift, 1e-9);
  EXPECT_NEAR(m.Layer(1).xHigh, 10 - shift, 1e-9);
  EXPECT_NEAR(m.Layer(1).yLow, 0, 1e-9);
}

TEST(RChartMouse, MoveInChartReportsDataCoordinates) {
  TRChart chart;
  chart.resize(400, 300);
  chart.Model().SetMargins(50, 20, 30, 40);
  chart.Model().SetRange(1, 0, 0, 10, 100);
  bool inside = true;
  double x = -1, y = -1;
  chart.OnMouseMoveInChart = [&](bool in, double dx, double dy) {
    inside = in;
    x = dx;
    y = dy;
  };
  SendMouse(chart, QEvent::MouseMove, QPoint(50, 259), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(inside);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 0, 1e-12);
  SendMouse(chart, QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(inside);
}

TEST(RChartModel, ItemsAtMissingValuesAreKeptButNotUsed) {
  TRChartModel m = MakeModel();
  m.MarkAt(1, 10, 24);
  m.MarkAt(MissingValue, 20, 24);
  m.MoveTo(2, 5);
  m.DrawTo(3, MissingValue);
  m.DrawTo(4, 30);
  m.DrawTo(5, 40);
  EXPECT_EQ(m.ItemCount(), 6);
  ASSERT_TRUE(m.AutoRangeX(1, 0));
  ASSERT_TRUE(m.AutoRangeY(1, 0));
  EXPECT_EQ(m.Layer(1).xLow, 1);
  EXPECT_EQ(m.Layer(1).xHigh, 5);
  EXPECT_EQ(m.Layer(1).yLow, 5);
  EXPECT_EQ(m.Layer(1).yHigh, 40);
  // Only the mark at (1, 10) and the segment (4, 30)-(5, 40) can be picked.
  for (int i = 0; i < 50; ++i) {
    const int found = m.NearestItem(QPointF(60 + i * 7, 40 + i * 3), -1);
    EXPECT_TRUE(found == 0 || found == 5) << found;
  }
}
