#include "RegrSolver.h"

#include <algorithm>
#include <cmath>
#include <libalglib/linalg.h>

namespace {
constexpr int kBlockRows = 32;  // rows folded into the triangle at a time

// Sum of a[i]·b[i] with four independent partial sums (extended precision adds are latency bound).
template <typename T>
T Dot(const T *a, const T *b, size_t n) {
  T s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  for (; i < n; ++i) s0 += a[i] * b[i];
  return (s0 + s1) + (s2 + s3);
}

// Folds the rows of [F·D | y] (and the ridge rows) into the (p+1) x (p+1) column-major triangle
// tri, in blocks: for column j the reflector acts on row j of the triangle and the block's rows
// (the triangle's rows below j are zero in column j).
template <typename T>
void FoldRows(const LsqRows &rows, int n, int p, int m, const std::vector<long double> &scale, long double sr,
              const std::vector<long double> &y, std::vector<T> &tri) {
  const int q = p + 1;
  const size_t Q = static_cast<size_t>(q);
  tri.assign(Q * Q, T(0));
  auto R = [&](int i, int j) -> T & { return tri[static_cast<size_t>(j) * Q + static_cast<size_t>(i)]; };
  std::vector<T> blk(static_cast<size_t>(kBlockRows) * Q);
  std::vector<long double> row(static_cast<size_t>(p));
  for (int r0 = 0; r0 < m; r0 += kBlockRows) {
    const int b = std::min(kBlockRows, m - r0);
    const size_t B = static_cast<size_t>(b);
    for (int i = 0; i < b; ++i) {
      const int r = r0 + i;
      if (r < n) {
        rows.Row(r, row.data());
        for (int j = 0; j < p; ++j)
          blk[static_cast<size_t>(j) * B + static_cast<size_t>(i)] = static_cast<T>(row[static_cast<size_t>(j)] * scale[static_cast<size_t>(j)]);
        blk[static_cast<size_t>(p) * B + static_cast<size_t>(i)] = y.empty() ? T(0) : static_cast<T>(y[static_cast<size_t>(r)]);
      } else {  // ridge row n + l holds sqrt(r) in column l
        for (int j = 0; j <= p; ++j)
          blk[static_cast<size_t>(j) * B + static_cast<size_t>(i)] = j == r - n ? static_cast<T>(sr * scale[static_cast<size_t>(j)]) : T(0);
      }
    }
    for (int j = 0; j < q; ++j) {
      T *v = &blk[static_cast<size_t>(j) * B];
      const T xn = Dot(v, v, B);
      if (xn == 0) continue;
      const T alpha = R(j, j);
      const T beta = (alpha >= 0 ? T(-1) : T(1)) * std::sqrt(alpha * alpha + xn);
      const T tau = (beta - alpha) / beta;
      const T inv = T(1) / (alpha - beta);
      for (size_t i = 0; i < B; ++i) v[i] *= inv;
      R(j, j) = beta;
      for (int k = j + 1; k < q; ++k) {
        T *ck = &blk[static_cast<size_t>(k) * B];
        const T w = (R(j, k) + Dot(v, ck, B)) * tau;
        R(j, k) -= w;
        for (size_t i = 0; i < B; ++i) ck[i] -= w * v[i];
      }
    }
  }
}

// Reciprocal 1-norm condition estimate of the leading p x p triangle; 0 for a zero diagonal.
template <typename T>
double TriangleRcond(const std::vector<T> &tri, int p) {
  const size_t Q = static_cast<size_t>(p + 1);
  alglib::real_2d_array r;
  r.setlength(p, p);
  for (int i = 0; i < p; ++i) {
    if (tri[static_cast<size_t>(i) * Q + static_cast<size_t>(i)] == 0) return 0;
    for (int j = 0; j < p; ++j)
      r[i][j] = j >= i ? static_cast<double>(tri[static_cast<size_t>(j) * Q + static_cast<size_t>(i)]) : 0.0;
  }
  return alglib::rmatrixtrrcond1(r, p, true, false);
}

// A triangle computed in double is kept when its reciprocal condition is at least this: the
// coefficients are then refined to extended precision against it, and the inverse, leverages
// and sums it gives lose at most about 1e-12 relative. Worse conditioned problems are factored
// again in extended precision.
constexpr double kDoubleRcond = 1e-4;
}

