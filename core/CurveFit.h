#pragma once
// One-variable curve fitting and the nearest-neighbour estimate.
//
// TCurveFit collects (x, y) pairs and keeps running sums, so that the straight line and the eight
// transformed-linear curves are closed formulas over the sums; it also fits polynomials by singular
// value decomposition and evaluates a penalized cubic smoothing spline.
//
// No fit depends on where the range of x (or y) lies: the sums are taken of each transformed
// variable less its value at the first point (x - x1, ln x - ln x1, 1/y - 1/y1, ...), whose sizes
// are those of the spread, so that a shift of x by 1.7e9 (time stamps) or 45000 (serial dates)
// changes nothing but the coefficients; the polynomial is fitted in x coded to [-1, 1]. The interpolation window
// drives it; the optimiser's model evaluator uses KnnEstimate for models of kind "kohonen".

#include "Matrix.h"
#include "SysUtils.h"
#include "oxmat.h"

#include <cstdint>
#include <functional>

// Raised by the fits with a text such as "CalcLinFit: not enough data points".
class ECurveFitError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

class TCurveFit {
public:
  TCurveFit();

  // Forgets every point: count 0, sums 0, ranges and flags cleared, the spline's R2 0.
  void Reset();
  // Adds one pair to the point list (the sums follow when a fit needs them) and marks the spline
  // as not prepared.
  void AddPoint(double x, double y);
  // The smoothing factor of the spline (0.5 after construction); marks the spline as not prepared.
  void SetSmoothingFactor(double v);
  double SmoothingFactor() const { return smoothing_; }

  int32_t NumPoints() const { return n_; }
  // The i-th point in the order of AddPoint, i = 0..NumPoints() - 1.
  double PointX(int32_t i) const { return xs_.at(static_cast<size_t>(i)); }
  double PointY(int32_t i) const { return ys_.at(static_cast<size_t>(i)); }
  // Ranges of the points (1.7e308 and -1.7e308 when there are none).
  double MinX() const { return minX_; }
  double MaxX() const { return maxX_; }
  double MinY() const { return minY_; }
  double MaxY() const { return maxY_; }
  // Sum of y over the count; MissingValue when there are no points.
  double MeanY() const;

  // Least squares on transformed variables, u = A + B t, over the running sums; r2 is the
  // coefficient of determination of u (1 when u has no spread). Every output is first set to 0;
  // a fit that cannot run raises ECurveFitError and leaves them so.
  // y = k x + d; needs 2 points.
  void CalcLinFit(double &k, double &d, double &r2) const;
  // 1/y = A + B x; needs 3 points, no y zero.
  void CalcReciLinFit(double &a, double &b, double &r2) const;
  // y = A + B/x; needs 3 points, no x zero.
  void CalcHyperbolFit(double &a, double &b, double &r2) const;
  // 1/y = A + B/x; needs 3 points, no y zero, no x zero.
  void CalcReciHyperbolFit(double &a, double &b, double &r2) const;
  // y = A + B ln x; needs 3 points, every x > 0.
  void CalcLogFit(double &a, double &b, double &r2) const;
  // 1/y = A + B ln x; needs 3 points, every y > 0, every x > 0.
  void CalcReciLogFit(double &a, double &b, double &r2) const;
  // y = a x^b (ln y = ln a + b ln x); needs 3 points, every y > 0, every x > 0. With a centre
  // x0 > 0 the same curve as y = a (x / x0)^b: its a is the curve's value at x0, which stays a
  // number where a x^b of years or kelvin would need an a below the smallest Double.
  void CalcPowerFit(double &a, double &b, double &r2, double centre = 0) const;
  // y = Height exp(-(x - Position)^2 / Width) from ln y = A + B x + C x^2; needs 3 points, every
  // y > 0. Width starts at 1.7e38; C = 0 gives Height 0, Position 0, Width -1.7e38.
  void CalcGaussFit(double &height, double &position, double &width, double &r2) const;
  // y = a b^x x^c (ln y = ln a + x ln b + c ln x); needs 3 points, every y > 0, every x > 0. With a
  // centre x0 > 0 the same curve as y = a b^(x - x0) (x / x0)^c (a is its value at x0).
  void CalcHoerlFit(double &a, double &b, double &c, double &r2, double centre = 0) const;

  // Least-squares polynomial of the given degree by SvdLeastSquares on the design matrix of the
  // powers t, t^2, .., t^degree, 1 of x coded to [-1, 1] (t = (x - mid) / half the range), so that
  // the fit keeps its digits wherever the range lies. coeffs[i] is the coefficient of
  // (x - centre)^i, of x^i with the centre 0 (coeffs is grown to degree + 1 entries when shorter);
  // r2 the squared correlation of fitted and observed y (0 when a sum of squares of either is not
  // positive). False, with coeffs and r2 0, when the decomposition does not converge, when
  // degree < 0 or when there are no points.
  bool CalcPolynomialFit(int32_t degree, TDataVector &coeffs, double &r2, double centre = 0) const;

