#include "DoptInformation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTieTolerance = 1e-9;
// 1 +- f'M^-1 f below this: the change leaves M nearly singular and an update would lose digits
// in proportion, so the matrix is factorised anew from the rows.
constexpr double kNearlySingular = 1e-6;

// a := L with a = L L' (the lower triangle of the symmetric p x p row-major a is read and
// overwritten). False when a pivot is not above minPivot.
bool Cholesky(std::vector<double> &a, int p, double minPivot) {
  for (int j = 0; j < p; ++j) {
    double *rj = a.data() + static_cast<size_t>(j) * p;
    double s = rj[j];
    for (int k = 0; k < j; ++k) s -= rj[k] * rj[k];
    if (!(s > minPivot)) return false;
    const double d = std::sqrt(s);
    rj[j] = d;
    for (int i = j + 1; i < p; ++i) {
      double *ri = a.data() + static_cast<size_t>(i) * p;
      double t = ri[j];
      for (int k = 0; k < j; ++k) t -= ri[k] * rj[k];
      ri[j] = t / d;
    }
  }
  return true;
}

// l := L^-1 for the lower triangular L in l (column by column; the entries read are still L's).
void InvertLower(std::vector<double> &l, int p) {
  for (int j = 0; j < p; ++j) {
    l[static_cast<size_t>(j) * p + j] = 1.0 / l[static_cast<size_t>(j) * p + j];
    for (int i = j + 1; i < p; ++i) {
      const double *ri = l.data() + static_cast<size_t>(i) * p;
      double s = 0;
      for (int k = j; k < i; ++k) s += ri[k] * l[static_cast<size_t>(k) * p + j];
      l[static_cast<size_t>(i) * p + j] = -s / ri[i];
    }
  }
}

// inv := X'X for the lower triangular X (so inv = (L L')^-1 when X = L^-1).
void LowerGram(const std::vector<double> &x, int p, std::vector<double> &inv) {
  inv.assign(static_cast<size_t>(p) * p, 0.0);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b <= a; ++b) {
      double s = 0;
      for (int k = a; k < p; ++k) s += x[static_cast<size_t>(k) * p + a] * x[static_cast<size_t>(k) * p + b];
      inv[static_cast<size_t>(a) * p + b] = inv[static_cast<size_t>(b) * p + a] = s;
    }
}

// Four running sums, so the additions do not wait on one another (the order of a single sum may
// not be changed by the compiler).
double Dot(const double *a, const double *b, int p) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int k = 0;
  for (; k + 4 <= p; k += 4) {
    s0 += a[k] * b[k];
    s1 += a[k + 1] * b[k + 1];
    s2 += a[k + 2] * b[k + 2];
    s3 += a[k + 3] * b[k + 3];
  }
  for (; k < p; ++k) s0 += a[k] * b[k];
  return (s0 + s1) + (s2 + s3);
}

// y := A x for the p x p row-major A.
void MatVec(const std::vector<double> &a, const double *x, int p, double *y) {
  for (int i = 0; i < p; ++i) y[i] = Dot(a.data() + static_cast<size_t>(i) * p, x, p);
}

} // namespace

int FirstOfLargest(const double *values, int count) {
  if (count <= 0) return -1;
  double best = -HUGE_VAL;
  for (int j = 0; j < count; ++j) best = std::max(best, values[j]);
  const double floor = best - kTieTolerance * std::fabs(best);
  for (int j = 0; j < count; ++j)
    if (values[j] >= floor) return j;
  return 0;
}

void TDoptInformation::SetCandidates(std::vector<double> rows, int count) {
  candRows_ = std::move(rows);
  candidates_ = count;
  candVar_.assign(static_cast<size_t>(count), 0.0);
  // Before the first factorisation there is no inverse yet; SetRows fills the variances then.
  if (inverse_.size() == static_cast<size_t>(p_) * p_)
    for (int j = 0; j < count; ++j) candVar_[j] = Variance(CandidateRow(j));
}

