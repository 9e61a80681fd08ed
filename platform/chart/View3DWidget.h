#pragma once
// TView3DWidget: what the 3-D components (TPlot3D, TRot3D) share as widgets: the view setters,
// redraw suspension, turning the view by a drag with the left button (half a degree per pixel:
// horizontal motion about Z, vertical about X), and the output of the picture to an image, a
// printer, the clipboard and image or SVG files. The picture itself comes from Paint, the one
// painting routine of the component, so every output shows the same picture.

#include "View3D.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;
class QPrinter;

namespace ox::chart {

class TView3DWidget : public QWidget {
  Q_OBJECT
public:
  // ---- View; each repaints unless redrawing is suspended ----
  void SetViewAngles(double angleX, double angleZ);  // degrees, brought into [0, 360)
  void SetMagnification(double m) { ViewRef().Magnification = m; Changed(); }
  void SetCentre(QPointF c) { ViewRef().Centre = c; Changed(); }

  // Suspend/resume nest; the last resume repaints once.
  void SuspendRedraw() { ++suspended_; }
  void ResumeRedraw();
  bool RedrawSuspended() const { return suspended_ > 0; }
  // Asks for a repaint unless suspended (call after changing the model directly).
  void Changed();

  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;

  // ---- Output ----
  // The picture at the widget's size (or size when valid) in a new image.
  QImage ToImage(QSize size = QSize()) const;
  void RenderTo(QPainter &painter) const { Paint(painter, size()); }
  // Prints the picture stretched into the page with one inch margins (StretchPrintPicture);
  // blackAndWhite prints it in grey levels. False when the printer cannot be opened.
  bool Print(QPrinter &printer, bool blackAndWhite = false) const;
  void CopyToClipboard() const;
  // Saves the picture; an existing file is replaced only when the new one is complete. On
  // failure false with a message for the user in *error.
  bool SaveAsBMP(const QString &fileName, QString *error = nullptr) const;
  bool SaveAsPNG(const QString &fileName, QString *error = nullptr) const;
  bool SaveAsSVG(const QString &fileName, QString *error = nullptr) const;

protected:
  explicit TView3DWidget(QWidget *parent);
  virtual TView3D &ViewRef() = 0;
  virtual void Paint(QPainter &painter, QSize size) const = 0;
  // A pointer move (after any turn of the view) and a press and release without motion.
  virtual void PointerMoved(QMouseEvent *) {}
  virtual void Clicked() {}

  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  int suspended_ = 0;
  bool dragging_ = false, dragged_ = false;
  QPoint dragStart_;
  double dragAngleX_ = 0, dragAngleZ_ = 0;
};

} // namespace ox::chart
