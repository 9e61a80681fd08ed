#include "RegrSolver.h"

#include "LargeArrays.h"
#include "cpukernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <libalglib/linalg.h>

// The kernels that run over the rows of a block have versions for processors with AVX-512 and
// with AVX2 besides the portable one (cpukernels.h): the compensated kernels in the Fused family,
// which has the fused multiply-add (the portable version calls the library's fma, exact but slow).
#define OX_LSQ_INLINE inline __attribute__((always_inline))

void LsqRows::Block(int i0, int count, int p, long double *out, size_t ld) const {
  std::vector<long double> row(static_cast<size_t>(p));
  for (int r = 0; r < count; ++r) {
    Row(i0 + r, row.data());
    for (size_t j = 0; j < static_cast<size_t>(p); ++j) out[j * ld + static_cast<size_t>(r)] = row[j];
  }
}

void LsqRows::Block(int i0, int count, int p, double *out, size_t ld) const {
  std::vector<long double> ext(static_cast<size_t>(count) * static_cast<size_t>(p));
  Block(i0, count, p, ext.data(), static_cast<size_t>(count));
  for (size_t j = 0; j < static_cast<size_t>(p); ++j)
    for (size_t r = 0; r < static_cast<size_t>(count); ++r)
      out[j * ld + r] = static_cast<double>(ext[j * static_cast<size_t>(count) + r]);
}

