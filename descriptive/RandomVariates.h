#pragma once
// Random variates of the normal, gamma, chi-square, exponential, beta, Student t, generalised
// inverse Gaussian, Weibull, binomial, negative binomial and Poisson distributions, the real
// logarithm of the gamma function and the binomial probability.
//
// Every generator takes its uniform numbers from a uniform source: a routine without arguments
// that returns a number u with 0 <= u < 1. The order in which a generator draws from its source
// is part of its definition (the same source sequence always gives the same variates), so tests
// pass a seeded source. The short forms (ChiSquareRandom, ...) use UniformSource, the one
// process-wide stream that the random-number dialog and the optimiser's random searches share.
//
// Arithmetic is extended precision (long double); degrees of freedom and trial counts are 32-bit
// integers, discrete results 64-bit integers. A parameter outside its domain raises EMathError
// with one of the texts "Divide By Zero", "Invalid Shape", "Shape too small" and "Invalid Value"
// before any uniform number is drawn (except the two tests that depend on draws, listed below).
// The rejection loops have no bound on their number of rounds; their acceptance rates are those
// of the published methods. No routine allocates on the heap. Not for concurrent use: the
// process-wide source is shared state.

#include "SysUtils.h"

#include <cstdint>
#include <functional>

// The run-time library's math error.
class EMathError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

using TUniformSource = std::function<long double()>;

// Below RvTiny counts as zero for any double input (a hair above the smallest positive double);
// RvHuge stands for "no bound".
inline constexpr long double RvTiny = 5e-324L;
inline constexpr long double RvHuge = 1.7e308L;

// The next number of the process-wide uniform stream (a 64-bit Mersenne twister giving 53-bit
// doubles in [0, 1)). It is seeded from the system's entropy on first use unless
// SeedUniformSource came first.
long double UniformSource();
// Restarts the process-wide stream from seed (tests and benchmarks).
void SeedUniformSource(uint64_t seed);

// Standard normal by the ratio of uniforms with Leva's quadratic bounds (Leva 1992): u, then v.
// "Divide By Zero" when an accepted pair has u below RvTiny.
long double NormalDeviate(const TUniformSource &source);
// Gamma(shape, scale 1): shape > 1 GammaDeviateLargeShape, shape = 1 ExponentialDeviate,
// 0 < shape < 1 GammaDeviateSmallShape; "Invalid Shape" for shape <= 0.
long double GammaDeviate(const TUniformSource &source, long double shape);
// Marsaglia and Tsang (2000) squeeze method; "Invalid Shape" for shape <= 1.
long double GammaDeviateLargeShape(const TUniformSource &source, long double shape);
// Rejection from the envelope x^(a-1) below T = 1 - a and T^(a-1) e^-x above it; a variate that
// would lie below RvTiny is 0. "Shape too small" for shape < RvTiny.
long double GammaDeviateSmallShape(const TUniformSource &source, long double shape);
// -ln u with u drawn until u > RvTiny.
long double ExponentialDeviate(const TUniformSource &source);
// 2 GammaDeviate(df/2); "Invalid Shape" for df <= 0.
long double ChiSquareDeviate(int df, const TUniformSource &source);
long double ChiSquareRandom(int df);
// Beta(a, b) by Cheng's algorithm BA (1978) on the larger parameter, with the bar against
// overflow of W; (a, b) and (b, a) use the same uniforms and give X and 1 - X (for a < b the
// variate is computed directly, not as 1 - X, so that values near 0 keep their digits).
// "Invalid Value" for a <= 0 or b <= 0.
long double BetaDeviate(const TUniformSource &source, long double a, long double b);
long double BetaRandom(long double a, long double b);
// Student t by the ratio of uniforms (Kinderman and Monahan 1980); "Invalid Value" for df < 1.
long double StudentTDeviate(int df, const TUniformSource &source);
long double StudentTRandom(int df);
// x > 0 with density proportional to x^(h-1) exp(-(b/2)(x + 1/x)), by the plain ratio of
// uniforms around the mode; "Invalid Value" for h < 0, b <= 0, h > sqrt(RvHuge) b/4, and when the
// bounds of the method (m1, the mode m2, vmax) come out below RvTiny.
long double InverseGaussianDeviate(const TUniformSource &source, long double h, long double b);
long double InverseGaussianRandom(long double h, long double b);
// Whether InverseGaussianDeviate(h, b) draws (true) or raises (false); draws nothing.
bool InverseGaussianParametersValid(long double h, long double b);
// Weibull of shape and scale by inversion: scale (-ln(1 - u))^(1/shape), one uniform a draw.
// "Invalid Value" for shape <= 0 or scale <= 0.
long double WeibullDeviate(const TUniformSource &source, long double shape, long double scale);
// ln Gamma(x) by Stirling's series after shifting x above 10, reflection for x < 0; accurate to
// about 1e-15 relative; where Gamma(x) < 0 it gives ln |Gamma(x)|. "Invalid Value" at x = 0 and
// at negative whole numbers.
long double LogGammaReal(long double x);
// P(X = k) for X binomial(n, p), through LogGammaReal.
long double BinomialProbability(int64_t n, long double p, int64_t k);
// Binomial count in 0..n by inversion searching outwards from the mode, alternately down and up.
// p <= 0 gives 0 and p >= 1 gives n without a draw. When rounding leaves u above the sum of all
// probabilities (both searches passed the ends or their probabilities underflowed to 0), the
// draw is the mode.
int64_t BinomialDeviate(int n, const TUniformSource &source, long double p);
int64_t BinomialRandom(int n, long double p);
// Successes (probability p each) before the sk-th failure: for p > 0.7 the whole part of sk as
// a sum of geometric counts, the rest by inversion. "Invalid Value" for sk <= 0, p <= 0, p >= 1,
// and when (1 - p)^s of the remaining shape s would lie below RvTiny (after the geometric part).
// The inversion ends when its probabilities underflow to 0 (u above their sum by rounding).
int64_t NegativeBinomialDeviate(const TUniformSource &source, long double sk, long double p);
int64_t NegativeBinomialRandom(long double sk, long double p);
// Whether NegativeBinomialDeviate(sk, p) draws (true) or raises (false); draws nothing.
bool NegativeBinomialParametersValid(long double sk, long double p);
// Poisson count of mean mu: a table of 35 cumulative probabilities for mu <= 10, algorithm PD of
// Ahrens and Dieter (1982) above; a mean of 0 gives 0 (one uniform drawn, as for any mean up to
// 10). "Invalid Value" for a negative mean and one that is not a number.
int64_t PoissonDeviate(long double mu, const TUniformSource &source);
int64_t PoissonRandom(long double mu);
