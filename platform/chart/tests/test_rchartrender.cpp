// Painting of the chart into images, SVG and PDF, checked at chosen pixels and by reading the
// files back.
#include "Canvas.h"
#include "RChart.h"
#include "RChartRender.h"
#include "TextBoxes.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QXmlStreamReader>

using namespace ox::chart;

namespace {

// 200 x 150 with margins 30/10/10/30: plot area x 30..189, y 10..119. Ranges 0..159 by 0..109
// make one data unit one pixel: (x, y) lies at pixel (30 + x, 119 - y).
void SetUpChart(TRChartModel &m) {
  m.SetSize(QSize(200, 150));
  m.SetMargins(30, 10, 10, 30);
  m.SetRange(1, 0, 0, 159, 109);
  m.frameColor = QColor(0, 0, 255);
  m.chartColor = Qt::white;
  m.surroundColor = QColor(223, 235, 253);
  m.Scale(TScaleType::sctXB).color = QColor(0, 128, 0);
}

QImage Render(const TRChartModel &m, const TRenderHooks &hooks = {}) {
  QImage img(m.Size(), QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  RenderChart(m, p, hooks);
  p.end();
  return img;
}

QColor At(const QImage &img, int x, int y) { return img.pixelColor(x, y); }

class ChartRender : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

} // namespace

TEST_F(ChartRender, BackgroundFrameAndAxisTicks) {
  TRChartModel m;
  SetUpChart(m);
  const QImage img = Render(m);
  EXPECT_EQ(At(img, 5, 5), m.surroundColor);
  EXPECT_EQ(At(img, 100, 60), QColor(Qt::white));
  // The frame runs along the plot area's edges.
  for (QPoint p : {QPoint(30, 60), QPoint(189, 60), QPoint(100, 10), QPoint(100, 119)})
    EXPECT_EQ(At(img, p.x(), p.y()), QColor(0, 0, 255)) << p.x() << "," << p.y();
  EXPECT_NE(At(img, 29, 60), QColor(0, 0, 255));
  // The bottom scale's tick at 0 hangs below the frame in the scale's colour.
  EXPECT_EQ(At(img, 30, 123), QColor(0, 128, 0));
  EXPECT_EQ(At(img, 31, 123), m.surroundColor);
}

TEST_F(ChartRender, ItemsLandOnTheirPixels) {
  TRChartModel m;
  SetUpChart(m);
  m.SetDataColor(Qt::red);
  m.MarkAt(50, 50, 24);  // filled circle at (80, 69)
  m.SetDataColor(QColor(0, 160, 0));
  m.MarkAt(100, 50, 12);  // open square at (130, 69), size 7
  m.SetDataColor(QColor(255, 0, 255));
  m.FilledRectangle(100, 80, 120, 100);  // (130..150, 19..39)
  m.SetDataColor(QColor(0, 200, 200));
  m.Line(10, 20, 60, 20);  // row 99
  m.SetDataColor(QColor(128, 64, 0));
  m.MoveTo(10, 5);
  m.DrawTo(30, 5);
  m.DrawTo(30, 15);  // polyline: row 114 then column 60
  m.SetActiveLayer(2);
  m.SetDataColor(Qt::red);
  m.MarkAt(140, 10, 24);  // hidden layer: not drawn
  m.SetLayerVisible(2, false);
  m.SetActiveLayer(1);
  m.MarkAt(400, 50, 24);  // outside the plot area: clipped

  const QImage img = Render(m);
  EXPECT_EQ(At(img, 80, 69), QColor(Qt::red));
  EXPECT_EQ(At(img, 130, 69), QColor(Qt::white));  // hollow
  EXPECT_EQ(At(img, 133, 69), QColor(0, 160, 0));  // its right edge, half of 7 out
  EXPECT_EQ(At(img, 140, 29), QColor(255, 0, 255));
  EXPECT_EQ(At(img, 45, 99), QColor(0, 200, 200));
  EXPECT_EQ(At(img, 50, 114), QColor(128, 64, 0));
  EXPECT_EQ(At(img, 60, 109), QColor(128, 64, 0));
  EXPECT_EQ(At(img, 170, 109), QColor(Qt::white));  // the hidden layer's mark
  EXPECT_EQ(At(img, 195, 69), m.surroundColor);     // the clipped mark
}

TEST_F(ChartRender, MarkKindsDrawDistinctShapes) {
  // Each mark alone at the centre of a white plot area; the set of painted pixels differs
  // between the kinds that chart settings name.
  const int kinds[] = {0, 1, 3, 6, 9, 12, 14, 15, 17, 19, 21, 24, 25, 33, 34, 35, 36, 42, 43, 46, 47};
  std::vector<QImage> shapes;
  for (int k : kinds) {
    TRChartModel m;
    SetUpChart(m);
    for (TScaleType t : {TScaleType::sctXB, TScaleType::sctYL}) m.Scale(t).visible = false;
    m.MarkAt(80, 50, k);
    shapes.push_back(Render(m).copy(100, 59, 21, 21));
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    for (std::size_t j = i + 1; j < shapes.size(); ++j)
      EXPECT_NE(shapes[i], shapes[j]) << "kinds " << kinds[i] << " and " << kinds[j];
  }
}

TEST_F(ChartRender, TextLabelsBarsAndGrid) {
  TRChartModel m;
  SetUpChart(m);
  m.gridStyle = TGridStyle::gsSolidLines;
  m.gridColor = QColor(200, 0, 0);
  m.SetDataColor(Qt::black);
  m.SetFillColor(QColor(0, 0, 200));
  m.Bar3D(10, 0, 30, 40, 5);  // front face x 40..60, y 79..119
  TTextLabel &l = m.TextLabel(3);
  l.caption = QStringLiteral("Легенда");
  l.x = 100;
  l.y = 100;  // top-left at (130, 19)
  l.mode = TTextLabelMode::tlBox;
  l.transparent = false;
  l.backColor = QColor(255, 255, 0);
  l.frameColor = QColor(0, 100, 0);
  l.visible = true;
  const QImage img = Render(m);
  EXPECT_EQ(At(img, 50, 100), QColor(0, 0, 200));
  EXPECT_EQ(At(img, 130, 19), QColor(0, 100, 0));
  EXPECT_EQ(At(img, 131, 20), QColor(255, 255, 0));
  // A grid line at some tick of the X scale.
  const auto ticks = TRChartModel::TickValues(0, 159, false, 3);
  ASSERT_GE(ticks.size(), 3u);
  const int gx = 30 + static_cast<int>(ticks[1]);
  EXPECT_EQ(At(img, gx, 70), QColor(200, 0, 0));
}

TEST_F(ChartRender, HooksRunInOrderAndTickTextsCanBeReplaced) {
  TRChartModel m;
  SetUpChart(m);
  std::vector<std::string> calls;
  std::vector<double> xTicks;
  TRenderHooks h;
  h.beforeRenderData = [&](TCanvas &) { calls.push_back("before"); };
  h.dataRendered = [&](TCanvas &c) {
    calls.push_back("data");
    // A hook draws on the same canvas: a red pixel block at the top left.
    c.SetBrush(Qt::red);
    c.FillRect(QRect(0, 0, 3, 3));
  };
  h.scalesRendered = [&](TCanvas &) { calls.push_back("scales"); };
  h.tickDrawn = [&](TCanvas &, TScaleType t, double v, QPoint pos, QString &text) {
    if (calls.back() != "tick") calls.push_back("tick");
    if (t == TScaleType::sctXB) {
      xTicks.push_back(v);
      EXPECT_EQ(pos.y(), 119);
      EXPECT_EQ(text, TickText(v));
      text.clear();  // no figures under the X axis
    }
  };
  const QImage img = Render(m, h);
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "data", "tick", "scales"}));
  EXPECT_EQ(xTicks, TRChartModel::TickValues(0, 159, false, 3));
  EXPECT_EQ(At(img, 1, 1), QColor(Qt::red));
  // With the texts removed nothing is written below the tick marks.
  for (int y = 127; y < 150; ++y)
    for (int x = 25; x < 195; ++x) ASSERT_EQ(At(img, x, y), m.surroundColor) << x << "," << y;
}

