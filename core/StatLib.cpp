#include "StatLib.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "oxmat.h"

namespace {

using Real = long double;

constexpr Real kPi = 3.141592653589793238462643383279502884L;
constexpr Real kMissing = MissingValue;
// 1 / Gamma(3/2) = 2 / sqrt(pi).
const Real kInvGammaThreeHalves = 2 / std::sqrt(kPi);

// Every series is bounded by its own stopping rule; the caps only guarantee that an argument the
// rule does not foresee (or a NaN slipping through) cannot make a call run forever. The series
// need O(sqrt(n)) terms, so the cap is far above anything a valid call reaches.
constexpr long kMaxSeriesTerms = 4000000;
// The Newton iterations converge in well under 50 steps from their starting points.
constexpr int kMaxNewtonSteps = 500;

bool Bad(Real x) { return std::isnan(x) || IsMissing(static_cast<double>(x)); }

// A result that a Double cannot carry (infinite, NaN, 1e304 or more) is missing.
Real Finish(Real r) { return Bad(r) ? kMissing : r; }

// exp(t), with exponents of -1000 and below taken as 0.
Real ExpCut(Real t) { return t <= -1000 ? 0 : std::exp(t); }

// ln Gamma(n/2) for n <= 500 as the sum of ln(k/2) over k = n-2, n-4, ... >= 1, plus ln(pi)/2
// for odd n: these exact sums are formed once (each n from the one two below it, in the same
// order of additions as the direct loop) and kept in a table.
constexpr int kLnGammaTableSize = 503;
struct LnGammaTable {
  Real value[kLnGammaTableSize];
  LnGammaTable() {
    value[0] = 0;
    value[1] = 0.5L * std::log(kPi);
    value[2] = 0;
    for (int n = 3; n < kLnGammaTableSize; ++n) value[n] = value[n - 2] + std::log(static_cast<Real>(n - 2) / 2);
  }
};
const LnGammaTable &LnGammaSums() {
  static const LnGammaTable table;
  return table;
}

// Reciprocals 1/m for the divisions of the gamma power series (m < 1024), so that the hot loop of
// the normal distribution multiplies instead of dividing; each adds one rounding of 1e-19.
struct ReciprocalTable {
  Real value[1024];
  ReciprocalTable() {
    value[0] = 0;
    for (int m = 1; m < 1024; ++m) value[m] = 1 / static_cast<Real>(m);
  }
};
const ReciprocalTable &Reciprocals() {
  static const ReciprocalTable table;
  return table;
}

// ln Gamma(n/2) for an integral n >= 1 held as an extended value (so that sums of degrees of
// freedom cannot overflow an int).
Real LnGammaHalfL(Real n) {
  if (n <= 500) return LnGammaSums().value[static_cast<int>(n)];
  // Stirling's series for ln Gamma(b), b = n/2 > 250: the omitted term 1/(1260 b^5) is below 1e-15.
  const Real b = n / 2;
  return 0.5L * std::log(2 * kPi) + (b - 0.5L) * std::log(b) - b + 1 / (12 * b) - 1 / (360 * b * b * b);
}

// Q(n/2, y) for n >= 1 and y > 0 (see GammaQHalf).
Real GammaQHalfL(Real n, Real y) {
  if (y <= 0) return 1;
  const Real a = n / 2;
  if (y >= a && y >= 42) {
    // Q(a, y) = sum over j of y^(a-1-j) e^-y / Gamma(a-j), ending with Q(a-m, y) for the last
    // a-m in (0, 1]: finite for integral a; for half-integral a the remainder erfc(sqrt y) is
    // below 1e-19 at y >= 42 and is left out.
    Real g = ExpCut((a - 1) * std::log(y) - y - LnGammaHalfL(n));
    Real sum = 0;
    Real k = 0;
    for (long it = 0;; ++it) {
      if (it >= kMaxSeriesTerms) return kMissing;
      if ((2 * y - n + k) * 5e-21L >= y * g || n - k <= 1) break;
      sum += g;
      k += 2;
      g = g * (n - k) / (2 * y);
    }
    return std::fabs(sum);
  }
  // P(a, y) = y^a e^-y / Gamma(a + 1) * (1 + y/(a+1) + y^2/((a+1)(a+2)) + ...), Q = 1 - P.
  // For n = 1 (the normal distribution) the first term sqrt(y) e^-y / Gamma(3/2) needs no
  // logarithm; its exponent is never near -1000 here (y < 42).
  Real f = n == 1 ? std::sqrt(y) * std::exp(-y) * kInvGammaThreeHalves
                  : ExpCut(a * std::log(y) - y - LnGammaHalfL(n + 2));
  const ReciprocalTable &inv = Reciprocals();
  const Real twoY = 2 * y;
  Real sum = 0;
  Real nk = n;                                           // n + k, k = 0, 2, 4, ...
  int m = n + 2 < 1024 ? static_cast<int>(n) + 2 : 1024;  // n + k + 2 while it indexes the table
  for (long it = 0;; ++it) {
    if (it >= kMaxSeriesTerms) return kMissing;
    if ((nk - twoY) * 1e-20L >= nk * f) break;
    sum += f;
    if (m < 1024) {
      f *= twoY * inv.value[m];
      m += 2;
    } else {
      f = f * twoY / (nk + 2);
    }
    nk += 2;
  }
  return std::fabs(1 - sum);
}

Real NormalCdfL(Real x) {
  const Real h = GammaQHalfL(1, x * x / 2);
  if (h == kMissing) return kMissing;
  return x > 0 ? 1 - h / 2 : h / 2;
}

Real NormalQuantileL(Real p) {
  // Newton's method for b = -z on Phi(-b) = p, stepping on the logarithm of the tail once b is
  // away from 0 (the tail is close to exponential there, so the log step converges fast).
  const Real halfLn2Pi = 0.5L * std::log(2 * kPi);
  Real b = 0;
  Real c = 0.5L;
  Real step = 1;
  for (int it = 0; step > 1e-10L; ++it) {
    if (it >= kMaxNewtonSteps) return kMissing;
    const Real d = std::exp(halfLn2Pi + b * b / 2);  // 1 / density at b
    Real nb;
    if (std::fabs(b) < 0.01L)
      nb = b + d * (c - p);
    else
      nb = b + std::log1p(b * d * (c - p)) / b;
    if (!std::isfinite(nb)) return kMissing;
    step = std::fabs(nb - b);
    b = nb;
    c = NormalCdfL(-b);
  }
  // A tail that the distribution function resolves only as 0 or 1 leaves z undetermined.
  if (c <= 0 || c >= 1) return kMissing;
  return -b + 0.0L;
}

// True when a Newton iteration on a tail function ended at a root that the tail function
// resolves: far in a tail the functions return exactly 0 or 1 (or lose their relative accuracy),
// the steps vanish and the iteration stops wherever it happens to be.
bool Resolved(Real tail, Real p) {
  if (tail == kMissing || tail <= 0 || tail >= 1) return false;
  return std::fabs(tail - p) <= 1e-4L * std::min(p, 1 - p) + 1e-12L;
}

Real ChiSquareQuantileHalfL(Real n, Real p) {
  if (n == 1) {
    const Real z = NormalQuantileL(p / 2);
    if (z == kMissing) return kMissing;
    return z * z / 2;
  }
  Real y;
  if (n <= 100) {
    y = n / 2;
  } else {
    // Wilson-Hilferty-like start from the lower-tail normal quantile of p; Newton's method
    // reaches the upper-tail root from it.
    const Real z = NormalQuantileL(p);
    if (z == kMissing) return kMissing;
    const Real s = z + std::sqrt(2 * n - 1);
    y = s * s / 4;
  }
  const Real lg = LnGammaHalfL(n);
  Real T = GammaQHalfL(n, y);
  Real step = 1;
  for (int it = 0; step > 1e-7L; ++it) {
    if (it >= kMaxNewtonSteps || T == kMissing) return kMissing;
    const Real t = (n / 2 - 1) * std::log(y) - lg - y;  // log density of Gamma(n/2) at y
    const Real r = (n / 2 - 1) / y - 1;                 // its derivative
    const Real u = std::exp(-t) * (T - p);
    Real ny;
    if (std::fabs(u * r) < 1e-5L)
      ny = y + u;
    else
      ny = y + std::log1p(u * r) / r;
    if (!std::isfinite(ny) || ny <= 0) return kMissing;
    step = std::fabs(ny - y);
    y = ny;
    T = GammaQHalfL(n, y);
  }
  if (!Resolved(T, p)) return kMissing;
  return y;
}

Real BetaIncSeriesL(Real a, Real b, Real x) {
  // I_x(a/2, b/2) = x^(a/2) Gamma((a+b)/2) / (Gamma(a/2 + 1) Gamma(b/2))
  //                 * sum over j of (1 - b/2)_j x^j / j! * (a/2) / (a/2 + j);
  // it terminates for integral b/2 and converges geometrically for x <= 1/2.
  if (x <= 0) return 0;
  Real e = std::exp(LnGammaHalfL(a + b) - LnGammaHalfL(b) - LnGammaHalfL(a + 2) + (a / 2) * std::log(x));
  Real sum = 0;
  Real k = 0;
  for (long it = 0; k < b || std::fabs(e) > 1e-20L; ++it) {
    if (it >= kMaxSeriesTerms) return kMissing;
    sum += e;
    k += 2;
    e = -e * x * (b - k) * (a + k - 2) / (k * (a + k));
  }
  return sum;
}

Real BetaIncHalfL(Real a, Real b, Real x) {
  if (a == b && x == 0.5L) return 0.5L;
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  bool swapped = false;
  if (x > 1 - x) {
    std::swap(a, b);
    x = 1 - x;
    swapped = true;
  }
  Real r;
  if (a + b <= 40) {
    r = BetaIncSeriesL(a, b, x);
  } else {
    // Series in powers of x / (1 - x): terms grow up to the one nearest the mean and decay after.
    Real o = ExpCut(LnGammaHalfL(a + b) + (b / 2 - 1) * std::log1p(-x) + (a / 2) * std::log(x) -
                    LnGammaHalfL(a + 2) - LnGammaHalfL(b));
    if (o < 1e-35L) {
      // x lies far in a tail: the result is 0 or 1 to extended precision.
      r = x < a / (a + b) ? 0 : 1;
    } else {
      Real sum = 0;
      Real k = 0;
      for (long it = 0; std::fabs(o) > 1e-25L || (1 - x) * (a + k) < x * (b - k); ++it) {
        if (it >= kMaxSeriesTerms) return kMissing;
        sum += o;
        k += 2;
        o = o * x * (b - k) / ((1 - x) * (a + k));
      }
      r = sum;
    }
  }
  if (r == kMissing) return kMissing;
  return std::fabs(swapped ? 1 - r : r);
}

Real BetaQuantileCoreL(Real a, Real b, Real p) {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  if (a == 1 && b == 1) {
    const Real s = std::sin(kPi * p / 2);
    return s * s;
  }
  if (a == 1 && b == 2) return p * p;
  if (a == 2 && b == 1) return 1 - (1 - p) * (1 - p);
  if (a == 2 && b == 2) return p;
  const Real L = LnGammaHalfL(a + b) - LnGammaHalfL(a) - LnGammaHalfL(b);
  Real x = a / (a + b);
  if (a == 1) {
    // For a/2 = 1/2 the root sits close to the chi-square(1) quantile scaled by b.
    const Real y = ChiSquareQuantileHalfL(1, 1 - p);
    if (y == kMissing) return kMissing;
    x = 2 * y / (2 * y + b - 0.5L);
  }
  Real I = BetaIncHalfL(a, b, x);
  Real step = 1;
  for (int it = 0; step > 1e-8L; ++it) {
    if (it >= kMaxNewtonSteps || I == kMissing) return kMissing;
    const Real t = L + (a / 2 - 1) * std::log(x) + (b / 2 - 1) * std::log1p(-x);  // log density
    const Real r = (a / 2 - 1) / x - (b / 2 - 1) / (1 - x);                       // its derivative
    const Real q = std::exp(-t);
    Real g;
    if (q * std::fabs((I - p) * r) < 1e-5L)
      g = q * (p - I);
    else
      g = std::log1p(-q * (I - p) * r) / r;
    if (!std::isfinite(g)) return kMissing;
    x += g;
    if (!(x > 0 && x < 1)) return kMissing;
    I = BetaIncHalfL(a, b, x);
    step = std::fabs(g) / (x * (1 - x));
  }
  if (!Resolved(I, p)) return kMissing;
  return x;
}

Real BetaQuantileHalfL(Real a, Real b, Real p) {
  if (b < a) {
    const Real r = BetaQuantileCoreL(b, a, 1 - p);
    return r == kMissing ? kMissing : 1 - r;
  }
  return BetaQuantileCoreL(a, b, p);
}

// F quantile without the check of p (Student's quantile reaches p = 1 at t = 0).
Real FQuantileL(Real df1, Real df2, Real p) {
  const Real c = BetaQuantileHalfL(df2, df1, p);
  if (c == kMissing || c <= 0) return kMissing;
  return (df2 / df1) * (1 - c) / c;
}

bool BadProbability(Real p) { return Bad(p) || p <= 0 || p >= 1; }

} // namespace

