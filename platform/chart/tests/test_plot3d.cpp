// The 3-D surface and the point cloud: pixels of a known plane, the turn of the view, the skip
// rule, picking, the bounding box, the mouse, and the same picture in images, SVG and PDF.
#include "Plot3D.h"
#include "Rot3D.h"
#include "TextBoxes.h"

#include "oxmat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSvgRenderer>

using namespace ox::chart;

namespace {

// A plane z = x over [0, 1] x [0, 1] on 11 x 11 nodes (nodes 0..9 span the range, node 10 lies
// beyond it), seen from above: with magnification 0.5 and centre (150, 150) the box spans pixels
// 75..225 on both axes, x to the right and y upwards. Cell c (from 1) covers pixels
// 75 + 150 (c - 1) / 9 .. 75 + 150 c / 9 along x; its value is node c - 1's.
void SetUpPlane(TPlot3DModel &m) {
  m.SetGridSize(11, 11);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j) m.SetNode(i, j, i / 9.0);
  m.View.RangeXLow = m.View.RangeYLow = m.View.RangeZLow = 0;
  m.View.RangeXHigh = m.View.RangeYHigh = m.View.RangeZHigh = 1;
  m.View.AngleX = 0;
  m.View.AngleZ = 0;
  m.View.Magnification = 0.5;
  m.View.Centre = QPointF(150, 150);
  m.BoxStyle = TBoxStyle::None;
  m.MeshVisible = false;
  m.AxisX.Visible = m.AxisY.Visible = m.AxisZ.Visible = false;
}

QImage Render(const TPlot3DModel &m) {
  QImage img(300, 300, QImage::Format_RGB32);
  QPainter p(&img);
  m.Render(p, img.size());
  return img;
}

// Pixel centre of cell (c, d) in the plane's top view.
QPoint CellPixel(int c, int d) {
  return QPoint(int(75 + 150 * (c - 0.5) / 9), int(225 - 150 * (d - 0.5) / 9));
}

bool NearColour(const QImage &img, QPointF at, QColor colour, int radius = 1) {
  for (int dx = -radius; dx <= radius; ++dx)
    for (int dy = -radius; dy <= radius; ++dy) {
      const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
      if (img.rect().contains(p) && img.pixelColor(p) == colour) return true;
    }
  return false;
}

} // namespace

TEST(Plot3D, KnownPlaneGivesCodedColoursAtKnownPlaces) {
  TPlot3DModel m;
  SetUpPlane(m);
  const QImage img = Render(m);
  // Two-colour coding over the Z range 0..1: blue (0, 0, 255) at 0, red (255, 0, 0) at 1.
  struct Case {
    int c, d;
    QColor colour;
  } cases[] = {
      {1, 1, QColor(0, 0, 255)},                                        // value 0
      {1, 9, QColor(0, 0, 255)},                                        // y does not matter
      {5, 3, QColor(113, 0, 142)},                                      // value 4/9
      {9, 9, QColor(227, 0, 28)},                                       // value 8/9
      {10, 2, QColor(255, 0, 0)},                                       // node 9: value 1
  };
  for (const Case &k : cases)
    EXPECT_EQ(img.pixelColor(CellPixel(k.c, k.d)), k.colour) << k.c << "," << k.d;
  EXPECT_EQ(img.pixelColor(40, 150), QColor(Qt::white));   // left of the box: background
  EXPECT_EQ(img.pixelColor(150, 30), QColor(Qt::white));   // above the extra row of cells
}

TEST(Plot3D, TurningByNinetyDegreesMovesTheMarkedCorner) {
  TPlot3DModel m;
  SetUpPlane(m);
  const QColor green(0, 200, 0);
  m.OnBeforeRenderPolygon = [&](TCanvas &, bool &, int cx, int cy, const std::array<QPointF, 4> &, QColor &c) {
    if (cx == 1 && cy == 1) c = green;
  };
  // Seen from above, cell (1, 1) (x and y low) lies at the lower left.
  QImage img = Render(m);
  EXPECT_EQ(img.pixelColor(CellPixel(1, 1)), green);
  // Turned 90 degrees about Z (counter-clockwise from above), the low-x low-y corner goes to the
  // lower right: pixel x mirrors about the centre.
  m.View.AngleZ = 90;
  img = Render(m);
  const QPoint lowerLeft = CellPixel(1, 1);
  EXPECT_NE(img.pixelColor(lowerLeft), green);
  EXPECT_EQ(img.pixelColor(QPoint(300 - lowerLeft.x(), lowerLeft.y())), green);
  // Turned 180 degrees about X instead (seen from below), y runs downwards: the corner goes to
  // the upper left.
  m.View.AngleZ = 0;
  m.View.AngleX = 180;
  img = Render(m);
  EXPECT_EQ(img.pixelColor(QPoint(lowerLeft.x(), 300 - lowerLeft.y())), green);
  EXPECT_NE(img.pixelColor(lowerLeft), green);
}

