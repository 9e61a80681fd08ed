#include "CurveFit.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

namespace {

// Stand-in for the reciprocal of zero in the running sums.
constexpr double kReciprocalOfZero = 1.7e38;
// A value of at most this magnitude counts as zero.
constexpr double kZero = 1e-30;
constexpr uint32_t kSomeXNotPositive = 1, kSomeYNotPositive = 2, kSomeXZero = 4, kSomeYZero = 8;
// Neighbours kept by the nearest-neighbour search.
constexpr int32_t kMaxNeighbours = 50;

// r2 = (A Su + B Sut - Su^2/n) / (Suu - Su^2/n). A spread of u that is only the rounding of the
// sums (constant u) counts as none, and then the line fits exactly.
double DeterminationOverSums(long double n, long double a, long double b, long double su, long double suu,
                             long double sut) {
  const long double corr = su * su / n;
  const long double den = suu - corr;
  if (den == 0 || std::fabs(den) <= 1e-15L * std::fabs(suu)) return 1.0;
  return static_cast<double>((a * su + b * sut - corr) / den);
}

} // namespace

TCurveFit::TCurveFit() { Reset(); }

void TCurveFit::Reset() {
  xs_.clear();
  ys_.clear();
  n_ = 0;
  plainSummed_ = transSummed_ = 0;
  x0_ = y0_ = rx0_ = ry0_ = lx0_ = ly0_ = 0;
  sx_ = sy_ = sxx_ = syy_ = sxy_ = sx3_ = sx4_ = 0;
  sRy_ = sRy2_ = sXRy_ = sRxy_ = 0;
  sRx_ = sRx2_ = sYRx_ = 0;
  sLx_ = sLx2_ = sYLx_ = sXLx_ = sLxRy_ = sLxLy_ = 0;
  sLy_ = sLy2_ = sXLy_ = sX2Ly_ = 0;
  minX_ = minY_ = 1.7e308;
  maxX_ = maxY_ = -1.7e308;
  flags_ = 0;
  splineR2_ = 0.0;
  splineReady_ = false;
}

void TCurveFit::AddPoint(double x, double y) {
  if (std::fabs(y) <= kZero) flags_ |= kSomeYZero;
  if (std::fabs(x) <= kZero) flags_ |= kSomeXZero;
  if (!(x > 0)) flags_ |= kSomeXNotPositive;
  if (!(y > 0)) flags_ |= kSomeYNotPositive;
  minX_ = std::min(minX_, x);
  maxX_ = std::max(maxX_, x);
  minY_ = std::min(minY_, y);
  maxY_ = std::max(maxY_, y);
  xs_.push_back(x);
  ys_.push_back(y);
  ++n_;
  splineReady_ = false;
}

// The sums are taken over the points in the order they were added, when a fit first needs them
// (the polynomial and the spline read the points alone): the plain sums of x and y, and with
// transformed also those of their reciprocals and logarithms. Each variable is taken less its value
// at the first point (the shifted data of Chan, Golub & LeVeque 1983), so that its sums are of the
// size of its spread: n Σt² - (Σt)² of raw sums would cancel (x/spread)² of its digits, all of them
// for a Gaussian or a line over time stamps. A stand-in for the reciprocal of zero is shifted like
// the values it stands among; a fit that would read it refuses the data.
void TCurveFit::EnsureSums(bool transformed) const {
  if (xs_.empty()) return;
  if (plainSummed_ == 0) {
    x0_ = xs_[0];
    y0_ = ys_[0];
  }
  for (; plainSummed_ < xs_.size(); ++plainSummed_) {
    const long double lx = xs_[plainSummed_] - x0_, ly = ys_[plainSummed_] - y0_;
    sx_ += lx;
    sy_ += ly;
    sxx_ += lx * lx;
    syy_ += ly * ly;
    sxy_ += lx * ly;
    sx3_ += lx * lx * lx;
    sx4_ += lx * lx * lx * lx;
  }
  if (!transformed) return;
  if (transSummed_ == 0) {
    const long double x = xs_[0], y = ys_[0];
    rx0_ = std::fabs(xs_[0]) <= kZero ? 0.0L : 1 / x;
    ry0_ = std::fabs(ys_[0]) <= kZero ? 0.0L : 1 / y;
    lx0_ = x > 0 ? std::log(x) : 0.0L;
    ly0_ = y > 0 ? std::log(y) : 0.0L;
  }
  for (; transSummed_ < xs_.size(); ++transSummed_) {
    const double x = xs_[transSummed_], y = ys_[transSummed_];
    const long double lx = x, ly = y, dx = lx - x0_, dy = ly - y0_;
    const bool xZero = std::fabs(x) <= kZero, yZero = std::fabs(y) <= kZero;
    // 1/x and 1/y, or the stand-in, less their values at the first point.
    const long double rx = (xZero ? kReciprocalOfZero : 1 / lx) - rx0_;
    const long double ry = (yZero ? kReciprocalOfZero : 1 / ly) - ry0_;
    sRy_ += ry;
    sRy2_ += ry * ry;
    sXRy_ += dx * ry;
    sRxy_ += rx * ry;
    sRx_ += rx;
    sRx2_ += rx * rx;
    sYRx_ += dy * rx;
    if (x > 0) {
      const long double lnx = std::log(lx) - lx0_;
      sLx_ += lnx;
      sLx2_ += lnx * lnx;
      sYLx_ += dy * lnx;
      sXLx_ += dx * lnx;
      if (y != 0) sLxRy_ += lnx * ry;
      if (y > 0) sLxLy_ += lnx * (std::log(ly) - ly0_);
    }
    if (y > 0) {
      const long double lny = std::log(ly) - ly0_;
      sLy_ += lny;
      sLy2_ += lny * lny;
      sXLy_ += dx * lny;
      sX2Ly_ += dx * dx * lny;
    }
  }
}

