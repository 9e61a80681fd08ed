#pragma once
// The places a model column is evaluated in, as the user reaches them from a data window: the grid
// function MODEL in a cell, the optimisation window's evaluation of a point file, and the
// response-surface window's contour map.
#include "shell_fixture.h"

#include "contplots3d.h"
#include "dataformunit.h"
#include "modelhandoff.h"
#include "optwindow.h"

#include <cmath>
#include <string>
#include <vector>

class ModelPlaces : public DataTabTest {
protected:
  // Grid columns of the cell MODEL is computed in and of the points of a point file.
  static constexpr int kModelCell = 90, kPointColumn = 91;

  oxgrid::GridData &Grid() { return d->Table().Odata; }
  void Room() {
    if (Grid().ColCount() > kPointColumn + 4) return;
    Grid().SetColCount(kPointColumn + 5);
    d->Table().GrowDescriptors();
    d->Table().SetFixedText();
  }
  // A model column of the lines given (the first names it), inserted as a hand-off inserts one.
  int Column(const std::vector<std::string> &lines) {
    Room();
    return ox::SaveToTable(d->Table(), lines);
  }
  // The model handed to the data windows (the queue's one model) made a column; 0 when none came.
  int HandedOn() {
    const auto pending = ox::TModelHandoffQueue::Instance().TakeAll();
    EXPECT_EQ(pending.size(), 1u) << messages.join(QStringLiteral(" / ")).toStdString();
    return pending.size() == 1 ? Column(pending[0]) : 0;
  }
  std::string Letter(int col) { return Grid().Cell(col, 0); }
  // MODEL of column col at point (natural units), as a cell of the table computes it.
  double Model(int col, const std::vector<double> &point) {
    Room();
    std::string formula = "=MODEL(\"" + Letter(col) + "\"";
    for (double x : point) formula += ";" + FloatToStrExact(x);
    Grid().SetCell(kModelCell, 2, formula + ")");
    d->Table().Engine().Recalculate();
    const oxgrid::Value v = d->Table().Engine().CellValue(kModelCell, 2);
    EXPECT_TRUE(v.IsNumber()) << Letter(col) << " " << (v.IsError() ? oxgrid::ErrorText(v.error) : v.text) << " "
                              << messages.join(QStringLiteral(" / ")).toStdString();
    Grid().SetCell(kModelCell, 2, "");
    return v.IsNumber() ? v.num : std::nan("");
  }
  // The response-surface window's contour map of column col (its launch answered with answers).
  TContPlots3d *Surface(int col) {
    d->SelectColumnsHook = [col](const std::string &, const ox::TDataTable &, std::vector<int> &a, std::vector<int> &b,
                                 std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {col}, b = {}, c = {};
      na = 1, nb = 0, nc = 0;
    };
    auto *w = qobject_cast<TContPlots3d *>(d->SurfaceLaunch(QStringLiteral("ContourButton")));
    if (w) {
      w->resize(1200, 800);
      EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
      w->FormActivate();
    }
    return w;
  }
  // The point of node (i, j) of a window's map (its first two variables; the others nominal).
  static std::vector<double> Node(const TContPlots3d &w, int i, int j) {
    const TSurfaceGrid &g = w.Grid;
    std::vector<double> p(w.VarNominal.begin() + 1, w.VarNominal.end());
    p[static_cast<size_t>(g.XVar - 1)] = g.Xlo + i * (g.Xhi - g.Xlo) / (g.G - 1);
    p[static_cast<size_t>(g.YVar - 1)] = g.Ylo + j * (g.Yhi - g.Ylo) / (g.H - 1);
    return p;
  }
  static double NodeValue(const TContPlots3d &w, int i, int j) {
    return w.Grid.ResultMatrices.at(0).at(static_cast<size_t>(i)).at(static_cast<size_t>(j));
  }
  // The optimisation window opened on column col with the points as its point file (user's points,
  // evaluated at its activation): its objective at each point; the window in *window when asked.
  std::vector<double> Optimised(int col, const std::vector<std::vector<double>> &points, TOptimization **window = nullptr) {
    Room();
    const size_t n = points.empty() ? 0 : points[0].size();
    for (size_t p = 0; p < points.size(); ++p)
      for (size_t k = 0; k < n; ++k) Grid().SetCell(kPointColumn + static_cast<int>(k), static_cast<int>(p) + 2, FloatToStrExact(points[p][k]));
    d->Table().RefreshUsedRange();
    d->SelectColumnsHook = [col, n](const std::string &, const ox::TDataTable &, std::vector<int> &a,
                                    std::vector<int> &b, std::vector<int> &c, int &na, int &nb, int &nc) {
      a = {col}, b.clear(), c = {};
      for (size_t k = 0; k < n; ++k) b.push_back(kPointColumn + static_cast<int>(k));
      na = 1, nb = static_cast<int>(n), nc = 0;
    };
    auto *o = qobject_cast<TOptimization *>(d->OptimButtonClick());
    if (window) *window = o;
    std::vector<double> values;
    EXPECT_NE(o, nullptr) << messages.join(QStringLiteral(" / ")).toStdString();
    if (!o) return values;
    EXPECT_TRUE(WaitUntil([&] { return !main->TimerMenuUpdate->isActive(); }));
    o->FormActivate();
    o->Office97Button1Click();
    EXPECT_EQ(o->UserFileJob.ObjectiveHistory.size(), points.size()) << messages.join(QStringLiteral(" / ")).toStdString();
    for (const TDataVector &row : o->UserFileJob.ObjectiveHistory) values.push_back(row.empty() ? std::nan("") : row[0]);
    for (size_t p = 0; p < points.size(); ++p)
      for (size_t k = 0; k < n; ++k) Grid().SetCell(kPointColumn + static_cast<int>(k), static_cast<int>(p) + 2, "");
    d->Table().RefreshUsedRange();
    return values;
  }
};