namespace {

// Rows of a block of the extended-precision fold: as many as the fold of the previous versions
// took, so that the ill-conditioned problems keep their digits.
constexpr size_t kExtendedBlockRows = 32;

// Rows of a block of the double-precision passes: the block of q columns of doubles stays near
// 32 KB, in the first- or second-level cache.
size_t DoubleBlockRows(int q) {
  const size_t rows = 32768 / (8 * static_cast<size_t>(q));
  return std::clamp<size_t>(rows - rows % 8, 32, 512);
}

// Sum of a[i]·b[i] with four independent partial sums (extended precision adds are latency bound).
long double Dot(const long double *a, const long double *b, size_t n) {
  long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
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

// Folds the b rows of a block (column-major, q columns, leading dimension ld) into the q x q
// column-major triangle tri, in extended precision: for column j the reflector acts on row j of
// the triangle and the block's rows (the triangle's rows below j are zero in column j). The block
// is overwritten.
void FoldBlock(long double *tri, int q, long double *blk, size_t ld, size_t b) {
  const size_t Q = static_cast<size_t>(q);
  for (size_t j = 0; j < Q; ++j) {
    long double *v = blk + j * ld;
    const long double xn = Dot(v, v, b);
    if (xn == 0) continue;
    long double &rjj = tri[j * Q + j];
    const long double alpha = rjj;
    const long double beta = (alpha >= 0 ? -1.0L : 1.0L) * std::sqrt(alpha * alpha + xn);
    const long double tau = (beta - alpha) / beta;
    const long double inv = 1.0L / (alpha - beta);
    for (size_t i = 0; i < b; ++i) v[i] *= inv;
    rjj = beta;
    for (size_t k = j + 1; k < Q; ++k) {
      long double *ck = blk + k * ld;
      const long double d = Dot(v, ck, b);
      long double &rjk = tri[k * Q + j];
      const long double w = (rjk + d) * tau;
      rjk -= w;
      for (size_t i = 0; i < b; ++i) ck[i] -= w * v[i];
    }
  }
}

// The same in double, the trailing columns four at a time: each element of the reflector is
// loaded once for four dot products and once for four updates.
OX_LSQ_INLINE void FoldBlockDoubleBody(double *tri, int q, double *blk, size_t ld, size_t b) {
  const size_t Q = static_cast<size_t>(q);
  for (size_t j = 0; j < Q; ++j) {
    double *v = blk + j * ld;
    double xn = 0;
#pragma omp simd reduction(+ : xn)
    for (size_t i = 0; i < b; ++i) xn += v[i] * v[i];
    if (xn == 0) continue;
    double &rjj = tri[j * Q + j];
    const double alpha = rjj;
    const double beta = (alpha >= 0 ? -1.0 : 1.0) * std::sqrt(alpha * alpha + xn);
    const double tau = (beta - alpha) / beta;
    const double inv = 1.0 / (alpha - beta);
#pragma omp simd
    for (size_t i = 0; i < b; ++i) v[i] *= inv;
    rjj = beta;
    size_t k = j + 1;
    for (; k + 4 <= Q; k += 4) {
      double *c0 = blk + k * ld, *c1 = c0 + ld, *c2 = c1 + ld, *c3 = c2 + ld;
      double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
#pragma omp simd reduction(+ : d0, d1, d2, d3)
      for (size_t i = 0; i < b; ++i) {
        const double vi = v[i];
        d0 += vi * c0[i];
        d1 += vi * c1[i];
        d2 += vi * c2[i];
        d3 += vi * c3[i];
      }
      double *r = tri + k * Q + j;
      const double w0 = (r[0] + d0) * tau, w1 = (r[Q] + d1) * tau, w2 = (r[2 * Q] + d2) * tau,
                   w3 = (r[3 * Q] + d3) * tau;
      r[0] -= w0;
      r[Q] -= w1;
      r[2 * Q] -= w2;
      r[3 * Q] -= w3;
#pragma omp simd
      for (size_t i = 0; i < b; ++i) {
        const double vi = v[i];
        c0[i] -= w0 * vi;
        c1[i] -= w1 * vi;
        c2[i] -= w2 * vi;
        c3[i] -= w3 * vi;
      }
    }
    for (; k < Q; ++k) {
      double *ck = blk + k * ld;
      double d = 0;
#pragma omp simd reduction(+ : d)
      for (size_t i = 0; i < b; ++i) d += v[i] * ck[i];
      double &rjk = tri[k * Q + j];
      const double w = (rjk + d) * tau;
      rjk -= w;
#pragma omp simd
      for (size_t i = 0; i < b; ++i) ck[i] -= w * v[i];
    }
  }
}
OX_CPU_KERNEL(FoldBlockDouble, Plain, (double *tri, int q, double *blk, size_t ld, size_t b),
              (tri, q, blk, ld, b))

void FoldBlock(double *tri, int q, double *blk, size_t ld, size_t b) { FoldBlockDouble(tri, q, blk, ld, b); }

// Mean, sum of squares about it and whether all values equal the first, for each of p columns of
// a block of b rows (two passes over the block, which stays in the cache).
template <typename T>
OX_LSQ_INLINE void BlockColumnStatsT(const T *blk, int p, size_t ld, size_t b, T *mean, T *m2, T *differ) {
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    const T *v = blk + j * ld;
    const T first = v[0];
    T s = 0, d = 0;
#pragma omp simd reduction(+ : s, d)
    for (size_t i = 0; i < b; ++i) {
      s += v[i];
      d += v[i] != first ? T(1) : T(0);
    }
    const T m = s / static_cast<T>(b);
    T c = 0;
#pragma omp simd reduction(+ : c)
    for (size_t i = 0; i < b; ++i) c += (v[i] - m) * (v[i] - m);
    mean[j] = m;
    m2[j] = c;
    differ[j] = d;
  }
}

// The same in double, with the sum of squares about the block mean to about a rounding of the
// exact one whatever the instruction set: each square is split into its rounded value and its
// exact error (Dekker's product, by Veltkamp's split: no fused multiply-add needed), the rounded
// values are added by TwoSum and the errors gathered beside them. The rows are summed in kLanes
// partial sums in a fixed order, so that every version of the kernel adds the same numbers in the
// same order and gives the same bits.
OX_LSQ_INLINE void BlockColumnStatsDoubleBody(const double *blk, int p, size_t ld, size_t b, double *mean, double *m2,
                                              double *differ) {
  constexpr size_t kLanes = 8;
  const size_t full = b - b % kLanes;
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    const double *v = blk + j * ld;
    const double first = v[0];
    double s[kLanes] = {}, d[kLanes] = {};
    for (size_t i = 0; i < full; i += kLanes)
#pragma omp simd
      for (size_t l = 0; l < kLanes; ++l) {
        s[l] += v[i + l];
        d[l] += v[i + l] != first ? 1.0 : 0.0;
      }
    for (size_t i = full; i < b; ++i) {
      s[i - full] += v[i];
      d[i - full] += v[i] != first ? 1.0 : 0.0;
    }
    double sum = 0, diff = 0;
    for (size_t l = 0; l < kLanes; ++l) {
      sum += s[l];
      diff += d[l];
    }
    const double m = sum / static_cast<double>(b);
    double hi[kLanes] = {}, lo[kLanes] = {}, dev[kLanes] = {};
    auto add = [&](size_t l, double x) {
      const double e = x - m;
      const double t = 134217729.0 * e, eh = t - (t - e), el = e - eh;  // e = eh + el, 26 bits each
      const double sq = e * e, sqErr = ((eh * eh - sq) + 2.0 * eh * el) + el * el;
      const double h = hi[l] + sq, z = h - hi[l];
      lo[l] += ((hi[l] - (h - z)) + (sq - z)) + sqErr;
      hi[l] = h;
      dev[l] += e;
    };
    for (size_t i = 0; i < full; i += kLanes)
#pragma omp simd
      for (size_t l = 0; l < kLanes; ++l) add(l, v[i + l]);
    for (size_t i = full; i < b; ++i) add(i - full, v[i]);
    // The lanes joined by TwoSum; the deviations from the rounded mean add up to about nothing,
    // and their square over b corrects for its rounding.
    double h = 0, l = 0, e = 0;
    for (size_t k = 0; k < kLanes; ++k) {
      const double t = h + hi[k], z = t - h;
      l += ((h - (t - z)) + (hi[k] - z)) + lo[k];
      h = t;
      e += dev[k];
    }
    mean[j] = m;
    m2[j] = h + (l - e * e / static_cast<double>(b));
    differ[j] = diff;
  }
}
OX_CPU_KERNEL(BlockColumnStatsDouble, Plain, (const double *blk, int p, size_t ld, size_t b, double *mean, double *m2,
               double *differ),
              (blk, p, ld, b, mean, m2, differ))

// The column figures of the rows, merged block by block (Chan, Golub & LeVeque).
class StatsAccumulator {
 public:
  explicit StatsAccumulator(int p)
      : p_(static_cast<size_t>(p)), mean_(p_, 0.0L), m2_(p_, 0.0L), sq_(p_, 0.0L), first_(p_, 0.0L),
        constant_(p_, true) {}

  template <typename T>
  void Add(const T *blk, size_t ld, size_t b) {
    std::vector<T> mean(p_), m2(p_), differ(p_);
    if constexpr (std::is_same_v<T, double>)
      BlockColumnStatsDouble(blk, static_cast<int>(p_), ld, b, mean.data(), m2.data(), differ.data());
    else
      BlockColumnStatsT<T>(blk, static_cast<int>(p_), ld, b, mean.data(), m2.data(), differ.data());
    const long double nb = static_cast<long double>(b), total = count_ + nb;
    for (size_t j = 0; j < p_; ++j) {
      const long double bm = static_cast<long double>(mean[j]), bm2 = static_cast<long double>(m2[j]);
      const long double delta = bm - mean_[j];
      mean_[j] += delta * nb / total;
      m2_[j] += bm2 + delta * delta * count_ * nb / total;
      sq_[j] += bm2 + nb * bm * bm;  // Σv² of the block, without cancellation
      const long double first = static_cast<long double>(blk[j * ld]);
      if (count_ == 0) first_[j] = first;
      constant_[j] = constant_[j] && differ[j] == 0 && first == first_[j];
    }
    count_ = total;
  }

