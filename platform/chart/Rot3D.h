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
// Mouse: a drag with the left button turns the view (half a degree per pixel).

#include "Canvas.h"
#include "Plot3D.h"
#include "View3D.h"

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
  TRot3DModel();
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

class TRot3D : public QWidget {
  Q_OBJECT
public:
  explicit TRot3D(QWidget *parent = nullptr);

  TRot3DModel &Model() { return model_; }
  const TRot3DModel &Model() const { return model_; }
  TView3D &View() { return model_.View; }

  void Clear() { model_.Clear(); Changed(); }
  void MarkAt(double x, double y, double z, int markKind, const QColor &color) {
    model_.MarkAt(x, y, z, markKind, color);
    Changed();
  }
  void SetViewAngles(double angleX, double angleZ);
  void SetMagnification(double m) { model_.View.Magnification = m; Changed(); }
  void SetCentre(QPointF c) { model_.View.Centre = c; Changed(); }

  void SuspendRedraw() { ++suspended_; }
  void ResumeRedraw();
  void Changed();

  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;

  // ---- Output (as TPlot3D) ----
  QImage ToImage(QSize size = QSize()) const;
  void RenderTo(QPainter &painter) const { model_.Render(painter, size()); }
  bool Print(QPrinter &printer, bool blackAndWhite = false) const;
  void CopyToClipboard() const;
  bool SaveAsSVG(const QString &fileName, QString *error = nullptr) const;

  QSize sizeHint() const override { return {450, 450}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  TRot3DModel model_;
  int suspended_ = 0;
  bool dragging_ = false;
  QPoint dragStart_;
  double dragAngleX_ = 0, dragAngleZ_ = 0;
};

} // namespace ox::chart
