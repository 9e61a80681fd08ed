/*
 * Turns a panel's data into chart items, either as a scatter plot with fitted curves and bands or
 * as a Pareto chart. Both drawing routines clear the chart, add their items in data units, and
 * only then call ScalePanelChart, because automatic ranges come from the items already present.
 * Labels whose offset is given in pixels follow the scaling, since converting pixels to data needs
 * the final axes. The class, tag, colour and line settings are chart-wide defaults taken by the
 * items added next, so each is set just before its drawing calls. Results such as ranges,
 * equations, qualities and the title are written back into the panel.
 */
#include "scatterpanel.h"

#include "StatLib.h"
#include "curvebytype.h"
#include "olibdraw.h"
#include "oxmat.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

using ox::chart::TRChartModel;
using ox::chart::TScaleType;

namespace {

constexpr int kSamples = 80;  // the curve is sampled at kSamples + 1 points

QColor Colour(const QString &name) { return ox::chart::ColorByName(name); }
ox::chart::TPenStyle Style(const QString &name) {
  return static_cast<ox::chart::TPenStyle>(ox::chart::LineStyleByName(name));
}
bool Shown(const QString &v) { return v == kShown; }

// Inverse of a small symmetric matrix by Gauss-Jordan elimination with partial pivoting; false
// when a pivot vanishes against the matrix's scale.
bool Invert(std::vector<std::vector<long double>> &a) {
  const size_t n = a.size();
  // The largest absolute element of the untouched matrix makes the singularity test relative, so
  // multiplying all the data by a constant does not change the verdict. An all-zero matrix is
  // refused at once.
  long double scale = 0;
  for (auto &row : a)
    for (long double v : row) scale = std::max(scale, std::fabs(v));
  if (scale == 0) return false;
  std::vector<std::vector<long double>> inv(n, std::vector<long double>(n, 0));
  for (size_t i = 0; i < n; ++i) inv[i][i] = 1;
  for (size_t col = 0; col < n; ++col) {
    size_t pivot = col;
    for (size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // By this point earlier columns are already reduced in place, so after a false return the
    // caller's matrix is neither the original nor the inverse.
    if (std::fabs(a[pivot][col]) <= scale * 1e-15L) return false;
    // The same row operations go to both matrices: once a has become the identity, inv holds the
    // inverse.
    std::swap(a[pivot], a[col]);
    std::swap(inv[pivot], inv[col]);
    // The divisor is copied because the loop overwrites a[col][col] with 1 when k reaches col, and
    // the remaining elements would then be divided by 1.
    const long double d = a[col][col];
    for (size_t k = 0; k < n; ++k) {
      a[col][k] /= d;
      inv[col][k] /= d;
    }
    for (size_t r = 0; r < n; ++r) {
      if (r == col || a[r][col] == 0) continue;
      // Copied for the same reason as the pivot: the element becomes 0 in the middle of the loop
      // while later columns still need the factor.
      const long double f = a[r][col];
      for (size_t k = 0; k < n; ++k) {
        a[r][k] -= f * a[col][k];
        inv[r][k] -= f * inv[col][k];
      }
    }
  }
  a = std::move(inv);
  return true;
}

} // namespace

// Takes the curve type from the series' stored name, derives the one parameter that type uses, and
// leaves coefficients, quality and kept points to FitCurve. Exceptions pass through to the caller,
// which decides on the fallback.
void FitPanelSeries(const TDrawPanelData &p, int series, TSeriesFit &f) {
  f.Type = FindCurveFitType(p.SeriesAt(series).CurveTypeName.toStdString());
  f.Param = 0;
  // The type, parameter, quality and coefficients are reset first, so a TSeriesFit filled by a
  // failed attempt can be passed in again for the straight line.
  f.Quality = -1;
  f.Coeffs.assign(10, 0.0);
  const TSeriesProps &s = p.SeriesAt(series);
  if (f.Type == ctPolynomial) {
    // A degree of at least the number of rows is not defined by them: the highest they carry.
    const int degree = std::max(0, std::min(s.PolynomialDegree, p.RowCount - 1));
    // With 4 rows and a requested degree of 6, degree is 3 and four coefficients are allotted.
    // EvaluateFittedCurve and the band calculation later read the degree from Param, so it must be
    // the reduced one.
    f.Param = degree;
    f.Coeffs.assign(static_cast<size_t>(degree) + 1, 0.0);
  } else if (f.Type == ctSpline) {
    f.Param = s.SmoothingValue;
  }
  FitCurve(f.Type, p.XValues(), p.YValues(series), f.Param, f.Coeffs, f.Quality, f.Fit);
}

// Builds X'X and the residual sum of squares in one pass over the data, inverts the matrix, then
// evaluates the leverage at each requested point. The fit itself is used only for the residuals.
// On a false return from the early checks or the inversion, c and d are left untouched.
bool BandHalfWidths(std::span<const double> x, std::span<const double> y, const TSeriesFit &fit, int p,
                    double confidenceAlpha, double predictionAlpha, int futureObservations,
                    std::span<const double> xs, std::vector<double> &c, std::vector<double> &d) {
  const size_t n = x.size();
  // More rows than coefficients are required so that n - p, the divisor of the residual variance,
  // is at least 1. This also rules out empty x before its minimum and maximum are dereferenced.
  if (p < 1 || n <= static_cast<size_t>(p) || y.size() != n) return false;
  // The leverage is the same for any invertible change of the columns: the powers are taken of
  // x centred and scaled to [-1, 1], which keeps X'X well conditioned.
  const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
  // For x from 10 to 30, mid is 20 and half is 10, so 25 maps to 0.5. When all x are equal, half
  // becomes 1 to avoid dividing by zero; every t is then 0, and with two or more coefficients
  // Invert reports the matrix as singular.
  const double mid = (*lo + *hi) / 2, half = (*hi - *lo) / 2 > 0 ? (*hi - *lo) / 2 : 1.0;
  const size_t P = static_cast<size_t>(p);
  std::vector<std::vector<long double>> a(P, std::vector<long double>(P, 0));
  std::vector<long double> u(P);
  // Fills the shared vector u with 1, t, t^2, .. for one point; the leverage loop reads u right
  // after the call.
  auto row = [&](double v) {
    const long double t = (v - mid) / half;
    long double pw = 1;
    for (size_t k = 0; k < P; ++k, pw *= t) u[k] = pw;
  };
  // X'X of the powers is a Hankel matrix: element (r, k) is the sum of t^(r + k).
  const size_t M = 2 * P - 1;
  std::vector<long double> power(M, 0);
  long double sse = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double t = (x[i] - mid) / half;
    long double pw = 1;
    for (size_t m = 0; m < M; ++m, pw *= t) power[m] += pw;
    // The residual uses the original x, because the coefficients belong to the unscaled variable;
    // only the leverage works in t.
    const double e = y[i] - EvaluateFittedCurve(fit.Type, fit.Coeffs, fit.Param, x[i]);
    sse += static_cast<long double>(e) * e;
  }
  for (size_t r = 0; r < P; ++r)
    for (size_t k = 0; k < P; ++k) a[r][k] = power[r + k];
  if (!Invert(a)) return false;
  const int df = static_cast<int>(n) - p;
  const long double s2 = sse / df;
  // A level outside (0, 1) switches its band off, which is how a caller asks for one band alone by
  // passing -1.
  const bool useC = confidenceAlpha > 0 && confidenceAlpha < 1, useD = predictionAlpha > 0 && predictionAlpha < 1;
  const long double t = useC ? StudentQuantile(df, confidenceAlpha / 2) : 0;
  const long double t2 = useD ? StudentQuantile(df, predictionAlpha / 2) : 0;
  // The number of future observations averaged is taken as at least 1, which also keeps 1 / m
  // finite.
  const long double m = std::max(1, futureObservations);
  // Both vectors get the length of xs even when one band is off; the band not asked for stays
  // filled with MissingValue.
  c.assign(xs.size(), MissingValue);
  d.assign(xs.size(), MissingValue);
  for (size_t j = 0; j < xs.size(); ++j) {
    row(xs[j]);
    // h is the quadratic form u' (X'X)^-1 u. For a straight line it is smallest at the mean of x,
    // so the bands are narrowest there and widen towards the ends.
    long double h = 0;
    for (size_t r = 0; r < P; ++r) {
      long double s = 0;
      for (size_t k = 0; k < P; ++k) s += a[r][k] * u[k];
      h += u[r] * s;
    }
    // Rounding can leave h slightly below zero; the absolute value keeps the square root real.
    if (useC) c[j] = static_cast<double>(t * std::sqrt(std::fabs(s2 * h)));
    if (useD) d[j] = static_cast<double>(t2 * std::sqrt(std::fabs(s2 * (h + 1 / m))));
  }
  return useC || useD;
}