  LsqColumnStats Result() const {
    LsqColumnStats s;
    s.mean = mean_;
    s.sumSq = sq_;
    s.centredSs = m2_;
    s.constant = constant_;
    // A column whose values are all equal has no spread at all, whatever the rounding of its mean.
    for (size_t j = 0; j < p_; ++j)
      if (constant_[j]) s.centredSs[j] = 0;
    return s;
  }

 private:
  size_t p_;
  long double count_ = 0;
  std::vector<long double> mean_, m2_, sq_, first_;
  std::vector<bool> constant_;
};

// Folds the m rows of [F | c | y] (the n rows of F, then the m - n ridge rows of L) into the
// (p+2) x (p+2) column-major triangle tri, block by block, with F's columns multiplied by scale
// when it is given. c is constant, or ones when it is null. stats, when given, receives the
// column figures of F's n rows (before any scaling). The ridge rows start a block of their own;
// constantResidual, when given, receives the square of the triangle's element (p, p) before they
// are folded: the residual sum of squares of the least-squares fit of c by F's columns alone.
template <typename T>
void Fold(const LsqRows &rows, int n, int p, int m, const LsqRidge &ridge, LsqResponse y,
          const std::vector<long double> *constant, const long double *scale, size_t blockRows, std::vector<T> &tri,
          StatsAccumulator *stats, long double *constantResidual = nullptr) {
  const int q = p + 2;
  const size_t Q = static_cast<size_t>(q), P = static_cast<size_t>(p), B = blockRows;
  tri.assign(Q * Q, T(0));
  std::vector<long double> ext(std::is_same_v<T, double> ? 0 : B * P);
  std::vector<T> blk(B * Q);
  for (int r0 = 0; r0 < m;) {
    if (r0 >= n && constantResidual) {
      const long double rpp = tri[P * Q + P];
      *constantResidual = rpp * rpp;
      constantResidual = nullptr;
    }
    const size_t b = std::min(B, static_cast<size_t>((r0 < n ? n : m) - r0));
    const size_t nb = r0 < n ? std::min(b, static_cast<size_t>(n - r0)) : 0;
    if (nb > 0) {
      if constexpr (std::is_same_v<T, double>) {
        // The double fold is unscaled: the rows go straight into the block.
        rows.Block(r0, static_cast<int>(nb), p, blk.data(), B);
        if (stats) stats->Add(blk.data(), B, nb);
      } else {
        rows.Block(r0, static_cast<int>(nb), p, ext.data(), B);
        if (stats) stats->Add(ext.data(), B, nb);
        for (size_t j = 0; j < P; ++j) {
          const long double s = scale ? scale[j] : 1.0L;
          for (size_t i = 0; i < nb; ++i) blk[j * B + i] = static_cast<T>(ext[j * B + i] * s);
        }
      }
      for (size_t i = 0; i < nb; ++i) {
        const size_t r = static_cast<size_t>(r0) + i;
        blk[P * B + i] = constant ? static_cast<T>((*constant)[r]) : T(1);
        blk[(P + 1) * B + i] = y.empty() ? T(0) : static_cast<T>(y[r]);
      }
    }
    for (size_t i = nb; i < b; ++i) {  // ridge row n + l holds row l of L
      const size_t l = static_cast<size_t>(r0) + i - static_cast<size_t>(n);
      for (size_t j = 0; j < Q; ++j)
        blk[j * B + i] = j < P ? static_cast<T>(ridge.rows[l * P + j] * (scale ? scale[j] : 1.0L)) : T(0);
    }
    FoldBlock(tri.data(), q, blk.data(), B, b);
    r0 += static_cast<int>(b);
  }
  if (constantResidual) {
    const long double rpp = tri[P * Q + P];
    *constantResidual = rpp * rpp;
  }
}

// Reciprocal 1-norm condition estimate of the leading p x p block of a triangle with q rows; 0
// for a zero diagonal.
template <typename T>
double TriangleRcond(const std::vector<T> &tri, int p, size_t q) {
  alglib::real_2d_array r;
  r.setlength(p, p);
  for (int i = 0; i < p; ++i) {
    if (tri[static_cast<size_t>(i) * q + static_cast<size_t>(i)] == 0) return 0;
    for (int j = 0; j < p; ++j)
      r[i][j] = j >= i ? static_cast<double>(tri[static_cast<size_t>(j) * q + static_cast<size_t>(i)]) : 0.0;
  }
  return alglib::rmatrixtrrcond1(r, p, true, false);
}

// A triangle computed in double is kept when its reciprocal condition is at least this: the
// coefficients are then refined against residuals in extended precision, and the inverse,
// leverages and sums it gives lose at most about 1e-12 relative. Worse conditioned problems are
// factored again in extended precision.
constexpr double kDoubleRcond = 1e-4;

