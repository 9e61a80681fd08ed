#pragma once
// TRChart: the chart control of the analysis windows. It shows a TRChartModel (scales, layers,
// items, text labels), runs the mouse modes and offers the chart's output: render to a QImage,
// a printer or an SVG file, copy to the clipboard as a bitmap, save PNG, BMP and SVG.
//
// The drawing calls of the model are repeated here for the windows' convenience; each one asks
// for a repaint unless painting is suspended.

#include "RChartModel.h"
#include "RChartRender.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QPrinter;

namespace ox::chart {

class TRChart : public QWidget {
  Q_OBJECT
public:
  explicit TRChart(QWidget *parent = nullptr);

  // The item model; its size follows the widget's.
  TRChartModel &Model() { SyncSize(); return model_; }
  const TRChartModel &Model() const { SyncSize(); return model_; }

  // ---- Painting control ----
  // Suspend/resume nest: painting resumes (with one repaint) when every suspend is matched.
  void SuspendPainting() { ++suspended_; }
  void ResumePainting();
  bool PaintingSuspended() const { return suspended_ > 0; }
  // Asks for a repaint unless painting is suspended.
  void Changed();

  // ---- Model shortcuts ----
  void RemoveAllItems() { model_.RemoveAllItems(); Changed(); }
  void MarkAt(double x, double y, int kind) { model_.MarkAt(x, y, kind); Changed(); }
  void MoveTo(double x, double y) { model_.MoveTo(x, y); }
  void DrawTo(double x, double y) { model_.DrawTo(x, y); Changed(); }
  void Line(double x1, double y1, double x2, double y2) { model_.Line(x1, y1, x2, y2); Changed(); }
  void Rectangle(double x1, double y1, double x2, double y2) { model_.Rectangle(x1, y1, x2, y2); Changed(); }
  void FilledRectangle(double x1, double y1, double x2, double y2) { model_.FilledRectangle(x1, y1, x2, y2); Changed(); }
  void Text(double x, double y, int size, const QString &t) { model_.Text(x, y, size, t); Changed(); }
  void Bar3D(double x1, double y1, double x2, double y2, int depth) { model_.Bar3D(x1, y1, x2, y2, depth); Changed(); }
  bool SetRange(int layer, double xLow, double yLow, double xHigh, double yHigh);
  void SetMouseAction(TMouseAction a) { model_.SetMouseAction(a); }

  // ---- Events ----
  // Painting hooks (see TRenderHooks): before the items, after the items, every tick, after
  // the scales.
  std::function<void(TCanvas &)> OnBeforeRenderData;
  std::function<void(TCanvas &)> OnDataRendered;
  std::function<void(TCanvas &)> OnScalesRendered;
  std::function<void(TCanvas &, TScaleType, double value, QPoint pos, QString &text)> OnScaleTickDrawn;
  // Mouse: button, keyboard modifiers and the pixel position in the chart. OnMouseMoveInChart
  // tells whether the pointer is inside the plot area and, when it is, the data coordinates of
  // layer 1.
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
  std::function<void(bool inChart, double x, double y)> OnMouseMoveInChart;

  // ---- Output ----
  // The chart painted at the widget's size (or size when given) into a new image.
  QImage ToImage(QSize size = QSize()) const;
  // Paints the chart with painter at its origin, at the model's size.
  void RenderTo(QPainter &painter) const;
  // Prints the chart's picture stretched into the page with one inch margins.
  bool Print(QPrinter &printer) const;
  // Copies the chart's picture to the clipboard as a bitmap.
  void CopyToClipboard() const;
  // Saves the picture; an existing file is replaced only once the new one is complete. On
  // failure returns false with a message for the user in *error.
  bool SaveAsPNG(const QString &fileName, QString *error = nullptr) const;
  bool SaveAsBMP(const QString &fileName, QString *error = nullptr) const;
  // Saves the chart as a vector picture (SVG), the counterpart of a metafile.
  bool SaveAsSVG(const QString &fileName, QString *error = nullptr) const;

  QSize sizeHint() const override { return {400, 300}; }

protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
  void mouseMoveEvent(QMouseEvent *) override;
  void mouseReleaseEvent(QMouseEvent *) override;

private:
  TRenderHooks Hooks() const;
  // The model takes the widget's size (a hidden widget gets no resize event).
  void SyncSize() const { model_.SetSize(size()); }
  bool SaveImage(const QString &fileName, const char *format, QString *error) const;
  mutable TRChartModel model_;
  int suspended_ = 0;
};

} // namespace ox::chart
