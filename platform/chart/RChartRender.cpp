#include "RChartRender.h"

#include "TextBoxes.h"

#include "SysUtils.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPolygonF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace ox::chart {

namespace {

// Pixel positions far outside the device are clamped so that no coordinate overflows the paint
// engine's fixed-point arithmetic.
inline double ClampPx(double v) { return std::clamp(v, -1e6, 1e6); }
inline QPointF ClampPt(QPointF p) { return {ClampPx(p.x()), ClampPx(p.y())}; }

QPen MakePen(const QColor &c, int width, TPenStyle style) {
  QPen pen(c);
  pen.setWidth(std::max(1, width));
  pen.setStyle(ToQtPenStyle(style));
  pen.setCapStyle(Qt::FlatCap);
  return pen;
}

QPolygonF ShapePolygon(TMarkShape shape, QPointF c, double h) {
  switch (shape) {
  case TMarkShape::Diamond: return QPolygonF({{c.x(), c.y() - h}, {c.x() + h, c.y()}, {c.x(), c.y() + h}, {c.x() - h, c.y()}});
  case TMarkShape::TriUp: return QPolygonF({{c.x() - h, c.y() + h}, {c.x() + h, c.y() + h}, {c.x(), c.y() - h}});
  case TMarkShape::TriDown: return QPolygonF({{c.x() - h, c.y() - h}, {c.x() + h, c.y() - h}, {c.x(), c.y() + h}});
  case TMarkShape::TriLeft: return QPolygonF({{c.x() + h, c.y() - h}, {c.x() + h, c.y() + h}, {c.x() - h, c.y()}});
  case TMarkShape::TriRight: return QPolygonF({{c.x() - h, c.y() - h}, {c.x() - h, c.y() + h}, {c.x() + h, c.y()}});
  default: return {};
  }
}

bool IsRaster(QPainter &p) {
  return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
}

// Marks drawn on raster devices come from small pictures made once per look.
struct TMarkSprites {
  struct Key {
    int kind, size;
    QRgb color, fill;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &k) const {
      std::size_t h = std::hash<quint64>()((quint64(k.color) << 32) | k.fill);
      return h ^ (std::hash<int>()(k.kind * 1024 + k.size) * 0x9e3779b97f4a7c15ULL);
    }
  };
  std::unordered_map<Key, QImage, KeyHash> cache;
  Key lastKey{-1, -1, 0, 0};
  const QImage *last = nullptr;
  const QImage &Get(int kind, int size, QRgb color, QRgb fill) {
    const Key key{kind, size, color, fill};
    if (last && key == lastKey) return *last;
    auto it = cache.find(key);
    if (it == cache.end()) {
      if (cache.size() > 512) cache.clear();
      const int half = size + 4;
      QImage img(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter p(&img);
        DrawMark(p, QPointF(half, half), kind, size, QColor::fromRgba(color), QColor::fromRgba(fill));
      }
      it = cache.emplace(key, std::move(img)).first;
    }
    lastKey = key;
    last = &it->second;
    return *last;
  }
};

QStringList Lines(const QString &caption) {
  QString c = caption;
  c.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return c.split(QLatin1Char('\n'));
}

struct TScalePlace {
  TScaleType side;
  int offset;  // pixels outwards from the plot frame
};

