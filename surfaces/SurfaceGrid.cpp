#include "SurfaceGrid.h"

#include <algorithm>
#include <cmath>

namespace {


bool IsChecked(const TSurfaceSetup &s, int var) {
  return var >= 1 && var - 1 < static_cast<int>(s.Checked.size()) && s.Checked[var - 1];
}

bool IsMixtureComponent(const TSurfaceSetup &s, int var) {
  return !s.PlotFunctions.empty() && ValueOr(s.PlotFunctions[0].MixtureFlags, var) == 1;
}

const TDataVector &Levels(const TSurfaceSetup &s, int var) {
  static const TDataVector none;
  return var >= 1 && var - 1 < static_cast<int>(s.VarLevels.size()) ? s.VarLevels[var - 1] : none;
}

bool Continuous(const TSurfaceSetup &s, int var) {
  const bool asContinuous = var >= 1 && var - 1 < static_cast<int>(s.PlotAsContinuous.size()) &&
                            s.PlotAsContinuous[var - 1];
  return Levels(s, var).empty() || asContinuous;
}

double MixtureTotal(const TSurfaceSetup &s) { return s.PlotFunctions.empty() ? 0 : s.PlotFunctions[0].Mixture; }

// Nominal sum of the unchecked mixture components.
double FixedMixtureSum(const TSurfaceSetup &s) {
  double sn = 0;
  for (int k = 1; k <= s.VarCount(); ++k)
    if (!IsChecked(s, k) && IsMixtureComponent(s, k)) sn += ValueOr(s.VarNominal, k);
  return sn;
}

// The feasible corners of the mixture region: column minima and maxima (index variable - 1) of
// the kept corner points. Without a kept corner the bounds themselves stand in.
void MixtureCorners(const TSurfaceSetup &s, int xVar, int yVar, TDataVector &low, TDataVector &high) {
  const int n = s.VarCount();
  std::vector<int> checked;
  for (int k = 1; k <= n; ++k)
    if (IsChecked(s, k)) checked.push_back(k);
  low.assign(n, 1e34);
  high.assign(n, -1e34);
  bool any = false;
  const double total = MixtureTotal(s);
  for (int c : checked) {
    int o[2], m = 0;
    for (int k : checked)
      if (k != c && m < 2) o[m++] = k;
    if (m < 2) continue;
    for (int corner = 0; corner < 4; ++corner) {
      TDataVector p(n, 0.0);
      for (int k = 1; k <= n; ++k)
        if (!IsChecked(s, k) && IsMixtureComponent(s, k)) p[k - 1] = ValueOr(s.VarNominal, k);
      // (lower, lower), (lower, upper), (upper, lower), (upper, upper): the coded corners decoded
      // over each component's bounds, the first coordinate for the component first in order.
      const double c0 = (corner & 2) ? 1 : -1, c1 = (corner & 1) ? 1 : -1;
      p[o[0] - 1] = DecodeValue(c0, ValueOr(s.VarLower, o[0]), ValueOr(s.VarUpper, o[0]));
      p[o[1] - 1] = DecodeValue(c1, ValueOr(s.VarLower, o[1]), ValueOr(s.VarUpper, o[1]));
      double others = 0;
      for (int k = 1; k <= n; ++k)
        if (k != c) others += p[k - 1];
      p[c - 1] = total - others;
      const bool keep = p[c - 1] >= 0 && p[xVar - 1] >= ValueOr(s.VarLower, xVar) &&
                        p[yVar - 1] >= ValueOr(s.VarLower, yVar) &&
                        p[s.DependentVar - 1] >= ValueOr(s.VarLower, s.DependentVar);
      if (!keep) continue;
      any = true;
      for (int k = 0; k < n; ++k) {
        low[k] = std::min(low[k], p[k]);
        high[k] = std::max(high[k], p[k]);
      }
    }
  }
  if (!any)
    for (int k = 1; k <= n; ++k) {
      low[k - 1] = ValueOr(s.VarLower, k);
      high[k - 1] = ValueOr(s.VarUpper, k);
    }
}

} // namespace

