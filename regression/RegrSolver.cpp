#include "RegrSolver.h"

#include <cmath>
#include <libalglib/linalg.h>

bool LsqFactor::Factor(const std::vector<long double> &f, int n, int p, long double ridge) {
  n_ = n;
  p_ = p;
  ridge_ = ridge > 0 ? ridge : 0;
  m_ = n + (ridge_ > 0 ? p : 0);
  f_ = &f;
  singular_ = true;
  rcond_ = 0;
  const size_t m = static_cast<size_t>(m_);
  a_.assign(m * static_cast<size_t>(p), 0.0L);
  tau_.assign(static_cast<size_t>(p), 0.0L);
  scale_.assign(static_cast<size_t>(p), 0.0L);
  const long double sr = std::sqrt(ridge_);
  for (int j = 0; j < p; ++j) {
    long double *col = &a_[static_cast<size_t>(j) * m];
    const long double *src = &f[static_cast<size_t>(j) * static_cast<size_t>(n)];
    long double ss = 0;
    for (int i = 0; i < n; ++i) {
      col[i] = src[i];
      ss += src[i] * src[i];
    }
    if (ridge_ > 0) {
      col[n + j] = sr;
      ss += ridge_;
    }
    if (!(ss > 0) || !std::isfinite(ss)) return false;
    const long double s = 1.0L / std::sqrt(ss);
    scale_[static_cast<size_t>(j)] = s;
    for (int i = 0; i < m_; ++i) col[i] *= s;
  }
  // Householder QR: H_j = I - tau v v', v(j) = 1, v stored below the diagonal.
  for (int j = 0; j < p && j < m_; ++j) {
    long double *col = &a_[static_cast<size_t>(j) * m];
    long double xn = 0;
    for (int i = j + 1; i < m_; ++i) xn += col[i] * col[i];
    const long double alpha = col[j];
    if (xn == 0) {
      tau_[static_cast<size_t>(j)] = 0;
      continue;
    }
    const long double beta = (alpha >= 0 ? -1.0L : 1.0L) * std::sqrt(alpha * alpha + xn);
    tau_[static_cast<size_t>(j)] = (beta - alpha) / beta;
    const long double inv = 1.0L / (alpha - beta);
    for (int i = j + 1; i < m_; ++i) col[i] *= inv;
    col[j] = beta;
    const long double t = tau_[static_cast<size_t>(j)];
    for (int k = j + 1; k < p; ++k) {
      long double *ck = &a_[static_cast<size_t>(k) * m];
      long double w = ck[j];
      for (int i = j + 1; i < m_; ++i) w += col[i] * ck[i];
      w *= t;
      ck[j] -= w;
      for (int i = j + 1; i < m_; ++i) ck[i] -= w * col[i];
    }
  }
  if (m_ < p) return false;  // more terms than rows: R is not square
  alglib::real_2d_array r;
  r.setlength(p, p);
  for (int i = 0; i < p; ++i)
    for (int j = 0; j < p; ++j)
      r[i][j] = j >= i ? static_cast<double>(a_[static_cast<size_t>(j) * m + static_cast<size_t>(i)]) : 0.0;
  for (int i = 0; i < p; ++i)
    if (r[i][i] == 0) return false;
  rcond_ = alglib::rmatrixtrrcond1(r, p, true, false);
  // R^-1 by columns: R x = e_k.
  rinv_.assign(static_cast<size_t>(p) * static_cast<size_t>(p), 0.0L);
  for (int k = 0; k < p; ++k) {
    long double *x = &rinv_[static_cast<size_t>(k) * static_cast<size_t>(p)];
    for (int i = k; i >= 0; --i) {
      long double s = i == k ? 1.0L : 0.0L;
      for (int l = i + 1; l <= k; ++l) s -= a_[static_cast<size_t>(l) * m + static_cast<size_t>(i)] * x[l];
      x[i] = s / a_[static_cast<size_t>(i) * m + static_cast<size_t>(i)];
    }
  }
  singular_ = !(rcond_ >= SingularRcond);
  return !singular_;
}

