#pragma once
// The view of the 3-D components (TPlot3D, TRot3D): a parallel projection of the data box onto
// the component's pixels.
//
// A data point (x, y, z) is first scaled into the unit cube: each coordinate maps its range
// [low, high] linearly onto [-0.5, 0.5] and is multiplied by the axis's scale factor. The cube is
// then turned about the Z axis by AngleZ and after that about the (screen) X axis by AngleX, both in
// degrees, and projected in parallel: screen x grows with the turned x, screen y grows upwards
// with the turned y, and the turned z points towards the viewer (the depth used for painter's
// order: larger is nearer). AngleX = 0 looks straight down the Z axis (X to the right, Y up);
// AngleX = 90 looks horizontally with Z up. AngleZ turns the box counter-clockwise seen from above.
//
// Pixel = Centre + Magnification * UnitPixels * (turned x, -turned y). UnitPixels is the size of the
// unit cube at magnification 1: 300 makes the box fit a surface component 550 pixels high; the
// point cloud takes 245, which fits a view 450 pixels high.

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

#include <array>

namespace ox::chart {

struct TPoint3D {
  double x = 0, y = 0, z = 0;
};

// A projected point: pixel position and depth (larger is nearer the viewer).
struct TProjected {
  QPointF pixel;
  double depth = 0;
};

// Bounding-box styles: 0 none, 1 the twelve edges, 2 the three back walls filled with their edges
// and the front edges.
enum class TBoxStyle { None = 0, Outline = 1, Faces = 2 };

struct TView3D {
  double UnitPixels = 300.0;

  double RangeXLow = -1, RangeXHigh = 1;
  double RangeYLow = -1, RangeYHigh = 1;
  double RangeZLow = -1, RangeZHigh = 1;
  double ScaleX = 1, ScaleY = 1, ScaleZ = 1;   // scale factors of the axes in the unit cube
  double AngleX = 66, AngleZ = 135;             // view angles in degrees
  double Magnification = 1;
  QPointF Centre{275, 275};                     // pixel of the box's centre

  // Position in the unit cube (before turning) of a data point; an axis with an empty range maps
  // every value to 0.
  TPoint3D ToCube(const TPoint3D &p) const;
  // Projection of a point given in unit-cube coordinates / in data units.
  TProjected ProjectCube(const TPoint3D &c) const;
  TProjected Project(const TPoint3D &p) const { return ProjectCube(ToCube(p)); }
  // The eight corners of the scaled box in unit-cube coordinates, corner k having bit 0 for X
  // high, bit 1 for Y high and bit 2 for Z high.
  std::array<TPoint3D, 8> BoxCorners() const;
  // The corner (index as above) farthest from the viewer: the three edges and walls that meet
  // there are the hidden (back) ones.
  int FarthestCorner() const;
  // Angles brought into [0, 360).
  static double NormalizeAngle(double degrees);
};

// Colour, visibility and caption of one axis of a 3-D component.
struct TAxis3D {
  QColor Color = Qt::black;
  bool Visible = true;
  QString Caption;
};

// Looks of the bounding box shared by the 3-D components.
struct TBoxLooks {
  TBoxStyle style = TBoxStyle::Faces;
  QColor frame{64, 64, 64};
  QColor hidden{176, 176, 176};
  QColor wall{240, 240, 240};
};

// The part of the box behind the content (drawn first) and the part in front of it (drawn last):
// Outline draws the three edges at the farthest corner in the hidden-line colour behind and the
// other nine edges in the frame colour in front; Faces fills the three walls at the farthest corner
// with the wall colour, edged in the frame colour, behind, and draws the nine front edges in the
// hidden-line colour in front; None draws nothing.
void DrawBoxBack(QPainter &painter, const TView3D &view, const TBoxLooks &looks);
void DrawBoxFront(QPainter &painter, const TView3D &view, const TBoxLooks &looks);
// The three axes on the box edges that face the viewer: five intervals with tick labels in the
// chart's tick format and the caption beyond the middle of the edge, in each axis's colour;
// invisible axes are left out.
void DrawAxes3D(QPainter &painter, const TView3D &view, const TAxis3D &x, const TAxis3D &y,
                const TAxis3D &z);

} // namespace ox::chart
