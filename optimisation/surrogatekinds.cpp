/*
 * Supplies the functions that evaluate surrogate and design-criterion models and enters them in an
 * engine's table under their kind names. Each handler has the same signature and picks what it
 * needs: the model, the other models, the point x, or the coded point c. The handlers defined here
 * hold no state between calls; inputs they check and find unusable yield a fixed number instead of
 * an exception. Points are 1-based, with the variables starting at index 1, while the bounds and
 * query vectors built here are 0-based.
 */
#include "surrogatekinds.h"

#include "CurveFit.h"
#include "DesignCriteria.h"
#include "Optimization.h"
#include "kriging.h"
#include "noisemodels.h"
#include "rbf.h"
#include "workbookmodel.h"

#include <algorithm>
#include <exception>

namespace {

using Handler = TOptEngine::ModelKindHandler;

// The lambda captures kind by value because the handler outlives this call; a reference would
// dangle once the factory returns.
Handler Kriging(int kind) {
  return [kind](TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &,
                const TDataVector &c) { return PredictKrigingModel(m, c, kind); };
}

Handler Rbf(int kind) {
  return [kind](TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &,
                const TDataVector &c) { return PredictRbfModel(m, c, kind); };
}

// Works on x, not the coded point, and gives the same finite number for absent data and for a
// standard exception, so a caller cannot tell the two apart.
double Clf(TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &x,
           const TDataVector &) {
  try {
    if (!m.DataIn || !m.Response) return 1234567890.0;
    return KrigingConcentratedLikelihood(*m.DataIn, *m.Response, x);
  } catch (const std::exception &) {
    return 1234567890.0;
  }
}

double Noise(TOptEngine &e, Tinput_structure &m, const std::vector<Tinput_structure> &models, const TDataVector &x,
             const TDataVector &) {
  return EvaluateNoiseModel(e, m, models, x);
}

double Kohonen(TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &,
               const TDataVector &c) {
  // The emptiness test must come before row 0 is read for the variable count, and equal sizes
  // guarantee one target per data row.
  if (!m.DataIn || !m.Response || m.DataIn->empty() || m.Response->size() != m.DataIn->size()) return MissingValue;
  const Matrix data = Matrix::FromDataMatrix(*m.DataIn);
  TDataVector targets;
  targets.reserve(m.Response->size());
  // An empty response row still adds an entry, which keeps targets aligned with the data rows by
  // index.
  for (const auto &row : *m.Response) targets.push_back(row.empty() ? MissingValue : row[0]);
  const size_t n = (*m.DataIn)[0].size();
  if (c.size() < n + 1) return MissingValue;
  // Skips the unused slot 0: with n = 2, c needs at least 3 entries and the query is c[1], c[2].
  const TDataVector query(c.begin() + 1, c.begin() + 1 + static_cast<long>(n));
  double estimate = MissingValue, meanDist = 0;
  KnnEstimate(data, targets, m.Neighbours, 0, m.Smooth, query, estimate, meanDist);
  return estimate;
}

// The determinant of the design with x appended, both coded by the model's bounds (the region the
// point is searched in; TVariableCoding): its floor and ridge then work at unit scale whatever the
// units of the variables. A variable without usable bounds keeps its units.
double Dopt(TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &x,
            const TDataVector &) {
  if (!m.DataIn) return MissingValue;
  try {
    // A negative NVars is clamped first, since casting it directly would give a huge size.
    const size_t n = static_cast<size_t>(std::max(m.NVars, 0));
    TDataVector lower(n, MissingValue), upper(n, MissingValue);
    for (size_t k = 1; k <= n; ++k) {
      // LVars[1] goes to lower[0]; a bounds list that is too short leaves MissingValue in the
      // remaining places.
      if (k < m.LVars.size()) lower[k - 1] = m.LVars[k];
      if (k < m.UVars.size()) upper[k - 1] = m.UVars[k];
    }
    const TVariableCoding coding = TVariableCoding::FromRanges(lower, upper, m.Terms);
    TDataMatrix design;
    design.reserve(m.DataIn->size());
    for (const TDataVector &run : *m.DataIn) design.push_back(coding.Code(run));
    TDataVector point = x;
    // Slot 0 and entries beyond n stay as in x. The point must use the same coding as the design
    // rows, or the appended run would be on another scale.
    for (size_t k = 1; k <= n && k < point.size(); ++k) point[k] = coding.Code(k - 1, x[k]);
    return InformationDeterminant(Matrix::FromDataMatrix(design), m.Terms, point);
  } catch (const std::exception &) {
    return MissingValue;
  }
}

// The prediction variance at the point in the model's own coding (c), which is the coding of the
// inverse information matrix it carries.
double DoptRecursive(TOptEngine &, Tinput_structure &m, const std::vector<Tinput_structure> &, const TDataVector &,
                     const TDataVector &c) {
  if (!m.FitMatrix) return MissingValue;
  try {
    return PredictionVariance(Matrix::FromDataMatrix(*m.FitMatrix), m.Terms, c);
  } catch (const std::exception &) {
    return MissingValue;
  }
}

}  // namespace

void RegisterSurrogateKinds(TOptEngine &e) {
  // Every handler here only reads the model: no copy per evaluation.
  const char *suffix[] = {"", "_mse", "_ei"};
  // The index selects both the suffix and the number given to the predictor, so 1 registers
  // "kriging_mse" with kind 1. Reordering the suffixes would change what each name computes.
  for (int kind = 0; kind < 3; ++kind) {
    e.RegisterModelKind(std::string("kriging") + suffix[kind], Kriging(kind), false);
    e.RegisterModelKind(std::string("rbf") + suffix[kind], Rbf(kind), false);
    // The kernel name is only part of the key: the handler receives kind and the model, never this
    // string.
    for (const char *kernel : {"linear", "cubic", "thinplate", "gaussian", "multiquadratic", "invmultiquadratic"})
      e.RegisterModelKind(std::string("rbf_") + kernel + suffix[kind], Rbf(kind), false);
  }
  e.RegisterModelKind("kriging_clf", Clf, false);
  // Three names share one handler, which is not told the name it was called under.
  for (const char *kind : {"mean", "stdev", "variance"}) e.RegisterModelKind(kind, Noise, false);
  e.RegisterModelKind("kohonen", Kohonen, false);
  e.RegisterModelKind("dopt", Dopt, false);
  e.RegisterModelKind("doptrecursive", DoptRecursive, false);
  e.RegisterModelKind("excel", EvaluateWorkbookKind, false);
}
