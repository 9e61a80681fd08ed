/*
 * Draws chart graphics through a QPainter while keeping its own pen, brush and font. The setters
 * only store values in state_; each drawing call hands the painter what it needs just before it
 * draws, so pen or brush settings made directly on the painter do not carry into shapes. Lines and
 * shapes go through Apply, while text and plain fills set up the painter themselves. The free
 * functions at the end size a bitmap and fit a picture onto a printed page.
 */
#include "Canvas.h"

#include "TextBoxes.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>

namespace ox::chart {

Qt::PenStyle ToQtPenStyle(TPenStyle style) {
  switch (style) {
  case TPenStyle::psSolid: return Qt::SolidLine;
  case TPenStyle::psDash: return Qt::DashLine;
  case TPenStyle::psDot: return Qt::DotLine;
  case TPenStyle::psDashDot: return Qt::DashDotLine;
  case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
  case TPenStyle::psClear: return Qt::NoPen;
  }
  // Reached only by a value outside the listed styles, which then draws solid.
  return Qt::SolidLine;
}

Qt::BrushStyle ToQtBrushStyle(TBrushStyle style) {
  switch (style) {
  case TBrushStyle::bsSolid: return Qt::SolidPattern;
  case TBrushStyle::bsClear: return Qt::NoBrush;
  case TBrushStyle::bsCross: return Qt::CrossPattern;
  case TBrushStyle::bsDiagCross: return Qt::DiagCrossPattern;
  case TBrushStyle::bsFDiagonal: return Qt::FDiagPattern;
  case TBrushStyle::bsBDiagonal: return Qt::BDiagPattern;
  case TBrushStyle::bsHorizontal: return Qt::HorPattern;
  case TBrushStyle::bsVertical: return Qt::VerPattern;
  }
  return Qt::SolidPattern;
}

// The painter is held by reference, so it must outlive the canvas.
TCanvas::TCanvas(QPainter &painter) : painter_(painter) {}

void TCanvas::SetPen(const QColor &color, int width, TPenStyle style) {
  state_.penColor = color;
  // Qt takes width 0 as a cosmetic pen that ignores scaling; the floor of 1 keeps the line subject
  // to the painter's transformation.
  state_.penWidth = std::max(1, width);
  state_.penStyle = style;
}

void TCanvas::SetBrush(const QColor &color, TBrushStyle style) {
  state_.brushColor = color;
  state_.brushStyle = style;
}

void TCanvas::SetFont(const QString &name, int size, int style, const QColor &color) {
  // The match is case-sensitive, and the QFont overload below makes no such substitution.
  QFont f(name == QLatin1String("Arial") ? QStringLiteral("Liberation Sans") : name);
  f.setPointSize(std::max(1, size));
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  state_.font = f;
  state_.fontColor = color;
}

void TCanvas::SetFont(const QFont &font, const QColor &color) {
  state_.font = font;
  state_.fontColor = color;
}

int TCanvas::TextWidth(const QString &text) const {
  // Measuring against the painter's device makes the width follow that device's resolution, as the
  // drawing does.
  return QFontMetrics(state_.font, painter_.device()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &text) const {
  (void)text;
  // The height comes from the font alone, so an empty text still measures one line.
  return QFontMetrics(state_.font, painter_.device()).height();
}

namespace {
// Raster modes are applied only where the paint engine supports them.
QPainter::CompositionMode CompositionFor(QPainter &painter, TPenMode mode) {
  if (mode == TPenMode::pmCopy || !painter.paintEngine() ||
      !painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
    return QPainter::CompositionMode_SourceOver;
  // With pmNotXor, drawing the same thing twice restores the pixels: source 0x00 over 0xF0 gives
  // 0x0F, then 0xF0 again. Every mode other than pmCopy and pmNotXor takes the second operation.
  return mode == TPenMode::pmNotXor ? QPainter::RasterOp_NotSourceXorDestination
                                    : QPainter::RasterOp_NotSourceOrNotDestination;
}
} // namespace

void TCanvas::Apply(bool withBrush) {
  QPen pen(state_.penColor);
  pen.setWidth(state_.penWidth);
  pen.setStyle(ToQtPenStyle(state_.penStyle));
  // Qt's default square cap would run half the pen width past each end of a line.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  painter_.setPen(pen);
  if (withBrush)
    painter_.setBrush(QBrush(state_.brushColor, ToQtBrushStyle(state_.brushStyle)));
  else
    painter_.setBrush(Qt::NoBrush);
  painter_.setCompositionMode(CompositionFor(painter_, state_.penMode));
}

void TCanvas::TextOut(int x, int y, const QString &text) {
  // A raster mode left on the painter by an earlier shape would otherwise affect the text.
  painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter_.setFont(state_.font);
  QFontMetrics fm(state_.font, painter_.device());
  if (state_.bkMode == TBkMode::Opaque)
    painter_.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), state_.brushColor);
  painter_.setPen(state_.fontColor);
  // y is the top of the text, but drawing starts from the baseline: y = 100 with an ascent of 12
  // gives 112.
  DrawChartText(painter_, QPointF(x, y + fm.ascent()), text);
}

void TCanvas::TextOutAngle(int x, int y, const QString &text, int angleDegrees) {
  painter_.save();
  painter_.translate(x, y);
  // Qt turns clockwise for positive angles, so the negation makes 90 read upwards. The origin was
  // moved first, which makes (x, y) the pivot.
  painter_.rotate(-angleDegrees);
  painter_.setFont(state_.font);
  QFontMetrics fm(state_.font, painter_.device());
  if (state_.bkMode == TBkMode::Opaque)
    painter_.fillRect(QRect(0, 0, fm.horizontalAdvance(text), fm.height()), state_.brushColor);
  painter_.setPen(state_.fontColor);
  DrawChartText(painter_, QPointF(0, fm.ascent()), text);
  painter_.restore();
}

void TCanvas::LineTo(int x, int y) {
  Line(penPos_.x(), penPos_.y(), x, y);
  // Moving the pen position after drawing lets successive calls chain; Line itself leaves it
  // alone.
  penPos_ = QPoint(x, y);
}

void TCanvas::Line(int x1, int y1, int x2, int y2) {
  Apply(false);
  painter_.drawLine(x1, y1, x2, y2);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Apply(true);
  // QPainter's outline of a w x h rectangle covers w + 1 columns; the canvas covers w.
  painter_.drawRect(QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1)));
}

