#include "rrgraph.h"

#include "Canvas.h"
#include "LabelPlacer.h"
#include "SysUtils.h"
#include "olibdraw.h"
#include "outil.h"
#include "oxmat.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

using ox::chart::TBkMode;
using ox::chart::TBrushStyle;
using ox::chart::TCanvas;
using ox::chart::TPenStyle;

namespace {

TPenStyle StyleOf(const QPen &pen) {
  switch (pen.style()) {
  case Qt::DotLine: return TPenStyle::psDot;
  case Qt::DashLine: return TPenStyle::psDash;
  case Qt::DashDotLine: return TPenStyle::psDashDot;
  case Qt::DashDotDotLine: return TPenStyle::psDashDotDot;
  default: return TPenStyle::psSolid;
  }
}

constexpr int kBottomMargin = 40, kRightMargin = 5, kTopMargin = 30;

}  // namespace

TConchGraphOutput RRConchGraph(QImage &image, const QRect &rect, const TRRGraphInput &in, const TConchLooks &looks) {
  TConchGraphOutput out;
  out.Scale = in.Scale;
  const TControlChart empty;
  const TControlChart &c = in.Chart ? *in.Chart : empty;
  const int g = static_cast<int>(c.Point.size());
  const bool interaction = in.ChartName == QStringLiteral("Взаимодействие");
  const bool series = in.ChartName.contains(QStringLiteral("Серия"));
  const bool natural = series || interaction;  // natural tolerance limits around the mean
  const int operators = std::max(1, in.Operators);
  const int left = rect.x(), top = rect.y(), width = rect.width(), height = rect.height();
  auto has = [&](int k) { return k >= 1 && k <= g && static_cast<size_t>(k - 1) < c.Limited.size() && c.HasLimits(k - 1); };
  auto at = [](const std::vector<double> &v, int k) { return k >= 1 && static_cast<size_t>(k - 1) < v.size() ? v[k - 1] : MissingValue; };
  auto values = [&](int k) -> const std::vector<double> & {
    static const std::vector<double> none;
    return k >= 1 && static_cast<size_t>(k - 1) < in.GroupValues.size() ? in.GroupValues[k - 1] : none;
  };

  // The value range: the limits of every group that has them, with its plotted statistic on the
  // group charts and its measurements on the series and interaction charts.
  double yMin = 1e34, yMax = -1e34;
  auto widen = [&](double v) {
    if (IsMissing(v)) return;
    yMin = std::min(yMin, v);
    yMax = std::max(yMax, v);
  };
  for (int k = 1; k <= g; ++k) {
    if (!has(k)) continue;
    if (!natural) widen(at(c.Point, k));
    widen(at(c.Lcl, k));
    widen(at(c.Cl, k));
    widen(at(c.Ucl, k));
    if (natural)
      for (double v : values(k)) widen(v);
  }
  double firstTick = 0, step = 0;
  if (g < 1 || !ValueScale(yMin, yMax, firstTick, step, out.Scale)) {
    PaintNotEnoughData(image, rect);
    return out;
  }
  const double xMin = 0, xMax = interaction ? static_cast<double>(g) / operators : g;
  // The groups of one operator on the interaction chart (and the distance of the operators'
  // separators on the group charts).
  const int perOperator = g / operators;

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  TCanvas cv(painter);
  cv.SetPen(Qt::white);
  cv.SetBrush(Qt::white);
  cv.Rectangle(left, top, left + width, top + height);

  // The value axis (general page only). A number wider than the margin (readings in metres step by
  // 0.000025: "0.012425") widens the margin, up to a third of the picture, so that it stays left
  // of the frame instead of running across it.
  std::vector<TValueTick> ticks;
  int lm = in.Compact ? 5 : 60;
  if (!in.Compact) {
    ticks = ValueAxisTicks(firstTick, step, yMax);
    const QFontMetrics fm(looks.AxesFont, &image);
    for (const TValueTick &t : ticks) lm = std::max(lm, fm.horizontalAdvance(t.Text) + 12);
    lm = std::max(60, std::min(lm, width / 3));
  }
  const int pointSize = in.Compact ? looks.PointSize - 1 : looks.PointSize;
  const int frameLeft = left + lm, frameTop = top + kTopMargin, frameRight = left + width - kRightMargin,
            frameBottom = top + height - kBottomMargin;
  cv.SetPen(looks.AxesPen.color(), looks.AxesPen.width());
  cv.SetBrush(Qt::white, TBrushStyle::bsClear);
  cv.Rectangle(frameLeft, frameTop, frameRight, frameBottom);

  TChartArea &a = out.Area;
  a = TChartArea::Of(QRect(left, top, width, height), lm, kRightMargin, kTopMargin, kBottomMargin, xMin, xMax, yMin, yMax,
                     in.ChartName);
  auto px = [&](double t) { return a.Px(t); };
  auto py = [&](double v) { return a.Py(v); };
  auto inRange = [&](double v) { return !IsMissing(v) && v >= yMin && v <= yMax; };
  // The boxes of the markers drawn, which the limit labels keep clear of where they can.
  ox::chart::TLabelPlacer labels(QRect(QPoint(frameLeft + 1, frameTop + 1), QPoint(frameRight - 1, frameBottom - 1)));
  auto marker = [&](int type, const QColor &pen, const QColor &brush, int x, int y, int size) {
    ox::chart::DrawMarker(cv, type, pen, brush, x, y, size);
    labels.AddObstacle(QRect(x - size / 2 - 1, y - size / 2 - 1, size + 3, size + 3));
  };

  // Axes: the point axis on both pages (no number at 0), the value axis on the general page.
  cv.SetFont(looks.AxesFont, looks.AxesFontColor);
  cv.SetBkMode(TBkMode::Transparent);
  cv.SetPen(looks.AxesPen.color(), looks.AxesPen.width());
  {
    const int xs = PointAxisStep(xMin, xMax);
    for (double t = xMin; t < xMax + xs / 5.0; t += xs) {
      if (t == 0) continue;
      const int x = px(t);
      cv.Line(x, frameBottom, x, frameBottom - 5);
      const QString s = ChartNumberText(t);
      cv.TextOut(x - cv.TextWidth(s) / 2, frameBottom, s);
    }
  }
  if (!in.Compact)
    for (const TValueTick &tick : ticks) {
      const int y = py(tick.Value);
      cv.Line(frameLeft, y, frameLeft + 5, y);
      const QString &s = tick.Text;
      cv.TextOut(std::max(left, frameLeft - 10 - cv.TextWidth(s)), y - cv.TextHeight(s) / 2, s);
    }

  // The operators' names under the chart.
  if (!interaction && !in.OperatorNames.isEmpty()) {
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    cv.TextOut(left + (width - cv.TextWidth(in.OperatorNames)) / 2, top + height - 20, in.OperatorNames);
  }

  // Points.
  const QColor penColor = looks.SeriesPen.color();
  const int penWidth = looks.SeriesPen.width();
  if (interaction) {
    auto penOf = [&](int j) { return static_cast<size_t>(j) < in.SeriesPens.size() ? in.SeriesPens[j] : looks.SeriesPen; };
    auto brushOf = [&](int j) {
      return static_cast<size_t>(j) < in.SeriesBrushes.size() ? in.SeriesBrushes[j] : looks.SeriesBrush;
    };
    auto symbol = [&](int j, int x, int y) {
      const int k = j + 1;
      marker(OperatorMarker(k), penOf(j).color(), k < in.HollowBelow ? QColor(Qt::white) : brushOf(j), x, y, pointSize);
    };
    // The legend of the operators, centred under the chart.
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    int total = 0;
    for (const QString &n : in.LegendNames) total += cv.TextWidth(n) + 38;
    int x = left + (width - total) / 2;
    for (int j = 0; j < in.LegendNames.size(); ++j) {
      cv.SetBrush(Qt::white);
      cv.SetBkMode(TBkMode::Opaque);
      cv.TextOut(x, top + height - 20, in.LegendNames[j]);
      cv.SetBkMode(TBkMode::Transparent);
      const int end = x + cv.TextWidth(in.LegendNames[j]);
      cv.SetPen(penOf(j).color(), penOf(j).width(), StyleOf(penOf(j)));
      cv.Line(end + 3, top + height - 12, end + 33, top + height - 12);
      ox::chart::DrawMarker(cv, OperatorMarker(j + 1), penOf(j).color(),
                            j + 1 < in.HollowBelow ? QColor(Qt::white) : brushOf(j), end + 18, top + height - 12, pointSize);
      x = end + 38;
    }
    // One line per operator through its cell means, positions 1..g/C.
    for (int j = 0; j < operators && perOperator > 0; ++j) {
      bool prevIn = false;
      QPoint prev;
      for (int p = 1; p <= perOperator; ++p) {
        const double v = at(c.Point, j * perOperator + p);
        const bool vin = inRange(v);
        const QPoint pt(px(p), vin ? py(v) : 0);
        if (vin && prevIn) {
          cv.SetPen(penOf(j).color(), penOf(j).width(), StyleOf(penOf(j)));
          cv.Line(prev.x(), prev.y(), pt.x(), pt.y());
        }
        prevIn = vin;
        prev = pt;
      }
      for (int p = 1; p <= perOperator; ++p) {
        const double v = at(c.Point, j * perOperator + p);
        if (inRange(v)) symbol(j, px(p), py(v));
      }
    }
  } else if (series) {
    // The means joined in the limits pen (a segment only from a mean strictly inside the frame),
    // then each measurement (ringed beyond its group's limits) and each mean as a large circle.
    cv.SetPen(looks.LimitsPen.color(), looks.LimitsPen.width());
    std::vector<QPoint> means;
    bool prevInside = false;
    QPoint prev;
    for (int k = 1; k <= g; ++k) {
      double sum = 0;
      int n = 0;
      for (double v : values(k))
        if (!IsMissing(v)) sum += v, ++n;
      // A group without measurements has no mean: it is skipped and breaks the line.
      const double mean = n > 0 ? sum / n : MissingValue;
      if (!inRange(mean)) {
        prevInside = false;
        continue;
      }
      const QPoint pt(px(k), py(mean));
      if (prevInside) cv.Line(prev.x(), prev.y(), pt.x(), pt.y());
      means.push_back(pt);
      prevInside = pt.y() > frameTop && pt.y() < frameBottom;
      prev = pt;
    }
    cv.SetPen(penColor, penWidth);
    for (int k = 1; k <= g; ++k) {
      const double lo = at(c.Lcl, k), hi = at(c.Ucl, k);
      for (double v : values(k)) {
        if (!inRange(v)) continue;
        if (has(k) && ((!IsMissing(hi) && v > hi) || (!IsMissing(lo) && v < lo)))
          marker(1, penColor, looks.SeriesBrush, px(k), py(v), pointSize + 6);
        marker(1, penColor, looks.SeriesBrush, px(k), py(v), pointSize);
      }
    }
    cv.SetPen(penColor, penWidth);
    cv.SetBrush(Qt::white, TBrushStyle::bsClear);
    const int r = (pointSize + 6) / 2;
    for (const QPoint &q : means) {
      cv.Ellipse(q.x() - r, q.y() - r, q.x() + r, q.y() + r);
      labels.AddObstacle(QRect(q.x() - r, q.y() - r, 2 * r + 1, 2 * r + 1));
    }
  } else {
    // The group charts: the line through the plotted groups (broken at a group without limits),
    // then the points, ringed beyond their limits.
    cv.SetPen(penColor, penWidth);
    for (int k = 2; k <= g; ++k) {
      const double v = at(c.Point, k), u = at(c.Point, k - 1);
      if (has(k) && has(k - 1) && inRange(v) && inRange(u)) cv.Line(px(k - 1), py(u), px(k), py(v));
    }
    for (int k = 1; k <= g; ++k) {
      const double v = at(c.Point, k);
      if (!has(k) || !inRange(v)) continue;
      const double lo = at(c.Lcl, k), hi = at(c.Ucl, k);
      if ((!IsMissing(hi) && v > hi) || (!IsMissing(lo) && v < lo))
        marker(1, penColor, looks.SeriesBrush, px(k), py(v), pointSize + 6);
      marker(1, penColor, looks.SeriesBrush, px(k), py(v), pointSize);
    }
    // Red dotted lines part the operators.
    if (in.OperatorColumn && operators > 1 && perOperator > 0) {
      cv.SetPen(QColor(255, 0, 0), 1, TPenStyle::psDot);
      for (int k = perOperator; k <= g; k += perOperator) cv.Line(px(k), py(yMin), px(k), py(yMax));
    }
  }

  // Limits and the centre line as step lines over the groups (the interaction chart: the
  // positions of one operator).
  const int limitGroups = interaction ? perOperator : g;
  auto stepLine = [&](const std::vector<double> &v, bool joinNeedsLimits) {
    for (int k = 1; k <= limitGroups; ++k) {
      if (!has(k)) continue;
      const double here = at(v, k);
      if (inRange(here)) cv.Line(px(k - 0.5), py(here), px(k + 0.5), py(here));
      if (k > 1 && (has(k - 1) || !joinNeedsLimits)) {
        const double before = at(v, k - 1);
        if (inRange(here) && inRange(before) && here != before) cv.Line(px(k - 0.5), py(before), px(k - 0.5), py(here));
      }
    }
  };
  cv.SetPen(looks.LimitsPen.color(), looks.LimitsPen.width());
  stepLine(c.Lcl, true);
  stepLine(c.Ucl, true);
  cv.SetPen(looks.CenterLinePen.color(), looks.CenterLinePen.width());
  stepLine(c.Cl, false);

  // The diagram number of a strata cell, framed at the top left of the frame.
  if (in.CurrentDiagram != QStringLiteral("1")) {
    cv.SetFont(looks.OtherFont, looks.OtherFontColor);
    cv.SetBkMode(TBkMode::Transparent);
    const int w = cv.TextWidth(in.CurrentDiagram), h = cv.TextHeight(in.CurrentDiagram);
    cv.TextOut(frameLeft + 2, top + kTopMargin + 2, in.CurrentDiagram);
    cv.SetPen(looks.AxesPen.color(), 1);
    cv.SetBrush(Qt::white, TBrushStyle::bsClear);
    cv.Rectangle(frameLeft, top + kTopMargin, frameLeft + w + 4, top + kTopMargin + 2 + h);
    labels.AddLabel(QRect(frameLeft, top + kTopMargin, w + 4, h + 2));
  }

  // The limits of the last group that has them, inside the frame at its right edge.
  int last = limitGroups;
  if (!has(last)) last = limitGroups - 1;
  if (has(last)) {
    cv.SetFont(looks.LimitsFont, looks.LimitsFontColor);
    cv.SetBkMode(TBkMode::Transparent);
    const QStringList names = natural ? QStringList{QStringLiteral("UNTL="), QStringLiteral("LNTL="), QStringLiteral("Mean=")}
                                      : QStringList{QStringLiteral("UCL="), QStringLiteral("LCL="), QStringLiteral("CL=")};
    const double limits[3] = {at(c.Ucl, last), at(c.Lcl, last), at(c.Cl, last)};
    const QFontMetrics fm(looks.LimitsFont, painter.device());
    // The notation of the value axis beside them, with the digits that tell them apart.
    const std::vector<QString> numbers = ChartNumberTexts({limits[0], limits[1], limits[2]});
    for (int i = 0; i < 3; ++i) {
      if (!inRange(limits[i])) continue;
      const QString text = names[i] + numbers[static_cast<size_t>(i)];
      const int w = fm.horizontalAdvance(text), h = fm.height(), y = py(limits[i]);
      const QRect box = labels.Place(labels.AlongRow(frameRight - 10 - w, -8, w, h, {y + 2, y - 2 - h}));
      if (!box.isEmpty()) cv.TextOut(box.left(), box.top(), text);
    }
  }

  // Title.
  cv.SetFont(looks.OtherFont, looks.OtherFontColor);
  cv.SetBkMode(TBkMode::Transparent);
  cv.TextOut(left + (width - cv.TextWidth(in.ChartName)) / 2, top + 3, in.ChartName);
  out.Drawn = true;
  return out;
}
