#include "StatLib.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "oxmat.h"

namespace {

using Real = long double;

constexpr Real kPi = 3.141592653589793238462643383279502884L;
constexpr Real kLnSqrt2Pi = 0.918938533204672741780329736405617639861L;  // ln sqrt(2 pi)
constexpr Real kSqrt2 = 1.414213562373095048801688724209698078570L;
constexpr Real kLn2 = 0.693147180559945309417232121458176568076L;
constexpr Real kInf = std::numeric_limits<Real>::infinity();
constexpr Real kMissing = MissingValue;

// The continued fractions converge in O(sqrt(a + b)) terms near the centre of the distribution
// and faster in the tails; the cap only guarantees that no argument can make a call run forever.
constexpr long kMaxFractionTerms = 1000000;
// Stopping bound of the series and continued fractions: a few units of the extended precision.
constexpr Real kEps = 2e-19L;
// Lentz's method replaces an exact zero denominator by this.
constexpr Real kTiny = 1e-4000L;

bool Bad(Real x) { return std::isnan(x) || IsMissing(static_cast<double>(x)); }

// A result that a Double cannot carry (infinite, NaN, 1e304 or more) is missing.
Real Finish(Real r) { return Bad(r) ? kMissing : r; }

// ln Gamma(n/2) for n <= 500 as the sum of ln(k/2) over k = n-2, n-4, ... >= 1, plus ln(pi)/2
// for odd n: these exact sums are formed once (each n from the one two below it) and kept.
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

// ln Gamma(n/2) for n > 0 held as an extended value: exact sums for an integral n, the run-time
// library's ln Gamma for a fractional one (Welch's degrees of freedom).
Real LnGammaHalfL(Real n) {
  if (n != std::floor(n)) return std::lgamma(n / 2);
  if (n <= 500) return LnGammaSums().value[static_cast<int>(n)];
  // Stirling's series for ln Gamma(b), b = n/2 > 250: the omitted term 1/(1260 b^5) is below 1e-15.
  const Real b = n / 2;
  return 0.5L * std::log(2 * kPi) + (b - 0.5L) * std::log(b) - b + 1 / (12 * b) - 1 / (360 * b * b * b);
}

// The remainder of Stirling's formula, delta(z) = ln Gamma(z) - ((z - 1/2) ln z - z + ln sqrt(2 pi)),
// for z = n/2 > 0. The large terms of ln Gamma cancel analytically in the prefactors below, which
// are then formed from delta and from logarithms of ratios near 1: their relative accuracy does
// not depend on the size of ln Gamma (at 10^7 degrees of freedom ln Gamma is about 7e7, and its
// rounding alone would cost 1e-11 relative).
// Below 16: from the exact half-integer sums (rounding 1e-19 relative on values below 30), or for z
// not a multiple of 1/2 from the run-time library's ln Gamma (a few units of 1e-19 absolute); from
// 16 on: the asymptotic series with the Bernoulli numbers B2..B16, truncation below 1e-21.
Real StirlingRemainder(Real z) {
  if (z < 16) {
    const Real stirling = (z - 0.5L) * std::log(z) - z + kLnSqrt2Pi;
    if (2 * z != std::floor(2 * z)) return std::lgamma(z) - stirling;
    return LnGammaSums().value[static_cast<int>(2 * z + 0.5L)] - stirling;
  }
  const Real r = 1 / z, r2 = r * r;
  return r * (1.0L / 12 + r2 * (-1.0L / 360 + r2 * (1.0L / 1260 + r2 * (-1.0L / 1680 + r2 * (1.0L / 1188 +
         r2 * (-691.0L / 360360 + r2 * (1.0L / 156 + r2 * (-3617.0L / 122400))))))));
}

// ln(1 + u) - u for u > -1 without cancellation near 0: with w = u/(2 + u),
// ln(1 + u) = 2 atanh w, so ln(1 + u) - u = -u w + 2 (w^3/3 + w^5/5 + ...). The series is taken
// for -0.75 < u < 1 (|w| < 0.6, its terms add without cancelling, and a relative error e of u
// moves the result by at most about 8 e of itself); log1p beyond.
Real Log1pMinus(Real u) {
  if (u <= -0.75L || u >= 1) return std::log1p(u) - u;
  const Real w = u / (2 + u), w2 = w * w;
  Real term = w * w2, sum = 0;
  for (int k = 3; k < 200; k += 2) {
    const Real t = term / k;
    sum += t;
    if (std::fabs(t) <= kEps * std::fabs(sum)) break;
    term *= w2;
  }
  return -u * w + 2 * sum;
}

// c ln(r) - (c r - c) for r = q / c0 > 0, where q - c0 = d is known exactly: c L(d / c). The
// value is the bulk of the logarithm of a tail, of the size of c u^2 where the terms c ln r and
// c r - c are of the size of c u: from the series while r >= 1/4 (a rounding of r itself would
// cost c times its relative error, 1e-15 at c = 10^4), from the logarithm of the ratio itself
// below (where 1 + u would lose the digits of q, and the result is at least 0.6 c).
Real ScaledLogTerm(Real c, Real d, Real ratio) {
  const Real u = d / c;
  if (u > -0.75L) return c * Log1pMinus(u);
  return c * std::log(ratio) - d;
}

// ln(x^a y^b / B(a, b)) for x + y = 1 (both given, so that neither is formed as 1 - the other).
// With s = a + b and d = x b - y a = s x - a, the ratios x / (a/s) and y / (b/s) are 1 + d/a and
// 1 - d/b, and the exponent is a L(d/a) + b L(-d/b) + ln sqrt(a b / (2 pi s)) + delta(s) - delta(a)
// - delta(b): no large terms cancel. d carries the tail's sensitivity to the argument (a relative
// change e of x moves the exponent by about d e / y), so the callers that can form it from their
// own argument without cancellation pass it; x and y then need only be right to a few roundings.
Real LnBetaFront(Real a, Real b, Real x, Real y, Real d) {
  const Real s = a + b;
  return ScaledLogTerm(a, d, x * s / a) + ScaledLogTerm(b, -d, y * s / b) + 0.5L * std::log(a * b / s) - kLnSqrt2Pi +
         StirlingRemainder(s) - StirlingRemainder(a) - StirlingRemainder(b);
}

// ln(y^a e^-y / Gamma(a)) = a L((y - a)/a) + ln sqrt(a / (2 pi)) - delta(a).
Real LnGammaFront(Real a, Real y) {
  return ScaledLogTerm(a, y - a, y / a) + 0.5L * std::log(a) - kLnSqrt2Pi - StirlingRemainder(a);
}

// Both tails of a distribution at one point, each formed directly where it is the smaller, and
// their logarithms (exact also where a tail is below the range of the extended type's exponent
// would allow, as long as its logarithm is finite). front is the logarithm of the point's
// "density term" (x^a y^b / B(a, b) for the beta, y^a e^-y / Gamma(a) for the gamma function):
// the derivative of the lower tail with respect to the logit (beta) or the logarithm (gamma) of
// the argument, which Newton's method on the quantiles uses.
struct Tails {
  Real lower = 0, upper = 1;
  Real lnLower = -kInf, lnUpper = 0;
  Real lnFront = -kInf;
  bool ok = true;
};

void FromSmallLower(Tails &t, Real lnLower) {
  t.lnLower = lnLower;
  t.lower = std::exp(lnLower);
  t.upper = 1 - t.lower;
  t.lnUpper = std::log1p(-t.lower);
}

void FromSmallUpper(Tails &t, Real lnUpper) {
  t.lnUpper = lnUpper;
  t.upper = std::exp(lnUpper);
  t.lower = 1 - t.upper;
  t.lnLower = std::log1p(-t.upper);
}

// The continued fraction of I_x(a, b) B(a, b) / (x^a y^b), for x + y = 1 and
// lambda = (a + b) y - b > -1, in the contracted form of DiDonato and Morris (ACM TOMS 708, 1992,
// BFRAC) by the three-term recurrence, rescaled at every step. Its partial denominators are sums
// of positive terms in n, lambda and y, so nothing cancels however large a is; the plain form's
// odd denominators 1 - (a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1)) cancel to about lambda / a and
// lose a factor a of the precision (5e-14 relative at 10^7 degrees of freedom). It converges
// quickly for x below the mean a / (a + b), in O(sqrt(a + b)) terms near it.
bool BetaFraction(Real a, Real b, Real x, Real y, Real lambda, Real &r) {
  const Real c = 1 + lambda, c0 = b / a, c1 = 1 + 1 / a, yp1 = 1 + y;
  Real p = 1, s = a + 1;
  Real an = 0, bn = 1, anp1 = 1, bnp1 = c / c1;
  r = c1 / c;
  for (long k = 1; k < kMaxFractionTerms; ++k) {
    const Real n = static_cast<Real>(k), t = n / a, w = n * (b - n) * x;
    Real e = a / s;
    const Real alpha = p * (p + c0) * e * e * (w * x);
    e = (1 + t) / (c1 + t + t);
    const Real beta = n + w / s + e * (c + n * yp1);
    p = 1 + t;
    s += 2;
    Real next = alpha * an + beta * anp1;
    an = anp1;
    anp1 = next;
    next = alpha * bn + beta * bnp1;
    bn = bnp1;
    bnp1 = next;
    if (!(bnp1 != 0) || !std::isfinite(bnp1)) return false;
    const Real r0 = r;
    r = anp1 / bnp1;
    if (std::fabs(r - r0) <= kEps * r) return std::isfinite(r) && r > 0;
    an /= bnp1;
    bn /= bnp1;
    anp1 = r;
    bnp1 = 1;
  }
  return false;
}

// The regularised incomplete beta function I_x(a, b) and its complement, for a, b > 0 and
// x + y = 1; d = x b - y a (see LnBetaFront: the callers that can, form it from their argument
// without cancellation). The tail on the side of x away from the mean comes from the continued
// fraction, the other one as its complement (which is then at least about 0.1, so nothing cancels).
Tails IncompleteBeta(Real a, Real b, Real x, Real y, Real d) {
  Tails t;
  if (x <= 0) return t;
  if (y <= 0) {
    t.lower = 1;
    t.upper = 0;
    t.lnLower = 0;
    t.lnUpper = -kInf;
    return t;
  }
  t.lnFront = LnBetaFront(a, b, x, y, d);
  Real r;
  // Lower side: lambda = (a + b) y - b = -d; upper side, with the roles of a, b and x, y
  // exchanged: lambda = (a + b) x - a = d.
  if (x * (a + b + 2) < a + 1) {
    t.ok = BetaFraction(a, b, x, y, -d, r);
    if (t.ok) FromSmallLower(t, t.lnFront + std::log(r));
  } else {
    t.ok = BetaFraction(b, a, y, x, d, r);
    if (t.ok) FromSmallUpper(t, t.lnFront + std::log(r));
  }
  return t;
}

Tails IncompleteBeta(Real a, Real b, Real x, Real y) { return IncompleteBeta(a, b, x, y, x * b - y * a); }

// The regularised incomplete gamma functions P(a, y) (lower) and Q(a, y) (upper) for a > 0:
// the power series of P below y = a + 1, Legendre's continued fraction of Q above (Numerical
// Recipes, 3rd ed., 6.2), both times the prefactor y^a e^-y / Gamma(a) formed without
// cancellation. For a = 1/2 (the normal distribution) Q is erfc(sqrt y).
Tails IncompleteGamma(Real a, Real y) {
  Tails t;
  if (y <= 0) return t;
  t.lnFront = LnGammaFront(a, y);
  if (a == 0.5L) {
    const Real q = std::erfc(std::sqrt(y));
    if (q > 0 && q < 0.5L) {
      FromSmallUpper(t, std::log(q));
      return t;
    }
    if (q >= 0.5L) {
      FromSmallLower(t, std::log(std::erf(std::sqrt(y))));
      return t;
    }
    // Beyond the exponent range of the extended type: the continued fraction keeps the logarithm.
  }
  if (y < a + 1) {
    // P = front / a * (1 + y/(a+1) + y^2/((a+1)(a+2)) + ...).
    Real term = 1, sum = 1;
    for (long k = 1;; ++k) {
      if (k >= kMaxFractionTerms) {
        t.ok = false;
        return t;
      }
      term *= y / (a + k);
      sum += term;
      if (term <= kEps * sum) break;
    }
    FromSmallLower(t, t.lnFront + std::log(sum / a));
    return t;
  }
  Real b = y + 1 - a;
  Real c = 1 / kTiny;
  Real d = 1 / b;
  Real h = d;
  for (long i = 1;; ++i) {
    if (i >= kMaxFractionTerms) {
      t.ok = false;
      return t;
    }
    const Real an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const Real del = d * c;
    h *= del;
    if (std::fabs(del - 1) <= kEps) break;
  }
  FromSmallUpper(t, t.lnFront + std::log(h));
  return t;
}

// ln Phi(x) and ln(1 - Phi(x)): from erfc within the exponent range of the extended type, beyond
// (|x| > 100) from the asymptotic series ln Phi(-z) = -z^2/2 - ln z - ln sqrt(2 pi)
// + ln(1 - 1/z^2 + 3/z^4 - 15/z^6 + ...), whose terms after the sixth are below 1e-25 there.
void NormalLogTailsL(Real x, Real &lnLower, Real &lnUpper) {
  const Real z = std::fabs(x);
  Real lnSmall, lnBig;
  if (z <= 100) {
    const Real small = 0.5L * std::erfc(z / kSqrt2);
    lnSmall = std::log(small);
    lnBig = std::log1p(-small);
  } else {
    const Real r = 1 / (z * z);
    const Real series = 1 + r * (-1 + r * (3 + r * (-15 + r * (105 + r * (-945 + r * 10395)))));
    lnSmall = -z * z / 2 - std::log(z) - kLnSqrt2Pi + std::log(series);
    lnBig = 0;
  }
  lnLower = x < 0 ? lnSmall : lnBig;
  lnUpper = x < 0 ? lnBig : lnSmall;
}

// Wichura's algorithm AS 241 (PPND16), Applied Statistics 37 (1988) 477-484: the lower-tail
// normal quantile by rational approximations in q = p - 1/2 (|q| <= 0.425) and in
// r = sqrt(-ln min(p, 1 - p)) (r <= 5, and r > 5), accurate to about 1e-16 relative for
// min(p, 1 - p) down to 1e-300. The published coefficients.
// (Evaluated in Double arithmetic, to its 1e-16; the logarithm and square root in extended
// precision would cost more than the rest together.)
double Ppnd16(Real p) {
  const double q = static_cast<double>(p - 0.5);
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r + 6.7265770927008700853e+4) * r +
                4.5921953931549871457e+4) * r + 1.3731693765509461125e+4) * r + 1.9715909503065514427e+3) * r +
             1.3314166789178437745e+2) * r + 3.3871328727963666080e0) /
           (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r + 3.9307895800092710610e+4) * r +
                2.1213794301586595867e+4) * r + 5.3941960214247511077e+3) * r + 6.8718700749205790830e+2) * r +
             4.2313330701600911252e+1) * r + 1.0);
  }
  double r = static_cast<double>(q < 0 ? p : 1 - p);
  r = std::sqrt(-std::log(r));
  double z;
  if (r <= 5) {
    r -= 1.6;
    z = (((((((7.74545014278341407640e-4 * r + 2.27238449892691845833e-2) * r + 2.41780725177450611770e-1) * r +
             1.27045825245236838258e0) * r + 3.64784832476320460504e0) * r + 5.76949722146069140550e0) * r +
          4.63033784615654529590e0) * r + 1.42343711074968357734e0) /
        (((((((1.05075007164441684324e-9 * r + 5.47593808499534494600e-4) * r + 1.51986665636164571966e-2) * r +
             1.48103976427480074590e-1) * r + 6.89767334985100004550e-1) * r + 1.67638483018380384940e0) * r +
          2.05319162663775882187e0) * r + 1.0);
  } else {
    r -= 5;
    z = (((((((2.01033439929228813265e-7 * r + 2.71155556874348757815e-5) * r + 1.24266094738807843860e-3) * r +
             2.65321895265761230930e-2) * r + 2.96560571828504891230e-1) * r + 1.78482653991729133580e0) * r +
          5.46378491116411436990e0) * r + 6.65790464350110377720e0) /
        (((((((2.04426310338993978564e-15 * r + 1.42151175831644588870e-7) * r + 1.84631831751005468180e-5) * r +
             7.86869131145613259100e-4) * r + 1.48753612908506148525e-2) * r + 1.36929880922735805310e-1) * r +
          5.99832206555887937690e-1) * r + 1.0);
  }
  return q < 0 ? -z : z;
}

