#include "rbf.h"

#include "densesolve.h"
#include "kriging.h"
#include "rbfkernel.h"
#include "SysUtils.h"

#include <libalglib/linalg.h>
#include <libalglib/solvers.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <random>

namespace {

bool Bad(double v) { return IsMissing(v) || !std::isfinite(v); }

// The given units, or those of the spreads of x.
std::vector<double> UnitsOf(const TDataMatrix &x, std::span<const double> units) {
  return units.empty() ? RbfInputUnits(x, true) : std::vector<double>(units.begin(), units.end());
}

double Distance(const TDataVector &a, const double *b, size_t n, const std::vector<double> &unit) {
  double s = 0;
  for (size_t k = 0; k < n; ++k) {
    const double d = (a[k] - b[k]) * unit[k];
    s += d * d;
  }
  return std::sqrt(s);
}

bool Usable(const TDataMatrix &x, const TDataMatrix &y) {
  if (x.empty() || x.size() != y.size()) return false;
  const size_t n = x[0].size();
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].size() != n || y[i].empty() || Bad(y[i][0])) return false;
    for (double v : x[i])
      if (Bad(v)) return false;
  }
  return true;
}

// Inverts the row-major m x m matrix a in place (LU); false when singular or not finite, or when
// the estimate of its reciprocal condition number is below minRcond.
bool InvertLU(std::vector<double> &a, int m, double minRcond = 0) {
  try {
    alglib::real_2d_array r;
    r.attach_to_ptr(m, m, a.data());  // inverted where it lies
    alglib::ae_int_t info = 0;
    alglib::matinvreport rep;
    alglib::rmatrixinverse(r, m, info, rep);
    if (info != 1 || !(rep.r1 >= minRcond)) return false;
    return std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); });
  } catch (const alglib::ap_error &) {
    return false;
  }
}

constexpr double kFoldFailure = 1234567890.0;
// A kernel matrix worse conditioned than this is singular for the fit: its inverse would carry
// errors of the size of the weights (wide gaussian kernels with tiny ridges come there), and the
// predictions and fold errors drawn from it would be noise.
constexpr double kMinGramRcond = 1e-12;
// The weights alone are refused only when the kernel matrix is singular to working precision: a
// reciprocal condition below 1e-15 (about five rounding units, the floor of the response-surface
// ridge), which two equal points meet with the smallest ridge of the lambda grid. Above it the
// factorisation with partial pivoting, being backward stable, gives weights that reproduce the
// data, and the interpolant between them, to working precision (multiquadric kernels of many
// close points come to 4e-14).
constexpr double kMinWeightsRcond = 1e-15;

}  // namespace

// The inputs are scaled to their ranges: each variable's differences are taken in units of its
// spread over the observations (1 / spread per variable; 1 for a variable of one value), so that
// a model, its width sigma and its ridge are the same for any linear change of an input.
std::vector<double> RbfInputUnits(const TDataMatrix &x, bool rangeUnits) {
  const size_t n = x.empty() ? 0 : x[0].size();
  std::vector<double> lo(n, HUGE_VAL), hi(n, -HUGE_VAL), unit(n, 1.0);
  if (!rangeUnits) return unit;
  for (const TDataVector &row : x)
    for (size_t k = 0; k < n && k < row.size(); ++k) lo[k] = std::min(lo[k], row[k]), hi[k] = std::max(hi[k], row[k]);
  for (size_t k = 0; k < n; ++k)
    if (hi[k] > lo[k] && std::isfinite(hi[k] - lo[k])) unit[k] = 1.0 / (hi[k] - lo[k]);
  return unit;
}

TRbfKernel RbfKernelOf(const std::string &type) {
  const std::string t = vcl::LowerCase(type);
  if (t.find("rbf_linear") != std::string::npos) return TRbfKernel::Linear;
  if (t.find("rbf_thinplate") != std::string::npos) return TRbfKernel::ThinPlate;
  if (t.find("rbf_gaussian") != std::string::npos) return TRbfKernel::Gaussian;
  if (t.find("rbf_multiquadratic") != std::string::npos) return TRbfKernel::Multiquadric;
  if (t.find("rbf_invmultiquadratic") != std::string::npos) return TRbfKernel::InvMultiquadric;
  return TRbfKernel::Cubic;
}

