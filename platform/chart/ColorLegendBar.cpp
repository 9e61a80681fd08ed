#include "ColorLegendBar.h"

#include "RChartModel.h"
#include "RChartRender.h"
#include "TextBoxes.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ox::chart {

TColorLegendBar::TColorLegendBar(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), orientation_(orientation) {
  BuildContourPalette(palette_);
}

void TColorLegendBar::SetRange(double minimum, double maximum) {
  if (!std::isfinite(minimum) || !std::isfinite(maximum)) return;
  if (minimum > maximum) std::swap(minimum, maximum);
  min_ = minimum;
  max_ = maximum;
  update();
}

void TColorLegendBar::SetPalette(const TContourPalette &palette) {
  palette_ = palette;
  update();
}

void TColorLegendBar::SetCaption(const QString &caption) {
  caption_ = caption;
  update();
}

QSize TColorLegendBar::sizeHint() const {
  return orientation_ == Qt::Vertical ? QSize(80, 300) : QSize(300, 60);
}

QRect TColorLegendBar::BarRect() const {
  const int th = QFontMetrics(font()).height();
  if (orientation_ == Qt::Vertical)
    return QRect(5, th + 8, std::min(20, std::max(1, width() / 3)), std::max(1, height() - 2 * th - 16));
  return QRect(10, 4, std::max(1, width() - 20), std::min(20, std::max(1, height() / 3)));
}

void TColorLegendBar::Render(QPainter &p) const {
  p.fillRect(rect(), Qt::white);
  const QRect bar = BarRect();
  const bool vertical = orientation_ == Qt::Vertical;
  const int length = vertical ? bar.height() : bar.width();
  // Band i of 63 covers [i/63, (i+1)/63) of the bar, from the low end.
  for (int i = 1; i <= 63; ++i) {
    const int a = (i - 1) * length / 63, b = i * length / 63;
    QRect band = vertical ? QRect(bar.left(), bar.bottom() - b + 1, bar.width(), b - a)
                          : QRect(bar.left() + a, bar.top(), b - a, bar.height());
    p.fillRect(band, palette_[i]);
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(bar.adjusted(0, 0, -1, -1));
  const QFontMetrics fm(font());
  p.setFont(font());
  if (max_ > min_) {
    const std::vector<double> ticks = TRChartModel::TickValues(min_, max_, false, 3);
    const std::vector<QString> figures = TickTexts(ticks);
    for (size_t i = 0; i < ticks.size(); ++i) {
      const double t = ticks[i];
      const double f = (t - min_) / (max_ - min_);
      const QString &text = figures[i];
      if (vertical) {
        const int y = static_cast<int>(std::lround(bar.bottom() - f * (bar.height() - 1)));
        p.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        DrawChartText(p, QPointF(bar.right() + 6, y + (fm.ascent() - fm.descent()) / 2), text);
      } else {
        const int x = static_cast<int>(std::lround(bar.left() + f * (bar.width() - 1)));
        p.drawLine(x, bar.bottom() + 1, x, bar.bottom() + 4);
        DrawChartText(p, QPointF(x - fm.horizontalAdvance(text) / 2, bar.bottom() + 6 + fm.ascent()), text);
      }
    }
  }
  if (!caption_.isEmpty()) {
    if (vertical) DrawChartText(p, QPointF(bar.left(), fm.ascent() + 2), caption_);
    else DrawChartText(p, QPointF(bar.right() - fm.horizontalAdvance(caption_), height() - fm.descent() - 1), caption_);
  }
}

void TColorLegendBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  Render(p);
}

} // namespace ox::chart
