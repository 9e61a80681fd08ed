#pragma once
// The 3-D view of a computed response-surface grid: the grid handed to the surface component
// (TPlot3D) and the colouring rule of its cells.
//
// Cells and nodes follow TPlot3D: the component receives the nodes 0..G (G + 1 per continuous
// axis: 0..G-1 span the variable's range, node G lies one step beyond), and cell c spans the
// nodes c-1..c; the cell's value is node c-1's, which is node (c-1) of the grid as well.

#include "SurfaceGrid.h"

#include "Plot3D.h"
#include "olibdraw.h"

#include <QColor>
#include <QSize>

struct TSurfaceFill {
  bool Filled = false;               // false when the grid is empty or holds no value
  double ValueLow = 0, ValueHigh = 0;    // the plotted function over the plotted nodes
  double ColourLow = 0, ColourHigh = 0;  // the Z and colour range used
};

// Fills the component from the grid: empties it, resets its view (centre at its middle), sets
// the X and Y ranges to the plotted variables' bounds, the Z range to the function's value range
// over the plotted G x H nodes (missing values skipped) or, when autoColour is off, to
// [colourLow, colourHigh], copies the (G + 1) x (H + 1) first nodes (missing values included: the
// component skips their cells) and sets the magnification to the component's height / 550.
// A grid without a value range (no value, or all equal) leaves the component empty.
TSurfaceFill PlotSurfaceTo(ox::chart::TPlot3D &plot, const TSurfaceGrid &grid, const TSurfaceSetup &setup,
                           bool autoColour, double colourLow, double colourHigh);

// The colouring of one cell, in this order: cells beyond the densities (cell X > MaxCellX or cell Y
// > MaxCellY) are skipped; so are cells whose value lies outside the Z range and cells with a
// corner outside the picture; the colour is the palette colour of the value over the Z range;
// infeasible nodes are grey RGB(128, 128, 128); with the cursor on, the row and column of the cell
// under the mouse are blue; with the optimum shown, the optimum's cell takes OptimumColour.
struct TSurfaceColouring {
  const TSurfaceGrid *Grid = nullptr;  // Feasible read from here when set and not empty
  ox::chart::TContourPalette Palette;
  int MaxCellX = 0, MaxCellY = 0;      // the densities G and H
  QSize Picture;                       // the component's size in pixels
  bool Cursor = false;
  int MouseCellX = 0, MouseCellY = 0;
  bool ShowOptimum = false;
  QColor OptimumColour = Qt::red;
  double OptimumX = 0, OptimumY = 0;   // the optimum's values of the plotted variables
  TSurfaceColouring() { ox::chart::BuildContourPalette(Palette); }
};
void ColourSurfaceCell(const ox::chart::TPlot3DModel &plot, const TSurfaceColouring &rule, bool &skip,
                       int cellX, int cellY, const std::array<QPointF, 4> &corners, QColor &colour);
