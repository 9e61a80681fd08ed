/*
 * Paints one filled-in TNormPlotRecord as a probability plot, a plot against the normal
 * distribution or a run chart, reading the kind from the axis titles. DrawNormalPlot settles the
 * statistics first, then the margins and titles, then both axes through ScaleAxis; after that data
 * values reach the image through the lambdas X and Y. The ticks, points, runs and fitted line need
 * the ranges as ScaleAxis leaves them, so scaling has to come before them. RunsAboutMedian works
 * with 0-based indices while the plotted points start at 1, hence the shifts by one where the two
 * meet.
 */
#include "normplotdraw.h"

#include "Canvas.h"
#include "StatLib.h"
#include "SysUtils.h"
#include "histstat.h"
#include "olibdraw.h"
#include "outil.h"
#include "StdText.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

using ox::chart::TCanvas;

namespace {

using vcl::Q;

// A tick label: "%g", or "%10.5g" when that is longer than 10 characters.
QString TickText(double v) {
  // 1234567 gives "1.23457e+06", 11 characters, and so becomes "1.2346e+06", which fits in 10.
  std::string s = vcl::Format("%g", v);
  if (s.size() > 10) s = vcl::Format("%10.5g", v);
  return Q(s);
}

// First tick and step of an axis over [lo, hi] (lo and hi may widen); false when the axis fails.
bool ScaleAxis(double &lo, double &hi, double &first, double &step) {
  // Written as a negated comparison so that a NaN range, for which the comparison is false, fails
  // here too.
  if (!(hi - lo >= 1e-100)) return false;  // no spread (checked before the scale widens the range)
  if (hi - lo <= 1e15) {
    NiceScale(lo, hi, first, step);
    if (IsMissing(first) || IsMissing(step)) return false;
  } else {
    // Very wide ranges are cut into 11 equal steps from lo without rounding, and lo and hi stay as
    // they are: 0 to 1.1e16 gets steps of 1e15.
    step = (hi - lo) / 11;
    first = lo;
  }
  return !(step < 1e-16);
}

// Must stay ascending, because the tick loop stops at the first entry above the axis. Labels are
// whole percents, so an entry such as 0.125 would be shown rounded.
const double kProbabilityTicks[15] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 0.98, 0.99};

}  // namespace

// One pass keeps the open run in current and stores it when a different nonzero sign turns up. For
// 1, 5, 6, 2 about 3.5 the runs (start, end, length) are (0, 1, 1), (1, 3, 2) and (3, 3, 1); the
// lengths add up to the number of values.
std::vector<TRun> RunsAboutMedian(const std::vector<double> &values, double median) {
  std::vector<TRun> runs;
  const int n = static_cast<int>(values.size());
  if (n == 0) return runs;
  const auto sign = [median](double v) { return SignTol(static_cast<long double>(v) - median); };
  TRun current{0, 0, 1};
  // A series that begins exactly on the median opens with sign 0, so the first value off the
  // median starts a second run rather than joining this one.
  int currentSign = sign(values[0]);
  for (int k = 1; k < n; ++k) {
    const int s = sign(values[k]);
    if (s == currentSign || s == 0) {
      ++current.Length;
      // The last point joined the open run, so that run is closed here and the push after the loop
      // is not reached.
      if (k == n - 1) {
        current.End = k;
        runs.push_back(current);
        return runs;
      }
      continue;
    }
    // End is the point that broke the run, not the run's last member; neighbouring runs therefore
    // share a boundary, while Length counts members only.
    current.End = k;
    runs.push_back(current);
    current = TRun{k, k, 1};
    currentSign = s;
  }
  // The last point started a run of its own (or is the only point).
  current.End = n - 1;
  runs.push_back(current);
  return runs;
}

