#include "TrianglePlot.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace ox::chart;

namespace {

constexpr double kHalfRoot3 = 0.86602540378443864676;
const double kRoot3 = std::sqrt(3.0);


struct TGeometry {
  double W = 0, H = 0, s = 0, L = 0, a = 0;
  double c1lo = 0, c1hi = 0, c2lo = 0, c2hi = 0, c3lo = 0, c3hi = 0;
  double sx = 0, sy = 0, T = 0;
  QPointF Pixel(double x, double y) const {
    const double u = (y - c2lo) * sy;
    return {a + (x - c1lo) * sx + u / 2, H - a - kHalfRoot3 * u};
  }
};

// Nodes of one axis used for ranges and levels: the first size - 10 on a continuous axis.
int UsedX(const TSurfaceGrid &g) { return PlottedNodesX(g); }
int UsedY(const TSurfaceGrid &g) { return PlottedNodesY(g); }

bool DependentInRange(const TSurfaceGrid &g, const TSurfaceSetup &s, double T, int i, int j) {
  const double d = T - g.XValues[i][j] - g.YValues[i][j];
  return d >= ValueOr(s.VarLower, s.DependentVar) && d <= ValueOr(s.VarUpper, s.DependentVar);
}

// Range of function n over the used nodes inside the dependent component's bounds.
void TriangleRange(const TSurfaceGrid &g, const TSurfaceSetup &s, int n, double T, double &lo, double &hi) {
  lo = 1e34;
  hi = -1e34;
  const TDataMatrix &m = g.ResultMatrices[n];
  for (int i = 0; i < UsedX(g); ++i)
    for (int j = 0; j < UsedY(g); ++j) {
      const double v = m[i][j];
      if (IsMissing(v) || !DependentInRange(g, s, T, i, j)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
}

double MixtureTotalOf(const TSurfaceSetup &s) { return s.PlotFunctions.empty() ? 0 : s.PlotFunctions[0].Mixture; }

QString Name(const TSurfaceSetup &s, int var) {
  return QString::fromStdString(var >= 0 && var < int(s.VarNames.size()) ? s.VarNames[var] : "");
}

void DrawRings(TCanvas &canvas, const TContour &contour, const TGeometry &geo, const TSurfaceGrid &g,
               const TSurfaceSetup &s, double tol) {
  const double xLow = g.Xlo, xHigh = g.Xhi, yLow = g.Ylo, yHigh = g.Yhi;
  const int G = g.G;
  const double stepX = G > 1 ? (xHigh - xLow) / (G - 1) : 0, stepY = G > 1 ? (yHigh - yLow) / (G - 1) : 0;
  const double dX = g.XValues.size() > 1 ? g.XValues[1][0] - g.XValues[0][0] : 0;
  const double dY = !g.YValues.empty() && g.YValues[0].size() > 1 ? g.YValues[0][1] - g.YValues[0][0] : 0;
  const int xv = g.XVar, yv = g.YVar, dv = s.DependentVar;
  std::vector<std::optional<QPoint>> pixels;
  for (int r = 1; r <= contour.Count(); ++r) {
    const TContourRing &ring = contour.GetRing(r);
    pixels.clear();
    for (int j = 1; j <= ring.Count(); ++j) {
      const TMoveRecord &m = ring.GetMove(j);
      const double x = xLow + m.CrossX(contour.Level) * stepX, y = yLow + m.CrossY(contour.Level) * stepY;
      const double d = geo.T - x - y;
      // An edge to a node without a value crosses no level.
      const bool outside = IsMissing(m.fm) || IsMissing(m.ft) || x < ValueOr(s.VarLower, xv) + 1e-7 || x > ValueOr(s.VarUpper, xv) - 1e-7 ||
                           d < ValueOr(s.VarLower, dv) + tol || d > ValueOr(s.VarUpper, dv) - tol ||
                           y < ValueOr(s.VarLower, yv) || y > ValueOr(s.VarUpper, yv);
      if (outside) {
        pixels.emplace_back();
        continue;
      }
      const QPointF pf = geo.Pixel(x, y);
      pixels.emplace_back(QPoint(int(pf.x()), int(pf.y())));
    }
    for (const auto &[from, to] : TriangleRingSegments(pixels, 2 * dX * geo.sx, 2 * dY * geo.sy))
      canvas.Line(from.x(), from.y(), to.x(), to.y());
  }
}

} // namespace

std::vector<std::pair<QPoint, QPoint>> TriangleRingSegments(const std::vector<std::optional<QPoint>> &pixels,
                                                            double maxDx, double maxDy) {
  std::vector<std::pair<QPoint, QPoint>> out;
  QPoint p1(0, 0), p2(0, 0);  // "none" is (0, 0)
  for (std::size_t j = 0; j < pixels.size(); ++j) {
    if (!pixels[j]) {
      p1 = p2 = QPoint(0, 0);
      continue;
    }
    const QPoint p = *pixels[j];
    const bool known = p1.x() > 0 && p1.y() > 0 && p2.x() > 0 && p2.y() > 0;
    if (j > 0 && known && std::abs(p.x() - p1.x()) - std::abs(p1.x() - p2.x()) < maxDx &&
        std::abs(p.y() - p1.y()) - std::abs(p1.y() - p2.y()) < maxDy)
      out.emplace_back(p, p1);
    p2 = p1;
    p1 = p;
  }
  return out;
}

QPointF TrianglePixel(const TTriangleResult &r, QSize size, double c1, double c2) {
  const double u = (c2 - r.CompLow2) * r.ScaleSide;
  return {r.Margin + (c1 - r.CompLow1) * r.ScaleX + u / 2, size.height() - r.Margin - kHalfRoot3 * u};
}

TTriangleLook DefaultTriangleLook(const TSurfaceGrid &g, const TSurfaceSetup &s, int N) {
  TTriangleLook look;
  const int functions = static_cast<int>(g.ResultMatrices.size());
  look.Functions.assign(functions, TContourLineLook{});
  look.Levels.assign(functions, std::vector<TContourLineLook>(std::max(N, 0)));
  if (functions == 0 || N <= 0) return look;
  const double T = MixtureTotalOf(s) - g.SN;
  double lo = 0, hi = 0;
  TriangleRange(g, s, 0, T, lo, hi);
  if (hi > lo)
    for (int m = 0; m < N; ++m) look.Levels[0][m].Level = lo + m * (hi - lo) / N;
  return look;
}

TTriangleResult DrawTrianglePlot(TCanvas &canvas, QSize size, const TSurfaceGrid &g, const TSurfaceSetup &s,
                                 const TTriangleLook &look, const std::function<void()> &processMessages) {
  TTriangleResult res;
  if (g.Empty() || g.ResultMatrices.empty() || g.XValues.empty()) return res;
  res.Drawn = true;
  TGeometry geo;
  geo.W = size.width();
  geo.H = size.height();
  geo.s = geo.W - 70 + 25;
  geo.L = 0.7 * geo.s;
  geo.a = 0.15 * geo.s;
  const double a = geo.a, L = geo.L, H = geo.H;
  const QPoint ll(int(a), int(H - a)), lr(int(a + L), int(H - a)), top(int(a + L / 2), int(H - a - kHalfRoot3 * L));

  // 1. White picture and the first outline.
  canvas.SetBrush(Qt::white);
  canvas.SetPen(Qt::white);
  canvas.Rectangle(0, 0, int(geo.W), int(H));
  canvas.SetPen(Qt::black, 3);
  canvas.MoveTo(ll.x(), ll.y());
  canvas.LineTo(lr.x(), lr.y());
  canvas.LineTo(top.x(), top.y());
  canvas.LineTo(ll.x(), ll.y());
  canvas.SetBrush(Qt::white);
  canvas.SetPen(Qt::black, 1);

  // 4.-6. Value range inside the triangle.
  geo.T = MixtureTotalOf(s) - g.SN;
  res.MixTotal = geo.T;
  TriangleRange(g, s, 0, geo.T, res.MinValue, res.MaxValue);
  if (res.MinValue <= 1e33 && res.MaxValue >= -1e33 && std::abs(res.MinValue - res.MaxValue) < 1e-17) {
    res.Message = "Функцията не зависи от зададените променливи.\nНейната стойност остава постоянна (=" +
                  vcl::Format("%5.5g", res.MinValue) + ") в зададения диапазон.";
    return res;
  }
  if (res.MinValue >= 1e34 || res.MaxValue <= -1e34) {
    res.Message = "Зададеният модел не е подходящ за триъгълни диаграми.";
    return res;
  }

  // 8. Colour range.
  double cLow = res.MinValue, cHigh = res.MaxValue;
  if (!look.AutoColour) {
    cLow = look.ColourLow;
    cHigh = look.ColourHigh;
  }
  res.ColourLow = cLow;
  res.ColourHigh = cHigh;

  // 9. Geometry.
  const int xv = g.XVar, yv = g.YVar, dv = s.DependentVar;
  geo.c1lo = ValueOr(g.MixLow, xv - 1);
  geo.c1hi = ValueOr(g.MixHigh, xv - 1);
  geo.c2lo = ValueOr(g.MixLow, yv - 1);
  geo.c2hi = ValueOr(g.MixHigh, yv - 1);
  geo.c3lo = ValueOr(g.MixLow, dv - 1);
  geo.c3hi = ValueOr(g.MixHigh, dv - 1);
  const double dX = g.XValues.size() > 1 ? g.XValues[1][0] - g.XValues[0][0] : 0;
  const double dY = g.YValues[0].size() > 1 ? g.YValues[0][1] - g.YValues[0][0] : 0;
  geo.sx = geo.c1hi > geo.c1lo ? (geo.W - a - (a + 45)) / (geo.c1hi - geo.c1lo) : 0;
  geo.sy = geo.c2hi > geo.c2lo ? L / (geo.c2hi - geo.c2lo) : 0;
  res.ScaleX = geo.sx;
  res.ScaleSide = geo.sy;
  res.CompLow1 = geo.c1lo;
  res.CompLow2 = geo.c2lo;
  res.Margin = a;

  // 10. Background.
  if (look.ShowBackground) {
    const QColor grey(128, 128, 128);
    const double h = std::max({geo.sx * dX, geo.sy * dY, 2.0}) / 1.9;
    const TDataMatrix &f = g.ResultMatrices[0];
    for (int i = 0; i <= g.nx; ++i)
      for (int j = 0; j <= g.ny; ++j) {
        const double v = f[i][j];
        if (IsMissing(v)) continue;
        const double x = g.XValues[i][j], y = g.YValues[i][j], d = geo.T - x - y;
        if (y < ValueOr(s.VarLower, yv) || y > ValueOr(s.VarUpper, yv) || x < ValueOr(s.VarLower, xv) ||
            x > ValueOr(s.VarUpper, xv) || d < ValueOr(s.VarLower, dv) || d > ValueOr(s.VarUpper, dv))
          continue;
        const QColor c = g.Feasible[i][j] ? PaletteColor(look.Palette, cLow, cHigh, v) : grey;
        canvas.SetBrush(c);
        canvas.SetPen(c);
        const QPointF p = geo.Pixel(x, y);
        canvas.Rectangle(int(p.x() - h), int(p.y() - h), int(p.x() + h), int(p.y() + h));
      }
  }

  // 11. The white border trims the squares; then the triangle itself.
  canvas.SetPen(Qt::white, 14);
  canvas.MoveTo(int(a - 14), int(H - a + 8));
  canvas.LineTo(int(a + L + 14), int(H - a + 8));
  canvas.LineTo(int(a + L / 2), int(H - a - 17 - kHalfRoot3 * L));
  canvas.LineTo(int(a - 14), int(H - a + 8));
  canvas.SetPen(Qt::black, 4);
  canvas.MoveTo(ll.x(), ll.y());
  canvas.LineTo(lr.x(), lr.y());
  canvas.LineTo(top.x(), top.y());
  canvas.LineTo(ll.x(), ll.y());
  canvas.SetBrush(Qt::white);

  // 12. Component names.
  canvas.SetBkMode(TBkMode::Transparent);
  canvas.SetFont(QStringLiteral("Arial"), 12, fsBold);
  const int t0 = canvas.TextHeight(QStringLiteral("0"));
  const struct {
    int var;
    double x, y;
  } names[3] = {{xv, -1, H - a + 32 + t0}, {yv, a + 0.9 * L, H - a - kHalfRoot3 * 0.7 * L},
                {dv, a + 0.1 * L, H - a - kHalfRoot3 * 0.7 * L}};
  for (int k = 0; k < 3; ++k) {
    if (!look.ScaleVisible[k]) continue;
    canvas.SetFont(QStringLiteral("Arial"), 12, fsBold, look.ScaleColour[k]);
    const QString text = Name(s, names[k].var);
    const int w = canvas.TextWidth(text);
    const double x = k == 0 ? a + (L - w) / 2 : names[k].x - w / 2.0;
    canvas.TextOut(int(x), int(names[k].y), text);
  }

  // 13. Scales: eleven ticks on each side.
  canvas.SetFont(QStringLiteral("Arial"), 8, 0);
  const double s1 = (geo.c1hi - geo.c1lo) / 10, s2 = (geo.c2hi - geo.c2lo) / 10, s3 = (geo.c3hi - geo.c3lo) / 10;
  const double tx = 9 / kRoot3;
  for (int k = 0; geo.c1lo + k * s1 < geo.c1hi + s1 / 2 && k <= 10; ++k) {
    const double X = geo.c1lo + k * s1, Y = geo.c2lo + k * s2;
    const double p = (X - geo.c1lo) * geo.sx, u = (Y - geo.c2lo) * geo.sy;
    if (look.ScaleVisible[0]) {
      canvas.SetPen(look.ScaleColour[0]);
      canvas.SetFont(QStringLiteral("Arial"), 8, 0, look.ScaleColour[0]);
      canvas.Line(int(a + p), int(H - a), int(a + p - tx), int(H - a + 9));
      const QString text = QString::fromStdString(vcl::Format("%3.3f", X));
      const int w = canvas.TextWidth(text);
      const int y = k % 2 == 0 ? int(H - a + 12) : int(H - a + 14 + canvas.TextHeight(text));
      canvas.TextOut(int(a + p - tx - w / 2.0), y, text);
    }
    if (look.ScaleVisible[1]) {
      canvas.SetPen(look.ScaleColour[1]);
      canvas.SetFont(QStringLiteral("Arial"), 8, 0, look.ScaleColour[1]);
      const double sx0 = a + L - u / 2, sy0 = H - a - kHalfRoot3 * u;
      canvas.Line(int(sx0), int(sy0), int(sx0 + 9), int(sy0));
      const QString text = QString::fromStdString(vcl::Format("%3.3f", Y));
      canvas.TextOut(int(sx0 + 9 + 3), int(sy0 - canvas.TextHeight(text) / 2.0), text);
    }
    if (look.ScaleVisible[2]) {
      canvas.SetPen(look.ScaleColour[2]);
      canvas.SetFont(QStringLiteral("Arial"), 8, 0, look.ScaleColour[2]);
      const double sx0 = a + p - u / 2, sy0 = H - a - kHalfRoot3 * u;
      canvas.Line(int(sx0), int(sy0), int(sx0 - tx), int(sy0 - 9));
      const double value = geo.c3lo + std::max(geo.c3hi - (geo.c3lo + k * s3), 0.0);
      const QString text = QString::fromStdString(vcl::Format("%3.3f", value));
      const int w = canvas.TextWidth(text);
      canvas.TextOut(int(sx0 - tx - 3 - w), int(sy0 - 9 - canvas.TextHeight(text) / 2.0), text);
    }
  }
  canvas.SetPen(Qt::black);
  canvas.SetFont(QStringLiteral("Arial"), 8, 0, Qt::black);

  // 14.-18. Only over continuous axes: optimum and contours.
  if (g.XContinuous && g.YContinuous) {
    res.Contours = true;
    if (look.ShowOptimum) {
      canvas.SetBrush(look.OptimumColour);
      canvas.SetPen(look.OptimumColour);
      const QPointF p = geo.Pixel(ValueOr(look.OptimumPoint, xv), ValueOr(look.OptimumPoint, yv));
      DrawTriangleUp(canvas, int(p.x()), int(p.y()), 10);
      DrawTriangleDown(canvas, int(p.x()), int(p.y()), 10);
    }
    // Tolerance of the dependent component: 1.2 % of the largest component extent.
    double largest = 0;
    const Tinput_structure &f0 = s.PlotFunctions[0];
    for (int c = 1; c <= s.VarCount(); ++c)
      if (ValueOr(f0.MixtureFlags, c) == 1) largest = std::max(largest, ValueOr(g.MixHigh, c - 1));
    const double tol = 0.012 * largest;
    TContour contour;
    const int functions = static_cast<int>(g.ResultMatrices.size());
    for (int k = 0; k < functions; ++k) {
      if (k < static_cast<int>(look.Functions.size()) && !look.Functions[k].Visible) continue;
      if (k >= static_cast<int>(look.Levels.size())) continue;
      TDataMatrix m(UsedX(g));
      for (int i = 0; i < UsedX(g); ++i)
        m[i].assign(g.ResultMatrices[k][i].begin(), g.ResultMatrices[k][i].begin() + UsedY(g));
      for (const TContourLineLook &slot : look.Levels[k]) {
        if (processMessages) processMessages();
        if (!slot.Visible || slot.Level > 1e33) continue;
        contour.Clear();
        TraceContour(m, contour, slot.Level);
        canvas.SetPen(slot.Colour, slot.Width, slot.Style);
        DrawRings(canvas, contour, geo, g, s, tol);
        contour.Clear();
      }
    }
  }

  // 19. Experimental points, decoded as on the contour map when the model is coded.
  canvas.SetBrush(Qt::white);
  canvas.SetPen(Qt::black);
  if (look.DataPoints && s.PlotFunctions[0].DataIn) {
    const Tinput_structure &m = s.PlotFunctions[0];
    for (const TDataVector &row : *m.DataIn) {
      const double x = NaturalDataValue(m, xv, ValueOr(row, xv - 1));
      const double y = NaturalDataValue(m, yv, ValueOr(row, yv - 1));
      const QPointF p = geo.Pixel(x, y);
      DrawSquareMarker(canvas, int(p.x()), int(p.y()), 12);
    }
  }

  // 21. Legend beside the triangle, as high as the triangle.
  if (look.LegendVisible) {
    canvas.SetPen(look.LegendColour);
    canvas.SetFont(QStringLiteral("Arial"), 8, 0, look.LegendColour);
    canvas.SetBrush(Qt::white);
    DrawColorLegend(canvas, int(a + 3), int(H - a - 3 - kHalfRoot3 * L), 70, 10, cLow, cHigh, look.Palette);
  }
  canvas.SetPen(Qt::black);
  canvas.SetFont(QStringLiteral("Arial"), 8, 0, Qt::black);
  return res;
}
