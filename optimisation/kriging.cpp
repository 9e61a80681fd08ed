#include "kriging.h"

#include "krigkernel.h"

#include "Optimization.h"
#include "StatLib.h"
#include "SysUtils.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

namespace {

bool Bad(double v) { return IsMissing(v) || !std::isfinite(v); }


// Correlation matrix with the nugget on the diagonal, as an ALGLIB array (upper triangle filled
// and mirrored).
bool BuildCorrelation(const TDataMatrix &x, const TDataVector &theta, const TDataVector &p, double lambda,
                      alglib::real_2d_array &r, int &nOut, std::shared_ptr<const TKrigKernelData> &kernel) {
  const int N = static_cast<int>(x.size());
  if (N == 0) return false;
  const int n = static_cast<int>(x[0].size());
  std::vector<double> w(n), e(n);
  for (int k = 0; k < n; ++k) {
    w[k] = std::pow(10.0, ValueOrMissing(theta, k + 1));
    e[k] = ValueOrMissing(p, k + 1);
    if (Bad(w[k]) || Bad(e[k]) || !(e[k] > 0)) return false;
  }
  const double nugget = std::pow(10.0, lambda);
  if (Bad(lambda) || Bad(nugget)) return false;
  for (const auto &row : x) {
    if (static_cast<int>(row.size()) < n) return false;
    for (int k = 0; k < n; ++k)
      if (Bad(row[k])) return false;
  }
  // Row i from the prediction kernel, so that a prediction at an observation meets exactly the
  // correlations the fit used.
  kernel = PrepareKrigKernel(x, w.data(), e.data(), n, theta, p);
  r.setlength(N, N);
  std::vector<double> ri(N);
  for (int i = 0; i < N; ++i) {
    KrigCorrelations(*kernel, x[i].data(), ri.data());
    r[i][i] = 1.0 + nugget;
    for (int j = i + 1; j < N; ++j) r[i][j] = r[j][i] = ri[j];
  }
  nOut = N;
  return true;
}

// Below this reciprocal condition number a factorisation counts as singular (ALGLIB's threshold for
// its inverses, (smallest positive double)^(1/4)).
constexpr double kSingular = 1.2e-77;

// v := L^-1 v for the lower triangular factor whose row i is row(i) (n x n).
template <class Row>
void ForwardSolve(const Row &row, int n, double *v) {
  for (int i = 0; i < n; ++i) {
    const double *l = row(i);
    double s = v[i];
    for (int j = 0; j < i; ++j) s -= l[j] * v[j];
    v[i] = s / l[i];
  }
}

// v := L'^-1 v for the same factor, by columns of L' (rows of L).
template <class Row>
void BackSolveTransposed(const Row &row, int n, double *v) {
  for (int i = n - 1; i >= 0; --i) {
    const double *l = row(i);
    const double x = v[i] / l[i];
    v[i] = x;
    for (int j = 0; j < i; ++j) v[j] -= l[j] * x;
  }
}

// v := R^-1 v from ALGLIB's LU factors (R = P L U, unit L below the diagonal, U on and above;
// pivot(i): the row exchanged with row i at step i).
template <class Row, class Pivot>
void LUSolve(const Row &row, const Pivot &pivot, int n, double *v) {
  for (int i = 0; i < n; ++i) std::swap(v[i], v[pivot(i)]);
  for (int i = 0; i < n; ++i) {
    const double *l = row(i);
    double s = v[i];
    for (int j = 0; j < i; ++j) s -= l[j] * v[j];
    v[i] = s;
  }
  for (int i = n - 1; i >= 0; --i) {
    const double *u = row(i);
    double s = v[i];
    for (int j = i + 1; j < n; ++j) s -= u[j] * v[j];
    v[i] = s / u[i];
  }
}

// The solves of one fit, over its factor held either contiguously (TKrigingFit) or by rows (a
// model record's FitMatrix).
struct TFactorView {
  int N = 0;
  bool Cholesky = true;
  std::function<const double *(int)> Row;
  std::function<int(int)> Pivot;  // LU only

