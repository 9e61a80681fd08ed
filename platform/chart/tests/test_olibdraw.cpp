// Shared drawing and formatting routines: markers, palette, legends, vocabularies, rotated text,
// colour and font-style texts, the fall-back number format.
#include "RChart.h"
#include "olibdraw.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

using namespace ox::chart;

namespace {

class Olib : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

QImage White(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

} // namespace

// The contour scale as listed in the settings documentation, entry by entry (1..64).
TEST_F(Olib, ContourPaletteHoldsTheListedColours) {
  const int expected[64][3] = {
      {0, 0, 143}, {0, 0, 159}, {0, 0, 175}, {0, 0, 191}, {0, 0, 207}, {0, 0, 223}, {0, 0, 239}, {0, 0, 255},
      {0, 16, 255}, {0, 32, 255}, {0, 48, 255}, {0, 64, 255}, {0, 80, 255}, {0, 96, 255}, {0, 112, 255}, {0, 128, 255},
      {0, 143, 255}, {0, 159, 255}, {0, 175, 255}, {0, 191, 255}, {0, 207, 255}, {0, 223, 255}, {0, 239, 255}, {0, 255, 255},
      {16, 255, 239}, {32, 255, 223}, {48, 255, 207}, {64, 255, 191}, {80, 255, 175}, {96, 255, 159}, {112, 255, 143}, {128, 255, 128},
      {143, 255, 112}, {159, 255, 96}, {175, 255, 80}, {191, 255, 64}, {207, 255, 48}, {223, 255, 32}, {239, 255, 16}, {255, 255, 0},
      {255, 239, 0}, {255, 223, 0}, {255, 207, 0}, {255, 191, 0}, {255, 175, 0}, {255, 159, 0}, {255, 143, 0}, {255, 128, 0},
      {255, 112, 0}, {255, 96, 0}, {255, 80, 0}, {255, 64, 0}, {255, 48, 0}, {255, 32, 0}, {255, 16, 0}, {255, 0, 0},
      {239, 0, 0}, {223, 0, 0}, {207, 0, 0}, {191, 0, 0}, {175, 0, 0}, {159, 0, 0}, {143, 0, 0}, {128, 0, 0}};
  TContourPalette p;
  BuildContourPalette(p);
  for (int i = 1; i <= 64; ++i)
    EXPECT_EQ(p[i], QColor(expected[i - 1][0], expected[i - 1][1], expected[i - 1][2])) << "entry " << i;
}

TEST_F(Olib, PaletteColourOfAValue) {
  TContourPalette p;
  BuildContourPalette(p);
  const QColor white(255, 255, 255);
  struct Case {
    double min, max, v;
    QColor expected;
  } cases[] = {
      {0, 10, 0, p[1]},       {0, 10, 10, p[63]},     {0, 10, 5, p[32]},
      {0, 10, -1e-8, p[1]},   {0, 10, 10 + 5e-8, p[63]}, {0, 10, 10.1, white},
      {0, 10, -0.001, white}, {3, 3, 100, p[1]},      {0, 10, std::nan(""), white},
      {0, 10, 9.99, p[62]},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PaletteColor(p, c.min, c.max, c.v), c.expected) << c.min << " " << c.max << " " << c.v;
}

TEST_F(Olib, DrawMarkerShapes) {
  const QColor pen(0, 0, 255), brush(255, 0, 0);
  struct Probe {
    int x, y;
    QColor c;
  };
  const QColor w(Qt::white);
  struct Case {
    int type;
    std::vector<Probe> probes;
  } cases[] = {
      // circle, box (15,15)-(25,25)
      {1, {{20, 20, brush}, {15, 20, pen}, {14, 20, w}, {25, 20, w}}},
      {6, {{20, 20, brush}, {20, 15, pen}}},
      // square, t = 3: corners (17,17) and (23,23)
      {3, {{20, 20, brush}, {17, 20, pen}, {23, 23, pen}, {24, 20, w}, {16, 20, w}}},
      // triangle up: base row 22 from 15 to 25, apex (20, 14)
      {2, {{20, 20, brush}, {20, 22, pen}, {20, 14, pen}, {20, 13, w}, {20, 23, w}}},
      // triangle down: top row 14, apex (20, 22)
      {4, {{20, 16, brush}, {20, 14, pen}, {20, 22, pen}, {20, 23, w}, {20, 13, w}}},
      // star: both
      {5, {{20, 14, pen}, {20, 22, pen}, {16, 14, pen}, {16, 22, pen}}},
      {10, {{16, 14, pen}, {16, 22, pen}}},
  };
  for (const Case &c : cases) {
    QImage img = White(40, 40);
    DrawMarker(img, c.type, pen, brush, 20, 20, 10);
    for (const Probe &p : c.probes)
      EXPECT_EQ(img.pixelColor(p.x, p.y), p.c) << "type " << c.type << " at " << p.x << "," << p.y;
  }
  for (int type : {0, 11, -1}) {
    QImage img = White(40, 40);
    DrawMarker(img, type, pen, brush, 20, 20, 10);
    EXPECT_EQ(img, White(40, 40)) << type;
  }
  QImage img = White(40, 40);
  DrawMarker(img, 2, pen, brush, 20, 20, 0);  // a triangle below 1e-7 is not drawn
  EXPECT_EQ(img, White(40, 40));
}

TEST_F(Olib, VocabulariesRepeatFourTimes) {
  const auto lines = LineStyleTable();
  const auto marks = MarkerTable();
  const auto colours = ColorTable();
  ASSERT_EQ(lines.size(), 21u);
  ASSERT_EQ(marks.size(), 76u);
  ASSERT_EQ(colours.size(), 72u);
  for (std::size_t k = 0; k + 5 < 20; ++k) EXPECT_STREQ(lines[k].name, lines[k + 5].name);
  EXPECT_STREQ(lines[20].name, "без линия");
  EXPECT_EQ(lines[20].code, 5);
  for (std::size_t k = 0; k + 19 < 76; ++k) EXPECT_EQ(marks[k].code, marks[k + 19].code);
  for (std::size_t k = 0; k + 18 < 72; ++k) EXPECT_STREQ(colours[k].name, colours[k + 18].name);
  const int codes[19] = {24, 9, 15, 34, 36, 43, 47, 25, 12, 17, 19, 33, 35, 42, 46, 3, 21, 6, 0};
  for (int k = 0; k < 19; ++k) EXPECT_EQ(marks[k].code, codes[k]) << k;
  // Series colours 1..18: black, red, blue, lime, fuchsia, yellow, aqua, grey, green, silver,
  // maroon, navy, olive, purple, silver, teal, grey, white.
  const QColor series[18] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 255}, {255, 255, 0},
                             {0, 255, 255}, {128, 128, 128}, {0, 128, 0}, {192, 192, 192}, {128, 0, 0},
                             {0, 0, 128}, {128, 128, 0}, {128, 0, 128}, {192, 192, 192}, {0, 128, 128},
                             {128, 128, 128}, {255, 255, 255}};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(QColor(colours[k].r, colours[k].g, colours[k].b), series[k]) << k;
}

