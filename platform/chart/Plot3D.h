#pragma once
// TPlot3D: the 3-D surface component. It shows a grid of values z(ix, iy) over a rectangle of X
// and Y as a surface of four-cornered cells in a parallel projection (TView3D), painted back to
// front (painter's order) with mesh lines, the bounding box and three labelled axes.
//
// Grid, nodes and cells
// - The grid holds NodesX() x NodesY() values; node (ix, iy), ix = 0..NodesX()-1 along X and
//   iy = 0..NodesY()-1 along Y, lies at x = RangeXLow + ix * (RangeXHigh - RangeXLow) /
//   (NodesX() - 2) and likewise for y: the range spans nodes 0..N-2 and the last node lies one
//   step beyond the high end (the response-surface grid hands its nodes 0..G, of which 0..G-1
//   cover the plotted range; Plot3dTo sizes the grid G + 1). A grid with fewer than three nodes
//   on an axis places its nodes at the range's ends.
// - Cells are numbered from 1: cell (cx, cy), cx = 1..NodesX()-1, cy = 1..NodesY()-1, spans the
//   nodes cx-1..cx along X and cy-1..cy along Y ("cell c spans nodes c-1..c"). The value of a
//   cell (CellValue, the colour coding, the read-out) is the value of its first node
//   (cx-1, cy-1), so cell c reads the node at x = RangeXLow + (c-1) * step.
// - Skip rule: a cell one of whose four node values is missing (IsMissing: MissingValue, NaN,
//   infinities, >= 1e304) is never drawn. The OnBeforeRenderPolygon hook may skip further cells
//   or change their colour; nothing else is skipped (values outside the Z range are drawn where
//   they project).
//
// Drawing, in this order: background; the back part of the bounding box (style Outline: the
// three edges at the corner farthest from the viewer, in HiddenLineColor; style Faces: the three
// back walls filled with WallColor and edged in CubeFrameColor); the axes (each on the box edge
// nearest the viewer's lower side, ticks with labels, caption); the cells from the farthest to
// the nearest (depth of a cell: mean depth of its four corners), each filled with its colour and,
// when MeshVisible, outlined in MeshColor; the front edges of the box (Outline: CubeFrameColor,
// Faces: HiddenLineColor, thin, so that the surface stays readable).
//
// Colour coding: unless the hook changes it, a cell's colour blends ColorLow into ColorHigh by
// its value over the Z range (two-colour coding); values outside the range take the end colours.
//
// The same painting routine serves the widget, ToImage, Print and SaveAsSVG, so every output
// shows the same picture. Painting is skipped while suspended (SuspendRedraw/ResumeRedraw nest).
// Mouse: a drag with the left button turns the view (horizontal motion about Z, vertical about
// X, half a degree per pixel); a press and release without motion is a click (OnClick). Every move
// reports the cell under the pointer (OnMouseMoveOverPlot).

#include "Canvas.h"
#include "View3D.h"
#include "View3DWidget.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QPrinter;

namespace ox::chart {

// The picture of a surface without a widget: grid, view, looks, painting and picking. Needs
// QtGui only (QPainter on a QImage works without a QApplication of widgets).
class TPlot3DModel {
public:
  // Polygon hook: canvas, skip flag (out), cell numbers (from 1), the four corner pixels (nodes
  // (cx-1, cy-1), (cx, cy-1), (cx, cy), (cx-1, cy)) and the colour (in and out).
  using TPolygonHook = std::function<void(TCanvas &, bool &skip, int cellX, int cellY,
                                          const std::array<QPointF, 4> &corners, QColor &color)>;

  TPlot3DModel();

  // ---- Grid ----
  // Resizes the grid to nx x ny nodes (each at least 0), every value 0.
  void SetGridSize(int nx, int ny);
  // Empties the grid (0 x 0 nodes).
  void ClearGrid() { SetGridSize(0, 0); }
  int NodesX() const { return nx_; }
  int NodesY() const { return ny_; }
  // Node value; indices outside the grid read MissingValue and are ignored when written.
  double Node(int ix, int iy) const;
  void SetNode(int ix, int iy, double v);
  // Block copy: node (ix, iy) := m[ix + rowOffset][iy + colOffset] for the nodes of the current
  // grid size; entries m lacks are left as they are.
  void CopyFrom(const std::vector<std::vector<double>> &m, int rowOffset = 0, int colOffset = 0);
  // The value of cell (cx, cy) (from 1): node (cx-1, cy-1); MissingValue outside.
  double CellValue(int cx, int cy) const { return Node(cx - 1, cy - 1); }
  // Data position of node ix along X / iy along Y (see the header's grid rules).
  double NodeX(int ix) const;
  double NodeY(int iy) const;