  // v := R^-1 v.
  void Solve(double *v) const {
    if (Cholesky) {
      ForwardSolve(Row, N, v);
      BackSolveTransposed(Row, N, v);
    } else {
      LUSolve(Row, Pivot, N, v);
    }
  }
};

TFactorView ViewOf(const TKrigingFit &fit) {
  TFactorView v;
  v.N = fit.N;
  v.Cholesky = fit.Cholesky;
  const double *a = fit.Factor.data();
  const int N = fit.N;
  v.Row = [a, N](int i) { return a + static_cast<size_t>(i) * N; };
  const int *p = fit.Pivots.data();
  v.Pivot = [p](int i) { return p[i]; };
  return v;
}

// From the factor of R and Y: mu = 1' R^-1 Y / 1' R^-1 1 (the numerator when the denominator is
// 0), the weights R^-1 (Y - mu 1), R^-1 1, 1' R^-1 1 and sigma^2 = (Y - mu 1)' R^-1 (Y - mu 1) / N.
// Every product with R^-1 is a solve with the factor: near coinciding observations and a small
// nugget R is nearly singular, and an explicit inverse would lose there what the solves keep.
// With the Cholesky factor the quadratic forms are sums of squares of L^-1 (...), and
// fit.HalfOnes keeps L^-1 1 for the error estimates.
void FinishFit(const TDataMatrix &y, TKrigingFit &fit) {
  const int N = fit.N;
  const TFactorView f = ViewOf(fit);
  std::vector<double> ones(N, 1.0), t(N);
  for (int i = 0; i < N; ++i) t[i] = y[i][0];
  fit.Weights.assign(N, 0.0);
  if (fit.Cholesky) {
    ForwardSolve(f.Row, N, ones.data());
    ForwardSolve(f.Row, N, t.data());
    double a = 0, b = 0;
    for (int i = 0; i < N; ++i) a += ones[i] * t[i], b += ones[i] * ones[i];
    fit.OnesSum = b;
    fit.Mean = b == 0 ? a : a / b;
    double q = 0;
    for (int i = 0; i < N; ++i) {
      fit.Weights[i] = t[i] - fit.Mean * ones[i];
      q += fit.Weights[i] * fit.Weights[i];
    }
    fit.Variance = q / N;
    fit.HalfOnes = ones;
    BackSolveTransposed(f.Row, N, fit.Weights.data());
    BackSolveTransposed(f.Row, N, ones.data());
    fit.InvOnes = std::move(ones);
  } else {
    f.Solve(ones.data());
    f.Solve(t.data());
    double a = 0, b = 0;
    for (int i = 0; i < N; ++i) a += t[i], b += ones[i];
    fit.OnesSum = b;
    fit.Mean = b == 0 ? a : a / b;
    double q = 0;
    for (int i = 0; i < N; ++i) {
      fit.Weights[i] = t[i] - fit.Mean * ones[i];
      q += (y[i][0] - fit.Mean) * fit.Weights[i];
    }
    fit.Variance = q / N;
    fit.HalfOnes.clear();
    fit.InvOnes = std::move(ones);
  }
  fit.Ok = std::isfinite(fit.Mean) && std::isfinite(fit.Variance);
}

// The error estimate s at the point with correlations r: sigma^2 (1 + nugget - r' R^-1 r +
// (1 - 1' R^-1 r)^2 / 1' R^-1 1). With the Cholesky factor r' R^-1 r = |L^-1 r|^2 and
// 1' R^-1 r = (L^-1 1)' (L^-1 r); halfOnes is L^-1 1 then.
double ErrorEstimate(const TFactorView &f, const double *halfOnes, double variance, double onesSum, double lambda,
                     const std::vector<double> &r) {
  const int N = f.N;
  thread_local std::vector<double> v;
  v.assign(r.begin(), r.end());
  double rRr = 0, oneRr = 0;
  if (f.Cholesky) {
    ForwardSolve(f.Row, N, v.data());
    for (int i = 0; i < N; ++i) rRr += v[i] * v[i], oneRr += halfOnes[i] * v[i];
  } else {
    f.Solve(v.data());
    for (int i = 0; i < N; ++i) rRr += r[i] * v[i], oneRr += v[i];
  }
  const double extra = onesSum != 0 ? (1 - oneRr) * (1 - oneRr) / onesSum : 0.0;
  return std::sqrt(std::fabs(variance * (1 + std::pow(10.0, lambda) - rRr + extra)));
}

// Removes row and column k from the lower Cholesky factor L (n x n, row-major) of A: the factor
// of A without them is L with row k dropped and its lower right block updated by the rank-one
// term of column k (C C' + c c', Givens rotations, stable). out: (n - 1) x (n - 1).
void DeleteFromCholesky(const std::vector<double> &L, int n, int k, std::vector<double> &out) {
  const int m = n - 1;
  out.assign(static_cast<size_t>(m) * m, 0.0);
  for (int i = 0, oi = 0; i < n; ++i) {
    if (i == k) continue;
    for (int j = 0, oj = 0; j <= i; ++j) {
      if (j == k) continue;
      out[static_cast<size_t>(oi) * m + oj++] = L[static_cast<size_t>(i) * n + j];
    }
    ++oi;
  }
  std::vector<double> c(n - k - 1);
  for (int i = k + 1; i < n; ++i) c[i - k - 1] = L[static_cast<size_t>(i) * n + k];
  // The block from row/column k on in out is the factor C of rows k+1.. of L; C C' + c c'.
  for (int a = 0; a < m - k; ++a) {
    double *caa = &out[static_cast<size_t>(k + a) * m + k + a];
    const double r = std::hypot(*caa, c[a]);
    const double cs = r / *caa, sn = c[a] / *caa;
    *caa = r;
    for (int b = a + 1; b < m - k; ++b) {
      double &cba = out[static_cast<size_t>(k + b) * m + k + a];
      cba = (cba + sn * c[b]) / cs;
      c[b] = cs * c[b] - sn * cba;
    }
  }
}

// The correlations r of the coded point c (1-based) with every observation; false when c or a
// hyper-parameter is unusable. kernel (may be null) is used when it was prepared from x's size
// and these hyper-parameters.
bool CorrelationsAt(const TDataMatrix &x, const TDataVector &c, const TDataVector &p, const TDataVector &theta,
                    const TKrigKernelData *kernel, std::vector<double> &r) {
  const int n = static_cast<int>(x[0].size());
  if (static_cast<int>(c.size()) <= n) return false;
  r.resize(x.size());
  if (kernel && kernel->N == static_cast<int>(x.size()) && kernel->n == n && kernel->Theta == theta &&
      kernel->P == p) {
    for (int k = 1; k <= n; ++k)
      if (Bad(c[k])) return false;
    KrigCorrelations(*kernel, c.data() + 1, r.data());
    return true;
  }
  thread_local std::vector<double> w, e;
  w.resize(n), e.resize(n);
  for (int k = 0; k < n; ++k) {
    w[k] = std::pow(10.0, ValueOrMissing(theta, k + 1));
    e[k] = ValueOrMissing(p, k + 1);
    if (Bad(c[k + 1]) || Bad(w[k]) || Bad(e[k]) || !(e[k] > 0)) return false;
  }
  KrigCorrelations(x, c.data() + 1, w.data(), e.data(), n, r.data());
  return true;
}

}  // namespace

