#include "Plot3D.h"

#include "oxmat.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ox::chart {

// ---- TPlot3DModel -------------------------------------------------------------------------------

TPlot3DModel::TPlot3DModel() = default;

void TPlot3DModel::SetGridSize(int nx, int ny) {
  nx_ = std::max(0, nx);
  ny_ = std::max(0, ny);
  z_.assign(static_cast<std::size_t>(nx_) * ny_, 0.0);
}

double TPlot3DModel::Node(int ix, int iy) const {
  if (ix < 0 || iy < 0 || ix >= nx_ || iy >= ny_) return MissingValue;
  return z_[static_cast<std::size_t>(ix) * ny_ + iy];
}

void TPlot3DModel::SetNode(int ix, int iy, double v) {
  if (ix < 0 || iy < 0 || ix >= nx_ || iy >= ny_) return;
  z_[static_cast<std::size_t>(ix) * ny_ + iy] = v;
}

void TPlot3DModel::CopyFrom(const std::vector<std::vector<double>> &m, int rowOffset, int colOffset) {
  for (int ix = 0; ix < nx_; ++ix) {
    const long r = long(ix) + rowOffset;
    if (r < 0 || r >= long(m.size())) continue;
    const auto &row = m[r];
    for (int iy = 0; iy < ny_; ++iy) {
      const long c = long(iy) + colOffset;
      if (c >= 0 && c < long(row.size())) z_[static_cast<std::size_t>(ix) * ny_ + iy] = row[c];
    }
  }
}

namespace {
// Position of node i of n along [low, high]: the range spans nodes 0..n-2 (see the header).
double NodePos(int i, int n, double low, double high) {
  if (n < 3) return n == 2 && i == 1 ? high : low;
  return low + i * (high - low) / (n - 2);
}
} // namespace

double TPlot3DModel::NodeX(int ix) const { return NodePos(ix, nx_, View.RangeXLow, View.RangeXHigh); }
double TPlot3DModel::NodeY(int iy) const { return NodePos(iy, ny_, View.RangeYLow, View.RangeYHigh); }

void TPlot3DModel::ResetView(QSize size) {
  View.Centre = QPointF(size.width() / 2.0, size.height() / 2.0);
  View.ScaleX = View.ScaleY = View.ScaleZ = 1;
  View.AngleX = 66;
  View.AngleZ = 135;
  View.Magnification = 1;
}

QColor TPlot3DModel::CodedColor(double v) const {
  const double span = View.RangeZHigh - View.RangeZLow;
  double t = span > 0 ? (v - View.RangeZLow) / span : 0.5;
  if (!std::isfinite(t)) t = 0.5;
  t = std::clamp(t, 0.0, 1.0);
  auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
  return QColor(mix(ColorLow.red(), ColorHigh.red()), mix(ColorLow.green(), ColorHigh.green()),
                mix(ColorLow.blue(), ColorHigh.blue()));
}

void TPlot3DModel::Project(std::vector<TProjected> &out) const {
  out.resize(z_.size());
  // The projection is affine: node pixels come from the unit-cube coordinates by one product.
  const double az = View.AngleZ * std::numbers::pi / 180, ax = View.AngleX * std::numbers::pi / 180;
  const double ca = std::cos(az), sa = std::sin(az), cx = std::cos(ax), sx = std::sin(ax);
  const double k = View.Magnification * View.UnitPixels;
  std::vector<double> ux(nx_), uy(ny_);
  for (int i = 0; i < nx_; ++i) ux[i] = View.ToCube({NodeX(i), 0, 0}).x;
  for (int j = 0; j < ny_; ++j) uy[j] = View.ToCube({0, NodeY(j), 0}).y;
  for (int i = 0; i < nx_; ++i) {
    for (int j = 0; j < ny_; ++j) {
      const std::size_t n = static_cast<std::size_t>(i) * ny_ + j;
      const double v = z_[n];
      const double uz = IsMissing(v) ? 0.0 : View.ToCube({0, 0, v}).z;
      const double x1 = ux[i] * ca - uy[j] * sa;
      const double y1 = ux[i] * sa + uy[j] * ca;
      const double y2 = y1 * cx + uz * sx;
      // Far-off pixels are clamped so that no coordinate overflows the paint engine.
      out[n].pixel = QPointF(std::clamp(View.Centre.x() + k * x1, -1e6, 1e6),
                             std::clamp(View.Centre.y() - k * y2, -1e6, 1e6));
      out[n].depth = -y1 * sx + uz * cx;
    }
  }
}

bool TPlot3DModel::CellDrawable(int cx, int cy) const {
  return !IsMissing(Node(cx - 1, cy - 1)) && !IsMissing(Node(cx, cy - 1)) && !IsMissing(Node(cx, cy)) &&
         !IsMissing(Node(cx - 1, cy));
}

