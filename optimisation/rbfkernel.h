#pragma once
// The inner loop of radial-basis predictions: the distances of one point to every observation,
// measured in the model's input units. Compiled for vector registers (see CMakeLists.txt): the
// loops run over the observations, each lane computing one distance with the operations and the
// order of the scalar formula, so every version gives the same bits as the portable one.

#include "oxmat.h"

#include <memory>
#include <string>
#include <vector>

// A fitted radial-basis model's observations prepared for predictions, made once per fit (the
// model parser fits at every load) and never changed afterwards: the input units, the
// observations by variable, the weights in a row and, for the kinds with an error estimate, the
// inverse kernel matrix.
struct TRbfPrepared {
  int N = 0, n = 0;                // observations, variables
  bool RangeUnits = true;          // the units are 1 / range (else 1: the data's own units)
  std::vector<double> Units;       // n values: each variable's difference is taken times its unit
  std::vector<double> Columns;     // n blocks of N values: the observations by variable
  std::vector<double> Weights;     // N weights of the fit, finite
  std::vector<double> Inverse;     // N x N row-major inverse kernel matrix G; empty when not kept
};

// x: N rows of n values; units: n values; weights: N finite values; inverse: N x N or empty.
std::shared_ptr<const TRbfPrepared> PrepareRbf(const TDataMatrix &x, std::vector<double> units, bool rangeUnits,
                                               std::vector<double> weights, std::vector<double> inverse);

// r[i] = sqrt(sum_k ((x_ik - c_k) units_k)^2) for i < N, summed over k in order; c: n values
// (0-based), r: N values.
void RbfDistances(const TRbfPrepared &d, const double *c, double *r);
// a[i] = -r_i r_i / denominator with the distances r_i above: the exponents of the gaussian kernel
// exp(-r^2 / (2 sigma^2)) with denominator = 2 sigma^2, by that formula's operations (its bits).
void RbfGaussianExponents(const TRbfPrepared &d, const double *c, double denominator, double *a);
