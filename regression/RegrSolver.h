#pragma once
// Ridge least squares by Householder QR.
//
// The model matrix F (n x p) is augmented by the ridge rows L (LsqRidge; sqrt(r)·I for a ridge r)
// when there are any, so that R'R = F'F + L'L exactly in exact arithmetic; its columns are scaled to unit length (D), which
// makes the reciprocal condition estimate of R meaningful and leaves the solution unchanged. A
// constant column (ones, or the image of ones in a folded problem) and the response y ride along
// as columns p + 1 and p + 2, so the factorisation also gives c = Q'y, the residual sum of squares
// of every leading sub-model, and the residual of the fit of the constant by the p columns: it
// tells whether the constant lies in their span (a model without "b0" whose terms contain it, as
// the components of a mixture do).
//
// Rows are taken in blocks of a few kilobytes, formed once per pass, and folded into the triangle
// by Householder reflections (a row-sequential QR that keeps its working set in the first-level
// cache and never stores Q). The triangle is first computed in double, in loops that run in vector
// registers; when that shows the scaled matrix well conditioned (reciprocal condition >= 1e-4)
// it is kept, otherwise the triangle is computed again in extended precision. The normal matrix is
// never formed: the coefficients come from R and c, refined by the corrected semi-normal
// equations against residuals computed in extended precision (once for a triangle kept in double,
// twice for one computed in extended precision); the inverse (F'F + rI)^-1 from R^-1; leverages
// from one triangular product per row.
// References: Golub & Van Loan, Matrix Computations, 4th ed., 5.2 and 5.3; Björck, Numerical
// Methods for Least Squares Problems, 2.5.4 and 6.6 (semi-normal equations); Chan, Golub &
// LeVeque, Algorithms for computing the sample variance, 1983 (merging block sums of squares).

#include <cstddef>
#include <vector>

// The rows of a model matrix, produced on demand so that no n x p matrix is stored.
class LsqRows {
 public:
  virtual ~LsqRows() = default;
  // Writes the p values of row i (0-based) to out.
  virtual void Row(int i, long double *out) const = 0;
  // Rows i0 .. i0 + count - 1 as a column-major block: out[j·ld + r] is value j of row i0 + r
  // (ld >= count). The default forms them with Row.
  virtual void Block(int i0, int count, int p, long double *out, size_t ld) const;
  // The same in double (the values may be formed in double arithmetic); the default rounds the
  // extended block.
  virtual void Block(int i0, int count, int p, double *out, size_t ld) const;
  // The same as unevaluated sums hi + lo of two doubles, good to about 2^-104 relative (products of
  // doubles are exact there); the default splits the extended block.
  virtual void CompensatedBlock(int i0, int count, int p, double *hi, double *lo, size_t ld) const;
};

// hi[r] + lo[r] = the product over f < count of columns[f][r], for rows r < rows, by error-free
// products (exact for two factors, about 2^-104 relative for more); 1 for no factor.
void LsqCompensatedProduct(const double *const *columns, int count, size_t rows, double *hi, double *lo);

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

// The response of a fit, read in extended precision: the observations as they were read (double)
// or a folded response (extended), seen where they lie instead of copied (at 10^7 observations an
// extended copy is 160 MB of fresh memory). The vector seen must outlive the view.
class LsqResponse {
 public:
  LsqResponse() = default;
  LsqResponse(const std::vector<double> &y) : double_(y.data()), size_(y.size()) {}  // NOLINT: implicit
  LsqResponse(const std::vector<long double> &y) : extended_(y.data()), size_(y.size()) {}  // NOLINT: implicit
  long double operator[](size_t i) const { return double_ ? double_[i] : extended_[i]; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

 private:
  const double *double_ = nullptr;
  const long double *extended_ = nullptr;
  size_t size_ = 0;
};

// The rows that a ridge adds below F: the penalty b'(L'L)b of the coefficients b. L has `count`
// rows of p values each (row-major); none for a fit without a ridge.
struct LsqRidge {
  int count = 0;
  std::vector<long double> rows;  // count x p, row-major
  bool Empty() const { return count == 0; }
  // sqrt(r)·I (p rows), or none for r <= 0: the penalty r||b||².
  static LsqRidge Scalar(long double r, int p);
  // L'L, p x p row-major.
  std::vector<long double> Penalty(int p) const;
  // Σ_u L[u][j]² of each of the p columns.
  std::vector<long double> ColumnSquares(int p) const;
};

// Per-column figures of the rows, gathered while they are folded: mean, sum of squares about the
// mean, sum of squares, and whether every value is the same.
struct LsqColumnStats {
  std::vector<long double> mean, centredSs, sumSq;
  std::vector<bool> constant;
};

// The column figures of n rows of p values, in extended precision (those LsqFactor::Columns gives
// of the rows it factors).
LsqColumnStats LsqColumnFigures(const LsqRows &rows, int n, int p);

class LsqFactor {
 public:
  // Factors F (n x p, given by its rows) with the ridge r >= 0 and the response y (n values; empty
  // for none). constant: the column whose residual ConstantResidual gives (n values); null for the
  // column of ones. n >= 1, p >= 1. The row source, y and constant must outlive the object.
  // Returns false, with Singular() set, when a column is zero, there are fewer augmented rows than
  // terms, or the reciprocal condition of the scaled R is below SingularRcond.
  bool Factor(const LsqRows &rows, int n, int p, long double ridge, LsqResponse y = {},
              const std::vector<long double> *constant = nullptr);
  // The same with the ridge rows L (p values each): R'R = F'F + L'L.
  bool Factor(const LsqRows &rows, int n, int p, const LsqRidge &ridge, LsqResponse y = {},
              const std::vector<long double> *constant = nullptr);