void DrawNormalPlot(TNormPlotRecord &r) {
  r.Status = 0;
  if (!r.Image || r.Width <= 0 || r.Height <= 0) return;
  QPainter painter(r.Image);
  TCanvas c(painter);
  // From here on coordinates are relative to the chart's own rectangle. The clip keeps markers and
  // labels near the edge from spilling into neighbouring charts of the same image.
  painter.translate(r.Left, r.Top);
  painter.setClipRect(0, 0, r.Width, r.Height);
  painter.fillRect(0, 0, r.Width, r.Height, Qt::white);
  // What has been painted before a failure stays in the image, and scale fields already written
  // keep their values.
  const auto fail = [&r] {
    r.Status = -1;
    r.ADProbability = MissingValue;
  };
  const TDataVector sample = r.Data.empty() ? TDataVector() : r.Data[0];
  long double sum = 0;
  for (double v : sample) sum += v;
  if (sum > 1e150) return fail();
  double adj = 0;
  AndersonDarlingTest(sample, r.ADStatistic, adj, r.ADProbability);
  // Statistic and p-value are replaced together, so the printed pair comes from one computation.
  if (r.NormalityGiven) {
    r.ADStatistic = r.NormalityA2;
    r.ADProbability = r.NormalityP;
  }
  // The median by selection rather than a full sort (the same order statistics as Median).
  double median = MissingValue;
  if (!sample.empty()) {
    // Selection reorders its input, so it works on a copy.
    TDataVector work = sample;
    const size_t mid = work.size() / 2;
    std::nth_element(work.begin(), work.begin() + static_cast<long>(mid), work.end());
    median = work[mid];
    // After the selection nothing before mid is larger than work[mid], so the lower middle value
    // is the maximum of that first part. For 4, 1, 3, 2 the upper middle is 3, the lower 2 and the
    // median 2.5.
    if (work.size() % 2 == 0) median = (median + *std::max_element(work.begin(), work.begin() + static_cast<long>(mid))) / 2;
  }
  // Placed after the statistics, so the record receives the test result even when no chart is
  // drawn.
  if (r.AxisTitles.size() < 3) return;
  const QString xTitle = r.AxisTitles[1], yTitle = r.AxisTitles[2];
  const bool runChart = xTitle.contains(QStringLiteral("пореден"));

  // Margins from the fonts.
  const QFontMetrics tick(r.TickFont), title(r.TitleFont), axisTitle(r.AxisTitleFont);
  const int th = tick.height(), tw = tick.horizontalAdvance(QStringLiteral("444444444"));
  const int L = tw + th + 25, B = 3 * th + 35, T = title.height() + 5;
  const int W = r.Width, H = r.Height;

  // Axis titles (the Y title turned, centred along the left edge).
  c.SetBkMode(ox::chart::TBkMode::Transparent);
  c.SetFont(r.AxisTitleFont, Qt::black);
  const int yw = axisTitle.horizontalAdvance(yTitle);
  // Turned text starts at its lower end and runs upwards: with H = 400 and a title 100 long it
  // starts at 250 and ends at 150.
  c.TextOutAngle(4, H - (H - yw) / 2, yTitle, 90);
  c.TextOut((L + W - axisTitle.horizontalAdvance(xTitle)) / 2, H - axisTitle.height() - 4, xTitle);

  const int n = r.PointCount;
  static const TDataMatrix kNone;
  static const std::vector<int> kNoNumbers;
  // Absent pointers fall back to empty containers. Without points the check below fails the chart;
  // without groups or numbers those parts are simply left out.
  const TDataMatrix &points = r.Points ? *r.Points : kNone;
  const TDataMatrix &groups = r.Groups ? *r.Groups : kNone;
  const std::vector<int> &numbers = r.PointNumbers ? *r.PointNumbers : kNoNumbers;
  // Index 0 is unused, so n points need rows of n + 1 entries.
  if (n <= 1 || points.size() < 3 || static_cast<int>(points[1].size()) <= n || static_cast<int>(points[2].size()) <= n)
    return fail();
  double xMin = 1e304, xMax = -1e304, yMin = 1e304, yMax = -1e304;
  for (int k = 1; k <= n; ++k) {
    xMin = std::min(xMin, points[1][k]);
    xMax = std::max(xMax, points[1][k]);
    yMin = std::min(yMin, points[2][k]);
    yMax = std::max(yMax, points[2][k]);
  }
  // Subgroup values reach further than their mean, so a run chart's Y range is widened to hold
  // them.
  if (runChart)
    for (const TDataVector &g : groups)
      for (double v : g) {
        yMin = std::min(yMin, v);
        yMax = std::max(yMax, v);
      }

  c.SetPen(r.AxesPen.color(), r.AxesPen.width());
  c.MoveTo(L, T);
  c.LineTo(W - 20, T);
  c.LineTo(W - 20, H - B);
  c.LineTo(L, H - B);
  c.LineTo(L, T);

  double xFirst = 0, xStep = 0, yFirst = 0, yStep = 0;
  if (!ScaleAxis(xMin, xMax, xFirst, xStep)) return fail();
  // Overwritten by the Y scale below, so the X scale remains in the record only when the Y axis
  // fails.
  r.ScaleFirst = xFirst;
  r.ScaleStep = xStep;
  if (!ScaleAxis(yMin, yMax, yFirst, yStep)) return fail();
  r.ScaleFirst = yFirst;
  r.ScaleStep = yStep;
  // The data area is inset 10 pixels from the frame on each side. With L = 100 and W = 520 the
  // frame runs from 100 to 500, xMin falls on 110 and xMax on 490.
  const double sx = (W - L - 20 - 20) / (xMax - xMin), sy = (H - B - T - 20) / (yMax - yMin);
  const auto X = [&](double x) { return L + 10 + static_cast<int>(std::trunc((x - xMin) * sx)); };
  const auto Y = [&](double y) { return H - B - 10 - static_cast<int>(std::trunc((y - yMin) * sy)); };

  // Ticks.
  c.SetFont(r.TickFont, Qt::black);
  // Ticks are computed from k rather than summed, so rounding does not build up. The small
  // allowance keeps a last tick such as 3 * 0.1, which comes out just above 0.3; the limit on k
  // bounds the loop.
  for (int k = 0;; ++k) {
    const double v = xFirst + k * xStep;
    if (v > xMax + xStep * 1e-9 || k > 1000) break;
    const int px = X(v);
    // Set again on each pass because the grid line leaves a dotted pen behind.
    c.SetPen(r.AxesPen.color(), r.AxesPen.width());
    c.Line(px, H - B, px, H - B - 5);
    const QString t = TickText(v);
    c.TextOut(px - tick.horizontalAdvance(t) / 2, H - B, t);
    if (r.ShowGrid) {
      c.SetPen(r.AxesPen.color(), 1, ox::chart::TPenStyle::psDot);
      c.Line(px, H - B, px, T);
    }
  }
  const auto yTick = [&](double v, const QString &label) {
    const int py = Y(v);
    c.SetPen(r.AxesPen.color(), r.AxesPen.width());
    c.Line(L, py, L + 5, py);
    c.TextOut(L - 10 - tick.horizontalAdvance(label), py - th / 2, label);
    if (r.ShowGrid) {
      c.SetPen(r.AxesPen.color(), 1, ox::chart::TPenStyle::psDot);
      c.Line(L, py, W - 20, py);
    }
  };
  if (yTitle.contains(QStringLiteral("вероятност")) && r.NormalScale) {
    for (double p : kProbabilityTicks) {
      // On the normal scale y is a normal quantile, so each probability is placed at its quantile
      // and labelled in percent: 0.5 sits at 0 and reads "50". The ticks are therefore unevenly
      // spaced.
      const double q = static_cast<double>(NormalQuantile(p));
      if (q > yMax) break;
      if (q >= yMin) yTick(q, Q(vcl::Format("%2.0f", 100 * p)));
    }
  } else {
    for (int k = 0;; ++k) {
      const double v = yFirst + k * yStep;
      if (v > yMax + yStep * 1e-9 || k > 1000) break;
      yTick(v, TickText(v));
    }
  }

  // The Anderson-Darling line, on the probability plots (a time series shows its statistics
  // and runs instead).
  if (!runChart) {
    const QString ad = IsMissing(r.ADProbability) ? Q(vcl::Format("AD = %4.4g; p = %4s", r.ADStatistic, "***"))
                                                  : Q(vcl::Format("AD = %4.4g; p = %4.4g;", r.ADStatistic, r.ADProbability));
    c.TextOut((L + W - tick.horizontalAdvance(ad)) / 2, H - B + 20, ad);
  }

  // Points, their subgroups and numbers.
  long double mx = 0, my = 0;
  // The means are needed before the drawing loop, which sums deviations from them for the fitted
  // line.
  for (int k = 1; k <= n; ++k) {
    mx += points[1][k];
    my += points[2][k];
  }
  mx /= n;
  my /= n;
  long double qx = 0, qxy = 0;
  c.SetPen(r.PointPen.color(), std::max(1, r.PointPen.width()));
  // Large samples put thousands of points on one pixel: a marker is drawn once per pixel (and
  // kind), and of the numbers at one pixel only the last, which is the one left visible.
  const auto at = [W, H](int px, int py) {
    // Row-major pixel number, or -1 outside the chart: with W = 100, pixel (3, 2) is 203.
    return px >= 0 && py >= 0 && px < W && py < H ? static_cast<long>(py) * W + px : -1L;
  };
  std::vector<char> pointDrawn(static_cast<size_t>(W) * H, 0), memberDrawn;
  std::vector<int> lastNumber;
  // This pass notes the last point number for each pixel; the drawing loop prints a number only
  // where k matches it.
  if (r.ShowNumbers) {
    lastNumber.assign(static_cast<size_t>(W) * H, 0);
    for (int k = 1; k <= n; ++k)
      if (const long i = at(X(points[1][k]), Y(points[2][k])); i >= 0) lastNumber[i] = k;
  }
  for (int k = 1; k <= n; ++k) {
    const double x = points[1][k], y = points[2][k];
    const int px = X(x), py = Y(y);
    // Row k - 1 belongs to point k. Members are drawn before the point's own marker, so the mean
    // lies on top of them.
    if (k - 1 < static_cast<int>(groups.size()) && groups[k - 1].size() > 1) {
      if (memberDrawn.empty()) memberDrawn.assign(static_cast<size_t>(W) * H, 0);
      for (double v : groups[k - 1]) {
        const long i = at(px, Y(v));
        if (i >= 0 && memberDrawn[i]) continue;
        if (i >= 0) memberDrawn[i] = 1;
        ox::chart::DrawMarker(c, r.MarkerType, r.PointPen.color(), Qt::black, px, Y(v), r.MarkerSize - 1);
      }
    }
    const long i = at(px, py);
    if (i < 0 || !pointDrawn[i]) {
      if (i >= 0) pointDrawn[i] = 1;
      ox::chart::DrawMarker(c, r.MarkerType, r.PointPen.color(), r.PointBrush, px, py, r.MarkerSize);
    }
    if (r.ShowNumbers && k < static_cast<int>(numbers.size()) && (i < 0 || lastNumber[i] == k)) {
      c.SetFont(r.NumberFont, Qt::black);
      c.SetBrush(Qt::white);
      c.SetBkMode(ox::chart::TBkMode::Opaque);
      c.TextOut(px - 15, py - 15, QString::number(numbers[k]));
      c.SetBkMode(ox::chart::TBkMode::Transparent);
    }
    // Summed for each point, including those whose marker was skipped as a repeat; otherwise the
    // fitted line would depend on the image size.
    qx += (x - mx) * (x - mx);
    qxy += (x - mx) * (y - my);
  }

  std::vector<TRun> runs;
  if (runChart && !IsMissing(median)) {
    c.SetPen(r.LinePen.color(), std::max(1, r.LinePen.width()));
    c.Line(X(xMin), Y(median), X(xMax), Y(median));
    std::vector<double> ys(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) ys[k - 1] = points[2][k];
    // The median comes from the sample in Data, while the values compared with it are the plotted
    // ones, which may be group means.
    runs = RunsAboutMedian(ys, median);
  }

  // The statistics line.
  std::string stats = vcl::Format("Брой=%d;Средно=%4.4g;Stdev=%4.4g;", n, MeanOf(sample), StdDevOf(sample));
  if (runChart) stats += vcl::Format("Медиана = %4.4g; Серии: %d", median, static_cast<int>(runs.size()));
  c.SetFont(r.TickFont, Qt::black);
  c.SetBrush(Qt::white);
  c.SetBkMode(ox::chart::TBkMode::Opaque);
  c.TextOut((L + W - tick.horizontalAdvance(Q(stats))) / 2, H - B + 35, Q(stats));
  c.SetBkMode(ox::chart::TBkMode::Transparent);

  if (runChart) {
    // Run ends and lengths, then the line through the points.
    const int bottom = H - B - 10;
    c.SetPen(r.LinePen.color(), 1);
    if (r.ShowRuns && !runs.empty()) c.Line(X(xMin), bottom, X(xMin), bottom - 15);
    for (size_t i = 0; i < runs.size(); ++i) {
      // Run indices are 0-based and points 1-based: a run with Start 1 and End 3 spans points 2 to
      // 4. The next run starts at the same point, so one mark serves both.
      const int endX = X(points[1][runs[i].End + 1]);
      const int startX = i == 0 ? X(xMin) : X(points[1][runs[i].Start + 1]);
      if (r.ShowRuns) c.Line(endX, bottom, endX, bottom - 15);
      if (r.ShowRunLengths) {
        const QString len = QString::number(runs[i].Length);
        c.TextOut((startX + endX) / 2 - tick.horizontalAdvance(len) / 2, bottom - 14, len);
      }
    }
    // The line through the points; consecutive points in one pixel column become the column's
    // entry, lowest, highest and exit pixels, which draws the same line.
    c.SetPen(r.PointPen.color(), std::max(1, r.PointPen.width()));
    QPolygon line;
    int k = 1;
    // Pixel rows 50, 20, 80, 60 in one column become the vertices 50, 20, 80, 60; a column with a
    // single point gives one vertex.
    while (k <= n) {
      const int px = X(points[1][k]);
      int lo = Y(points[2][k]), hi = lo, first = lo, last = lo;
      int j = k + 1;
      for (; j <= n && X(points[1][j]) == px; ++j) {
        last = Y(points[2][j]);
        lo = std::min(lo, last);
        hi = std::max(hi, last);
      }
      line << QPoint(px, first);
      if (j - k > 1) line << QPoint(px, lo) << QPoint(px, hi) << QPoint(px, last);
      k = j;
    }
    c.Polyline(line);
  } else if (yTitle.contains(QStringLiteral("стат"))) {
    c.SetPen(r.LinePen.color(), std::max(1, r.LinePen.width()));
    // A chart with "стат" in its Y title gets a zero line in place of the fitted one, provided
    // zero lies within the axis.
    if (yMin <= 0 && 0 <= yMax) c.Line(X(xMin), Y(0), X(xMax), Y(0));
  } else if (qx != 0) {
    // The least-squares line of y on x, cut to the data's y range and the frame.
    const double b1 = static_cast<double>(qxy / qx), b0 = static_cast<double>(my - b1 * mx);
    // The Y range ends 10 pixels below the frame's top, so the fitted line may run on into that
    // strip.
    const double yTop = yMin + (H - B - 10 - T) / sy;  // the y value at the frame's top edge
    double x1 = xMin, x2 = xMax;
    double y1 = b1 * x1 + b0, y2 = b1 * x2 + b0;
    // Moves an end along the line to where it meets level: with b1 = 2, b0 = -3 and level -1, x
    // becomes 1. A flat line has no such crossing and stays as it is.
    const auto cut = [&](double &x, double &y, double level) {
      if (b1 != 0) {
        x = (level - b0) / b1;
        y = level;
      }
    };
    if (y1 < yMin) cut(x1, y1, yMin);
    if (y1 > yTop) cut(x1, y1, yTop);
    if (y2 > yTop) cut(x2, y2, yTop);
    if (y2 < yMin) cut(x2, y2, yMin);
    // The allowance accepts an end that rounding left a hair below yMin. A flat line outside the
    // range fails the test and is not drawn.
    if (y1 >= yMin - 1e-12 * std::fabs(yMin) && y1 <= yTop && y2 >= yMin - 1e-12 * std::fabs(yMin) && y2 <= yTop) {
      c.SetPen(r.LinePen.color(), std::max(1, r.LinePen.width()));
      c.Line(X(x1), Y(y1), X(x2), Y(y2));
    }
  }

  // The title.
  QString head = r.Mode;
  // A run chart gets a title of its own, a probability plot starts with an empty one, and other
  // modes show their name; the grouping suffixes are then appended.
  if (head == QStringLiteral("пореден номер")) head = QStringLiteral("времеви ред");
  else if (head == QStringLiteral("вероятност")) head.clear();
  if (r.VariableGroups) head += QStringLiteral(" в групи с променлив размер ");
  if (r.Grouped) head += QStringLiteral(" групирани по ") + r.GroupSizeText;
  c.SetFont(r.TitleFont, Qt::black);
  c.TextOut((L + W - title.horizontalAdvance(head)) / 2, 3, head);

  if (r.ChartNumber != QStringLiteral("1")) {
    c.SetFont(r.ChartNumberFont, Qt::black);
    c.TextOut(L + 2, T + 2, r.ChartNumber);
    const QFontMetrics cn(r.ChartNumberFont);
    c.SetPen(Qt::black);
    // The clear brush keeps the box from painting over the number just written.
    c.SetBrush(Qt::white, ox::chart::TBrushStyle::bsClear);
    c.Rectangle(L, T, L + 2 + cn.horizontalAdvance(r.ChartNumber) + 4, T + 2 + cn.height() + 2);
  }
  if (r.Highlight && r.ChartNumber != QStringLiteral("250")) {
    // This mode inverts the pixels already there, whatever the fill colour, so it has to follow
    // all other drawing.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(0, 0, W, H, Qt::black);
  }
}