// Leverages of the b rows of a double block: h_i = ||W'f_i||² with W (p x p, column-major, upper
// triangular).
template <typename T>
OX_LSQ_INLINE void LeverageBlockT(const T *w, int p, const T *blk, size_t ld, size_t b, T *h, T *t) {
  const size_t P = static_cast<size_t>(p);
  for (size_t i = 0; i < b; ++i) h[i] = 0;
  for (size_t k = 0; k < P; ++k) {
    for (size_t i = 0; i < b; ++i) t[i] = 0;
    for (size_t j = 0; j <= k; ++j) {
      const T wjk = w[k * P + j];
      const T *f = blk + j * ld;
#pragma omp simd
      for (size_t i = 0; i < b; ++i) t[i] += wjk * f[i];
    }
#pragma omp simd
    for (size_t i = 0; i < b; ++i) h[i] += t[i] * t[i];
  }
}

OX_LSQ_INLINE void LeverageBlockDoubleBody(const double *w, int p, const double *blk, size_t ld, size_t b, double *h,
                                       double *t) {
  LeverageBlockT<double>(w, p, blk, ld, b, h, t);
}
OX_CPU_KERNEL(LeverageBlockDouble, Plain, (const double *w, int p, const double *blk, size_t ld, size_t b, double *h,
               double *t),
              (w, p, blk, ld, b, h, t))

void LeverageBlockExtended(const long double *w, int p, const long double *blk, size_t ld, size_t b, long double *h,
                           long double *t) {
  LeverageBlockT<long double>(w, p, blk, ld, b, h, t);
}

// Compensated (double-double) arithmetic: a value is the unevaluated sum hi + lo of two doubles.
// The error-free transformations are those of Ogita, Rump & Oishi, Accurate sum and dot product,
// SIAM J. Sci. Comput. 26 (2005): TwoSum, and TwoProduct by a fused multiply-add.
//
// The residuals y - Σ_j b_j·f_j of a block: f_j and b_j and y are hi + lo pairs, the products and
// the sum are accumulated as pairs (Dot2), and the residual is left as the pair re (hi + lo).
// acc (hi + lo) receives the fit Σ_j b_j·f_j. Its error is of the order of 2^-104·Σ|b_j·f_j|,
// far below the extended precision of the former residual.
OX_LSQ_INLINE void CompensatedResidualBlockBody(const double *fh, const double *fl, int p, size_t ld, size_t b,
                                                const double *bh, const double *bl, const double *yh, const double *yl,
                                                double *acch, double *accl, double *reh, double *rel) {
  for (size_t i = 0; i < b; ++i) acch[i] = accl[i] = 0;
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    const double *h = fh + j * ld, *l = fl + j * ld;
    const double bhj = bh[j], blj = bl[j];
#pragma omp simd
    for (size_t i = 0; i < b; ++i) {
      const double prod = h[i] * bhj;
      const double perr = std::fma(h[i], bhj, -prod) + (h[i] * blj + l[i] * bhj);
      const double sum = acch[i] + prod;
      const double z = sum - acch[i];
      const double serr = (acch[i] - (sum - z)) + (prod - z);
      acch[i] = sum;
      accl[i] += serr + perr;
    }
  }
#pragma omp simd
  for (size_t i = 0; i < b; ++i) {
    const double d = yh[i] - acch[i];
    const double z = d - yh[i];
    const double derr = (yh[i] - (d - z)) + (-acch[i] - z);
    const double lo = derr + (yl[i] - accl[i]);
    reh[i] = d + lo;
    rel[i] = lo - (reh[i] - d);
  }
}
OX_CPU_KERNEL(CompensatedResidualBlock, Fused, (const double *fh, const double *fl, int p, size_t ld, size_t b,
               const double *bh, const double *bl, const double *yh, const double *yl, double *acch, double *accl,
               double *reh, double *rel),
              (fh, fl, p, ld, b, bh, bl, yh, yl, acch, accl, reh, rel))

// g_j = Σ_i F[i][j]·r_i over a block, with F and r as hi + lo pairs, by Dot2 in eight lanes whose
// pairs are added up in extended precision. At the solution of a problem with large residuals
// the terms cancel to a small g, which is what the refinement needs to resolve.
OX_LSQ_INLINE void CompensatedGradientBlockBody(const double *fh, const double *fl, int p, size_t ld, size_t b,
                                                const double *rh, const double *rl, double *gh, double *gl) {
  constexpr size_t kLanes = 8;
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    const double *h = fh + j * ld, *l = fl + j * ld;
    double sh[kLanes] = {}, sl[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= b; i += kLanes) {
#pragma omp simd
      for (size_t k = 0; k < kLanes; ++k) {
        const double prod = h[i + k] * rh[i + k];
        const double perr = std::fma(h[i + k], rh[i + k], -prod) + (h[i + k] * rl[i + k] + l[i + k] * rh[i + k]);
        const double sum = sh[k] + prod;
        const double z = sum - sh[k];
        sl[k] += ((sh[k] - (sum - z)) + (prod - z)) + perr;
        sh[k] = sum;
      }
    }
    double th = 0, tl = 0;
    auto add = [&](double v) {
      const double sum = th + v;
      const double z = sum - th;
      tl += (th - (sum - z)) + (v - z);
      th = sum;
    };
    for (; i < b; ++i) {
      const double prod = h[i] * rh[i];
      add(prod);
      tl += std::fma(h[i], rh[i], -prod) + (h[i] * rl[i] + l[i] * rh[i]);
    }
    for (size_t k = 0; k < kLanes; ++k) {
      add(sh[k]);
      tl += sl[k];
    }
    gh[j] = th;
    gl[j] = tl;
  }
}
OX_CPU_KERNEL(CompensatedGradientBlock, Fused, (const double *fh, const double *fl, int p, size_t ld, size_t b,
               const double *rh, const double *rl, double *gh, double *gl),
              (fh, fl, p, ld, b, rh, rl, gh, gl))

}  // namespace