void RemoveIncompleteRows(TDataMatrix &x, TDataMatrix &y) {
  TDataMatrix kx, ky;
  for (size_t h = 0; h < x.size() && h < y.size(); ++h) {
    bool bad = y[h].empty() || Bad(y[h][0]);
    for (double v : x[h]) bad = bad || Bad(v);
    if (bad) continue;
    kx.push_back(std::move(x[h]));
    ky.push_back(TDataVector{y[h][0]});
  }
  x = std::move(kx);
  y = std::move(ky);
}

void MergeDuplicateRows(int mode, const std::function<void(const std::string &)> &log, Tinput_structure &m) {
  if (!m.DataIn || !m.Response) return;
  TDataMatrix &x = *m.DataIn, &y = *m.Response;
  const size_t N = std::min(x.size(), y.size());
  std::vector<char> dropped(N, 0), merged(N, 0);
  for (size_t r = 0; r < N; ++r) {
    bool bad = y[r].empty() || Bad(y[r][0]);
    for (double v : x[r]) bad = bad || Bad(v);
    dropped[r] = bad;
  }
  // Each variable's difference counts against its spread over the rows kept, so that points are
  // told apart alike in any units; a variable that is the same in every row tells none apart.
  std::vector<double> lo, hi;
  for (size_t r = 0; r < N; ++r) {
    if (dropped[r]) continue;
    if (x[r].size() > lo.size()) lo.resize(x[r].size(), HUGE_VAL), hi.resize(x[r].size(), -HUGE_VAL);
    for (size_t k = 0; k < x[r].size(); ++k) lo[k] = std::min(lo[k], x[r][k]), hi[k] = std::max(hi[k], x[r][k]);
  }
  std::vector<double> unit(lo.size(), 0.0);
  for (size_t k = 0; k < lo.size(); ++k)
    if (hi[k] > lo[k]) unit[k] = 1.0 / (hi[k] - lo[k]);
  for (size_t r = 0; r < N; ++r) {
    if (dropped[r] || merged[r]) continue;
    double sum = y[r][0];
    int count = 1;
    for (size_t s = 0; s < N; ++s) {
      if (s == r || dropped[s]) continue;
      double d = 0;
      for (size_t k = 0; k < x[r].size() && k < x[s].size(); ++k) d += std::fabs(x[s][k] - x[r][k]) * unit[k];
      if (!(d < 1e-6)) continue;
      // A row merged into an earlier one is not merged (or logged) twice.
      if (merged[s] || s < r) continue;
      if (log)
        log("Ред " + std::to_string(r + 1) + " и ред " + std::to_string(s + 1) +
            (mode == 0 ? " имат еднакви променливи, затова ще остане само един от тях"
                       : " имат еднакви променливи, затова ще бъдат осреднени"));
      if (mode == 1) {
        sum += y[s][0];
        ++count;
      }
      merged[s] = 1;
    }
    if (mode == 1) y[r][0] = sum / count;
  }
  TDataMatrix kx, ky;
  for (size_t r = 0; r < N; ++r)
    if (!dropped[r] && !merged[r]) {
      kx.push_back(x[r]);
      ky.push_back(TDataVector{y[r][0]});
    }
  x = std::move(kx);
  y = std::move(ky);
}

void InitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, Tinput_structure &t) {
  const int n = x.empty() ? 0 : static_cast<int>(x[0].size());
  t = Tinput_structure{};
  t.ModelType = "kriging_CLF";
  t.ModelName = "CLF";
  t.Minimise = true;
  t.NVars = 2 * n + 1;
  t.DataIn = x;
  t.Response = y;
  const size_t size = static_cast<size_t>(t.NVars) + 1;
  t.VarNames.assign(size, std::string());
  t.Vars.assign(size, 0.0);
  t.LVars.assign(size, 0.0);
  t.UVars.assign(size, 0.0);
  for (int i = 1; i <= n; ++i) {
    t.VarNames[i] = "Theta" + std::to_string(i);
    t.LVars[i] = -10, t.UVars[i] = 3, t.Vars[i] = -5;
    t.VarNames[n + i] = "P" + std::to_string(i);
    t.LVars[n + i] = 1.5, t.UVars[n + i] = 1.999, t.Vars[n + i] = 1.999;
  }
  t.VarNames[2 * n + 1] = "Lambda";
  t.LVars[2 * n + 1] = -10, t.UVars[2 * n + 1] = 3, t.Vars[2 * n + 1] = -6;
  t.KrigTheta.assign(static_cast<size_t>(n) + 1, MissingValue);
  t.KrigP.assign(static_cast<size_t>(n) + 1, MissingValue);
}

bool FitKrigingModel(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                     double lambda, TKrigingFit &fit) {
  fit = TKrigingFit{};
  int N = 0;
  alglib::real_2d_array r;
  std::shared_ptr<const TKrigKernelData> kernel;
  if (x.size() != y.size() || !BuildCorrelation(x, theta, p, lambda, r, N, kernel)) return false;
  for (const auto &row : y)
    if (row.empty() || Bad(row[0])) return false;
  alglib::real_2d_array a = r;
  try {
    if (alglib::spdmatrixcholesky(a, N, false) && alglib::spdmatrixcholeskyrcond(a, N, false) >= kSingular) {
      double logdet = 0;
      for (int i = 0; i < N; ++i) logdet += 2.0 * std::log(std::fabs(a[i][i]));
      fit.Cholesky = true;
      fit.LogDetR = logdet;
    } else {
      a = r;
      alglib::integer_1d_array pivots;
      alglib::rmatrixlu(a, N, N, pivots);
      if (!(alglib::rmatrixlurcondinf(a, N) >= kSingular)) return false;
      fit.Pivots.resize(N);
      for (int i = 0; i < N; ++i) fit.Pivots[i] = static_cast<int>(pivots[i]);
    }
  } catch (const alglib::ap_error &) {
    return false;
  }
  fit.N = N;
  fit.Factor.assign(static_cast<size_t>(N) * N, 0.0);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      if (!fit.Cholesky || j <= i) fit.Factor[static_cast<size_t>(i) * N + j] = a[i][j];
  fit.Kernel = std::move(kernel);
  FinishFit(y, fit);
  return fit.Ok;
}

