#include "conchgraph.h"

#include "Canvas.h"
#include "LabelPlacer.h"
#include "SysUtils.h"
#include "olibdraw.h"
#include "oxmat.h"
#include "outil.h"
#include "reportfigures.h"
#include "TextBoxes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using ox::chart::TCanvas;
using ox::chart::TPenStyle;
using ox::chart::TBrushStyle;

namespace {

QString G4(double v) { return QString::fromStdString(vcl::Format("%4.4g", v)); }
double Num(const QString &s) { return static_cast<double>(StrToFloatAny(s.toStdString())); }

struct TMargins {
  int LM, BM, RM, TM;
};

bool Contains(const QString &name, std::initializer_list<const char *> parts) {
  for (const char *p : parts)
    if (name.contains(QString::fromUtf8(p))) return true;
  return false;
}

// Lines collected under one pen and drawn in one call: touching horizontal pieces at one height
// merge, and pieces of no length are dropped (the pieces they join already cover that pixel).
class TLineBatch {
public:
  explicit TLineBatch(TCanvas &cv) : cv_(cv) {}
  ~TLineBatch() { Flush(); }
  void Add(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    if (!lines_.empty()) {
      QLine &l = lines_.back();
      if (y1 == y2 && l.y1() == l.y2() && l.y1() == y1 && l.x2() == x1) {
        l.setP2(QPoint(x2, y2));
        return;
      }
      if (l == QLine(x1, y1, x2, y2) || l == QLine(x2, y2, x1, y1)) return;
    }
    lines_.emplace_back(x1, y1, x2, y2);
  }
  // Draws what was collected with the canvas's current pen.
  void Flush() {
    if (lines_.empty()) return;
    cv_.Line(lines_[0].x1(), lines_[0].y1(), lines_[0].x2(), lines_[0].y2());
    if (lines_.size() > 1) cv_.Painter().drawLines(lines_.data() + 1, static_cast<int>(lines_.size()) - 1);
    lines_.clear();
  }

private:
  TCanvas &cv_;
  std::vector<QLine> lines_;
};

// A polyline through many points: where consecutive joined points share a pixel column, the
// pieces between them cover exactly the span from the lowest to the highest of them, so a run
// in one column becomes one vertical line.
class TPolyline {
public:
  explicit TPolyline(TLineBatch &batch) : batch_(batch) {}
  ~TPolyline() { EndRun(); }
  // The next point; joined: a line leads to it from the previous point.
  void Add(const QPoint &p, bool joined) {
    if (!joined) {
      EndRun();
      Start(p);
      return;
    }
    if (open_ && p.x() == last_.x()) {
      lo_ = std::min(lo_, p.y());
      hi_ = std::max(hi_, p.y());
      last_ = p;
      return;
    }
    const QPoint from = last_;
    EndRun();
    batch_.Add(from.x(), from.y(), p.x(), p.y());
    Start(p);
  }

private:
  void Start(const QPoint &p) {
    open_ = true;
    last_ = p;
    lo_ = hi_ = p.y();
  }
  void EndRun() {
    if (open_ && lo_ < hi_) batch_.Add(last_.x(), lo_, last_.x(), hi_);
    open_ = false;
  }
  TLineBatch &batch_;
  bool open_ = false;
  QPoint last_;
  int lo_ = 0, hi_ = 0;
};

// A marker rendered once and stamped at every point; a stamp at a pixel already stamped with
// the same marker is left out (it would cover the same pixels).
class TMarkerStamp {
public:
  TMarkerStamp(int type, const QColor &pen, const QColor &brush, int size, const QRect &area)
      : area_(area), seen_(static_cast<size_t>(std::max(1, area.width() + 1)) * std::max(1, area.height() + 1), 0) {
    const int side = size + 8;
    centre_ = side / 2;
    sprite_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite_.fill(Qt::transparent);
    ox::chart::DrawMarker(sprite_, type, pen, brush, centre_, centre_, size);
  }
  void Stamp(QPainter &p, int x, int y) {
    if (Take(x, y)) Draw(p, x, y);
  }
  // False when a stamp at (x, y) is to be left out; else marks the pixel as stamped.
  bool Take(int x, int y) {
    if (area_.contains(x, y)) {
      uint8_t &s = seen_[static_cast<size_t>(y - area_.top()) * (area_.width() + 1) + (x - area_.left())];
      if (s) return false;
      s = 1;
    }
    return true;
  }
  void Draw(QPainter &p, int x, int y) { p.drawImage(x - centre_, y - centre_, sprite_); }

private:
  QRect area_;
  std::vector<uint8_t> seen_;
  QImage sprite_;
  int centre_ = 0;
};

}  // namespace

void PaintNotEnoughData(QImage &image, const QRect &rect, const QString &text) {
  QPainter p(&image);
  p.fillRect(rect.x(), rect.y(), rect.width() + 1, rect.height() + 1, Qt::white);
  p.setPen(Qt::black);
  const QFontMetrics fm(p.font());
  const int w = fm.horizontalAdvance(text);
  ox::chart::DrawChartText(p, QPointF(rect.x() + (rect.width() - w) / 2, rect.y() + rect.height() / 2 + fm.ascent()), text);
}

bool ValueScale(double &yMin, double &yMax, double &firstTick, double &step, TScaleGroup &sg) {
  if (yMax < yMin) return false;
  yMax += 0.15 * (yMax - yMin);
  yMin -= 0.15 * (yMax - yMin);
  if (yMax - yMin == 0) return false;
  NiceScale(yMin, yMax, firstTick, step);
  if (sg.AutoY) {
    sg.YMin = G4(yMin);
    sg.YMax = G4(yMax);
  } else {
    yMin = Num(sg.YMin);
    yMax = Num(sg.YMax);
    firstTick = yMin;
    step = (yMax - yMin) / 6;
  }
  return !IsMissing(yMin) && !IsMissing(yMax) && yMax > yMin;
}

