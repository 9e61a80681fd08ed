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
// observations by variable and, for the kinds with an error estimate, the inverse kernel matrix.
struct TRbfPrepared {
  int N = 0, n = 0;                // observations, variables
  bool RangeUnits = true;          // the units are 1 / range (else 1: the data's own units)
  std::vector<double> Units;       // n values: each variable's difference is taken times its unit
  std::vector<double> Columns;     // n blocks of N values: the observations by variable
  std::vector<double> Inverse;     // N x N row-major inverse kernel matrix G; empty when not kept
};

// x: N rows of n values; units: n values; inverse: N x N or empty.
std::shared_ptr<const TRbfPrepared> PrepareRbf(const TDataMatrix &x, std::vector<double> units, bool rangeUnits,
                                               std::vector<double> inverse);

// r[i] = sqrt(sum_k ((x_ik - c_k) units_k)^2) for i < N, summed over k in order; c: n values
// (0-based), r: N values.
void RbfDistances(const TRbfPrepared &d, const double *c, double *r);
