// The graphs of the regression window: the prepared points of each kind (sorting, scores, natural
// units) and the drawn pictures at chosen pixels (frame, point fill, the reference line, bars), and
// the messages that take a graph's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Canvas.h"
#include "RegrPlot.h"
#include "StatLib.h"
#include "SysUtils.h"
#include "regr_fixture.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

namespace {

// y = 1 + 2x with residuals of known sizes (x spread out so that the markers stay apart).
const std::vector<std::string> kX{"1", "2", "3", "4", "5", "6", "7", "8"};
const std::vector<std::string> kY{"3.5", "4.5", "7.8", "9.0", "10.6", "13.2", "15.1", "16.9"};

RegrRunResult Fit(const std::vector<std::string> &terms, RegrSettings s = RegrSettings()) {
  const VectorRegrTable t = regrtest::MakeTable({"y", "Температура"}, {kY, kX});
  return regrtest::Run(t, regrtest::FirstColumnResponse(1), terms, s);
}

TRegrPlotInput Input(const RegrRunResult &r, bool standardized = false) {
  TRegrPlotInput in;
  in.run = &r;
  for (const RegrTerm &t : r.terms) in.termNames.push_back(t.name);
  in.coefficients = r.b;
  in.standardized = standardized;
  return in;
}

// True when some pixel within d of (x, y) has the colour.
bool Near(const QImage &img, int x, int y, QColor c, int d = 1) {
  for (int i = -d; i <= d; ++i)
    for (int j = -d; j <= d; ++j)
      if (img.rect().contains(x + i, y + j) && img.pixelColor(x + i, y + j) == c) return true;
  return false;
}

int Count(const QImage &img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

QImage Blank() {
  QImage img(520, 380, QImage::Format_RGB32);
  img.fill(Qt::black);
  return img;
}

} // namespace

TEST(RegrPlot, PreparedPointsOfEachGraph) {
  vcl::SetDecimalSeparator('.');
  const RegrRunResult r = Fit({"b0", "b1"});
  ASSERT_EQ(r.status, RegrStatus::Ok);
  const TRegrPlotInput in = Input(r);
  // Normal plot of residuals: sorted residuals against the normal scores of (i - 0.5)/n.
  const TRegrPlotPoints np = PrepareRegrPlot(1, kRegrGraphNames[0], in);
  ASSERT_EQ(np.x.size(), 8u);
  EXPECT_TRUE(std::is_sorted(np.x.begin(), np.x.end()));
  EXPECT_NEAR(np.y[0], -1.5341205443525463, 1e-12);  // qnorm(1/16)
  EXPECT_EQ(np.yCaption, "вероятност [%]");
  EXPECT_TRUE(np.hasAD);
  // Labels follow their residuals.
  for (size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(np.x[i], r.residuals[std::stoul(np.labels[i]) - 1]);
  // Residuals against predicted values, run order and the input (natural units under coding).
  RegrSettings coded;
  coded.standartization = true;
  const RegrRunResult rc = Fit({"b0", "b1"}, coded);
  const TRegrPlotPoints in1 = PrepareRegrPlot(7, "Остатъци - Температура", Input(rc, true));
  ASSERT_EQ(in1.x.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(in1.x[i], i + 1.0, 1e-12);
  EXPECT_EQ(in1.y, rc.stdResiduals);
  EXPECT_EQ(in1.xCaption, "Температура");
  EXPECT_EQ(in1.yCaption, "станд. остатъци");
  const TRegrPlotPoints run = PrepareRegrPlot(5, kRegrGraphNames[4], in);
  EXPECT_EQ(run.x.front(), 1);
  EXPECT_EQ(run.xCaption, "пореден номер");
  const TRegrPlotPoints h = PrepareRegrPlot(6, kRegrGraphNames[5], in);
  EXPECT_TRUE(h.histogram);
  EXPECT_EQ(h.xCaption, "oстатъци");  // with a Latin o
}

TEST(RegrPlot, EffectPlotsOfTwiceTheCoefficients) {
  TRegrPlotInput in;
  RegrRunResult r;
  in.run = &r;
  in.termNames = {"b0", "b1", "b2", "b1,2"};
  in.coefficients = {10, -3, 0.5, 1.25};
  const TRegrPlotPoints n = PrepareRegrPlot(2, kRegrGraphNames[1], in);
  EXPECT_EQ(n.y, (std::vector<double>{1, 2.5, 6}));
  EXPECT_EQ(n.labels, (std::vector<std::string>{"2 ", "12 ", "1 "}));
  EXPECT_NEAR(n.x[0], static_cast<double>(NormalQuantile(0.5 / 3)), 1e-15);
  const TRegrPlotPoints hn = PrepareRegrPlot(3, kRegrGraphNames[2], in);
  EXPECT_NEAR(hn.x[2], static_cast<double>(NormalQuantile(0.5 + 0.5 * 2.5 / 3)), 1e-15);
  EXPECT_EQ(hn.xCaption, "полунормално разпределение");
}

TEST(RegrPlot, ResidualGraphAtChosenPixels) {
  vcl::SetDecimalSeparator('.');
  const RegrRunResult r = Fit({"b0", "b1"});
  const TRegrPlotPoints pts = PrepareRegrPlot(4, kRegrGraphNames[3], Input(r));
  QImage img = Blank();
  const QRect area(10, 5, 500, 360);
  TRegrPlotLook look;
  const TRegrPlotFrame fr = DrawRegrPlot(img, area, pts, look);
  ASSERT_TRUE(fr.drawn) << fr.message;
  // Outside the area nothing is touched; inside it is white where nothing is drawn.
  EXPECT_EQ(img.pixelColor(5, 2), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(area.right() - 3, area.top() + 30), QColor(Qt::white));
  // Every point's centre carries the fill colour; the frame the axes colour.
  for (size_t i = 0; i < pts.x.size(); ++i)
    EXPECT_TRUE(Near(img, fr.Px(pts.x[i]), fr.Py(pts.y[i]), look.pointFill)) << "point " << i + 1;
  EXPECT_TRUE(Near(img, fr.Px(fr.xmin) - 10, (fr.Py(fr.ymin) + fr.Py(fr.ymax)) / 2, look.axesColor));
  // The zero line of a residual graph, in red, between the first two points.
  const int xm = (fr.Px(pts.x[0]) + fr.Px(pts.x[1])) / 2;
  EXPECT_TRUE(Near(img, xm, fr.Py(0), look.refColor));
  // A changed look is drawn: square markers in another fill.
  look.markerType = 3;
  look.pointFill = QColor(255, 0, 255);
  QImage img2 = Blank();
  const TRegrPlotFrame fr2 = DrawRegrPlot(img2, area, pts, look);
  EXPECT_TRUE(Near(img2, fr2.Px(pts.x[3]) + 2, fr2.Py(pts.y[3]) + 2, look.pointFill));
}

TEST(RegrPlot, EffectGraphHasNoReferenceLine) {
  TRegrPlotInput in;
  RegrRunResult r;
  in.run = &r;
  in.termNames = {"b0", "b1", "b2", "b3", "b4"};
  in.coefficients = {1, 4, -1, 0.25, 2};
  const TRegrPlotPoints pts = PrepareRegrPlot(2, kRegrGraphNames[1], in);
  QImage img = Blank();
  const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), pts, TRegrPlotLook());
  ASSERT_TRUE(fr.drawn);
  EXPECT_EQ(Count(img, QColor(Qt::red)), 0);
  // The largest effect (8, term 1) is the right-most, top point.
  EXPECT_TRUE(Near(img, fr.Px(pts.x.back()), fr.Py(8), TRegrPlotLook().pointFill));
}

// Point labels of digits (observation numbers) are put together from glyphs looked up once; the
// picture is the one the canvas's own text output gives, pixel for pixel.
TEST(RegrPlot, NumberLabelsLookAsTextOutput) {
  TRegrPlotPoints pts;
  pts.title = kRegrGraphNames[1];  // an effect graph: no reference line over the labels
  pts.xCaption = "x";
  pts.yCaption = "y";
  pts.x = {1, 2, 3, 4, 5};
  pts.y = {2, 1, 4, 3, 5};
  // (the top point's label would leave the frame there and moves: it has none here)
  const std::vector<std::string> labels = {"7", "12", "305", "4096", ""};
  for (const QFont &font : {TRegrPlotLook().labelFont, QFont(QStringLiteral("DejaVu Sans"), 9)}) {
    SCOPED_TRACE(font.family().toStdString());
    TRegrPlotLook look;
    look.labelFont = font;
    pts.labels = labels;
    QImage fast = Blank();
    const TRegrPlotFrame fr = DrawRegrPlot(fast, fast.rect(), pts, look);
    ASSERT_TRUE(fr.drawn);
    pts.labels.assign(labels.size(), "");
    QImage ref = Blank();
    DrawRegrPlot(ref, ref.rect(), pts, look);
    const QImage bare = ref.copy();
    {
      QPainter p(&ref);
      ox::chart::TCanvas c(p);
      c.SetFont(look.labelFont, look.labelColor);
      c.SetBrush(Qt::white);
      c.SetBkMode(ox::chart::TBkMode::Opaque);
      for (size_t i = 0; i < labels.size(); ++i)
        c.TextOut(fr.Px(pts.x[i]) - 15, fr.Py(pts.y[i]) - 15, QString::fromStdString(labels[i]));
    }
    EXPECT_NE(ref, bare);  // the labels show
    EXPECT_EQ(fast, ref);
  }
}

namespace {

// Observations of which only the count is set, for results built by hand.
std::shared_ptr<const RegrData> CountOnly(int n) {
  auto d = std::make_shared<RegrData>();
  d->n = n;
  return d;
}

} // namespace

// The texts of the residual graphs at the window's size: the Anderson-Darling line has a row of
// its own between the axis's numbers and the caption, the observation numbers of points at the
// frame's edge stay inside it, and every text lies inside the picture, clear of the others.
TEST(RegrPlot, TextsInsideAndApart) {
  vcl::SetDecimalSeparator('.');
  const RegrRunResult r = Fit({"b0", "b1"});
  for (int graph : {1, 4, 5, 7}) {
    const std::string title = graph <= 6 ? kRegrGraphNames[static_cast<size_t>(graph - 1)] : "Остатъци - Температура";
    const TRegrPlotPoints pts = PrepareRegrPlot(graph, title, Input(r));
    QImage img(1000, 540, QImage::Format_RGB32);
    ox::chart::TTextBoxLog log;
    const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), pts, TRegrPlotLook());
    ASSERT_TRUE(fr.drawn) << graph << fr.message;
    bool ad = false;
    for (const ox::chart::TTextBox &b : log.Boxes()) ad |= b.Text.startsWith(QStringLiteral("AD = "));
    EXPECT_EQ(ad, graph == 1);
    // The frame: from the left margin to 20 pixels short of the right edge, from below the title
    // to the axis.
    const int top = QFontMetrics(TRegrPlotLook().titleFont, &img).height() + 5;
    const QRectF frame(QPointF(fr.left - 10, top), QPointF(img.width() - 20, fr.height - fr.bottom + 10));
    const auto faults = oxtest::LabelFaults(log.Boxes(), img.rect(), {frame});
    EXPECT_TRUE(faults.empty()) << graph << "\n" << oxtest::JoinFaults(faults);
  }
}