void TCurveFit::SetSmoothingFactor(double v) {
  smoothing_ = v;
  splineReady_ = false;
}

double TCurveFit::MeanY() const {
  EnsureSums(false);
  return n_ > 0 ? static_cast<double>(y0_ + sy_ / n_) : MissingValue;
}

// Closed-form simple regression over the sums (Draper & Smith, Applied Regression Analysis, 1.2)
// of t' = t - t0 and u' = u - u0: u' = A' + B t', so u = (A' + u0 - B t0) + B t. The coefficient of
// determination is that of the shifted variables, which is the same.
void TCurveFit::LinearOverSums(long double t0, long double u0, long double st, long double su, long double stt,
                               long double suu, long double stu, double &a, double &b, double &r2,
                               long double *la) const {
  const long double n = n_;
  const long double d = n * stt - st * st;
  const long double shifted = (su * stt - st * stu) / d;
  const long double lb = (n * stu - st * su) / d;
  const long double intercept = shifted + u0 - lb * t0;
  if (la) *la = intercept;
  a = static_cast<double>(intercept);
  b = static_cast<double>(lb);
  r2 = DeterminationOverSums(n, shifted, lb, su, suu, stu);
}

void TCurveFit::CalcLinFit(double &k, double &d, double &r2) const {
  EnsureSums(false);
  k = d = r2 = 0.0;
  if (n_ < 2) throw ECurveFitError("CalcLinFit: not enough data points");
  LinearOverSums(x0_, y0_, sx_, sy_, sxx_, syy_, sxy_, d, k, r2);
}

void TCurveFit::CalcReciLinFit(double &a, double &b, double &r2) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcReciLinFit: not enough data points");
  if (flags_ & kSomeYZero) throw ECurveFitError("CalcReciLinFit: y values must not be zero");
  LinearOverSums(x0_, ry0_, sx_, sRy_, sxx_, sRy2_, sXRy_, a, b, r2);
}

void TCurveFit::CalcHyperbolFit(double &a, double &b, double &r2) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcHyperbolFit: not enough data points");
  if (flags_ & kSomeXZero) throw ECurveFitError("CalcHyperbolFit: x values must not be zero");
  LinearOverSums(rx0_, y0_, sRx_, sy_, sRx2_, syy_, sYRx_, a, b, r2);
}

void TCurveFit::CalcReciHyperbolFit(double &a, double &b, double &r2) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcReciHyperbolFit: not enough data points");
  if (flags_ & kSomeYZero) throw ECurveFitError("CalcReciHyperbolFit: y values must not be zero");
  if (flags_ & kSomeXZero) throw ECurveFitError("CalcReciHyperbolFit: x values must not be zero");
  LinearOverSums(rx0_, ry0_, sRx_, sRy_, sRx2_, sRy2_, sRxy_, a, b, r2);
}

void TCurveFit::CalcLogFit(double &a, double &b, double &r2) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcLogFit: not enough data points");
  if (flags_ & kSomeXNotPositive) throw ECurveFitError("CalcLogFit: x values must not be negative or zero");
  LinearOverSums(lx0_, y0_, sLx_, sy_, sLx2_, syy_, sYLx_, a, b, r2);
}

