#include "ContourMap.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

using namespace ox::chart;

namespace {


// One function's matrix as the tracer reads it.
const TDataMatrix &FunctionMatrix(const TSurfaceGrid &g, int n) { return g.ResultMatrices[n]; }

} // namespace

int PlottedNodesX(const TSurfaceGrid &g) { return g.XContinuous ? g.nx + 1 - 10 : g.nx + 1; }
int PlottedNodesY(const TSurfaceGrid &g) { return g.YContinuous ? g.ny + 1 - 10 : g.ny + 1; }

TContourMapLook DefaultContourMapLook(const TSurfaceGrid &g, const TSurfaceSetup &, int N) {
  TContourMapLook look;
  const int functions = static_cast<int>(g.ResultMatrices.size());
  look.Functions.assign(functions, TContourLineLook{});
  look.Levels.assign(functions, std::vector<TContourLineLook>(std::max(N, 0)));
  for (int n = 0; n < functions; ++n) {
    double lo = 0, hi = 0;
    GridValueRange(g.ResultMatrices[n], PlottedNodesX(g), PlottedNodesY(g), lo, hi);
    const double step = (hi - lo) / N;
    if (!(step >= 1e-7) || n > 0) continue;  // constraint models start with empty slots
    int p = 0;
    for (double v = lo; v <= hi - step / 2 && p < N; v = lo + (++p) * step) look.Levels[n][p].Level = v;
  }
  return look;
}

void DrawContourRings(TRChartModel &chart, const TContour &contour, double xLow, double xHigh, int gx,
                      double yLow, double yHigh, int gy) {
  const double sx = gx > 1 ? (xHigh - xLow) / (gx - 1) : 0, sy = gy > 1 ? (yHigh - yLow) / (gy - 1) : 0;
  for (int r = 1; r <= contour.Count(); ++r) {
    const TContourRing &ring = contour.GetRing(r);
    double fx = 0, fy = 0, lx = 0, ly = 0;
    bool started = false, penDown = false, broken = false;
    for (int j = 1; j <= ring.Count(); ++j) {
      const TMoveRecord &m = ring.GetMove(j);
      // An edge to a node without a value (a failed evaluation, a node a stopped run did not
      // reach) crosses no level: the line breaks there.
      if (IsMissing(m.fm) || IsMissing(m.ft)) {
        penDown = false;
        broken = true;
        continue;
      }
      const double x = xLow + m.CrossX(contour.Level) * sx, y = yLow + m.CrossY(contour.Level) * sy;
      if (!started) {
        fx = lx = x;
        fy = ly = y;
        chart.MarkAt(x, y, 1);
        chart.MoveTo(x, y);
        started = penDown = true;
      } else if (!penDown) {
        chart.MoveTo(x, y);
        lx = x;
        ly = y;
        penDown = true;
      } else if (x != lx || y != ly) {
        // The tracer gives most points twice in a row; the repeat would be a line of no length.
        chart.DrawTo(x, y);
        lx = x;
        ly = y;
      }
    }
    if (started && !broken && (lx != fx || ly != fy)) chart.DrawTo(fx, fy);
  }
}