Real NormalQuantileL(Real p) {
  const Real tail = std::min(p, 1 - p);
  if (tail >= 1e-305L) return Ppnd16(p) + 0.0;  // + 0.0: no "-0"
  // Below the range of the approximation (tails of the extended type only): Newton's method on
  // the logarithm of the tail from the asymptotic root sqrt(2L - ln(4 pi L)), L = -ln(tail).
  const Real lnTarget = std::log(tail), L = -lnTarget;
  Real a = -std::sqrt(2 * L - std::log(4 * kPi * L));
  for (int it = 0; it < 20; ++it) {
    Real lnLower, lnUpper;
    NormalLogTailsL(a, lnLower, lnUpper);
    // d ln Phi(a) / da = phi(a) / Phi(a).
    const Real slope = std::exp(-a * a / 2 - kLnSqrt2Pi - lnLower);
    const Real step = (lnTarget - lnLower) / slope;
    a += step;
    if (std::fabs(step) <= 1e-17L * std::fabs(a)) break;
  }
  return p < 0.5L ? a : -a;
}

// Newton's method for the root of g(s) = ln T(s) - lnTarget, T a tail probability that is
// monotone in s (the logarithm or logit of the quantile). The tails of the distributions here are
// log-concave in s, so Newton's steps approach the root monotonically once they are on its far
// side; a bracket of the points seen on either side catches a step that would leave it (the
// midpoint is taken instead), and steps without a bracket on their side are limited in length.
// eval(s, lnT, slope) gives ln T and d ln T / ds, or false where T cannot be computed.
// A starting point whose tail the caller has evaluated already comes with it (known).
struct LogPoint {
  Real s, lnT, slope;
};