TEST_F(Olib, NameLookups) {
  struct LineCase { const char *name; int code; } lineCases[] = {
      {"плътна", 0}, {"пунктирана", 1}, {"на точки", 2}, {"точка - черта", 3},
      {"черта - точка - точка", 4}, {"без линия", 5}, {"ПЛЪТНА", 0}, {"нещо", 0}, {"", 0}};
  for (const auto &c : lineCases) EXPECT_EQ(LineStyleByName(QString::fromUtf8(c.name)), c.code) << c.name;
  struct MarkCase { const char *name; int code; } markCases[] = {
      {"пълен кръг", 24}, {"ПЪЛЕН КРЪГ", 1}, {"X", 6}, {"x", 6}, {"удебелен Х", 25},
      {"удебелен х", 1}, {"малка точка", 0}, {"^", 21}, {"непознат", 1}};
  for (const auto &c : markCases) EXPECT_EQ(MarkerByName(QString::fromUtf8(c.name)), c.code) << c.name;
  struct ColourCase { const char *name; QColor colour; } colourCases[] = {
      {"червен", QColor(255, 0, 0)}, {"ЧЕРВЕН", QColor(255, 0, 0)}, {"Светло зелен", QColor(0, 255, 0)},
      {"теал", QColor(0, 128, 128)}, {"Red", QColor(0, 0, 0)}, {"", QColor(0, 0, 0)}};
  for (const auto &c : colourCases) EXPECT_EQ(ColorByName(QString::fromUtf8(c.name)), c.colour) << c.name;
}

TEST_F(Olib, ColourAndFontStyleTexts) {
  EXPECT_EQ(ColorToHexText(QColor(255, 0, 0)), "FF0000");
  EXPECT_EQ(ColorToHexText(QColor(1, 171, 205)), "01ABCD");
  bool ok = false;
  EXPECT_EQ(HexTextToColor("FF0000", &ok), QColor(255, 0, 0));
  EXPECT_TRUE(ok);
  EXPECT_EQ(HexTextToColor("01abcd", &ok), QColor(1, 171, 205));
  for (const char *bad : {"12G456", "FFF", ""}) {
    EXPECT_EQ(HexTextToColor(bad, &ok), QColor(0, 0, 0)) << bad;
    EXPECT_FALSE(ok) << bad;
  }
  for (int bits = 0; bits < 16; ++bits) {
    QFont f;
    IntToFontStyle(bits, f);
    EXPECT_EQ(FontStyleToInt(f), bits);
  }
}