// Must run after the items are added. The logarithmic flags are set before the automatic ranges
// are computed, then withdrawn if the resulting lower limit is not positive, and finally copied to
// the bottom and left scales so that axis and layer agree.
void ScalePanelChart(TDrawPanelData &p, TRChartModel &chart) {
  ox::chart::TLayer &layer = chart.Layer(1);
  layer.logX = p.XAxisType.contains(QStringLiteral("лог"));
  layer.logY = p.YAxisType.contains(QStringLiteral("лог"));
  // When AutoRangeX finds no range, the limits already stored in the panel stay in force; the Y
  // axis behaves the same way.
  if (p.XLimits == kAutomatic && chart.AutoRangeX(1, 10)) {
    p.XLow = chart.Layer(1).xLow;
    p.XHigh = chart.Layer(1).xHigh;
  }
  if (p.YLimits == kAutomatic && chart.AutoRangeY(1, 10)) {
    p.YLow = chart.Layer(1).yLow;
    p.YHigh = chart.Layer(1).yHigh;
  }
  // A logarithmic axis needs a positive range; otherwise it stays linear.
  if (layer.logX && p.XLow <= 0) layer.logX = false;
  if (layer.logY && p.YLow <= 0) layer.logY = false;
  chart.SetRange(1, p.XLow, p.YLow, p.XHigh, p.YHigh);
  chart.Scale(TScaleType::sctXB).logarithmic = chart.Layer(1).logX;
  chart.Scale(TScaleType::sctYL).logarithmic = chart.Layer(1).logY;
}

