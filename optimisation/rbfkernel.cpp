#include "rbfkernel.h"

#include "cpukernels.h"

#include <cmath>

// The distance loop has versions for processors with AVX-512 and with AVX2 besides the portable
// one (cpukernels.h).
namespace {

// Blocks of observations whose sums stay in vector registers while every variable is added: the
// squares add up per observation in the order of the variables, as the scalar sum does, and
// nothing is contracted (-ffp-contract=off). The observations are read once a call. With exponent,
// each distance goes on into the gaussian's exponent -r r / denominator.
OX_CPU_BODY_INLINE void DistancesBody(const double *cols, int N, int n, const double *c, const double *units,
                                      bool exponent, double denominator, double *r) {
  constexpr int Block = 32;
  for (int i0 = 0; i0 < N; i0 += Block) {
    const int m = N - i0 < Block ? N - i0 : Block;
    alignas(64) double sum[Block] = {};
    for (int k = 0; k < n; ++k) {
      const double ck = c[k], uk = units[k];
      const double *xk = cols + static_cast<size_t>(k) * static_cast<size_t>(N) + i0;
      if (m == Block) {
#pragma omp simd
        for (int i = 0; i < Block; ++i) {
          const double d = (xk[i] - ck) * uk;
          sum[i] += d * d;
        }
      } else {
        for (int i = 0; i < m; ++i) {
          const double d = (xk[i] - ck) * uk;
          sum[i] += d * d;
        }
      }
    }
    if (exponent) {
#pragma omp simd
      for (int i = 0; i < m; ++i) {
        const double d = std::sqrt(sum[i]);
        r[i0 + i] = -d * d / denominator;
      }
    } else {
#pragma omp simd
      for (int i = 0; i < m; ++i) r[i0 + i] = std::sqrt(sum[i]);
    }
  }
}
OX_CPU_KERNEL(Distances, Plain,
              (const double *cols, int N, int n, const double *c, const double *units, bool exponent,
               double denominator, double *r),
              (cols, N, n, c, units, exponent, denominator, r))

}  // namespace

std::shared_ptr<const TRbfPrepared> PrepareRbf(const TDataMatrix &x, std::vector<double> units, bool rangeUnits,
                                               std::vector<double> weights, std::vector<double> inverse) {
  auto d = std::make_shared<TRbfPrepared>();
  d->N = static_cast<int>(x.size());
  d->n = static_cast<int>(units.size());
  d->RangeUnits = rangeUnits;
  d->Units = std::move(units);
  d->Weights = std::move(weights);
  d->Inverse = std::move(inverse);
  const size_t N = x.size(), n = d->Units.size();
  d->Columns.resize(N * n);
  for (size_t i = 0; i < N; ++i)
    for (size_t k = 0; k < n; ++k) d->Columns[k * N + i] = x[i][k];
  return d;
}

void RbfDistances(const TRbfPrepared &d, const double *c, double *r) {
  Distances(d.Columns.data(), d.N, d.n, c, d.Units.data(), false, 0.0, r);
}

void RbfGaussianExponents(const TRbfPrepared &d, const double *c, double denominator, double *a) {
  Distances(d.Columns.data(), d.N, d.n, c, d.Units.data(), true, denominator, a);
}
