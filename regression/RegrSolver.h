#pragma once
// Ridge least squares by Householder QR in extended precision.
//
// The model matrix F (n x p) is augmented by sqrt(r)·I (p rows) when the ridge r > 0, so that
// R'R = F'F + rI exactly in exact arithmetic; its columns are scaled to unit length first, which
// makes the reciprocal condition estimate of R meaningful and leaves the solution unchanged. The
// normal matrix is never formed: the coefficients come from R and Q'y (with one step of iterative
// refinement), the inverse (F'F + rI)^-1 from R^-1, leverages from one triangular product per
// row, and the residual sums of squares of the leading sub-models from the same Q'y.
// Reference: Golub & Van Loan, Matrix Computations, 4th ed., 5.2 and 5.3.

#include <string>
#include <vector>

class LsqFactor {
 public:
  // Factors F, given column-major with leading dimension n (F[i + j·n] is observation i, term j),
  // with the ridge r >= 0. n >= 1, p >= 1. Returns false, with Singular() set, when a column is
  // zero or the reciprocal condition of the scaled R is below SingularRcond.
  bool Factor(const std::vector<long double> &f, int n, int p, long double ridge);

  bool Singular() const { return singular_; }
  // Reciprocal 1-norm condition estimate of the column-scaled R (ALGLIB rmatrixtrrcond1); the
  // information matrix F'F + rI (column-scaled) has roughly the square of it.
  double Rcond() const { return rcond_; }
  int Rows() const { return n_; }
  int Cols() const { return p_; }

  // Coefficients of the fit to y (n values), refined once against the residual.
  std::vector<long double> Solve(const std::vector<long double> &y) const;
  // Q'y of the augmented problem (n + p values when the ridge is on, else n). Without a ridge the
  // residual sum of squares of the sub-model of the first k terms is the sum of the squares of
  // elements k.. of it.
  std::vector<long double> QtY(const std::vector<long double> &y) const;
  // (F'F + rI)^-1, p x p row-major; with lead = k < p that of the leading k-term sub-model.
  std::vector<long double> Inverse(int lead = 0) const;
  // F'F (without the ridge), p x p row-major, rebuilt from R.
  std::vector<long double> Normal() const;
  // f·(F'F + rI)^-1·f' for a row f of p values.
  long double Leverage(const long double *row) const;

  // Matrices whose scaled R has a reciprocal condition below this are numerically singular: their
  // columns are linearly dependent to within the precision of data held in double.
  static constexpr double SingularRcond = 1e-15;

 private:
  std::vector<long double> Back(std::vector<long double> c) const;  // z with R z = c[0..p)
  std::vector<long double> Apply(std::vector<long double> v) const;  // Q'v, v of m values

  int n_ = 0, p_ = 0, m_ = 0;
  long double ridge_ = 0;
  bool singular_ = true;
  double rcond_ = 0;
  std::vector<long double> a_;     // m x p column-major: R above the diagonal, reflectors below
  std::vector<long double> tau_;   // p reflector factors
  std::vector<long double> scale_; // p column scales (1 / column norm)
  std::vector<long double> rinv_;  // p x p column-major upper-triangular R^-1
  const std::vector<long double> *f_ = nullptr;
};
