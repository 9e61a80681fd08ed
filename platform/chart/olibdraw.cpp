#include "olibdraw.h"

#include "RChart.h"
#include "oxmat.h"
#include "outil.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace ox::chart {

// ---- Colour and font style ----------------------------------------------------------------------

int FontStyleToInt(const QFont &font) {
  return (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
         (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
}

void IntToFontStyle(int style, QFont &font) {
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
}

std::string ColorToHexText(const QColor &color) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (int v : {color.red(), color.green(), color.blue()}) {
    s += digits[(v >> 4) & 15];
    s += digits[v & 15];
  }
  return s;
}

QColor HexTextToColor(std::string_view text, bool *ok) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int v[6];
  bool good = text.size() >= 6;
  for (int i = 0; good && i < 6; ++i) {
    v[i] = hex(text[i]);
    good = v[i] >= 0;
  }
  if (ok) *ok = good;
  if (!good) return QColor(0, 0, 0);
  return QColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
}

// ---- Number formatting --------------------------------------------------------------------------


// ---- Markers ------------------------------------------------------------------------------------

namespace {
inline int T(double v) { return static_cast<int>(std::trunc(v)); }

void Triangle(TCanvas &canvas, int x, int y, int size, bool up) {
  const double s = size;
  if (s < 1e-7) return;
  const double a = s * std::tan(M_PI / 6) / 2;
  const double b = s * std::tan(M_PI / 3) / 2 - a;
  QPolygon poly;
  if (up)
    poly << QPoint(T(x - s / 2), T(y + a)) << QPoint(T(x + s / 2), T(y + a)) << QPoint(x, T(y - b));
  else
    poly << QPoint(T(x - s / 2), T(y - b)) << QPoint(T(x + s / 2), T(y - b)) << QPoint(x, T(y + a));
  canvas.Polygon(poly);
}
} // namespace

void DrawCircleMarker(TCanvas &canvas, int x, int y, int size) {
  const double h = size / 2.0;
  canvas.Ellipse(T(x - h), T(y - h), T(x + h), T(y + h));
}

void DrawTriangleUp(TCanvas &canvas, int x, int y, int size) { Triangle(canvas, x, y, size, true); }
void DrawTriangleDown(TCanvas &canvas, int x, int y, int size) { Triangle(canvas, x, y, size, false); }

void DrawSquareMarker(TCanvas &canvas, int x, int y, int size) {
  const int t = T(size / 3.0);
  QPolygon poly;
  poly << QPoint(x + t, y + t) << QPoint(x + t, y - t) << QPoint(x - t, y - t) << QPoint(x - t, y + t);
  canvas.Polygon(poly);
}

void DrawStarMarker(TCanvas &canvas, int x, int y, int size) {
  DrawTriangleUp(canvas, x, y, size);
  DrawTriangleDown(canvas, x, y, size);
}

void DrawMarker(TCanvas &canvas, int type, const QColor &penColor, const QColor &brushColor, int x,
                int y, int size) {
  canvas.SetPen(penColor, canvas.State().penWidth, TPenStyle::psSolid);
  canvas.SetBrush(brushColor, TBrushStyle::bsSolid);
  switch (type) {
  case 1: case 6: DrawCircleMarker(canvas, x, y, size); break;
  case 2: case 7: DrawTriangleUp(canvas, x, y, size); break;
  case 3: case 8: DrawSquareMarker(canvas, x, y, size); break;
  case 4: case 9: DrawTriangleDown(canvas, x, y, size); break;
  case 5: case 10: DrawStarMarker(canvas, x, y, size); break;
  default: break;
  }
}

void DrawMarker(QImage &image, int type, const QColor &penColor, const QColor &brushColor, int x,
                int y, int size) {
  QPainter p(&image);
  TCanvas canvas(p);
  DrawMarker(canvas, type, penColor, brushColor, x, y, size);
}

// ---- Vocabularies -------------------------------------------------------------------------------

