#include "Rot3D.h"

#include "RChartRender.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ox::chart {

TRot3DModel::TRot3DModel() = default;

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

TRot3D::TRot3D(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_.View.Centre = QPointF(sizeHint().width() / 2.0, sizeHint().height() / 2.0);
}

void TRot3D::SetViewAngles(double angleX, double angleZ) {
  model_.View.AngleX = TView3D::NormalizeAngle(angleX);
  model_.View.AngleZ = TView3D::NormalizeAngle(angleZ);
  Changed();
}

void TRot3D::ResumeRedraw() {
  if (suspended_ > 0 && --suspended_ == 0) update();
}

void TRot3D::Changed() {
  if (suspended_ == 0) update();
}

QImage TRot3D::ToImage(QSize size) const {
  const QSize s = size.isValid() ? size : this->size();
  QImage img(s.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  model_.Render(p, s);
  return img;
}

bool TRot3D::Print(QPrinter &printer, bool blackAndWhite) const {
  return PrintPicture3D(printer, ToImage(), blackAndWhite);
}

void TRot3D::CopyToClipboard() const {
  if (QClipboard *cb = QApplication::clipboard()) cb->setImage(ToImage());
}

bool TRot3D::SaveAsSVG(const QString &fileName, QString *error) const {
  return SaveSvgPicture([this](QPainter &p) { model_.Render(p, size()); }, size(), fileName, error);
}

void TRot3D::paintEvent(QPaintEvent *) {
  QPainter p(this);
  model_.Render(p, size());
}

void TRot3D::mousePressEvent(QMouseEvent *e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    dragging_ = true;
    dragStart_ = pos;
    dragAngleX_ = model_.View.AngleX;
    dragAngleZ_ = model_.View.AngleZ;
  }
  if (OnMouseDown) OnMouseDown(e->button(), e->modifiers(), pos);
}

void TRot3D::mouseMoveEvent(QMouseEvent *e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint d = e->position().toPoint() - dragStart_;
  SetViewAngles(dragAngleX_ + 0.5 * d.y(), dragAngleZ_ + 0.5 * d.x());
}

void TRot3D::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) dragging_ = false;
  if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
}

} // namespace ox::chart
