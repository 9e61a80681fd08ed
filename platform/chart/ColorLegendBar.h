#pragma once
// Colour legend bars of the contour maps: the 63 colours of the contour palette along a vertical
// or a horizontal bar, with the value scale of the colour range beside it.

#include "olibdraw.h"

#include <QWidget>

namespace ox::chart {

class TColorLegendBar : public QWidget {
  Q_OBJECT
public:
  explicit TColorLegendBar(Qt::Orientation orientation, QWidget *parent = nullptr);

  // The colour range; a reversed range is put in order.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return min_; }
  double Maximum() const { return max_; }
  void SetPalette(const TContourPalette &palette);
  void SetCaption(const QString &caption);
  Qt::Orientation Orientation() const { return orientation_; }
  // The rectangle of the colour bands inside the widget.
  QRect BarRect() const;
  // Paints the legend at the widget's size.
  void Render(QPainter &painter) const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  Qt::Orientation orientation_;
  double min_ = 0, max_ = 1;
  TContourPalette palette_;
  QString caption_;
};

class TColorLegendVert : public TColorLegendBar {
  Q_OBJECT
public:
  explicit TColorLegendVert(QWidget *parent = nullptr) : TColorLegendBar(Qt::Vertical, parent) {}
};

class TColorLegendHorz : public TColorLegendBar {
  Q_OBJECT
public:
  explicit TColorLegendHorz(QWidget *parent = nullptr) : TColorLegendBar(Qt::Horizontal, parent) {}
};

} // namespace ox::chart