  bool Singular() const { return singular_; }
  // Reciprocal 1-norm condition estimate of the column-scaled R (ALGLIB rmatrixtrrcond1); the
  // information matrix F'F + rI (column-scaled) has roughly the square of it.
  double Rcond() const { return rcond_; }
  int Rows() const { return n_; }
  int Cols() const { return p_; }
  // The triangle was computed in extended precision (the matrix is not well conditioned).
  bool Extended() const { return extended_; }
  // Column figures of F over its n rows (without the ridge rows).
  const LsqColumnStats &Columns() const { return stats_; }

  // Coefficients of the fit to the y given to Factor, refined against the residual. fitted, when
  // given, receives F·b at the n rows for the b of the last refinement step (in extended
  // precision), from which the fit of the refined coefficients follows by a correction that double
  // precision computes well enough (LsqObservationPass).
  std::vector<long double> Solve(struct LsqFitted *fitted = nullptr) const;
  // Without a ridge: the residual sum of squares of the least-squares fit of the first k terms
  // (1 <= k <= p), from the same factorisation.
  long double LeadingSse(int k) const;
  // The residual sum of squares of the least-squares fit of the constant column by the p columns
  // (without the ridge): 0 in exact arithmetic when the constant lies in their span.
  long double ConstantResidual() const;
  // The constant lies in the span of the columns, to within the rounding of data held in double:
  // with the columns scaled to unit length and x the coefficients of the fit of c/||c|| by them,
  // the relative residual sqrt(ConstantResidual)/||c|| is at most ConstantSpanUlps · eps ·
  // (1 + sqrt(p) ||x||), eps = 2^-52 (the backward error of data rounded to double, carried
  // through x). The rule has no scale: a column of 300 ± 0.05 (relative spread 1.7e-4) does not
  // contain the constant, nor does a mixture whose components were typed with four decimals (a
  // third as 0.3333, whose sums miss 1 by 1e-4); components that add up to 1 in decimal (0.1,
  // 0.2 and 0.7, whose Doubles miss it by 1e-16) do. A model the user declares a mixture is
  // centred all the same when its terms span the constant on the mixture's constraint
  // (RegrCentredAnalysis).
  bool ConstantInSpan() const;
  static constexpr double ConstantSpanUlps = 4096;
  // (F'F + L'L)^-1, p x p row-major; with lead = k < p that of the leading k-term sub-model.
  std::vector<long double> Inverse(int lead = 0) const;
  // F'F (without the ridge), p x p row-major, rebuilt from R.
  std::vector<long double> Normal() const;
  // f·(F'F + L'L)^-1·f' for a row f of p values.
  long double Leverage(const long double *row) const;
  // For many rows: W = D·R^-1 (p x p, column-major, upper triangular) once, in double or
  // extended precision (T), then h = ||W'f||² for each row.
  template <typename T>
  std::vector<T> LeverageFactor() const;

  // Matrices whose scaled R has a reciprocal condition below this are numerically singular: their
  // columns are linearly dependent to within the precision of data held in double.
  static constexpr double SingularRcond = 1e-15;

 private:
  // F'(y - F b) over the n rows, and F b at them into fitted when given: with the residual in
  // extended precision, or in compensated double arithmetic.
  std::vector<long double> ExtendedGradient(const std::vector<long double> &b, struct LsqFitted *fitted) const;
  std::vector<long double> CompensatedGradient(const std::vector<long double> &b, struct LsqFitted *fitted) const;
  std::vector<long double> Back(std::vector<long double> c) const;     // z with R z = c
  std::vector<long double> Forward(std::vector<long double> g) const;  // z with R'z = g
  size_t Q() const { return static_cast<size_t>(p_) + 2; }
  long double R(int i, int j) const { return a_[static_cast<size_t>(j) * Q() + static_cast<size_t>(i)]; }