namespace {

// Fixed notation with the given decimals, trailing zeros and a bare decimal separator dropped,
// right-aligned in at least four characters (as "%4.4g" aligns).
QString FixedTrimmed(double v, int decimals) {
  std::string s = vcl::Format("%." + std::to_string(decimals) + "f", v);
  const char sep = vcl::DecimalSeparator();
  if (s.find(sep) != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == sep) s.pop_back();
  }
  if (s == "-0") s = "0";
  if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
  return QString::fromStdString(s);
}

// Numbers from 1e-4 up to 1e15 read well in fixed notation; beyond, "%g" writes them in
// exponent form.
bool FixedRange(double v) { return v == 0 || (std::fabs(v) >= 1e-4 && std::fabs(v) < 1e15); }

}  // namespace

QString ChartNumberText(double v) {
  if (IsMissing(v) || !FixedRange(v)) return G4(v);
  const int exponent = v == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
  return FixedTrimmed(v, std::max(0, 3 - exponent));
}

std::vector<QString> ChartNumberTexts(const std::vector<double> &values) {
  double largest = 0;
  std::vector<double> sorted;
  for (double v : values)
    if (!IsMissing(v)) {
      largest = std::max(largest, std::fabs(v));
      sorted.push_back(v);
    }
  std::sort(sorted.begin(), sorted.end());
  const auto exponent = [](double v) { return static_cast<int>(std::floor(std::log10(std::fabs(v)))); };
  int decimals = largest > 0 ? 3 - exponent(largest) : 0;
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i] - sorted[i - 1] > 1e-10 * largest) decimals = std::max(decimals, 1 - exponent(sorted[i] - sorted[i - 1]));
  // The largest decides the notation, as on the value axis: numbers that straddle 1e-4 are all
  // fixed ("%g" wrote 5E-005 beside 0.0001).
  const bool fixed = FixedRange(largest);
  std::vector<QString> texts;
  for (double v : values) {
    if (IsMissing(v)) texts.push_back(G4(v));
    else if (fixed) texts.push_back(FixedTrimmed(v, std::clamp(v == 0 ? decimals : std::max(decimals, 3 - exponent(v)), 0, 15)));
    else texts.push_back(QString::fromStdString(vcl::Format(
             "%4." + std::to_string(std::clamp(decimals + (largest > 0 ? exponent(largest) : 0) + 1, 4, 15)) + "g", v)));
  }
  return texts;
}

std::vector<TValueTick> ValueAxisTicks(double firstTick, double step, double yMax) {
  std::vector<TValueTick> ticks;
  if (!(step > 0) || IsMissing(step) || IsMissing(firstTick) || IsMissing(yMax)) return ticks;
  for (double v = firstTick; v <= yMax + 1e-9 * std::abs(step); v += step)
    // A tick that misses 0 by the rounding of the additions is 0.
    ticks.push_back({std::fabs(v) < 1e-9 * step ? 0.0 : v, QString()});
  // One notation for every number of the axis: fixed where the largest reads well so (ticks that
  // straddle 1e-4 too: "%g" wrote 9.5E-005 beside 0.0001), with the fewest decimals (up to 15)
  // with which every number is its tick to within a thousandth of the step (then no two read
  // alike), trailing zeros dropped; "%g" with the fewest digits from 4 up that do the same
  // otherwise (every number but 0 then in exponent form).
  double largest = 0;
  for (const TValueTick &t : ticks) largest = std::max(largest, std::fabs(t.Value));
  const bool fixed = FixedRange(largest);
  const auto exact = [&](int d) {
    char buf[64];
    for (const TValueTick &t : ticks) {
      if (fixed) std::snprintf(buf, sizeof buf, "%.*f", d, t.Value);
      else std::snprintf(buf, sizeof buf, "%.*g", d, t.Value);
      if (!(std::abs(std::strtod(buf, nullptr) - t.Value) <= step / 1000)) return false;
    }
    return true;
  };
  int digits = fixed ? 0 : 4;
  while (digits < 15 && !exact(digits)) ++digits;
  const std::string format = "%4." + std::to_string(digits) + "g";
  for (TValueTick &t : ticks) t.Text = fixed ? FixedTrimmed(t.Value, digits) : QString::fromStdString(vcl::Format(format, t.Value));
  return ticks;
}

QString PointAxisText(double t) {
  // "%4.4g" turned 10000 into 1E004 beside 9000: whole numbers need no exponent. A typed range
  // may start between two points; such a number keeps its decimals.
  if (t == std::round(t) && std::fabs(t) < 1e15) return FixedTrimmed(t, 0);
  return ChartNumberText(t);
}

int PointAxisStep(double xMin, double xMax) {
  int k = 12;
  int n = static_cast<int>((xMax - xMin) / k);
  while (static_cast<int>(n * k) != static_cast<int>(xMax)) {
    --k;
    if (k == 0) {
      k = 10;
      break;
    }
    n = static_cast<int>((xMax - xMin) / k);
  }
  const int step = static_cast<int>((xMax - xMin) / k);
  return step == 0 ? 1 : step;
}

