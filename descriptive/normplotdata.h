#pragma once
// The points of the normal-plot and time-series window, GUI-free: grouping of the kept values,
// plotting positions and the axis names, as the window hands them to DrawNormalPlot.
//
// Values arrive in row order with a group key each (the subgroup number, or the row number when
// there is no subgroup column). With a subgroup column or a group size below 2 each value's group
// is Trunc(key) (groups below 1 hold nothing); otherwise the values form consecutive groups of
// GroupSize in row order, the last one holding the rest. A point is the mean of its group, the
// groups ascending by number. Unless the choice is "пореден номер" the points are sorted
// ascending (equal values keep their order) and placed with p(i) = (i - 0.5)/n:
//   "вероятност": x = the i-th smallest value, y = NormalQuantile(p(i)) on the normal scale, else
//                 p(i); the y title "вероятност [%]" or "вероятност";
//   "нормално разпределение": x = NormalQuantile(p(i)), y = the i-th smallest value; the titles
//                 "нормално разпределение" and the column's name;
//   "пореден номер": x = i, y = point i in group order; the titles "пореден номер" and the
//                 column's name.

#include "oxmat.h"

#include <string>
#include <vector>

struct TNormPlotInput {
  std::vector<double> Values;  // kept values in row order (no missing value)
  std::vector<double> Keys;    // their group keys
  bool HasSubgroups = false;
  int GroupSize = 0;           // consecutive grouping when >= 2 and there is no subgroup column
  std::string Choice;          // "вероятност", "нормално разпределение" or "пореден номер"
  bool NormalScale = true;
  std::string ColumnName;
};

struct TNormPlotPoints {
  int PointCount = 0;
  TDataMatrix Points;          // row 1 the x, row 2 the y of points 1..PointCount (index 0 and row 0 unused)
  TDataVector TimeOrder;       // point values in group order, before sorting
  TDataMatrix Groups;          // one row per group, its values in row order
  std::vector<int> ObsNumbers; // [i] (1-based): position before sorting of plotted point i
  std::vector<std::string> AxisNames = std::vector<std::string>(3);  // [1] x, [2] y
  bool Grouped = false;        // some group holds more than one value
};

TNormPlotPoints PlaceNormPlotPoints(const TNormPlotInput &in);

// NormalQuantile((i - 0.5)/n) at index i = 1..n (index 0 unused), the upper half by symmetry; the
// scores of the last n are kept for the next call. User-interface thread only.
const std::vector<double> &NormalScores(int n);
