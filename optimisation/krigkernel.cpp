#include "krigkernel.h"

#include <cmath>

// A clone for AVX2 processors (four lanes of vector exp/log) and the baseline one. Clang (the
// fuzzing build) does not resolve cloned functions across translation units: one plain version.
#if defined(__clang__)
#define OX_KRIG_CLONES
#else
#define OX_KRIG_CLONES __attribute__((target_clones("avx2", "default")))
#endif
OX_KRIG_CLONES void KrigCorrelations(const TDataMatrix &x, const double *c,
                                                                       const double *w, const double *p, int n,
                                                                       double *r, std::vector<double> &work) {
  const int N = static_cast<int>(x.size());
  work.resize(static_cast<size_t>(N) * n);
  double *t = work.data();
  // Distances by variable, each variable's column contiguous; rows are read once, in order.
  for (int i = 0; i < N; ++i) {
    const double *xi = x[i].data();
    for (int k = 0; k < n; ++k) {
      const double a = std::fabs(xi[k] - c[k]);
      t[static_cast<size_t>(k) * N + i] = a > 1e-300 ? a : 1e-300;  // 0^p = 0 through a tiny power, never log(0)
    }
  }
  for (int i = 0; i < N; ++i) r[i] = 0;
  for (int k = 0; k < n; ++k) {
    const double wk = w[k], pk = p[k];
    const double *tk = t + static_cast<size_t>(k) * N;
    if (pk == 2.0) {
#pragma omp simd
      for (int i = 0; i < N; ++i) r[i] += wk * tk[i] * tk[i];
    } else {
#pragma omp simd
      for (int i = 0; i < N; ++i) r[i] += wk * std::exp(pk * std::log(tk[i]));
    }
  }
#pragma omp simd
  for (int i = 0; i < N; ++i) r[i] = std::exp(-r[i]);
}