double ExpectedImprovement(double d, double s) {
  if (!(s > 0)) return 0;
  const double z = d / s;
  const double ei = d * static_cast<double>(NormalCdf(z)) + s * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
  // Far below the best value both terms underflow and their difference keeps no correct digit:
  // a value below the normal doubles (or a negative rounding) is 0.
  if (std::isnan(ei)) return ei;
  return ei >= std::numeric_limits<double>::min() ? ei : 0.0;
}

namespace {

// Expected improvement of the prediction yh with error s against the best response of y.
double ImprovementOver(const TDataMatrix &y, bool minimise, double yh, double s) {
  double ymin = y[0][0], ymax = y[0][0];
  for (const auto &row : y) ymin = std::min(ymin, row[0]), ymax = std::max(ymax, row[0]);
  return ExpectedImprovement(minimise ? ymin - yh : yh - ymax, s);
}

}  // namespace

void PredictKriging(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &c, bool minimise,
                    const TKrigingFit &fit, double lambda, const TDataVector &p, const TDataVector &theta, double &ei,
                    double &s, double &yhat, bool withError) {
  ei = s = yhat = MissingValue;
  const int N = fit.N;
  if (!fit.Ok || N == 0 || static_cast<int>(x.size()) != N) return;
  thread_local std::vector<double> r;
  if (!CorrelationsAt(x, c, p, theta, fit.Kernel.get(), r)) return;
  double yh = fit.Mean;
  for (int i = 0; i < N; ++i) yh += r[i] * fit.Weights[i];
  yhat = yh;
  if (!withError) return;
  s = ErrorEstimate(ViewOf(fit), fit.HalfOnes.data(), fit.Variance, fit.OnesSum, lambda, r);
  ei = ImprovementOver(y, minimise, yh, s);
}

bool FitKrigingModel(Tinput_structure &m) {
  m.FitMatrix.reset();
  m.AuxMatrix.reset();
  m.KrigKernel.reset();
  if (!m.DataIn || !m.Response) return false;
  TKrigingFit fit;
  if (!FitKrigingModel(*m.DataIn, *m.Response, m.KrigTheta, m.KrigP, m.KrigLambda, fit)) return false;
  m.KrigMean = fit.Mean;
  m.KrigVariance = fit.Variance;
  TDataMatrix factor(fit.N, TDataVector(fit.N));
  TDataMatrix aux(fit.N, TDataVector(fit.Cholesky ? 3 : 4, 0.0));
  for (int i = 0; i < fit.N; ++i) {
    std::copy_n(&fit.Factor[static_cast<size_t>(i) * fit.N], fit.N, factor[i].begin());
    aux[i][0] = fit.Weights[i];
    aux[i][1] = fit.InvOnes[i];
    if (fit.Cholesky)
      aux[i][2] = fit.HalfOnes[i];
    else
      aux[i][3] = fit.Pivots[i];
  }
  m.FitMatrix = std::move(factor);
  m.AuxMatrix = std::move(aux);
  m.KrigKernel = std::move(fit.Kernel);
  return true;
}

