#include "SurfacePlot.h"

#include "ContourMap.h"

#include <cmath>

using namespace ox::chart;

TSurfaceFill PlotSurfaceTo(TPlot3D &plot, const TSurfaceGrid &g, const TSurfaceSetup &s, bool autoColour,
                           double colourLow, double colourHigh) {
  TSurfaceFill fill;
  if (g.Empty() || g.ResultMatrices.empty()) return fill;
  plot.ClearGrid();
  plot.ResetView();
  plot.SuspendRedraw();
  TView3D &v = plot.View();
  auto at = [](const TDataVector &d, int k) { return k >= 0 && k < int(d.size()) ? d[k] : 0.0; };
  v.RangeXLow = at(s.VarLower, g.XVar);
  v.RangeYLow = at(s.VarLower, g.YVar);
  v.RangeXHigh = at(s.VarUpper, g.XVar);
  v.RangeYHigh = at(s.VarUpper, g.YVar);
  const TDataMatrix &f = g.ResultMatrices[0];
  const int rows = static_cast<int>(f.size()), cols = rows > 0 ? static_cast<int>(f[0].size()) : 0;
  double lo = 0, hi = 0;
  GridValueRange(f, rows - 10, cols - 10, lo, hi);
  fill.ValueLow = lo;
  fill.ValueHigh = hi;
  if (!autoColour) {
    lo = colourLow;
    hi = colourHigh;
  }
  // A Z range that is empty or reversed cannot be shown: the surface stays empty.
  if (!(hi > lo) || hi > 1e33 || lo < -1e33) {
    plot.ResumeRedraw();
    return fill;
  }
  v.RangeZLow = lo;
  v.RangeZHigh = hi;
  plot.Model().SetGridSize(std::max(rows - 9, 0), std::max(cols - 9, 0));
  plot.Model().CopyFrom(f);
  fill.Filled = true;
  fill.ColourLow = lo;
  fill.ColourHigh = hi;
  v.Magnification = plot.height() / 550.0;
  plot.ResumeRedraw();
  return fill;
}

void ColourSurfaceCell(const TPlot3DModel &plot, const TSurfaceColouring &rule, bool &skip, int cx, int cy,
                       const std::array<QPointF, 4> &corners, QColor &colour) {
  if (cx > rule.MaxCellX || cy > rule.MaxCellY) {
    skip = true;
    return;
  }
  const TView3D &v = plot.View;
  const double z = plot.CellValue(cx, cy);
  if (z < v.RangeZLow || z > v.RangeZHigh) {
    skip = true;
    return;
  }
  for (const QPointF &p : corners)
    if (p.x() < 0 || p.x() > rule.Picture.width() || p.y() < 0 || p.y() > rule.Picture.height()) {
      skip = true;
      return;
    }
  colour = PaletteColor(rule.Palette, v.RangeZLow, v.RangeZHigh, z);
  if (rule.Grid && !rule.Grid->Feasible.empty()) {
    const int i = cx - 1, j = cy - 1;
    const auto &feas = rule.Grid->Feasible;
    if (i < int(feas.size()) && j < int(feas[i].size()) && !feas[i][j]) colour = QColor(128, 128, 128);
  }
  if (rule.Cursor && (cx == rule.MouseCellX || cy == rule.MouseCellY)) colour = QColor(0, 0, 255);
  if (rule.ShowOptimum) {
    const int G = plot.NodesX() - 1, H = plot.NodesY() - 1;
    const double sx = v.RangeXHigh - v.RangeXLow, sy = v.RangeYHigh - v.RangeYLow;
    if (sx != 0 && sy != 0) {
      const long i = std::lround((rule.OptimumX - v.RangeXLow) * (G - 1) / sx + 1);
      const long j = std::lround((rule.OptimumY - v.RangeYLow) * (H - 1) / sy + 1);
      if (i == cx && j == cy) colour = rule.OptimumColour;
    }
  }
}