void TCanvas::FillRect(const QRect &rect) {
  painter_.setCompositionMode(CompositionFor(painter_, state_.penMode));
  painter_.fillRect(rect.normalized(), QBrush(state_.brushColor, ToQtBrushStyle(state_.brushStyle)));
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Apply(true);
  // Right and bottom are exclusive: 10 to 20 gives a width of 9, whose one-pixel outline covers
  // columns 10 to 19.
  painter_.drawEllipse(QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1)));
}

void TCanvas::Polygon(const QPolygon &points) {
  Apply(true);
  painter_.drawPolygon(points);
}

void TCanvas::Polyline(const QPolygon &points) {
  Apply(false);
  painter_.drawPolyline(points);
}

QImage SizeBitmapToControl(const QImage &image, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Only an image already of this size keeps its pixels; otherwise the result is a blank white
  // bitmap.
  if (image.width() == width && image.height() == height) return image;
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(Qt::white);
  return out;
}

QRect StretchPrintRect(int pageWidth, int pageHeight, int dpiX, int dpiY, int pictureWidth,
                       int pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return {};
  // One dot-per-inch count is one inch, left free on each side.
  const int left = dpiX, top = dpiY;
  const int maxWidth = pageWidth - 2 * dpiX, maxHeight = pageHeight - 2 * dpiY;
  if (maxWidth <= 0 || maxHeight <= 0) return {};
  // The picture keeps its proportions: full width between the margins, or less when a tall
  // picture would run past the bottom margin.
  double w = maxWidth;
  double h = w * pictureHeight / pictureWidth;
  // With 1880 x 2908 available, a 400 x 800 picture first gets height 3760, so it is cut to 2908
  // and the width becomes 1454.
  if (h > maxHeight) {
    h = maxHeight;
    w = h * pictureWidth / pictureHeight;
  }
  return QRect(left, top, static_cast<int>(w), static_cast<int>(h));
}

bool StretchPrintPicture(QPainter &painter, const QImage &picture) {
  if (!painter.isActive() || picture.isNull() || !painter.device()) return false;
  QPaintDevice *dev = painter.device();
  const QRect target = StretchPrintRect(dev->width(), dev->height(), dev->logicalDpiX(),
                                        dev->logicalDpiY(), picture.width(), picture.height());
  // A very flat or narrow picture can truncate to a zero side, and then nothing is drawn.
  if (target.isEmpty()) return false;
  painter.drawImage(target, picture);
  return true;
}

} // namespace ox::chart
