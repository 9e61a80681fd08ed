// The mixture triangle drawn offscreen: geometry, background colours of a known plane, a contour
// where its level lies, the messages, and the experimental points decoded like the map's.
#include "TrianglePlot.h"
#include "surfacetestmodels.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

using namespace ox::chart;
using namespace surftest;

namespace {

// f = 10 x1 + 0 x2 with three components on [0, 1] summing to 1, x3 dependent, density 40.
struct Mix {
  TSurfaceSetup setup;
  TSurfaceGrid grid;
};

Mix PlaneMixture(double b0 = 0, double b1 = 10) {
  Mix m;
  m.setup = MakeSetup(Quadratic(3, b0, {b1, 0, 0}, {0, 0, 0}, 0), 3, 0, 1);
  m.setup.MixtureMode = true;
  m.setup.Checked = {1, 1, 1};
  m.setup.DependentVar = 3;
  m.setup.PlotFunctions[0].Mixture = 1;
  m.setup.PlotFunctions[0].MixtureFlags = {0, 1, 1, 1};
  TOptEngine ev;
  std::string msg;
  EXPECT_EQ(ComputeSurfaceGrid(m.setup, ev, m.grid, msg), TSelectStatus::Ok);
  return m;
}

QImage Draw(const Mix &m, const TTriangleLook &look, TTriangleResult *res = nullptr) {
  QImage img(645, 600, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  TCanvas canvas(p);
  const TTriangleResult r = DrawTrianglePlot(canvas, img.size(), m.grid, m.setup, look);
  if (res) *res = r;
  return img;
}

bool NearColour(const QImage &img, QPointF at, QColor c, int r = 2) {
  for (int dx = -r; dx <= r; ++dx)
    for (int dy = -r; dy <= r; ++dy) {
      const QPoint q(int(at.x()) + dx, int(at.y()) + dy);
      if (img.rect().contains(q) && img.pixelColor(q) == c) return true;
    }
  return false;
}

} // namespace

TEST(TrianglePlot, GeometryColoursAndAContourOfAKnownPlane) {
  const Mix m = PlaneMixture();
  TTriangleLook look = DefaultTriangleLook(m.grid, m.setup, 18);
  // Levels over the triangle: f runs over [0, 10] there, so 0, 10/18, ...
  EXPECT_NEAR(look.Levels[0][1].Level, 10.0 / 18, 1e-12);
  for (auto &slot : look.Levels[0]) slot.Visible = false;
  look.Levels[0][0].Visible = true;
  look.Levels[0][0].Level = 5;
  look.Levels[0][0].Colour = QColor(0, 255, 0);
  look.LegendVisible = false;
  TTriangleResult r;
  const QImage img = Draw(m, look, &r);
  if (qEnvironmentVariableIsSet("OX_KEEP_PICTURES")) img.save(qEnvironmentVariable("OX_KEEP_PICTURES") + "/triangle.png");
  ASSERT_TRUE(r.Drawn);
  EXPECT_TRUE(r.Message.empty());
  // A picture 645 pixels wide: s = 600, side 420, margin 90.
  EXPECT_DOUBLE_EQ(r.Margin, 90);
  EXPECT_DOUBLE_EQ(r.ScaleX, 420);
  EXPECT_DOUBLE_EQ(r.ScaleSide, 420);
  EXPECT_DOUBLE_EQ(r.MinValue, 0);
  EXPECT_DOUBLE_EQ(r.MaxValue, 10);
  // The corners: x1 = 1 at the lower right, x2 = 1 at the top, x3 = 1 at the lower left.
  EXPECT_EQ(TrianglePixel(r, img.size(), 1, 0), QPointF(510, 510));
  EXPECT_NEAR(TrianglePixel(r, img.size(), 0, 1).y(), 510 - 420 * std::sqrt(3.0) / 2, 1e-9);
  // Background at nodes: the palette colour of 10 x1.
  const TContourPalette &pal = look.Palette;
  for (auto [i, j] : {std::pair{8, 4}, {20, 8}, {30, 5}}) {
    const double x = i / 39.0, y = j / 39.0;
    EXPECT_EQ(img.pixelColor(TrianglePixel(r, img.size(), x, y).toPoint()), PaletteColor(pal, 0, 10, 10 * x))
        << i << "," << j;
  }
  EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::white)) << "outside the triangle";
  EXPECT_EQ(img.pixelColor(QPoint(200, 509)), QColor(Qt::black)) << "the base line";
  // The level 5 is the line x1 = 0.5 from the base to the right side.
  for (double y : {0.1, 0.25, 0.4})
    EXPECT_TRUE(NearColour(img, TrianglePixel(r, img.size(), 0.5, y), QColor(0, 255, 0))) << y;
  EXPECT_FALSE(NearColour(img, TrianglePixel(r, img.size(), 0.3, 0.25), QColor(0, 255, 0), 3));
}