TContourMapResult DrawContourMap(TRChart &chartWidget, TRChart *colourBar, const TSurfaceGrid &g,
                                 const TSurfaceSetup &s, const TContourMapLook &look,
                                 const std::function<void()> &processMessages) {
  TContourMapResult res;
  if (g.Empty() || g.ResultMatrices.empty()) return res;
  res.Drawn = true;
  chartWidget.SuspendPainting();
  TRChartModel &chart = chartWidget.Model();
  chart.RemoveAllItems();
  chart.SetActiveLayer(1);
  const double xLow = ValueOr(s.VarLower, g.XVar), xHigh = ValueOr(s.VarUpper, g.XVar);
  const double yLow = ValueOr(s.VarLower, g.YVar), yHigh = ValueOr(s.VarUpper, g.YVar);
  chart.SetRange(1, xLow, yLow, xHigh, yHigh);
  auto name = [&](int var) { return QString::fromStdString(var >= 0 && var < int(s.VarNames.size()) ? s.VarNames[var] : ""); };
  chart.Scale(TScaleType::sctXB).caption = name(g.XVar);
  chart.Scale(TScaleType::sctYL).caption = name(g.YVar);

  const int px = PlottedNodesX(g), py = PlottedNodesY(g);
  double lo = 0, hi = 0;
  GridValueRange(g.ResultMatrices[0], px, py, lo, hi);
  res.ValueLow = lo;
  res.ValueHigh = hi;
  const int G = g.G, H = g.H;
  if (std::abs(hi - lo) < 1e-17) {
    res.Message = "Функцията не зависи от зададените променливи.\nНейната стойност остава постоянна (=" +
                  vcl::Format("%5.5g", lo) + ") в зададения диапазон.";
  } else {
    double cLow = lo, cHigh = hi;
    if (!look.AutoColour) {
      cLow = look.ColourLow;
      cHigh = look.ColourHigh;
    }
    res.ColourLow = cLow;
    res.ColourHigh = cHigh;
    if (colourBar) {
      colourBar->SuspendPainting();
      colourBar->Model().SetYRange(1, cLow, cHigh);
      DrawColorLegendVert(*colourBar, look.Palette);
      if (auto *caption = &colourBar->Model().Scale(TScaleType::sctYL).caption)
        *caption = QString::fromStdString(s.PlotFunctions.empty() ? "" : s.PlotFunctions[0].ModelName);
      colourBar->ResumePainting();
    }

    // Colour map on layer 1.
    const double dX = G > 0 ? (xHigh - xLow) / G : 0, dY = H > 0 ? (yHigh - yLow) / H : 0;
    const QColor grey(128, 128, 128);
    const auto &f = g.ResultMatrices[0];
    const TDataVector &xLevels = g.XContinuous ? TDataVector{} : s.VarLevels[g.XVar - 1];
    const TDataVector &yLevels = g.YContinuous ? TDataVector{} : s.VarLevels[g.YVar - 1];
    // Node (i, j) is a rectangle of twice the cell size; a later node covers part of it. A run of
    // nodes of one colour in a column is drawn as one rectangle: the picture is the same, since
    // each node's rectangle only reaches into its successors, which paint over it.
    for (int i = 0; i <= g.nx && (!g.XContinuous || i <= G); ++i) {
      const double xc = g.XContinuous ? xLow + (i + 1) * dX : xLevels[i];
      int runStart = -1;
      QRgb runColour = 0;
      double runLow = 0, runHigh = 0;
      auto flush = [&] {
        if (runStart < 0) return;
        chart.SetDataColor(QColor::fromRgb(runColour));
        chart.FilledRectangle(xc - dX, runLow, xc + dX, runHigh);
        runStart = -1;
      };
      for (int j = 0; j <= g.ny && (!g.YContinuous || j <= H); ++j) {
        const double v = f[i][j];
        if (IsMissing(v)) {
          flush();
          continue;
        }
        const double yc = g.YContinuous ? yLow + (j + 1) * dY : yLevels[j];
        const bool inRange = v >= cLow && v <= cHigh;
        const QRgb c = (g.Feasible[i][j] && inRange ? PaletteColor(look.Palette, cLow, cHigh, v) : grey).rgb();
        // Discrete levels need not ascend: only continuous runs are merged.
        if (runStart >= 0 && c == runColour && g.YContinuous) {
          runHigh = yc + dY;
          continue;
        }
        flush();
        runStart = j;
        runColour = c;
        runLow = yc - dY;
        runHigh = yc + dY;
      }
      flush();
    }

    // Optimum.
    if (look.ShowOptimum) {
      chart.SetDataColor(look.OptimumColour);
      chart.MarkAt(ValueOr(look.OptimumPoint, g.XVar), ValueOr(look.OptimumPoint, g.YVar), 24);
    }

    // Contours, only over continuous axes.
    if (g.XContinuous && g.YContinuous) {
      res.Contours = true;
      TContour contour;
      const int functions = static_cast<int>(g.ResultMatrices.size());
      for (int n = 0; n < functions; ++n) {
        const int layer = n + 2;
        const bool visible = n < static_cast<int>(look.Functions.size()) ? look.Functions[n].Visible : true;
        chart.SetLayerVisible(layer, visible);
        chart.CopyRange(1, layer);
        chart.SetActiveLayer(layer);
        if (n >= static_cast<int>(look.Levels.size())) continue;
        for (const TContourLineLook &slot : look.Levels[n]) {
          if (processMessages) processMessages();
          if (!slot.Visible || slot.Level > 1e33) continue;
          contour.Clear();
          TraceContour(FunctionMatrix(g, n), contour, slot.Level);
          chart.SetDataColor(slot.Colour);
          chart.SetLineWidth(slot.Width);
          chart.SetLineStyle(slot.Style);
          DrawContourRings(chart, contour, xLow, xHigh, G, yLow, yHigh, H);
          contour.Clear();
        }
      }
      chart.SetLineWidth(1);
      chart.SetLineStyle(TPenStyle::psSolid);
    }
  }

  // Experimental points (also for a constant function), on layer 1.
  if (look.DataPoints && !s.PlotFunctions.empty() && s.PlotFunctions[0].DataIn) {
    const Tinput_structure &m = s.PlotFunctions[0];
    chart.SetActiveLayer(1);
    chart.SetDataColor(Qt::white);
    for (const TDataVector &row : *m.DataIn) {
      const double x = NaturalDataValue(m, g.XVar, ValueOr(row, g.XVar - 1));
      const double y = NaturalDataValue(m, g.YVar, ValueOr(row, g.YVar - 1));
      chart.MarkAt(x, y, 9);
    }
  }
  chart.SetActiveLayer(1);
  chart.SetLayerVisible(1, look.ShowColourMap);
  chartWidget.ResumePainting();
  return res;
}