template <class Eval>
bool LogNewton(Eval eval, Real s, Real lnTarget, Real &root, const LogPoint *known = nullptr) {
  Real lo = -kInf, hi = kInf;  // the largest s known to lie below the root, the smallest above it
  Real bestG = kInf, bestS = s;
  Real prevStep = kInf;
  int stalls = 0;
  for (int it = 0; it < 200; ++it) {
    Real lnT, slope;
    const bool evaluated = it == 0 && known ? (lnT = known->lnT, slope = known->slope, true) : eval(s, lnT, slope);
    if (!evaluated || !std::isfinite(lnT) || !(slope != 0) || !std::isfinite(slope)) {
      // A point where the tail cannot be computed: move back towards the bracket.
      if (std::isfinite(lo) && std::isfinite(hi)) {
        s = (lo + hi) / 2;
        continue;
      }
      return false;
    }
    const Real g = lnT - lnTarget;
    if (g == 0) {
      root = s;
      return true;
    }
    // At the root the tail is known only to its rounding (a few units of the extended precision,
    // times the size of its logarithm): once ln T is within 1e-9 of the target and three steps in a row bring it no
    // closer, the best point is the root.
    if (std::fabs(g) < bestG) {
      bestG = std::fabs(g);
      bestS = s;
      stalls = 0;
    } else if (bestG <= 1e-9L && ++stalls >= 3) {
      root = bestS;
      return true;
    }
    // Which side of the root s lies on: the root is where g changes sign.
    const bool rootAbove = (g < 0) == (slope > 0);
    if (rootAbove)
      lo = s;
    else
      hi = s;
    Real next = s - g / slope;
    const Real limit = 8 + std::fabs(s);
    if (!std::isfinite(next)) next = rootAbove ? s + limit : s - limit;
    if (!std::isfinite(hi) && next > s + limit) next = s + limit;
    if (!std::isfinite(lo) && next < s - limit) next = s - limit;
    // A step beyond a point already known to lie on the other side: halve the bracket instead
    // (or the distance to that point while the bracket is open on one side).
    if (next > hi) next = std::isfinite(lo) ? (lo + hi) / 2 : (s + hi) / 2;
    if (next < lo) next = std::isfinite(hi) ? (lo + hi) / 2 : (s + lo) / 2;
    const Real step = next - s;
    s = next;
    // Newton's error falls as e' = K e^2: with K estimated from the last two steps, the error left
    // after this step is K step^2, and the iteration ends once that is below 1e-20 (1 + |s|), under
    // the resolution of the extended type (or once a step or the bracket is that small).
    const Real tol = 1e-20L * (1 + std::fabs(s));
    const Real size = std::fabs(step);
    const bool converging = std::isfinite(prevStep) && size < prevStep && size <= 1e-6L * (1 + std::fabs(s));
    if ((converging && size * size * size <= tol * prevStep * prevStep) || size <= 1e4L * tol || hi - lo <= 10 * tol) {
      root = s;
      return true;
    }
    prevStep = size;
  }
  return false;
}

