#pragma once
// TRot3D: the rotatable point cloud. Marked points in data units are shown in the parallel
// projection of TView3D (see View3D.h), painted from the farthest to the nearest, with the
// optional bounding box (TBoxStyle, back edges in HiddenLineColor), three labelled axes and an
// optional frame round the component.
//
// With AutoScale on (the default) the view's ranges follow the points: each axis spans the
// smallest and largest coordinate of the points (an axis whose points all share one value spans
// that value +-0.5; no points: -1..1), so the cloud is centred in the box. With AutoScale off
// the ranges of View are used as set.
//
// Marks use the chart's mark kinds (DrawMark in RChartRender.h: 9 is the filled square) in the
// point's colour. The same painting routine serves the widget, ToImage, Print and SaveAsSVG.
// Mouse: a drag with the left button turns the view (TView3DWidget).

#include "Canvas.h"
#include "Plot3D.h"
#include "View3D.h"
#include "View3DWidget.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QPrinter;

namespace ox::chart {

struct TRot3DPoint {
  TPoint3D p;        // data units
  int markKind = 9;  // chart mark kind
  QColor color = Qt::black;
};

// The picture of a point cloud without a widget.
class TRot3DModel {
public:
  TRot3DModel();  // View.UnitPixels 245: the box fits a view 450 pixels high at magnification 1
  std::vector<TRot3DPoint> Points;
  TView3D View;
  bool AutoScale = true;
  TBoxStyle BoxStyle = TBoxStyle::Outline;
  QColor CubeFrameColor{64, 64, 64};
  QColor HiddenLineColor{176, 176, 176};
  QColor WallColor{240, 240, 240};
  QColor BackgroundColor = Qt::white;
  bool FrameVisible = true;   // a rectangle round the whole picture
  QColor FrameColor = Qt::black;
  int MarkSize = 6;           // pixels
  TAxis3D AxisX{Qt::red, true, QStringLiteral("X")};
  TAxis3D AxisY{Qt::blue, true, QStringLiteral("Y")};
  TAxis3D AxisZ{Qt::black, true, QStringLiteral("Z")};

  void Clear() { Points.clear(); }
  void MarkAt(double x, double y, double z, int markKind, const QColor &color) {
    Points.push_back({{x, y, z}, markKind, color});
  }
  // The ranges AutoScale gives for the current points (View's ranges are not changed).
  void FittedRanges(TView3D &view) const;
  // Paints the picture of size pixels with the painter's origin at the top-left corner.
  void Render(QPainter &painter, QSize size) const;
  // Index of the nearest drawn point whose mark covers pixel p, or -1.
  int PointAt(QPointF p) const;
};

class TRot3D : public TView3DWidget {
  Q_OBJECT
public:
  explicit TRot3D(QWidget *parent = nullptr);

  TRot3DModel &Model() { return model_; }
  const TRot3DModel &Model() const { return model_; }
  TView3D &View() { return model_.View; }

  // Each repaints unless redrawing is suspended (see TView3DWidget for the view setters,
  // suspension and output).
  void Clear() { model_.Clear(); Changed(); }
  void MarkAt(double x, double y, double z, int markKind, const QColor &color) {
    model_.MarkAt(x, y, z, markKind, color);
    Changed();
  }

  QSize sizeHint() const override { return {450, 450}; }

protected:
  TView3D &ViewRef() override { return model_.View; }
  void Paint(QPainter &painter, QSize size) const override { model_.Render(painter, size); }

private:
  TRot3DModel model_;
};

} // namespace ox::chart