TEST(Plot3D, MissingNodesAndTheHookSkipCells) {
  TPlot3DModel m;
  SetUpPlane(m);
  m.SetNode(4, 4, MissingValue);  // the four cells round node (4, 4) are not drawn
  m.OnBeforeRenderPolygon = [](TCanvas &, bool &skip, int cx, int cy, const std::array<QPointF, 4> &, QColor &) {
    if (cx == 8 && cy == 8) skip = true;
  };
  const QImage img = Render(m);
  for (auto [c, d] : {std::pair{4, 4}, {5, 4}, {4, 5}, {5, 5}, {8, 8}})
    EXPECT_EQ(img.pixelColor(CellPixel(c, d)), QColor(Qt::white)) << c << "," << d;
  EXPECT_NE(img.pixelColor(CellPixel(3, 3)), QColor(Qt::white));
  int cx = 0, cy = 0;
  EXPECT_FALSE(m.CellAt(CellPixel(4, 4), cx, cy));
}

TEST(Plot3D, CellAtReturnsTheCellUnderAPixel) {
  TPlot3DModel m;
  SetUpPlane(m);
  int cx = 0, cy = 0;
  ASSERT_TRUE(m.CellAt(CellPixel(3, 7), cx, cy));
  EXPECT_EQ(cx, 3);
  EXPECT_EQ(cy, 7);
  EXPECT_FALSE(m.CellAt(QPointF(20, 20), cx, cy));
  EXPECT_EQ(cx, 0);
  // A turned, tilted view: the projected centre of every tested cell picks that cell.
  m.View.AngleX = 66;
  m.View.AngleZ = 135;
  for (auto [c, d] : {std::pair{1, 1}, {2, 9}, {6, 4}, {10, 10}}) {
    const double x = (m.NodeX(c - 1) + m.NodeX(c)) / 2, y = (m.NodeY(d - 1) + m.NodeY(d)) / 2;
    const double z = (m.Node(c - 1, d - 1) + m.Node(c, d - 1)) / 2;
    ASSERT_TRUE(m.CellAt(m.View.Project({x, y, z}).pixel, cx, cy)) << c << "," << d;
    EXPECT_EQ(cx, c);
    EXPECT_EQ(cy, d);
  }
}

TEST(Plot3D, BoxDrawsBackEdgesInTheHiddenLineColour) {
  TPlot3DModel m;
  m.View.Centre = QPointF(150, 150);
  m.View.Magnification = 0.5;
  m.AxisX.Visible = m.AxisY.Visible = m.AxisZ.Visible = false;
  m.BoxStyle = TBoxStyle::Outline;
  m.CubeFrameColor = QColor(10, 20, 30);
  m.HiddenLineColor = QColor(200, 100, 0);
  const auto c = m.View.BoxCorners();
  const int far = m.View.FarthestCorner();
  QImage img = Render(m);
  for (int bit : {1, 2, 4}) {
    const TPoint3D a = c[far], b = c[far ^ bit];
    const QPointF mid = m.View.ProjectCube({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}).pixel;
    EXPECT_TRUE(NearColour(img, mid, m.HiddenLineColor)) << "hidden edge " << bit;
  }
  const int near = far ^ 7;  // the corner opposite the hidden one: its edges are in front
  for (int bit : {1, 2, 4}) {
    const TPoint3D a = c[near], b = c[near ^ bit];
    const QPointF mid = m.View.ProjectCube({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}).pixel;
    EXPECT_TRUE(NearColour(img, mid, m.CubeFrameColor)) << "front edge " << bit;
  }
  // Faces: the back walls are filled.
  m.BoxStyle = TBoxStyle::Faces;
  m.WallColor = QColor(230, 240, 250);
  img = Render(m);
  const TPoint3D a = c[far], b = c[far ^ 3];  // the wall through the far corner spanned by X and Y
  const QPointF wall = m.View.ProjectCube({a.x + (b.x - a.x) / 4, a.y + (b.y - a.y) / 3, a.z}).pixel;
  EXPECT_EQ(img.pixelColor(wall.toPoint()), m.WallColor);
}