// x with I_x(a, b) = p (lower tail, for p <= 1/2) or with 1 - I_x(a, b) = 1 - p (for p > 1/2),
// returned as its logit w = ln(x / (1 - x)) so that x and 1 - x both stay exact. Start: the
// caller's estimate (hint) or else the Wilson-Hilferty approximation of the F distribution
// (df1 = 2b, df2 = 2a); where that is far off (in ln T), the leading term x^a / (a B(a, b)) of
// the lower tail (or y^b / (b B(a, b)) of the upper one) when it comes closer.
bool BetaQuantileLogit(Real a, Real b, Real p, Real &w, const Real *hint = nullptr) {
  const bool lowerSide = p <= 0.5L;
  const Real lnTarget = lowerSide ? std::log(p) : std::log1p(-p);
  auto eval = [&](Real s, Real &lnT, Real &slope) {
    const Real x = 1 / (1 + std::exp(-s)), y = 1 / (1 + std::exp(s));
    const Tails t = IncompleteBeta(a, b, x, y);
    if (!t.ok) return false;
    // dI/dw = x^a y^b / B(a, b).
    lnT = lowerSide ? t.lnLower : t.lnUpper;
    slope = (lowerSide ? 1 : -1) * std::exp(t.lnFront - lnT);
    return true;
  };
  Real first = kInf;
  if (hint) {
    first = *hint;
  } else {
    // Wilson-Hilferty for F = (y / b) / (x / a) with df1 = 2b, df2 = 2a: small x is large F, so
    // the upper tail of F at the root is p on either side; zf is its upper-tail normal quantile.
    const Real zf = -NormalQuantileL(p);
    const Real A = 1 / (9 * b), B = 1 / (9 * a);
    const Real qa = (1 - B) * (1 - B) - zf * zf * B, qb = -2 * (1 - A) * (1 - B), qc = (1 - A) * (1 - A) - zf * zf * A;
    const Real disc = qb * qb - 4 * qa * qc;
    if (qa > 0 && disc >= 0) {
      const Real root = (-qb + (zf >= 0 ? 1 : -1) * std::sqrt(disc)) / (2 * qa);  // F^(1/3)
      if (root > 0) first = std::log(a / b) - 3 * std::log(root);
    }
  }
  LogPoint known{first, 0, 0};
  if (std::isfinite(first) && eval(first, known.lnT, known.slope) && std::fabs(known.lnT - lnTarget) < 0.25L)
    return LogNewton(eval, first, lnTarget, w, &known);
  // Tail terms: x ~ (p a B)^(1/a) on the lower side, y ~ ((1 - p) b B)^(1/b) on the upper one.
  const Real lnB = LnGammaHalfL(2 * a) + LnGammaHalfL(2 * b) - LnGammaHalfL(2 * (a + b));
  LogPoint tail{0, 0, 0};
  if (lowerSide) {
    const Real lnx = (lnTarget + std::log(a) + lnB) / a;
    tail.s = lnx - std::log1p(-std::min(std::exp(lnx), 0.5L));
  } else {
    const Real lny = (lnTarget + std::log(b) + lnB) / b;
    tail.s = std::log1p(-std::min(std::exp(lny), 0.5L)) - lny;
  }
  const bool tailOk = eval(tail.s, tail.lnT, tail.slope);
  const bool firstOk = std::isfinite(first) && std::isfinite(known.lnT) && known.slope != 0;
  if (firstOk && (!tailOk || std::fabs(known.lnT - lnTarget) <= std::fabs(tail.lnT - lnTarget)))
    return LogNewton(eval, first, lnTarget, w, &known);
  return LogNewton(eval, tail.s, lnTarget, w, tailOk ? &tail : nullptr);
}