void TCurveFit::CalcReciLogFit(double &a, double &b, double &r2) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcReciLogFit: not enough data points");
  if (flags_ & (kSomeYZero | kSomeYNotPositive))
    throw ECurveFitError("CalcReciLogFit: y values must not be negative or zero");
  if (flags_ & kSomeXNotPositive) throw ECurveFitError("CalcReciLogFit: x values must not be negative or zero");
  LinearOverSums(lx0_, ry0_, sLx_, sRy_, sLx2_, sRy2_, sLxRy_, a, b, r2);
}

void TCurveFit::CalcPowerFit(double &a, double &b, double &r2, double centre) const {
  EnsureSums(true);
  a = b = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcPowerFit: not enough data points");
  if (flags_ & kSomeYNotPositive) throw ECurveFitError("CalcPowerFit: y values must not be negative or zero");
  if (flags_ & kSomeXNotPositive) throw ECurveFitError("CalcPowerFit: x values must not be negative or zero");
  double lnA = 0.0;
  long double la = 0;
  LinearOverSums(lx0_, ly0_, sLx_, sLy_, sLx2_, sLy2_, sLxLy_, lnA, b, r2, &la);
  // About a centre: ln a + b ln x0, taken from the shifted logarithms so that no large ln a enters.
  if (centre > 0) la = la + b * static_cast<long double>(std::log(static_cast<long double>(centre)));
  a = static_cast<double>(std::exp(la));
}

// Normal equations of ln y = A + B x + C x^2 solved by elimination over the sums, in the shifted
// variables X = x - x1 and ln y - ln y1: the peak's position is x1 - B/2C, its height and width
// follow from A, B and C alone, so a shift of x changes the position and nothing else.
void TCurveFit::CalcGaussFit(double &height, double &position, double &width, double &r2) const {
  EnsureSums(true);
  height = position = r2 = 0.0;
  width = 1.7e38;
  if (n_ < 3) throw ECurveFitError("CalcGaussFit: not enough data points");
  if (flags_ & kSomeYNotPositive) throw ECurveFitError("CalcGaussFit: y values must not be negative");
  const long double n = n_;
  const long double g = n * sxx_ - sx_ * sx_;
  const long double h = g * (n * sx4_ - sxx_ * sxx_);
  const long double v = n * sx3_ - sxx_ * sx_;
  const long double o = n * sXLy_ - sx_ * sLy_;
  const long double c = (h == v * v) ? 1.7e38L : (g * (n * sX2Ly_ - sxx_ * sLy_) - v * o) / (h - v * v);
  const long double b = (g == 0) ? 1.7e38L : (o - v * c) / g;
  const long double a = (sLy_ - b * sx_ - c * sxx_) / n;
  const long double corr = sLy_ * sLy_ / n;
  const long double den = sLy2_ - corr;
  if (den == 0 || std::fabs(den) <= 1e-15L * std::fabs(sLy2_))
    r2 = 1.0;
  else
    r2 = static_cast<double>((a * sLy_ + b * sXLy_ + c * sX2Ly_ - corr) / den);
  if (c != 0) {
    height = static_cast<double>(std::exp(a + ly0_ - b * b / (4 * c)));
    position = static_cast<double>(x0_ - b / (2 * c));
    width = static_cast<double>(-1 / c);
  } else {
    height = 0.0;
    position = 0.0;
    width = -1.7e38;
  }
}

// Normal equations of ln y = alpha + beta x + gamma ln x solved by elimination over the sums, in
// the shifted variables x - x1, ln x - ln x1 and ln y - ln y1 (alpha', beta, gamma); ln a follows
// as alpha' + ln y1 - beta x1 - gamma ln x1, or about a centre x0 as the curve's logarithm there.
void TCurveFit::CalcHoerlFit(double &a, double &b, double &c, double &r2, double centre) const {
  EnsureSums(true);
  a = b = c = r2 = 0.0;
  if (n_ < 3) throw ECurveFitError("CalcHoerlFit: not enough data points");
  if (flags_ & kSomeYNotPositive) throw ECurveFitError("CalcHoerlFit: y values must not be negative or zero");
  if (flags_ & kSomeXNotPositive) throw ECurveFitError("CalcHoerlFit: x values must not be negative or zero");
  const long double n = n_;
  const long double e = n * sxx_ - sx_ * sx_;
  const long double h = n * sXLx_ - sLx_ * sx_;
  const long double l = n * sXLy_ - sLy_ * sx_;
  const long double gamma =
      (e * (n * sLxLy_ - sLx_ * sLy_) - h * l) / (e * (n * sLx2_ - sLx_ * sLx_) - h * h);
  const long double beta = (l - h * gamma) / e;
  const long double alpha = (sLy_ - beta * sx_ - gamma * sLx_) / n;
  // ln y at x0 (x1 without a centre): alpha' + ln y1 + beta (x0 - x1) + gamma (ln x0 - ln x1).
  const long double x0 = centre > 0 ? static_cast<long double>(centre) : 0.0L;
  const long double lnA = alpha + ly0_ + beta * (x0 - x0_) + gamma * ((centre > 0 ? std::log(x0) : 0.0L) - lx0_);
  a = static_cast<double>(std::exp(lnA));
  b = static_cast<double>(std::exp(beta));
  c = static_cast<double>(gamma);
  const long double corr = sLy_ * sLy_ / n;
  const long double den = sLy2_ - corr;
  if (den == 0 || std::fabs(den) <= 1e-15L * std::fabs(sLy2_))
    r2 = 1.0;
  else
    r2 = static_cast<double>((alpha * sLy_ + beta * sXLy_ + gamma * sLxLy_ - corr) / den);
}