TEST(Plot3D, ImageSvgAndPdfShowTheSamePicture) {
  TPlot3D w;
  w.resize(300, 300);
  SetUpPlane(w.Model());
  const QImage img = w.ToImage();
  ASSERT_TRUE(w.SaveAsSVG(QStringLiteral("surface.svg")));
  QSvgRenderer svg(QStringLiteral("surface.svg"));
  ASSERT_TRUE(svg.isValid());
  QImage fromSvg(300, 300, QImage::Format_RGB32);
  fromSvg.fill(Qt::white);
  {
    QPainter p(&fromSvg);
    svg.render(&p);
  }
  for (auto [c, d] : {std::pair{1, 1}, {5, 3}, {9, 9}, {10, 2}})
    EXPECT_EQ(fromSvg.pixelColor(CellPixel(c, d)), img.pixelColor(CellPixel(c, d))) << c << "," << d;

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QStringLiteral("surface.pdf"));
  ASSERT_TRUE(w.Print(printer));
  QFile pdf(QStringLiteral("surface.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_TRUE(bytes.contains("/Image")) << "the picture goes onto the page";

  QString error;
  EXPECT_FALSE(w.SaveAsBMP(QStringLiteral("no/such/folder/x.bmp"), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(Plot3D, DragTurnsTheViewAndAClickWithoutMotionIsAClick) {
  TPlot3D w;
  w.resize(300, 300);
  SetUpPlane(w.Model());
  int clicks = 0, moves = 0, lastX = -1, lastY = -1;
  w.OnClick = [&] { ++clicks; };
  w.OnMouseMoveOverPlot = [&](bool over, Qt::KeyboardModifiers, int cx, int cy) {
    ++moves;
    lastX = over ? cx : 0;
    lastY = over ? cy : 0;
  };
  auto send = [&](QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(t, QPointF(p), w.mapToGlobal(QPointF(p)), b, bs, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  };
  send(QEvent::MouseMove, CellPixel(2, 6), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(lastX, 2);
  EXPECT_EQ(lastY, 6);
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {140, 90}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {140, 90}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(clicks, 1) << "a drag is no click";
  EXPECT_DOUBLE_EQ(w.View().AngleZ, 20);
  EXPECT_DOUBLE_EQ(w.View().AngleX, 355);
  EXPECT_GE(moves, 2);
}

TEST(Rot3D, PointsLandWhereTheViewProjectsThemAndFollowTheTurn) {
  TRot3D w;
  w.resize(300, 300);
  TRot3DModel &m = w.Model();
  m.View.UnitPixels = 300;  // the box spans 150 pixels at magnification 0.5
  m.View.Centre = QPointF(150, 150);
  m.View.Magnification = 0.5;
  m.View.AngleX = 0;
  m.View.AngleZ = 0;
  m.BoxStyle = TBoxStyle::None;
  m.FrameVisible = false;
  m.AxisX.Visible = m.AxisY.Visible = m.AxisZ.Visible = false;
  m.MarkAt(0, 0, 0, 9, Qt::blue);
  m.MarkAt(10, 0, 5, 9, Qt::black);
  m.MarkAt(10, 20, 0, 9, Qt::red);
  // AutoScale: x 0..10, y 0..20, z 0..5 fill the box (pixels 75..225).
  QImage img = w.ToImage();
  EXPECT_EQ(img.pixelColor(75, 225), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(225, 225), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(225, 75), QColor(Qt::red));
  EXPECT_EQ(m.PointAt(QPointF(224, 76)), 2);
  EXPECT_EQ(m.PointAt(QPointF(150, 150)), -1);
  w.SetViewAngles(0, 90);  // x low, y low goes to the lower right
  img = w.ToImage();
  EXPECT_EQ(img.pixelColor(225, 225), QColor(Qt::blue));
  // Off AutoScale the set ranges hold.
  m.AutoScale = false;
  m.View.RangeXLow = m.View.RangeYLow = m.View.RangeZLow = -20;
  m.View.RangeXHigh = m.View.RangeYHigh = m.View.RangeZHigh = 20;
  w.SetViewAngles(0, 0);
  img = w.ToImage();
  EXPECT_EQ(img.pixelColor(150, 150), QColor(Qt::blue));
}

// The figures and captions of the three axes at the window's size, from the default view and
// turned all round: none falls on another (the X and Y axes meet at the box's front corner, where
// their first figures used to be written over each other).
TEST(Plot3D, AxisFiguresKeepApartFromEveryView) {
  TPlot3DModel m;
  m.SetGridSize(11, 11);
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 11; ++j) m.SetNode(i, j, 100 + i * j);
  m.View.RangeXLow = -1.5, m.View.RangeXHigh = 2.5;
  m.View.RangeYLow = 10, m.View.RangeYHigh = 250;
  m.View.RangeZLow = 100, m.View.RangeZHigh = 181;
  m.AxisX.Caption = QStringLiteral("Температура");
  m.AxisY.Caption = QStringLiteral("Налягане");
  m.AxisZ.Caption = QStringLiteral("Добив");
  const QSize size(800, 540);
  for (double angleZ = 0; angleZ < 360; angleZ += 15)
    for (double angleX : {20.0, 45.0, 66.0, 85.0}) {
      m.ResetView(size);
      m.View.AngleZ = angleZ;
      m.View.AngleX = angleX;
      m.View.Magnification = 0.8;
      QImage img(size, QImage::Format_RGB32);
      TTextBoxLog log;
      {
        QPainter p(&img);
        m.Render(p, size);
      }
      int texts = 0;
      for (size_t i = 0; i < log.Boxes().size(); ++i) {
        const QRectF &a = log.Boxes()[i].Box;
        texts += !a.isEmpty();
        for (size_t j = i + 1; j < log.Boxes().size(); ++j) {
          const QRectF both = a.intersected(log.Boxes()[j].Box);
          EXPECT_FALSE(both.width() > 0.5 && both.height() > 0.5)
              << angleZ << "/" << angleX << ": " << log.Boxes()[i].Text.toStdString() << " over "
              << log.Boxes()[j].Text.toStdString();
        }
      }
      EXPECT_GE(texts, 15) << angleZ << "/" << angleX;
    }
}
