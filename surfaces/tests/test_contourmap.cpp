// The 2-D contour map drawn offscreen on a chart: colours of a known plane at chosen pixels, the
// contour line where the level lies, grey infeasible nodes, every constraint layer drawn, the
// constant-function message and the default levels.
#include "ContourMap.h"
#include "surfacetestmodels.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace ox::chart;
using namespace surftest;

namespace {

struct Map {
  TSurfaceSetup setup;
  TSurfaceGrid grid;
};

// f = 10 x1 over [0, 1]^2 (x2 has no effect), density 40.
Map PlaneMap(int constraints = 0) {
  Map m;
  m.setup = MakeSetup(Quadratic(2, 0, {10, 0}, {0, 0}, 0), 2, 0, 1);
  for (int k = 0; k < constraints; ++k) {
    Tinput_structure c = Quadratic(2, 0, {0, 1}, {0, 0}, 0, "c" + std::to_string(k + 1));  // c = x2
    c.Constraints = TStringsVector{"<= 0.75"};
    m.setup.ConstraintModels.push_back(c);
  }
  TOptEngine ev;
  std::string msg;
  EXPECT_EQ(ComputeSurfaceGrid(m.setup, ev, m.grid, msg), TSelectStatus::Ok);
  return m;
}

QPoint Px(const TRChart &chart, double x, double y) {
  return chart.Model().DataToPixel(1, x, y).toPoint();
}

bool NearColour(const QImage &img, QPoint at, QColor c, int r = 1) {
  for (int dx = -r; dx <= r; ++dx)
    for (int dy = -r; dy <= r; ++dy)
      if (img.rect().contains(at + QPoint(dx, dy)) && img.pixelColor(at + QPoint(dx, dy)) == c) return true;
  return false;
}

} // namespace

TEST(ContourMap, KnownPlaneGivesPaletteColoursAndALineAtItsLevel) {
  Map m = PlaneMap(1);  // the constraint x2 <= 0.75 greys the top quarter
  TContourMapLook look = DefaultContourMapLook(m.grid, m.setup, 18);
  // Levels of the plotted function over its plotted part [0, 10]: 0, 10/18, ...
  ASSERT_EQ(look.Levels[0].size(), 18u);
  EXPECT_NEAR(look.Levels[0][1].Level, 10.0 / 18, 1e-12);
  EXPECT_GT(look.Levels[1][0].Level, 1e33) << "constraint slots start empty";
  // One visible level at 5 in green, the others hidden.
  for (auto &slot : look.Levels[0]) slot.Visible = false;
  look.Levels[0][9].Visible = true;
  look.Levels[0][9].Level = 5;
  look.Levels[0][9].Colour = QColor(0, 255, 0);
  TRChart chart, bar;
  chart.resize(400, 300);
  bar.resize(60, 300);
  const TContourMapResult r = DrawContourMap(chart, &bar, m.grid, m.setup, look);
  ASSERT_TRUE(r.Drawn);
  EXPECT_TRUE(r.Message.empty());
  EXPECT_TRUE(r.Contours);
  EXPECT_DOUBLE_EQ(r.ColourLow, 0);
  EXPECT_NEAR(r.ColourHigh, 10, 1e-12);
  const QImage img = chart.ToImage();
  const TContourPalette &pal = look.Palette;
  // Node (i, j) shows in [i/40, (i+1)/40] x [j/40, (j+1)/40]; node i has value 10 i / 39.
  struct Case {
    double x, y;
    QColor colour;
  } cases[] = {
      {0.5 / 40, 0.3, pal[1]},                                     // node 0: value 0
      {20.5 / 40, 0.1, PaletteColor(pal, 0, 10, 200.0 / 39)},     // node 20
      {38.5 / 40, 0.6, PaletteColor(pal, 0, 10, 380.0 / 39)},     // node 38
      {10.5 / 40, 0.9, QColor(128, 128, 128)},                    // infeasible: x2 > 0.75
  };
  for (const Case &k : cases) EXPECT_EQ(img.pixelColor(Px(chart, k.x, k.y)), k.colour) << k.x << "," << k.y;
  // The level 5 crosses x1 = 0.5 (grid index 19.5 of 39 steps): a vertical green line there.
  for (double y : {0.2, 0.5, 0.8}) EXPECT_TRUE(NearColour(img, Px(chart, 0.5, y), QColor(0, 255, 0))) << y;
  EXPECT_FALSE(NearColour(img, Px(chart, 0.3, 0.5), QColor(0, 255, 0), 3));
  // Layer 1 hidden: the colour map goes, the contours stay.
  look.ShowColourMap = false;
  DrawContourMap(chart, &bar, m.grid, m.setup, look);
  const QImage noMap = chart.ToImage();
  EXPECT_NE(noMap.pixelColor(Px(chart, 20.5 / 40, 0.1)), PaletteColor(pal, 0, 10, 200.0 / 39));
  EXPECT_TRUE(NearColour(noMap, Px(chart, 0.5, 0.5), QColor(0, 255, 0)));
}

TEST(ContourMap, TwentyConstraintLayersAllDraw) {
  Map m = PlaneMap(20);
  TContourMapLook look = DefaultContourMapLook(m.grid, m.setup, 5);
  for (std::size_t k = 1; k < look.Levels.size(); ++k) look.Levels[k][0].Level = 0.1 * (k % 9 + 0.5);
  TRChart chart;
  chart.resize(400, 300);
  DrawContourMap(chart, nullptr, m.grid, m.setup, look);
  std::vector<int> perLayer(30, 0);
  const TRChartModel &model = chart.Model();
  for (int i = 0; i < model.ItemCount(); ++i) ++perLayer.at(model.Item(i).layer);
  for (int layer = 2; layer <= 22; ++layer) EXPECT_GT(perLayer[layer], 0) << "layer " << layer;
  EXPECT_EQ(perLayer[23], 0);
}