namespace {

void ApplyMargins(const TDrawPanelData &p, TRChartModel &chart, bool withRight) {
  // A bottom margin of 0 or less means the panel carries no margins of its own, and the chart
  // keeps its current ones.
  if (p.MarginBottom <= 0) return;
  chart.SetMargins(p.MarginLeft, p.MarginTop + 10, withRight ? p.MarginRight : chart.MarginRight(), p.MarginBottom);
}

// The curve of one series at the 81 samples and its bands.
void DrawSeriesCurve(TDrawPanelData &p, int v, TSeriesFit &fit, double xmin, double xmax, TRChartModel &chart,
                     const std::function<void(const QString &)> &message) {
  TSeriesProps &s = p.SeriesAt(v);
  // For x from 0 to 40 the step is 0.5, and samples 0 and 80 fall on the two ends.
  const double step = (xmax - xmin) / kSamples;
  std::vector<double> xs(kSamples + 1), ys(kSamples + 1, kUndefinedCurveValue);
  std::vector<char> valid(kSamples + 1, 0);
  for (int j = 0; j <= kSamples; ++j) xs[static_cast<size_t>(j)] = xmin + j * step;
  if (Shown(s.CurveVisible)) {
    chart.SetDataColor(Colour(s.CurveColor));
    chart.SetLineWidth(s.CurveWidth);
    chart.SetLineStyle(Style(s.CurveStyle));
    chart.SetTagDefault(ikCurve);
    double qualitySum = 0;
    int validCount = 0;
    // The spline is prepared once for its smoothing value, then evaluated at every sample.
    if (fit.Type == ctSpline) fit.Fit.SetSmoothingFactor(fit.Param);
    try {
      for (int j = 0; j <= kSamples; ++j) {
        double xj = xs[static_cast<size_t>(j)];
        double yj;
        bool ok = true;
        if (fit.Type == ctSpline) {
          // The last spline sample is moved just inside the data range. The moved value is stored
          // back into xs, so the final segment ends where the spline was really evaluated.
          if (xj == xmax) xj -= 1e-4;
          double w = 0;
          yj = fit.Fit.SplineValue(xj, w, ok);
          if (ok) qualitySum += w;
        } else {
          yj = EvaluateFittedCurve(fit.Type, fit.Coeffs, fit.Param, xj);
        }
        // Infinite, NaN and enormous values count as undefined, as near a pole of the curve, and
        // are never passed on as coordinates.
        if (std::fabs(yj) > 1e30 || !std::isfinite(yj)) ok = false;
        if (ok) ++validCount;
        xs[static_cast<size_t>(j)] = xj;
        ys[static_cast<size_t>(j)] = yj;
        valid[static_cast<size_t>(j)] = ok;
        // A segment needs both of its ends valid. One bad sample at j therefore removes the
        // segments j - 1 to j and j to j + 1, leaving a gap instead of a line across it.
        if (j > 0 && ok && valid[static_cast<size_t>(j) - 1])
          chart.Line(xs[static_cast<size_t>(j) - 1], ys[static_cast<size_t>(j) - 1], xj, yj);
      }
    } catch (const vcl::Exception &) {
      if (message)
        message(fit.Type == ctSpline
                    ? QStringLiteral("Данните не са подходящи за този метод, поради повтарящи се данни по X или Y")
                    : QString::fromUtf8(kCurveNotSuitable));
      // Only the stored type name changes here, so the straight line appears at the next fit.
      // Segments already added stay on the chart.
      s.CurveTypeName = QString::fromUtf8(CurveTypeNames()[ctLinear - 1]);
    }
    // The spline's quality is the mean of w over the valid samples. It replaces the value the
    // caller stored before this function was called, so that order matters.
    if (fit.Type == ctSpline && validCount > 0) s.FitQuality = qualitySum / validCount;
  }
  std::string equation;
  if (FormatCurveEquation(fit.Type, fit.Coeffs, fit.Param, equation, TEquationNumbers::Display, p.XValues()))
    s.Equation = QString::fromStdString(equation);

  // Bands of the straight line and the polynomial.
  const bool cv = Shown(s.ConfidenceVisible), pv = Shown(s.PredictionVisible);
  if ((fit.Type != ctLinear && fit.Type != ctPolynomial) || (!cv && !pv)) return;
  // The coefficient count includes the constant term: 2 for a line, 4 for a cubic.
  const int pcount = fit.Type == ctLinear ? 2 : CurveDegreeOf(fit.Param) + 1;
  std::vector<double> bx(kSamples + 1), c, d;
  for (int j = 0; j <= kSamples; ++j) bx[static_cast<size_t>(j)] = xmin + j * step;
  if (!BandHalfWidths(p.XValues(), p.YValues(v), fit, pcount, cv ? s.ConfidenceAlpha : -1,
                      pv ? s.PredictionAlpha : -1, s.FutureObservations, bx, c, d))
    return;
  std::vector<double> yhat(bx.size());
  for (size_t j = 0; j < bx.size(); ++j) yhat[j] = EvaluateFittedCurve(fit.Type, fit.Coeffs, fit.Param, bx[j]);
  auto band = [&](const std::vector<double> &w, const QString &colour, int width, const QString &style, int tag) {
    chart.SetDataColor(Colour(colour));
    chart.SetLineWidth(width);
    chart.SetLineStyle(Style(style));
    chart.SetTagDefault(tag);
    // Each step adds two segments, one on the lower edge and one on the upper, both under the same
    // tag so that a click on either finds the same band.
    for (size_t j = 1; j < bx.size(); ++j) {
      chart.Line(bx[j - 1], yhat[j - 1] - w[j - 1], bx[j], yhat[j] - w[j]);
      chart.Line(bx[j - 1], yhat[j - 1] + w[j - 1], bx[j], yhat[j] + w[j]);
    }
  };
  if (cv) band(c, s.ConfidenceColor, s.ConfidenceWidth, s.ConfidenceStyle, ikConfidence);
  if (pv) band(d, s.PredictionColor, s.PredictionWidth, s.PredictionStyle, ikPrediction);
}

} // namespace