TEST_F(Olib, FormatWithFallbackChoosesTheGeneralFormWhereFixedMisleads) {
  struct Case {
    const char *format;
    double value;
    std::string expected;
  } cases[] = {
      // "123456.789" is ten characters, wider than 8: fewer decimals, not "1.23E005".
      {"%8.3f", 123456.789, "123456.8"},
      {"%8.3f", 12345678901.5, "1.235E10"},  // no fixed text fits: general, four digits
      // 0.000 reads as 0 for a value that is not.
      {"%8.3f", 0.0001, vcl::Format("%8.3g", 0.0001)},
      {"%8.3f", 0.0, "   0.000"},
      {"%8.3f", 1.5, "   1.500"},
      // Upper-case patterns are lower-cased; the text between the items is kept.
      {"Mean = %8.3F", 2.25, "mean =    2.250"},
      // Two decimals of 3.14159 give three significant digits: the figure keeps four.
      {"%6.2f of total", 3.14159, " 3.142 of total"},
      {"%6.2f of total", 31.4159, " 31.42 of total"},
      {"%6.2f kg/h", 123456.5, "123457 kg/h"},  // not "1.2E005 kg/h"
  };
  for (const Case &c : cases) EXPECT_EQ(FormatWithFallbackOf(c.format, c.value), c.expected) << c.format << " " << c.value;
  EXPECT_EQ(FormatWithFallbackOf("%d: %5.1f", 7, 2.0), "7:   2.0");
  EXPECT_THROW(FormatWithFallbackOf("%5.1f %5.1f", 1.0), vcl::EConvertError);
}

TEST_F(Olib, ColourLegendOnAnImage) {
  TContourPalette p;
  BuildContourPalette(p);
  QImage img = White(100, 200);
  {
    QPainter painter(&img);
    TCanvas c(painter);
    c.SetBkMode(TBkMode::Transparent);
    DrawColorLegend(c, 20, 10, 40, 10, 0, 63, p);
  }
  // x0 = 60, h = 170, d = 170/63, y0 = 180: band 1 on rows 180-181, band 63 on rows 12-14.
  EXPECT_EQ(img.pixelColor(65, 180), p[1]);
  EXPECT_EQ(img.pixelColor(65, 13), p[63]);
  EXPECT_EQ(img.pixelColor(65, 185), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(71, 183), QColor(Qt::black));  // the tick of 0, 3 pixels below y0
  EXPECT_EQ(img.pixelColor(55, 100), QColor(Qt::white));
  int ink = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 73; x < 100; ++x) ink += img.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(ink, 20);  // the tick labels
}

TEST_F(Olib, ColourLegendCharts) {
  TContourPalette p;
  BuildContourPalette(p);
  TRChart chart;
  chart.Model().MarkAt(5, 5, 1);
  chart.Model().SetRange(1, 0, 0, 62, 10);
  DrawColorLegendHorz(chart, p);
  TRChartModel &m = chart.Model();
  ASSERT_EQ(m.ItemCount(), 63);
  for (int i = 1; i <= 63; ++i) {
    const TChartItem &it = m.Item(i - 1);
    EXPECT_EQ(it.kind, TItemKind::Line);
    EXPECT_EQ(it.color, p[i]);
    EXPECT_EQ(it.lineWidth, 23);
    EXPECT_DOUBLE_EQ(it.x1, i - 1);
    EXPECT_EQ(it.y1, 0);
    EXPECT_EQ(it.y2, 1);
  }
  EXPECT_FALSE(chart.PaintingSuspended());
  m.SetRange(1, 0, -31, 1, 31);
  DrawColorLegendVert(chart, p);
  ASSERT_EQ(m.ItemCount(), 63);
  EXPECT_DOUBLE_EQ(m.Item(62).y1, 31);
  EXPECT_EQ(m.Item(62).x2, 1);
}

TEST_F(Olib, RotatedTextFillsTheClipWithTheBrushFirst) {
  QImage img = White(60, 100);
  {
    QPainter painter(&img);
    TCanvas c(painter);
    c.SetBrush(Qt::yellow, TBrushStyle::bsClear);
    DrawRotatedText(c, 10, 90, QStringLiteral("Ниво"), 90);
    EXPECT_EQ(c.State().bkMode, TBkMode::Opaque);  // restored
  }
  EXPECT_EQ(img.pixelColor(50, 5), QColor(Qt::white));
  int ink = 0;
  for (int y = 0; y < 100; ++y) ink += img.pixelColor(15, y) != QColor(Qt::white);
  EXPECT_GT(ink, 0);
  {
    QPainter painter(&img);
    painter.setClipRect(QRect(40, 0, 20, 20));
    TCanvas c(painter);
    c.SetBrush(Qt::yellow);
    DrawRotatedText(c, 45, 18, QStringLiteral("A"), 90);
  }
  EXPECT_EQ(img.pixelColor(59, 1), QColor(Qt::yellow));
  EXPECT_EQ(img.pixelColor(39, 1), QColor(Qt::white));
}