bool LsqFactor::Factor(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &y) {
  n_ = n;
  p_ = p;
  ridge_ = ridge > 0 ? ridge : 0;
  m_ = n + (ridge_ > 0 ? p : 0);
  rows_ = &rows;
  y_ = &y;
  singular_ = true;
  rcond_ = 0;
  const int q = p + 1;  // columns of [F·D | y]
  a_.assign(static_cast<size_t>(q) * static_cast<size_t>(q), 0.0L);
  scale_.assign(static_cast<size_t>(p), 0.0L);
  rinv_.clear();
  std::vector<long double> row(static_cast<size_t>(p));
  std::vector<long double> ss(static_cast<size_t>(p), ridge_);
  for (int i = 0; i < n; ++i) {
    rows.Row(i, row.data());
    for (size_t j = 0; j < static_cast<size_t>(p); ++j) ss[j] += row[j] * row[j];
  }
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    if (!(ss[j] > 0) || !std::isfinite(ss[j])) return false;
    scale_[j] = 1.0L / std::sqrt(ss[j]);
  }
  if (m_ < p) return false;  // more terms than rows: R cannot be square and regular

  const long double sr = std::sqrt(ridge_);
  std::vector<double> fast;
  FoldRows(rows, n, p, m_, scale_, sr, y, fast);
  rcond_ = TriangleRcond(fast, p);
  if (rcond_ >= kDoubleRcond) {
    a_.assign(fast.begin(), fast.end());
  } else {
    FoldRows(rows, n, p, m_, scale_, sr, y, a_);
    rcond_ = TriangleRcond(a_, p);
  }
  if (rcond_ == 0) return false;
  // R^-1 by columns: R x = e_k.
  const size_t P = static_cast<size_t>(p);
  rinv_.assign(P * P, 0.0L);
  for (int k = 0; k < p; ++k) {
    long double *x = &rinv_[static_cast<size_t>(k) * P];
    for (int i = k; i >= 0; --i) {
      long double s = i == k ? 1.0L : 0.0L;
      for (int l = i + 1; l <= k; ++l) s -= R(i, l) * x[l];
      x[i] = s / R(i, i);
    }
  }
  singular_ = !(rcond_ >= SingularRcond);
  return !singular_;
}

std::vector<long double> LsqFactor::Back(std::vector<long double> c) const {
  for (int i = p_ - 1; i >= 0; --i) {
    long double s = c[static_cast<size_t>(i)];
    for (int l = i + 1; l < p_; ++l) s -= R(i, l) * c[static_cast<size_t>(l)];
    c[static_cast<size_t>(i)] = s / R(i, i);
  }
  return c;
}

std::vector<long double> LsqFactor::Forward(std::vector<long double> g) const {
  for (int i = 0; i < p_; ++i) {
    long double s = g[static_cast<size_t>(i)];
    for (int l = 0; l < i; ++l) s -= R(l, i) * g[static_cast<size_t>(l)];
    g[static_cast<size_t>(i)] = s / R(i, i);
  }
  return g;
}

long double LsqFactor::LeadingSse(int k) const {
  long double s = R(p_, p_) * R(p_, p_);
  for (int i = k; i < p_; ++i) s += R(i, p_) * R(i, p_);
  return s;
}

std::vector<long double> LsqFactor::Solve() const {
  const size_t P = static_cast<size_t>(p_), N = static_cast<size_t>(n_);
  std::vector<long double> c(P);
  for (size_t i = 0; i < P; ++i) c[i] = R(static_cast<int>(i), p_);
  std::vector<long double> z = Back(std::move(c));
  if (y_->empty()) {
    for (size_t j = 0; j < P; ++j) z[j] *= scale_[j];
    return z;
  }
  // Two refinement steps by the corrected semi-normal equations: R'R dz = (F·D)' res. The second
  // step recovers the digits that large-residual problems lose to the square of the condition.
  std::vector<long double> row(P);
  for (int step = 0; step < 2; ++step) {
    std::vector<long double> g(P, 0.0L);
    for (size_t i = 0; i < N; ++i) {
      rows_->Row(static_cast<int>(i), row.data());
      long double fit = 0;
      for (size_t j = 0; j < P; ++j) fit += row[j] * (z[j] * scale_[j]);
      const long double res = (*y_)[i] - fit;
      for (size_t j = 0; j < P; ++j) g[j] += row[j] * res;
    }
    for (size_t j = 0; j < P; ++j) {
      // The ridge rows' residual is -sqrt(r)·b_j in row j, times the scaled sqrt(r).
      g[j] = (g[j] - ridge_ * z[j] * scale_[j]) * scale_[j];
    }
    const std::vector<long double> dz = Back(Forward(std::move(g)));
    for (size_t j = 0; j < P; ++j) z[j] += dz[j];
  }
  std::vector<long double> b(P);
  for (size_t j = 0; j < P; ++j) b[j] = z[j] * scale_[j];
  return b;
}