double PredictKrigingModel(const Tinput_structure &m, const TDataVector &c, int kind) {
  if (!m.DataIn || !m.Response || !m.FitMatrix || !m.AuxMatrix) return MissingValue;
  const TDataMatrix &x = *m.DataIn, &aux = *m.AuxMatrix, &factor = *m.FitMatrix;
  const int N = static_cast<int>(x.size());
  if (N == 0 || static_cast<int>(factor.size()) != N || static_cast<int>(aux.size()) != N ||
      static_cast<int>(m.Response->size()) != N)
    return MissingValue;
  // Rows of three values go with a Cholesky factor, of four with LU factors and their pivots.
  const size_t width = aux[0].size();
  if (width != 3 && width != 4) return MissingValue;
  for (int i = 0; i < N; ++i)
    if (aux[i].size() != width || (kind != 0 && static_cast<int>(factor[i].size()) != N)) return MissingValue;
  thread_local std::vector<double> r;
  if (!CorrelationsAt(x, c, m.KrigP, m.KrigTheta, m.KrigKernel.get(), r)) return MissingValue;
  // The prediction: mu + r' R^-1 (Y - mu 1), the weights read in place.
  double yh = m.KrigMean;
  for (int i = 0; i < N; ++i) yh += r[i] * aux[i][0];
  if (kind == 0) return yh;
  TFactorView f;
  f.N = N;
  f.Cholesky = width == 3;
  f.Row = [&factor](int i) { return factor[i].data(); };
  double onesSum = 0;
  thread_local std::vector<double> halfOnes;
  halfOnes.resize(N);
  for (int i = 0; i < N; ++i) {
    onesSum += aux[i][1];
    halfOnes[i] = aux[i][2];
    if (!f.Cholesky) {
      const double pv = aux[i][3];
      if (!(pv >= i && pv < N)) return MissingValue;
    }
  }
  f.Pivot = [&aux](int i) { return static_cast<int>(aux[i][3]); };
  const double s = ErrorEstimate(f, halfOnes.data(), m.KrigVariance, onesSum, m.KrigLambda, r);
  return kind == 1 ? s : ImprovementOver(*m.Response, m.Minimise, yh, s);
}

bool KrigingLeaveOneOut(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &theta, const TDataVector &p,
                        double lambda, bool minimise, std::vector<TKrigLooRow> &rows) {
  rows.clear();
  const int N = static_cast<int>(x.size());
  TKrigingFit full;
  if (N < 2 || !FitKrigingModel(x, y, theta, p, lambda, full)) return false;
  TDataMatrix xi, yi;
  TKrigingFit f;
  for (int i = 0; i < N; ++i) {
    xi.clear();
    yi.clear();
    for (int j = 0; j < N; ++j)
      if (j != i) xi.push_back(x[j]), yi.push_back(y[j]);
    if (full.Cholesky) {
      // The factor without row i follows from the full one in O(N^2).
      f = TKrigingFit{};
      f.N = N - 1;
      f.Cholesky = true;
      DeleteFromCholesky(full.Factor, N, i, f.Factor);
      FinishFit(yi, f);
    } else if (!FitKrigingModel(xi, yi, theta, p, lambda, f)) {
      f = TKrigingFit{};
    }
    TDataVector c{0};
    c.insert(c.end(), x[i].begin(), x[i].end());
    TKrigLooRow row;
    PredictKriging(xi, yi, c, minimise, f, lambda, p, theta, row.Improvement, row.Error, row.Prediction);
    rows.push_back(row);
  }
  return true;
}

double KrigingConcentratedLikelihood(const TDataMatrix &x, const TDataMatrix &y, const TDataVector &h) {
  const int n = x.empty() ? 0 : static_cast<int>(x[0].size());
  if (n == 0 || static_cast<int>(h.size()) < 2 * n + 2) return 1e10;
  TDataVector theta(n + 1, 0.0), p(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) theta[k] = h[k], p[k] = h[n + k];
  TKrigingFit fit;
  if (!FitKrigingModel(x, y, theta, p, h[2 * n + 1], fit) || !fit.Cholesky || !(fit.Variance > 0)) return 1e10;
  const double v = (fit.N * std::log(fit.Variance) + fit.LogDetR) / 2;
  return std::isfinite(v) ? v : 1e10;
}

std::vector<double> KrigTuningScales(const TDataMatrix &x, int n, const std::vector<bool> &fixed) {
  std::vector<double> lo(n, HUGE_VAL), hi(n, -HUGE_VAL), scale(n, 1.0);
  for (const TDataVector &row : x)
    for (int k = 0; k < n && k < static_cast<int>(row.size()); ++k)
      if (!Bad(row[k])) lo[k] = std::min(lo[k], row[k]), hi[k] = std::max(hi[k], row[k]);
  for (int k = 0; k < n; ++k) {
    const bool isFixed = k + 1 < static_cast<int>(fixed.size()) && fixed[k + 1];
    if (!isFixed && hi[k] > lo[k] && std::isfinite(hi[k] - lo[k])) scale[k] = hi[k] - lo[k];
  }
  return scale;
}