// The R-SVD (Golub & Van Loan, Matrix Computations, 5.4.5 and 5.5.3): F = Q R by Householder
// reflections (Algorithm 5.2.1) applied to the right-hand sides as they go, then the singular value
// decomposition of the small triangular factor R = U S V' (ALGLIB rmatrixsvd); b = V g(S) U' Q'y.
// Work and memory are linear in the number of rows.
bool SvdLeastSquares(std::vector<TDataVector> columns, const std::vector<TDataVector> &rhs, double ridge,
                     TDataMatrix &b) {
  const int32_t cols = static_cast<int32_t>(columns.size());
  const size_t n = cols > 0 ? columns[0].size() : 0;
  const size_t nr = rhs.size();
  b.assign(static_cast<size_t>(cols), TDataVector(nr, 0.0));
  if (cols == 0 || n == 0) return true;
  const int32_t k = std::min(static_cast<int32_t>(n), cols);
  std::vector<std::vector<long double>> qty(nr);
  for (size_t c = 0; c < nr; ++c) qty[c].assign(rhs[c].begin(), rhs[c].end());
  for (int32_t j = 0; j < k; ++j) {
    TDataVector &c = columns[static_cast<size_t>(j)];
    const size_t jj = static_cast<size_t>(j);
    long double norm2 = 0;
    for (size_t i = jj; i < n; ++i) norm2 += static_cast<long double>(c[i]) * c[i];
    const long double norm = std::sqrt(norm2);
    if (norm == 0) continue;
    const long double alpha = c[jj] > 0 ? -norm : norm;
    // v = x - alpha e1 (kept in c[j..]), H = I - 2 v v' / v'v.
    const long double x0 = c[jj];
    c[jj] = static_cast<double>(x0 - alpha);
    const long double vv = norm2 - x0 * x0 + (x0 - alpha) * (x0 - alpha);
    auto reflect = [&](auto &target) {
      long double dot = 0;
      for (size_t i = jj; i < n; ++i) dot += static_cast<long double>(c[i]) * target[i];
      const long double f = 2 * dot / vv;
      for (size_t i = jj; i < n; ++i) target[i] -= static_cast<std::decay_t<decltype(target[i])>>(f * c[i]);
    };
    for (int32_t l = j + 1; l < cols; ++l) reflect(columns[static_cast<size_t>(l)]);
    for (auto &q : qty) reflect(q);
    c[jj] = static_cast<double>(alpha);
  }

  alglib::real_2d_array r, u, vt;
  alglib::real_1d_array w;
  r.setlength(k, cols);
  for (int32_t i = 0; i < k; ++i)
    for (int32_t j = 0; j < cols; ++j) r[i][j] = j >= i ? columns[static_cast<size_t>(j)][static_cast<size_t>(i)] : 0.0;
  bool ok = false;
  try {
    ok = alglib::rmatrixsvd(r, k, cols, 1, 1, 2, w, u, vt);
  } catch (const alglib::ap_error &) {
    ok = false;
  }
  if (!ok) return false;
  const int32_t sv = static_cast<int32_t>(w.length());
  const double cutoff = sv > 0 ? 1e-15 * w[0] : 0.0;
  for (int32_t s = 0; s < sv; ++s) {
    const long double ws = w[s];
    long double g = 0;
    if (ridge > 0)
      g = ws / (ws * ws + ridge);
    else if (ws > cutoff && ws != 0)
      g = 1 / ws;
    if (g == 0) continue;
    for (size_t c = 0; c < nr; ++c) {
      long double uq = 0;
      for (int32_t i = 0; i < k; ++i) uq += static_cast<long double>(u[i][s]) * qty[c][static_cast<size_t>(i)];
      const long double z = g * uq;
      for (int32_t j = 0; j < cols; ++j) b[static_cast<size_t>(j)][c] += static_cast<double>(vt[s][j] * z);
    }
  }
  return true;
}