void DrawOneScale(const TRChartModel &m, TCanvas &cv, const TScale &s, double low, double high,
                  bool logarithmic, TScaleType side, TScaleType reported, int offset,
                  const TRenderHooks &hooks) {
  QPainter &p = cv.Painter();
  const QRect r = m.PlotRect();
  const bool isX = IsXScale(side);
  const QFontMetrics fm(s.font, p.device());
  p.setFont(s.font);
  p.setPen(MakePen(s.color, 1, TPenStyle::psSolid));
  auto pos = [&](double v) {
    double t;
    if (logarithmic) t = (std::log10(v) - std::log10(low)) / (std::log10(high) - std::log10(low));
    else t = (v - low) / (high - low);
    return isX ? r.left() + t * (r.right() - r.left()) : r.bottom() - t * (r.bottom() - r.top());
  };
  // Axis line of a scale placed away from the frame.
  int base = 0;
  switch (side) {
  case TScaleType::sctXB: base = r.bottom() + offset; break;
  case TScaleType::sctXT: base = r.top() - offset; break;
  case TScaleType::sctYL: base = r.left() - offset; break;
  default: base = r.right() + offset; break;
  }
  const int dir = (side == TScaleType::sctXB || side == TScaleType::sctYR || side == TScaleType::sctYR2) ? 1 : -1;
  if (offset > 0) {
    if (isX) p.drawLine(r.left(), base, r.right(), base);
    else p.drawLine(base, r.top(), base, r.bottom());
  }
  const std::vector<double> ticks = TRChartModel::TickValues(low, high, logarithmic, s.minTicks);
  if (s.shortTicks && ticks.size() >= 2) {
    std::vector<double> shorts;
    if (logarithmic) {
      for (double t : ticks)
        for (int k = 2; k <= 9; ++k) shorts.push_back(t * k);
    } else {
      const double step = ticks[1] - ticks[0];
      for (double v = ticks[0] - step / 2; v <= high; v += step) shorts.push_back(v);
    }
    for (double v : shorts) {
      if (v < low || v > high) continue;
      const int q = static_cast<int>(std::lround(pos(v)));
      if (isX) p.drawLine(q, base, q, base + dir * 3);
      else p.drawLine(base, q, base + dir * 3, q);
    }
  }
  int extent = 0;  // widest figure (Y) or figure height (X)
  const std::vector<QString> figures = TickTexts(ticks);
  for (size_t i = 0; i < ticks.size(); ++i) {
    const double v = ticks[i];
    const int q = static_cast<int>(std::lround(pos(v)));
    p.setPen(MakePen(s.color, 1, TPenStyle::psSolid));
    if (isX) p.drawLine(q, base, q, base + dir * 6);
    else p.drawLine(base, q, base + dir * 6, q);
    QString text = s.showNumbers ? figures[i] : QString();
    const QPoint at = isX ? QPoint(q, base) : QPoint(base, q);
    if (hooks.tickDrawn) {
      hooks.tickDrawn(cv, reported, v, at, text);
      p.setFont(s.font);
    }
    if (text.isEmpty()) continue;
    p.setPen(s.color);
    const int w = fm.horizontalAdvance(text);
    if (isX) {
      const int y = dir > 0 ? base + 8 + fm.ascent() : base - 8 - fm.descent();
      DrawChartText(p, QPointF(q - w / 2, y), text);
      extent = std::max(extent, fm.height());
    } else {
      const int x = dir > 0 ? base + 9 : base - 9 - w;
      // Centred on its tick, but never cut at the chart's top or bottom edge.
      const int y = std::clamp(q + (fm.ascent() - fm.descent()) / 2, fm.ascent(),
                               std::max(fm.ascent(), m.Size().height() - fm.descent()));
      DrawChartText(p, QPointF(x, y), text);
      extent = std::max(extent, w);
    }
  }
  if (!s.caption.isEmpty()) {
    p.setPen(s.color);
    const int w = fm.horizontalAdvance(s.caption);
    if (isX) {
      const int x = (r.left() + r.right()) / 2 - w / 2 + s.captionPosX;
      const int y = dir > 0 ? base + 10 + extent + fm.ascent() + s.captionPosY
                            : base - 10 - extent - fm.descent() + s.captionPosY;
      DrawChartText(p, QPointF(x, y), s.caption);
    } else {
      // Written upwards, centred on the axis; never cut off at the chart's edge.
      int cx = dir > 0 ? base + 12 + extent + fm.ascent() : base - 12 - extent - fm.descent();
      cx = std::clamp(cx, fm.ascent() + 1, std::max(fm.ascent() + 1, m.Size().width() - fm.descent() - 1));
      p.save();
      p.translate(cx + s.captionPosX, (r.top() + r.bottom()) / 2 + w / 2 + s.captionPosY);
      p.rotate(-90);
      DrawChartText(p, QPointF(0, 0), s.caption);
      p.restore();
    }
  }
}