  int n_ = 0, p_ = 0, m_ = 0;
  LsqRidge ridge_;
  std::vector<long double> penalty_;  // L'L, p x p row-major (empty without a ridge)
  long double constantResidual_ = 0;  // ConstantResidual
  bool singular_ = true, extended_ = false;
  double rcond_ = 0;
  std::vector<long double> a_;     // (p+2) x (p+2) column-major triangle of [F·D | c | y]
  std::vector<long double> scale_; // p column scales (1 / column norm)
  std::vector<long double> rinv_;  // p x p column-major upper-triangular R^-1
  LsqColumnStats stats_;
  static constexpr size_t kMaxStackTerms = 64;
  const LsqRows *rows_ = nullptr;
  LsqResponse y_;
};

// F·b at the n rows of a factorisation, and that b.
// F·b at the n rows for the b of Solve's last refinement step, each row's extended value held
// exactly as the sum hi + lo of two doubles. The storage may be lent by the caller (Lend): the full
// run lends its arrays of predictions and residuals, which LsqObservationPass reads a block at a
// time before it writes them, so no array of extended values is faulted in beside them.
struct LsqFitted {
  // hi and lo of n rows in the caller's storage, which must outlive the use.
  void Lend(double *hi, double *lo, size_t n) {
    hi_ = hi;
    lo_ = lo;
    n_ = n;
  }
  // Storage for n rows: the lent arrays when they are that long, else arrays of its own.
  void Prepare(size_t n);
  void Set(size_t r, long double v) {
    hi_[r] = static_cast<double>(v);
    lo_[r] = static_cast<double>(v - static_cast<long double>(hi_[r]));
  }
  void Set(size_t r, double hi, double lo) {
    hi_[r] = hi;
    lo_[r] = lo;
  }
  long double Fit(size_t r) const { return static_cast<long double>(hi_[r]) + static_cast<long double>(lo_[r]); }
  size_t Rows() const { return n_; }
  std::vector<long double> b;

 private:
  double *hi_ = nullptr, *lo_ = nullptr;
  size_t n_ = 0;
  std::vector<double> ownHi_, ownLo_;
};

// What one pass over the observations with fitted coefficients gives.
struct LsqObservationSums {
  long double sse = 0;    // Σ(y - ŷ)²
  long double ssr = 0;    // Σ(ŷ - centre)²
  long double press = 0;  // Σ(e/(1 - h))², 0 for h >= 1 (with leverages only)
  long double sumResiduals = 0;  // Σ(y - ŷ)
};

// One pass over the n rows with the coefficients b of fac's fit: predictions in extended
// precision, residuals and, when leverages are asked for, the leverage of every row (for a
// triangle computed in extended precision, in extended precision from rows formed in it; otherwise
// in double, and again in extended precision for a row whose leverage comes out within 1e-6 of 1,
// where PRESS and the standardised residual divide by 1 - h). With fitted (from Solve over the same n rows)
// the prediction is fitted's F·b plus F·(b - fitted's b) in double, so the rows are formed in
// double only; without it they are formed in extended precision. Each output may be null.
LsqObservationSums LsqObservationPass(const LsqRows &rows, int n, int p, LsqResponse y,
                                      const std::vector<long double> &b, const LsqFitted *fitted,
                                      long double centre, const LsqFactor &fac, bool leverages, double *yp,
                                      double *e, double *h);

// ridge + Σ_i F[i][j]² for each of the p columns, in extended precision, row after row; the
// second form adds the ridge rows' squares of each column instead.
std::vector<long double> LsqColumnSumSquares(const LsqRows &rows, int n, int p, long double ridge);
std::vector<long double> LsqColumnSumSquares(const LsqRows &rows, int n, int p, const LsqRidge &ridge);

// The upper triangle T of [F·D | 1 | y] (and of the ridge rows sqrt(r)·D when r > 0), so that
// T'T = [F·D | 1 | y]'[F·D | 1 | y] + r·diag(D², 0, 0): (p+2) x (p+2), column-major
// (T[i + j·(p+2)]), computed in extended precision by the same row folding as LsqFactor. D holds
// p column scales. Any subset of the columns is then fitted from the p + 2 rows of T instead of
// the n rows of F, and column p is the image of the column of ones.
void LsqTriangle(const LsqRows &rows, int n, int p, long double ridge, const std::vector<long double> &scale,
                 LsqResponse y, std::vector<long double> &tri);
// The same with the ridge rows L·D: T'T = [F·D | 1 | y]'[F·D | 1 | y] + D·L'L·D on the F part.
void LsqTriangle(const LsqRows &rows, int n, int p, const LsqRidge &ridge, const std::vector<long double> &scale,
                 LsqResponse y, std::vector<long double> &tri);