bool RbfKernelUsesSigma(TRbfKernel k) {
  return k == TRbfKernel::Gaussian || k == TRbfKernel::Multiquadric || k == TRbfKernel::InvMultiquadric;
}

double RbfKernel(TRbfKernel kernel, double sigma, double r) {
  switch (kernel) {
    case TRbfKernel::Linear: return r;
    case TRbfKernel::ThinPlate: return r < 1e-100 ? 0.0 : r * r * std::log(r);
    case TRbfKernel::Gaussian: return std::exp(-r * r / (2 * sigma * sigma));
    case TRbfKernel::Multiquadric: return std::sqrt(r * r + sigma * sigma);
    case TRbfKernel::InvMultiquadric: return 1.0 / std::sqrt(r * r + sigma * sigma);
    case TRbfKernel::Cubic: break;
  }
  return r * r * r;
}

namespace {

// The kernel matrix with its ridge, K + 10^lambda I (row-major N x N); empty for a setting that
// cannot be computed.
std::vector<double> GramMatrix(const TDataMatrix &x, TRbfKernel kernel, double lambda, double sigma,
                               std::span<const double> units) {
  const int N = static_cast<int>(x.size());
  if (N == 0 || Bad(lambda) || (RbfKernelUsesSigma(kernel) && Bad(sigma))) return {};
  const size_t n = x[0].size();
  const std::vector<double> unit = UnitsOf(x, units);
  std::vector<double> a(static_cast<size_t>(N) * N);
  const double ridge = std::pow(10.0, lambda);
  for (int i = 0; i < N; ++i) {
    a[static_cast<size_t>(i) * N + i] = RbfKernel(kernel, sigma, 0.0) + ridge;
    for (int j = i + 1; j < N; ++j)
      a[static_cast<size_t>(i) * N + j] = a[static_cast<size_t>(j) * N + i] =
          RbfKernel(kernel, sigma, Distance(x[i], x[j].data(), n, unit));
  }
  return a;
}

// W with (K + 10^lambda I) W = Y from a factorisation of the symmetric kernel matrix: Cholesky for
// the kernels whose matrix is positive definite (gaussian and inverse multiquadric, with a
// positive ridge), LU with partial pivoting for the others (and where rounding leaves a Cholesky
// pivot that is not positive). A matrix singular to working precision is refused by the
// reciprocal-condition estimate formed from the factors (kMinWeightsRcond).
bool SolveByFactorisation(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, double lambda, double sigma,
                          std::vector<double> &w, std::span<const double> units) {
  std::vector<double> a = GramMatrix(x, kernel, lambda, sigma, units);
  const int N = static_cast<int>(x.size());
  TSymmetricFactor factor;
  const bool definite = kernel == TRbfKernel::Gaussian || kernel == TRbfKernel::InvMultiquadric;
  if (a.empty() || !factor.Factor(std::move(a), N, definite)) return false;
  if (!(factor.ReciprocalCondition() >= kMinWeightsRcond)) return false;
  w.resize(N);
  for (int i = 0; i < N; ++i) w[i] = y[i][0];
  factor.Solve(w.data());
  return std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

bool BuildRbfGramInverse(const TDataMatrix &x, TRbfKernel kernel, double lambda, double sigma, std::vector<double> &g,
                         std::span<const double> units) {
  g.clear();
  std::vector<double> a = GramMatrix(x, kernel, lambda, sigma, units);
  if (a.empty() || !InvertLU(a, static_cast<int>(x.size()), kMinGramRcond)) return false;
  g = std::move(a);
  return true;
}

bool SolveRbfWeights(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, double lambda, double sigma,
                     std::vector<double> &w, std::vector<double> &g, std::span<const double> units) {
  w.clear();
  const int N = static_cast<int>(x.size());
  if (static_cast<int>(y.size()) != N) return false;
  if (g.size() != static_cast<size_t>(N) * N) {
    g.clear();
    if (!SolveByFactorisation(x, y, kernel, lambda, sigma, w, units)) {
      w.clear();
      return false;
    }
    return true;
  }
  w.assign(N, 0.0);
  for (int i = 0; i < N; ++i) {
    double s = 0;
    for (int j = 0; j < N; ++j) s += g[static_cast<size_t>(i) * N + j] * y[j][0];
    w[i] = s;
  }
  return true;
}

namespace {

// s and the expected improvement from the kernel values k of the point (the k_i of
// PredictRbfWithError).
void ErrorAndImprovement(const TDataMatrix &y, const std::vector<double> &k, const std::vector<double> &w,
                         bool minimise, const double *g, double &ei, double &s) {
  const size_t N = k.size();
  double q = 0;
  for (size_t i = 0; i < N; ++i) {
    double t = 0;
    for (size_t j = 0; j < N; ++j) t += g[i * N + j] * k[j];
    q += k[i] * t;
  }
  s = std::sqrt(std::fabs(1 - q));
  double yh = 0;
  for (size_t i = 0; i < N; ++i) yh += k[i] * w[i];
  double ymin = y[0][0], ymax = y[0][0];
  for (const auto &row : y) ymin = std::min(ymin, row[0]), ymax = std::max(ymax, row[0]);
  ei = ExpectedImprovement(minimise ? ymin - yh : yh - ymax, s);
}

}  // namespace

double PredictRbf(const TDataMatrix &x, const TDataVector &c, const std::vector<double> &w, double sigma, TRbfKernel kernel,
                  std::span<const double> units) {
  if (w.size() != x.size() || x.empty() || c.size() < x[0].size() + 1) return MissingValue;
  const std::vector<double> unit = UnitsOf(x, units);
  const size_t n = x[0].size();
  double s = 0;
  for (size_t i = 0; i < x.size(); ++i) s += RbfKernel(kernel, sigma, Distance(x[i], c.data() + 1, n, unit)) * w[i];
  return s;
}

void PredictRbfWithError(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &c, const std::vector<double> &w,
                         bool minimise, double sigma, const std::vector<double> &g, TRbfKernel kernel, double &ei,
                         double &s, std::span<const double> units) {
  ei = s = MissingValue;
  const size_t N = x.size();
  if (w.size() != N || g.size() != N * N || N == 0 || c.size() < x[0].size() + 1) return;
  std::vector<double> k(N);
  const std::vector<double> unit = UnitsOf(x, units);
  for (size_t i = 0; i < N; ++i) k[i] = RbfKernel(kernel, sigma, Distance(x[i], c.data() + 1, x[0].size(), unit));
  ErrorAndImprovement(y, k, w, minimise, g.data(), ei, s);
}

int RbfFoldCount(int rows) {
  if (rows <= 5) return 2;
  if (rows <= 14) return 3;
  if (rows >= 50) return 10;
  return 5;
}

std::vector<std::pair<int, int>> RbfFolds(int rows) {
  std::vector<std::pair<int, int>> folds;
  const int f = rows / RbfFoldCount(rows);
  if (f <= 0) return folds;
  for (int start = 0; start < rows; start += f) folds.push_back({start, std::min(start + f, rows)});
  return folds;
}

std::vector<double> RbfSigmaCandidates() {
  std::vector<double> v;
  for (double e = -2; e <= 2; e += 4.0 / 59) v.push_back(std::pow(10.0, e));
  return v;
}

std::vector<double> RbfLambdaCandidates() {
  std::vector<double> v;
  for (double l = -15; l <= -1; l += 17.0 / 33) v.push_back(l);
  return v;
}

double RbfCrossValidationError(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, int foldMode,
                               std::vector<double> &w, std::vector<double> &g, double lambda, double sigma,
                               const std::function<double()> &random, std::span<const double> units) {
  const int N = static_cast<int>(x.size());
  // The fold residuals are drawn from the inverse, so it is formed here, and the weights from it.
  w.clear();
  if (!BuildRbfGramInverse(x, kernel, lambda, sigma, g, units) ||
      !SolveRbfWeights(x, y, kernel, lambda, sigma, w, g, units)) {
    w.clear();
    return 1e35;
  }
  if (N < 3) return 0;  // too few rows to hold any out
  std::vector<int> order(N);
  std::iota(order.begin(), order.end(), 0);
  if (foldMode == 0) {
    std::mt19937_64 rng(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::vector<std::pair<double, int>> keys(N);
    for (int i = 0; i < N; ++i)
      keys[i] = {random ? random() : std::uniform_real_distribution<double>(0.0, 1.0)(rng), i};
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < N; ++i) order[i] = keys[i].second;
  }
  // The residuals of a fold model at its held-out rows follow from the full inverse: with
  // A = K + 10^lambda I, G = A^-1 and the held-out set F, Y_F - A_F,-F A_-F,-F^-1 Y_-F equals
  // (G_FF)^-1 (G Y)_F. One factorisation serves every fold; a singular G_FF is a failed fold fit.
  double total = 0;
  for (const auto &[first, last] : RbfFolds(N)) {
    const int m = last - first;
    std::vector<double> gff(static_cast<size_t>(m) * m);
    for (int a = 0; a < m; ++a)
      for (int b = 0; b < m; ++b) gff[static_cast<size_t>(a) * m + b] = g[static_cast<size_t>(order[first + a]) * N + order[first + b]];
    if (!InvertLU(gff, m)) {
      total += kFoldFailure;
      continue;
    }
    double sum = 0;
    for (int a = 0; a < m; ++a) {
      double e = 0;
      for (int b = 0; b < m; ++b) e += gff[static_cast<size_t>(a) * m + b] * w[order[first + b]];
      sum += e * e;
    }
    total += sum / m;
  }
  return total;
}

namespace {

double SearchSigma(const TDataMatrix &x, const TDataMatrix &y, TRbfKernel kernel, double lambda, double &sigma,
                   const TRbfSearchServices &sv, int &step, int steps, std::span<const double> units) {
  double best = 1e34, bestSigma = 0.01;
  std::vector<double> w, g;
  for (double s : RbfSigmaCandidates()) {
    if (sv.Stopped && sv.Stopped()) break;
    const double e = RbfCrossValidationError(x, y, kernel, 1, w, g, lambda, s, {}, units);
    if (e < best) best = e, bestSigma = s;
    if (sv.Progress) sv.Progress(++step, steps);
  }
  sigma = bestSigma;
  return best;
}

}  // namespace

bool FitRbfModel(const TDataMatrix &x, const TDataMatrix &y, const std::string &type, double &cv, double &lambda,
                 double &sigma, std::vector<double> &w, std::vector<double> &g, const TRbfSearchServices &sv,
                 std::span<const double> given) {
  w.clear();
  g.clear();
  cv = 1e35;
  if (!Usable(x, y)) return false;
  const std::vector<double> units = UnitsOf(x, given);
  const TRbfKernel kernel = RbfKernelOf(type);
  const bool usesSigma = RbfKernelUsesSigma(kernel);
  // Nothing to search (lambda given, and sigma given or not used by the kernel): the weights alone,
  // no cross-validation asked. A single observation (or two) has no fold to hold out: no search,
  // the given or default values.
  if (x.size() < 3 || (!IsMissing(lambda) && (!IsMissing(sigma) || !usesSigma))) {
    if (IsMissing(lambda)) lambda = -15;
    if (IsMissing(sigma) && x.size() < 3) sigma = 1;
    cv = MissingValue;
    return SolveRbfWeights(x, y, kernel, lambda, IsMissing(sigma) ? 1.0 : sigma, w, g, units);
  }
  int step = 0;
  if (!IsMissing(lambda)) {
    const int steps = static_cast<int>(RbfSigmaCandidates().size());
    cv = SearchSigma(x, y, kernel, lambda, sigma, sv, step, steps, units);
    g.clear();
    return SolveRbfWeights(x, y, kernel, lambda, sigma, w, g, units);
  }
  const bool searchSigma = IsMissing(sigma) && usesSigma;
  const std::vector<double> lambdas = RbfLambdaCandidates();
  const int steps = static_cast<int>(lambdas.size()) * (searchSigma ? static_cast<int>(RbfSigmaCandidates().size()) : 1);
  double best = 1e34, bestLambda = -15, bestSigma = sigma;
  std::vector<double> tw, tg;
  for (double l : lambdas) {
    if (sv.Stopped && sv.Stopped()) break;
    double s = sigma, e = 0;
    if (searchSigma) {
      e = SearchSigma(x, y, kernel, l, s, sv, step, steps, units);
    } else {
      e = RbfCrossValidationError(x, y, kernel, 1, tw, tg, l, IsMissing(s) ? 1.0 : s, {}, units);
      if (sv.Progress) sv.Progress(++step, steps);
    }
    if (e < best) best = e, bestLambda = l, bestSigma = s;
  }
  lambda = bestLambda;
  if (searchSigma) sigma = bestSigma;
  // The error of the chosen setting is the one the search computed for it (computed now when a
  // stop came before any candidate).
  g.clear();
  const bool ok = SolveRbfWeights(x, y, kernel, lambda, IsMissing(sigma) ? 1.0 : sigma, w, g, units);
  cv = !ok ? 1e35
       : best < 1e34
           ? best
           : RbfCrossValidationError(x, y, kernel, 1, tw, tg, lambda, IsMissing(sigma) ? 1.0 : sigma, {}, units);
  return ok;
}

bool FitRbfModel(Tinput_structure &m, const TRbfSearchServices &sv) {
  m.FitMatrix.reset();
  m.RbfAux.reset();
  m.RbfPrepared.reset();
  if (!m.DataIn || !m.Response) return false;
  // The units are worked out once here and kept with the model for its predictions.
  std::vector<double> units = RbfInputUnits(*m.DataIn, m.RbfRangeUnits);
  std::vector<double> w, g;
  double cv = 0;
  const bool ok = FitRbfModel(*m.DataIn, *m.Response, m.ModelType, cv, m.RbfLambda, m.RbfSigma, w, g, sv, units);
  m.RbfError = cv;
  if (!ok) return false;
  const size_t N = w.size();
  TDataMatrix wm(N, TDataVector(1));
  for (size_t i = 0; i < N; ++i) wm[i][0] = w[i];
  m.FitMatrix = std::move(wm);
  // The inverse is kept for the kinds whose error estimate needs it, formed now when the fit did
  // not (given parameters).
  if (RbfKindNeedsInverse(m.ModelType)) {
    if (g.size() != N * N &&
        !BuildRbfGramInverse(*m.DataIn, RbfKernelOf(m.ModelType), m.RbfLambda, m.RbfSigma, g, units)) {
      m.FitMatrix.reset();
      return false;
    }
    TDataMatrix gm(N, TDataVector(N));
    for (size_t i = 0; i < N; ++i) std::copy_n(&g[i * N], N, gm[i].begin());
    m.RbfAux = std::move(gm);
  } else {
    g.clear();
  }
  // Weights that are not all finite predict nothing (PredictRbfModel's check); none is prepared.
  if (std::all_of(w.begin(), w.end(), [](double v) { return std::isfinite(v) && !IsMissing(v); }))
    m.RbfPrepared = PrepareRbf(*m.DataIn, std::move(units), m.RbfRangeUnits, std::move(w), std::move(g));
  return true;
}

double RbfModelCrossValidationError(const Tinput_structure &m) {
  if (!m.DataIn || !m.Response || m.DataIn->empty() || IsMissing(m.RbfLambda)) return MissingValue;
  const TRbfKernel kernel = RbfKernelOf(m.ModelType);
  if (RbfKernelUsesSigma(kernel) && IsMissing(m.RbfSigma)) return MissingValue;
  const std::vector<double> units = RbfInputUnits(*m.DataIn, m.RbfRangeUnits);
  std::vector<double> w, g;
  return RbfCrossValidationError(*m.DataIn, *m.Response, kernel, 1, w, g, m.RbfLambda,
                                 IsMissing(m.RbfSigma) ? 1.0 : m.RbfSigma, {}, units);
}

bool RbfKindNeedsInverse(const std::string &type) {
  const std::string t = vcl::LowerCase(type);
  return t.find("_mse") != std::string::npos || t.find("_ei") != std::string::npos;
}

namespace {

// r := RbfKernel(kernel, sigma, r) for every value; the gaussian's exponent written out with
// RbfKernel's operations, so that its values are the same bits.
void RbfKernels(TRbfKernel kernel, double sigma, std::vector<double> &r) {
  if (kernel == TRbfKernel::Gaussian) {
    const double denominator = 2 * sigma * sigma;
    for (double &v : r) v = std::exp(-v * v / denominator);
  } else {
    for (double &v : r) v = RbfKernel(kernel, sigma, v);
  }
}

// The prepared observations of the record's fit, when they still belong to its data: as many rows
// and variables, the same units, the weights the record holds (its first and last, which the fit
// set together with them: FitMatrix changes only with a fit or when it is dropped), its first and
// last observations and, for an error estimate, the inverse kept.
const TRbfPrepared *PreparedFor(const Tinput_structure &m, size_t n, int kind) {
  const TRbfPrepared *d = m.RbfPrepared.get();
  if (!d || d->RangeUnits != m.RbfRangeUnits || static_cast<size_t>(d->N) != m.DataIn->size() ||
      static_cast<size_t>(d->n) != n || (kind != 0 && d->Inverse.size() != static_cast<size_t>(d->N) * d->N))
    return nullptr;
  const TDataMatrix &w = *m.FitMatrix;
  if (d->N == 0 || w.front().empty() || w.back().empty() || !(w.front()[0] == d->Weights.front()) ||
      !(w.back()[0] == d->Weights.back()))
    return nullptr;
  // The first and last observations as laid out (n values each: a data set edited in place
  // without a refit is not answered from the old layout).
  const TDataMatrix &x = *m.DataIn;
  const size_t N = static_cast<size_t>(d->N);
  if (x.front().size() < n || x.back().size() < n) return nullptr;
  for (size_t k = 0; k < n; ++k)
    if (!(x.front()[k] == d->Columns[k * N]) || !(x.back()[k] == d->Columns[k * N + N - 1])) return nullptr;
  return d;
}

}  // namespace

double PredictRbfModel(const Tinput_structure &m, const TDataVector &c, int kind) {
  if (!m.DataIn || !m.FitMatrix || m.FitMatrix->size() != m.DataIn->size() || m.DataIn->empty()) return MissingValue;
  const TRbfKernel kernel = RbfKernelOf(m.ModelType);
  const size_t N = m.FitMatrix->size(), n = (*m.DataIn)[0].size();
  if (c.size() < n + 1) return MissingValue;
  thread_local std::vector<double> w, k;
  const TRbfPrepared *d = PreparedFor(m, n, kind);
  if (d && kind == 0) {
    // The distances of the point to every observation in one pass over the prepared columns, then
    // the kernel values added up in the order of the observations with the prepared weights, as
    // PredictRbf adds them, in the loop that computes them (the additions, which must follow one
    // another, run while the next exponentials are computed). The gaussian's exponents come with
    // the distances, by RbfKernel's operations: the same bits.
    k.resize(N);
    const double sigma = m.RbfSigma, *weights = d->Weights.data();
    double s = 0;
    if (kernel == TRbfKernel::Gaussian) {
      RbfGaussianExponents(*d, c.data() + 1, 2 * sigma * sigma, k.data());
      for (size_t i = 0; i < N; ++i) s += std::exp(k[i]) * weights[i];
    } else {
      RbfDistances(*d, c.data() + 1, k.data());
      for (size_t i = 0; i < N; ++i) s += RbfKernel(kernel, sigma, k[i]) * weights[i];
    }
    return s;
  }
  w.resize(N);
  for (size_t i = 0; i < N; ++i) {
    if ((*m.FitMatrix)[i].empty() || Bad((*m.FitMatrix)[i][0])) return MissingValue;
    w[i] = (*m.FitMatrix)[i][0];
  }
  if (!d) {
    // Without a fit of this data (its record was filled by hand): the units from the data now.
    const std::vector<double> units = RbfInputUnits(*m.DataIn, m.RbfRangeUnits);
    if (kind == 0) return PredictRbf(*m.DataIn, c, w, m.RbfSigma, kernel, units);
    if (!m.RbfAux || !m.Response || m.RbfAux->size() != N || m.Response->size() != N) return MissingValue;
    std::vector<double> g(N * N);
    for (size_t i = 0; i < N; ++i) {
      if ((*m.RbfAux)[i].size() != N) return MissingValue;
      std::copy((*m.RbfAux)[i].begin(), (*m.RbfAux)[i].end(), &g[i * N]);
    }
    double ei = 0, s = 0;
    PredictRbfWithError(*m.DataIn, *m.Response, c, w, m.Minimise, m.RbfSigma, g, kernel, ei, s, units);
    return kind == 1 ? s : ei;
  }
  // The error estimate: the kernel values as above, the sums of PredictRbfWithError.
  k.resize(N);
  RbfDistances(*d, c.data() + 1, k.data());
  RbfKernels(kernel, m.RbfSigma, k);
  if (!m.RbfAux || !m.Response || m.RbfAux->size() != N || m.Response->size() != N) return MissingValue;
  double ei = 0, s = 0;
  ErrorAndImprovement(*m.Response, k, w, m.Minimise, d->Inverse.data(), ei, s);
  return kind == 1 ? s : ei;
}
