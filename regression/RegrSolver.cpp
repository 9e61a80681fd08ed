#include "RegrSolver.h"

#include <algorithm>
#include <cmath>
#include <libalglib/linalg.h>

namespace {
constexpr int kBlockRows = 128;  // rows folded into the triangle at a time
}

bool LsqFactor::Factor(const std::vector<long double> &f, int n, int p, long double ridge,
                       const std::vector<long double> &y) {
  n_ = n;
  p_ = p;
  ridge_ = ridge > 0 ? ridge : 0;
  m_ = n + (ridge_ > 0 ? p : 0);
  f_ = &f;
  y_ = &y;
  singular_ = true;
  rcond_ = 0;
  const size_t N = static_cast<size_t>(n);
  const int q = p + 1;  // columns of [F·D | y]
  a_.assign(static_cast<size_t>(q) * static_cast<size_t>(q), 0.0L);
  scale_.assign(static_cast<size_t>(p), 0.0L);
  rinv_.clear();
  for (int j = 0; j < p; ++j) {
    const long double *c = &f[static_cast<size_t>(j) * N];
    long double ss = ridge_;
    for (size_t i = 0; i < N; ++i) ss += c[i] * c[i];
    if (!(ss > 0) || !std::isfinite(ss)) return false;
    scale_[static_cast<size_t>(j)] = 1.0L / std::sqrt(ss);
  }
  if (m_ < p) return false;  // more terms than rows: R cannot be square and regular

  // Fold blocks of rows into the triangle: for column j the reflector acts on row j of the
  // triangle and the block's rows (the triangle's rows below j are zero in column j).
  std::vector<long double> blk(static_cast<size_t>(kBlockRows) * static_cast<size_t>(q));
  const long double sr = std::sqrt(ridge_);
  for (int r0 = 0; r0 < m_; r0 += kBlockRows) {
    const int b = std::min(kBlockRows, m_ - r0);
    const size_t B = static_cast<size_t>(b);
    for (int j = 0; j <= p; ++j) {
      long double *dst = &blk[static_cast<size_t>(j) * B];
      for (int i = 0; i < b; ++i) {
        const int row = r0 + i;
        long double v;
        if (row < n)
          v = j < p ? f[static_cast<size_t>(j) * N + static_cast<size_t>(row)] * scale_[static_cast<size_t>(j)]
                    : (y.empty() ? 0.0L : y[static_cast<size_t>(row)]);
        else  // ridge row n + l holds sqrt(r) in column l
          v = j == row - n ? sr * scale_[static_cast<size_t>(j)] : 0.0L;
        dst[i] = v;
      }
    }
    for (int j = 0; j < q; ++j) {
      long double *v = &blk[static_cast<size_t>(j) * B];
      long double xn = 0;
      for (size_t i = 0; i < B; ++i) xn += v[i] * v[i];
      if (xn == 0) continue;
      const long double alpha = R(j, j);
      const long double beta = (alpha >= 0 ? -1.0L : 1.0L) * std::sqrt(alpha * alpha + xn);
      const long double tau = (beta - alpha) / beta;
      const long double inv = 1.0L / (alpha - beta);
      for (size_t i = 0; i < B; ++i) v[i] *= inv;
      R(j, j) = beta;
      for (int k = j + 1; k < q; ++k) {
        long double *ck = &blk[static_cast<size_t>(k) * B];
        long double w = R(j, k);
        for (size_t i = 0; i < B; ++i) w += v[i] * ck[i];
        w *= tau;
        R(j, k) -= w;
        for (size_t i = 0; i < B; ++i) ck[i] -= w * v[i];
      }
    }
  }
  alglib::real_2d_array r;
  r.setlength(p, p);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j) r[i][j] = j >= i ? static_cast<double>(R(i, j)) : 0.0;
  for (int i = 0; i < p; ++i)
    if (R(i, i) == 0) return false;
  rcond_ = alglib::rmatrixtrrcond1(r, p, true, false);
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
  if (y_->empty()) return z;
  // Two refinement steps by the corrected semi-normal equations: R'R dz = (F·D)' res. The second
  // step recovers the digits that large-residual problems lose to the square of the condition.
  const std::vector<long double> &f = *f_;
  for (int step = 0; step < 2; ++step) {
    std::vector<long double> res(y_->begin(), y_->end());
    for (size_t j = 0; j < P; ++j) {
      const long double b = z[j] * scale_[j];
      const long double *col = &f[j * N];
      for (size_t i = 0; i < N; ++i) res[i] -= col[i] * b;
    }
    std::vector<long double> g(P);
    for (size_t j = 0; j < P; ++j) {
      const long double *col = &f[j * N];
      long double s = 0;
      for (size_t i = 0; i < N; ++i) s += col[i] * res[i];
      // The ridge rows' residual is -sqrt(r)·b_j in row j, times the scaled sqrt(r).
      s -= ridge_ * z[j] * scale_[j];
      g[j] = s * scale_[j];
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

long double LsqFactor::Leverage(const long double *row) const {
  // h = ||R^-T D f||².
  const size_t P = static_cast<size_t>(p_);
  long double h = 0;
  for (size_t k = 0; k < P; ++k) {
    long double w = 0;
    const long double *c = &rinv_[k * P];
    for (size_t j = 0; j <= k; ++j) w += c[j] * scale_[j] * row[j];
    h += w * w;
  }
  return h;
}
