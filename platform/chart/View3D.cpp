#include "View3D.h"

#include "RChartRender.h"
#include "TextBoxes.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ox::chart {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// The twelve edges of the box as corner pairs, and the six walls as corner quadruples.
constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                               {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr int kWalls[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};

double MapAxis(double v, double low, double high) {
  const double span = high - low;
  if (!(std::abs(span) > 0) || !std::isfinite(span)) return 0;
  return (v - low) / span - 0.5;
}

bool HasCorner(const int *corners, int n, int c) {
  for (int i = 0; i < n; ++i)
    if (corners[i] == c) return true;
  return false;
}

QPointF Px(const TView3D &view, const TPoint3D &c) { return view.ProjectCube(c).pixel; }

} // namespace

double TView3D::NormalizeAngle(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  return a;
}

TPoint3D TView3D::ToCube(const TPoint3D &p) const {
  return {MapAxis(p.x, RangeXLow, RangeXHigh) * ScaleX, MapAxis(p.y, RangeYLow, RangeYHigh) * ScaleY,
          MapAxis(p.z, RangeZLow, RangeZHigh) * ScaleZ};
}

TProjected TView3D::ProjectCube(const TPoint3D &c) const {
  const double az = AngleZ * kDeg, ax = AngleX * kDeg;
  const double x1 = c.x * std::cos(az) - c.y * std::sin(az);
  const double y1 = c.x * std::sin(az) + c.y * std::cos(az);
  const double y2 = y1 * std::cos(ax) + c.z * std::sin(ax);
  const double z2 = -y1 * std::sin(ax) + c.z * std::cos(ax);
  const double k = Magnification * UnitPixels;
  return {QPointF(Centre.x() + k * x1, Centre.y() - k * y2), z2};
}

std::array<TPoint3D, 8> TView3D::BoxCorners() const {
  std::array<TPoint3D, 8> c;
  for (int k = 0; k < 8; ++k)
    c[k] = {((k & 1) ? 0.5 : -0.5) * ScaleX, ((k & 2) ? 0.5 : -0.5) * ScaleY, ((k & 4) ? 0.5 : -0.5) * ScaleZ};
  return c;
}

int TView3D::FarthestCorner() const {
  const auto c = BoxCorners();
  int best = 0;
  double bestDepth = ProjectCube(c[0]).depth;
  for (int k = 1; k < 8; ++k) {
    const double d = ProjectCube(c[k]).depth;
    if (d < bestDepth - 1e-12) {
      bestDepth = d;
      best = k;
    }
  }
  return best;
}

void DrawBoxBack(QPainter &painter, const TView3D &view, const TBoxLooks &looks) {
  if (looks.style == TBoxStyle::None) return;
  const auto c = view.BoxCorners();
  const int far = view.FarthestCorner();
  painter.save();
  if (looks.style == TBoxStyle::Faces) {
    painter.setPen(QPen(looks.frame, 1));
    painter.setBrush(looks.wall);
    for (const auto &w : kWalls) {
      if (!HasCorner(w, 4, far)) continue;
      QPolygonF poly;
      for (int i = 0; i < 4; ++i) poly << Px(view, c[w[i]]);
      painter.drawPolygon(poly);
    }
  } else {
    painter.setPen(QPen(looks.hidden, 1));
    for (const auto &e : kEdges)
      if (e[0] == far || e[1] == far) painter.drawLine(Px(view, c[e[0]]), Px(view, c[e[1]]));
  }
  painter.restore();
}

void DrawBoxFront(QPainter &painter, const TView3D &view, const TBoxLooks &looks) {
  if (looks.style == TBoxStyle::None) return;
  const auto c = view.BoxCorners();
  const int far = view.FarthestCorner();
  painter.save();
  painter.setPen(QPen(looks.style == TBoxStyle::Faces ? looks.hidden : looks.frame, 1));
  for (const auto &e : kEdges)
    if (e[0] != far && e[1] != far) painter.drawLine(Px(view, c[e[0]]), Px(view, c[e[1]]));
  painter.restore();
}