bool TDoptInformation::SetRows(const std::vector<double> &rows, int count) {
  rows_.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count) * p_);
  return Factorise();
}

// The exact inverse of M when M is nonsingular; false (state unchanged) otherwise.
bool TDoptInformation::TryExact() {
  const int n = Runs(), p = p_;
  if (n < p) return false;
  std::vector<double> m(static_cast<size_t>(p) * p, 0.0);
  for (int r = 0; r < n; ++r) {
    const double *f = Row(r);
    for (int a = 0; a < p; ++a)
      for (int b = 0; b <= a; ++b) m[static_cast<size_t>(a) * p + b] += f[a] * f[b];
  }
  // The correlation form: the pivots do not depend on the scale of the terms.
  std::vector<double> s(p);
  for (int a = 0; a < p; ++a) {
    const double d = m[static_cast<size_t>(a) * p + a];
    if (!(d > 0) || !std::isfinite(d)) return false;
    s[a] = 1.0 / std::sqrt(d);
  }
  for (int a = 0; a < p; ++a)
    for (int b = 0; b <= a; ++b) m[static_cast<size_t>(a) * p + b] *= s[a] * s[b];
  if (!Cholesky(m, p, MinPivot)) return false;
  double logDet = 0;
  for (int a = 0; a < p; ++a) logDet += 2 * std::log(m[static_cast<size_t>(a) * p + a]) - 2 * std::log(s[a]);
  InvertLower(m, p);
  LowerGram(m, p, inverse_);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) inverse_[static_cast<size_t>(a) * p + b] *= s[a] * s[b];
  logDet_ = logDet;
  regularised_ = false;
  return true;
}

bool TDoptInformation::Factorise() {
  updates_ = 0;
  if (!TryExact()) {
    const int n = Runs(), p = p_;
    std::vector<double> m(static_cast<size_t>(p) * p, 0.0);
    for (int a = 0; a < p; ++a) m[static_cast<size_t>(a) * p + a] = Ridge;
    for (int r = 0; r < n; ++r) {
      const double *f = Row(r);
      for (int a = 0; a < p; ++a)
        for (int b = 0; b <= a; ++b) m[static_cast<size_t>(a) * p + b] += f[a] * f[b];
    }
    if (!Cholesky(m, p, 0.0)) return false;
    double logDet = 0;
    for (int a = 0; a < p; ++a) logDet += 2 * std::log(m[static_cast<size_t>(a) * p + a]);
    InvertLower(m, p);
    LowerGram(m, p, inverse_);
    logDet_ = logDet;
    regularised_ = true;
  }
  for (int j = 0; j < candidates_; ++j) candVar_[j] = Variance(CandidateRow(j));
  return std::isfinite(logDet_);
}

// M := M + sign f f' on the inverse, the determinant and the candidates' variances.
bool TDoptInformation::Update(const double *f, double sign) {
  const int p = p_;
  std::vector<double> u(p);
  MatVec(inverse_, f, p, u.data());
  const double c = 1 + sign * Dot(f, u.data(), p);
  if (!(c > kNearlySingular) || !std::isfinite(c)) return false;
  const double k = sign / c;
  for (int a = 0; a < p; ++a) {
    double *row = inverse_.data() + static_cast<size_t>(a) * p;
    const double ua = k * u[a];
    for (int b = 0; b < p; ++b) row[b] -= ua * u[b];
  }
  logDet_ += std::log(c);
  for (int j = 0; j < candidates_; ++j) {
    const double t = Dot(CandidateRow(j), u.data(), p);
    candVar_[j] -= k * t * t;
  }
  ++updates_;
  return true;
}

bool TDoptInformation::Add(const double *f) {
  rows_.insert(rows_.end(), f, f + p_);
  // A singular design that has reached as many runs as terms may have become nonsingular.
  if (regularised_ && TryExact()) {
    updates_ = 0;
    for (int j = 0; j < candidates_; ++j) candVar_[j] = Variance(CandidateRow(j));
    return true;
  }
  if (!Update(f, 1.0) || updates_ >= RefreshEvery) return Factorise();
  return true;
}