// The powers of x coded to [-1, 1] (t = (x - mid) / half) are the design's columns: each has the
// largest magnitude 1 (at the ends of the range), so SvdLeastSquares's rank cut-off of 1e-15
// compares like with like, and their condition is that of the design's shape, not of where its
// range lies (raw powers of serial dates, 45000 +- 1, differ from each other in their 18th digit,
// and the fit of degree 4 lost its top term to the cut-off). The coefficients d_j of t^j are
// expanded about the centre c: with s = x - c and delta = c - mid,
// sum_j d_j ((s + delta) / half)^j = sum_i s^i sum_{j >= i} d_j C(j, i) delta^(j - i) / half^j.
bool TCurveFit::CalcPolynomialFit(int32_t degree, TDataVector &coeffs, double &r2, double centre) const {
  r2 = 0.0;
  if (degree >= 0 && coeffs.size() < static_cast<size_t>(degree) + 1) coeffs.resize(static_cast<size_t>(degree) + 1);
  std::fill(coeffs.begin(), coeffs.end(), 0.0);
  if (degree < 0 || n_ < 1) return false;
  const int32_t cols = degree + 1;
  const long double mid = static_cast<long double>(minX_) / 2 + static_cast<long double>(maxX_) / 2;
  const long double spread = static_cast<long double>(maxX_) / 2 - static_cast<long double>(minX_) / 2;
  const long double half = spread > 0 && std::isfinite(spread) ? spread : 1.0L;
  // Columns of the design, each contiguous: column j holds t^(j+1) for j < degree, the last column
  // the constant.
  const size_t n = static_cast<size_t>(n_);
  std::vector<long double> t(n);
  for (size_t i = 0; i < n; ++i) t[i] = (xs_[i] - mid) / half;
  std::vector<TDataVector> col(static_cast<size_t>(cols), TDataVector(n, 1.0));
  for (size_t i = 0; i < n; ++i) {
    long double power = 1;
    for (int32_t j = 0; j < degree; ++j) {
      power *= t[i];
      col[static_cast<size_t>(j)][i] = static_cast<double>(power);
    }
  }
  TDataMatrix solution;
  if (!SvdLeastSquares(std::move(col), {TDataVector(ys_.begin(), ys_.end())}, 0.0, solution)) return false;
  std::vector<long double> d(static_cast<size_t>(cols), 0.0L);  // d[j]: coefficient of t^j
  d[0] = solution[static_cast<size_t>(degree)][0];
  for (int32_t j = 1; j <= degree; ++j) d[static_cast<size_t>(j)] = solution[static_cast<size_t>(j - 1)][0];

  const long double delta = static_cast<long double>(centre) - mid;
  for (int32_t i = 0; i <= degree; ++i) {
    long double sum = 0, binomial = 1;  // C(j, i) for j = i, i + 1, ..
    for (int32_t j = i; j <= degree; ++j) {
      if (j > i) binomial = binomial * j / (j - i);
      sum += d[static_cast<size_t>(j)] * binomial * std::pow(delta, j - i) / std::pow(half, j);
    }
    coeffs[static_cast<size_t>(i)] = static_cast<double>(sum);
  }

  // Squared correlation of the fitted and observed values, two-pass about the means; the fitted
  // values from the coded powers.
  long double sumY = 0, sumF = 0, sumYY = 0, sumFF = 0;
  std::vector<long double> fitted(n);
  for (size_t i = 0; i < n; ++i) {
    long double v = 0;
    for (int32_t j = degree; j >= 0; --j) v = v * t[i] + d[static_cast<size_t>(j)];
    fitted[i] = v;
    sumY += ys_[i];
    sumF += v;
    sumYY += static_cast<long double>(ys_[i]) * ys_[i];
    sumFF += v * v;
  }
  if (sumYY <= 0 || sumFF <= 0) return true;
  const long double meanY = sumY / n_, meanF = sumF / n_;
  long double syy = 0, sff = 0, syf = 0;
  for (size_t i = 0; i < n; ++i) {
    const long double dy = ys_[i] - meanY, df = fitted[i] - meanF;
    syy += dy * dy;
    sff += df * df;
    syf += dy * df;
  }
  if (syy == 0 || sff == 0) return true;
  r2 = static_cast<double>(syf * syf / (syy * sff));
  return true;
}

