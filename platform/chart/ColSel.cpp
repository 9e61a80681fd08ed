#include "ColSel.h"

#include "olibdraw.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace ox::chart {

TColSel::TColSel(QWidget *parent) : QWidget(parent) { setCursor(Qt::PointingHandCursor); }

void TColSel::SetSelColor(const QColor &color) {
  if (!color.isValid() || color == color_) return;
  color_ = color;
  update();
  if (OnChange) OnChange(color_);
  emit Change(color_);
}

QString TColSel::ColorName() const {
  for (const TColorName &e : ColorTable())
    if (QColor(e.r, e.g, e.b) == color_) return QString::fromUtf8(e.name);
  return {};
}

void TColSel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(Qt::black);
  p.setBrush(color_);
  p.drawRect(rect().adjusted(2, 2, -3, -3));
}

bool TColSel::AskColor(QColor &color) {
  const QColor c = QColorDialog::getColor(color_, this);
  if (!c.isValid()) return false;
  color = c;
  return true;
}

void TColSel::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
  QColor c;
  if (AskColor(c)) SetSelColor(c);
}

} // namespace ox::chart