TConchGraphOutput ConchGraph(QImage &image, const QRect &rect, const TConchGraphInput &in, const TConchLooks &looks) {
  TConchGraphOutput out;
  out.Scale = in.Scale;
  const TControlChart empty;
  const TControlChart &c = in.Chart ? *in.Chart : empty;
  const int pointCount = in.Attribute ? in.ValueCount : static_cast<int>(c.Point.size());
  const bool tolerance = in.ChartName == QStringLiteral("Толерансна");
  const bool individual = Contains(in.ChartName, {"Xi", "Индивидуални", "Толерансна"});
  const bool zones = !in.Attribute && in.Zones && Contains(in.ChartName, {"Xbar", "Xi", "Индивидуални"});
  const bool showSL = !in.Attribute && in.ShowSL && individual;
  const int left = rect.x(), top = rect.y(), width = rect.width(), height = rect.height();
  auto has = [&](int i) { return i >= 1 && i <= pointCount && static_cast<size_t>(i - 1) < c.Limited.size() && c.HasLimits(i - 1); };
  auto at = [](const std::vector<double> &v, int i) { return static_cast<size_t>(i - 1) < v.size() ? v[i - 1] : MissingValue; };

  // Value range.
  double yMin = 1e34, yMax = -1e34;
  auto widen = [&](double v) {
    if (IsMissing(v)) return;
    yMin = std::min(yMin, v);
    yMax = std::max(yMax, v);
  };
  {
    // Every point passes here: the extremes are kept in locals of this loop.
    double lo = yMin, hi = yMax;
    auto widenLocal = [&lo, &hi](double v) {
      if (IsMissing(v)) return;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    };
    for (int i = 1; i <= pointCount; ++i) {
      if (!in.Attribute && !has(i)) continue;
      if (!tolerance) widenLocal(at(c.Point, i));
      widenLocal(at(c.Lcl, i));
      widenLocal(at(c.Cl, i));
      widenLocal(at(c.Ucl, i));
      if (tolerance && static_cast<size_t>(i) < in.SubgroupValues.size())
        for (double v : in.SubgroupValues[i]) widenLocal(v);
    }
    yMin = lo;
    yMax = hi;
  }
  if (showSL) {
    if (in.UpperSpecOn) widen(Num(in.Usl));
    if (in.LowerSpecOn) widen(Num(in.Lsl));
    if (in.TargetOn) widen(Num(in.Target));
  }
  double firstTick = 0, step = 0;
  TScaleGroup &sg = out.Scale;
  if (pointCount < 1 || !ValueScale(yMin, yMax, firstTick, step, sg)) {
    PaintNotEnoughData(image, rect);
    return out;
  }
  double xMin = 0, xMax = pointCount;
  if (sg.AutoX) {
    sg.XMin = PointAxisText(xMin).trimmed();
    sg.XMax = PointAxisText(xMax).trimmed();
  } else {
    xMin = Num(sg.XMin);
    xMax = Num(sg.XMax);
  }
  // A typed scale that breaks its order is refused by the page checks; a range without extent
  // (or an unreadable edit) draws nothing rather than dividing by zero.
  if (!(xMax >= xMin) || IsMissing(xMin) || IsMissing(xMax)) {
    PaintNotEnoughData(image, rect);
    return out;
  }

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  TCanvas cv(painter);
  cv.SetPen(Qt::white);
  cv.SetBrush(Qt::white);
  cv.Rectangle(left, top, left + width, top + height);

  auto inRange = [&](double v) { return !IsMissing(v) && v >= yMin && v <= yMax; };
  // The limit values of the last point that has limits, written right of the frame: four
  // decimals, or the decimals that give each four significant digits and tell it from the others
  // (limits in metres all read 0.0125 with four), the zone boundaries (1/3 above and below the
  // centre, then 2/3) among them when zones are drawn; the boundaries as their texts read back.
  int last = pointCount;
  if (!in.Attribute && !has(last)) last = pointCount - 1;
  if (last > xMax) last = static_cast<int>(xMax);
  const bool limitColumn = !tolerance && last >= 1 && (in.Attribute || has(last));
  const double u = limitColumn ? at(c.Ucl, last) : MissingValue, l = limitColumn ? at(c.Lcl, last) : MissingValue,
               cl = limitColumn ? at(c.Cl, last) : MissingValue;
  const bool known = !IsMissing(u) && !IsMissing(l) && !IsMissing(cl);
  const double z[4] = {known ? cl + (u - cl) / 3 : MissingValue, known ? cl - (cl - l) / 3 : MissingValue,
                       known ? cl + 2 * (u - cl) / 3 : MissingValue, known ? cl - 2 * (cl - l) / 3 : MissingValue};
  std::vector<QString> texts;
  for (const std::string &f : zones ? ReportFigures({u, l, cl, z[0], z[1], z[2], z[3]}, 0, 4) : ReportFigures({u, l, cl}, 0, 4))
    texts.push_back(QString::fromStdString(f));
  double zone[4] = {MissingValue, MissingValue, MissingValue, MissingValue};
  if (zones)
    for (int k = 0; k < 4; ++k) zone[k] = Num(texts[3 + k]);

  TMargins m = in.Attribute ? (in.Compact ? TMargins{5, 27, 57, 40} : TMargins{60, 40, 57, 40})
                            : (in.Compact ? TMargins{5, 23, 57, 20} : TMargins{60, 37, 57, 30});
  // The value axis (general chart only). A number wider than the left margin (readings in metres
  // step by 0.00000075: "0.00739875") widens the margin, up to a third of the chart, so that it
  // stays left of the frame.
  std::vector<TValueTick> ticks;
  if (!in.Compact) {
    ticks = ValueAxisTicks(firstTick, step, yMax);
    const QFontMetrics fm(looks.AxesFont, &image);
    for (const TValueTick &t : ticks) m.LM = std::max(m.LM, std::min(fm.horizontalAdvance(t.Text) + 12, width / 3));
  }
  if (limitColumn) {
    // A limit value wider than the right margin (limits in small units need more digits) widens
    // it, up to a third of the chart, so that the number stays inside the picture.
    const QFontMetrics fm(looks.LimitsFont, &image);
    const double values[7] = {u, l, cl, zone[0], zone[1], zone[2], zone[3]};
    int widest = 0;
    for (size_t k = 0; k < texts.size(); ++k)
      if (inRange(values[k])) widest = std::max(widest, fm.horizontalAdvance(texts[k]));
    m.RM = std::max(m.RM, std::min(widest + 6, width / 3));
  }
  const int pointSize = in.Compact ? looks.PointSize - 1 : looks.PointSize;
  const bool capability = !in.Attribute && (in.LowerSpecOn || in.UpperSpecOn);
  if (capability) m.BM += 2 * cv.TextHeight(QStringLiteral("1")) + 6;
  if (in.ValueCount < 1) {
    painter.end();
    PaintNotEnoughData(image, rect);
    return out;
  }
  const int axisWidth = looks.AxesPen.width();
  cv.SetPen(looks.AxesPen.color(), axisWidth);
  cv.SetBrush(Qt::white, TBrushStyle::bsClear);
  cv.Rectangle(left + m.LM, top + m.TM, left + width - m.RM, top + height - m.BM);

  TChartArea &a = out.Area;
  a = TChartArea::Of(QRect(left, top, width, height), m.LM, m.RM, m.TM, m.BM, xMin, xMax, yMin, yMax, in.ChartName);
  auto px = [&](double t) { return a.Px(t); };
  auto py = [&](double v) { return a.Py(v); };
  // The labels inside the frame keep clear of each other and, where they can, of the points.
  ox::chart::TLabelPlacer labels(QRect(QPoint(left + m.LM + 1, top + m.TM + 1), QPoint(left + width - m.RM - 1, top + height - m.BM - 1)));
  auto markerBox = [](const QPoint &q, int size) { return QRect(q.x() - size / 2 - 1, q.y() - size / 2 - 1, size + 3, size + 3); };
  if (in.CurrentDiagram != QStringLiteral("1")) {
    const QFontMetrics fm(looks.OtherFont, painter.device());
    labels.AddLabel(QRect(left + m.LM, top + m.TM, fm.horizontalAdvance(in.CurrentDiagram) + 5, fm.height() + 3));
  }

  // Axes (general chart only). A number of the point axis that would cover one of the value
  // axis (the first, at the frame's corner) is left out.
  if (!in.Compact) {
    cv.SetFont(looks.AxesFont, looks.AxesFontColor);
    cv.SetBkMode(ox::chart::TBkMode::Transparent);
    std::vector<QRect> valueLabels;
    for (const TValueTick &tick : ticks) {
      const double v = tick.Value;
      const QString &s = tick.Text;
      cv.Line(left + m.LM, py(v), left + m.LM + 5, py(v));
      // Right-aligned 10 pixels left of the frame; a number wider than the margin stays inside.
      const QRect box(std::max(left, left + m.LM - cv.TextWidth(s) - 10), py(v) - cv.TextHeight(s) / 2, cv.TextWidth(s),
                      cv.TextHeight(s));
      cv.TextOut(box.left(), box.top(), s);
      valueLabels.push_back(box);
      }
    const int xs = PointAxisStep(xMin, xMax);
    double t = xMin;
    do {
      cv.Line(px(t), top + height - m.BM - 1, px(t), top + height - m.BM - 6);
      const QString s = PointAxisText(t);  // on the attribute charts too
      const QString glyphs = s.trimmed();
      const QRect box(px(t) - cv.TextWidth(s) / 2 + cv.TextWidth(s) - cv.TextWidth(glyphs), top + height - m.BM,
                      cv.TextWidth(glyphs), cv.TextHeight(s));
      if (std::none_of(valueLabels.begin(), valueLabels.end(), [&](const QRect &b) { return b.intersects(box); }))
        cv.TextOut(px(t) - cv.TextWidth(s) / 2, top + height - m.BM, s);
      t += xs;
    } while (t <= xMax);
  }
  cv.SetBkMode(ox::chart::TBkMode::Transparent);
  // Level names.
  if (in.ShowNames && !in.LevelNames.isEmpty()) {
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    const int w = cv.TextWidth(in.LevelNames);
    if (in.Attribute)
      cv.TextOut(left + (width - w) / 2, top + height - 20, in.LevelNames);
    else
      cv.TextOut(left + (width - w - 57) / 2, top + height + m.TM - m.BM - 16, in.LevelNames);
  }
  // Capability lines.
  if (capability) {
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    const int h = cv.TextHeight(in.PpText.isEmpty() ? QStringLiteral("1") : in.PpText);
    cv.TextOut(left + (width - 57 - cv.TextWidth(in.PpText)) / 2, top + height - m.BM + m.TM - 16 + h, in.PpText);
    cv.TextOut(left + (width - 57 - cv.TextWidth(in.CpText)) / 2, top + height - m.BM + m.TM - 16 + 2 * h, in.CpText);
  }

  // Points.
  const QColor penColor = looks.SeriesPen.color();
  cv.SetPen(penColor, looks.SeriesPen.width());
  cv.SetBrush(looks.SeriesBrush);
  if (!tolerance) {
    const int first = (!in.Attribute && in.ChartName == QStringLiteral("MR")) ? 2 : 1;
    bool prevDrawn = false, prevIn = false;
    const QRect area(left, top, width, height);
    TMarkerStamp point(looks.MarkerType, penColor, looks.SeriesBrush, pointSize, area);
    TMarkerStamp ring(looks.MarkerType, penColor, looks.SeriesBrush, pointSize + 6, area);
    std::vector<QPoint> points, rings;
    TLineBatch joins(cv);
    TPolyline path(joins);
    for (int i = first; i <= pointCount; ++i) {
      if ((!in.Attribute && !has(i)) || !(xMin < i && i <= xMax)) {
        prevDrawn = false;
        continue;
      }
      const double v = at(c.Point, i);
      const bool vin = inRange(v);
      const QPoint pt(left + static_cast<int>((i - xMin) * a.XScale) + m.LM, vin ? py(v) : 0);
      if (vin) {
        path.Add(pt, prevDrawn && prevIn);
        const double u = at(c.Ucl, i), l = at(c.Lcl, i);
        if ((!IsMissing(u) && v > u) || (!IsMissing(l) && v < l)) rings.push_back(pt);
        // Only the stamps that will be drawn are kept (in the order they are drawn).
        if (point.Take(pt.x(), pt.y())) points.push_back(pt);
      }
      prevDrawn = true;
      prevIn = vin;
    }
    // Joins first, then the markers over them.
    path.Add(QPoint(), false);  // ends the last run
    cv.SetPen(penColor, looks.SeriesPen.width());
    joins.Flush();
    for (const QPoint &q : rings) ring.Stamp(painter, q.x(), q.y());
    for (const QPoint &q : points) point.Draw(painter, q.x(), q.y());
    for (const QPoint &q : rings) labels.AddObstacle(markerBox(q, pointSize + 6));
    for (const QPoint &q : points) labels.AddObstacle(markerBox(q, pointSize));
    cv.SetBrush(looks.SeriesBrush);
  } else {
    for (int i = 1; i <= pointCount && static_cast<size_t>(i) < in.SubgroupValues.size(); ++i) {
      if (!has(i) || !(xMin < i && i <= xMax)) continue;
      const int x = left + static_cast<int>((i - xMin) * a.XScale) + m.LM;
      const auto &vals = in.SubgroupValues[i];
      if (vals.empty()) continue;
      const double lo = at(c.Lcl, i), hi = at(c.Ucl, i);
      for (double v : vals) {
        const int y = py(v);
        const bool out = (in.LowerSpecOn && !IsMissing(lo) && v < lo) || (in.UpperSpecOn && !IsMissing(hi) && v > hi);
        if (out) {
          cv.SetBrush(Qt::white, TBrushStyle::bsClear);
          const int r = pointSize + 3;
          cv.Ellipse(x - r, y - r, x + r, y + r);
        }
        cv.SetBrush(looks.SeriesBrush);
        cv.Ellipse(x - pointSize, y - pointSize, x + pointSize, y + pointSize);
        labels.AddObstacle(markerBox(QPoint(x, y), 2 * pointSize));
      }
      const auto [mn, mx] = std::minmax_element(vals.begin(), vals.end());
      cv.Line(x, py(*mn), x, py(*mx));
    }
  }

  // Control limits, zones and their steps.
  const QColor limitColor = looks.LimitsPen.color();
  const int limitWidth = looks.LimitsPen.width();
  // The horizontal pieces of points i..j at one value v. Pieces of neighbouring points touch and
  // merge into one line in the batch, so a run of points with the same limits is drawn as one
  // piece from the left edge of the first to the right edge of the last.
  auto segment = [&](TLineBatch &b, int i, double v, int j) {
    if (inRange(v)) b.Add(px(i - 0.5), py(v), px(j + 0.5), py(v));
  };
  auto stepLine = [&](TLineBatch &b, int i, double v, double prevV) {
    if (inRange(v) && inRange(prevV)) b.Add(px(i - 0.5), py(prevV), px(i - 0.5), py(v));
  };
  auto zoneValues = [&](int i) {
    const double l = at(c.Lcl, i), cl = at(c.Cl, i), u = at(c.Ucl, i);
    return std::array<double, 4>{cl - 2.0 / 3 * (cl - l), cl + 2.0 / 3 * (u - cl), cl - 1.0 / 3 * (cl - l),
                                 cl + 1.0 / 3 * (u - cl)};
  };
  auto pointUsable = [&](int i) { return in.Attribute ? (xMin < i && i <= xMax) : has(i); };
  if (!tolerance) {
    TLineBatch lower(cv), upper(cv);
    std::array<TLineBatch, 4> zoneLines{TLineBatch(cv), TLineBatch(cv), TLineBatch(cv), TLineBatch(cv)};
    for (int i = 1; i <= pointCount; ++i) {
      if (!pointUsable(i) || IsMissing(at(c.Lcl, i))) continue;
      const bool prevOk = i > 1 && pointUsable(i - 1) && !IsMissing(at(c.Lcl, i - 1));
      if (prevOk) {
        stepLine(lower, i, at(c.Lcl, i), at(c.Lcl, i - 1));
        stepLine(upper, i, at(c.Ucl, i), at(c.Ucl, i - 1));
      }
      // The following points with the same limits (their steps have no height).
      int j = i;
      while (j < pointCount && pointUsable(j + 1) && at(c.Lcl, j + 1) == at(c.Lcl, i) &&
             at(c.Ucl, j + 1) == at(c.Ucl, i) && (!zones || at(c.Cl, j + 1) == at(c.Cl, i)))
        ++j;
      segment(lower, i, at(c.Lcl, i), j);
      segment(upper, i, at(c.Ucl, i), j);
      if (zones) {
        const auto z = zoneValues(i);
        if (prevOk) {
          const auto zp = zoneValues(i - 1);
          for (size_t k = 0; k < 4; ++k) stepLine(zoneLines[k], i, z[k], zp[k]);
        }
        for (size_t k = 0; k < 4; ++k) segment(zoneLines[k], i, z[k], j);
      }
      i = j;
    }
    cv.SetPen(limitColor, limitWidth);
    lower.Flush();
    upper.Flush();
    cv.SetPen(QColor(0, 0, 255), 1, TPenStyle::psDot);
    for (TLineBatch &b : zoneLines) b.Flush();
  }
  // Centre line (the target on the tolerance chart).
  {
    TLineBatch centre(cv);
    for (int i = 1; i <= pointCount; ++i) {
      if (!pointUsable(i) || IsMissing(at(c.Cl, i))) continue;
      if (i > 1 && pointUsable(i - 1)) stepLine(centre, i, at(c.Cl, i), at(c.Cl, i - 1));
      int j = i;
      while (j < pointCount && pointUsable(j + 1) && at(c.Cl, j + 1) == at(c.Cl, i)) ++j;
      segment(centre, i, at(c.Cl, i), j);
      i = j;
    }
    cv.SetPen(looks.CenterLinePen.color(), looks.CenterLinePen.width());
    centre.Flush();
  }
  // Tolerance lines; their names at the right end of the frame, moved along or across the line
  // where points or other labels are in the way.
  const int rightEdge = left + width - m.RM - 10;
  auto atRight = [&](const QString &text, std::initializer_list<int> tops) {
    const int w = cv.TextWidth(text), h = cv.TextHeight(text);
    const QRect box = labels.Place(labels.AlongRow(rightEdge - w, -8, w, h, tops));
    if (!box.isEmpty()) cv.TextOut(box.left(), box.top(), text);
  };
  cv.SetFont(looks.LimitsFont, looks.LimitsFontColor);
  if (showSL) {
    auto line = [&](double v, TPenStyle style) {
      cv.SetPen(looks.TolerancePen.color(), looks.TolerancePen.width(), style);
      cv.Line(px(0.5), py(v), px(pointCount + 0.5), py(v));
    };
    if (in.TargetOn) {
      const double t = Num(in.Target);
      if (inRange(t)) {
        line(t, TPenStyle::psSolid);
        const int h = cv.TextHeight(QStringLiteral("1"));
        if (in.LineNames) atRight(QStringLiteral("Цел=") + G4(t), {py(t) - h / 2, py(t) - h - 2, py(t) + 2});
      }
    }
    cv.SetFont(looks.ToleranceFont, looks.ToleranceFontColor);
    const int h = cv.TextHeight(QStringLiteral("1"));
    if (in.LowerSpecOn) {
      const double v = Num(in.Lsl);
      if (inRange(v)) {
        line(v, TPenStyle::psDot);
        if (in.LineNames) atRight(QStringLiteral("LSL=") + G4(v), {py(v) + 2, py(v) - h - 2});
      }
    }
    if (in.UpperSpecOn) {
      const double v = Num(in.Usl);
      if (inRange(v)) {
        line(v, TPenStyle::psDot);
        if (in.LineNames) atRight(QStringLiteral("USL=") + G4(v), {py(v) - h - 2, py(v) + 2});
      }
    }
  }

  // Limit values at the last point that has limits: the numbers right of the frame (moved apart
  // where their lines lie closer than a line of text), the lines' names inside the frame at its
  // left, the zone letters inside the frame at its right edge, each in the middle of its band.
  if (limitColumn) {
    cv.SetFont(looks.LimitsFont, looks.LimitsFontColor);
    cv.SetPen(limitColor, limitWidth);
    const int h = cv.TextHeight(QStringLiteral("1"));
    const double values[7] = {u, l, cl, zone[0], zone[1], zone[2], zone[3]};
    std::vector<double> column;
    std::vector<QString> columnTexts;
    for (size_t k = 0; k < texts.size(); ++k)
      if (inRange(values[k])) {
        column.push_back(values[k]);
        columnTexts.push_back(texts[k]);
      }
    const size_t limitValues = static_cast<size_t>(std::count_if(values, values + 3, inRange));
    std::vector<int> tops;
    for (double v : column) tops.push_back(py(v) - h / 2);
    // The zone numbers go first when the column cannot hold them all.
    if (!ox::chart::SpreadColumn(tops, h, top, top + height - 1)) {
      column.resize(limitValues);
      tops.resize(limitValues);
      if (!ox::chart::SpreadColumn(tops, h, top, top + height - 1)) column.clear();
    }
    const int valueLeft = left + width - m.RM + 3;
    // A number wider than the margin moves left as far as the frame allows.
    for (size_t k = 0; k < column.size(); ++k) {
      const QString &text = columnTexts[k];
      cv.TextOut(std::max(left + width - m.RM + 1, std::min(valueLeft, left + width - 2 - cv.TextWidth(text))), tops[k], text);
    }
    if (!in.Attribute && in.LineNames) {
      // The names carry point a's limits: at the left, where the lines start, when every point
      // has those limits; where the limits step from point to point, they end at point a's
      // segment, beside the lines whose values they give.
      bool varying = false;
      for (int i = 1; i <= last && !varying; ++i)
        varying = has(i) && (at(c.Ucl, i) != u || at(c.Lcl, i) != l || at(c.Cl, i) != cl);
      const int nameRight = std::min(rightEdge, px(last + 0.5) - 4);
      auto name = [&](const QString &text, std::initializer_list<int> rows) {
        const int w = cv.TextWidth(text);
        const QRect box = labels.Place(varying ? labels.AlongRow(nameRight - w, -8, w, h, rows)
                                               : labels.AlongRow(left + m.LM + 7, 8, w, h, rows));
        if (!box.isEmpty()) cv.TextOut(box.left(), box.top(), text);
      };
      if (inRange(u)) name(QStringLiteral("UCL = ") + texts[0], {py(u) - h - 2, py(u) + 2});
      if (inRange(l)) name(QStringLiteral("LCL = ") + texts[1], {py(l) + 2, py(l) - h - 2});
      // Above or below the centre line, never across it.
      if (inRange(cl)) name(QStringLiteral("CL = ") + texts[2], {py(cl) - h - 2, py(cl) + 2});
    }
    if (zones && !in.Compact) {
      // The bands from each limit towards the centre: "C" next to the limit, then "B", then "A".
      const struct {
        double from, to;
        const char *letter;
      } bands[] = {{u, zone[2], "C"}, {zone[2], zone[0], "B"}, {zone[0], cl, "A"},
                   {l, zone[3], "C"}, {zone[3], zone[1], "B"}, {zone[1], cl, "A"}};
      for (const auto &b : bands) {
        if (!inRange(b.from) || !inRange(b.to)) continue;
        const QString letter = QString::fromLatin1(b.letter);
        const int mid = (py(b.from) + py(b.to)) / 2, w = cv.TextWidth(letter);
        if (std::abs(py(b.from) - py(b.to)) < h) continue;  // the band is too narrow for its letter
        const QRect box = labels.Place(labels.AlongRow(rightEdge - w, -8, w, h, {mid - h / 2}));
        if (!box.isEmpty()) cv.TextOut(box.left(), box.top(), letter);
      }
    }
  }

  // Header texts.
  QFont small = looks.OtherFont;
  small.setPointSize(std::max(6, looks.OtherFont.pointSize() - 2));
  if (in.Attribute) {
    for (int k = 0; k < in.AttributeHeader.size() && k < 2; ++k) {
      cv.SetFont(k == 0 ? small : looks.OtherFont, looks.OtherFontColor);
      const QString &s = in.AttributeHeader[k];
      cv.TextOut(left + (width - cv.TextWidth(s)) / 2 + 5, top + (k == 0 ? 3 : 18), s);
    }
    out.InfoLines = in.AttributeHeader;
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    cv.TextOut(left + width - 5 - cv.TextWidth(in.ChartName), top + 15, in.ChartName);
  } else {
    out.InfoLines << QStringLiteral("Карта тип: ") + in.ChartName;
    QString head = QStringLiteral("q=") + QString::number(pointCount) + QStringLiteral(";") + in.DataName;
    out.InfoLines << head;
    if (in.ChartName != QStringLiteral("Индивидуални стойности") && in.ChartName != QStringLiteral("MR")) {
      QString size = in.ConstantSubgroupSize == 0 ? QStringLiteral("променлив") : QString::number(in.ConstantSubgroupSize);
      if (in.ConstantSubgroupSize != 0 && in.SubgroupSize == 0) size += QStringLiteral(" фиксиран");
      head += QStringLiteral("; подгрупи-размер: ") + size;
      out.InfoLines << head;
    }
    cv.SetFont(small, looks.OtherFontColor);
    cv.TextOut(left + 5, top + 3, head);
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    cv.TextOut(left + width - m.RM - 10 - cv.TextWidth(in.ChartName), top + 3, in.ChartName);
  }
  // Diagram number of a strata cell.
  if (in.CurrentDiagram != QStringLiteral("1")) {
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    const int tm = in.Attribute ? 40 : m.TM;
    const int w = cv.TextWidth(in.CurrentDiagram), h = cv.TextHeight(in.CurrentDiagram);
    cv.TextOut(left + m.LM + 2, top + tm + 2, in.CurrentDiagram);
    cv.SetPen(looks.AxesPen.color(), 1);
    cv.SetBrush(Qt::white, TBrushStyle::bsClear);
    cv.Rectangle(left + m.LM, top + tm, left + m.LM + w + 4, top + tm + h + 2);
  }
  out.Drawn = true;
  return out;
}