double KrigThetaInDataUnits(double theta, double p, double scale) {
  if (Bad(theta) || Bad(p) || scale == 1.0) return theta;
  return theta - p * std::log10(scale);
}

void KrigThetaToDataUnits(const TDataMatrix &x, Tinput_structure &t) {
  const int n = (t.NVars - 1) / 2;
  if (n < 1 || static_cast<int>(t.Vars.size()) <= 2 * n) return;
  const std::vector<double> scales = KrigTuningScales(x, n, {});
  for (int i = 1; i <= n; ++i) {
    const double p = t.Vars[n + i], scale = scales[i - 1];
    t.LVars[i] = std::floor(KrigThetaInDataUnits(t.LVars[i], p, scale) * 10) / 10;
    t.UVars[i] = std::ceil(KrigThetaInDataUnits(t.UVars[i], p, scale) * 10) / 10;
    t.Vars[i] = std::round(KrigThetaInDataUnits(t.Vars[i], p, scale) * 100) / 100;
  }
}

namespace {

// The seed of a tuning's random draws (its subsample, the genetic search's redraws): a hash of the
// observations it tunes on, their bits as they enter the search, so that every reader of the same
// data tunes the same model, in this process and in any other (FNV-1a, 64 bits).
uint64_t ObservationsSeed(const TDataMatrix &x, const TDataMatrix &y) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](const TDataMatrix &m) {
    for (const TDataVector &row : m) {
      for (double v : row) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 8; ++b) {
          h ^= (bits >> (8 * b)) & 0xff;
          h *= 1099511628211ull;
        }
      }
      h ^= 0x0a;  // the end of a row
      h *= 1099511628211ull;
    }
  };
  add(x);
  add(y);
  return h;
}

} // namespace