double Erf(double x) {
  if (Bad(x)) return MissingValue;
  const Real c = NormalCdfL(x * std::sqrt(2.0L));
  return c == kMissing ? MissingValue : static_cast<double>(2 * c - 1);
}

double Erfc(double x) {
  if (Bad(x)) return MissingValue;
  const Real c = NormalCdfL(-x * std::sqrt(2.0L));
  return c == kMissing ? MissingValue : static_cast<double>(2 * c);
}

long double LnGammaHalf(int n) {
  if (n < 1) return kMissing;
  return LnGammaHalfL(n);
}

long double GammaQHalf(int n, long double y) {
  if (n < 1 || Bad(y)) return kMissing;
  return GammaQHalfL(n, y);
}

long double NormalCdf(long double x) {
  if (Bad(x)) return kMissing;
  return NormalCdfL(x);
}

double NormalDensity(double x) {
  if (Bad(x)) return MissingValue;
  const Real xl = x;
  return static_cast<double>(std::exp(-xl * xl / 2) / std::sqrt(6.2831854L));
}

void NormalTails(long double x, long double &Lower, long double &Upper) {
  Lower = Upper = kMissing;
  if (Bad(x)) return;
  if (std::fabs(x) < 5) {
    // Within 5 standard deviations both tails exceed 2.8e-7, and the C library's erfc in Double
    // precision (1e-16 relative) is as accurate as the extended series (1e-19 absolute) and far
    // cheaper: a normality test of a long column evaluates the tails of every value.
    const double t = 0.5 * std::erfc(std::fabs(static_cast<double>(x)) * 0.70710678118654752440);
    Lower = x > 0 ? 1 - static_cast<Real>(t) : t;
    Upper = x > 0 ? t : 1 - static_cast<Real>(t);
    return;
  }
  const Real h = GammaQHalfL(1, x * x / 2);  // P(|Z| > |x|)
  if (h == kMissing) return;
  Lower = x > 0 ? 1 - h / 2 : h / 2;
  Upper = x > 0 ? h / 2 : 1 - h / 2;
}