namespace {

// A text centred at c unless its box meets one already written (the axes share the box's corners,
// where their end figures would fall on each other): then it moves outwards along out, and is
// left out when it finds no free place within two lines of text.
void WriteApart(QPainter &painter, QPointF c, const QPointF &out, const QSizeF &size, const QString &text,
                std::vector<QRectF> &written) {
  for (double shift = 0; shift <= 2 * size.height(); shift += 3) {
    const QPointF at = c + out * shift;
    const QRectF box(at.x() - size.width() / 2, at.y() - size.height() / 2, size.width(), size.height());
    if (std::any_of(written.begin(), written.end(), [&](const QRectF &w) { return w.intersects(box); })) continue;
    DrawChartText(painter, box, Qt::AlignCenter, text);
    written.push_back(box);
    return;
  }
}

// One axis along the edge from corner a to corner b (unit-cube points), values low..high.
void DrawOneAxis(QPainter &painter, const TView3D &view, const TAxis3D &axis, const TPoint3D &a,
                 const TPoint3D &b, double low, double high, std::vector<QRectF> &written) {
  const QPointF pa = Px(view, a), pb = Px(view, b);
  const QPointF mid = (pa + pb) / 2;
  QPointF out = mid - view.Centre;  // away from the box's centre on the screen
  double len = std::hypot(out.x(), out.y());
  if (len < 1e-9) {
    out = QPointF(0, 1);
    len = 1;
  }
  out /= len;
  painter.setPen(QPen(axis.Color, 1));
  painter.drawLine(pa, pb);
  const QFontMetricsF fm(painter.font());
  constexpr int kIntervals = 5;
  std::vector<double> values;
  for (int i = 0; i <= kIntervals; ++i) values.push_back(low + (high - low) * (double(i) / kIntervals));
  const std::vector<QString> figures = TickTexts(values);
  for (int i = 0; i <= kIntervals; ++i) {
    const double t = double(i) / kIntervals;
    const QPointF p = pa + (pb - pa) * t;
    painter.drawLine(p, p + out * 5);
    const QString &text = figures[static_cast<size_t>(i)];
    const QSizeF ts = fm.size(Qt::TextSingleLine, text);
    const QPointF c = p + out * (9 + ts.width() / 2 * std::abs(out.x()) + ts.height() / 2 * std::abs(out.y()));
    WriteApart(painter, c, out, ts, text, written);
  }
  if (!axis.Caption.isEmpty()) {
    QFont bold = painter.font();
    bold.setBold(true);
    const QSizeF ts = QFontMetricsF(bold).size(Qt::TextSingleLine, axis.Caption);
    const QPointF c = mid + out * (34 + ts.width() / 2 * std::abs(out.x()));
    painter.save();
    painter.setFont(bold);
    WriteApart(painter, c, out, ts, axis.Caption, written);
    painter.restore();
  }
}

} // namespace

void DrawAxes3D(QPainter &painter, const TView3D &view, const TAxis3D &x, const TAxis3D &y,
                const TAxis3D &z) {
  const auto c = view.BoxCorners();
  auto depth = [&](int k) { return view.ProjectCube(c[k]).depth; };
  painter.save();
  painter.setBrush(Qt::NoBrush);
  std::vector<QRectF> written;
  // X along a bottom edge (Y low or high): the one nearer the viewer; Y likewise.
  if (x.Visible) {
    const int e = depth(0) + depth(1) >= depth(2) + depth(3) ? 0 : 2;
    DrawOneAxis(painter, view, x, c[e], c[e + 1], view.RangeXLow, view.RangeXHigh, written);
  }
  if (y.Visible) {
    const int e = depth(0) + depth(2) >= depth(1) + depth(3) ? 0 : 1;
    DrawOneAxis(painter, view, y, c[e], c[e + 2], view.RangeYLow, view.RangeYHigh, written);
  }
  // Z on the vertical edge that is leftmost on the screen, never the hidden one.
  if (z.Visible) {
    const int far = view.FarthestCorner() & 3;
    int best = -1;
    double bestX = 0;
    for (int k = 0; k < 4; ++k) {
      if (k == far) continue;
      const double px = Px(view, c[k]).x();
      if (best < 0 || px < bestX - 1e-9) {
        best = k;
        bestX = px;
      }
    }
    DrawOneAxis(painter, view, z, c[best], c[best + 4], view.RangeZLow, view.RangeZHigh, written);
  }
  painter.restore();
}

} // namespace ox::chart