TEST_F(ChartRender, TickFiguresUseTheDecimalSeparator) {
  vcl::SetDecimalSeparator(',');
  EXPECT_EQ(TickText(0.5), QStringLiteral("0,5"));
  vcl::SetDecimalSeparator('.');
  EXPECT_EQ(TickText(2.5e-7), QStringLiteral("2.5E-7"));
}

// One notation for every figure of an axis: the general format wrote 1E6 beside 900000 and 9E-5
// beside 0.0001; axes wholly in one notation keep their figures.
TEST_F(ChartRender, TickFiguresOfAnAxisInOneNotation) {
  vcl::SetDecimalSeparator('.');
  struct Case {
    std::vector<double> ticks;
    std::vector<const char *> texts;
  } cases[] = {
      {{800000, 900000, 1000000, 1100000}, {"800000", "900000", "1000000", "1100000"}},
      {{0, 500000, 1000000, 1500000}, {"0", "500000", "1000000", "1500000"}},
      {{8e-5, 9e-5, 1e-4, 1.1e-4}, {"0.00008", "0.00009", "0.0001", "0.00011"}},
      {{1000, 10000, 100000, 1000000, 10000000}, {"1000", "10000", "100000", "1000000", "10000000"}},
      {{2e6, 4e6, 6e6}, {"2E6", "4E6", "6E6"}},
      {{0, 0.25, 0.5}, {"0", "0.25", "0.5"}},
      {{-0.2, 0, 0.2}, {"-0.2", "0", "0.2"}},
  };
  for (const Case &c : cases) {
    const std::vector<QString> got = TickTexts(c.ticks);
    ASSERT_EQ(got.size(), c.texts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], QString::fromUtf8(c.texts[i])) << c.ticks[i];
  }
  // Drawn: the figures of a value axis from 0 to 1.2e6 all in whole digits.
  TRChartModel m;
  SetUpChart(m);
  m.SetRange(1, 0, 0, 159, 1200000);
  std::vector<QString> drawn;
  TRenderHooks h;
  h.tickDrawn = [&](TCanvas &, TScaleType t, double, QPoint, QString &text) {
    if (t == TScaleType::sctYL) drawn.push_back(text);
  };
  Render(m, h);
  ASSERT_GE(drawn.size(), 3u);
  for (const QString &text : drawn) EXPECT_FALSE(text.contains(QLatin1Char('E'))) << text.toStdString();
}