// y with Q(a, y) = p (for p <= 1/2) or P(a, y) = 1 - p (for p > 1/2), through s = ln y. Start:
// Wilson-Hilferty for the chi-square variable 2y, or the leading term of the lower tail
// y^a / Gamma(a + 1) where that lies below it.
bool GammaQuantile(Real a, Real p, Real &y, const Real *hint = nullptr) {
  const bool upperSide = p <= 0.5L;
  const Real lnTarget = upperSide ? std::log(p) : std::log1p(-p);
  auto eval = [&](Real s, Real &lnT, Real &slope) {
    const Tails t = IncompleteGamma(a, std::exp(s));
    if (!t.ok) return false;
    lnT = upperSide ? t.lnUpper : t.lnLower;
    slope = (upperSide ? -1 : 1) * std::exp(t.lnFront - lnT);
    return true;
  };
  const Real z = -NormalQuantileL(p);  // upper-tail quantile
  const Real h = 1 / (9 * a);
  const Real base = 1 - h + z * std::sqrt(h);
  const Real lowTerm = (lnTarget + LnGammaHalfL(2 * a + 2)) / a;  // ln y from P ~ y^a / Gamma(a + 1)
  Real start;
  if (hint) {
    start = *hint;
  } else if (base > 0) {
    start = std::log(a) + 3 * std::log(base);
    if (!upperSide && lowTerm < start) start = lowTerm;
  } else {
    start = lowTerm;
  }
  Real s;
  if (!LogNewton(eval, start, lnTarget, s)) return false;
  y = std::exp(s);
  return true;
}

