#include "densesolve.h"

#include "cpukernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OX_DENSE_AVX2 1
#endif

namespace {

// Panel width: the packed strips of a panel (4 x 64 and 64 x 8 values) stay in the first-level
// cache while a tile is formed; a chunk of kChunkTiles strips of the right-hand panel (128 KB)
// stays in the second level while every row strip passes over it.
constexpr int kBlock = 64;
constexpr int kMr = 4;   // rows of a tile
constexpr int kNr = 8;   // columns of a tile
constexpr int kChunkTiles = 32;

// The rows i0..i0+rows-1 of columns k0..k0+k-1 of the row-major matrix a (leading dimension ld),
// packed as strips of width W: strip s holds, for each p, the values of rows i0 + W s .. + W - 1 at
// column k0 + p (zeros past the last row).
template <int W>
void PackRows(const double *a, size_t ld, int i0, int rows, int k0, int k, double *out) {
  for (int s = 0; s * W < rows; ++s) {
    double *dst = out + static_cast<size_t>(s) * k * W;
    for (int r = 0; r < W; ++r) {
      const int i = s * W + r;
      if (i < rows) {
        const double *src = a + static_cast<size_t>(i0 + i) * ld + k0;
        for (int p = 0; p < k; ++p) dst[p * W + r] = src[p];
      } else {
        for (int p = 0; p < k; ++p) dst[p * W + r] = 0;
      }
    }
  }
}

// The rows k0..k0+k-1 of columns j0..j0+cols-1 packed as strips of kNr columns: strip s holds, for
// each p, the values of row k0 + p at columns j0 + kNr s .. + kNr - 1 (zeros past the last column).
void PackColumns(const double *a, size_t ld, int k0, int k, int j0, int cols, double *out) {
  for (int s = 0; s * kNr < cols; ++s) {
    double *dst = out + static_cast<size_t>(s) * k * kNr;
    const int width = std::min(kNr, cols - s * kNr);
    for (int p = 0; p < k; ++p) {
      const double *src = a + static_cast<size_t>(k0 + p) * ld + j0 + s * kNr;
      for (int c = 0; c < kNr; ++c) dst[p * kNr + c] = c < width ? src[c] : 0;
    }
  }
}

// t = sum over p of ap[p] (x) bp[p], a kMr x kNr tile from packed strips of depth k.
void TilePlain(int k, const double *ap, const double *bp, double *t) {
  double acc[kMr * kNr] = {};
  for (int p = 0; p < k; ++p)
    for (int r = 0; r < kMr; ++r)
      for (int c = 0; c < kNr; ++c) acc[r * kNr + c] += ap[p * kMr + r] * bp[p * kNr + c];
  std::memcpy(t, acc, sizeof acc);
}

#ifdef OX_DENSE_AVX2
__attribute__((target("avx2,fma"))) void TileAvx2(int k, const double *ap, const double *bp, double *t) {
  __m256d c00 = _mm256_setzero_pd(), c01 = c00, c10 = c00, c11 = c00, c20 = c00, c21 = c00, c30 = c00, c31 = c00;
  for (int p = 0; p < k; ++p) {
    const __m256d b0 = _mm256_loadu_pd(bp + p * kNr), b1 = _mm256_loadu_pd(bp + p * kNr + 4);
    const double *a = ap + p * kMr;
    __m256d x = _mm256_broadcast_sd(a);
    c00 = _mm256_fmadd_pd(x, b0, c00);
    c01 = _mm256_fmadd_pd(x, b1, c01);
    x = _mm256_broadcast_sd(a + 1);
    c10 = _mm256_fmadd_pd(x, b0, c10);
    c11 = _mm256_fmadd_pd(x, b1, c11);
    x = _mm256_broadcast_sd(a + 2);
    c20 = _mm256_fmadd_pd(x, b0, c20);
    c21 = _mm256_fmadd_pd(x, b1, c21);
    x = _mm256_broadcast_sd(a + 3);
    c30 = _mm256_fmadd_pd(x, b0, c30);
    c31 = _mm256_fmadd_pd(x, b1, c31);
  }
  _mm256_storeu_pd(t, c00);
  _mm256_storeu_pd(t + 4, c01);
  _mm256_storeu_pd(t + 8, c10);
  _mm256_storeu_pd(t + 12, c11);
  _mm256_storeu_pd(t + 16, c20);
  _mm256_storeu_pd(t + 20, c21);
  _mm256_storeu_pd(t + 24, c30);
  _mm256_storeu_pd(t + 28, c31);
}
#endif

using TileFunction = void (*)(int, const double *, const double *, double *);

// The tile of the highest version the processor runs (the fused family: AVX2 with FMA), within
// the cap the tests lower to run each version on the same matrices.
TileFunction Tile() {
#ifdef OX_DENSE_AVX2
  return oxcpu::Select(oxcpu::Family::Fused) != oxcpu::Level::Baseline ? TileAvx2 : TilePlain;
#else
  return TilePlain;
#endif
}

// C -= A B for the rows..x..cols block of a at (i0, j0), A packed by PackRows<kMr> and B by
// PackColumns (depth k). lower: only the entries on and below the diagonal of the whole matrix
// (j <= i) are written, and tiles wholly above it are skipped.
void UpdateBlock(double *a, size_t ld, int i0, int rows, int j0, int cols, int k, const double *ap, const double *bp,
                 bool lower) {
  const TileFunction tile = Tile();
  alignas(32) double t[kMr * kNr];
  const int rowStrips = (rows + kMr - 1) / kMr, colStrips = (cols + kNr - 1) / kNr;
  for (int c0 = 0; c0 < colStrips; c0 += kChunkTiles) {
    const int c1 = std::min(colStrips, c0 + kChunkTiles);
    for (int rs = 0; rs < rowStrips; ++rs) {
      const int i = i0 + rs * kMr, height = std::min(kMr, rows - rs * kMr);
      const double *as = ap + static_cast<size_t>(rs) * k * kMr;
      for (int cs = c0; cs < c1; ++cs) {
        const int j = j0 + cs * kNr, width = std::min(kNr, cols - cs * kNr);
        if (lower && j > i + height - 1) break;
        tile(k, as, bp + static_cast<size_t>(cs) * k * kNr, t);
        for (int r = 0; r < height; ++r) {
          double *dst = a + static_cast<size_t>(i + r) * ld + j;
          const int w = lower ? std::min(width, i + r - j + 1) : width;
          for (int c = 0; c < w; ++c) dst[c] -= t[r * kNr + c];
        }
      }
    }
  }
}

double Dot(const double *x, const double *y, int n) {
  double s = 0;
  for (int p = 0; p < n; ++p) s += x[p] * y[p];
  return s;
}

}  // namespace