TChartArea ContributionGraph(QImage &image, const QRect &rect, const double percents[8], int operators, bool compact,
                             const QString &levelNames, const QString &diagram, const TConchLooks &looks) {
  TChartArea a;
  const int left = rect.x(), top = rect.y(), width = rect.width(), height = rect.height();
  const int right = left + width, bottom = top + height;
  QPainter painter(&image);
  TCanvas cv(painter);
  cv.SetPen(Qt::white);
  cv.SetBrush(Qt::white);
  cv.Rectangle(left, top, right, bottom);
  const QRect frame(QPoint(left + 60, top + 30), QPoint(right - 5, bottom - 35));
  cv.SetPen(looks.AxesPen.color(), looks.AxesPen.width());
  cv.SetBrush(Qt::white, TBrushStyle::bsClear);
  cv.Rectangle(frame.left(), frame.top(), frame.right(), frame.bottom());
  a.Left = left, a.Top = top, a.Width = width, a.Height = height;
  a.LeftMargin = 60, a.BottomMargin = 35;
  a.XScale = (width - 60 - 5) / 4.0;
  a.YScale = (height - 35 - 40) / 100.0;
  a.XMin = 0, a.XMax = 4, a.YMin = 0, a.YMax = 100;
  a.ChartName = QStringLiteral("Принос");
  const int base = bottom - 40;
  auto x = [&](double u) { return left + static_cast<int>(u * a.XScale + 60); };
  cv.SetFont(looks.AxesFont, looks.AxesFontColor);
  cv.SetBkMode(ox::chart::TBkMode::Transparent);
  if (!compact)
    for (int c = 0; c <= 4; ++c) cv.Line(x(c), frame.bottom(), x(c), frame.bottom() - 5);
  for (int v = 0; v <= 100; v += 20) {
    const int y = base - static_cast<int>(v * a.YScale);
    cv.Line(frame.left(), y, frame.left() + 5, y);
    const QString s = QStringLiteral("%1%").arg(v, 4);
    cv.TextOut(frame.left() - 10 - cv.TextWidth(s), y - cv.TextHeight(s) / 2, s);
  }
  cv.SetFont(looks.OtherFont, looks.OtherFontColor);
  if (!levelNames.isEmpty()) cv.TextOut(left + (width - cv.TextWidth(levelNames)) / 2, bottom - 21, levelNames);
  // Bars; a bar above 100 % stops at the frame.
  cv.SetPen(looks.SeriesPen.color(), looks.SeriesPen.width());
  for (int c = 1; c <= 4; ++c) {
    for (int kind = 0; kind < 2; ++kind) {
      const double v = percents[kind * 4 + c - 1];
      if (IsMissing(v)) continue;
      const int h = static_cast<int>(std::min(v, (base - frame.top()) / a.YScale) * a.YScale);
      cv.SetBrush(looks.SeriesBrush, kind == 0 ? TBrushStyle::bsSolid : TBrushStyle::bsBDiagonal);
      if (kind == 0)
        cv.Rectangle(x(c - 1) + 10, base - std::max(0, h), x(c - 0.5) - 1, base);
      else
        cv.Rectangle(x(c - 0.5) + 1, base - std::max(0, h), x(c) - 10, base);
    }
  }
  cv.SetBrush(Qt::white, TBrushStyle::bsClear);
  cv.TextOut(left + 60, top + 3, a.ChartName);
  const QStringList captions = compact ? QStringList{QStringLiteral("Изм.сис."), QStringLiteral("Повт."), QStringLiteral("Възпр."),
                                                     QStringLiteral("Продукт")}
                                       : QStringList{QStringLiteral("Изм.сис."), QStringLiteral("Повторяемост"),
                                                     QStringLiteral("Възпроизводимост"), QStringLiteral("Продукт")};
  for (int c = 1; c <= 4; ++c) {
    if ((c == 2 || c == 3) && operators < 2) continue;
    const QString &s = captions[c - 1];
    cv.TextOut((x(c - 1) + x(c) - cv.TextWidth(s)) / 2, bottom - 35, s);
  }
  // The legend at the top right, moved left as far as its longer caption needs to stay inside.
  const QString solid = compact ? QStringLiteral("% СКО") : QStringLiteral("% принос (СКО)");
  const QString hatched = compact ? QStringLiteral("% дисперсия") : QStringLiteral("% принос (дисперсия)");
  // The two entries side by side when the space right of the title holds them, else one above the
  // other, a line of text apart (the 11 pixels of a fixed layout make captions of a larger font
  // overlap); each box is centred on its caption.
  const int titleRight = left + 60 + cv.TextWidth(a.ChartName) + 20;
  int entry1 = 33 + cv.TextWidth(solid), entry2 = 33 + cv.TextWidth(hatched);
  const bool oneRow = right - 5 - (entry1 + 15 + entry2) > titleRight;
  // Stacked, the two lines stay above the frame (30 pixels): a smaller font where they need it.
  QFont legendFont = looks.OtherFont;
  while (!oneRow && 1 + 2 * cv.TextHeight(solid) > 29 && legendFont.pointSize() > 6) {
    legendFont.setPointSize(legendFont.pointSize() - 1);
    cv.SetFont(legendFont, looks.OtherFontColor);
  }
  entry1 = 33 + cv.TextWidth(solid), entry2 = 33 + cv.TextWidth(hatched);
  const int th = cv.TextHeight(solid);
  struct Entry {
    int x, y;
    TBrushStyle style;
    const QString &caption;
  };
  const int stacked = std::min(right - 180, right - 5 - std::max(entry1, entry2));
  const Entry entries[2] = {
      {oneRow ? right - 5 - entry2 - 15 - entry1 : stacked, top + 1, TBrushStyle::bsSolid, solid},
      {oneRow ? right - 5 - entry2 : stacked, oneRow ? top + 1 : top + 1 + th, TBrushStyle::bsBDiagonal, hatched}};
  cv.SetPen(looks.SeriesPen.color(), 1);
  for (const Entry &e : entries) {
    cv.SetBrush(looks.SeriesBrush, e.style);
    cv.Rectangle(e.x, e.y + th / 2 - 4, e.x + 25, e.y + th / 2 + 3);
  }
  cv.SetBrush(Qt::white, TBrushStyle::bsClear);
  for (const Entry &e : entries) cv.TextOut(e.x + 33, e.y, e.caption);
  cv.SetFont(looks.OtherFont, looks.OtherFontColor);
  if (diagram != QStringLiteral("1")) {
    const int w = cv.TextWidth(diagram), h = cv.TextHeight(diagram);
    cv.TextOut(left + 62, top + 32, diagram);
    cv.Rectangle(left + 60, top + 30, left + 60 + w + 4, top + 32 + h);
  }
  return a;
}