bool TuneKrigingModel(const TKrigTuneOptions &o, Tinput_structure &t) {
  if (!t.DataIn || !t.Response || t.NVars < 3) return false;
  const int n = (t.NVars - 1) / 2;
  auto log = [&](const std::string &line) { if (o.Log) o.Log(line); };
  // The search works on a copy: t keeps its data. Its inputs are scaled to their ranges, so that
  // the bounds of theta mean the same whatever the units of a variable (a theta held fixed keeps
  // its variable in the data's units); the result is taken back to the data's units at the end.
  // Thetas in the data's own units (the kriging window's): no input is scaled.
  const std::vector<double> scales =
      KrigTuningScales(*t.DataIn, n, o.ThetaInDataUnits ? std::vector<bool>(static_cast<size_t>(n) + 1, true) : o.Fixed);
  Tinput_structure work = t;
  for (TDataVector &row : *work.DataIn)
    for (int k = 0; k < n && k < static_cast<int>(row.size()); ++k)
      if (scales[k] != 1.0 && !Bad(row[k])) row[k] /= scales[k];
  MergeDuplicateRows(o.Mode, o.Log, work);
  TDataMatrix &x = *work.DataIn, &y = *work.Response;
  const size_t before = x.size();
  std::function<double()> uniform = o.Random;
  std::mt19937_64 rng(ObservationsSeed(x, y));
  if (!uniform) uniform = [&rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
  const int d = o.SubsampleSize;
  if (d > 0 && static_cast<int>(x.size()) > d) {
    // The best rows in the data's direction (lowest responses when minimising), then a random
    // draw of the remaining rows.
    std::vector<size_t> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    const bool minimise = o.DataMinimise;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return minimise ? y[a][0] < y[b][0] : y[a][0] > y[b][0];
    });
    const size_t best = static_cast<size_t>(0.75 * d);
    std::vector<std::pair<double, size_t>> rest;
    for (size_t i = best; i < order.size(); ++i) rest.push_back({uniform(), order[i]});
    std::sort(rest.begin(), rest.end());
    TDataMatrix sx, sy;
    for (size_t i = 0; i < best; ++i) sx.push_back(x[order[i]]), sy.push_back(y[order[i]]);
    for (size_t i = 0; i + best < static_cast<size_t>(d); ++i) sx.push_back(x[rest[i].second]), sy.push_back(y[rest[i].second]);
    x = std::move(sx);
    y = std::move(sy);
  }
  log("Настройка по " + std::to_string(x.size()) + " наблюдения от общо " + std::to_string(before));
  if (x.size() < 2) return false;

  const int nv = 2 * n + 1;
  double bestOverall = 1e34;
  TDataVector bestPoint = t.Vars;
  for (int cycle = 1; cycle <= std::max(1, o.Cycles); ++cycle) {
    TOptEngine e;
    e.MainStop = o.MainStop;
    e.ProcessMessages = o.ProcessMessages;
    // The redraws of the genetic search come from the tuning's own draws, not from the clock.
    e.SystemRandom = uniform;
    TOptStruct job;
    job.nvars = nv;
    job.lvars = work.LVars;
    job.uvars = work.UVars;
    job.vars = work.Vars;
    job.varnames = work.VarNames;
    job.omethd = omGA;
    job.ga_popsize = o.PopSize > 0 ? o.PopSize : 50;
    job.ga_gen = o.Generations > 0 ? o.Generations : 100;
    job.niters = o.Evaluations > 0 ? o.Evaluations : 5000;
    job.BestValue = kNoBestValue;
    job.BestObjective = kNoBestValue;
    job.ObjectiveCount = 1;
    job.CallerTag = "KrigTuneButton";
    // The genetic search repeats exactly from a seed: each cycle gets a seed of its own (the first
    // cycle 0), so the cycles search from different populations and a tuning repeats as a whole.
    job.GaSeed = static_cast<double>(cycle - 1) / std::max(1, o.Cycles);
    job.LevelLists.assign(nv, TDataVector{});
    job.constants.assign(nv + 1, false);
    for (int i = 1; i <= nv && i < static_cast<int>(o.Fixed.size()); ++i) job.constants[i] = o.Fixed[i];
    Tinput_structure clf = work;
    clf.ModelType = "kriging_CLF";
    clf.ModelName = "CLF";
    clf.Minimise = true;
    e.ObjectiveModels = {clf};
    log("------- Цикъл " + std::to_string(cycle) + " -------");
    const int maximum = static_cast<int>(1.1 * job.niters);
    if (o.Progress) {
      o.Progress(0, maximum);
      e.Progress = [&o, maximum](int position, int) { o.Progress(std::min(position, maximum), maximum); };
    }
    if (!e.Stopped()) e.NSGASearch(job);
    if (!e.Stopped()) {
      if (!job.BestPoint.empty()) job.vars = job.BestPoint;
      e.SimplexSearch(job);
    }
    if (o.Progress) o.Progress(maximum, maximum);
    if (job.BestPoint.size() > static_cast<size_t>(nv)) {
      for (int i = 1; i <= nv; ++i)
        log("Hyper" + std::to_string(i) + " = " + vcl::FloatToStr(job.BestPoint[i]) + " (" +
            (i < static_cast<int>(work.VarNames.size()) ? work.VarNames[i] : std::string()) + ")");
      if (job.BestPoint[nv] > -2)
        log("*** Висока стойност на Ламбда означава силна регресия. Препоръчва се сваляне на горната граница за "
            "Ламбда на -3");
      log("CLF = " + vcl::FloatToStr(-job.BestObjective));
      if (job.BestObjective < bestOverall) {
        bestOverall = job.BestObjective;
        bestPoint = job.BestPoint;
      }
    }
    if (o.ProcessMessages) o.ProcessMessages();
    if (o.MainStop && *o.MainStop) break;
  }
  t.Vars = bestPoint;
  t.KrigTheta.assign(static_cast<size_t>(n) + 1, MissingValue);
  t.KrigP.assign(static_cast<size_t>(n) + 1, MissingValue);
  for (int i = 1; i <= n; ++i) {
    t.KrigP[i] = ValueOrMissing(bestPoint, n + i);
    t.KrigTheta[i] = KrigThetaInDataUnits(ValueOrMissing(bestPoint, i), t.KrigP[i], scales[i - 1]);
  }
  t.KrigLambda = ValueOrMissing(bestPoint, nv);
  return bestOverall < 1e34;
}
