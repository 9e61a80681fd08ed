#pragma once
// Normal, chi-square, Student t and F distributions: tail probabilities, quantiles and densities.
//
// Conventions every caller relies on:
//  - degrees of freedom are integers of at least 1;
//  - chi-square, t and F work with UPPER-tail probabilities, the normal distribution with the
//    LOWER tail;
//  - a routine whose name ends in Half takes an integer n and works with the parameter n/2
//    (gamma and beta functions of n/2);
//  - everything is computed in extended precision (long double, 80-bit on x86-64).
//
// Errors: a NaN or missing argument (IsMissing), degrees of freedom below 1 and, for the
// quantiles of the four distributions, a probability outside the open interval (0, 1) give
// MissingValue; so does a result that cannot be represented (a quantile whose tail probability
// lies beyond the resolution of the distribution functions, a density that is infinite).
// Tail functions clamp instead of failing: a non-positive chi-square argument gives tail 1, the
// incomplete beta function is 0 or 1 outside (0, 1). Every series and every Newton iteration
// has an explicit stopping bound and an iteration cap, so no argument can make a call hang.
//
// Accuracy: the series stop on absolute bounds near 1e-20, so tail probabilities carry about
// 1e-19 absolute error: relative accuracy is about 1e-15 down to tails of 1e-4 and degrades
// below that (a normal tail beyond |x| = 9.17 is 0). Densities use the rounded constants
// 6.2831854 (normal) and 3.1415927 (Student t) of the system's tables, so they agree with the
// exact densities to about 1e-8 relative.

// Error function 2 Phi(x sqrt 2) - 1 and its complement 1 - Erf(x) (computed without
// cancellation as 2 Phi(-x sqrt 2)).
double Erf(double x);
double Erfc(double x);

// ln Gamma(n/2) for n >= 1: exact sums of logarithms for n <= 500, Stirling's series above.
long double LnGammaHalf(int n);

// Regularised upper incomplete gamma function Q(n/2, y) = Gamma(n/2, y) / Gamma(n/2).
// y <= 0 gives 1. Asymptotic series for y >= max(n/2, 42), power series for P otherwise.
long double GammaQHalf(int n, long double y);

// Phi(x), the lower tail of the standard normal distribution.
long double NormalCdf(long double x);
// Standard normal density exp(-x^2/2) / sqrt(6.2831854).
double NormalDensity(double x);
// Both tails of the standard normal distribution at x from one evaluation: Lower = Phi(x),
// Upper = 1 - Phi(x), the smaller of the two formed directly (no cancellation). For the normality
// tests, which need ln Phi and ln(1 - Phi) of every value: within |x| < 5 from the C library's
// erfc (1e-16 relative), beyond from the tail function of NormalCdf, so that far tails behave
// exactly as NormalCdf's (0 beyond |x| = 9.17). Missing x: both MissingValue.
void NormalTails(long double x, long double &Lower, long double &Upper);
// z with Phi(z) = p, 0 < p < 1 (lower-tail quantile). Newton's method on the log scale.
long double NormalQuantile(long double p);

// P(X > x) for chi-square with df degrees of freedom; x <= 0 gives 1.
long double ChiSquareTail(int df, long double x);
// x with ChiSquareTail(df, x) = p, 0 < p < 1 (upper-tail quantile).
long double ChiSquareQuantile(int df, long double p);
// y with GammaQHalf(n, y) = p: half the chi-square quantile (Newton's method).
long double ChiSquareQuantileHalf(int n, long double p);
// Chi-square density; 0 for x < 0.
long double ChiSquareDensity(int df, long double x);

// P(T > t) for Student's t with df degrees of freedom; exactly 0.5 at t = 0.
long double StudentTail(int df, long double t);
// t with StudentTail(df, t) = p, 0 < p < 1; negative for p > 0.5.
long double StudentQuantile(int df, long double p);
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
// x with BetaIncHalf(a, b, x) = p; p <= 0 gives 0 and p >= 1 gives 1.
long double BetaQuantileHalf(int a, int b, long double p);
// The same for a <= b (Newton's method on the log scale).
long double BetaQuantileCore(int a, int b, long double p);