void DrawItems(const TRChartModel &m, QPainter &p) {
  const bool raster = IsRaster(p);
  static thread_local TMarkSprites sprites;
  QFont textFont = m.font;
  QPolygonF run;
  QPen runPen;
  int runLayer = -1;
  auto flush = [&]() {
    if (run.size() >= 2) {
      p.setPen(runPen);
      p.drawPolyline(run);
    }
    run.clear();
  };
  const int n = m.ItemCount();
  for (int i = 0; i < n; ++i) {
    const TChartItem &it = m.Item(i);
    if (it.layer < 1 || it.layer > m.LayerCount() || !m.Layer(it.layer).visible) continue;
    if (!HasPosition(it)) {
      flush();  // a line through a missing point is broken there
      continue;
    }
    if (it.kind == TItemKind::DrawTo) {
      const QPointF a = ClampPt(m.DataToPixel(it.layer, it.x1, it.y1));
      const QPointF b = ClampPt(m.DataToPixel(it.layer, it.x2, it.y2));
      const QPen pen = MakePen(it.color, it.lineWidth, it.lineStyle);
      if (run.isEmpty() || runLayer != it.layer || pen != runPen || run.back() != a) {
        flush();
        run << a;
        runPen = pen;
        runLayer = it.layer;
      }
      run << b;
      continue;
    }
    flush();
    switch (it.kind) {
    case TItemKind::Mark: {
      const QPointF c = m.DataToPixel(it.layer, it.x1, it.y1);
      if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || std::abs(c.x()) > 1e6 || std::abs(c.y()) > 1e6) break;
      if (raster) {
        const QImage &img = sprites.Get(it.markKind, it.size, it.color.rgba(), it.fillColor.rgba());
        const int half = img.width() / 2;
        p.drawImage(QPoint(static_cast<int>(std::lround(c.x())) - half, static_cast<int>(std::lround(c.y())) - half), img);
      } else {
        DrawMark(p, QPointF(std::round(c.x()), std::round(c.y())), it.markKind, it.size, it.color, it.fillColor);
      }
      break;
    }
    case TItemKind::Line: {
      p.setPen(MakePen(it.color, it.lineWidth, it.lineStyle));
      p.drawLine(ClampPt(m.DataToPixel(it.layer, it.x1, it.y1)), ClampPt(m.DataToPixel(it.layer, it.x2, it.y2)));
      break;
    }
    case TItemKind::Rect:
    case TItemKind::FilledRect: {
      const QRectF rc = QRectF(ClampPt(m.DataToPixel(it.layer, it.x1, it.y1)),
                               ClampPt(m.DataToPixel(it.layer, it.x2, it.y2))).normalized();
      if (it.kind == TItemKind::FilledRect) {
        p.fillRect(rc.toAlignedRect(), it.fillColor);
      } else {
        p.setPen(MakePen(it.color, it.lineWidth, it.lineStyle));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rc);
      }
      break;
    }
    case TItemKind::Bar3D: {
      const QRectF rc = QRectF(ClampPt(m.DataToPixel(it.layer, it.x1, it.y1)),
                               ClampPt(m.DataToPixel(it.layer, it.x2, it.y2))).normalized();
      const double d = it.size;
      p.setPen(MakePen(it.color, 1, TPenStyle::psSolid));
      p.setBrush(it.fillColor.lighter(130));
      p.drawPolygon(QPolygonF({rc.topLeft(), rc.topLeft() + QPointF(d, -d), rc.topRight() + QPointF(d, -d), rc.topRight()}));
      p.setBrush(it.fillColor.darker(140));
      p.drawPolygon(QPolygonF({rc.topRight(), rc.topRight() + QPointF(d, -d), rc.bottomRight() + QPointF(d, -d), rc.bottomRight()}));
      p.setBrush(it.fillColor);
      p.drawRect(rc);
      p.setBrush(Qt::NoBrush);
      break;
    }
    case TItemKind::Text: {
      const QPointF a = ClampPt(m.DataToPixel(it.layer, it.x1, it.y1));
      textFont.setPointSize(std::max(1, it.size));
      p.setFont(textFont);
      p.setPen(it.color);
      DrawChartText(p, QPointF(a.x(), a.y() + QFontMetricsF(textFont, p.device()).ascent()), it.text);
      break;
    }
    default: break;
    }
  }
  flush();
}

