#pragma once
// The 2-D contour map of a computed response-surface grid, drawn on the map chart of a 2-D plot
// window: a colour map of the plotted function on layer 1, contour lines of function n (0 the
// plotted function, k >= 1 constraint model k) on layer n + 2 at the levels of its look, the
// experimental points of the model and the optimum; the colour bar chart receives the legend.
//
// Layers: every function has a layer of its own, whatever the number of constraint models (the
// chart grows its layer list). The ring of each traced level is drawn as a closed polygon: a
// small square mark (chart mark kind 1) at its first point, lines through the others, and the
// closing line from the last point back to the first.
//
// Node positions: on a continuous axis with density G, grid index i maps to lo + i (hi - lo) /
// (G - 1) (index G - 1 on the upper bound; the ten extra nodes and the tracer's virtual border
// nodes lie outside the axis range, where the chart clips them). The colour map draws node (i, j)
// as a filled rectangle of twice the cell size centred at lo + (i + 1)(hi - lo) / G (or the
// level value on a discrete axis); later rectangles cover parts of earlier ones, so node (i, j)
// shows in [lo + i d, lo + (i + 1) d] on continuous axes.

#include "SurfaceGrid.h"
#include "UContourTrace.h"

#include "Canvas.h"
#include "RChart.h"
#include "olibdraw.h"

#include <QColor>

#include <functional>
#include <string>
#include <vector>

// Line settings of one function or one level slot, as the settings tree gives them.
struct TContourLineLook {
  bool Visible = true;
  int Width = 1;
  ox::chart::TPenStyle Style = ox::chart::TPenStyle::psSolid;
  QColor Colour = Qt::black;
  double Level = 1e34;  // level slots only; above 1e33: empty, nothing drawn
};

// Everything the drawing reads besides the grid.
struct TContourMapLook {
  std::vector<TContourLineLook> Functions;            // per function: layer shown, line settings
  std::vector<std::vector<TContourLineLook>> Levels;  // per function: the level slots
  bool ShowColourMap = true;                          // layer 1 shown ("mainfunction")
  bool AutoColour = true;                             // colour range from the values
  double ColourLow = 0, ColourHigh = 1;               // the range when AutoColour is off
  bool ShowOptimum = false;
  QColor OptimumColour = Qt::red;
  TDataVector OptimumPoint;                           // from index 1
  bool DataPoints = false;                            // the model's experimental points
  ox::chart::TContourPalette Palette;
  TContourMapLook() { ox::chart::BuildContourPalette(Palette); }
};

// The initial look of a first drawing: every function visible, black solid lines of width 1;
// N level slots per function, the plotted function's slot p at min + p (max - min) / N over the
// plotted part of its grid (while below max - step / 2), the constraint models' slots empty; a
// function whose step is below 1e-7 gets empty slots only.
TContourMapLook DefaultContourMapLook(const TSurfaceGrid &grid, const TSurfaceSetup &setup, int N);

// The nodes of the plotted part per axis: the first size - 10 on a continuous axis, all on a
// discrete one.
int PlottedNodesX(const TSurfaceGrid &grid);
int PlottedNodesY(const TSurfaceGrid &grid);

struct TContourMapResult {
  bool Drawn = false;           // false when the grid is empty
  std::string Message;          // a constant function: the text for the user; else empty
  double ColourLow = 0, ColourHigh = 0;  // the colour range used
  double ValueLow = 0, ValueHigh = 0;    // the plotted function's range (the spin edits' limits)
  bool Contours = false;        // both axes continuous: contours were traced
};

// Draws the map on chart (cleared first) and the legend on colourBar (may be null). processMessages
// (may be null) runs once per traced level.
TContourMapResult DrawContourMap(ox::chart::TRChart &chart, ox::chart::TRChart *colourBar,
                                 const TSurfaceGrid &grid, const TSurfaceSetup &setup,
                                 const TContourMapLook &look,
                                 const std::function<void()> &processMessages = {});

// The rings of one traced contour drawn on the chart's active layer with its current pen, in data
// units: grid index c maps to lo + c (hi - lo) / (n - 1) on each axis. A move along an edge to a
// node whose value is missing is not drawn: the line breaks there, and a broken ring stays open.
void DrawContourRings(ox::chart::TRChartModel &chart, const TContour &contour, double xLow, double xHigh,
                      int gx, double yLow, double yHigh, int gy);