bool TSymmetricFactor::Factor(std::vector<double> &&a, int n, bool definite) {
  a_ = std::move(a);
  n_ = n;
  cholesky_ = false;
  if (n <= 0 || a_.size() != static_cast<size_t>(n) * n) return false;
  norm1_ = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += std::fabs(a_[static_cast<size_t>(i) * n + j]);
    if (!std::isfinite(s)) return false;
    norm1_ = std::max(norm1_, s);  // the row sums: the column sums of a symmetric matrix
  }
  work_.assign(3 * static_cast<size_t>(n), 0.0);
  const size_t strips = static_cast<size_t>(n + kNr) / kMr + 1;
  pack_.assign(2 * strips * kMr * kBlock, 0.0);
  if (definite) {
    // Cholesky writes only on and below the diagonal: the matrix comes back from the upper
    // triangle and the diagonal kept here when it fails.
    std::vector<double> &diagonal = work_;
    for (int i = 0; i < n; ++i) diagonal[i] = a_[static_cast<size_t>(i) * n + i];
    if (FactorCholesky()) {
      cholesky_ = true;
      return true;
    }
    for (int i = 0; i < n; ++i) {
      double *row = a_.data() + static_cast<size_t>(i) * n;
      for (int j = 0; j < i; ++j) row[j] = a_[static_cast<size_t>(j) * n + i];
      row[i] = diagonal[i];
    }
  }
  return FactorLU();
}

