#include "krigkernel.h"

#include "cpukernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// The correlation loop has versions for processors with AVX-512 and with AVX2 besides the portable
// one (cpukernels.h).
namespace {

// |d|^p = exp(p ln |d|) for every pair of observation and variable: ln and exp are written out
// here, free of branches and table look-ups, so that the loops over the observations run in
// vector registers (a call into the math library per element costs several times more). Both
// stay within a few units in the last place of the library's results.
constexpr double Ln2Hi = 6.93147180369123816490e-01;  // ln 2 in two parts: Ln2Hi * k is exact
constexpr double Ln2Lo = 1.90821492927058770002e-10;
constexpr double InvLn2 = 1.44269504088896338700e+00;
constexpr double RoundShift = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

// ln t for a normal t > 0: t = 2^e m with m in [sqrt(1/2), sqrt(2)), ln m = 2 atanh(f / (2 + f))
// with f = m - 1, the series in s^2 with its coefficients fitted to the interval.
OX_CPU_BODY_INLINE double Ln(double t) {
  const uint64_t b = std::bit_cast<uint64_t>(t);
  const uint64_t eb = (b + (0x3FF0000000000000ull - 0x3FE6A09E667F3BCDull)) >> 52;  // e + 1023
  const double e = std::bit_cast<double>(eb | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);
  const double m = std::bit_cast<double>(b - ((eb - 1023) << 52));
  const double f = m - 1.0, s = f / (2.0 + f), z = s * s, w = z * z, hf = 0.5 * f * f;
  const double t1 = w * (3.999999999940941908e-01 + w * (2.222219843214978396e-01 + w * 1.531383769920937332e-01));
  const double t2 =
      z * (6.666666666666735130e-01 +
           w * (2.857142874366239149e-01 + w * (1.818357216161805012e-01 + w * 1.479819860511658591e-01)));
  return e * Ln2Hi + ((f - hf + s * (hf + t1 + t2)) + e * Ln2Lo);
}

// exp y: y = k ln 2 + r with |r| <= ln 2 / 2, e^r by its series to r^13 (evaluated in pairs),
// times 2^k built in the exponent bits. Below -708 the result is 0; above 709 it stays at e^709.
OX_CPU_BODY_INLINE double Exp(double y) {
  const double yc = std::fmin(std::fmax(y, -708.0), 709.0);
  const double kr = yc * InvLn2 + RoundShift;
  const double k = kr - RoundShift;
  const double r = (yc - k * Ln2Hi) - k * Ln2Lo;
  const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const double b0 = 1.0 + r, b1 = 0.5 + r * (1.0 / 6), b2 = 1.0 / 24 + r * (1.0 / 120),
               b3 = 1.0 / 720 + r * (1.0 / 5040), b4 = 1.0 / 40320 + r * (1.0 / 362880),
               b5 = 1.0 / 3628800 + r * (1.0 / 39916800), b6 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
  const double q = (b0 + r2 * b1) + r4 * (b2 + r2 * b3) + r8 * ((b4 + r2 * b5) + r4 * b6);
  const double scale =
      std::bit_cast<double>((std::bit_cast<uint64_t>(kr) - std::bit_cast<uint64_t>(RoundShift) + 1023) << 52);
  return y >= -708.0 ? q * scale : 0.0;
}

// r_i for the observations held by variable in cols (n blocks of N values).
OX_CPU_BODY_INLINE void CorrelationsBody(const double *cols, int N, int n, const double *c, const double *w,
                                         const double *p, double *r) {
  for (int i = 0; i < N; ++i) r[i] = 0;
  for (int k = 0; k < n; ++k) {
    const double wk = w[k], pk = p[k], ck = c[k];
    const double *xk = cols + static_cast<size_t>(k) * N;
    if (pk == 2.0) {
#pragma omp simd
      for (int i = 0; i < N; ++i) {
        const double d = xk[i] - ck;
        r[i] += wk * d * d;
      }
    } else {
      // A zero distance goes through a tiny one: 0^p = 0 within rounding, never ln 0. The logs
      // and the exps run as two loops over a block: one loop holding both needs more vector
      // registers than there are, and spilling them costs more than the block's round trip.
      constexpr int Block = 256;
      alignas(64) double y[Block];
      for (int i0 = 0; i0 < N; i0 += Block) {
        const int m = std::min(Block, N - i0);
        const double *xb = xk + i0;
        double *rb = r + i0;
#pragma omp simd
        for (int i = 0; i < m; ++i) y[i] = pk * Ln(std::fmax(std::fabs(xb[i] - ck), 1e-300));
#pragma omp simd
        for (int i = 0; i < m; ++i) rb[i] += wk * Exp(y[i]);
      }
    }
  }
#pragma omp simd
  for (int i = 0; i < N; ++i) r[i] = Exp(-r[i]);
}
OX_CPU_KERNEL(Correlations, Plain,
              (const double *cols, int N, int n, const double *c, const double *w, const double *p, double *r),
              (cols, N, n, c, w, p, r))

void ByVariable(const TDataMatrix &x, int n, std::vector<double> &cols) {
  const int N = static_cast<int>(x.size());
  cols.resize(static_cast<size_t>(N) * n);
  for (int i = 0; i < N; ++i)
    for (int k = 0; k < n; ++k) cols[static_cast<size_t>(k) * N + i] = x[i][k];
}

}  // namespace

std::shared_ptr<const TKrigKernelData> PrepareKrigKernel(const TDataMatrix &x, const double *w, const double *p, int n,
                                                         const TDataVector &theta, const TDataVector &pv) {
  auto d = std::make_shared<TKrigKernelData>();
  d->N = static_cast<int>(x.size());
  d->n = n;
  ByVariable(x, n, d->Columns);
  d->Weights.assign(w, w + n);
  d->Exponents.assign(p, p + n);
  d->Theta = theta;
  d->P = pv;
  return d;
}

void KrigCorrelations(const TKrigKernelData &d, const double *c, double *r) {
  Correlations(d.Columns.data(), d.N, d.n, c, d.Weights.data(), d.Exponents.data(), r);
}

void KrigCorrelations(const TDataMatrix &x, const double *c, const double *w, const double *p, int n, double *r) {
  const int N = static_cast<int>(x.size());
  // A row-major copy tells whether the data changed since the last call.
  thread_local std::vector<double> rows, cols;
  thread_local int cachedN = -1, cachedn = -1;
  bool same = cachedN == N && cachedn == n;
  if (same) {
    // Bitwise, eight values at a time into one accumulator (as strict as comparing doubles).
    uint64_t differ[8] = {}, tail = 0;
    for (int i = 0; i < N; ++i) {
      const double *xi = x[i].data(), *ri = rows.data() + static_cast<size_t>(i) * n;
      int k = 0;
      for (; k + 8 <= n; k += 8)
        for (int j = 0; j < 8; ++j)
          differ[j] |= std::bit_cast<uint64_t>(xi[k + j]) ^ std::bit_cast<uint64_t>(ri[k + j]);
      for (; k < n; ++k) tail |= std::bit_cast<uint64_t>(xi[k]) ^ std::bit_cast<uint64_t>(ri[k]);
    }
    for (int j = 0; j < 8; ++j) tail |= differ[j];
    same = tail == 0;
  }
  if (!same) {
    cachedN = cachedn = -1;
    rows.resize(static_cast<size_t>(N) * n);
    for (int i = 0; i < N; ++i) std::copy_n(x[i].data(), n, rows.data() + static_cast<size_t>(i) * n);
    ByVariable(x, n, cols);
    cachedN = N, cachedn = n;
  }
  Correlations(cols.data(), N, n, c, w, p, r);
}