TEST(TrianglePlot, ConstantAndUnsuitableFunctionsGiveTheirMessages) {
  Mix m = PlaneMixture(2.5, 0);
  TTriangleResult r;
  Draw(m, DefaultTriangleLook(m.grid, m.setup, 18), &r);
  EXPECT_EQ(r.Message, "Функцията не зависи от зададените променливи.\nНейната стойност остава постоянна (=  2.5) "
                       "в зададения диапазон.");
  // Every node outside the dependent component's bounds: no value qualifies.
  m = PlaneMixture();
  m.setup.VarLower[3] = 2;
  m.setup.VarUpper[3] = 3;
  const QImage img = Draw(m, DefaultTriangleLook(m.grid, m.setup, 18), &r);
  EXPECT_EQ(r.Message, "Зададеният модел не е подходящ за триъгълни диаграми.");
  EXPECT_EQ(img.pixelColor(200, 509), QColor(Qt::black)) << "the first outline stays";
  QImage tiny(10, 10, QImage::Format_RGB32);
  QPainter p(&tiny);
  TCanvas canvas(p);
  EXPECT_FALSE(DrawTrianglePlot(canvas, tiny.size(), TSurfaceGrid{}, m.setup, TTriangleLook{}).Drawn);
}

TEST(TrianglePlot, ExperimentalPointsOfACodedModelAreDecoded) {
  Mix m = PlaneMixture();
  m.setup.VarLower = {0, 0, 0, 0};
  m.setup.VarUpper = {0, 0.6, 0.6, 1};
  m.setup.PlotFunctions[0].Coded = "1";
  m.setup.PlotFunctions[0].LVars = {0, 0, 0, 0};  // the model's coding limits
  m.setup.PlotFunctions[0].UVars = {0, 0.6, 0.6, 1};
  m.setup.PlotFunctions[0].DataIn = TDataMatrix{{0, -0.5, 0}};  // decoded: x1 = 0.3, x2 = 0.15
  TSurfaceGrid g;
  TOptEngine ev;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(m.setup, ev, g, msg), TSelectStatus::Ok);
  m.grid = g;
  TTriangleLook look = DefaultTriangleLook(m.grid, m.setup, 18);
  look.DataPoints = true;
  look.ShowBackground = false;
  look.ScaleVisible[0] = look.ScaleVisible[1] = look.ScaleVisible[2] = false;
  look.LegendVisible = false;
  for (auto &slot : look.Levels[0]) slot.Visible = false;
  TTriangleResult r;
  const QImage img = Draw(m, look, &r);
  const QPointF at = TrianglePixel(r, img.size(), 0.3, 0.15);
  // The square marker (size 12: corners 4 pixels from the centre) with its black outline.
  EXPECT_TRUE(NearColour(img, at + QPointF(-4, -4), QColor(Qt::black), 1));
  EXPECT_EQ(img.pixelColor(at.toPoint()), QColor(Qt::white));
  // Undecoded, the point would lie at x1 = 0, x2 = -0.5: outside, nothing there.
  int black = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < 80; ++x) black += img.pixelColor(x, y) == QColor(Qt::black);
  EXPECT_EQ(black, 0);
}

TEST(TrianglePlot, RingSegmentsFollowTheFilterRule) {
  using P = std::optional<QPoint>;
  using Seg = std::pair<QPoint, QPoint>;
  const QPoint p1(10, 10), p2(12, 11), p3(14, 12), p4(16, 13);
  struct Case {
    const char *name;
    std::vector<P> pixels;
    std::vector<Seg> segments;
  } cases[] = {
      {"four distinct points draw p3-p2 and p4-p3", {p1, p2, p3, p4}, {{p3, p2}, {p4, p3}}},
      {"doubled points a a b b c c: no closing c-a",
       {p1, p1, p2, p2, p3, p3},
       {{p2, p1}, {p2, p2}, {p3, p2}, {p3, p3}}},
      {"two moves draw nothing", {p1, p2}, {}},
      {"an outside point starts afresh", {p1, p1, p2, P{}, p3, p4, p4}, {{p2, p1}, {p4, p4}}},
      {"a jump of two grid steps is not drawn", {p1, p1, QPoint(40, 11)}, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(TriangleRingSegments(k.pixels, 10, 10), k.segments);
  }
}

TEST(TrianglePlot, PrintsToAPdfPage) {
  const Mix m = PlaneMixture();
  QPdfWriter writer(QStringLiteral("triangle.pdf"));
  writer.setResolution(96);
  {
    QPainter p(&writer);
    TCanvas canvas(p);
    const QSize page = writer.pageLayout().paintRectPixels(writer.resolution()).size();
    ASSERT_TRUE(DrawTrianglePlot(canvas, page, m.grid, m.setup, DefaultTriangleLook(m.grid, m.setup, 18)).Drawn);
  }
  QFile pdf(QStringLiteral("triangle.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_TRUE(bytes.contains("/Font")) << "scales and names are written as text";
}

// The texts of the triangle at the window's size: component names and the three scales' figures
// inside the picture and clear of each other.
TEST(TrianglePlot, TextsInsideAndApart) {
  const Mix m = PlaneMixture();
  for (QSize size : {QSize(645, 600), QSize(900, 840)}) {
    QImage img(size, QImage::Format_RGB32);
    TTextBoxLog log;
    {
      QPainter p(&img);
      TCanvas canvas(p);
      DrawTrianglePlot(canvas, img.size(), m.grid, m.setup, TTriangleLook());
    }
    EXPECT_GE(log.Boxes().size(), 33u);
    const auto faults = oxtest::LabelFaults(log.Boxes(), img.rect());
    EXPECT_TRUE(faults.empty()) << size.width() << "x" << size.height() << "\n" << oxtest::JoinFaults(faults);
  }
}