// Lower Cholesky factor by panels: the panel's rows are finished by dot products along the rows
// (the diagonal block, then L21 = A21 L11^-T), the trailing lower triangle is updated by
// A22 -= L21 L21'.
bool TSymmetricFactor::FactorCholesky() {
  const int n = n_;
  double *const a = a_.data();
  auto row = [&](int i) { return a + static_cast<size_t>(i) * n; };
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int k1 = std::min(n, k0 + kBlock), k = k1 - k0;
    for (int i = k0; i < n; ++i) {
      double *ri = row(i);
      const int last = std::min(i, k1 - 1);
      for (int j = k0; j <= last; ++j) {
        const double *rj = row(j);
        const double v = ri[j] - Dot(ri + k0, rj + k0, j - k0);
        if (j == i) {
          if (!(v > 0) || !std::isfinite(v)) return false;
          ri[j] = std::sqrt(v);
        } else {
          ri[j] = v / rj[j];
        }
      }
    }
    if (k1 == n) break;
    const int rows = n - k1;
    double *ap = pack_.data(), *bp = ap + pack_.size() / 2;
    PackRows<kMr>(a, n, k1, rows, k0, k, ap);
    PackRows<kNr>(a, n, k1, rows, k0, k, bp);
    UpdateBlock(a, n, k1, rows, k1, rows, k, ap, bp, true);
  }
  return true;
}

// LU with partial pivoting by panels, in LAPACK's layout (unit L below the diagonal, U on and
// above it; pivots_[k] the row exchanged with row k at step k): the panel is factored with its
// rows exchanged in full, U12 solved with the panel's unit triangle, and the rest updated by
// A22 -= L21 U12.
bool TSymmetricFactor::FactorLU() {
  const int n = n_;
  double *const a = a_.data();
  auto row = [&](int i) { return a + static_cast<size_t>(i) * n; };
  pivots_.assign(n, 0);
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int k1 = std::min(n, k0 + kBlock), k = k1 - k0;
    for (int c = k0; c < k1; ++c) {
      int p = c;
      double best = std::fabs(row(c)[c]);
      for (int i = c + 1; i < n; ++i)
        if (std::fabs(row(i)[c]) > best) {
          best = std::fabs(row(i)[c]);
          p = i;
        }
      pivots_[c] = p;
      if (!(best > 0) || !std::isfinite(best)) return false;
      if (p != c) std::swap_ranges(row(c), row(c) + n, row(p));
      const double inv = 1 / row(c)[c];
      const double *rc = row(c);
      for (int i = c + 1; i < n; ++i) {
        double *ri = row(i);
        const double l = ri[c] *= inv;
        for (int j = c + 1; j < k1; ++j) ri[j] -= l * rc[j];
      }
    }
    if (k1 == n) break;
    for (int c = k0; c < k1; ++c)
      for (int i = c + 1; i < k1; ++i) {
        double *ri = row(i);
        const double l = ri[c], *rc = row(c);
        for (int j = k1; j < n; ++j) ri[j] -= l * rc[j];
      }
    const int rest = n - k1;
    double *ap = pack_.data(), *bp = ap + pack_.size() / 2;
    PackRows<kMr>(a, n, k1, rest, k0, k, ap);
    PackColumns(a, n, k0, k, k1, rest, bp);
    UpdateBlock(a, n, k1, rest, k1, rest, k, ap, bp, false);
  }
  return true;
}