// Smoothing spline of Reinsch (Numer. Math. 10 (1967) 177-183, procedure "smooth"), all weights 1:
// the cubic spline g that minimises the integral of g''^2 subject to sum (g(x_i) - y_i)^2 <= S,
// found by Newton's method on the Lagrange parameter p. Arrays are 1-based over 0..n+1 as in the
// original procedure. The knots must be strictly increasing.
namespace {

struct SplineCoefficients {
  std::vector<double> a, b, c, d;  // 1-based, interval i covers [x_i, x_i+1)
};

SplineCoefficients ReinschSmooth(const std::vector<double> &x, const std::vector<double> &y, double s) {
  const int n = static_cast<int>(x.size()) - 1;  // x, y are 1-based: x[1..n]
  const size_t len = static_cast<size_t>(n) + 3;
  std::vector<double> r(len, 0.0), r1(len, 0.0), r2(len, 0.0), t(len, 0.0), t1(len, 0.0), u(len, 0.0),
      v(len, 0.0);
  SplineCoefficients k;
  k.a.assign(len, 0.0);
  k.b.assign(len, 0.0);
  k.c.assign(len, 0.0);
  k.d.assign(len, 0.0);
  auto &a = k.a, &b = k.b, &c = k.c, &d = k.d;
  const int n1 = 1, n2 = n, m1 = n1 + 1, m2 = n2 - 1;
  double p = 0.0;

  double h = x[m1] - x[n1];
  double f = (y[m1] - y[n1]) / h;
  double g = 0.0, e = 0.0;
  for (int i = m1; i <= m2; ++i) {
    g = h;
    h = x[i + 1] - x[i];
    e = f;
    f = (y[i + 1] - y[i]) / h;
    a[i] = f - e;
    t[i] = 2.0 * (g + h) / 3.0;
    t1[i] = h / 3.0;
    r2[i] = 1.0 / g;
    r[i] = 1.0 / h;
    r1[i] = -1.0 / g - 1.0 / h;
  }
  for (int i = m1; i <= m2; ++i) {
    b[i] = r[i] * r[i] + r1[i] * r1[i] + r2[i] * r2[i];
    c[i] = r[i] * r1[i + 1] + r1[i] * r2[i + 1];
    d[i] = r[i] * r2[i + 2];
  }
  // The residual sum of squares f2 = p^2 e of the spline of parameter p: factors p Q'Q + T (r, r1,
  // r2), solves it for u, and forms v = Q u and e = v'v. Leaves r, r1, r2, u and v for the Newton
  // step and for the coefficients.
  const auto residualAt = [&](double pp) {
    double f = 0.0, g = 0.0, h = 0.0;
    for (int i = m1; i <= m2; ++i) {
      r1[i - 1] = f * r[i - 1];
      r2[i - 2] = g * r[i - 2];
      r[i] = 1.0 / (pp * b[i] + t[i] - f * r1[i - 1] - g * r2[i - 2]);
      u[i] = a[i] - r1[i - 1] * u[i - 1] - r2[i - 2] * u[i - 2];
      f = pp * c[i] + t1[i] - h * r1[i - 1];
      g = h;
      h = d[i] * pp;
    }
    for (int i = m2; i >= m1; --i) u[i] = r[i] * u[i] - r1[i] * u[i + 1] - r2[i] * u[i + 2];
    e = h = 0.0;
    for (int i = n1; i <= m2; ++i) {
      g = h;
      h = (u[i + 1] - u[i]) / (x[i + 1] - x[i]);
      v[i] = h - g;
      e += v[i] * (h - g);
    }
    g = v[n2] = -h;
    e -= g * h;
    return e * pp * pp;
  };
  // Newton's method on p (Reinsch): its steps approach the bound s from below; the bound on the
  // number of steps only guards against a loop that a non-finite value would keep from ending.
  double f2 = -s, pBelow = 0.0, fBelow = 0.0;
  for (int iteration = 0; iteration < 500; ++iteration) {
    const double previous = f2;
    f2 = residualAt(p);
    if (f2 >= s || f2 <= previous) break;
    pBelow = p;
    fBelow = f2;
    f = 0.0;
    h = (v[m1] - v[n1]) / (x[m1] - x[n1]);
    for (int i = m1; i <= m2; ++i) {
      g = h;
      h = (v[i + 1] - v[i]) / (x[i + 1] - x[i]);
      g = h - g - r1[i - 1] * r[i - 1] - r2[i - 2] * r[i - 2];
      f += g * r[i] * g;
      r[i] = g;
    }
    h = e - p * f;
    if (h <= 0.0) break;
    p += (s - f2) / ((std::sqrt(s / e) + p) * h);
  }
  // A step can overshoot the bound (where the spline bends sharply and the bound is small: 28 %
  // above it at a factor of 0.0014). The residual sum grows with p, so the p that meets the bound
  // lies between the last p below it and this one: regula falsi (Illinois) finds it, and the
  // spline is that of the last p not above the bound.
  if (f2 > s && p > pBelow) {
    double lo = pBelow, flo = fBelow - s, hi = p, fhi = f2 - s;
    int side = 0;
    for (int iteration = 0; iteration < 200 && -flo > 1e-13 * s && hi - lo > 1e-15 * hi; ++iteration) {
      const double mid = (lo * fhi - hi * flo) / (fhi - flo);
      if (!(mid > lo && mid < hi)) break;
      const double fmid = residualAt(mid) - s;
      if (fmid > 0) {
        hi = mid;
        fhi = fmid;
        if (side == 1) flo /= 2;
        side = 1;
      } else {
        lo = mid;
        flo = fmid;
        if (side == -1) fhi /= 2;
        side = -1;
      }
    }
    p = lo;
    residualAt(p);
  }
  for (int i = n1; i <= n2; ++i) {
    a[i] = y[i] - p * v[i];
    c[i] = u[i];
  }
  for (int i = n1; i <= m2; ++i) {
    h = x[i + 1] - x[i];
    d[i] = (c[i + 1] - c[i]) / (3.0 * h);
    b[i] = (a[i + 1] - a[i]) / h - (h * d[i] + c[i]) * h;
  }
  return k;
}

} // namespace

