/*
 * Lays out the charts inside the three plot windows and turns their mouse, resize and close events
 * into calls on the owner. Presses and releases go through PlotPressed and PlotReleased, with
 * StoreMarkers carrying the state of Ctrl from one to the other; the surface window reports its
 * clicks directly. A resize sets the geometry first and then, for the surface and the triangle,
 * calls PlotResized. owner_ may be null, so it is tested before use. PointAt and NearestNode work
 * the other way, from a pixel to components and from a coordinate to a grid node.
 */
#include "plotwindows.h"

#include "Plot3D.h"
#include "RChartRender.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using ox::chart::TPlot3D;
using ox::chart::TRChart;

// ---- TPlotWindow --------------------------------------------------------------------------------

TPlotWindow::TPlotWindow(IPlotOwner *owner, QWidget *parent) : QWidget(parent), owner_(owner) {
  // Without deletion on close the object outlives closeEvent, so the pointer given to PlotClosed
  // still points to a live window.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

void TPlotWindow::closeEvent(QCloseEvent *event) {
  // Closing hides the window; the owner forgets it and offers the plot again.
  event->accept();
  if (owner_) owner_->PlotClosed(this);
}

// Set anew at each press, so a plain press also clears a switch left armed by an earlier Ctrl
// press.
void TPlotWindow::PlotPressed(Qt::KeyboardModifiers mods) { StoreMarkers = mods.testFlag(Qt::ControlModifier); }

void TPlotWindow::PlotReleased(Qt::KeyboardModifiers mods, QPoint p) {
  if (!owner_) return;
  if (mods.testFlag(Qt::ControlModifier)) {
    owner_->PlotMarkerRequest(this, p);
    // Disarmed here so that the next plain click activates the window again.
    StoreMarkers = false;
  } else if (!StoreMarkers) {
    // If Ctrl was held at the press but let go before the button, StoreMarkers is still true and
    // the click neither places a marker nor activates the window.
    owner_->PlotActivated(this);
  }
}

// ---- TTwoDPlot ----------------------------------------------------------------------------------

TTwoDPlot::TTwoDPlot(IPlotOwner *owner, QWidget *parent) : TPlotWindow(owner, parent) {
  setObjectName(QStringLiteral("TwoDPlot"));
  Plot2D1 = new TRChart(this);
  Plot2D1->setObjectName(QStringLiteral("Plot2D1"));
  ColourBar = new TRChart(this);
  ColourBar->setObjectName(QStringLiteral("ColourBar"));
  ColourBar->resize(60, 300);
  // The colour bar reads along its Y scale only: its 0..1 X scale would crowd figures into the
  // bar's width.
  ColourBar->Model().Scale(ox::chart::TScaleType::sctXB).visible = false;
  for (int layer = 2; layer <= 16; ++layer) Plot2D1->Model().SetLayerVisible(layer, false);
  Plot2D1->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers mods, QPoint) { PlotPressed(mods); };
  Plot2D1->OnMouseUp = [this](Qt::MouseButton, Qt::KeyboardModifiers mods, QPoint p) { PlotReleased(mods, p); };
  // Without tracking, Qt sends moves only while a button is down, and the read-out through
  // eventFilter would stand still.
  Plot2D1->setMouseTracking(true);
  Plot2D1->installEventFilter(this);
  resize(640, 480);
}

void TTwoDPlot::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Plot2D1->SuspendPainting();
  ColourBar->SuspendPainting();
  // The bar keeps its own width and the map takes the rest: in a 640 x 480 window with a 60 pixel
  // bar, the bar starts at x = 570 and the map is 560 wide, both 450 high. The lower bound 0
  // covers windows smaller than these margins.
  ColourBar->setGeometry(width() - ColourBar->width() - 10, 0, ColourBar->width(), std::max(0, height() - 30));
  Plot2D1->setGeometry(0, 0, std::max(0, width() - ColourBar->width() - 20), std::max(0, height() - 30));
  ColourBar->ResumePainting();
  Plot2D1->ResumePainting();
}

void TTwoDPlot::FitColourBar() {
  ox::chart::TRChartModel &m = ColourBar->Model();
  constexpr int strip = 24, right = 4;  // the colour strip (lines 23 pixels wide) and its right margin
  // The left margin follows the extent of the Y scale: an extent of 40 gives left = 42 and a bar
  // 42 + 24 + 4 = 70 pixels wide.
  const int left = ox::chart::ScaleExtent(m, ox::chart::TScaleType::sctYL) + 2;
  m.SetMargins(left, m.MarginTop(), right, m.MarginBottom());
  ColourBar->resize(left + strip + right, ColourBar->height());
  // The window's own size has not changed, so Qt sends no resize event; the layout is run by hand
  // to move the bar and refit the map to its new width.
  QResizeEvent again(size(), size());
  resizeEvent(&again);
}

bool TTwoDPlot::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Plot2D1 && event->type() == QEvent::MouseMove && owner_)
    owner_->PlotMouseMove(this, static_cast<QMouseEvent *>(event)->position().toPoint());
  // The base filter returns false, so the chart still receives the move after the owner has seen
  // it.
  return QWidget::eventFilter(watched, event);
}