int TSurfaceSetup::VarCount() const {
  if (PlotFunctions.empty()) return 0;
  const Tinput_structure &f = PlotFunctions[0];
  return f.NVars > 0 ? f.NVars : 0;
}

TSelectStatus SelectPlotVariables(const TSurfaceSetup &s, int &xVar, int &yVar, std::string &message) {
  message.clear();
  const int n = s.VarCount();
  if (n < 2) return TSelectStatus::NotPlottable;
  int checkedCount = 0;
  for (int k = 1; k <= n; ++k) checkedCount += IsChecked(s, k);
  if (!s.MixtureMode) {
    if (checkedCount < 2) {
      message = "Моля изберете 2 променливи по които да се извърши изчертаването.";
      return TSelectStatus::Refused;
    }
    int found = 0;
    for (int k = 1; k <= n && found < 2; ++k)
      if (IsChecked(s, k)) (found++ == 0 ? xVar : yVar) = k;
    return TSelectStatus::Ok;
  }
  double sl = 0, su = 0;
  for (int k = 1; k <= n; ++k)
    if (IsChecked(s, k)) {
      sl += ValueOr(s.VarLower, k);
      su += ValueOr(s.VarUpper, k);
    }
  const double sn = FixedMixtureSum(s);
  if (checkedCount != 3) {
    message = "Моля изберете 3 променливи по които да се извърши изчертаването.";
    return TSelectStatus::Refused;
  }
  if (!IsChecked(s, s.DependentVar)) {
    message = "Една от избраните променливи трбява да е означена като \"трета-зависима\".";
    return TSelectStatus::Refused;
  }
  const double d = MixtureTotal(s) - sn;
  if (d < sl || d > su) {
    message = "Неподходящо избрани граници на порменливите и/или номинални стойности на константите";
    return TSelectStatus::Refused;
  }
  int found = 0;
  for (int k = 1; k <= n && found < 2; ++k)
    if (IsChecked(s, k) && k != s.DependentVar) (found++ == 0 ? xVar : yVar) = k;
  return TSelectStatus::Ok;
}

namespace {

int AxisNode(double v, double low, double high, int nodes, const TDataVector &levels) {
  if (!levels.empty()) {
    // Levels need not ascend: the nearest one, the first of equally near ones.
    int best = 0;
    for (int i = 1; i < static_cast<int>(levels.size()); ++i)
      if (std::abs(levels[i] - v) < std::abs(levels[best] - v)) best = i;
    return best;
  }
  if (nodes < 1) return -1;
  const int i = nodes > 1 && high != low ? static_cast<int>(std::lround((v - low) * (nodes - 1) / (high - low))) : 0;
  return std::clamp(i, 0, nodes - 1);
}

} // namespace

std::string SurfaceGridFailure(const TSurfaceGrid &g, const std::string &name) {
  if (g.Stopped || g.Evaluated == 0 || g.Failed < g.Evaluated) return std::string();
  return "Функцията " + name + " не може да бъде изчислена в нито един възел на мрежата" +
         (g.FirstFailure.empty() ? std::string() : ": " + g.FirstFailure);
}

int GridNodeX(const TSurfaceGrid &g, double v) {
  if (g.Empty()) return -1;
  return std::min(AxisNode(v, g.Xlo, g.Xhi, g.G, g.XLevels), g.nx);
}

int GridNodeY(const TSurfaceGrid &g, double v) {
  if (g.Empty()) return -1;
  return std::min(AxisNode(v, g.Ylo, g.Yhi, g.H, g.YLevels), g.ny);
}

double NaturalDataValue(const Tinput_structure &model, int var, double v) {
  if (model.Coded != "1") return v;
  const double lo = ValueOr(model.LVars, var, MissingValue), hi = ValueOr(model.UVars, var, MissingValue);
  if (IsMissing(lo) || IsMissing(hi) || IsMissing(v)) return v;
  return DecodeValue(v, lo, hi);
}