void TCurveFit::PrepareSpline() {
  double k = 0.0, d = 0.0, r2 = 0.0;
  CalcLinFit(k, d, r2);
  long double rss = 0;
  for (int32_t i = 0; i < n_; ++i) {
    const long double res = ys_[static_cast<size_t>(i)] - (static_cast<long double>(k) * xs_[static_cast<size_t>(i)] + d);
    rss += res * res;
  }
  std::vector<int32_t> order(static_cast<size_t>(n_));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t l, int32_t r) { return xs_[static_cast<size_t>(l)] < xs_[static_cast<size_t>(r)]; });
  std::vector<double> x(static_cast<size_t>(n_) + 1), y(static_cast<size_t>(n_) + 1);
  for (int32_t i = 0; i < n_; ++i) {
    x[static_cast<size_t>(i) + 1] = xs_[static_cast<size_t>(order[static_cast<size_t>(i)])];
    y[static_cast<size_t>(i) + 1] = ys_[static_cast<size_t>(order[static_cast<size_t>(i)])];
  }
  for (int32_t i = 1; i < n_; ++i)
    if (x[static_cast<size_t>(i) + 1] == x[static_cast<size_t>(i)])
      throw ECurveFitError("PenalizedCubicSpline: two or more x-values are identical");

  const SplineCoefficients sc = ReinschSmooth(x, y, static_cast<double>(smoothing_ * rss));
  knotX_.assign(x.begin() + 1, x.end());
  sa_.assign(sc.a.begin() + 1, sc.a.begin() + 1 + n_);
  sb_.assign(sc.b.begin() + 1, sc.b.begin() + 1 + n_);
  sc_.assign(sc.c.begin() + 1, sc.c.begin() + 1 + n_);
  sd_.assign(sc.d.begin() + 1, sc.d.begin() + 1 + n_);

  long double meanY = 0;
  for (int32_t i = 1; i <= n_; ++i) meanY += y[static_cast<size_t>(i)];
  meanY /= n_;
  long double ssRes = 0, ssTot = 0;
  for (int32_t i = 1; i <= n_; ++i) {
    const long double res = y[static_cast<size_t>(i)] - sa_[static_cast<size_t>(i - 1)];
    const long double dev = y[static_cast<size_t>(i)] - meanY;
    ssRes += res * res;
    ssTot += dev * dev;
  }
  splineR2_ = ssTot > 0 ? static_cast<double>(1 - ssRes / ssTot) : 1.0;
  splineReady_ = true;
}

