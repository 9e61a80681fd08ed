#pragma once
// The inner loop of kriging predictions: the correlations r_i = exp(-sum_k w_k |x_ik - c_k|^p_k)
// of one point with every observation. Compiled for vector registers (see CMakeLists.txt); the
// caller guarantees finite inputs and p_k > 0.

#include "oxmat.h"

#include <memory>
#include <vector>

// The observations by variable (each variable's N values contiguous) with the weights
// w_k = 10^theta_k and exponents p_k, prepared once per fit and never changed afterwards.
struct TKrigKernelData {
  int N = 0, n = 0;
  std::vector<double> Columns;    // n blocks of N values
  std::vector<double> Weights;    // w_k, 0-based
  std::vector<double> Exponents;  // p_k, 0-based
  TDataVector Theta, P;           // the hyper-parameters they came from, as given (1-based)
};

// x: N rows of at least n values; w, p: n values.
std::shared_ptr<const TKrigKernelData> PrepareKrigKernel(const TDataMatrix &x, const double *w, const double *p, int n,
                                                         const TDataVector &theta, const TDataVector &pv);

// c: n values (0-based); r receives N values. The powers agree with std::pow to rounding
// (relative 1e-15 for the distances that count).
void KrigCorrelations(const TKrigKernelData &d, const double *c, double *r);

// The same from the observations x (N rows of n values) and w, p (n values). The data are kept
// by variable between calls (per thread) while they stay the same, which is checked at every call.
void KrigCorrelations(const TDataMatrix &x, const double *c, const double *w, const double *p, int n, double *r);