  // ---- View and looks ----
  TView3D View;
  // Defaults of the view: centre at the middle of size, scale factors 1, angles 66 (X) and
  // 135 (Z), magnification 1. Ranges are kept.
  void ResetView(QSize size);
  TBoxStyle BoxStyle = TBoxStyle::Faces;
  QColor CubeFrameColor{64, 64, 64};
  QColor HiddenLineColor{176, 176, 176};
  QColor WallColor{240, 240, 240};
  QColor BackgroundColor = Qt::white;
  bool MeshVisible = true;
  QColor MeshColor = Qt::black;
  QColor ColorLow{0, 0, 255};
  QColor ColorHigh{255, 0, 0};
  TAxis3D AxisX{Qt::red, true, QStringLiteral("X")};
  TAxis3D AxisY{Qt::blue, true, QStringLiteral("Y")};
  TAxis3D AxisZ{Qt::black, true, QStringLiteral("Z")};
  TPolygonHook OnBeforeRenderPolygon;
  // Called once per painting, after the cells, the axes and the box (a legend, cursor lines).
  std::function<void(TCanvas &)> OnAfterRender;

  // The two-colour coding of value v over the Z range.
  QColor CodedColor(double v) const;

  // ---- Painting and picking ----
  // Paints the picture of size pixels with the painter's origin at the top-left corner.
  void Render(QPainter &painter, QSize size) const;
  // The drawn cell under pixel p (the nearest one where cells overlap): true with (cx, cy) from
  // 1, false when no drawable cell covers p. The polygon hook is not consulted.
  bool CellAt(QPointF p, int &cx, int &cy) const;

private:
  struct TCellOrder {
    float depth;
    int index;  // (cx - 1) * (ny - 1) + (cy - 1)
  };
  // Projections of every node (x-major), rebuilt when the grid or the view changed.
  void Project(std::vector<TProjected> &out) const;
  bool CellDrawable(int cx, int cy) const;
  int nx_ = 0, ny_ = 0;
  std::vector<double> z_;  // x-major: z_[ix * ny_ + iy]
};

class TPlot3D : public TView3DWidget {
  Q_OBJECT
public:
  explicit TPlot3D(QWidget *parent = nullptr);

  TPlot3DModel &Model() { return model_; }
  const TPlot3DModel &Model() const { return model_; }
  TView3D &View() { return model_.View; }

  // ---- Convenience over the model; each repaints unless redrawing is suspended (see
  // TView3DWidget for the view setters, suspension and output) ----
  void ClearGrid() { model_.ClearGrid(); Changed(); }
  void SetGridSize(int nx, int ny) { model_.SetGridSize(nx, ny); Changed(); }
  void CopyFrom(const std::vector<std::vector<double>> &m, int rowOffset = 0, int colOffset = 0) {
    model_.CopyFrom(m, rowOffset, colOffset);
    Changed();
  }
  // View defaults with the centre at the middle of the widget.
  void ResetView() { model_.ResetView(size()); Changed(); }
  void SetRangeX(double low, double high) { model_.View.RangeXLow = low; model_.View.RangeXHigh = high; Changed(); }
  void SetRangeY(double low, double high) { model_.View.RangeYLow = low; model_.View.RangeYHigh = high; Changed(); }
  void SetRangeZ(double low, double high) { model_.View.RangeZLow = low; model_.View.RangeZHigh = high; Changed(); }
  void SetScaleFactors(double sx, double sy, double sz);

  // ---- Events ----
  // Hook of every cell about to be painted (see TPlot3DModel::TPolygonHook).
  void SetBeforeRenderPolygon(TPlot3DModel::TPolygonHook hook) { model_.OnBeforeRenderPolygon = std::move(hook); }
  // Pointer moves: over a cell or not, modifiers, the cell (0, 0 when not over a cell).
  std::function<void(bool overPlot, Qt::KeyboardModifiers, int cellX, int cellY)> OnMouseMoveOverPlot;
  // A press and release of the left button without motion.
  std::function<void()> OnClick;

  QSize sizeHint() const override { return {550, 550}; }

protected:
  TView3D &ViewRef() override { return model_.View; }
  void Paint(QPainter &painter, QSize size) const override { model_.Render(painter, size); }
  void PointerMoved(QMouseEvent *) override;
  void Clicked() override {
    if (OnClick) OnClick();
  }

private:
  TPlot3DModel model_;
};

} // namespace ox::chart
