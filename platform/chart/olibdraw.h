#pragma once
// Shared drawing and formatting routines of the charts and their settings: point markers on a
// canvas, the style vocabularies that chart settings name, the 63-colour contour scale with its
// legends, rotated text, colour and font-style conversion for the ini file, and the number
// formatter that falls back to the general format where a fixed format would mislead.
// Plain routines without state; the vocabularies are constant tables.

#include "Canvas.h"

#include "SysUtils.h"
#include "outil.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace ox::chart {

class TRChart;

// ---- Colour and font style for the ini file -----------------------------------------------------

// The font's style as bits: bold 1, italic 2, underline 4, strike-out 8.
int FontStyleToInt(const QFont &font);
// Sets the style of font from the bits (the inverse of FontStyleToInt).
void IntToFontStyle(int style, QFont &font);
// Six upper-case hexadecimal digits: red, green, blue ("FF0000" for red).
std::string ColorToHexText(const QColor &color);
// The inverse: characters 1-2, 3-4 and 5-6 read as hexadecimal red, green and blue. A text that
// is shorter or holds other characters gives black with *ok false.
QColor HexTextToColor(std::string_view text, bool *ok = nullptr);

// ---- Markers on a canvas ------------------------------------------------------------------------

// One marker centred at (x, y), size pixels wide, with a solid pen of penColor (the canvas pen's
// width is kept) and a solid brush of brushColor: type 1 or 6 circle, 2 or 7 triangle up,
// 3 or 8 square, 4 or 9 triangle down, 5 or 10 star (both triangles); other types draw nothing.
// Every corner is truncated towards zero to a whole pixel.
void DrawMarker(TCanvas &canvas, int type, const QColor &penColor, const QColor &brushColor, int x,
                int y, int size);
void DrawMarker(QImage &image, int type, const QColor &penColor, const QColor &brushColor, int x,
                int y, int size);
// The single shapes, in the canvas's current pen and brush.
void DrawCircleMarker(TCanvas &canvas, int x, int y, int size);
void DrawTriangleUp(TCanvas &canvas, int x, int y, int size);
void DrawTriangleDown(TCanvas &canvas, int x, int y, int size);
void DrawSquareMarker(TCanvas &canvas, int x, int y, int size);
void DrawStarMarker(TCanvas &canvas, int x, int y, int size);

// ---- Style vocabularies -------------------------------------------------------------------------

struct TLineStyleName {
  const char *name;
  int code;  // TPenStyle code
};
struct TMarkerName {
  const char *name;
  int code;  // chart mark kind
};
struct TColorName {
  const char *name;
  int r, g, b;
};
// The tables hold their lists four times over so that series k (from 1) takes entry k: line
// styles 21 entries (the five styles four times, then "без линия"), markers 76 (19 four times),
// colours 72 (18 four times).
std::span<const TLineStyleName> LineStyleTable();
std::span<const TMarkerName> MarkerTable();
std::span<const TColorName> ColorTable();
// Name lookups (first match): line style and marker names compared with Latin letters
// lower-cased only; colour names with Cyrillic and Latin letters lower-cased. Unknown names give
// 0 (solid), 1 and black.
int LineStyleByName(const QString &name);
int MarkerByName(const QString &name);
QColor ColorByName(const QString &name);

// ---- Contour palette ----------------------------------------------------------------------------

// Entries 1..64 (entry 0 is unused and black): the 63 colours of the scale from dark blue through
// cyan, green and yellow to dark red, and entry 64, the darkest red.
using TContourPalette = std::array<QColor, 65>;
void BuildContourPalette(TContourPalette &palette);
// The palette colour of v on [minimum, maximum]: entry 1 when the range is empty; white when v
// lies more than 1e-7 outside the range or is not a finite number; otherwise entry k + 1 with
// k = floor((v - minimum) / (maximum - minimum) * 62) limited to 0..62.
QColor PaletteColor(const TContourPalette &palette, double minimum, double maximum, double v);

// A vertical colour legend on the canvas's device of width W and height H: x0 = W - rightOffset,
// h = H - bottomMargin - topMargin, y0 = H - bottomMargin. Ticks from NiceScale over
// [minimum, maximum] with labels "%5.5g" right of the bar; then the 63 bands, band 1 directly
// below y0, each h/63 high, moving up.
void DrawColorLegend(TCanvas &canvas, int bottomMargin, int topMargin, int rightOffset, int barWidth,
                     double minimum, double maximum, const TContourPalette &palette);
// Fill a chart with the colour scale along its X (Horz) or Y (Vert) range of layer 1: the chart
// is cleared, its scale numbers switched on, and 63 lines 23 pixels wide drawn across the other
// axis (from 0 to 1, whose range becomes 0..1) at low + (i - 1) * (high - low) / 62 in entry i.
void DrawColorLegendHorz(TRChart &chart, const TContourPalette &palette);
void DrawColorLegendVert(TRChart &chart, const TContourPalette &palette);

// ---- Rotated text -------------------------------------------------------------------------------

// Writes text at (x, y) in the canvas's font turned by angle degrees (counter-clockwise), on a
// transparent background. Before writing, the canvas's clipping rectangle (the whole device when
// no clip is set) is filled with the current brush, as the chart captions expect; a clear brush
// fills nothing. The canvas's font and background mode are restored afterwards.
void DrawRotatedText(TCanvas &canvas, int x, int y, const QString &text, int angleDegrees);

} // namespace ox::chart
