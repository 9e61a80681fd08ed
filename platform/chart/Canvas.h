#pragma once
// Drawing canvas of the hand-drawn charts: pen, brush and font state over a QPainter, so that the
// same drawing code paints a widget, a QImage, an SVG file or a printer page.
//
// Coordinates are device pixels of the painter (x to the right, y downwards, origin top left).
// Integer positions address pixels as the image canvases of the charts do: a line from (x1, y1)
// to (x2, y2) covers both end pixels' columns up to, not including, the last one; a rectangle
// from (l, t) to (r, b) covers columns l..r-1 and rows t..b-1 (outline and fill).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <vector>

namespace ox::chart {

// Pen styles; the numeric codes are those stored in chart settings (0..5).
enum class TPenStyle { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4, psClear = 5 };
// Brush styles: solid, clear and the hatches.
enum class TBrushStyle { bsSolid, bsClear, bsCross, bsDiagCross, bsFDiagonal, bsBDiagonal, bsHorizontal, bsVertical };
// Raster modes of the pen and brush: copy paints over; not-xor and not-mask give the selection and
// drag feedback that a second drawing of the same shape takes away (not-xor) or that darkens
// (not-mask). The raster modes apply on raster devices (QImage, widgets); vector devices (SVG,
// printer) draw in copy mode.
enum class TPenMode { pmCopy, pmNotXor, pmNotMask };
// Background mode of text: opaque fills the text's box with the brush colour first.
enum class TBkMode { Opaque, Transparent };

// Font style bits as stored in settings: bold 1, italic 2, underline 4, strike-out 8.
enum TFontStyleBits { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

Qt::PenStyle ToQtPenStyle(TPenStyle style);
Qt::BrushStyle ToQtBrushStyle(TBrushStyle style);

// Pen, brush and font state of a canvas; a value type, so a caller can save and restore it.
struct TCanvasState {
  QColor penColor = Qt::black;
  int penWidth = 1;
  TPenStyle penStyle = TPenStyle::psSolid;
  TPenMode penMode = TPenMode::pmCopy;
  QColor brushColor = Qt::white;
  TBrushStyle brushStyle = TBrushStyle::bsSolid;
  QFont font = QFont(QStringLiteral("Arial"), 10);
  QColor fontColor = Qt::black;
  TBkMode bkMode = TBkMode::Opaque;
};

// A canvas over a painter that the caller owns and keeps active while the canvas is used.
class TCanvas {
public:
  explicit TCanvas(QPainter &painter);

  QPainter &Painter() { return painter_; }
  TCanvasState &State() { return state_; }
  const TCanvasState &State() const { return state_; }
  void SetState(const TCanvasState &state) { state_ = state; }

  // Pen: colour, width in pixels (below 1 is taken as 1), style, raster mode.
  void SetPen(const QColor &color, int width = 1, TPenStyle style = TPenStyle::psSolid);
  void SetPenMode(TPenMode mode) { state_.penMode = mode; }
  // Brush: colour and style (bsClear leaves shapes unfilled).
  void SetBrush(const QColor &color, TBrushStyle style = TBrushStyle::bsSolid);
  // Font by family name, point size, style bits (TFontStyleBits) and colour. Point sizes below 1
  // are taken as 1. "Arial" resolves to a metric-compatible family where Arial is missing.
  void SetFont(const QString &name, int size, int style = 0, const QColor &color = Qt::black);
  void SetFont(const QFont &font, const QColor &color);
  void SetBkMode(TBkMode mode) { state_.bkMode = mode; }

  // Text metrics of the current font, in pixels.
  int TextWidth(const QString &text) const;
  int TextHeight(const QString &text) const;

  // Text with its top-left corner at (x, y); opaque mode first fills the text box with the brush
  // colour. Multi-line texts are not split here.
  void TextOut(int x, int y, const QString &text);
  // Text turned by angle degrees counter-clockwise about (x, y), the top-left corner of the text
  // before turning (90 writes upwards, as vertical axis captions are written).
  void TextOutAngle(int x, int y, const QString &text, int angleDegrees);

  void MoveTo(int x, int y) { penPos_ = QPoint(x, y); }
  // Line from the pen position to (x, y); the pen position becomes (x, y).
  void LineTo(int x, int y);
  void Line(int x1, int y1, int x2, int y2);
  // Outline in the pen, filled with the brush.
  void Rectangle(int left, int top, int right, int bottom);
  void FillRect(const QRect &rect);  // brush only, no outline
  void Ellipse(int left, int top, int right, int bottom);
  void Polygon(const QPolygon &points);
  void Polyline(const QPolygon &points);
  QPoint PenPos() const { return penPos_; }

private:
  void Apply(bool withBrush);
  QPainter &painter_;
  TCanvasState state_;
  QPoint penPos_;
};

// A bitmap sized to a control: returns image unchanged when it already has that size, else a new
// white image of width x height (at least 1 x 1) in the format that the raster modes need.
QImage SizeBitmapToControl(const QImage &image, int width, int height);

// The page rectangle into which a picture of pictureWidth x pictureHeight pixels is stretched
// when printed: one inch margins at left, top and right (dpiX, dpiY pixels per inch of the page);
// the height follows the picture's aspect ratio: bottom = Trunc(pageHeight * pictureHeight /
// pictureWidth) - dpiY. An empty picture gives an empty rectangle.
QRect StretchPrintRect(int pageWidth, int pageHeight, int dpiX, int dpiY, int pictureWidth,
                       int pictureHeight);
// Draws picture stretched into StretchPrintRect of the painter's device (a printer page, a PDF
// writer). Returns false when the painter is not active or the picture is empty.
bool StretchPrintPicture(QPainter &painter, const QImage &picture);

} // namespace ox::chart
