#include "NumLab.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <QPainter>

namespace ox::chart {

TNumLab::TNumLab(QWidget *parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void TNumLab::SetValue(double value) {
  value_ = value;
  update();
}

void TNumLab::SetFormat(const QString &pattern) {
  format_ = pattern;
  update();
}

void TNumLab::SetLeftText(const QString &t) {
  left_ = t;
  update();
}

void TNumLab::SetRightText(const QString &t) {
  right_ = t;
  update();
}

void TNumLab::SetColors(const QColor &background, const QColor &text) {
  background_ = background;
  text_ = text;
  update();
}

QString TNumLab::Text() const {
  QString number;
  if (!IsMissing(value_)) {
    try {
      number = QString::fromStdString(vcl::Format(format_.toStdString(), value_));
    } catch (const vcl::EConvertError &) {
      number = QStringLiteral("?");
    }
  }
  return left_ + number + right_;
}

QSize TNumLab::sizeHint() const {
  return QSize(fontMetrics().horizontalAdvance(Text()) + 12, fontMetrics().height() + 8);
}

void TNumLab::paintEvent(QPaintEvent *e) {
  {
    QPainter p(this);
    p.fillRect(contentsRect(), background_);
    p.setPen(text_);
    p.drawText(contentsRect().adjusted(3, 0, -3, 0), static_cast<int>(alignment_), Text());
  }
  QFrame::paintEvent(e);
}

} // namespace ox::chart