void DrawLabels(const TRChartModel &m, QPainter &p) {
  for (int n = 1; n <= kTextLabelCount; ++n) {
    const TTextLabel &l = m.TextLabel(n);
    if (!l.visible || l.caption.isEmpty()) continue;
    const QRect r = m.TextLabelRect(n);
    const bool framed = l.mode == TTextLabelMode::tlBox || l.mode == TTextLabelMode::tlShadow;
    if (l.mode == TTextLabelMode::tlShadow) p.fillRect(r.translated(3, 3), QColor(128, 128, 128));
    if (!l.transparent || l.mode == TTextLabelMode::tlShadow) p.fillRect(r, l.backColor);
    if (framed) {
      p.setPen(MakePen(l.frameColor, 1, TPenStyle::psSolid));
      p.setBrush(Qt::NoBrush);
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    const int pad = framed ? 3 : 0;
    const QFontMetrics fm(l.font, p.device());
    p.setFont(l.font);
    p.setPen(l.textColor);
    const QStringList lines = Lines(l.caption);
    int y = r.top() + pad;
    for (const QString &s : lines) {
      const int w = fm.horizontalAdvance(s);
      int x = r.left() + pad;
      if (l.hAlign == THAlign::Center) x = r.left() + (r.width() - w) / 2;
      if (l.hAlign == THAlign::Right) x = r.right() - pad - w;
      DrawChartText(p, QPointF(x, y + fm.ascent()), s);
      y += fm.height();
    }
    if (l.mode == TTextLabelMode::tlUnderline) {
      p.setPen(MakePen(l.frameColor, 1, TPenStyle::psSolid));
      p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
  }
}

} // namespace

QString TickText(double value) {
  return QString::fromStdString(vcl::FloatToStrF(value, vcl::TFloatFormat::ffGeneral, 6, 0));
}

std::vector<QString> TickTexts(const std::vector<double> &values) {
  std::vector<QString> texts;
  bool exponent = false, plain = false;
  double largest = 0, step = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    texts.push_back(TickText(values[i]));
    largest = std::max(largest, std::fabs(values[i]));
    if (i > 0 && values[i] != values[i - 1]) {
      const double d = std::fabs(values[i] - values[i - 1]);
      step = step == 0 ? d : std::min(step, d);
    }
    if (values[i] != 0) (texts.back().contains(QLatin1Char('E')) ? exponent : plain) = true;
  }
  // The general format writes 1000000 as 1E6 beside 900000 and 0.00009 as 9E-5 beside 0.0001:
  // where an axis mixes the two, all its figures are written fixed (as long as the largest reads
  // well so), with the fewest decimals that give every figure back to a thousandth of the step,
  // trailing zeros dropped.
  if (!exponent || !plain || !(largest >= 1e-4 && largest < 1e15)) return texts;
  if (step == 0) step = largest;
  int decimals = 0;
  for (; decimals < 15; ++decimals) {
    bool exact = true;
    char buf[64];
    for (double v : values) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      exact = exact && std::fabs(std::strtod(buf, nullptr) - v) <= step / 1000;
    }
    if (exact) break;
  }
  const char sep = vcl::DecimalSeparator();
  for (size_t i = 0; i < values.size(); ++i) {
    std::string t = vcl::Format("%." + std::to_string(decimals) + "f", values[i]);
    if (t.find(sep) != std::string::npos) {
      while (t.back() == '0') t.pop_back();
      if (t.back() == sep) t.pop_back();
    }
    if (t == "-0") t = "0";
    texts[i] = QString::fromStdString(t);
  }
  return texts;
}

void DrawMark(QPainter &p, QPointF c, int markKind, int size, const QColor &color, const QColor &fill) {
  const TMarkShapeInfo info = MarkShapeOf(markKind);
  const int s = std::max(1, size + info.sizeDelta);
  const double h = s / 2.0;
  QPen pen(color);
  pen.setWidth(info.penWidth);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
  p.setBrush(info.filled ? QBrush(fill) : QBrush(Qt::NoBrush));
  switch (info.shape) {
  case TMarkShape::Dot:
    p.fillRect(QRectF(c.x() - std::floor(h), c.y() - std::floor(h), std::max(1, s), std::max(1, s)), color);
    break;
  case TMarkShape::Plus:
    p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
    break;
  case TMarkShape::Cross:
    p.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
    p.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
    break;
  case TMarkShape::Square: p.drawRect(QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h)); break;
  case TMarkShape::Circle: p.drawEllipse(c, h, h); break;
  case TMarkShape::Caret:
    p.drawPolyline(QPolygonF({{c.x() - h, c.y() + h}, {c.x(), c.y() - h}, {c.x() + h, c.y() + h}}));
    break;
  default: p.drawPolygon(ShapePolygon(info.shape, c, h)); break;
  }
}

int ScaleExtent(const TRChartModel &m, TScaleType side) {
  const TScale &s = m.Scale(side);
  if (!s.visible) return 0;
  const QFontMetrics fm(s.font);
  const bool isX = IsXScale(side);
  int figures = 0;  // the widest figure (Y) or the figures' height (X)
  if (s.showNumbers)
    for (const QString &text : TickTexts(TRChartModel::TickValues(m.ScaleLow(side), m.ScaleHigh(side), m.ScaleLog(side), s.minTicks)))
      figures = std::max(figures, isX ? fm.height() : fm.horizontalAdvance(text));
  // As DrawOneScale places them: figures 8 (X) or 9 (Y) pixels out, the caption beyond them.
  if (s.caption.isEmpty()) return (isX ? 8 : 9) + figures + 1;
  return (isX ? 10 : 12) + figures + fm.height() + 1;
}