bool BadProbability(Real p) { return Bad(p) || p <= 0 || p >= 1; }

// Upper-tail F quantile (df1, df2 as extended values), without the check of p.
Real FQuantileL(Real df1, Real df2, Real p) {
  if (p > 0.5L) {
    // The lower tail of F(df1, df2) at f is the upper tail of F(df2, df1) at 1/f.
    const Real g = FQuantileL(df2, df1, 1 - p);
    return g == kMissing || g <= 0 ? kMissing : 1 / g;
  }
  Real w;
  if (!BetaQuantileLogit(df2 / 2, df1 / 2, p, w)) return kMissing;
  // x = df2 / (df2 + df1 f): f = (df2 / df1) (1 - x) / x = (df2 / df1) e^-w.
  return Finish(std::exp(std::log(df2 / df1) - w));
}

// Step of the trapezoidal rule of the range moments; the integrands vary on scales of
// 1/sqrt(2 ln n) and more (0.17 at n = 10^7), where this step leaves an error below 1e-15.
constexpr double kRangeStep = 0.04;
// The grid runs over [-13, 13]: beyond, n phi(x) x^2 is below 1e-30 for every n a 32-bit
// integer holds.
constexpr int kRangeNodes = 325;

// Mean and variance of X(n), the largest of n standard normal values.
void LargestMoments(int n, double &mean, double &variance) {
  const double N = n, lnN = std::log(N);
  double x[2 * kRangeNodes + 1], w[2 * kRangeNodes + 1];
  int m = 0;
  double mass = 0, first = 0;
  for (int k = -kRangeNodes; k <= kRangeNodes; ++k) {
    const double t = k * kRangeStep;
    // ln Phi(t), the smaller tail formed directly on either side.
    const double lnPhi = t < 0 ? std::log(0.5 * std::erfc(-t * static_cast<double>(1 / kSqrt2)))
                               : std::log1p(-0.5 * std::erfc(t * static_cast<double>(1 / kSqrt2)));
    const double e = (N - 1) * lnPhi + lnN - 0.5 * t * t - static_cast<double>(kLnSqrt2Pi);
    if (e < -700) continue;  // below 1e-304 of a density of order 1
    x[m] = t;
    w[m] = std::exp(e);
    mass += w[m];
    first += w[m] * t;
    ++m;
  }
  mean = first / mass;
  double second = 0;
  for (int i = 0; i < m; ++i) second += w[i] * (x[i] - mean) * (x[i] - mean);
  variance = second / mass;
}

