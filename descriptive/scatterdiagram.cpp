#include "scatterdiagram.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "LabelPlacer.h"
#include "olibdraw.h"
#include "outil.h"
#include "reportfigures.h"
#include "StdText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

using ox::chart::TBkMode;
using ox::chart::TCanvas;
using ox::chart::TPenMode;
using ox::chart::TPenStyle;

namespace {

using vcl::Q;
int Trunc(double v) { return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9))); }

// A range of zero width is widened around its value, so that the points can be placed.
void Widen(double &low, double &high) {
  if (high > low) return;
  const double h = low != 0 ? std::fabs(low) * 0.05 : 1;
  low -= h;
  high += h;
}

} // namespace

TScatterFit FitScatterLine(const std::vector<double> &x, const std::vector<double> &y, double alpha) {
  TScatterFit f;
  const size_t n = std::min(x.size(), y.size());
  f.N = static_cast<int>(n);
  if (n == 0) return f;
  long double sx = 0, sy = 0, sx2 = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sx2 += static_cast<long double>(x[i]) * x[i];
  }
  // The deviations from the means in extended precision, the means not rounded to Double: for X
  // that varies only in its last digits (1e9 + 0.001 k) a mean rounded to Double is off by a
  // good part of the spread, and residuals taken from the intercept (-2.5e13 under a slope of
  // 2.5e4) lose every digit of the residual sd.
  const long double mx = sx / n, my = sy / n;
  f.XMean = static_cast<double>(mx);
  f.YMean = static_cast<double>(my);
  f.SumX2 = static_cast<double>(sx2);
  long double qx = 0, qy = 0, qxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double dx = x[i] - mx, dy = y[i] - my;
    qx += dx * dx;
    qy += dy * dy;
    qxy += dx * dy;
  }
  f.Qx = static_cast<double>(qx);
  f.Qy = static_cast<double>(qy);
  f.Qxy = static_cast<double>(qxy);
  if (f.Qx > 0 && f.Qy > 0) f.R = std::clamp(static_cast<double>(qxy / std::sqrt(qx * qy)), -1.0, 1.0);
  if (!(f.Qx > 0)) return f;  // all X equal: no line
  const long double b1 = qxy / qx;
  f.B1 = static_cast<double>(b1);
  f.B0 = static_cast<double>(my - b1 * mx);
  if (n < 3) return f;  // a line through two points has no residual degrees of freedom
  long double rss = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double e = (y[i] - my) - b1 * (x[i] - mx);
    rss += e * e;
  }
  f.S = std::sqrt(static_cast<double>(rss / (n - 2)));
  if (alpha > 0 && alpha < 1) f.TQuantile = static_cast<double>(StudentQuantile(f.N - 2, alpha / 2));
  return f;
}

double ScatterBandHalfWidth(const TScatterFit &f, double x, int future) {
  if (IsMissing(f.S) || IsMissing(f.TQuantile) || !(f.Qx > 0) || f.N < 1) return MissingValue;
  double v = (x - f.XMean) * (x - f.XMean) / f.Qx + 1.0 / f.N;
  if (future > 0) v += 1.0 / future;
  return f.TQuantile * f.S * std::sqrt(v);
}

std::string ScatterNumber(double v, int width, int decimals) {
  if (IsMissing(v)) return "неопределено";
  return v < 0.001 ? vcl::Format("%8.4e", v) : ReportFigure(v, width, decimals);
}

void DrawScatterNotEnoughData(TCanvas &c, int x0, int y0, int w, int h, bool highlighted, const TScatterLooks &looks) {
  DrawNotEnoughDataCell(c, x0, y0, w, h, looks.OtherFont, highlighted);
}

namespace {

// The key of an exact pair (the bits of both values).
struct TPairKey {
  uint64_t x, y;
  bool operator==(const TPairKey &) const = default;
};
struct TPairHash {
  size_t operator()(const TPairKey &k) const noexcept { return std::hash<uint64_t>()(k.x * 0x9E3779B97F4A7C15ULL ^ k.y); }
};
TPairKey KeyOf(double x, double y) {
  // +0 and -0 are the same value.
  if (x == 0) x = 0;
  if (y == 0) y = 0;
  TPairKey k{};
  std::memcpy(&k.x, &x, sizeof x);
  std::memcpy(&k.y, &y, sizeof y);
  return k;
}

} // namespace