OX_LSQ_INLINE void LsqCompensatedProductBody(const double *const *columns, int count, size_t rows, double *hi,
                                             double *lo) {
  if (count == 0) {
    for (size_t r = 0; r < rows; ++r) {
      hi[r] = 1;
      lo[r] = 0;
    }
    return;
  }
  const double *first = columns[0];
  for (size_t r = 0; r < rows; ++r) {
    hi[r] = first[r];
    lo[r] = 0;
  }
  for (int f = 1; f < count; ++f) {
    const double *c = columns[f];
#pragma omp simd
    for (size_t r = 0; r < rows; ++r) {
      const double prod = hi[r] * c[r];
      lo[r] = std::fma(lo[r], c[r], std::fma(hi[r], c[r], -prod));
      hi[r] = prod;
    }
  }
}
OX_CPU_KERNEL(LsqCompensatedProduct, Fused, (const double *const *columns, int count, size_t rows, double *hi,
               double *lo),
              (columns, count, rows, hi, lo))

void LsqRows::CompensatedBlock(int i0, int count, int p, double *hi, double *lo, size_t ld) const {
  std::vector<long double> ext(static_cast<size_t>(count) * static_cast<size_t>(p));
  Block(i0, count, p, ext.data(), static_cast<size_t>(count));
  for (size_t j = 0; j < static_cast<size_t>(p); ++j)
    for (size_t r = 0; r < static_cast<size_t>(count); ++r) {
      const long double v = ext[j * static_cast<size_t>(count) + r];
      hi[j * ld + r] = static_cast<double>(v);
      lo[j * ld + r] = static_cast<double>(v - static_cast<long double>(hi[j * ld + r]));
    }
}

LsqRidge LsqRidge::Scalar(long double r, int p) {
  LsqRidge l;
  if (!(r > 0) || p <= 0) return l;
  const size_t P = static_cast<size_t>(p);
  l.count = p;
  l.rows.assign(P * P, 0.0L);
  for (size_t j = 0; j < P; ++j) l.rows[j * P + j] = std::sqrt(r);
  return l;
}

std::vector<long double> LsqRidge::Penalty(int p) const {
  const size_t P = static_cast<size_t>(p);
  std::vector<long double> a(P * P, 0.0L);
  for (size_t u = 0; u < static_cast<size_t>(count); ++u) {
    const long double *r = &rows[u * P];
    for (size_t i = 0; i < P; ++i)
      if (r[i] != 0)
        for (size_t j = 0; j < P; ++j) a[i * P + j] += r[i] * r[j];
  }
  return a;
}

std::vector<long double> LsqRidge::ColumnSquares(int p) const {
  const size_t P = static_cast<size_t>(p);
  std::vector<long double> s(P, 0.0L);
  for (size_t u = 0; u < static_cast<size_t>(count); ++u)
    for (size_t j = 0; j < P; ++j) s[j] += rows[u * P + j] * rows[u * P + j];
  return s;
}

LsqColumnStats LsqColumnFigures(const LsqRows &rows, int n, int p) {
  const size_t P = static_cast<size_t>(p), B = kExtendedBlockRows;
  StatsAccumulator acc(p);
  std::vector<long double> blk(B * P);
  for (int r0 = 0; r0 < n; r0 += static_cast<int>(B)) {
    const size_t nb = std::min(B, static_cast<size_t>(n - r0));
    rows.Block(r0, static_cast<int>(nb), p, blk.data(), B);
    acc.Add(blk.data(), B, nb);
  }
  return acc.Result();
}

bool LsqFactor::Factor(const LsqRows &rows, int n, int p, long double ridge, LsqResponse y,
                       const std::vector<long double> *constant) {
  return Factor(rows, n, p, LsqRidge::Scalar(ridge, p), y, constant);
}

bool LsqFactor::Factor(const LsqRows &rows, int n, int p, const LsqRidge &ridge, LsqResponse y,
                       const std::vector<long double> *constant) {
  n_ = n;
  p_ = p;
  ridge_ = ridge.Empty() || ridge.rows.size() != static_cast<size_t>(ridge.count) * static_cast<size_t>(p) ? LsqRidge()
                                                                                                          : ridge;
  penalty_ = ridge_.Empty() ? std::vector<long double>() : ridge_.Penalty(p);
  const std::vector<long double> ridgeSquares = ridge_.ColumnSquares(p);
  m_ = n + ridge_.count;
  rows_ = &rows;
  y_ = y;
  singular_ = true;
  extended_ = false;
  rcond_ = 0;
  const size_t P = static_cast<size_t>(p), q = Q();
  a_.assign(q * q, 0.0L);
  scale_.assign(P, 0.0L);
  rinv_.clear();
  stats_ = LsqColumnStats();

  // The fold in double, unscaled: Householder QR is invariant under column scaling (to rounding),
  // so the scaled triangle is the computed one with its columns scaled. Column sums of squares
  // that overflow, or a triangle that does, send the problem to the extended path.
  std::vector<double> fast;
  StatsAccumulator acc(p);
  Fold(rows, n, p, m_, ridge_, y, constant, nullptr, DoubleBlockRows(p + 2), fast, &acc, &constantResidual_);
  stats_ = acc.Result();
  bool finite = true;
  for (size_t j = 0; j < P; ++j) {
    const long double ss = stats_.sumSq[j] + ridgeSquares[j];
    if (!(ss > 0)) return false;  // a zero column
    finite = finite && std::isfinite(ss);
    scale_[j] = 1.0L / std::sqrt(ss);
  }
  if (m_ < p) return false;  // more terms than rows: R cannot be square and regular
  for (size_t j = 0; j < q && finite; ++j)
    for (size_t i = 0; i <= j; ++i) {
      const double v = fast[j * q + i] * (j < P ? static_cast<double>(scale_[j]) : 1.0);
      fast[j * q + i] = v;
      finite = finite && std::isfinite(v);
    }
  rcond_ = finite ? TriangleRcond(fast, p, q) : 0;
  if (finite && rcond_ >= kDoubleRcond) {
    a_.assign(fast.begin(), fast.end());
  } else {
    // Extended precision: the column scales from sums of squares in extended precision, the fold
    // of the scaled columns.
    extended_ = true;
    const std::vector<long double> ss = LsqColumnSumSquares(rows, n, p, ridge_);
    for (size_t j = 0; j < P; ++j) {
      if (!(ss[j] > 0) || !std::isfinite(ss[j])) return false;
      scale_[j] = 1.0L / std::sqrt(ss[j]);
    }
    StatsAccumulator ext(p);
    Fold(rows, n, p, m_, ridge_, y, constant, scale_.data(), kExtendedBlockRows, a_, &ext, &constantResidual_);
    stats_ = ext.Result();
    rcond_ = TriangleRcond(a_, p, q);
  }
  if (rcond_ == 0) return false;
  // R^-1 by columns: R x = e_k.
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
  long double s = 0;
  for (int i = k; i < p_ + 2; ++i) s += R(i, p_ + 1) * R(i, p_ + 1);
  return s;
}

