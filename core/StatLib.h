#pragma once
// Normal, chi-square, Student t and F distributions: tail probabilities, quantiles and densities.
//
// Conventions every caller relies on:
//  - degrees of freedom are integers of at least 1 (the Student t routines named Real take real
//    ones);
//  - chi-square, t and F work with UPPER-tail probabilities, the normal distribution with the
//    LOWER tail;
//  - a routine whose name ends in Half takes an integer n and works with the parameter n/2
//    (gamma and beta functions of n/2);
//  - everything is computed in extended precision (long double, 80-bit on x86-64).
//
// Errors: a NaN or missing argument (IsMissing), degrees of freedom below 1 and, for the
// quantiles of the four distributions, a probability outside the open interval (0, 1) give
// MissingValue; so does a result that a Double cannot carry (a quantile beyond 1e304, a density
// that is infinite). Tail functions clamp instead of failing: a non-positive chi-square argument
// gives tail 1, the incomplete beta function is 0 or 1 outside (0, 1). Every continued fraction,
// series and Newton iteration has an explicit stopping bound and an iteration cap, so no argument
// can make a call hang.
//
// Accuracy (tests: StatLib_test against 60-digit values of mpmath, tails down to 1e-300 and
// further, to the exponent range of the extended type): chi-square tails about 1e-16 relative for
// every degree of freedom up to 10^7; t and F tails about 2e-16 relative for all degrees of freedom
// up to 10^8 and every tail a Double holds, down to 2.2e-308 (held to 5e-16 by the tests, on a
// fixed grid, on a seeded random draw of degrees of freedom and tails, and on one where both F
// degrees of freedom lie between 1e5 and 1e8), and so are the t and F quantiles of tails up to 1/2
// (a tail near 1 carries only the absolute precision of its Double). A tail below 2.2e-308, which
// only the extended type holds, is the exponential of its logarithm, and the rounding of that
// logarithm in extended precision is its relative error: a few units of 2^-64 times |ln tail|,
// held to 16 units (1e-14 at 1e-4900) by the tests where both F degrees of freedom lie between 1e5
// and 1e8 (measured: up to 7 units, 4e-15). The continued fraction of the
// incomplete beta function is evaluated in the contracted form whose partial denominators are
// sums of positive terms (DiDonato and Morris), so it keeps its precision however large the
// parameters; the tails' sensitivity to their argument is carried by d = b x - a y of I_x(a, b),
// which StudentTail and FTail form from t and f without cancellation. The incomplete beta and gamma
// functions are continued fractions and series whose prefactors x^a y^b / B(a, b) and
// y^a e^-y / Gamma(a) are formed from the remainder of Stirling's formula and from logarithms of
// ratios near 1, never from differences of large ln Gamma values; the normal tails come from
// erfc in extended precision. The quantiles solve the tails by Newton's method on the logarithm
// of the tail (the normal quantile by Wichura's AS 241, no iteration) and are defined for every
// probability a Double holds. Densities use the rounded constants 6.2831854 (normal) and
// 3.1415927 (Student t) of the system's tables, so they agree with the exact densities to about
// 1e-8 relative.

// Error function 2 Phi(x sqrt 2) - 1 and its complement 1 - Erf(x) (computed without
// cancellation as 2 Phi(-x sqrt 2)).
double Erf(double x);
double Erfc(double x);

// ln Gamma(n/2) for n >= 1: exact sums of logarithms for n <= 500, Stirling's series above.
long double LnGammaHalf(int n);

// Regularised upper incomplete gamma function Q(n/2, y) = Gamma(n/2, y) / Gamma(n/2).
// y <= 0 gives 1. Legendre's continued fraction for y >= n/2 + 1, the power series of P below.
long double GammaQHalf(int n, long double y);

// Phi(x), the lower tail of the standard normal distribution.
long double NormalCdf(long double x);
// Standard normal density exp(-x^2/2) / sqrt(6.2831854).
double NormalDensity(double x);
// Both tails of the standard normal distribution at x from one evaluation: Lower = Phi(x),
// Upper = 1 - Phi(x), the smaller of the two formed directly (no cancellation). Missing x: both
// MissingValue.
void NormalTails(long double x, long double &Lower, long double &Upper);
// ln Phi(x) and ln(1 - Phi(x)) for every finite x, also where the tail itself lies below the
// range of any floating-point type (the normality tests take the logarithms of both tails of
// every value; an outlier of 40 standard deviations has ln(1 - Phi) = -804.6). Missing x: both
// MissingValue.
void NormalLogTails(long double x, long double &LnLower, long double &LnUpper);
// z with Phi(z) = p, 0 < p < 1 (lower-tail quantile), by Wichura's AS 241.
long double NormalQuantile(long double p);