std::vector<long double> LsqFactor::Apply(std::vector<long double> v) const {
  const size_t m = static_cast<size_t>(m_);
  for (int j = 0; j < p_ && j < m_; ++j) {
    const long double *col = &a_[static_cast<size_t>(j) * m];
    long double w = v[static_cast<size_t>(j)];
    for (int i = j + 1; i < m_; ++i) w += col[i] * v[static_cast<size_t>(i)];
    w *= tau_[static_cast<size_t>(j)];
    v[static_cast<size_t>(j)] -= w;
    for (int i = j + 1; i < m_; ++i) v[static_cast<size_t>(i)] -= w * col[i];
  }
  return v;
}

std::vector<long double> LsqFactor::Back(std::vector<long double> c) const {
  const size_t m = static_cast<size_t>(m_);
  std::vector<long double> z(static_cast<size_t>(p_));
  for (int i = p_ - 1; i >= 0; --i) {
    long double s = c[static_cast<size_t>(i)];
    for (int l = i + 1; l < p_; ++l) s -= a_[static_cast<size_t>(l) * m + static_cast<size_t>(i)] * z[static_cast<size_t>(l)];
    z[static_cast<size_t>(i)] = s / a_[static_cast<size_t>(i) * m + static_cast<size_t>(i)];
  }
  return z;
}

std::vector<long double> LsqFactor::QtY(const std::vector<long double> &y) const {
  std::vector<long double> v(static_cast<size_t>(m_), 0.0L);
  for (int i = 0; i < n_; ++i) v[static_cast<size_t>(i)] = y[static_cast<size_t>(i)];
  return Apply(std::move(v));
}

std::vector<long double> LsqFactor::Solve(const std::vector<long double> &y) const {
  std::vector<long double> z = Back(QtY(y));
  const std::vector<long double> &f = *f_;
  const size_t n = static_cast<size_t>(n_);
  // One refinement step: the correction is the least-squares solution for the residual.
  std::vector<long double> res(static_cast<size_t>(m_), 0.0L);
  for (size_t i = 0; i < n; ++i) res[i] = y[i];
  for (int j = 0; j < p_; ++j) {
    const long double b = z[static_cast<size_t>(j)] * scale_[static_cast<size_t>(j)];
    const long double *col = &f[static_cast<size_t>(j) * n];
    for (size_t i = 0; i < n; ++i) res[i] -= col[i] * b;
    if (ridge_ > 0) res[n + static_cast<size_t>(j)] -= std::sqrt(ridge_) * b;
  }
  const std::vector<long double> dz = Back(Apply(std::move(res)));
  std::vector<long double> b(static_cast<size_t>(p_));
  for (int j = 0; j < p_; ++j)
    b[static_cast<size_t>(j)] = (z[static_cast<size_t>(j)] + dz[static_cast<size_t>(j)]) * scale_[static_cast<size_t>(j)];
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
      for (int l = j; l < k; ++l) s += rinv_[static_cast<size_t>(l) * P + static_cast<size_t>(i)] * rinv_[static_cast<size_t>(l) * P + static_cast<size_t>(j)];
      s *= scale_[static_cast<size_t>(i)] * scale_[static_cast<size_t>(j)];
      inv[static_cast<size_t>(i) * static_cast<size_t>(k) + static_cast<size_t>(j)] = s;
      inv[static_cast<size_t>(j) * static_cast<size_t>(k) + static_cast<size_t>(i)] = s;
    }
  return inv;
}

std::vector<long double> LsqFactor::Normal() const {
  const size_t m = static_cast<size_t>(m_), P = static_cast<size_t>(p_);
  std::vector<long double> a(P * P);
  for (size_t i = 0; i < P; ++i)
    for (size_t j = i; j < P; ++j) {
      long double s = 0;
      for (size_t l = 0; l <= i; ++l) s += a_[i * m + l] * a_[j * m + l];
      s /= scale_[i] * scale_[j];
      if (i == j) s -= ridge_;
      a[i * P + j] = s;
      a[j * P + i] = s;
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
