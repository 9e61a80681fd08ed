#pragma once
// The inner loop of kriging predictions: the correlations r_i = exp(-sum_k w_k |x_ik - c_k|^p_k)
// of one point with every observation. Compiled for vector registers (see CMakeLists.txt); the
// caller guarantees finite inputs and p_k > 0.

#include "oxmat.h"

#include <vector>

// x: N rows of n values; c: n values (0-based); w, p: n values; r receives N values. The
// powers agree with std::pow to rounding (relative 1e-15 for the distances that count). The data are kept by
// variable between calls (per thread) while they stay the same.
void KrigCorrelations(const TDataMatrix &x, const double *c, const double *w, const double *p, int n, double *r);