// P(X > x) for chi-square with df degrees of freedom; x <= 0 gives 1.
long double ChiSquareTail(int df, long double x);
// x with ChiSquareTail(df, x) = p, 0 < p < 1 (upper-tail quantile).
long double ChiSquareQuantile(int df, long double p);
// y with GammaQHalf(n, y) = p: half the chi-square quantile (Newton's method on ln Q, or on
// ln P for p > 1/2).
long double ChiSquareQuantileHalf(int n, long double p);
// Chi-square density; 0 for x < 0.
long double ChiSquareDensity(int df, long double x);

// P(T > t) for Student's t with df degrees of freedom; exactly 0.5 at t = 0.
long double StudentTail(int df, long double t);
// t with StudentTail(df, t) = p, 0 < p < 1; negative for p > 0.5.
long double StudentQuantile(int df, long double p);
// The same for real degrees of freedom df > 0, such as Satterthwaite's of Welch's test (the
// prefactors then take ln Gamma of the run-time library below 16, about 1e-18 absolute); a df
// that is not positive or not finite gives MissingValue. For an integral df they equal the two
// above.
long double StudentTailReal(long double df, long double t);
long double StudentQuantileReal(long double df, long double p);
// Student t density (pi taken as 3.1415927).
long double StudentDensity(int df, long double t);

// P(F > f) for Fisher's F with df1 and df2 degrees of freedom; f <= 0 gives 1.
long double FTail(int df1, int df2, long double f);
// f with FTail(df1, df2, f) = p, 0 < p < 1.
long double FQuantile(int df1, int df2, long double p);
// F density; 0 for f < 0.
long double FDensity(int df1, int df2, long double f);

// Regularised incomplete beta function I_x(a/2, b/2); 0 for x <= 0, 1 for x >= 1.
long double BetaIncHalf(int a, int b, long double x);
// The alternating power series of I_x(a/2, b/2) (for a + b <= 40 and x <= 1/2).
long double BetaIncSeries(int a, int b, long double x);
// x with BetaIncHalf(a, b, x) = p; p <= 0 gives 0 and p >= 1 gives 1 (Newton's method on the
// logarithm of the smaller tail, in the variable ln(x / (1 - x))).
long double BetaQuantileHalf(int a, int b, long double p);
// The same (kept for callers that name the a <= b case).
long double BetaQuantileCore(int a, int b, long double p);

// Mean and standard deviation of the range W of n independent standard normal values (the d2
// and d3 of the control-chart tables), n >= 2; n < 2 gives MissingValue for both.
//   E[W] = 2 E[X(n)], Var W = 2 Var X(n) - 2 Cov(X(1), X(n)),
// X(1) and X(n) the smallest and largest value: the moments of X(n) (density n phi Phi^(n-1)) by
// the trapezoidal rule on a grid of step 1/25, and the covariance by Hoeffding's identity
// Cov = integral of P(X(1) <= u, X(n) <= v) - P(X(1) <= u) P(X(n) <= v) over the plane, whose
// integrand (1-A)^n (1-B)^n - (1-A-B)^n (A, B the tails beyond u and v) is formed from logarithms
// of the odds A/(1-A), B/(1-B), without cancellation. The integrands are smooth and fall off
// faster than exponentially, so the rule converges geometrically: about 1e-12 relative against
// adaptive quadrature for every n from 2 to 10^7 (tests: StatLib_test, normal_range.csv), except
// the standard deviation at n = 3 (3e-9: there the covariance integrand, a polynomial in A, B
// cut off at A + B = 1, has a kink in its third derivative).
// A few hundred microseconds a call; NormalRangeMean, the first moment alone, a few tens.
void NormalRangeMoments(int n, double &Mean, double &StdDev);
double NormalRangeMean(int n);
