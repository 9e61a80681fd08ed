#pragma once
// Residual sums of squares of many sub-models of one set of model columns, for the automatic
// selection: every candidate sub-model of a step is a subset of the maximal model's columns.
//
// The n rows of [F | 1 | y] (and the ridge rows L) are folded once into the (a+2) x (a+2) triangle
// T with T'T = [F | 1 | y]'[F | 1 | y] (+ L'L on the F part). For a subset S of the columns,
// ||F_S b - y||² + ||L_S b||² equals ||T_S b - t_y||² for every b (and the same holds for the
// column of ones and its image t_1), so the sub-model is the least-squares problem of a + 2 rows
// instead of n, solved by the same QR (LsqFactor). The penalty of a sub-model is that of its own
// terms (RegrRidge gives each pair of terms the same entry whatever the other terms). Without a
// ridge its residual sum of squares is exact; with one the ridge part ||L_S b||² is taken off
// again. Nothing of the n rows is stored.

#include <memory>
#include <string>
#include <vector>

#include "RegrEngine.h"
#include "RegrSolver.h"

class TRegrSubsets {
 public:
  // Folds the columns of terms (the a candidate terms) over the observations of data, with the
  // ridge rows of RegrRidge (none: least squares). Terms and data must outlive the object.
  TRegrSubsets(const RegrData &data, const std::vector<RegrTerm> &terms, LsqRidge ridge);

  // Residual sum of squares Σ(ŷ - y)² of the sub-model of the columns cols (0-based positions
  // among the candidate terms, any order). kappa receives the condition figure of its normal
  // matrix (product of the element norms of the matrix and of its inverse). False when the
  // sub-model is numerically singular (or has more columns than the problem has rows).
  bool Rss(const std::vector<int> &cols, double &rss, double &kappa) const;

  // The a + 2 rows of the fold restricted to the columns cols (natural scale), with the folded
  // response and column of ones: a sub-model factored from them has the coefficients, the normal
  // matrix and the leverages of its fit to the n observations, and tells whether the constant
  // lies in the span of its columns. Without a ridge only (the fold holds its rows).
  std::unique_ptr<LsqRows> SubsetRows(const std::vector<int> &cols) const;
  const std::vector<long double> &FoldedResponse() const { return y_; }
  const std::vector<long double> &FoldedOnes() const { return ones_; }
  int FoldedRowCount() const { return a_ + 2; }
  bool Ridged() const { return !ridge_.Empty(); }

 private:
  int n_, a_;
  LsqRidge ridge_;
  std::vector<long double> tri_;    // (a+2) x (a+2) column-major
  std::vector<long double> scale_;  // column scales of the fold
  std::vector<long double> ones_;   // the column of ones of the fold
  std::vector<long double> y_;      // the response column of the fold
};