TEST(ContourMap, ConstantFunctionGivesTheMessageAndNoMap) {
  Map m;
  m.setup = MakeSetup(Quadratic(2, 3.5, {0, 0}, {0, 0}, 0), 2, 0, 1);
  m.setup.PlotFunctions[0].DataIn = TDataMatrix{{0.25, 0.75}};
  TOptEngine ev;
  std::string msg;
  ASSERT_EQ(ComputeSurfaceGrid(m.setup, ev, m.grid, msg), TSelectStatus::Ok);
  TContourMapLook look = DefaultContourMapLook(m.grid, m.setup, 18);
  look.DataPoints = true;
  TRChart chart;
  chart.resize(400, 300);
  const TContourMapResult r = DrawContourMap(chart, nullptr, m.grid, m.setup, look);
  EXPECT_EQ(r.Message, "Функцията не зависи от зададените променливи.\nНейната стойност остава постоянна (=  3.5) "
                       "в зададения диапазон.");
  ASSERT_EQ(chart.Model().ItemCount(), 1) << "only the experimental point";
  EXPECT_EQ(chart.Model().Item(0).kind, TItemKind::Mark);
  EXPECT_DOUBLE_EQ(chart.Model().Item(0).x1, 0.25);
  // A model in coded units has its points decoded over its own coding limits, whatever the plot
  // shows: narrowed plot limits move nothing (they used to decode the points).
  m.setup.PlotFunctions[0].Coded = "1";
  m.setup.PlotFunctions[0].LVars = {0, 0, 0};
  m.setup.PlotFunctions[0].UVars = {0, 1, 1};
  DrawContourMap(chart, nullptr, m.grid, m.setup, look);
  EXPECT_DOUBLE_EQ(chart.Model().Item(0).x1, 0.625);
  EXPECT_DOUBLE_EQ(chart.Model().Item(0).y1, 0.875);
  m.setup.VarLower = {0, 0.5, 0.25};
  m.setup.VarUpper = {0, 0.9, 1};
  DrawContourMap(chart, nullptr, m.grid, m.setup, look);
  EXPECT_DOUBLE_EQ(chart.Model().Item(0).x1, 0.625);
  EXPECT_DOUBLE_EQ(chart.Model().Item(0).y1, 0.875);
  // No grid: nothing is drawn.
  EXPECT_FALSE(DrawContourMap(chart, nullptr, TSurfaceGrid{}, m.setup, look).Drawn);
}

// A run stopped half way: the nodes not reached have no value. The legend and the default levels
// span the values computed, and no contour runs along the edge of the part computed (with the
// nodes beyond it read as 0 every level crossed there, a band of lines).
TEST(ContourMap, StoppedRunDrawsOnlyThePartComputed) {
  Map m;
  m.setup = MakeSetup(Quadratic(2, 5, {5, 0}, {0, 0}, 0), 2, 0, 1);  // f = 5 + 5 x1
  TOptEngine ev;
  std::string msg;
  bool stop = false;
  int columns = 0;
  TGridRunHooks hooks;
  hooks.StopFlag = &stop;
  hooks.ProcessMessages = [&] {
    if (++columns == 21) stop = true;  // columns 0..19 computed: x1 up to 19/39
  };
  ASSERT_EQ(ComputeSurfaceGrid(m.setup, ev, m.grid, msg, hooks), TSelectStatus::Ok);
  ASSERT_TRUE(m.grid.Stopped);
  const TContourMapLook look = DefaultContourMapLook(m.grid, m.setup, 10);
  EXPECT_DOUBLE_EQ(look.Levels[0][0].Level, 5);
  EXPECT_NEAR(look.Levels[0][1].Level, 5 + 5 * 19.0 / 39 / 10, 1e-12);
  TRChart chart, bar;
  chart.resize(400, 300);
  bar.resize(60, 300);
  const TContourMapResult r = DrawContourMap(chart, &bar, m.grid, m.setup, look);
  ASSERT_TRUE(r.Contours);
  EXPECT_DOUBLE_EQ(r.ColourLow, 5);
  EXPECT_NEAR(r.ColourHigh, 5 + 5 * 19.0 / 39, 1e-12);
  // The plane's contours are the lines x1 = (level - 5) / 5, all left of the last computed
  // column (19/39, value 5 + 95/39, above every level), closed along the grid's border one step
  // outside the plotted square. Nothing runs along the edge of the computed part (between the
  // node columns 19 and 20) inside the square.
  const TRChartModel &model = chart.Model();
  int contourPoints = 0;
  for (int i = 0; i < model.ItemCount(); ++i) {
    const auto &item = model.Item(i);
    if (item.layer < 2 || (item.kind != TItemKind::DrawTo && item.kind != TItemKind::MoveTo)) continue;
    ++contourPoints;
    const bool onBorder = item.y1 < 0 || item.y1 > 1;
    if (!onBorder) {
      EXPECT_LT(item.x1, 19.0 / 39 - 1e-6) << "a contour point at (" << item.x1 << ", " << item.y1 << ")";
    }
    EXPECT_LE(item.x1, 19.0 / 39 + 1e-9);
  }
  EXPECT_GT(contourPoints, 0);
}