double TCurveFit::SplineValue(double x, double &r2, bool &valid) {
  valid = false;
  if (!splineReady_) PrepareSpline();
  r2 = splineR2_;
  if (!(x >= knotX_.front() && x <= knotX_.back())) return 0.0;
  valid = true;
  if (x == knotX_.back()) return sa_.back();
  // The last knot at or left of x.
  const size_t i = static_cast<size_t>(std::upper_bound(knotX_.begin(), knotX_.end(), x) - knotX_.begin()) - 1;
  const double h = x - knotX_[i];
  return sa_[i] + h * (sb_[i] + h * (sc_[i] + h * sd_[i]));
}

double KnnDistance(const Matrix &data, int row, const TDataVector &query) {
  long double sum = 0;
  for (size_t j = 0; j < query.size(); ++j) {
    const long double dj = static_cast<long double>(data.Elem1(static_cast<int>(j) + 1, row)) - query[j];
    sum += dj * dj;
  }
  return static_cast<double>(std::sqrt(sum));
}

// Linear scan keeping the 50 smallest distances in an ordered list (insertion before the first
// entry that is not smaller, so the later of equal distances comes first).
void FindNearestNeighbors(int k, const Matrix &data, int firstRow, const TKnnDistanceFunc &distFunc, Matrix &result,
                          const TDataVector &query, int lastRow) {
  const int rows = data.NrOfRows();
  k = std::max(0, std::min({k, static_cast<int>(kMaxNeighbours), rows}));
  std::vector<double> dist(kMaxNeighbours, 1.7e38);
  std::vector<int> which(kMaxNeighbours, 0);
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows);
  for (int r = firstRow; r <= lastRow; ++r) {
    const double dr = distFunc ? distFunc(data, r, query) : KnnDistance(data, r, query);
    const auto pos = std::lower_bound(dist.begin(), dist.end(), dr) - dist.begin();
    if (pos >= kMaxNeighbours) continue;
    dist.insert(dist.begin() + pos, dr);
    which.insert(which.begin() + pos, r);
    dist.pop_back();
    which.pop_back();
  }
  Matrix out(k, 2);
  for (int j = 0; j < k; ++j) {
    out.At0(j, 0) = which[static_cast<size_t>(j)];
    out.At0(j, 1) = dist[static_cast<size_t>(j)];
  }
  result = std::move(out);
}

void KnnEstimate(const Matrix &data, const TDataVector &targets, int k, int mode, double width,
                 const TDataVector &query, double &estimate, double &meanDist) {
  Matrix nearest;
  FindNearestNeighbors(k, data, 1, TKnnDistanceFunc(), nearest, query, data.NrOfRows());
  const int used = nearest.NrOfRows();
  if (used == 0) return;
  long double sumDist = 0;
  for (int j = 0; j < used; ++j) sumDist += nearest.At0(j, 1);
  meanDist = static_cast<double>(sumDist / used);
  const double s = meanDist == 0.0 ? 0.001 : meanDist;
  auto distance = [&](int j) { return nearest.At0(j, 1); };
  auto target = [&](int j) { return targets.at(static_cast<size_t>(nearest.At0(j, 0)) - 1); };

  switch (mode) {
  case 0: {
    // exp(-(width d / s)^2) divided through by the weight of the nearest neighbour: the same
    // quotient, but the nearest weight is 1 so the sum cannot underflow to 0.
    const long double q = static_cast<long double>(width) / s, d0 = distance(0);
    long double sw = 0, swt = 0;
    for (int j = 0; j < used; ++j) {
      const long double d = distance(j);
      const long double w = std::exp(-(q * q) * (d * d - d0 * d0));
      sw += w;
      swt += w * target(j);
    }
    estimate = static_cast<double>(swt / sw);
    break;
  }
  case 1: {
    long double sum = 0;
    for (int j = 0; j < used; ++j) sum += target(j);
    estimate = static_cast<double>(sum / used);
    break;
  }
  case 2: {
    std::vector<double> t;
    for (int j = 0; j < used; ++j) t.push_back(target(j));
    std::sort(t.begin(), t.end());
    const size_t u = t.size();
    estimate = (u % 2 == 1) ? t[u / 2] : (t[u / 2 - 1] + t[u / 2]) / 2.0;
    break;
  }
  case 3: {
    long double sw = 0, swt = 0;
    for (int j = 0; j < used; ++j) {
      const double w = 1.0 - distance(j) / s / width;
      if (w > 0.0) {
        sw += w;
        swt += w * target(j);
      }
    }
    estimate = sw > 0 ? static_cast<double>(swt / sw) : 0.0;
    break;
  }
  default:
    break;
  }
}