QImage TTwoDPlot::ToImage() const {
  QImage image(size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.save();
  painter.translate(Plot2D1->pos());
  Plot2D1->RenderTo(painter);
  // Undoes the shift to the map's position; otherwise the bar's offset would be added to it.
  painter.restore();
  // Tests whether the bar itself is hidden, not whether it is on screen, so an image taken from a
  // hidden window still includes it.
  if (ColourBar->isVisibleTo(this)) {
    painter.translate(ColourBar->pos());
    ColourBar->RenderTo(painter);
  }
  return image;
}

// ---- TThreeDPlot --------------------------------------------------------------------------------

TThreeDPlot::TThreeDPlot(IPlotOwner *owner, QWidget *parent) : TPlotWindow(owner, parent) {
  setObjectName(QStringLiteral("ThreeDPlot"));
  Plot3D1 = new TPlot3D(this);
  Plot3D1->setObjectName(QStringLiteral("Plot3D1"));
  auto &m = Plot3D1->Model();
  m.BoxStyle = ox::chart::TBoxStyle::Faces;
  m.CubeFrameColor = QColor(64, 64, 64);
  m.HiddenLineColor = QColor(176, 176, 176);
  m.BackgroundColor = Qt::white;
  m.AxisX.Color = Qt::red;
  m.AxisY.Color = Qt::blue;
  m.AxisZ.Color = Qt::black;
  m.MeshVisible = true;
  m.MeshColor = Qt::black;
  Plot3D1->OnClick = [this] {
    if (owner_) owner_->PlotActivated(this);
  };
  Plot3D1->OnMouseMoveOverPlot = [this](bool over, Qt::KeyboardModifiers, int cx, int cy) {
    // The cell is stored before the owner is called, so the owner reads the current one; off the
    // plot it falls back to 0, while the owner still gets cx and cy as they came.
    MouseCellX = over ? cx : 0;
    MouseCellY = over ? cy : 0;
    if (owner_) owner_->PlotMouseMove(this, QPoint(cx, cy));
    Plot3D1->Changed();
  };
  resize(600, 550);
}

void TThreeDPlot::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Plot3D1->SuspendRedraw();
  Plot3D1->setGeometry(rect());
  // The scale follows the height alone, 1 at the initial 550 pixels and 2 at 1100; the width only
  // moves the centre.
  Plot3D1->View().Magnification = Plot3D1->height() / 550.0;
  Plot3D1->View().Centre = QPointF(width() / 2, height() / 2);
  Plot3D1->ResumeRedraw();
  if (owner_) owner_->PlotResized(this);
}

// ---- TTriangleForm ------------------------------------------------------------------------------

TTriangleForm::TTriangleForm(IPlotOwner *owner, QWidget *parent) : TPlotWindow(owner, parent) {
  setObjectName(QStringLiteral("TriangleForm"));
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setMouseTracking(true);
  Image1->installEventFilter(this);
  resize(645, 600);
}

// The label holds a pixmap made from Picture, so later painting into Picture stays unseen until
// this is called again.
void TTriangleForm::Repaint() { Image1->setPixmap(QPixmap::fromImage(Picture)); }

void TTriangleForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  Image1->setGeometry(0, 0, std::max(1, width() - 8), std::max(1, height() - 26));
  // A resize discards the old drawing for a blank picture of the label's size, so the owner has to
  // paint in PlotResized before Repaint shows it. The minimum of 1 pixel matters because a QImage
  // of zero size is null and cannot be painted on.
  Picture = QImage(Image1->size(), QImage::Format_RGB32);
  Picture.fill(Qt::white);
  if (owner_) owner_->PlotResized(this);
  Repaint();
}

bool TTriangleForm::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type t = event->type();
  if (watched == Image1 && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseMove)) {
    auto *me = static_cast<QMouseEvent *>(event);
    if (t == QEvent::MouseButtonPress) PlotPressed(me->modifiers());
    else if (t == QEvent::MouseButtonRelease) PlotReleased(me->modifiers(), me->position().toPoint());
    else if (owner_) owner_->PlotMouseMove(this, me->position().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

// Inverts the drawing's geometry: c2 grows upwards from a base line Margin above the bottom, and
// each unit of c2 shifts the origin of c1 right by half of ScaleSide. With height 600, Margin 50,
// both scales 500, lower bounds 0 and MixTotal 1, pixel (300, 117) gives d = -433, c2 about 1, c1
// and c3 about 0. Points outside the triangle are not clamped, and a zero scale yields the lower
// bound.
void TTriangleForm::PointAt(QPoint p, double &c1, double &c2, double &c3) const {
  const double h = Picture.height();
  const double d = (p.y() - h) + Margin;
  const double side = std::sqrt(3.0) / 2 * ScaleSide;
  c2 = side != 0 ? CompLow2 - d / side : CompLow2;
  c1 = ScaleX != 0 ? ((p.x() - Margin) - (c2 - CompLow2) * ScaleSide * 0.5) / ScaleX + CompLow1 : CompLow1;
  c3 = MixTotal - c2 - c1;
}

// Expects xs in monotonic order, since the search stops at the first neighbour that is no nearer.
// The spacing may be uneven: for {0, 1, 10} and c = 1.5 the estimate is node 0 and one step right
// gives node 1. An empty xs returns -1, which callers must not use as an index.
int NearestNode(const std::vector<double> &xs, double c) {
  const int n = static_cast<int>(xs.size());
  if (n == 0) return -1;
  const double first = xs.front(), last = xs.back();
  // Equal end values, as with a single node, would divide by zero, so the search then starts at
  // node 0.
  int i = last != first ? static_cast<int>(std::lround((c - first) * (n - 1) / (last - first))) : 0;
  i = std::clamp(i, 0, n - 1);
  while (i > 0 && std::abs(xs[i - 1] - c) < std::abs(xs[i] - c)) --i;
  while (i + 1 < n && std::abs(xs[i + 1] - c) < std::abs(xs[i] - c)) ++i;
  return i;
}
