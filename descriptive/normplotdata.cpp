#include "normplotdata.h"

#include "StatLib.h"
#include "histstat.h"

#include <algorithm>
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

const std::vector<double> &NormalScores(int n) {
  // The scores of the last n asked for: a redraw (a level clicked, each step of the Box-Cox
  // search) keeps the count and reuses them.
  static std::vector<double> scores;
  static int cachedN = -1;
  if (n == cachedN) return scores;
  scores.assign(static_cast<size_t>(std::max(n, 0)) + 1, 0.0);
  cachedN = n;
  // The lower half from the quantile routine (no iteration), the upper half by symmetry.
  const int half = (n + 1) / 2;
  for (int i = 1; i <= half; ++i) scores[i] = static_cast<double>(NormalQuantile((i - 0.5L) / n));
  for (int i = half + 1; i <= n; ++i) scores[i] = -scores[n + 1 - i];
  return scores;
}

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
  out.Points.assign(3, TDataVector(static_cast<size_t>(n) + 1, 0.0));
  out.ObsNumbers.assign(static_cast<size_t>(n) + 1, 0);
  if (in.Choice == "пореден номер") {
    out.AxisNames[2] = out.AxisNames[1];
    out.AxisNames[1] = "пореден номер";
    for (int i = 1; i <= n; ++i) {
      out.Points[1][i] = i;
      out.Points[2][i] = out.TimeOrder[i - 1];
      out.ObsNumbers[i] = i;
    }
    return out;
  }
  TDataVector sorted = out.TimeOrder;
  TMaskVector pos;
  SortWithIndex(sorted, pos);
  const bool probability = in.Choice == "вероятност";
  const std::vector<double> &scores = NormalScores(n);
  if (probability) {
    out.AxisNames[2] = in.NormalScale ? "вероятност [%]" : "вероятност";
  } else {
    out.AxisNames[2] = out.AxisNames[1];
    out.AxisNames[1] = "нормално разпределение";
  }
  for (int i = 1; i <= n; ++i) {
    const double p = (i - 0.5) / n;
    const double q = scores[i];
    out.ObsNumbers[i] = pos[i];
    if (probability) {
      out.Points[1][i] = sorted[i - 1];
      out.Points[2][i] = in.NormalScale ? q : p;
    } else {
      out.Points[1][i] = q;
      out.Points[2][i] = sorted[i - 1];
    }
  }
  return out;
}