TEST_F(ChartRender, ImageSvgAndFilesOfTheControl) {
  TRChart chart;
  chart.resize(200, 150);
  SetUpChart(chart.Model());
  chart.Model().Scale(TScaleType::sctXB).caption = QStringLiteral("Итерации");
  chart.Model().SetDataColor(Qt::red);
  chart.MarkAt(50, 50, 24);

  const QImage img = chart.ToImage();
  ASSERT_EQ(img.size(), QSize(200, 150));
  EXPECT_EQ(At(img, 80, 69), QColor(Qt::red));
  // A larger picture keeps the item at the same data position.
  const QImage big = chart.ToImage(QSize(400, 300));
  const QPointF p = [&] {
    TRChartModel m = chart.Model();
    m.SetSize(QSize(400, 300));
    return m.DataToPixel(1, 50, 50);
  }();
  EXPECT_EQ(At(big, qRound(p.x()), qRound(p.y())), QColor(Qt::red));
  EXPECT_EQ(chart.Model().Size(), QSize(200, 150));

  QString error;
  ASSERT_TRUE(chart.SaveAsPNG(QStringLiteral("c.png"), &error)) << error.toStdString();
  ASSERT_TRUE(chart.SaveAsBMP(QStringLiteral("c.bmp"), &error)) << error.toStdString();
  for (const char *name : {"c.png", "c.bmp"}) {
    QImage back(QString::fromLatin1(name));
    ASSERT_EQ(back.size(), QSize(200, 150)) << name;
    EXPECT_EQ(back.pixelColor(80, 69), QColor(Qt::red)) << name;
  }
  EXPECT_FALSE(chart.SaveAsPNG(QStringLiteral("no/such/folder/c.png"), &error));
  EXPECT_FALSE(error.isEmpty());

  ASSERT_TRUE(chart.SaveAsSVG(QStringLiteral("c.svg"), &error));
  QFile f(QStringLiteral("c.svg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  int elements = 0, shapes = 0;
  bool rootSvg = false, caption = false;
  QString viewBox;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (elements++ == 0) {
      rootSvg = xml.name() == QLatin1String("svg");
      viewBox = xml.attributes().value(QLatin1String("viewBox")).toString();
    }
    if (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("rect") ||
        xml.name() == QLatin1String("polyline") || xml.name() == QLatin1String("image"))
      ++shapes;
    if (xml.name() == QLatin1String("text") && xml.readElementText(QXmlStreamReader::IncludeChildElements).contains(QStringLiteral("Итерации")))
      caption = true;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(rootSvg);
  EXPECT_EQ(viewBox, QStringLiteral("0 0 200 150"));
  EXPECT_GT(shapes, 5);
  EXPECT_TRUE(caption);
}

TEST_F(ChartRender, PrintAndPdfOutput) {
  TRChart chart;
  chart.resize(200, 150);
  SetUpChart(chart.Model());
  chart.MarkAt(50, 50, 24);
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QStringLiteral("print.pdf"));
    ASSERT_TRUE(chart.Print(printer));
  }
  {
    QPdfWriter writer(QStringLiteral("vector.pdf"));
    writer.setResolution(72);
    QPainter p(&writer);
    chart.RenderTo(p);
  }
  for (const char *name : {"print.pdf", "vector.pdf"}) {
    QFile f(QString::fromLatin1(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("%PDF-1.")) << name;
    EXPECT_TRUE(data.trimmed().endsWith("%%EOF")) << name;
    EXPECT_TRUE(data.contains("/Type /Page")) << name;
    EXPECT_TRUE(data.contains("xref")) << name;
  }
}

TEST_F(ChartRender, ClipboardGetsTheBitmap) {
  TRChart chart;
  chart.resize(120, 90);
  chart.CopyToClipboard();
  const QImage img = QApplication::clipboard()->image();
  EXPECT_EQ(img.size(), QSize(120, 90));
}

TEST_F(ChartRender, SuspendedPaintingNests) {
  TRChart chart;
  chart.SuspendPainting();
  chart.SuspendPainting();
  chart.ResumePainting();
  EXPECT_TRUE(chart.PaintingSuspended());
  chart.ResumePainting();
  EXPECT_FALSE(chart.PaintingSuspended());
  chart.ResumePainting();  // an extra resume is harmless
  EXPECT_FALSE(chart.PaintingSuspended());
}

// ---- Canvas -------------------------------------------------------------------------------------

class CanvasTest : public ::testing::Test {
protected:
  QImage img{100, 60, QImage::Format_RGB32};
  void SetUp() override { img.fill(Qt::white); }
};

TEST_F(CanvasTest, RectangleCoversLeftToRightMinusOne) {
  QPainter p(&img);
  TCanvas c(p);
  c.SetPen(Qt::black);
  c.SetBrush(Qt::red);
  c.Rectangle(10, 10, 20, 20);
  p.end();
  EXPECT_EQ(img.pixelColor(10, 10), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(19, 19), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(20, 15), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(15, 15), QColor(Qt::red));
}

TEST_F(CanvasTest, PenStylesBrushHatchesAndRasterModes) {
  QPainter p(&img);
  TCanvas c(p);
  auto countRow = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += img.pixelColor(x, y) != QColor(Qt::white);
    return n;
  };
  c.SetPen(Qt::black, 1, TPenStyle::psSolid);
  c.Line(0, 2, 60, 2);
  c.SetPen(Qt::black, 1, TPenStyle::psDash);
  c.Line(0, 4, 60, 4);
  c.SetPen(Qt::black, 1, TPenStyle::psDot);
  c.Line(0, 6, 60, 6);
  c.SetPen(Qt::black, 1, TPenStyle::psClear);
  c.Line(0, 8, 60, 8);
  c.SetBrush(Qt::black, TBrushStyle::bsDiagCross);
  c.FillRect(QRect(0, 20, 40, 20));
  // Not-xor twice gives the picture back; not-mask with a white pen over white marks in black.
  c.SetPenMode(TPenMode::pmNotXor);
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white, TBrushStyle::bsClear);
  c.Rectangle(50, 20, 70, 40);
  const QImage once = img.copy();
  c.Rectangle(50, 20, 70, 40);
  c.SetPenMode(TPenMode::pmNotMask);
  c.SetPen(Qt::white);
  c.Rectangle(75, 20, 95, 40);
  p.end();
  EXPECT_EQ(countRow(2, 0, 60), 60);
  const int dash = countRow(4, 0, 60), dot = countRow(6, 0, 60);
  EXPECT_GT(dash, 20);
  EXPECT_LT(dash, 60);
  EXPECT_GT(dot, 10);
  EXPECT_LT(dot, dash);
  EXPECT_EQ(countRow(8, 0, 60), 0);
  const int hatch = countRow(30, 0, 40);
  EXPECT_GT(hatch, 0);
  EXPECT_LT(hatch, 40);
  EXPECT_NE(once.pixelColor(50, 30), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(50, 30), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(75, 30), QColor(Qt::black));
}