namespace {
constexpr TLineStyleName kLineStyles[] = {
    {"плътна", 0}, {"пунктирана", 1}, {"на точки", 2}, {"точка - черта", 3}, {"черта - точка - точка", 4}};
constexpr TMarkerName kMarkers[] = {
    {"пълен кръг", 24}, {"пълен квадрат", 9}, {"пълен ромб", 15}, {"пълен триъгълник надолу", 34},
    {"пълен триъгълник нагоре", 36}, {"пълен триъгълник наляво", 43}, {"пълен триъгълник надясно", 47},
    {"удебелен Х", 25}, {"празен квадрат", 12}, {"празен кръг", 17}, {"празен ромб", 19},
    {"празен триъгълник надолу", 33}, {"празен триъгълник нагоре", 35}, {"празен триъгълник наляво", 42},
    {"празен триъгълник надясно", 46}, {"+", 3}, {"^", 21}, {"X", 6}, {"малка точка", 0}};
constexpr TColorName kColors[] = {
    {"Черен", 0, 0, 0}, {"Червен", 255, 0, 0}, {"Син", 0, 0, 255}, {"Светло зелен", 0, 255, 0},
    {"Цикламен", 255, 0, 255}, {"Жълт", 255, 255, 0}, {"Аква", 0, 255, 255}, {"Сив", 128, 128, 128},
    {"Зелен", 0, 128, 0}, {"Светло сив", 192, 192, 192}, {"Кафяв", 128, 0, 0}, {"Тъмно син", 0, 0, 128},
    {"Маслинен", 128, 128, 0}, {"Виолетов", 128, 0, 128}, {"Сребърен", 192, 192, 192},
    {"Теал", 0, 128, 128}, {"Тъмно сив", 128, 128, 128}, {"Бял", 255, 255, 255}};

const auto &LineStyles() {
  static const auto table = [] {
    std::array<TLineStyleName, 21> t{};
    for (std::size_t i = 0; i < 20; ++i) t[i] = kLineStyles[i % 5];
    t[20] = {"без линия", 5};
    return t;
  }();
  return table;
}
const auto &Markers() {
  static const auto table = [] {
    std::array<TMarkerName, 76> t{};
    for (std::size_t i = 0; i < 76; ++i) t[i] = kMarkers[i % 19];
    return t;
  }();
  return table;
}
const auto &Colors() {
  static const auto table = [] {
    std::array<TColorName, 72> t{};
    for (std::size_t i = 0; i < 72; ++i) t[i] = kColors[i % 18];
    return t;
  }();
  return table;
}

QString LowerLatin(const QString &s) {
  QString out = s;
  for (QChar &c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}
} // namespace

std::span<const TLineStyleName> LineStyleTable() { return LineStyles(); }
std::span<const TMarkerName> MarkerTable() { return Markers(); }
std::span<const TColorName> ColorTable() { return Colors(); }

int LineStyleByName(const QString &name) {
  const QString key = LowerLatin(name);
  for (const auto &e : LineStyles())
    if (LowerLatin(QString::fromUtf8(e.name)) == key) return e.code;
  return 0;
}

int MarkerByName(const QString &name) {
  const QString key = LowerLatin(name);
  for (const auto &e : Markers())
    if (LowerLatin(QString::fromUtf8(e.name)) == key) return e.code;
  return 1;
}

QColor ColorByName(const QString &name) {
  const std::string key = LowerCaseText(name.toStdString());
  for (const auto &e : Colors())
    if (LowerCaseText(e.name) == key) return QColor(e.r, e.g, e.b);
  return QColor(0, 0, 0);
}

// ---- Contour palette ----------------------------------------------------------------------------

void BuildContourPalette(TContourPalette &p) {
  p[0] = QColor(0, 0, 0);
  for (int i = 1; i <= 8; ++i) p[i] = QColor(0, 0, 143 + 16 * (i - 1));
  for (int i = 9; i <= 16; ++i) p[i] = QColor(0, 16 * (i - 8), 255);
  for (int i = 17; i <= 24; ++i) p[i] = QColor(0, 143 + 16 * (i - 17), 255);
  for (int i = 25; i <= 31; ++i) p[i] = QColor(16 * (i - 24), 255, 255 - 16 * (i - 24));
  p[32] = QColor(128, 255, 128);
  for (int i = 33; i <= 39; ++i) p[i] = QColor(143 + 16 * (i - 33), 255, 112 - 16 * (i - 33));
  p[40] = QColor(255, 255, 0);
  for (int i = 41; i <= 47; ++i) p[i] = QColor(255, 239 - 16 * (i - 41), 0);
  p[48] = QColor(255, 128, 0);
  for (int i = 49; i <= 55; ++i) p[i] = QColor(255, 112 - 16 * (i - 49), 0);
  p[56] = QColor(255, 0, 0);
  for (int i = 57; i <= 63; ++i) p[i] = QColor(239 - 16 * (i - 57), 0, 0);
  p[64] = QColor(128, 0, 0);
}

QColor PaletteColor(const TContourPalette &palette, double minimum, double maximum, double v) {
  if (maximum - minimum == 0) return palette[1];
  if (!std::isfinite(v) || v < minimum - 1e-7 || v > maximum + 1e-7) return QColor(255, 255, 255);
  const double k = std::floor((v - minimum) / (maximum - minimum) * 62);
  return palette[static_cast<int>(std::clamp(k, 0.0, 62.0)) + 1];
}

void DrawColorLegend(TCanvas &canvas, int bottomMargin, int topMargin, int rightOffset, int barWidth,
                     double minimum, double maximum, const TContourPalette &palette) {
  QPaintDevice *dev = canvas.Painter().device();
  if (!dev) return;
  const int H = dev->height(), W = dev->width();
  const int x0 = W - rightOffset;
  const int h = H - bottomMargin - topMargin;
  const double d = h / 63.0;
  const int y0 = H - bottomMargin;
  double lo = minimum, hi = maximum, first = 0, step = 0;
  NiceScale(lo, hi, first, step);
  if (!IsMissing(step) && step > 0 && hi > lo) {
    const int half = canvas.TextHeight(QStringLiteral("0")) / 2;
    for (int i = 0; i < 10000; ++i) {
      const double t = first + i * step;
      if (!(t < hi)) break;
      const int y = static_cast<int>(std::trunc(y0 - (t - lo) / (hi - lo) * h + 3));
      canvas.Line(x0, y, x0 + barWidth + 2, y);
      canvas.TextOut(x0 + barWidth + 3, y - half, QString::fromStdString(vcl::Format("%5.5g", t)));
    }
  }
  double y = y0;
  const TCanvasState saved = canvas.State();
  for (int i = 1; i <= 63; ++i) {
    canvas.SetPen(palette[i]);
    canvas.SetBrush(palette[i]);
    canvas.Rectangle(x0, static_cast<int>(std::trunc(y)), x0 + barWidth, static_cast<int>(std::trunc(y + d)));
    y -= d;
  }
  canvas.SetState(saved);
}

namespace {
void ColorLegendChart(TRChart &chart, const TContourPalette &palette, bool horizontal) {
  TRChartModel &m = chart.Model();
  chart.SuspendPainting();
  m.RemoveAllItems();
  const TScaleType axis = horizontal ? TScaleType::sctXB : TScaleType::sctYL;
  m.Scale(axis).showNumbers = true;
  if (horizontal) m.SetYRange(1, 0, 1);
  else m.SetXRange(1, 0, 1);
  const TLayer &l = m.Layer(1);
  const double low = horizontal ? l.xLow : l.yLow, high = horizontal ? l.xHigh : l.yHigh;
  const double step = (high - low) / 62;
  m.SetLineWidth(23);
  m.SetActiveLayer(1);
  for (int i = 1; i <= 63; ++i) {
    m.SetDataColor(palette[i]);
    const double v = low + (i - 1) * step;
    if (horizontal) m.Line(v, 0, v, 1);
    else m.Line(0, v, 1, v);
  }
  m.SetLineWidth(1);
  chart.ResumePainting();
}
} // namespace

void DrawColorLegendHorz(TRChart &chart, const TContourPalette &palette) { ColorLegendChart(chart, palette, true); }
void DrawColorLegendVert(TRChart &chart, const TContourPalette &palette) { ColorLegendChart(chart, palette, false); }

// ---- Rotated text -------------------------------------------------------------------------------

void DrawRotatedText(TCanvas &canvas, int x, int y, const QString &text, int angleDegrees) {
  QPainter &p = canvas.Painter();
  const TBkMode savedMode = canvas.State().bkMode;
  canvas.SetBkMode(TBkMode::Transparent);
  QRect clip = p.hasClipping() ? p.clipBoundingRect().toAlignedRect()
                               : (p.device() ? QRect(0, 0, p.device()->width(), p.device()->height()) : QRect());
  if (canvas.State().brushStyle != TBrushStyle::bsClear) canvas.FillRect(clip);
  canvas.TextOutAngle(x, y, text, angleDegrees);
  canvas.SetBkMode(savedMode);
}

} // namespace ox::chart