// Goes over the visible series, adding points, joining line, fit and bands for each, then scales
// the chart once for all of them before placing the multiplicity labels and captions.
void DrawScatterPanel(TDrawPanelData &p, TRChartModel &chart, const std::function<void(const QString &)> &message) {
  chart.RemoveAllItems();
  ApplyMargins(p, chart, false);
  if (p.RowCount <= 2 || p.Values.empty()) return;
  const std::vector<double> &x = p.XValues();
  for (int v = 1; v <= p.DataCount; ++v) {
    chart.SetClassDefault(v);
    TSeriesProps &s = p.SeriesAt(v);
    if (!Shown(s.SeriesVisible)) continue;
    const std::vector<double> &y = p.YValues(v);
    if (Shown(s.PointsVisible)) {
      chart.SetDataColor(Colour(s.PointColor));
      chart.SetTagDefault(ikPoint);
      const int marker = ox::chart::MarkerByName(s.PointMarker);
      for (int i = 0; i < p.RowCount; ++i) chart.MarkAt(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)], marker);
    }
    if (Shown(s.LineVisible)) {
      chart.SetDataColor(Colour(s.LineColor));
      chart.SetLineWidth(s.LineWidth);
      chart.SetLineStyle(Style(s.LineStyle));
      chart.SetTagDefault(ikJoiningLine);
      for (int i = 1; i < p.RowCount; ++i)
        chart.Line(x[static_cast<size_t>(i) - 1], y[static_cast<size_t>(i) - 1], x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]);
    }
    const auto [xmin, xmax] = std::minmax_element(x.begin(), x.end());
    TSeriesFit fit;
    try {
      FitPanelSeries(p, v, fit);
    } catch (const vcl::Exception &) {
      // A curve the data cannot give (too few points in the type's domain, factors beyond the
      // Doubles): said once, and the series falls back to the straight line, as a curve that
      // cannot be evaluated does, so that the next drawing neither fails nor says it again.
      if (message) message(QString::fromUtf8(kCurveNotSuitable));
      s.CurveTypeName = QString::fromUtf8(CurveTypeNames()[ctLinear - 1]);
      try {
        FitPanelSeries(p, v, fit);
      } catch (const vcl::Exception &) {
        // Even the straight line could not be fitted. The points and joining line drawn above
        // remain, but the series gets no curve, and its quality of -1 says so.
        s.FitQuality = -1;
        continue;
      }
    }
    s.FitQuality = fit.Quality;
    DrawSeriesCurve(p, v, fit, *xmin, *xmax, chart, message);
  }
  chart.SetTagDefault(0);
  ScalePanelChart(p, chart);

  // Multiplicity of coinciding points, 14 pixels to the right.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Converting two pixel positions and subtracting gives the label offset in data units. With 0.05
  // units per pixel on a linear axis, 14 pixels make 0.7.
  chart.PixelToData(1, 0, 0, x0, y0);
  chart.PixelToData(1, 14, 15, x1, y1);
  const double dx = x1 - x0;
  chart.SetDataColor(Qt::black);
  chart.SetTagDefault(ikPoint);
  for (int v = 1; v <= p.DataCount; ++v) {
    const TSeriesProps &s = p.SeriesAt(v);
    if (!Shown(s.SeriesVisible) || !Shown(s.PointsVisible)) continue;
    chart.SetClassDefault(v);
    // The list is indexed by series number from 1, like the series themselves. A count of 1 means
    // one other point at the same place, so the label reads 2.
    const auto &co = p.Coincidences[static_cast<size_t>(v)];
    for (int i = 0; i < p.RowCount; ++i)
      if (co[static_cast<size_t>(i)] >= 1)
        chart.Text(x[static_cast<size_t>(i)] + dx, p.YValues(v)[static_cast<size_t>(i)], 10,
                   QString::number(co[static_cast<size_t>(i)] + 1));
  }
  chart.SetTagDefault(0);

  chart.Scale(TScaleType::sctXB).caption = p.Names[0];
  QString ycaption;
  for (int v = 1; v < p.DataCount; ++v)
    if (Shown(p.SeriesAt(v).SeriesVisible)) ycaption += p.SeriesName(v) + QLatin1Char(';');
  ycaption += p.SeriesName(p.DataCount);
  chart.Scale(TScaleType::sctYL).caption = ycaption;
  p.Title = QStringLiteral("Диаграма на разсейване ") + ycaption + QStringLiteral(" <-> ") + p.Names[0];
  chart.SetDataColor(Qt::black);
  chart.SetLineWidth(1);
  chart.gridStyle = p.ShowGrid ? ox::chart::TGridStyle::gsDotLines : ox::chart::TGridStyle::gsNone;
}