std::vector<long double> LsqFactor::Inverse(int lead) const {
  const int k = lead > 0 && lead < p_ ? lead : p_;
  const size_t P = static_cast<size_t>(p_);
  std::vector<long double> inv(static_cast<size_t>(k) * static_cast<size_t>(k));
  // (R'R)^-1 = R^-1 R^-T; the leading block of R^-1 is the inverse of the leading block of R.
  for (int i = 0; i < k; ++i)
    for (int j = i; j < k; ++j) {
      long double s = 0;
      for (int l = j; l < k; ++l)
        s += rinv_[static_cast<size_t>(l) * P + static_cast<size_t>(i)] * rinv_[static_cast<size_t>(l) * P + static_cast<size_t>(j)];
      s *= scale_[static_cast<size_t>(i)] * scale_[static_cast<size_t>(j)];
      inv[static_cast<size_t>(i) * static_cast<size_t>(k) + static_cast<size_t>(j)] = s;
      inv[static_cast<size_t>(j) * static_cast<size_t>(k) + static_cast<size_t>(i)] = s;
    }
  return inv;
}

std::vector<long double> LsqFactor::Normal() const {
  const size_t P = static_cast<size_t>(p_);
  std::vector<long double> a(P * P);
  for (int i = 0; i < p_; ++i)
    for (int j = i; j < p_; ++j) {
      long double s = 0;
      for (int l = 0; l <= i; ++l) s += R(l, i) * R(l, j);
      s /= scale_[static_cast<size_t>(i)] * scale_[static_cast<size_t>(j)];
      if (i == j) s -= ridge_;
      a[static_cast<size_t>(i) * P + static_cast<size_t>(j)] = s;
      a[static_cast<size_t>(j) * P + static_cast<size_t>(i)] = s;
    }
  return a;
}

std::vector<double> LsqFactor::LeverageFactor() const {
  const size_t P = static_cast<size_t>(p_);
  std::vector<double> w(P * P, 0.0);
  for (size_t k = 0; k < P && rinv_.size() >= P * P; ++k)
    for (size_t j = 0; j <= k; ++j) w[k * P + j] = static_cast<double>(scale_[j] * rinv_[k * P + j]);
  return w;
}

double LsqFactor::LeverageOf(const std::vector<double> &w, const double *row, int p) {
  const size_t P = static_cast<size_t>(p);
  double h = 0;
  for (size_t k = 0; k < P; ++k) {
    const double *col = &w[k * P];
    double s = 0;
    for (size_t j = 0; j <= k; ++j) s += col[j] * row[j];
    h += s * s;
  }
  return h;
}

long double LsqFactor::Leverage(const long double *row) const {
  // h = ||w||² with w = R^-T D f: element k is the dot product of D f with column k of R^-1.
  const size_t P = static_cast<size_t>(p_);
  long double df[kMaxStackTerms];
  std::vector<long double> heap;
  long double *d = df;
  if (P > kMaxStackTerms) {
    heap.resize(P);
    d = heap.data();
  }
  for (size_t j = 0; j < P; ++j) d[j] = scale_[j] * row[j];
  long double h0 = 0, h1 = 0;
  size_t k = 0;
  for (; k + 2 <= P; k += 2) {
    const long double w0 = Dot(d, &rinv_[k * P], k + 1);
    const long double w1 = Dot(d, &rinv_[(k + 1) * P], k + 2);
    h0 += w0 * w0;
    h1 += w1 * w1;
  }
  if (k < P) {
    const long double w = Dot(d, &rinv_[k * P], k + 1);
    h0 += w * w;
  }
  return h0 + h1;
}

void LsqTriangle(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &scale,
                 const std::vector<long double> &y, std::vector<long double> &tri) {
  const long double r = ridge > 0 ? ridge : 0;
  FoldRows(rows, n, p, n + (r > 0 ? p : 0), scale, std::sqrt(r), y, tri);
}