void GridValueRange(const TDataMatrix &m, int rows, int cols, double &minimum, double &maximum) {
  minimum = 1e34;
  maximum = -1e34;
  for (int i = 0; i < rows && i < static_cast<int>(m.size()); ++i)
    for (int j = 0; j < cols && j < static_cast<int>(m[i].size()); ++j) {
      const double v = m[i][j];
      if (IsMissing(v)) continue;
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
    }
}

TSelectStatus ComputeSurfaceGrid(const TSurfaceSetup &s, TOptEngine &ev, TSurfaceGrid &out,
                                 std::string &message, const TGridRunHooks &hooks) {
  int xVar = 0, yVar = 0;
  const TSelectStatus status = SelectPlotVariables(s, xVar, yVar, message);
  if (status == TSelectStatus::NotPlottable) return status;
  if (status == TSelectStatus::Refused) {
    out.Feasible.clear();
    return status;
  }
  const int n = s.VarCount();
  TSurfaceGrid g;
  g.XVar = xVar;
  g.YVar = yVar;
  g.XContinuous = Continuous(s, xVar);
  g.YContinuous = Continuous(s, yVar);
  g.G = s.GridX;
  g.H = s.GridY;
  g.nx = g.XContinuous ? g.G + 9 : static_cast<int>(Levels(s, xVar).size()) - 1;
  g.ny = g.YContinuous ? g.H + 9 : static_cast<int>(Levels(s, yVar).size()) - 1;
  g.SN = s.MixtureMode ? FixedMixtureSum(s) : 0;
  if (s.MixtureMode) MixtureCorners(s, xVar, yVar, g.MixLow, g.MixHigh);

  const int rows = g.nx + 1, cols = g.ny + 1;
  const int models = static_cast<int>(1 + s.ConstraintModels.size());
  // A node not reached (the run was stopped before it) has no value.
  g.ResultMatrices.assign(models, TDataMatrix(rows, TDataVector(cols, MissingValue)));
  g.XValues.assign(rows, TDataVector(cols, 0.0));
  g.YValues.assign(rows, TDataVector(cols, 0.0));
  if (!g.XContinuous) g.XLevels = Levels(s, xVar);
  if (!g.YContinuous) g.YLevels = Levels(s, yVar);
  g.Feasible.assign(rows, TBoolVector(cols, 0));

  if (s.MixtureMode) {
    g.Xlo = std::max(ValueOr(s.VarLower, xVar), g.MixLow[xVar - 1]);
    g.Xhi = std::min(ValueOr(s.VarUpper, xVar), g.MixHigh[xVar - 1]);
    g.Ylo = std::max(ValueOr(s.VarLower, yVar), g.MixLow[yVar - 1]);
    g.Yhi = std::min(ValueOr(s.VarUpper, yVar), g.MixHigh[yVar - 1]);
  } else {
    g.Xlo = ValueOr(s.VarLower, xVar);
    g.Xhi = ValueOr(s.VarUpper, xVar);
    g.Ylo = ValueOr(s.VarLower, yVar);
    g.Yhi = ValueOr(s.VarUpper, yVar);
  }
  const double dX = g.G > 1 ? (g.Xhi - g.Xlo) / (g.G - 1) : 0;
  const double dY = g.H > 1 ? (g.Yhi - g.Ylo) / (g.H - 1) : 0;

  // The evaluator: fresh copies of the models, stop flags cleared.
  ev.ObjectiveModels.assign(1, s.PlotFunctions[0]);
  ev.ConstraintModels = s.ConstraintModels;
  ev.AllModels = s.OtherModels;
  ev.Stop = false;
  if (ev.MainStop) *ev.MainStop = false;
  // A script that runs long lets the caller's pump run, and the stop flag reaches it there. The
  // evaluator's own pump comes back when the run is over.
  struct PumpOfRun {
    TOptEngine &ev;
    std::function<void()> saved;
    ~PumpOfRun() { ev.ProcessMessages = std::move(saved); }
  } pumpOfRun{ev, ev.ProcessMessages};
  ev.ProcessMessages = [&ev, &hooks] {
    if (hooks.ProcessMessages) hooks.ProcessMessages();
    if (hooks.StopFlag && *hooks.StopFlag) ev.Stop = true;
  };
  // The script vectors: ox_VARS one entry per variable, ox_RESULT one per model, all 0.
  if (ev.Host) {
    ev.Host->Vars.assign(n, 0.0);
    ev.Host->Result.assign(models, 0.0);
  }
  // The evaluated point: every variable at its nominal value, the plotted ones set per node.
  // The models read only the point's values, so the records carry nothing else.
  TOptStruct point;
  point.nvars = n;
  point.ObjectiveCount = 1;
  point.ConstraintCount = static_cast<int>(s.ConstraintModels.size());
  point.vars.assign(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) point.vars[k] = ValueOr(s.VarNominal, k);
  point.ConstraintValues.assign(point.ConstraintCount, MissingValue);
  point.ConstraintMargins.assign(point.ConstraintCount, 0.0);
  point.CallerTag = "cont3d";

  const double total = MixtureTotal(s);
  const double depLow = s.MixtureMode ? ValueOr(s.VarLower, s.DependentVar) : 0;
  const double depHigh = s.MixtureMode ? ValueOr(s.VarUpper, s.DependentVar) : 0;
  // One record per node of a column, made once and reused column after column.
  std::vector<TOptStruct> column(cols, point);
  std::vector<int> columnNode(cols, 0);
  if (hooks.Progress) hooks.Progress(0, rows);

  for (int i = 0; i < rows; ++i) {
    if (hooks.Progress) hooks.Progress(i, rows);
    if (hooks.ProcessMessages) hooks.ProcessMessages();
    const double x = g.XContinuous ? g.Xlo + i * dX : Levels(s, xVar)[i];
    int count = 0;
    for (int j = 0; j < cols; ++j) {
      if (hooks.StopFlag && *hooks.StopFlag) {
        g.Stopped = true;
        break;
      }
      const double y = g.YContinuous ? g.Ylo + j * dY : Levels(s, yVar)[j];
      TDataVector &vars = column[count].vars;
      if (s.MixtureMode) {
        const double dep = total - x - y - g.SN;
        g.XValues[i][j] = x;
        g.YValues[i][j] = y;
        g.ResultMatrices[0][i][j] = MissingValue;
        if (dep < depLow || dep > depHigh) continue;
        vars[s.DependentVar] = std::clamp(dep, depLow, depHigh);
      }
      vars[xVar] = x;
      vars[yVar] = y;
      columnNode[count++] = j;
    }
    // The column's nodes are evaluated as one population.
    if (count > 0) ev.EvaluatePopulation(column, count - 1);
    // Stopped while a node's script ran: that node and the rest have no value.
    if (ev.Stop) g.Stopped = true;
    for (int p = 0; p < count; ++p) {
      const int j = columnNode[p];
      const TOptStruct &r = column[p];
      const double v = r.ObjectiveValues.empty() ? MissingValue : r.ObjectiveValues[0];
      bool feasible = true;
      g.ResultMatrices[0][i][j] = v;
      ++g.Evaluated;
      if (!IsMissing(v)) {
        g.MaxValue = std::max(g.MaxValue, v);
        g.MinValue = std::min(g.MinValue, v);
      } else if (g.Failed++ == 0) {
        g.FirstFailure = ev.PointFailure(p);
      }
      for (int k = 0; k < point.ConstraintCount; ++k) {
        if (k < static_cast<int>(r.ConstraintMargins.size()) && r.ConstraintMargins[k] < 0) feasible = false;
        g.ResultMatrices[k + 1][i][j] = k < static_cast<int>(r.ConstraintValues.size()) ? r.ConstraintValues[k] : MissingValue;
      }
      g.Feasible[i][j] = feasible;
    }
    if (g.Stopped) break;
  }
  if (hooks.Progress) hooks.Progress(rows, rows);
  out = std::move(g);
  return TSelectStatus::Ok;
}