  // The penalized cubic smoothing spline (Reinsch) through the points sorted by x, all weights 1,
  // with the bound S = smoothing factor x residual sum of squares of the straight line; prepared on
  // the first call after a change. Valid and the value of the spline for x[1] <= x <= x[n]; outside,
  // 0 with valid false. r2 receives 1 - sum(y - s(x))^2 / sum(y - mean y)^2 (1 for constant y).
  // Raises ECurveFitError for fewer than two points ("CalcLinFit: not enough data points") and for
  // equal x values ("PenalizedCubicSpline: two or more x-values are identical").
  double SplineValue(double x, double &r2, bool &valid);

private:
  // u = A + B t over the sums of t - t0 and u - u0; r2 as described above. The intercept is that of
  // u on t in long double (la), its rounding to double in a.
  void LinearOverSums(long double t0, long double u0, long double st, long double su, long double stt,
                      long double suu, long double stu, double &a, double &b, double &r2,
                      long double *la = nullptr) const;
  void PrepareSpline();

  std::vector<double> xs_, ys_;
  int32_t n_ = 0;
  // Running sums, brought up to date by EnsureSums when a closed-form fit asks for them.
  void EnsureSums(bool transformed) const;
  mutable size_t plainSummed_ = 0, transSummed_ = 0;  // points already in the plain / other sums
  // The values at the first point that the sums are taken about: x, y, 1/x, 1/y, ln x, ln y (0
  // where the first point has no such value; a fit that needs it then refuses the data).
  mutable long double x0_ = 0, y0_ = 0, rx0_ = 0, ry0_ = 0, lx0_ = 0, ly0_ = 0;
  mutable long double sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0, sx3_ = 0, sx4_ = 0;
  mutable long double sRy_ = 0, sRy2_ = 0, sXRy_ = 0, sRxy_ = 0;
  mutable long double sRx_ = 0, sRx2_ = 0, sYRx_ = 0;
  mutable long double sLx_ = 0, sLx2_ = 0, sYLx_ = 0, sXLx_ = 0, sLxRy_ = 0, sLxLy_ = 0;
  mutable long double sLy_ = 0, sLy2_ = 0, sXLy_ = 0, sX2Ly_ = 0;
  double minX_ = 1.7e308, maxX_ = -1.7e308, minY_ = 1.7e308, maxY_ = -1.7e308;
  uint32_t flags_ = 0;  // 1 some x <= 0, 2 some y <= 0, 4 some x zero, 8 some y zero
  double smoothing_ = 0.5;

  bool splineReady_ = false;
  double splineR2_ = 0.0;
  TDataVector knotX_, sa_, sb_, sc_, sd_;  // sorted knots and per-interval coefficients, 0-based
};

// Least-squares solution of F b = y for every right-hand side y, by singular value decomposition
// (a Householder QR factorization of F, then the decomposition of its triangular factor R = U S V'):
// b = V g(S) U' Q'y with g(s) = 1/s for singular values above 1e-15 of the largest and 0 below
// (ridge = 0), or the ridge filter g(s) = s / (s^2 + ridge) (ridge > 0), which gives the solution
// of (F'F + ridge I) b = F'y without forming F'F. columns: F by columns, all of one length n (the
// rows); rhs: the right-hand sides, each of length n. b[j][c] is coefficient j for right-hand side c.
// False when the decomposition does not converge.
bool SvdLeastSquares(std::vector<TDataVector> columns, const std::vector<TDataVector> &rhs, double ridge,
                     TDataMatrix &b);

// Distance between row `row` (from 1) of data and the query (see KnnDistance).
using TKnnDistanceFunc = std::function<double(const Matrix &data, int row, const TDataVector &query)>;

// Nearest neighbours. The stored points are the rows of data (Elem1(column, row) from 1); their
// first m columns are the coordinates, m = query.size(), query[j - 1] belonging to column j.

// The Euclidean distance between row `row` of data and the query over the m coordinates.
double KnnDistance(const Matrix &data, int row, const TDataVector &query);

// The K nearest rows of data among rows firstRow..lastRow (from 1, inclusive), K := min(K, 50, rows
// of data). result gets 2 columns and K rows: (row number, distance) of the j-th nearest in row j;
// among equal distances the later row comes first. Entries beyond the rows searched hold (0, 1.7e38).
// distFunc (may be empty) replaces KnnDistance.
void FindNearestNeighbors(int k, const Matrix &data, int firstRow, const TKnnDistanceFunc &distFunc, Matrix &result,
                          const TDataVector &query, int lastRow);

// Estimate at the query from the K nearest rows of data (K := min(K, 50, rows): no more than the
// neighbours kept); targets[r - 1] belongs to data row r. meanDist := the mean of their distances;
// s := meanDist (0.001 when 0).
// Mode 0: weights exp(-(width d / s)^2), computed relative to the nearest neighbour so that they
//         never all vanish; Mode 1: mean of the targets; Mode 2: their median; Mode 3: weights
//         1 - d / s / width where positive, 0 when none is. Any other mode, or no rows, leaves
//         estimate untouched.
void KnnEstimate(const Matrix &data, const TDataVector &targets, int k, int mode, double width,
                 const TDataVector &query, double &estimate, double &meanDist);