// The graphs of a fit whose response is in small units (y x 1e-4 and x 1e-6: residuals of 1e-5
// and 1e-7): drawn, not refused as values too close to scale (a range below about 3e-4 was), and
// every number of both axes stands where its value lies, each once ("%4.2f" wrote 0.00, 0.00,
// ..).
TEST(RegrPlot, SmallUnitsNumbersStandAtTheirValues) {
  vcl::SetDecimalSeparator('.');
  for (const double scale : {1e-4, 1e-6}) {
    std::vector<std::string> y;
    for (const std::string &v : kY) y.push_back(vcl::Format("%.17g", std::stod(v) * scale));
    const VectorRegrTable t = regrtest::MakeTable({"y", "Температура"}, {y, kX});
    const RegrRunResult r = regrtest::Run(t, regrtest::FirstColumnResponse(1), {"b0", "b1"}, RegrSettings());
    for (int graph : {1, 4, 6}) {
      SCOPED_TRACE(std::to_string(scale) + " graph " + std::to_string(graph));
      const TRegrPlotPoints pts = PrepareRegrPlot(graph, kRegrGraphNames[graph - 1], Input(r));
      QImage img(1000, 540, QImage::Format_RGB32);
      ox::chart::TTextBoxLog log;
      const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), pts, TRegrPlotLook());
      ASSERT_TRUE(fr.drawn) << fr.message;
      std::vector<QString> xTexts, yTexts;
      for (const ox::chart::TTextBox &b : log.Boxes()) {
        bool number = false;
        const double v = b.Text.trimmed().toDouble(&number);
        if (!number) continue;
        const QPointF c = b.Box.center();
        if (c.y() > fr.Py(fr.ymin) + 4) {
          xTexts.push_back(b.Text.trimmed());
          EXPECT_NEAR(c.x(), fr.Px(v), 3) << b.Text.toStdString();
        } else if (c.x() < fr.Px(fr.xmin) - 4 && graph != 1) {  // graph 1: percentages of the normal scale
          yTexts.push_back(b.Text.trimmed());
          EXPECT_NEAR(c.y(), fr.Py(v), 3) << b.Text.toStdString();
        }
      }
      EXPECT_GE(xTexts.size(), 3u);
      if (graph != 1) {
        EXPECT_GE(yTexts.size(), 3u);
      }
      for (const std::vector<QString> *texts : {&xTexts, &yTexts}) {
        std::vector<QString> sorted = *texts;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "two numbers alike";
      }
    }
  }
}

