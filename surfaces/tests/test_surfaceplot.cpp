// The 3-D surface of a computed grid: what the component receives and the colours its cells get.
#include "SurfacePlot.h"
#include "surfacetestmodels.h"

#include <gtest/gtest.h>

using namespace ox::chart;
using namespace surftest;

namespace {

// f = x1 over [0, 1]^2 with the constraint x2 <= 0.75, density 40.
TSurfaceGrid PlaneGrid(TSurfaceSetup &s) {
  s = MakeSetup(Quadratic(2, 0, {1, 0}, {0, 0}, 0), 2, 0, 1);
  Tinput_structure c = Quadratic(2, 0, {0, 1}, {0, 0}, 0, "c");
  c.Constraints = TStringsVector{"<= 0.75"};
  s.ConstraintModels = {c};
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  EXPECT_EQ(ComputeSurfaceGrid(s, ev, g, msg), TSelectStatus::Ok);
  return g;
}

// Pixel of the centre of cell c, d seen from above at magnification 1, centre (275, 275).
QPoint CellPixel(int c, int d) {
  return QPoint(int(275 + 300 * ((c - 0.5) / 39 - 0.5)), int(275 - 300 * ((d - 0.5) / 39 - 0.5)));
}

} // namespace

TEST(SurfacePlot, FillHandsTheNodesAndTheRangesOver) {
  TSurfaceSetup s;
  const TSurfaceGrid g = PlaneGrid(s);
  TPlot3D plot;
  plot.resize(550, 550);
  TSurfaceFill fill = PlotSurfaceTo(plot, g, s, true, 0, 0);
  ASSERT_TRUE(fill.Filled);
  EXPECT_EQ(plot.Model().NodesX(), 41);
  EXPECT_EQ(plot.Model().NodesY(), 41);
  EXPECT_DOUBLE_EQ(plot.View().RangeZLow, 0);
  EXPECT_DOUBLE_EQ(plot.View().RangeZHigh, 1) << "the range over the 40 x 40 plotted nodes";
  EXPECT_DOUBLE_EQ(plot.View().Magnification, 1);
  EXPECT_DOUBLE_EQ(plot.View().AngleX, 66);
  EXPECT_NEAR(plot.Model().Node(40, 3), 40.0 / 39, 1e-12);
  // A user colour range replaces the value range.
  fill = PlotSurfaceTo(plot, g, s, false, 0.2, 0.4);
  EXPECT_DOUBLE_EQ(plot.View().RangeZLow, 0.2);
  EXPECT_DOUBLE_EQ(plot.View().RangeZHigh, 0.4);
  // A reversed range leaves the component empty.
  fill = PlotSurfaceTo(plot, g, s, false, 0.4, 0.2);
  EXPECT_FALSE(fill.Filled);
  EXPECT_EQ(plot.Model().NodesX(), 0);
  EXPECT_FALSE(PlotSurfaceTo(plot, TSurfaceGrid{}, s, true, 0, 0).Filled);
}

TEST(SurfacePlot, CellColoursFollowTheRule) {
  TSurfaceSetup s;
  const TSurfaceGrid g = PlaneGrid(s);
  TPlot3D plot;
  plot.resize(550, 550);
  ASSERT_TRUE(PlotSurfaceTo(plot, g, s, true, 0, 0).Filled);
  TPlot3DModel &m = plot.Model();
  m.View.AngleX = 0;
  m.View.AngleZ = 0;
  m.BoxStyle = TBoxStyle::None;
  m.MeshVisible = false;
  m.AxisX.Visible = m.AxisY.Visible = m.AxisZ.Visible = false;
  TSurfaceColouring rule;
  rule.Grid = &g;
  rule.MaxCellX = rule.MaxCellY = 40;
  rule.Picture = plot.size();
  rule.ShowOptimum = true;
  rule.OptimumX = 1;  // the upper end of X: cell G of the X axis
  rule.OptimumY = 0;
  rule.OptimumColour = QColor(0, 200, 0);
  m.OnBeforeRenderPolygon = [&](TCanvas &, bool &skip, int cx, int cy, const std::array<QPointF, 4> &c, QColor &col) {
    ColourSurfaceCell(m, rule, skip, cx, cy, c, col);
  };
  QImage img = plot.ToImage();
  const TContourPalette &pal = rule.Palette;
  EXPECT_EQ(img.pixelColor(CellPixel(1, 1)), pal[1]);
  EXPECT_EQ(img.pixelColor(CellPixel(20, 10)), PaletteColor(pal, 0, 1, 19.0 / 39));
  EXPECT_EQ(img.pixelColor(CellPixel(10, 35)), QColor(128, 128, 128)) << "node (9, 34): x2 > 0.75";
  EXPECT_EQ(img.pixelColor(CellPixel(40, 1)), QColor(0, 200, 0)) << "the optimum's cell";
  // Cursor: the row and column of the mouse cell turn blue.
  rule.Cursor = true;
  rule.MouseCellX = 5;
  rule.MouseCellY = 7;
  img = plot.ToImage();
  EXPECT_EQ(img.pixelColor(CellPixel(5, 20)), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(CellPixel(30, 7)), QColor(0, 0, 255));
  // Densities below the grid skip the cells beyond them; a picture that cuts the surface skips
  // the cells reaching past its edge.
  rule.Cursor = false;
  rule.MaxCellX = 30;
  img = plot.ToImage();
  EXPECT_EQ(img.pixelColor(CellPixel(35, 5)), QColor(Qt::white));
  rule.Picture = QSize(275, 550);
  img = plot.ToImage();
  EXPECT_EQ(img.pixelColor(CellPixel(25, 5)), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(CellPixel(5, 5)), PaletteColor(pal, 0, 1, 4.0 / 39));
}