// ---- Pareto ----------------------------------------------------------------------------------

namespace {

// Matches the stem anywhere in the name, regardless of case. The Cyrillic stem goes through
// LowerCaseText, while the Latin ones need only an ASCII conversion, which leaves UTF-8 bytes
// above 127 unchanged.
bool IsOtherCategory(const QString &name) {
  const std::string n = name.toStdString();
  if (LowerCaseText(n).find("друг") != std::string::npos) return true;
  std::string latin = n;
  for (char &c : latin)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return latin.find("drug") != std::string::npos || latin.find("other") != std::string::npos;
}

} // namespace

void DrawParetoPanel(TDrawPanelData &p, TRChartModel &chart) {
  chart.RemoveAllItems();
  // Categories without a name are ignored, since every later loop indexes Names and the sums
  // together.
  const int S = std::min<int>(p.SubgroupCount, static_cast<int>(p.Names.size()));
  // Labels are hidden before the early returns, so a panel without data does not keep the captions
  // of an earlier drawing.
  for (int l = 1; l <= ox::chart::kTextLabelCount; ++l) {
    chart.TextLabel(l).caption.clear();
    chart.TextLabel(l).visible = false;
  }
  if (p.Values.empty()) return;
  // Sums kept as whole numbers.
  std::vector<long long> sums(static_cast<size_t>(S));
  long long total = 0;
  for (int c = 0; c < S; ++c) {
    sums[static_cast<size_t>(c)] = std::llround(p.Values[0][static_cast<size_t>(c)]);
    total += sums[static_cast<size_t>(c)];
  }
  // Percentages divide by the total, so nothing past this point may run with zero.
  if (total <= 0) return;
  ApplyMargins(p, chart, true);
  ox::chart::TScale &right = chart.Scale(TScaleType::sctYR2);
  right.visible = chart.Scale(TScaleType::sctYL).visible;
  right.layer = 0;
  // A provisional range; the final one is computed at the end from the count axis, once that has
  // its limits.
  right.low = 0;
  right.high = 100;
  right.caption = QStringLiteral("%");
  right.captionPosY = chart.Scale(TScaleType::sctYL).captionPosY;
  right.captionPosX = 40;

  // The "other" categories gathered into one last bar.
  std::vector<QString> names;
  std::vector<long long> kept;
  long long other = 0;
  bool anyOther = false;
  for (int c = 0; c < S; ++c) {
    if (IsOtherCategory(p.Names[static_cast<size_t>(c)])) {
      other += sums[static_cast<size_t>(c)];
      anyOther = true;
    } else {
      names.push_back(p.Names[static_cast<size_t>(c)]);
      kept.push_back(sums[static_cast<size_t>(c)]);
    }
  }
  // Descending by sum; among equal sums the earlier stays first.
  for (size_t w = 0; w < kept.size(); ++w) {
    size_t best = w;
    for (size_t j = w + 1; j < kept.size(); ++j)
      if (kept[j] > kept[best]) best = j;
    // Sums and names are exchanged together, since their shared index is the only link between a
    // bar and its caption.
    std::swap(kept[w], kept[best]);
    std::swap(names[w], names[best]);
  }
  // Appended after sorting, so the gathered bar stays last even when its sum is the largest.
  if (anyOther) {
    names.push_back(QStringLiteral("Други"));
    kept.push_back(other);
  }
  const int k = static_cast<int>(kept.size());
  const TSeriesProps &s = p.Series.empty() ? NewSeriesProps(1, TPanelKind::Pareto) : p.Series[0];
  chart.SetClassDefault(1);
  chart.SetDataColor(Colour(s.CurveColor));
  chart.SetFillColor(Colour(s.ConfidenceColor));
  chart.SetTagDefault(ikParetoBar);
  // Bars are 0.8 wide and centred on whole numbers: the first spans 0.6 to 1.4. Points and
  // cumulative lines use the same whole numbers and so sit over the bar centres.
  for (int w = 1; w <= k; ++w) chart.Bar3D(w - 0.4, 0, w + 0.4, static_cast<double>(kept[static_cast<size_t>(w) - 1]), 10);
  std::vector<long long> cumulative(static_cast<size_t>(k));
  long long run = 0;
  // Sums of 50, 30 and 20 give 50, 80 and 100; the last value equals the total and marks 100 % on
  // the right scale.
  for (int w = 0; w < k; ++w) cumulative[static_cast<size_t>(w)] = run += kept[static_cast<size_t>(w)];
  chart.SetDataColor(Colour(s.PointColor));
  chart.SetTagDefault(ikPoint);
  const int marker = ox::chart::MarkerByName(s.PointMarker);
  for (int w = 1; w <= k; ++w) chart.MarkAt(w, static_cast<double>(cumulative[static_cast<size_t>(w) - 1]), marker);
  chart.SetDataColor(Colour(s.LineColor));
  chart.SetLineWidth(s.LineWidth);
  chart.SetLineStyle(Style(s.LineStyle));
  chart.SetTagDefault(ikJoiningLine);
  for (int w = 2; w <= k; ++w)
    chart.Line(w - 1, static_cast<double>(cumulative[static_cast<size_t>(w) - 2]), w,
               static_cast<double>(cumulative[static_cast<size_t>(w) - 1]));
  chart.SetTagDefault(0);
  ScalePanelChart(p, chart);

  // D: the height in data units of h + h div 4 pixels, h the height of "A" in the X scale's font.
  const int h = QFontMetrics(chart.Scale(TScaleType::sctXB).font).height();
  double ax = 0, ay0 = 0, ay1 = 0;
  chart.PixelToData(1, 0, 0, ax, ay0);
  chart.PixelToData(1, 0, h + h / 4, ax, ay1);
  // Measured on the scaled axis, so ScalePanelChart must come first. A font height of 16 gives the
  // data height of 20 pixels.
  const double D = std::fabs(ay0 - ay1);
  if (Shown(p.XAxisVisible)) {
    for (int e = 1; e <= std::min(k, ox::chart::kTextLabelCount); ++e) {
      ox::chart::TTextLabel &l = chart.TextLabel(e);
      const long long sum = kept[static_cast<size_t>(e) - 1];
      l.caption = names[static_cast<size_t>(e) - 1] + QLatin1Char('\n') + QStringLiteral("Брой: ") +
                  QString::number(sum) + QLatin1Char('/') + QString::number(total) + QLatin1Char('\n') +
                  QStringLiteral("Процент: ") +
                  QString::fromStdString(vcl::Format("%3.3f", static_cast<double>(sum) * 100.0 / static_cast<double>(total))) +
                  QLatin1Char('%');
      l.x = e - 0.4;
      // Neighbouring labels alternate to keep wide captions apart: odd ones hang below the axis at
      // -2D, even ones stand 3D above the top of their bar.
      l.y = e % 2 == 1 ? -2 * D : static_cast<double>(sum) + 3 * D;
      l.layer = 1;
      l.hAlign = ox::chart::THAlign::Left;
      l.vAlign = ox::chart::TVAlign::Top;
      l.mode = ox::chart::TTextLabelMode::tlSimple;
      l.font = chart.Scale(TScaleType::sctXB).font;
      l.visible = true;
    }
  }
  // The caption labels take the place of the bottom scale's figures; its font has been read
  // already.
  chart.Scale(TScaleType::sctXB).visible = false;
  // Extends the axis downwards to make room for the odd labels under the bars. A lower limit that
  // already reaches -4D is kept.
  if (chart.Layer(1).yLow > -4 * D) {
    chart.SetYRange(1, -4 * D, chart.Layer(1).yHigh);
    p.YLow = chart.Layer(1).yLow;
  }
  // Tied to the final count axis, so this has to follow the extension above. With a total of 200
  // and limits of -20 and 220, the right scale runs from -10 to 110, and each count lines up with
  // its percentage.
  right.low = chart.Layer(1).yLow * 100.0 / static_cast<double>(total);
  right.high = chart.Layer(1).yHigh * 100.0 / static_cast<double>(total);
  chart.Scale(TScaleType::sctYL).caption = QStringLiteral("Брой (общо: ") + QString::number(total) + QLatin1Char(')');
  p.Title = QStringLiteral("Парето диаграма");
}