long double LsqFactor::ConstantResidual() const { return constantResidual_; }

bool LsqFactor::ConstantInSpan() const {
  // ||c||² is the squared norm of column p of the triangle (the ridge rows are 0 there).
  long double cc = 0;
  for (int i = 0; i <= p_; ++i) cc += R(i, p_) * R(i, p_);
  if (!(cc > 0) || rinv_.empty()) return false;
  // x: the coefficients of the fit of c / ||c|| by the scaled columns (of the ridge fit, which
  // stays defined when the columns alone are nearly dependent).
  std::vector<long double> t(static_cast<size_t>(p_));
  for (int i = 0; i < p_; ++i) t[static_cast<size_t>(i)] = R(i, p_);
  const std::vector<long double> x = Back(std::move(t));
  long double xx = 0;
  for (long double v : x) xx += v * v;
  xx /= cc;
  // Rounding the data (and the factorisation) to double moves the columns by about eps times their
  // norm (1 after scaling) and c by eps times its own, so the relative residual of a c that lies in
  // the span is of the order of eps (1 + sqrt(p) ||x||); ConstantSpanUlps of those units leave room
  // for the rounding of long sums.
  const long double unit = ConstantSpanUlps * 2.220446049250313e-16L * (1 + std::sqrt(static_cast<long double>(p_) * xx));
  return ConstantResidual() <= unit * unit * cc;
}

std::vector<long double> LsqFactor::ExtendedGradient(const std::vector<long double> &b, LsqFitted *fitted) const {
  const size_t P = static_cast<size_t>(p_), B = DoubleBlockRows(p_);
  std::vector<long double> blk(B * P), res(B), g(P, 0.0L);
  for (int r0 = 0; r0 < n_; r0 += static_cast<int>(B)) {
    const size_t nb = std::min(B, static_cast<size_t>(n_ - r0));
    rows_->Block(r0, static_cast<int>(nb), p_, blk.data(), B);
    for (size_t i = 0; i < nb; ++i) res[i] = 0;
    for (size_t j = 0; j < P; ++j)
      for (size_t i = 0; i < nb; ++i) res[i] += blk[j * B + i] * b[j];
    if (fitted)
      for (size_t i = 0; i < nb; ++i) fitted->Set(static_cast<size_t>(r0) + i, res[i]);
    for (size_t i = 0; i < nb; ++i) res[i] = y_[static_cast<size_t>(r0) + i] - res[i];
    for (size_t j = 0; j < P; ++j) {
      long double s = g[j];
      for (size_t i = 0; i < nb; ++i) s += blk[j * B + i] * res[i];
      g[j] = s;
    }
  }
  return g;
}

std::vector<long double> LsqFactor::CompensatedGradient(const std::vector<long double> &b, LsqFitted *fitted) const {
  const size_t P = static_cast<size_t>(p_), B = DoubleBlockRows(p_);
  std::vector<double> fh(B * P), fl(B * P), bh(P), bl(P), acch(B), accl(B), yh(B), yl(B), rh(B), rl(B);
  std::vector<double> gbh(P), gbl(P), gh(P, 0.0), gl(P, 0.0);
  for (size_t j = 0; j < P; ++j) {
    bh[j] = static_cast<double>(b[j]);
    bl[j] = static_cast<double>(b[j] - bh[j]);
  }
  std::vector<long double> g(P, 0.0L);
  for (int r0 = 0; r0 < n_; r0 += static_cast<int>(B)) {
    const size_t nb = std::min(B, static_cast<size_t>(n_ - r0));
    rows_->CompensatedBlock(r0, static_cast<int>(nb), p_, fh.data(), fl.data(), B);
    for (size_t i = 0; i < nb; ++i) {
      const long double v = y_[static_cast<size_t>(r0) + i];
      yh[i] = static_cast<double>(v);
      yl[i] = static_cast<double>(v - yh[i]);
    }
    CompensatedResidualBlock(fh.data(), fl.data(), p_, B, nb, bh.data(), bl.data(), yh.data(), yl.data(), acch.data(),
                             accl.data(), rh.data(), rl.data());
    if (fitted)
      for (size_t i = 0; i < nb; ++i)
        fitted->Set(static_cast<size_t>(r0) + i, acch[i], accl[i]);
    CompensatedGradientBlock(fh.data(), fl.data(), p_, B, nb, rh.data(), rl.data(), gbh.data(), gbl.data());
    for (size_t j = 0; j < P; ++j) {
      const double sum = gh[j] + gbh[j];
      const double z = sum - gh[j];
      gl[j] += ((gh[j] - (sum - z)) + (gbh[j] - z)) + gbl[j];
      gh[j] = sum;
    }
  }
  for (size_t j = 0; j < P; ++j) g[j] = static_cast<long double>(gh[j]) + static_cast<long double>(gl[j]);
  return g;
}

