// Response surfaces: the grid of a 5-variable quadratic model on 400 x 400 nodes, the contour map
// of that grid, and the 3-D surface of 200 x 200 cells redrawn after a turn.
#include "benchgui.h"

#include "ContourMap.h"
#include "Plot3D.h"
#include "RChart.h"
#include "SurfaceGrid.h"
#include "UContourTrace.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Full quadratic of 5 variables in natural units: intercept, 5 linear, 5 square and 10
// two-factor terms (21 coefficients).
Tinput_structure FullQuadratic5() {
  Tinput_structure m;
  m.ModelType = "regression";
  m.NVars = 5;
  m.Coded = "2";
  m.ModelName = "y";
  m.Terms.assign(2, TMaskVector(7, 0));
  m.Coefficients = {0, 3.0};
  for (int a = 1; a <= 5; ++a)
    for (int b = 0; b <= 5; ++b) {
      if (b != 0 && b < a) continue;
      TMaskVector t(7, 0);
      t[1] = a;
      t[2] = b;
      m.Terms.push_back(t);
      m.Coefficients.push_back(0.3 * a - 0.2 * b + (a == b ? -1.0 : 0.15));
    }
  return m;
}

TSurfaceSetup Setup400() {
  TSurfaceSetup s;
  s.PlotFunctions = {FullQuadratic5()};
  s.VarNominal.assign(6, 0.0);
  s.VarLower.assign(6, -1.0);
  s.VarUpper.assign(6, 1.0);
  s.VarLevels.assign(5, TDataVector{});
  s.PlotAsContinuous.assign(5, 0);
  s.VarNames = {"", "x1", "x2", "x3", "x4", "x5"};
  s.Checked = {1, 1, 0, 0, 0};
  s.GridX = s.GridY = 390;  // 400 nodes per axis with the 10 extra ones
  return s;
}

void BM_SurfaceGrid400(benchmark::State &state) {
  const TSurfaceSetup s = Setup400();
  TOptEngine ev;
  TSurfaceGrid g;
  std::string msg;
  for (auto _ : state) {
    ComputeSurfaceGrid(s, ev, g, msg);
    benchmark::DoNotOptimize(g.MaxValue);
  }
  state.counters["nodes"] = double(g.ResultMatrices[0].size() * g.ResultMatrices[0][0].size());
}
BENCHMARK(BM_SurfaceGrid400)->Unit(benchmark::kMillisecond);

// The grid, its six functions (the plotted one and five constraint models) and their looks.
struct TMapBench {
  TSurfaceSetup setup = Setup400();
  TSurfaceGrid grid;
  TContourMapLook look;
  TMapBench() {
    // Five constraint models: scaled copies of the quadratic.
    for (int k = 0; k < 5; ++k) {
      Tinput_structure c = FullQuadratic5();
      c.ModelName = "c" + std::to_string(k + 1);
      for (double &b : c.Coefficients) b *= (k + 1) * 0.3;
      setup.ConstraintModels.push_back(c);
    }
    TOptEngine ev;
    std::string msg;
    ComputeSurfaceGrid(setup, ev, grid, msg);
    look = DefaultContourMapLook(grid, setup, 20);
    // Every constraint layer gets 20 levels as well, so all 6 functions draw 20 contours each.
    for (std::size_t k = 1; k < look.Levels.size(); ++k) look.Levels[k] = look.Levels[0];
    for (std::size_t k = 1; k < look.Functions.size(); ++k) look.Functions[k].Colour = Qt::red;
  }
  // Draws the map and paints its picture (the map is drawn once its picture is painted).
  void Draw(ox::chart::TRChart &chart, ox::chart::TRChart &bar) const {
    DrawContourMap(chart, &bar, grid, setup, look);
    const QImage img = chart.ToImage();
    benchmark::DoNotOptimize(img.constBits());
  }
};

// A redraw in the same window (the chart keeps its item storage).
void BM_ContourMap400(benchmark::State &state) {
  const TMapBench b;
  ox::chart::TRChart chart, bar;
  chart.resize(900, 700);
  bar.resize(60, 700);
  for (auto _ : state) b.Draw(chart, bar);
  state.counters["items"] = chart.Model().ItemCount();
}
BENCHMARK(BM_ContourMap400)->Unit(benchmark::kMillisecond);

// The first drawing in a new 2-D window.
void BM_ContourMap400FirstDrawing(benchmark::State &state) {
  const TMapBench b;
  for (auto _ : state) {
    ox::chart::TRChart chart, bar;
    chart.resize(900, 700);
    bar.resize(60, 700);
    b.Draw(chart, bar);
  }
}
BENCHMARK(BM_ContourMap400FirstDrawing)->Unit(benchmark::kMillisecond);

void BM_Surface200Rotated(benchmark::State &state) {
  ox::chart::TPlot3DModel m;
  m.SetGridSize(201, 201);
  for (int i = 0; i < 201; ++i)
    for (int j = 0; j < 201; ++j) {
      const double x = (i - 100) / 50.0, y = (j - 100) / 50.0;
      m.SetNode(i, j, std::sin(x) * std::cos(y));
    }
  m.View.RangeZLow = -1;
  m.View.RangeZHigh = 1;
  m.ResetView(QSize(800, 800));
  m.MeshVisible = true;
  QImage img(800, 800, QImage::Format_RGB32);
  double angle = 0;
  for (auto _ : state) {
    angle += 7;
    m.View.AngleZ = ox::chart::TView3D::NormalizeAngle(135 + angle);
    QPainter p(&img);
    m.Render(p, img.size());
  }
}
BENCHMARK(BM_Surface200Rotated)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
