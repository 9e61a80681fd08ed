#pragma once
// Ridge least squares by Householder QR in extended precision.
//
// The model matrix F (n x p) is augmented by sqrt(r)·I (p rows) when the ridge r > 0, so that
// R'R = F'F + rI exactly in exact arithmetic; its columns are scaled to unit length first, which
// makes the reciprocal condition estimate of R meaningful and leaves the solution unchanged. The
// response y rides along as column p + 1, so the factorisation also gives c = Q'y (first p
// elements) and the residual sum of squares. Rows are taken in blocks that are folded into the
// triangle by Householder reflections (a row-sequential QR, which keeps the working set in cache
// and never stores Q). The triangle is first computed in double; when that shows the scaled
// matrix well conditioned (reciprocal condition >= 1e-4) it is kept, otherwise the triangle is
// computed again in extended precision. The normal matrix is never formed: the coefficients come from R and c,
// refined twice by the corrected semi-normal equations; the inverse (F'F + rI)^-1 from R^-1;
// leverages from one triangular product per row; the residual sums of squares of the leading
// sub-models from c.
// References: Golub & Van Loan, Matrix Computations, 4th ed., 5.2 and 5.3; Björck, Numerical
// Methods for Least Squares Problems, 2.5.4 and 6.6 (semi-normal equations).

#include <string>
#include <vector>

// The rows of a model matrix, produced on demand so that no n x p matrix is stored.
class LsqRows {
 public:
  virtual ~LsqRows() = default;
  // Writes the p values of row i (0-based) to out.
  virtual void Row(int i, long double *out) const = 0;
};

// Rows of a column-major matrix held in memory (F[i + j·n]).
class LsqColumnMajorRows : public LsqRows {
 public:
  LsqColumnMajorRows(const std::vector<long double> &f, int n, int p) : f_(f), n_(n), p_(p) {}
  void Row(int i, long double *out) const override {
    for (int j = 0; j < p_; ++j) out[j] = f_[static_cast<size_t>(j) * static_cast<size_t>(n_) + static_cast<size_t>(i)];
  }

 private:
  const std::vector<long double> &f_;
  int n_, p_;
};

class LsqFactor {
 public:
  // Factors F (n x p, given by its rows) with the ridge r >= 0 and the response y (n values; empty
  // for none). n >= 1, p >= 1. The row source and y must outlive the object. Returns false, with Singular() set, when a column is zero, there are
  // fewer augmented rows than terms, or the reciprocal condition of the scaled R is below
  // SingularRcond.
  bool Factor(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &y = {});

  bool Singular() const { return singular_; }
  // Reciprocal 1-norm condition estimate of the column-scaled R (ALGLIB rmatrixtrrcond1); the
  // information matrix F'F + rI (column-scaled) has roughly the square of it.
  double Rcond() const { return rcond_; }
  int Rows() const { return n_; }
  int Cols() const { return p_; }

  // Coefficients of the fit to the y given to Factor, refined twice against the residual.
  std::vector<long double> Solve() const;
  // Without a ridge: the residual sum of squares of the least-squares fit of the first k terms
  // (1 <= k <= p), from the same factorisation.
  long double LeadingSse(int k) const;
  // (F'F + rI)^-1, p x p row-major; with lead = k < p that of the leading k-term sub-model.
  std::vector<long double> Inverse(int lead = 0) const;
  // F'F (without the ridge), p x p row-major, rebuilt from R.
  std::vector<long double> Normal() const;
  // f·(F'F + rI)^-1·f' for a row f of p values.
  long double Leverage(const long double *row) const;
  // The same in double precision, for many rows: W = D·R^-1 (p x p, column-major, upper
  // triangular) once, then h = ||W'f||² for each row (LeverageOf).
  std::vector<double> LeverageFactor() const;
  static double LeverageOf(const std::vector<double> &w, const double *row, int p);

  // Matrices whose scaled R has a reciprocal condition below this are numerically singular: their
  // columns are linearly dependent to within the precision of data held in double.
  static constexpr double SingularRcond = 1e-15;

 private:
  std::vector<long double> Back(std::vector<long double> c) const;     // z with R z = c
  std::vector<long double> Forward(std::vector<long double> g) const;  // z with R'z = g
  long double &R(int i, int j) { return a_[static_cast<size_t>(j) * static_cast<size_t>(p_ + 1) + static_cast<size_t>(i)]; }
  long double R(int i, int j) const { return a_[static_cast<size_t>(j) * static_cast<size_t>(p_ + 1) + static_cast<size_t>(i)]; }

  int n_ = 0, p_ = 0, m_ = 0;
  long double ridge_ = 0;
  bool singular_ = true;
  double rcond_ = 0;
  std::vector<long double> a_;     // (p+1) x (p+1) column-major triangle of [F·D | y]
  std::vector<long double> scale_; // p column scales (1 / column norm)
  std::vector<long double> rinv_;  // p x p column-major upper-triangular R^-1
  static constexpr size_t kMaxStackTerms = 64;
  const LsqRows *rows_ = nullptr;
  const std::vector<long double> *y_ = nullptr;
};

// The upper triangle T of [F·D | y] (and of the ridge rows sqrt(r)·D when r > 0), so that
// T'T = [F·D | y]'[F·D | y] + r·diag(D², 0): (p+1) x (p+1), column-major (T[i + j·(p+1)]),
// computed in extended precision by the same row folding as LsqFactor. D holds p column scales.
// Any subset of the columns is then fitted from the p + 1 rows of T instead of the n rows of F.
void LsqTriangle(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &scale,
                 const std::vector<long double> &y, std::vector<long double> &tri);