TEST_F(CanvasTest, TextMetricsOpaqueAndTurnedText) {
  QPainter p(&img);
  TCanvas c(p);
  c.SetFont(QStringLiteral("Arial"), 10, fsBold, Qt::black);
  EXPECT_TRUE(c.State().font.bold());
  EXPECT_GT(c.TextWidth(QStringLiteral("WW")), c.TextWidth(QStringLiteral("W")));
  EXPECT_GT(c.TextHeight(QStringLiteral("1")), 8);
  c.SetBrush(Qt::yellow);
  c.SetBkMode(TBkMode::Opaque);
  c.TextOut(2, 2, QStringLiteral("._"));
  c.SetBkMode(TBkMode::Transparent);
  c.TextOut(2, 30, QStringLiteral("._"));
  p.end();
  EXPECT_EQ(img.pixelColor(3, 3), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(3, 31), QColor(Qt::white));

  QImage turned(60, 100, QImage::Format_RGB32);
  turned.fill(Qt::white);
  QPainter q(&turned);
  TCanvas t(q);
  t.SetBkMode(TBkMode::Transparent);
  t.TextOutAngle(10, 90, QStringLiteral("Стойност"), 90);
  q.end();
  int minX = 999, maxX = -1, minY = 999, maxY = -1;
  for (int y = 0; y < turned.height(); ++y)
    for (int x = 0; x < turned.width(); ++x)
      if (turned.pixelColor(x, y) != QColor(Qt::white)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  EXPECT_GT(maxY - minY, 2 * (maxX - minX));  // written upwards
  EXPECT_LE(maxY, 90);
}

struct StretchCase {
  int pageW, pageH, dpi, picW, picH;
  QRect expected;
};

TEST(StretchPrint, PictureKeepsItsProportionsInsideOneInchMargins) {
  const StretchCase cases[] = {
      {850, 1100, 100, 650, 325, QRect(100, 100, 650, 325)},  // wide: full width
      {850, 1100, 100, 300, 900, QRect(100, 100, 300, 900)},  // tall: fits the height
      {850, 1100, 100, 100, 1000, QRect(100, 100, 90, 900)},  // taller than the page: shrinks
      {850, 1100, 100, 0, 10, QRect()},
  };
  for (const StretchCase &c : cases)
    EXPECT_EQ(StretchPrintRect(c.pageW, c.pageH, c.dpi, c.dpi, c.picW, c.picH), c.expected)
        << c.picW << "x" << c.picH;
}

TEST(BitmapForControl, KeepsOrResizes) {
  QImage a(10, 10, QImage::Format_RGB32);
  a.fill(Qt::red);
  EXPECT_EQ(SizeBitmapToControl(a, 10, 10).pixelColor(0, 0), QColor(Qt::red));
  const QImage b = SizeBitmapToControl(a, 30, 0);
  EXPECT_EQ(b.size(), QSize(30, 1));
  EXPECT_EQ(b.pixelColor(0, 0), QColor(Qt::white));
}

TEST_F(ChartRender, LineBreaksAtAMissingPoint) {
  TRChartModel m;
  SetUpChart(m);
  m.SetDataColor(QColor(0, 0, 200));
  m.MarkAt(MissingValue, 50, 24);
  m.MoveTo(10, 5);
  m.DrawTo(30, MissingValue);
  m.DrawTo(50, 5);
  m.DrawTo(70, 5);
  const QImage img = Render(m);
  EXPECT_EQ(At(img, 50, 114), QColor(Qt::white));  // x = 20
  EXPECT_EQ(At(img, 70, 114), QColor(Qt::white));  // x = 40
  EXPECT_EQ(At(img, 90, 114), QColor(0, 0, 200));  // x = 60
}

TEST_F(ChartRender, ScalesOnEverySideAndLogarithmicTicks) {
  TRChartModel m;
  SetUpChart(m);
  m.SetMargins(40, 10, 60, 70);  // plot area x 40..139, y 10..79
  m.SetRange(1, 0, 1, 99, 1000);
  ASSERT_TRUE(m.SetScaleLog(TScaleType::sctYL, true));
  const QColor left(200, 0, 0), right2(0, 0, 200), coded(0, 150, 0);
  m.Scale(TScaleType::sctYL).color = left;
  m.Scale(TScaleType::sctYL).shortTicks = false;
  TScale &r2 = m.Scale(TScaleType::sctYR2);
  r2.visible = true;
  r2.color = right2;
  m.SetScaleRange(TScaleType::sctYR2, 0, 100);
  const int k = m.AddCodedScale(TScaleType::sctXB, -1, 1, QStringLiteral("кодирани"));
  m.CodedScales()[k].scale.color = coded;
  const QImage img = Render(m);
  // Decades of the log scale: 10 lies a third of the way up (79 - 69/3 = 56).
  EXPECT_EQ(At(img, 36, 56), left);
  EXPECT_EQ(At(img, 36, 33), left);  // 100
  EXPECT_EQ(At(img, 36, 45), m.surroundColor);
  // The second right scale at the frame (the right scale is hidden): 0 at the bottom.
  EXPECT_EQ(At(img, 142, 79), right2);
  // The coded scale 40 pixels below the frame: its axis line and the tick of -1.
  EXPECT_EQ(At(img, 90, 119), coded);
  EXPECT_EQ(At(img, 40, 122), coded);
}

// A caption of the Y scale stays inside the chart even when the margin is too narrow for it; with
// the margin ScaleExtent gives, it is clear of the figures as well.
TEST_F(ChartRender, YCaptionInsideTheChartAndClearOfTheFigures) {
  for (bool fitted : {false, true}) {
    TRChartModel m;
    SetUpChart(m);
    m.SetRange(1, 0, 0, 159, 12345.6);
    m.Scale(TScaleType::sctYL).caption = QStringLiteral("Добив");
    if (fitted) m.SetMargins(ScaleExtent(m, TScaleType::sctYL), 10, 10, 30);
    TTextBoxLog log;
    const QImage img = Render(m);
    QRectF caption;
    std::vector<QRectF> figures;
    for (const TTextBox &b : log.Boxes()) {
      if (b.Text == QStringLiteral("Добив")) caption = b.Box;
      else if (b.Box.center().x() < m.PlotRect().left()) figures.push_back(b.Box);
    }
    ASSERT_FALSE(caption.isEmpty());
    ASSERT_FALSE(figures.empty());
    EXPECT_GE(caption.left(), 0) << fitted;
    EXPECT_GT(caption.height(), 2 * caption.width()) << "written upwards";
    if (!fitted) continue;
    for (const QRectF &f : figures) EXPECT_LT(caption.right(), f.left() + 0.5);
    EXPECT_LE(ScaleExtent(m, TScaleType::sctXT), 0) << "a hidden scale takes no room";
  }
}