// Cov(X(1), X(n)) by Hoeffding's identity. With s = -u and t = v, A = 1 - Phi(s) and
// B = 1 - Phi(t) are the probabilities of a value below u and above v, and the integrand is
//   G = (1-A)^n (1-B)^n - (1-A-B)^n = (1-A)^n (1-B)^n (1 - (1 - ab)^n)  for A + B < 1,
//   G = (1-A)^n (1-B)^n                                                  otherwise (ab >= 1),
// a = A/(1-A), b = B/(1-B) the odds: symmetric in s and t, so the sum runs over one triangle.
// Nodes where (1-A)^n < e^-46 or n A < 1e-22 add nothing at double precision and are left out.
double ExtremesCovariance(int n) {
  const double N = n;
  double odds[2 * kRangeNodes + 1], power[2 * kRangeNodes + 1];
  int m = 0;
  for (int k = -kRangeNodes; k <= kRangeNodes; ++k) {
    const double s = k * kRangeStep;
    const double A = 0.5 * std::erfc(s * static_cast<double>(1 / kSqrt2));
    const double C = 0.5 * std::erfc(-s * static_cast<double>(1 / kSqrt2));  // 1 - A, formed directly
    const double lnPower = N * std::log(C);
    if (lnPower < -46 || N * A < 1e-22) continue;
    odds[m] = A / C;
    power[m] = std::exp(lnPower);
    ++m;
  }
  double sum = 0;
  for (int i = 0; i < m; ++i) {
    double row = 0.5 * power[i] * (odds[i] * odds[i] < 1 ? -std::expm1(N * std::log1p(-odds[i] * odds[i])) : 1);
    for (int j = i + 1; j < m; ++j) {
      const double q = odds[i] * odds[j];
      row += power[j] * (q < 1 ? -std::expm1(N * std::log1p(-q)) : 1);
    }
    sum += 2 * power[i] * row;
  }
  return sum * kRangeStep * kRangeStep;
}

} // namespace

void NormalRangeMoments(int n, double &Mean, double &StdDev) {
  Mean = StdDev = MissingValue;
  if (n < 2) return;
  double mean, variance;
  LargestMoments(n, mean, variance);
  Mean = 2 * mean;
  StdDev = std::sqrt(2 * variance - 2 * ExtremesCovariance(n));
}

double NormalRangeMean(int n) {
  if (n < 2) return MissingValue;
  double mean, variance;
  LargestMoments(n, mean, variance);
  return 2 * mean;
}

double Erf(double x) {
  if (Bad(x)) return MissingValue;
  return static_cast<double>(std::erf(static_cast<Real>(x)));
}

double Erfc(double x) {
  if (Bad(x)) return MissingValue;
  return static_cast<double>(std::erfc(static_cast<Real>(x)));
}

long double LnGammaHalf(int n) {
  if (n < 1) return kMissing;
  return LnGammaHalfL(n);
}

long double GammaQHalf(int n, long double y) {
  if (n < 1 || Bad(y)) return kMissing;
  const Tails t = IncompleteGamma(static_cast<Real>(n) / 2, y);
  return t.ok ? t.upper : kMissing;
}

long double NormalCdf(long double x) {
  if (Bad(x)) return kMissing;
  const Real h = 0.5L * std::erfc(std::fabs(x) / kSqrt2);
  return x > 0 ? 1 - h : h;
}

double NormalDensity(double x) {
  if (Bad(x)) return MissingValue;
  const Real xl = x;
  return static_cast<double>(std::exp(-xl * xl / 2) / std::sqrt(6.2831854L));
}

void NormalTails(long double x, long double &Lower, long double &Upper) {
  Lower = Upper = kMissing;
  if (Bad(x)) return;
  const Real h = 0.5L * std::erfc(std::fabs(x) / kSqrt2);
  Lower = x > 0 ? 1 - h : h;
  Upper = x > 0 ? h : 1 - h;
}

void NormalLogTails(long double x, long double &LnLower, long double &LnUpper) {
  LnLower = LnUpper = kMissing;
  if (Bad(x)) return;
  NormalLogTailsL(x, LnLower, LnUpper);
}

long double NormalQuantile(long double p) {
  if (BadProbability(p)) return kMissing;
  return NormalQuantileL(p);
}

long double ChiSquareTail(int df, long double x) {
  if (df < 1 || Bad(x)) return kMissing;
  const Tails t = IncompleteGamma(static_cast<Real>(df) / 2, x / 2);
  return t.ok ? t.upper : kMissing;
}

long double ChiSquareQuantileHalf(int n, long double p) {
  if (n < 1 || BadProbability(p)) return kMissing;
  Real y;
  if (n == 1) {
    // Q(1/2, y) = 2 Phi(-sqrt(2 y)): y = z^2 / 2 with z the normal quantile of p / 2, which
    // Newton's method then takes from the 1e-16 of the normal quantile to extended precision.
    const Real z = NormalQuantileL(p / 2);
    const Real start = std::log(z * z / 2);
    if (!GammaQuantile(0.5L, p, y, &start)) return kMissing;
    return Finish(y);
  }
  if (!GammaQuantile(static_cast<Real>(n) / 2, p, y)) return kMissing;
  return Finish(y);
}

long double ChiSquareQuantile(int df, long double p) {
  const Real y = ChiSquareQuantileHalf(df, p);
  return y == kMissing ? kMissing : Finish(2 * y);
}

long double ChiSquareDensity(int df, long double x) {
  if (df < 1 || Bad(x)) return kMissing;
  if (x < 0) return 0;
  if (x == 0) return df == 1 ? kMissing : df == 2 ? 0.5L : 0;
  // x^(df/2-1) e^(-x/2) / (2^(df/2) Gamma(df/2)), formed as one exponent so that large df
  // neither overflow nor give 0/0.
  const Real h = static_cast<Real>(df) / 2;
  return Finish(std::exp((h - 1) * std::log(x) - x / 2 - h * kLn2 - LnGammaHalfL(df)));
}