void RenderChart(const TRChartModel &m, QPainter &p, const TRenderHooks &hooks) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  TCanvas cv(p);
  cv.SetFont(m.font, Qt::black);
  const QRect all(QPoint(0, 0), m.Size());
  const QRect r = m.PlotRect();
  p.fillRect(all, m.surroundColor);
  if (r.isValid()) p.fillRect(r, m.chartColor);

  if (m.gridStyle != TGridStyle::gsNone && r.isValid()) {
    p.setPen(MakePen(m.gridColor, 1,
                     m.gridStyle == TGridStyle::gsDotLines ? TPenStyle::psDot : TPenStyle::psSolid));
    const TScaleType xs = TScaleType::sctXB, ys = TScaleType::sctYL;
    for (double v : TRChartModel::TickValues(m.ScaleLow(xs), m.ScaleHigh(xs), m.ScaleLog(xs), m.Scale(xs).minTicks)) {
      const int q = static_cast<int>(std::lround(m.XToPixel(std::max(1, m.Scale(xs).layer), v)));
      p.drawLine(q, r.top(), q, r.bottom());
    }
    for (double v : TRChartModel::TickValues(m.ScaleLow(ys), m.ScaleHigh(ys), m.ScaleLog(ys), m.Scale(ys).minTicks)) {
      const int q = static_cast<int>(std::lround(m.YToPixel(std::max(1, m.Scale(ys).layer), v)));
      p.drawLine(r.left(), q, r.right(), q);
    }
  }

  if (hooks.beforeRenderData) {
    p.save();
    hooks.beforeRenderData(cv);
    p.restore();
  }
  p.save();
  p.setClipRect(r);
  DrawItems(m, p);
  p.restore();
  if (r.isValid()) {
    p.setPen(MakePen(m.frameColor, 1, TPenStyle::psSolid));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));  // an outline covers width + 1 columns
  }
  if (hooks.dataRendered) {
    p.save();
    hooks.dataRendered(cv);
    p.restore();
  }

  // Scales: the main four, the second right Y outside the right one, coded scales further out.
  int outerOffset[4] = {0, 0, 0, 0};  // XB, XT, YL, YR
  auto sideIndex = [](TScaleType t) {
    switch (t) {
    case TScaleType::sctXB: return 0;
    case TScaleType::sctXT: return 1;
    case TScaleType::sctYL: return 2;
    default: return 3;
    }
  };
  for (TScaleType t : {TScaleType::sctXB, TScaleType::sctXT, TScaleType::sctYL, TScaleType::sctYR, TScaleType::sctYR2}) {
    const TScale &s = m.Scale(t);
    if (!s.visible) continue;
    const int side = sideIndex(t);
    const TScaleType drawSide = t == TScaleType::sctYR2 ? TScaleType::sctYR : t;
    p.save();
    DrawOneScale(m, cv, s, m.ScaleLow(t), m.ScaleHigh(t), m.ScaleLog(t), drawSide, t, outerOffset[side], hooks);
    p.restore();
    outerOffset[side] += IsXScale(t) ? 40 : 60;
  }
  for (const TCodedScale &c : m.CodedScales()) {
    if (!c.scale.visible) continue;
    const int side = sideIndex(c.side);
    outerOffset[side] = std::max(outerOffset[side], IsXScale(c.side) ? 40 : 60);
    p.save();
    DrawOneScale(m, cv, c.scale, c.scale.low, c.scale.high, c.scale.logarithmic, c.side, c.side,
                 outerOffset[side], hooks);
    p.restore();
    outerOffset[side] += IsXScale(c.side) ? 40 : 60;
  }

  DrawLabels(m, p);
  if (hooks.scalesRendered) {
    p.save();
    hooks.scalesRendered(cv);
    p.restore();
  }
  const QRect band = m.RubberBand();
  if (!band.isEmpty()) {
    p.setPen(MakePen(Qt::black, 1, TPenStyle::psDot));
    p.setBrush(Qt::NoBrush);
    p.drawRect(band);
  }
  p.restore();
}

} // namespace ox::chart