long double NormalQuantile(long double p) {
  if (BadProbability(p)) return kMissing;
  return NormalQuantileL(p);
}

long double ChiSquareTail(int df, long double x) {
  if (df < 1 || Bad(x)) return kMissing;
  return GammaQHalfL(df, x / 2);
}

long double ChiSquareQuantileHalf(int n, long double p) {
  if (n < 1 || BadProbability(p)) return kMissing;
  return ChiSquareQuantileHalfL(n, p);
}

long double ChiSquareQuantile(int df, long double p) {
  if (df < 1 || BadProbability(p)) return kMissing;
  const Real y = ChiSquareQuantileHalfL(df, p);
  return y == kMissing ? kMissing : Finish(2 * y);
}

long double ChiSquareDensity(int df, long double x) {
  if (df < 1 || Bad(x)) return kMissing;
  if (x < 0) return 0;
  if (x == 0) return df == 1 ? kMissing : df == 2 ? 0.5L : 0;
  // x^(df/2-1) e^(-x/2) / (2^(df/2) Gamma(df/2)), formed as one exponent so that large df
  // neither overflow nor give 0/0.
  const Real h = static_cast<Real>(df) / 2;
  return Finish(std::exp((h - 1) * std::log(x) - x / 2 - h * std::log(2.0L) - LnGammaHalfL(df)));
}