void LsqFitted::Prepare(size_t n) {
  if (hi_ && lo_ && n_ == n) return;
  ResizeLarge(ownHi_, n);
  ResizeLarge(ownLo_, n);
  Lend(ownHi_.data(), ownLo_.data(), n);
}

std::vector<long double> LsqFactor::Solve(LsqFitted *fitted) const {
  const size_t P = static_cast<size_t>(p_);
  std::vector<long double> c(P);
  for (size_t i = 0; i < P; ++i) c[i] = R(static_cast<int>(i), p_ + 1);
  std::vector<long double> z = Back(std::move(c));
  if (y_.empty()) {
    for (size_t j = 0; j < P; ++j) z[j] *= scale_[j];
    return z;
  }
  // Refinement by the corrected semi-normal equations, R'R dz = (F·D)' res: two steps recover the
  // digits that large-residual problems lose to the square of the condition. Each step shrinks
  // the error by about eps·kappa² (eps of the triangle, kappa about 1/Rcond), so for a triangle
  // kept in double the second step is left out when the first step's correction times that factor
  // lies below the extended precision of z. The residual is what needs the precision: it is
  // computed in extended precision for an extended triangle (as the digits of the ill-conditioned
  // problems were made), and in compensated double arithmetic, in vector registers, for a
  // triangle kept in double.
  std::vector<long double> b(P);
  if (fitted) fitted->Prepare(static_cast<size_t>(n_));
  for (int step = 0; step < 2; ++step) {
    for (size_t j = 0; j < P; ++j) b[j] = z[j] * scale_[j];
    if (fitted) fitted->b = b;
    std::vector<long double> g = extended_ ? ExtendedGradient(b, fitted) : CompensatedGradient(b, fitted);
    for (size_t j = 0; j < P; ++j) {
      // The ridge rows' residual is -L b: their part of the gradient is -(L'L b)_j, scaled.
      long double pb = 0;
      if (!penalty_.empty())
        for (size_t l = 0; l < P; ++l) pb += penalty_[j * P + l] * b[l];
      g[j] = (g[j] - pb) * scale_[j];
    }
    const std::vector<long double> dz = Back(Forward(std::move(g)));
    long double dzNorm = 0, zNorm = 0;
    for (size_t j = 0; j < P; ++j) {
      z[j] += dz[j];
      dzNorm = std::max(dzNorm, std::fabs(dz[j]));
      zNorm = std::max(zNorm, std::fabs(z[j]));
    }
    constexpr long double kEpsDouble = 2.220446049250313e-16L, kEpsExtended = 1.0842021724855044e-19L;
    if (!extended_ && kEpsDouble / (static_cast<long double>(rcond_) * rcond_) * dzNorm <= kEpsExtended * zNorm) break;
  }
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
      if (!penalty_.empty()) s -= penalty_[static_cast<size_t>(i) * P + static_cast<size_t>(j)];
      a[static_cast<size_t>(i) * P + static_cast<size_t>(j)] = s;
      a[static_cast<size_t>(j) * P + static_cast<size_t>(i)] = s;
    }
  return a;
}

template <typename T>
std::vector<T> LsqFactor::LeverageFactor() const {
  const size_t P = static_cast<size_t>(p_);
  std::vector<T> w(P * P, T(0));
  for (size_t k = 0; k < P && rinv_.size() >= P * P; ++k)
    for (size_t j = 0; j <= k; ++j) w[k * P + j] = static_cast<T>(scale_[j] * rinv_[k * P + j]);
  return w;
}
template std::vector<double> LsqFactor::LeverageFactor<double>() const;
template std::vector<long double> LsqFactor::LeverageFactor<long double>() const;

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

namespace {

// The fit F·d of a double block with a correction d: fit[i] = Σ_j F[i][j]·d[j].
OX_LSQ_INLINE void BlockTimesVectorBody(const double *blk, int p, size_t ld, size_t b, const double *d, double *fit) {
  for (size_t i = 0; i < b; ++i) fit[i] = 0;
  for (size_t j = 0; j < static_cast<size_t>(p); ++j) {
    const double dj = d[j];
    const double *f = blk + j * ld;
#pragma omp simd
    for (size_t i = 0; i < b; ++i) fit[i] += f[i] * dj;
  }
}
OX_CPU_KERNEL(BlockTimesVector, Plain, (const double *blk, int p, size_t ld, size_t b, const double *d, double *fit),
              (blk, p, ld, b, d, fit))

}  // namespace

