#pragma once
// The mixture triangle of a computed response-surface grid (mixture mode): an equilateral
// triangle whose corners are the three plotted components, with a coloured background of the
// plotted function, the outline, the component names, a scale of eleven ticks on each side,
// contour lines of the plotted function and of every constraint model, the optimum, the model's
// experimental points and a colour legend. Drawn with canvas operations on any painter (the
// triangle window's image, a printer page, an SVG file).
//
// Geometry of a picture W x H pixels: s = W - 45, side L = 0.7 s, margin a = 0.15 s from the left
// and bottom edges; corners lower left (a, H - a), lower right (a + L, H - a) and top
// (a + L/2, H - a - (sqrt 3 / 2) L). A point with first component x and second component y lies at
// px = a + (x - c1lo) sx + u / 2, py = H - a - (sqrt 3 / 2) u with u = (y - c2lo) sy, sx = L /
// (c1hi - c1lo) and sy = L / (c2hi - c2lo), c..lo and c..hi being the components' extents over the
// feasible corners of the mixture region. The dependent component grows towards the lower left.
//
// Contours: each traced ring is drawn as an open polyline; points outside the components' bounds
// (within 1e-7 of the first component's bounds, or within a tolerance of 1.2 % of the largest
// component extent of the dependent component's bounds) break it into separate polylines, and a segment is
// drawn only between points that follow two known points and do not jump by two grid steps or
// more, so contours never cut across the part outside the region.

#include "ContourMap.h"
#include "SurfaceGrid.h"

#include "Canvas.h"
#include "olibdraw.h"

#include <QColor>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <string>

struct TTriangleLook {
  std::vector<TContourLineLook> Functions;            // per function: contours shown, line settings
  std::vector<std::vector<TContourLineLook>> Levels;  // per function: the contour entries
  bool ShowBackground = true;                         // "Фон"
  bool AutoColour = true;
  double ColourLow = 0, ColourHigh = 1;               // the range when AutoColour is off
  bool ScaleVisible[3] = {true, true, true};          // first, second, dependent component
  QColor ScaleColour[3] = {Qt::black, Qt::black, Qt::black};
  bool LegendVisible = true;
  QColor LegendColour = Qt::black;
  bool ShowOptimum = false;
  QColor OptimumColour = Qt::red;
  TDataVector OptimumPoint;                           // from index 1
  bool DataPoints = false;
  ox::chart::TContourPalette Palette;
  TTriangleLook() { ox::chart::BuildContourPalette(Palette); }
};

// The initial look of a first drawing: every function shown with black solid lines of width 1;
// N entries per function, the plotted function's entry m at min + m (max - min) / N over the
// plotted nodes inside the dependent component's bounds (none when max <= min), the constraint
// models' entries empty.
TTriangleLook DefaultTriangleLook(const TSurfaceGrid &grid, const TSurfaceSetup &setup, int N);

struct TTriangleResult {
  bool Drawn = false;            // false without a grid
  std::string Message;           // a refused drawing: the text for the user
  double MinValue = 1e34, MaxValue = -1e34;  // the plotted function inside the triangle
  double ColourLow = 0, ColourHigh = 0;      // the colour range used
  bool Contours = false;         // both axes continuous: contours were traced
  // Geometry of the drawing (for the read-out and the markers of the triangle window).
  double ScaleX = 0, ScaleSide = 0, CompLow1 = 0, CompLow2 = 0, Margin = 0, MixTotal = 0;
};

// Draws the whole plot on canvas over a picture of size pixels. processMessages (may be null)
// runs once per traced level.
TTriangleResult DrawTrianglePlot(ox::chart::TCanvas &canvas, QSize size, const TSurfaceGrid &grid,
                                 const TSurfaceSetup &setup, const TTriangleLook &look,
                                 const std::function<void()> &processMessages = {});

// The segments drawn for one ring of a triangle contour, from the pixels of its moves in order
// (std::nullopt for a point outside the allowed region): a point outside forgets the two previous
// points; a point draws a line back to the previous one when both previous points are known (all
// their coordinates above 0) and neither its horizontal nor its vertical step exceeds the one
// before by maxDx / maxDy or more. The ring is not closed.
std::vector<std::pair<QPoint, QPoint>> TriangleRingSegments(const std::vector<std::optional<QPoint>> &pixels,
                                                            double maxDx, double maxDy);

// Pixel of the components (c1, c2) by the geometry of a drawing.
QPointF TrianglePixel(const TTriangleResult &geometry, QSize size, double c1, double c2);
