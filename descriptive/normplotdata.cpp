#include "normplotdata.h"

#include "StatLib.h"
#include "histstat.h"

#include <cmath>

namespace {

// Groups by key (a subgroup column) or consecutively by GroupSize; the points are the group means.
void GroupValues(const TNormPlotInput &in, TNormPlotPoints &out) {
  std::vector<int> groupOf(in.Values.size());
  if (in.HasSubgroups) {
    for (size_t i = 0; i < in.Values.size(); ++i) {
      const double k = std::trunc(in.Keys[i]);
      groupOf[i] = k >= 1 && k <= 2147483647.0 ? static_cast<int>(k) : 0;
    }
  } else {
    MakeSubgroupIndex(static_cast<int>(in.Values.size()), in.GroupSize, groupOf);
  }
  GroupBySubgroup(in.Values, groupOf, out.Groups);
  out.TimeOrder.resize(out.Groups.size());
  for (size_t i = 0; i < out.Groups.size(); ++i) {
    out.TimeOrder[i] = MeanOf(out.Groups[i]);
    if (out.Groups[i].size() > 1) out.Grouped = true;
  }
}

}  // namespace

TNormPlotPoints PlaceNormPlotPoints(const TNormPlotInput &in) {
  TNormPlotPoints out;
  out.AxisNames[1] = in.ColumnName;
  out.AxisNames[2] = in.Choice;
  if (in.Values.empty()) return out;
  if (!in.HasSubgroups && in.GroupSize < 2) {
    // Each value is a group of its own (its key is its row number): the points are the values
    // in row order and no group needs drawing.
    out.TimeOrder = in.Values;
  } else {
    GroupValues(in, out);
  }
  const int n = static_cast<int>(out.TimeOrder.size());
  out.PointCount = n;
  out.Points.assign(static_cast<size_t>(n) + 1, TDataVector(3, 0.0));
  out.ObsNumbers.assign(static_cast<size_t>(n) + 1, 0);
  if (in.Choice == "пореден номер") {
    out.AxisNames[2] = out.AxisNames[1];
    out.AxisNames[1] = "пореден номер";
    for (int i = 1; i <= n; ++i) {
      out.Points[i][1] = i;
      out.Points[i][2] = out.TimeOrder[i - 1];
      out.ObsNumbers[i] = i;
    }
    return out;
  }
  TDataVector sorted = out.TimeOrder;
  TMaskVector pos;
  SortWithIndex(sorted, pos);
  const bool probability = in.Choice == "вероятност";
  if (probability) {
    out.AxisNames[2] = in.NormalScale ? "вероятност [%]" : "вероятност";
  } else {
    out.AxisNames[2] = out.AxisNames[1];
    out.AxisNames[1] = "нормално разпределение";
  }
  for (int i = 1; i <= n; ++i) {
    const double p = (i - 0.5) / n;
    const double q = static_cast<double>(NormalQuantile(p));
    out.ObsNumbers[i] = pos[i];
    if (probability) {
      out.Points[i][1] = sorted[i - 1];
      out.Points[i][2] = in.NormalScale ? q : p;
    } else {
      out.Points[i][1] = q;
      out.Points[i][2] = sorted[i - 1];
    }
  }
  return out;
}