LsqObservationSums LsqObservationPass(const LsqRows &rows, int n, int p, LsqResponse y,
                                      const std::vector<long double> &b, const LsqFitted *fitted,
                                      long double centre, const LsqFactor &fac, bool leverages, double *yp,
                                      double *e, double *h) {
  LsqObservationSums sums;
  const size_t P = static_cast<size_t>(p), B = DoubleBlockRows(p);
  const bool corrected = fitted && fitted->Rows() == static_cast<size_t>(n) && fitted->b.size() == P;
  // The leverages of an ill-conditioned fit (a triangle computed in extended precision) are
  // computed in extended precision from rows formed in it, as its coefficients are refined: in
  // double they would lose eps·kappa, 3 digits more than the coefficients. A well-conditioned fit's
  // lose at most about 1e-12 in double.
  const bool extendedLeverages = leverages && fac.Extended();
  const bool doubleLeverages = leverages && !extendedLeverages;
  std::vector<long double> ext(corrected && !extendedLeverages ? 0 : B * P), fit(B), row(P), wx, levx, tmpx;
  std::vector<double> dbl(corrected || doubleLeverages ? B * P : 0), lev(B), tmp(B), w, d(P), corr(B);
  if (doubleLeverages) w = fac.LeverageFactor<double>();
  if (extendedLeverages) {
    wx = fac.LeverageFactor<long double>();
    levx.resize(B);
    tmpx.resize(B);
  }
  if (corrected)
    for (size_t j = 0; j < P; ++j) d[j] = static_cast<double>(b[j] - fitted->b[j]);
  for (int r0 = 0; r0 < n; r0 += static_cast<int>(B)) {
    const size_t nb = std::min(B, static_cast<size_t>(n - r0));
    if (corrected) {
      rows.Block(r0, static_cast<int>(nb), p, dbl.data(), B);
      BlockTimesVector(dbl.data(), p, B, nb, d.data(), corr.data());
      for (size_t i = 0; i < nb; ++i) fit[i] = fitted->Fit(static_cast<size_t>(r0) + i) + corr[i];
    } else {
      rows.Block(r0, static_cast<int>(nb), p, ext.data(), B);
      for (size_t i = 0; i < nb; ++i) fit[i] = 0;
      for (size_t j = 0; j < P; ++j)
        for (size_t i = 0; i < nb; ++i) fit[i] += ext[j * B + i] * b[j];
      if (doubleLeverages)
        for (size_t j = 0; j < P; ++j)
          for (size_t i = 0; i < nb; ++i) dbl[j * B + i] = static_cast<double>(ext[j * B + i]);
    }
    if (doubleLeverages) LeverageBlockDouble(w.data(), p, dbl.data(), B, nb, lev.data(), tmp.data());
    if (extendedLeverages) {
      if (corrected) rows.Block(r0, static_cast<int>(nb), p, ext.data(), B);
      LeverageBlockExtended(wx.data(), p, ext.data(), B, nb, levx.data(), tmpx.data());
    }
    // The block's sums first, then the block's into the totals: the rounding of a sum of 10^6
    // squares added one by one in extended precision reaches 1e-14 of it.
    LsqObservationSums part;
    for (size_t i = 0; i < nb; ++i) {
      const size_t r = static_cast<size_t>(r0) + i;
      const long double res = y[r] - fit[i];
      part.sse += res * res;
      part.ssr += (fit[i] - centre) * (fit[i] - centre);
      part.sumResiduals += res;
      if (yp) yp[r] = static_cast<double>(fit[i]);
      if (e) e[r] = static_cast<double>(res);
      if (!leverages) continue;
      long double hi = extendedLeverages ? levx[i] : lev[i];
      if (hi > 1 - 1e-6) {
        // Near 1 both the residual and 1 - h are differences of nearly equal numbers: the
        // leverage of such a row is computed again in extended precision (unless it was), and one
        // that rounds to 1 in double is 1 (the row is fitted by its own term; its residual is
        // rounding).
        if (!extendedLeverages) {
          rows.Row(static_cast<int>(r), row.data());
          hi = fac.Leverage(row.data());
        }
        if (static_cast<double>(hi) >= 1) hi = 1;
      }
      if (h) h[r] = static_cast<double>(hi);
      const long double pr = hi >= 1 ? 0.0L : res / (1 - hi);
      part.press += pr * pr;
    }
    sums.sse += part.sse;
    sums.ssr += part.ssr;
    sums.press += part.press;
    sums.sumResiduals += part.sumResiduals;
  }
  return sums;
}

std::vector<long double> LsqColumnSumSquares(const LsqRows &rows, int n, int p, long double ridge) {
  return LsqColumnSumSquares(rows, n, p, LsqRidge::Scalar(ridge, p));
}

std::vector<long double> LsqColumnSumSquares(const LsqRows &rows, int n, int p, const LsqRidge &ridge) {
  const size_t P = static_cast<size_t>(p), B = kExtendedBlockRows;
  std::vector<long double> ss = ridge.ColumnSquares(p), blk(B * P);
  for (int r0 = 0; r0 < n; r0 += static_cast<int>(B)) {
    const size_t b = std::min(B, static_cast<size_t>(n - r0));
    rows.Block(r0, static_cast<int>(b), p, blk.data(), B);
    for (size_t i = 0; i < b; ++i)
      for (size_t j = 0; j < P; ++j) ss[j] += blk[j * B + i] * blk[j * B + i];
  }
  return ss;
}

void LsqTriangle(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &scale,
                 LsqResponse y, std::vector<long double> &tri) {
  LsqTriangle(rows, n, p, LsqRidge::Scalar(ridge, p), scale, y, tri);
}

void LsqTriangle(const LsqRows &rows, int n, int p, const LsqRidge &ridge, const std::vector<long double> &scale,
                 LsqResponse y, std::vector<long double> &tri) {
  Fold(rows, n, p, n + ridge.count, ridge, y, nullptr, scale.data(), kExtendedBlockRows, tri,
       static_cast<StatsAccumulator *>(nullptr));
}