void TPlot3DModel::Render(QPainter &painter, QSize size) const {
  painter.save();
  painter.fillRect(QRect(QPoint(0, 0), size), BackgroundColor);
  const TBoxLooks box{BoxStyle, CubeFrameColor, HiddenLineColor, WallColor};
  DrawBoxBack(painter, View, box);

  if (nx_ >= 2 && ny_ >= 2) {
    std::vector<TProjected> px;
    Project(px);
    std::vector<TCellOrder> order;
    order.reserve(static_cast<std::size_t>(nx_ - 1) * (ny_ - 1));
    for (int cx = 1; cx < nx_; ++cx)
      for (int cy = 1; cy < ny_; ++cy) {
        if (!CellDrawable(cx, cy)) continue;
        const std::size_t a = static_cast<std::size_t>(cx - 1) * ny_ + (cy - 1);
        const double d = px[a].depth + px[a + ny_].depth + px[a + ny_ + 1].depth + px[a + 1].depth;
        order.push_back({float(d), (cx - 1) * (ny_ - 1) + (cy - 1)});
      }
    std::stable_sort(order.begin(), order.end(),
                     [](const TCellOrder &l, const TCellOrder &r) { return l.depth < r.depth; });

    TCanvas canvas(painter);
    const QPen meshPen = MeshVisible ? QPen(MeshColor, 0) : QPen(Qt::NoPen);
    std::array<QPointF, 4> corners;
    for (const TCellOrder &o : order) {
      const int cx = o.index / (ny_ - 1) + 1, cy = o.index % (ny_ - 1) + 1;
      const std::size_t a = static_cast<std::size_t>(cx - 1) * ny_ + (cy - 1);
      corners = {px[a].pixel, px[a + ny_].pixel, px[a + ny_ + 1].pixel, px[a + 1].pixel};
      QColor color = CodedColor(z_[a]);
      if (OnBeforeRenderPolygon) {
        bool skip = false;
        OnBeforeRenderPolygon(canvas, skip, cx, cy, corners, color);
        if (skip) continue;
      }
      painter.setPen(meshPen);
      painter.setBrush(color);
      painter.drawPolygon(corners.data(), 4);
    }
  }

  painter.setBrush(Qt::NoBrush);
  DrawAxes3D(painter, View, AxisX, AxisY, AxisZ);
  DrawBoxFront(painter, View, box);
  if (OnAfterRender) {
    TCanvas canvas(painter);
    OnAfterRender(canvas);
  }
  painter.restore();
}

bool TPlot3DModel::CellAt(QPointF p, int &cx, int &cy) const {
  cx = cy = 0;
  if (nx_ < 2 || ny_ < 2) return false;
  std::vector<TProjected> px;
  Project(px);
  double bestDepth = 0;
  bool found = false;
  for (int i = 1; i < nx_; ++i)
    for (int j = 1; j < ny_; ++j) {
      if (!CellDrawable(i, j)) continue;
      const std::size_t a = static_cast<std::size_t>(i - 1) * ny_ + (j - 1);
      const QPointF q[4] = {px[a].pixel, px[a + ny_].pixel, px[a + ny_ + 1].pixel, px[a + 1].pixel};
      const double l = std::min({q[0].x(), q[1].x(), q[2].x(), q[3].x()});
      const double r = std::max({q[0].x(), q[1].x(), q[2].x(), q[3].x()});
      const double t = std::min({q[0].y(), q[1].y(), q[2].y(), q[3].y()});
      const double b = std::max({q[0].y(), q[1].y(), q[2].y(), q[3].y()});
      if (p.x() < l || p.x() > r || p.y() < t || p.y() > b) continue;
      if (!QPolygonF({q[0], q[1], q[2], q[3]}).containsPoint(p, Qt::WindingFill)) continue;
      const double d = px[a].depth + px[a + ny_].depth + px[a + ny_ + 1].depth + px[a + 1].depth;
      if (!found || d > bestDepth) {
        found = true;
        bestDepth = d;
        cx = i;
        cy = j;
      }
    }
  return found;
}

// ---- TPlot3D ------------------------------------------------------------------------------------

TPlot3D::TPlot3D(QWidget *parent) : TView3DWidget(parent) { model_.ResetView(sizeHint()); }

void TPlot3D::SetScaleFactors(double sx, double sy, double sz) {
  model_.View.ScaleX = sx;
  model_.View.ScaleY = sy;
  model_.View.ScaleZ = sz;
  Changed();
}

void TPlot3D::PointerMoved(QMouseEvent *e) {
  if (!OnMouseMoveOverPlot) return;
  int cx = 0, cy = 0;
  const bool over = model_.CellAt(e->position(), cx, cy);
  OnMouseMoveOverPlot(over, e->modifiers(), cx, cy);
}

} // namespace ox::chart