TEST(RegrPlot, HistogramBars) {
  RegrRunResult r;
  r.data = CountOnly(7);
  r.residuals = {-1.1, -0.4, -0.3, 0.1, 0.2, 0.3, 1.2};
  TRegrPlotInput in;
  in.run = &r;
  const TRegrPlotPoints pts = PrepareRegrPlot(6, kRegrGraphNames[5], in);
  QImage img = Blank();
  TRegrPlotLook look;
  const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), pts, look);
  ASSERT_TRUE(fr.drawn);
  // NiceScale of [-1.1, 1.2]: step 0.5, classes of 0.25 from -1.25; the class [0, 0.25) holds 2,
  // the class [-0.5, -0.25) holds 2, so the scale's top is 2.
  EXPECT_EQ(fr.ymax, 2);
  EXPECT_DOUBLE_EQ(fr.xmin, -1.25);
  // Inside the bar of [0.0, 0.25) near its top, and above the bar of [1.0, 1.25) (count 1).
  EXPECT_EQ(img.pixelColor(fr.Px(0.125), fr.Py(1.9)), look.pointFill);
  EXPECT_EQ(img.pixelColor(fr.Px(1.125), fr.Py(1.5)), QColor(Qt::white));
  EXPECT_EQ(img.pixelColor(fr.Px(1.125), fr.Py(0.5)), look.pointFill);
}

TEST(RegrPlot, MessagesInsteadOfGraphs) {
  TRegrPlotInput in;
  RegrRunResult r;
  r.data = CountOnly(4);
  r.residuals = {0.5, 0.5, 0.5, 0.5};
  r.predicted = {1, 2, 3, 4};
  in.run = &r;
  in.termNames = {"b0", "b1"};
  in.coefficients = {1, 2};
  struct Case {
    int graph;
    const char *message;
  };
  const Case cases[] = {{2, "Недостатъчно данни"},
                        {4, "Данните за изчертаване са прекалено близки по стойност"},
                        {6, "Данните за изчертаване са прекалено близки по стойност"}};
  for (const Case &c : cases) {
    QImage img = Blank();
    const TRegrPlotFrame fr = DrawRegrPlot(img, img.rect(), PrepareRegrPlot(c.graph, "g", in), TRegrPlotLook());
    EXPECT_FALSE(fr.drawn);
    EXPECT_EQ(fr.message, c.message) << c.graph;
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white));
  }
}