void TSymmetricFactor::Solve(double *b) const {
  const int n = n_;
  const double *const a = a_.data();
  auto row = [&](int i) { return a + static_cast<size_t>(i) * n; };
  if (cholesky_) {
    for (int i = 0; i < n; ++i) b[i] = (b[i] - Dot(row(i), b, i)) / row(i)[i];
    // L' w = z by columns of L', which are the rows of L.
    for (int i = n - 1; i >= 0; --i) {
      const double *ri = row(i);
      const double w = b[i] /= ri[i];
      for (int p = 0; p < i; ++p) b[p] -= ri[p] * w;
    }
    return;
  }
  for (int i = 0; i < n; ++i)
    if (pivots_[i] != i) std::swap(b[i], b[pivots_[i]]);
  for (int i = 1; i < n; ++i) b[i] -= Dot(row(i), b, i);
  for (int i = n - 1; i >= 0; --i) {
    const double *ri = row(i);
    b[i] = (b[i] - Dot(ri + i + 1, b + i + 1, n - i - 1)) / ri[i];
  }
}

// Hager's estimate of ||A^-1||_1 (Higham's refinement of it, as LAPACK's xLACN2, for a symmetric
// A whose transposed solves are plain solves), with Higham's alternating vector as a lower bound
// that catches the matrices where the iteration stops early.
double TSymmetricFactor::ReciprocalCondition() const {
  const int n = n_;
  if (n <= 0 || !(norm1_ > 0)) return 0;
  double *x = work_.data(), *s = x + n, *z = s + n;
  auto norm1 = [&](const double *v) {
    double t = 0;
    for (int i = 0; i < n; ++i) t += std::fabs(v[i]);
    return t;
  };
  std::fill(x, x + n, 1.0 / n);
  Solve(x);
  double estimate = norm1(x);
  int jLast = -1;
  for (int it = 0; it < 5 && std::isfinite(estimate); ++it) {
    for (int i = 0; i < n; ++i) s[i] = x[i] >= 0 ? 1.0 : -1.0;
    std::copy(s, s + n, z);
    Solve(z);
    int j = 0;
    for (int i = 1; i < n; ++i)
      if (std::fabs(z[i]) > std::fabs(z[j])) j = i;
    if (it > 0 && j == jLast) break;
    jLast = j;
    std::fill(x, x + n, 0.0);
    x[j] = 1;
    Solve(x);
    const double next = norm1(x);
    if (next <= estimate) break;
    estimate = next;
  }
  for (int i = 0; i < n; ++i) x[i] = (i % 2 ? -1.0 : 1.0) * (1 + static_cast<double>(i) / std::max(1, n - 1));
  Solve(x);
  estimate = std::max(estimate, 2 * norm1(x) / (3.0 * n));
  // A bound from the smallest pivot, which the iteration can miss when the matrix is nearly
  // singular along a direction its start vectors do not meet (two equal points: e_i - e_j): with
  // the triangular factor T (U of the LU factors, L' of Cholesky) and z = T^-1 e_k for the pivot
  // k of least size, A z is the column k of the other factor (P L e_k, or L e_k), so
  // ||A^-1||_1 >= ||z||_1 / ||that column||_1, and ||z||_1 >= 1 / |pivot|.
  const double *const a = a_.data();
  auto at = [&](int i, int j) { return a[static_cast<size_t>(i) * n + j]; };
  int k = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(at(i, i)) < std::fabs(at(k, k))) k = i;
  std::fill(x, x + n, 0.0);
  x[k] = 1;
  for (int i = k; i >= 0; --i) {
    double v = x[i];
    for (int j = i + 1; j <= k; ++j) v -= (cholesky_ ? at(j, i) : at(i, j)) * x[j];
    x[i] = v / at(i, i);
  }
  double column = cholesky_ ? 0.0 : 1.0;
  for (int i = cholesky_ ? k : k + 1; i < n; ++i) column += std::fabs(at(i, k));
  if (column > 0) estimate = std::max(estimate, norm1(x) / column);
  if (!std::isfinite(estimate) || !(estimate > 0)) return 0;
  return 1 / (norm1_ * estimate);
}