long double StudentTail(int df, long double t) {
  if (df < 1) return kMissing;
  return StudentTailReal(df, t);
}

long double StudentTailReal(long double df, long double t) {
  if (Bad(df) || !(df > 0) || std::isinf(df) || Bad(t)) return kMissing;
  if (t == 0) return 0.5L;
  // P(T > |t|) = I_x(df/2, 1/2) / 2 with x = df / (df + t^2) and 1 - x = t^2 / (df + t^2);
  // d = x/2 - (df/2)(1 - x) = df (1 - t)(1 + t) / (2 (df + t^2)), where 1 - t and 1 + t are
  // exact wherever they cancel (|t| within [1/2, 2]).
  const Real v = df, t2 = t * t, den = v + t2;
  const Tails b = IncompleteBeta(v / 2, 0.5L, v / den, t2 / den, v * ((1 - t) * (1 + t)) / (2 * den));
  if (!b.ok) return kMissing;
  return t > 0 ? b.lower / 2 : 0.5L + b.upper / 2;
}

long double StudentQuantile(int df, long double p) {
  if (df < 1) return kMissing;
  return StudentQuantileReal(df, p);
}

long double StudentQuantileReal(long double df, long double p) {
  if (Bad(df) || !(df > 0) || std::isinf(df) || BadProbability(p)) return kMissing;
  if (p == 0.5L) return 0;
  if (p > 0.5L) {
    const Real t = StudentQuantileReal(df, 1 - p);
    return t == kMissing ? kMissing : -t;
  }
  // StudentTail(df, t) = p <=> I_x(df/2, 1/2) = 2p, t = sqrt(df (1 - x) / x) = sqrt(df) e^(-w/2).
  const Real v = df;
  // Start: the Cornish-Fisher expansion of t in the normal quantile z (Abramowitz and Stegun
  // 26.7.5), as w = ln(df / t^2); where it is poor (few degrees of freedom, far tails) the
  // solver's tail estimate takes over.
  const Real z = -NormalQuantileL(p), z2 = z * z;
  const Real t0 = z + z * (z2 + 1) / (4 * v) + z * ((5 * z2 + 16) * z2 + 3) / (96 * v * v) +
                  z * (((3 * z2 + 19) * z2 + 17) * z2 - 15) / (384 * v * v * v);
  const Real hint = std::log(v) - 2 * std::log(t0);
  Real w;
  if (!BetaQuantileLogit(v / 2, 0.5L, 2 * p, w, t0 > 0 ? &hint : nullptr)) return kMissing;
  return Finish(std::exp(0.5L * (std::log(v) - w)));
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
  // x = df2 / (df2 + df1 f); d = (df1/2) x - (df2/2)(1 - x) = df1 df2 (1 - f) / (2 (df2 + df1 f)),
  // where 1 - f is exact wherever it cancels (f within [1/2, 2]).
  const Real den = v2 + v1 * f;
  const Tails b = IncompleteBeta(v2 / 2, v1 / 2, v2 / den, v1 * f / den, v1 * v2 * (1 - f) / (2 * den));
  return b.ok ? b.lower : kMissing;
}

long double FQuantile(int df1, int df2, long double p) {
  if (df1 < 1 || df2 < 1 || BadProbability(p)) return kMissing;
  return FQuantileL(df1, df2, p);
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
  if (a == b && x == 0.5L) return 0.5L;
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const Tails t = IncompleteBeta(static_cast<Real>(a) / 2, static_cast<Real>(b) / 2, x, 1 - x);
  return t.ok ? t.lower : kMissing;
}

long double BetaIncSeries(int a, int b, long double x) {
  if (a < 1 || b < 1 || Bad(x)) return kMissing;
  // I_x(a/2, b/2) = x^(a/2) Gamma((a+b)/2) / (Gamma(a/2 + 1) Gamma(b/2))
  //                 * sum over j of (1 - b/2)_j x^j / j! * (a/2) / (a/2 + j);
  // it terminates for integral b/2 and converges geometrically for x <= 1/2.
  if (x <= 0) return 0;
  const Real A = a, B = b;
  Real e = std::exp(LnGammaHalfL(A + B) - LnGammaHalfL(B) - LnGammaHalfL(A + 2) + (A / 2) * std::log(x));
  Real sum = 0;
  Real k = 0;
  for (long it = 0; k < B || std::fabs(e) > 1e-20L; ++it) {
    if (it >= kMaxFractionTerms) return kMissing;
    sum += e;
    k += 2;
    e = -e * x * (B - k) * (A + k - 2) / (k * (A + k));
  }
  return sum;
}

long double BetaQuantileHalf(int a, int b, long double p) {
  if (a < 1 || b < 1 || Bad(p)) return kMissing;
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  Real w;
  if (!BetaQuantileLogit(static_cast<Real>(a) / 2, static_cast<Real>(b) / 2, p, w)) return kMissing;
  return 1 / (1 + std::exp(-w));
}

long double BetaQuantileCore(int a, int b, long double p) { return BetaQuantileHalf(a, b, p); }
