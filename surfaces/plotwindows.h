#pragma once
// The plot windows of the response-surface window: the contour map (TTwoDPlot), the surface
// (TThreeDPlot) and the mixture triangle (TTriangleForm). Each is a child window inside its
// owner's plot area; it keeps the property lists its settings tree edits (lprops.h), tells the
// owner when it becomes the active plot (a click) and when it closes, and places markers by Ctrl
// and a click. The owner draws into them.
//
// Grid indices of the read-outs and markers are clamped to the computed grid, so a pointer beyond
// the data range reads the border node.

#include "lprops.h"

#include "RChart.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace ox::chart {
class TPlot3D;
}

// What a plot window asks of its owner.
class IPlotOwner {
public:
  virtual ~IPlotOwner() = default;
  // The window became the active plot (nullptr never passed) or closed (closing is true).
  virtual void PlotActivated(QWidget *plot) = 0;
  virtual void PlotClosed(QWidget *plot) = 0;
  // A Ctrl and a click at pixel p of the plot asked for a marker.
  virtual void PlotMarkerRequest(QWidget *plot, QPoint p) = 0;
  // The pointer moved over the plot (pixel p).
  virtual void PlotMouseMove(QWidget *plot, QPoint p) = 0;
  // The plot window was resized (the triangle redraws).
  virtual void PlotResized(QWidget *plot) = 0;
};

// The common part: properties, marker switch, data-point switch, the owner's call-backs.
class TPlotWindow : public QWidget {
  Q_OBJECT
public:
  TPlotWindow(IPlotOwner *owner, QWidget *parent);
  TPlotProps Props;
  bool StoreMarkers = false;
  bool DataPointsOn = false;

protected:
  void closeEvent(QCloseEvent *event) override;
  // A press on the plot: Ctrl arms the marker switch; a release with Ctrl places the marker, one
  // without makes the window active.
  void PlotPressed(Qt::KeyboardModifiers mods);
  void PlotReleased(Qt::KeyboardModifiers mods, QPoint p);
  IPlotOwner *owner_;
};

class TTwoDPlot : public TPlotWindow {
  Q_OBJECT
public:
  TTwoDPlot(IPlotOwner *owner, QWidget *parent);
  ox::chart::TRChart *Plot2D1;
  ox::chart::TRChart *ColourBar;
  int GridX = 0, GridY = 0;
  // The picture of the map and its colour bar as the window shows them.
  QImage ToImage() const;
  // Widens or narrows the colour bar to hold its figures and caption beside the strip (after the
  // bar's range changed) and lays the window out again.
  void FitColourBar();

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

class TThreeDPlot : public TPlotWindow {
  Q_OBJECT
public:
  TThreeDPlot(IPlotOwner *owner, QWidget *parent);
  ox::chart::TPlot3D *Plot3D1;
  int MouseCellX = 0, MouseCellY = 0;
  bool ShowLegend = true;

protected:
  void resizeEvent(QResizeEvent *event) override;
};

class TTriangleForm : public TPlotWindow {
  Q_OBJECT
public:
  TTriangleForm(IPlotOwner *owner, QWidget *parent);
  // The drawing surface: the owner paints Picture, the label shows it.
  QLabel *Image1;
  QImage Picture;
  // Geometry of the last drawing.
  double CompLow1 = 0, CompLow2 = 0, MixTotal = 1, Margin = 0, ScaleX = 1, ScaleSide = 1;
  // Shows Picture after the owner painted it.
  void Repaint();
  // Components (c1, c2, c3) at pixel p of the picture, by the geometry above.
  void PointAt(QPoint p, double &c1, double &c2, double &c3) const;

protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
};

// The grid node nearest to (c1, c2) among nodes 0..n-1 of xs (c1) and 0..m-1 of ys (c2): a linear
// estimate clamped into the grid, then steps to a nearer neighbour while there is one.
int NearestNode(const std::vector<double> &xs, double c);