long double StudentTail(int df, long double t) {
  if (df < 1 || Bad(t)) return kMissing;
  if (t == 0) return 0.5L;
  const Real v = df;
  const Real b = BetaIncHalfL(v, 1, v / (t * t + v));
  if (b == kMissing) return kMissing;
  return t > 0 ? b / 2 : 1 - b / 2;
}

long double StudentQuantile(int df, long double p) {
  if (df < 1 || BadProbability(p)) return kMissing;
  const Real f = p <= 0.5L ? FQuantileL(1, df, 2 * p) : FQuantileL(1, df, 2 * (1 - p));
  if (f == kMissing || f < 0) return kMissing;
  return Finish(p <= 0.5L ? std::sqrt(f) : -std::sqrt(f));
}

long double StudentDensity(int df, long double t) {
  if (df < 1 || Bad(t)) return kMissing;
  const Real v = df;
  const Real c = std::exp(LnGammaHalfL(v + 1) - LnGammaHalfL(v)) / std::sqrt(v * 3.1415927L);
  return Finish(c * std::pow(1 + t * t / v, -(v + 1) / 2));
}

long double FTail(int df1, int df2, long double f) {
  if (df1 < 1 || df2 < 1 || Bad(f)) return kMissing;
  // A non-positive f has tail 1; below -df2/df1 the beta argument would fall under 0.
  if (f <= 0) return 1;
  const Real v1 = df1, v2 = df2;
  return BetaIncHalfL(v2, v1, v2 / (v1 * f + v2));
}