bool TDoptInformation::Remove(int run) {
  std::vector<double> f(Row(run), Row(run) + p_);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(run) * p_,
              rows_.begin() + static_cast<std::ptrdiff_t>(run + 1) * p_);
  // Taking a run out of the ridged matrix cancels nearly all of what the run put in (1 - f'u is
  // of the order of the ridge): factorised anew.
  if (regularised_ || !Update(f.data(), -1.0) || updates_ >= RefreshEvery) return Factorise();
  return true;
}

bool TDoptInformation::Replace(int run, const double *f) {
  std::vector<double> old(Row(run), Row(run) + p_);
  std::copy(f, f + p_, rows_.begin() + static_cast<std::ptrdiff_t>(run) * p_);
  // The new run first, so the matrix stays nonsingular in between.
  if (regularised_ || !Update(f, 1.0) || !Update(old.data(), -1.0) || updates_ >= RefreshEvery) return Factorise();
  return true;
}

void TDoptInformation::Reorder(const std::vector<int> &order) {
  std::vector<double> rows;
  rows.reserve(rows_.size());
  for (int r : order) rows.insert(rows.end(), Row(r), Row(r) + p_);
  rows_ = std::move(rows);
}

double TDoptInformation::Variance(const double *f) const {
  // f'Af for the symmetric A from its lower triangle: sum of f_a (A_aa f_a + 2 sum_{b<a} A_ab f_b).
  const int p = p_;
  double s = 0;
  for (int a = 0; a < p; ++a) {
    const double *row = inverse_.data() + static_cast<size_t>(a) * p;
    s += f[a] * (row[a] * f[a] + 2 * Dot(row, f, a));
  }
  return s;
}

TDoptInformation::TSwap TDoptInformation::BestSwap(const std::vector<char> &isProtected,
                                                   const std::vector<double> *points, int count) const {
  TSwap swap;
  const int p = p_, n = Runs();
  const double *rowsOf = points ? points->data() : candRows_.data();
  if (!points) count = candidates_;
  std::vector<double> dx(static_cast<size_t>(count));
  for (int x = 0; x < count; ++x)
    dx[x] = points ? Variance(rowsOf + static_cast<size_t>(x) * p) : candVar_[x];
  std::vector<int> runs;
  for (int i = 0; i < n; ++i)
    if (i >= static_cast<int>(isProtected.size()) || !isProtected[i]) runs.push_back(i);
  if (runs.empty() || count == 0) return swap;
  // The largest ratio of each run first; then the first point of the first run that comes within
  // 1e-9 of the largest of all, recomputed for that run alone.
  std::vector<double> w(p), runBest(runs.size(), -HUGE_VAL);
  auto ratios = [&](int run, auto &&visit) {
    const double *fi = Row(run);
    MatVec(inverse_, fi, p, w.data());
    const double di = Dot(fi, w.data(), p);
    for (int x = 0; x < count; ++x) {
      const double dix = Dot(rowsOf + static_cast<size_t>(x) * p, w.data(), p);
      if (visit(x, (1 + dx[x]) * (1 - di) + dix * dix)) return;
    }
  };
  for (size_t r = 0; r < runs.size(); ++r)
    ratios(runs[r], [&](int, double v) {
      runBest[r] = std::max(runBest[r], v);
      return false;
    });
  const int bestRun = FirstOfLargest(runBest.data(), static_cast<int>(runBest.size()));
  const double best = *std::max_element(runBest.begin(), runBest.end());
  const double floor = best - kTieTolerance * std::fabs(best);
  for (size_t r = static_cast<size_t>(bestRun); r < runs.size() && swap.Run < 0; ++r) {
    if (!(runBest[r] >= floor)) continue;
    ratios(runs[r], [&](int x, double v) {
      if (!(v >= floor)) return false;
      swap = {runs[r], x, v};
      return true;
    });
  }
  return swap;
}