TScatterResult DrawScatterChart(TCanvas &c, int x0, int y0, int w, int h, const std::vector<double> &xs,
                                const std::vector<double> &ys, const TScatterSettings &st, const TScatterLooks &looks) {
  TScatterResult res;
  const int bottom = y0 + h;
  int lm = st.Small ? 5 : 60;
  const int bm = st.Small ? 36 : 50, rm = st.Small ? 5 : 20;
  const int tm = st.ShowNames ? 25 : 8;
  const int size = st.Small ? looks.PointSize - 1 : looks.PointSize;
  const size_t count = std::min(xs.size(), ys.size());
  if (count <= 2) {
    DrawScatterNotEnoughData(c, x0, y0, w, h, st.Highlighted, looks);
    return res;
  }
  res.Drawn = true;
  c.SetPenMode(TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + w, y0 + h);

  // Range of the pairs, widened for the Y axis's nice ticks.
  double xmin = 1e34, xmax = -1e34, ymin = 1e34, ymax = -1e34;
  for (size_t i = 0; i < count; ++i) {
    xmin = std::min(xmin, xs[i]);
    xmax = std::max(xmax, xs[i]);
    ymin = std::min(ymin, ys[i]);
    ymax = std::max(ymax, ys[i]);
  }
  Widen(xmin, xmax);
  Widen(ymin, ymax);
  if (st.AutoScaleY) {
    NiceScale(ymin, ymax, res.YFirstTick, res.YStep);
    if (IsMissing(res.YStep)) {
      res.YFirstTick = ymin;
      res.YStep = (ymax - ymin) / 6;
    }
    res.YMinText = vcl::Format("%4.4g", ymin);
    res.YMaxText = vcl::Format("%4.4g", ymax);
  } else {
    ymin = st.YMin;
    ymax = st.YMax;
    res.YStep = (ymax - ymin) / 6;
    res.YFirstTick = ymin;
  }
  if (st.AutoScaleX) {
    res.XMinText = vcl::Format("%4.4g", xmin);
    res.XMaxText = vcl::Format("%4.4g", xmax);
  } else {
    xmin = st.XMin;
    xmax = st.XMax;
  }
  res.XMin = xmin;
  res.XMax = xmax;
  res.YMin = ymin;
  res.YMax = ymax;

  // The value axis's numbers, right-aligned 10 pixels left of the frame: the left margin widens
  // for the widest of them ("0.02725" lost its first digit to the picture's edge).
  const double yEnd = ymax + std::fabs(res.YStep) * 1e-9;
  std::vector<std::pair<double, QString>> yTicks;
  if (!st.Small && res.YStep > 0) {
    ApplyFont(c, looks.AxesFont);
    for (int k = 0;; ++k) {
      const double v = res.YFirstTick + k * res.YStep;
      if (v > yEnd) break;
      yTicks.emplace_back(v, Q(vcl::Format("%4.4g", v)));
      lm = std::max(lm, c.TextWidth(yTicks.back().second) + 12);
    }
  }

  // Frame and scales.
  const QRect frame(QPoint(x0 + lm, y0 + tm), QPoint(x0 + w - rm - 1, bottom - bm - 1));
  res.Frame = frame;
  ApplyPen(c, looks.AxesPen);
  c.SetBrush(Qt::white);
  c.Rectangle(x0 + lm, y0 + tm, x0 + w - rm, bottom - bm);
  res.ScaleX = (w - lm - rm - 20) / (xmax - xmin);
  res.ScaleY = (h - bm - tm - 20) / (ymax - ymin);
  auto px = [&](double x) { return x0 + lm + 10 + Trunc((x - xmin) * res.ScaleX); };
  auto py = [&](double y) { return bottom - bm - 10 - Trunc((y - ymin) * res.ScaleY); };
  const int frameBottom = bottom - bm, frameTop = y0 + tm, dataBottom = frameBottom - 10;

  std::vector<QRect> tickLabels;  // the value axis's numbers
  if (!st.Small) {
    ApplyFont(c, looks.AxesFont);
    c.SetBkMode(TBkMode::Transparent);
    // Two decimals, or the decimals that give the numbers four significant digits and tell
    // them apart (x in metres, 0.0012471 .. 0.0012534, read 0.00 six times).
    std::vector<double> xTicks;
    for (int k = 0; k <= 5; ++k) xTicks.push_back(xmin + k * (xmax - xmin) / 5);
    const std::vector<std::string> xTickTexts = TickFigures(xTicks, 4, 2);
    for (int k = 0; k <= 5; ++k) {
      const double v = xTicks[static_cast<size_t>(k)];
      const int x = px(v);
      c.Line(x, frameBottom, x, frameBottom - 5);
      const QString t = Q(xTickTexts[static_cast<size_t>(k)]);
      c.TextOut(x - c.TextWidth(t) / 2, frameBottom, t);
    }
    for (const auto &[v, t] : yTicks) {
      const int y = py(v);
      c.Line(x0 + lm, y, x0 + lm + 5, y);
      c.TextOut(x0 + lm - 10 - c.TextWidth(t), y - c.TextHeight(t) / 2, t);
      tickLabels.emplace_back(x0 + lm - 10 - c.TextWidth(t), y - c.TextHeight(t) / 2, c.TextWidth(t), c.TextHeight(t));
    }
    if (st.Grid) {
      // Lines alternate solid (on a tick) and dotted.
      for (int k = 0; k <= 10; ++k) {
        ApplyPen(c, looks.AxesPen, k % 2 == 0 ? TPenStyle::psSolid : TPenStyle::psDot);
        const int x = px(xmin + k * (xmax - xmin) / 10);
        c.Line(x, frameTop, x, frameBottom);
      }
      if (res.YStep > 0)
        for (int k = 0;; ++k) {
          const double v = res.YFirstTick + k * res.YStep / 2;
          if (v > yEnd) break;
          ApplyPen(c, looks.AxesPen, k % 2 == 0 ? TPenStyle::psSolid : TPenStyle::psDot);
          const int y = py(v);
          c.Line(x0 + lm, y, x0 + w - rm, y);
        }
      ApplyPen(c, looks.AxesPen);
    }
  }
  if (st.ShowNames) {
    ApplyFont(c, looks.OtherFont);
    c.SetBkMode(TBkMode::Transparent);
    const QString t = Q(st.TitleText);
    c.TextOut(x0 + (w - c.TextWidth(t)) / 2, y0 + 3, t);
  }

  // Texts inside the frame keep clear of each other and, where they can, of the points.
  ox::chart::TLabelPlacer labels(frame.adjusted(1, 1, -1, -1));
  if (st.ChartNumber != 1) {
    ApplyFont(c, looks.OtherFont);
    const QString number = Q(vcl::IntToStr(st.ChartNumber));
    labels.AddLabel(QRect(x0 + lm, y0 + tm, c.TextWidth(number) + 5, c.TextHeight(number) + 3));
  }
  // The axis names (main chart): X inside the frame's bottom right corner; Y at the top left
  // corner of the picture, or inside the frame's top left corner when it would meet the frame or
  // the value axis's numbers there. Written once the points are known.
  auto axisNames = [&] {
    if (st.Small) return;
    ApplyFont(c, looks.AxesFont);
    c.SetBkMode(TBkMode::Transparent);
    const QString xn = Q(st.XName), yn = Q(st.YName);
    const int h = c.TextHeight(xn), xw = c.TextWidth(xn), yw = c.TextWidth(yn);
    QRect box = labels.Place(labels.AlongRow(x0 + w - xw - 30, -8, xw, h, {frameBottom - 2 - h}));
    if (!box.isEmpty()) c.TextOut(box.left(), box.top(), xn);
    const QRect corner(x0 + 4, y0 + 4, yw, h);
    if (!corner.intersects(frame) &&
        std::none_of(tickLabels.begin(), tickLabels.end(), [&](const QRect &t) { return t.intersects(corner); })) {
      c.TextOut(corner.left(), corner.top(), yn);
    } else {
      box = labels.Place(labels.AlongRow(x0 + lm + 4, 8, yw, h, {frameTop + 3, frameTop + 3 + h}));
      if (!box.isEmpty()) c.TextOut(box.left(), box.top(), yn);
    }
  };

  // The pairs inside the plotted range.
  std::vector<double> inX, inY;
  for (size_t i = 0; i < count; ++i)
    if (xs[i] >= xmin && xs[i] <= xmax && ys[i] >= ymin && ys[i] <= ymax) {
      inX.push_back(xs[i]);
      inY.push_back(ys[i]);
    }
  const size_t n = inX.size();
  if (n == 0) res.Message = "Няма данни в зададения интервал";
  else if (n == 1) res.Message = "Недосатътчно данни в зададения интервал";
  if (n <= 1) {
    axisNames();
    if (st.Highlighted) InvertCell(c, x0, y0, w, h);
    return res;
  }

  // Markers, and beside a repeated pair the number of its occurrences. A pixel that already holds
  // a marker gets no second one (the same marker drawn again changes no pixel).
  std::unordered_map<TPairKey, int, TPairHash> repeats;
  repeats.reserve(n);
  std::vector<int> firstAt;  // the index of each repeated pair's first occurrence, in order
  const int cols = std::max(1, w), rowsCount = std::max(1, h);
  std::vector<char> drawn(static_cast<size_t>(cols) * rowsCount, 0);
  c.SetPen(looks.PointPen.Color, ClampLookWidth(looks.PointPen.Width));
  for (size_t i = 0; i < n; ++i) {
    int &times = repeats[KeyOf(inX[i], inY[i])];
    ++times;
    if (times == 2) firstAt.push_back(static_cast<int>(i));
    if (times > 1) continue;
    const int x = px(inX[i]), y = py(inY[i]);
    const int cx = std::clamp(x - x0, 0, cols - 1), cy = std::clamp(y - y0, 0, rowsCount - 1);
    char &mark = drawn[static_cast<size_t>(cy) * cols + cx];
    if (mark) continue;
    mark = 1;
    ox::chart::DrawMarker(c, looks.MarkerType, looks.PointPen.Color, looks.PointBrush, x, y, size);
    labels.AddObstacle(QRect(x - size / 2 - 1, y - size / 2 - 1, size + 3, size + 3));
    ++res.Markers;
  }
  ApplyFont(c, TFontLook{looks.OtherFont.Font, Qt::black});
  c.SetBkMode(TBkMode::Opaque);
  c.SetBrush(Qt::white);
  for (int i : firstAt) {
    const int times = repeats[KeyOf(inX[static_cast<size_t>(i)], inY[static_cast<size_t>(i)])];
    const int x = px(inX[static_cast<size_t>(i)]), y = py(inY[static_cast<size_t>(i)]);
    const QString t = Q(vcl::IntToStr(times));
    const int tw = c.TextWidth(t), th = c.TextHeight(t);
    // Above and right of the marker; at a point next to the frame, on a side that stays inside.
    QPoint at(x + size + 2, y - size - 6);
    for (const QPoint &q : {at, QPoint(x - size - 2 - tw, y - size - 6), QPoint(x + size + 2, y + size), QPoint(x - size - 2 - tw, y + size)})
      if (frame.adjusted(1, 1, -1, -1).contains(QRect(q, QSize(tw, th)))) {
        at = q;
        break;
      }
    c.TextOut(at.x(), at.y(), t);
    labels.AddObstacle(QRect(at.x(), at.y(), c.TextWidth(t), c.TextHeight(t)));
    res.RepeatLabels.emplace_back(at, times);
  }

  // The line and its bands over the pairs in range.
  res.Fit = FitScatterLine(inX, inY, st.Alpha);
  const TScatterFit &f = res.Fit;
  const bool line = !IsMissing(f.B1);
  auto band = [&](const TPenLook &pen, int future, double sign) {
    ApplyPen(c, pen);
    QPolygon piece;
    for (int k = 0; k <= 15; ++k) {
      const double x = xmin + k * (xmax - xmin) / 15;
      const double half = ScatterBandHalfWidth(f, x, future);
      if (IsMissing(half)) return;
      const int y = py(f.B0 + f.B1 * x + sign * half);
      // Only points strictly inside the frame's height are joined (to the previous such point).
      if (y > frameTop && y < dataBottom) piece << QPoint(px(x), y);
    }
    if (piece.size() > 1) {
      c.Polyline(piece);
      res.Bands.push_back(piece);
    }
  };
  if (line && st.ConfidenceBands) {
    band(looks.ConfidencePen, 0, 1);
    band(looks.ConfidencePen, 0, -1);
  }
  if (line && st.PredictionBands) {
    band(looks.PredictionPen, std::max(1, st.FutureCount), 1);
    band(looks.PredictionPen, std::max(1, st.FutureCount), -1);
  }

  // Texts under the chart.
  ApplyFont(c, looks.OtherFont);
  c.SetBkMode(TBkMode::Transparent);
  const std::string means =
      "Xа=" + ScatterNumber(f.XMean, 4, 4) + "; Ya=" + ScatterNumber(f.YMean, 4, 4) + "; r=" + ScatterNumber(f.R, 4, 4);
  const std::string nText = "n=" + vcl::IntToStr(f.N);
  const std::string equation = line ? "Y=" + ScatterNumber(f.B0, 6, 2) + (f.B1 >= 0 ? "+" : "") + ScatterNumber(f.B1, 6, 2) + "X"
                                    : std::string("Y=неопределено");
  c.TextOut(x0 + (w - c.TextWidth(Q(means))) / 2, bottom - 34, Q(means));
  {
    // Above the frame at its right end when the top margin holds it, else inside the frame's top
    // right corner.
    const QString t = Q(nText);
    const int tw = c.TextWidth(t), th = c.TextHeight(t);
    if (y0 + 3 + th <= frameTop) {
      c.TextOut(x0 + w - tw - 5, y0 + 3, t);
    } else {
      const QRect box = labels.Place(labels.AlongRow(frame.right() - 4 - tw, -8, tw, th, {frameTop + 3, frameTop + 3 + th}));
      if (!box.isEmpty()) c.TextOut(box.left(), box.top(), t);
    }
  }
  ApplyFont(c, looks.EquationFont);
  c.TextOut(x0 + (w - c.TextWidth(Q(equation))) / 2, bottom - 18, Q(equation));
  res.InfoLines = {means, nText, equation};

  axisNames();

  // The regression line in not-xor mode, its ends moved along it onto the frame's top edge or
  // onto YMin where they would leave the data area.
  if (line && st.TrendLine) {
    double xa = xmin, xb = xmax;
    double ya = f.B0 + f.B1 * xa, yb = f.B0 + f.B1 * xb;
    const double yTop = ymin + (dataBottom - frameTop) / res.ScaleY;  // the value at the frame's top edge
    bool visible = true;
    auto clampEnd = [&](double &x, double &y) {
      if (y > yTop) {
        if (f.B1 == 0) visible = false;
        else {
          y = yTop;
          x = (y - f.B0) / f.B1;
        }
      } else if (y < ymin) {
        if (f.B1 == 0) visible = false;
        else {
          y = ymin;
          x = (y - f.B0) / f.B1;
        }
      }
    };
    clampEnd(xa, ya);
    clampEnd(xb, yb);
    if (visible) {
      ApplyPen(c, looks.TrendPen);
      c.SetPenMode(TPenMode::pmNotXor);
      res.TrendLine = QLine(px(xa), py(ya), px(xb), py(yb));
      c.Line(res.TrendLine.x1(), res.TrendLine.y1(), res.TrendLine.x2(), res.TrendLine.y2());
      c.SetPenMode(TPenMode::pmCopy);
      res.LineDrawn = true;
    }
  }

  if (st.ChartNumber != 1) {
    ApplyFont(c, looks.OtherFont);
    const QString number = Q(vcl::IntToStr(st.ChartNumber));
    c.SetPen(looks.PointPen.Color, ClampLookWidth(looks.PointPen.Width));
    c.SetBrush(Qt::white, ox::chart::TBrushStyle::bsClear);
    c.Rectangle(x0 + lm, y0 + tm, x0 + lm + 4 + c.TextWidth(number), y0 + tm + c.TextHeight(number) + 2);
    c.SetBkMode(TBkMode::Transparent);
    c.TextOut(x0 + lm + 2, y0 + tm + 2, number);
  }
  c.SetBkMode(TBkMode::Opaque);
  if (st.Highlighted) InvertCell(c, x0, y0, w, h);
  return res;
}
