#include "Rot3D.h"

#include "RChartRender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ox::chart {

TRot3DModel::TRot3DModel() { View.UnitPixels = 245; }

void TRot3DModel::FittedRanges(TView3D &view) const {
  if (Points.empty()) {
    view.RangeXLow = view.RangeYLow = view.RangeZLow = -1;
    view.RangeXHigh = view.RangeYHigh = view.RangeZHigh = 1;
    return;
  }
  auto fit = [this](double TPoint3D::*c, double &low, double &high) {
    low = high = Points.front().p.*c;
    for (const auto &pt : Points) {
      const double v = pt.p.*c;
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (!(high > low)) {
      low -= 0.5;
      high += 0.5;
    }
  };
  fit(&TPoint3D::x, view.RangeXLow, view.RangeXHigh);
  fit(&TPoint3D::y, view.RangeYLow, view.RangeYHigh);
  fit(&TPoint3D::z, view.RangeZLow, view.RangeZHigh);
}

namespace {

TView3D EffectiveView(const TRot3DModel &m) {
  TView3D v = m.View;
  if (m.AutoScale) m.FittedRanges(v);
  return v;
}

// Indices of the points from the farthest to the nearest, with their projections.
std::vector<int> PaintOrder(const TRot3DModel &m, const TView3D &view, std::vector<TProjected> &px) {
  px.resize(m.Points.size());
  for (std::size_t i = 0; i < m.Points.size(); ++i) px[i] = view.Project(m.Points[i].p);
  std::vector<int> order(m.Points.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return px[a].depth < px[b].depth; });
  return order;
}

} // namespace

void TRot3DModel::Render(QPainter &painter, QSize size) const {
  painter.save();
  painter.fillRect(QRect(QPoint(0, 0), size), BackgroundColor);
  const TView3D view = EffectiveView(*this);
  const TBoxLooks box{BoxStyle, CubeFrameColor, HiddenLineColor, WallColor};
  DrawBoxBack(painter, view, box);
  std::vector<TProjected> px;
  for (int i : PaintOrder(*this, view, px)) {
    const auto &pt = Points[i];
    if (!std::isfinite(px[i].pixel.x()) || !std::isfinite(px[i].pixel.y())) continue;
    DrawMark(painter, px[i].pixel, pt.markKind, MarkSize, pt.color, pt.color);
  }
  painter.setBrush(Qt::NoBrush);
  DrawAxes3D(painter, view, AxisX, AxisY, AxisZ);
  DrawBoxFront(painter, view, box);
  if (FrameVisible) {
    painter.setPen(QPen(FrameColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
  }
  painter.restore();
}

int TRot3DModel::PointAt(QPointF p) const {
  const TView3D view = EffectiveView(*this);
  std::vector<TProjected> px;
  const auto order = PaintOrder(*this, view, px);
  const double r = MarkSize / 2.0 + 1;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const QPointF d = px[*it].pixel - p;
    if (std::abs(d.x()) <= r && std::abs(d.y()) <= r) return *it;
  }
  return -1;
}

// ---- TRot3D -------------------------------------------------------------------------------------

TRot3D::TRot3D(QWidget *parent) : TView3DWidget(parent) {
  model_.View.Centre = QPointF(sizeHint().width() / 2.0, sizeHint().height() / 2.0);
}

} // namespace ox::chart