long double FQuantile(int df1, int df2, long double p) {
  if (df1 < 1 || df2 < 1 || BadProbability(p)) return kMissing;
  return Finish(FQuantileL(df1, df2, p));
}

long double FDensity(int df1, int df2, long double f) {
  if (df1 < 1 || df2 < 1 || Bad(f)) return kMissing;
  if (f < 0) return 0;
  if (f == 0) return df1 == 1 ? kMissing : df1 == 2 ? 1 : 0;
  const Real v1 = df1, v2 = df2;
  // (v1/v2)^(v1/2) f^(v1/2-1) Gamma((v1+v2)/2) / (Gamma(v1/2) Gamma(v2/2) (1 + v1 f/v2)^((v1+v2)/2)),
  // formed as one exponent.
  const Real t = (v1 / 2) * std::log(v1 / v2) + (v1 / 2 - 1) * std::log(f) + LnGammaHalfL(v1 + v2) -
                 LnGammaHalfL(v1) - LnGammaHalfL(v2) - ((v1 + v2) / 2) * std::log1p(v1 * f / v2);
  return Finish(std::exp(t));
}

long double BetaIncHalf(int a, int b, long double x) {
  if (a < 1 || b < 1 || Bad(x)) return kMissing;
  return BetaIncHalfL(a, b, x);
}

long double BetaIncSeries(int a, int b, long double x) {
  if (a < 1 || b < 1 || Bad(x)) return kMissing;
  return BetaIncSeriesL(a, b, x);
}

long double BetaQuantileHalf(int a, int b, long double p) {
  if (a < 1 || b < 1 || Bad(p)) return kMissing;
  return BetaQuantileHalfL(a, b, p);
}

long double BetaQuantileCore(int a, int b, long double p) {
  if (a < 1 || b < 1 || Bad(p)) return kMissing;
  return BetaQuantileCoreL(a, b, p);
}
