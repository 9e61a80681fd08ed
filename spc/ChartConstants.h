#pragma once
// The classical control-chart factors A1, A2, A3, B3, B4, c2, d2, D3 and D4 for normally
// distributed data: the published tables for subgroup sizes n = 2..25, exact values above 25.
//
//   A1 = 3/(c2 sqrt n), A2 = 3/(d2 sqrt n), A3 = 3/(c4 sqrt n), B3, B4 = 1 -/+ 3 sqrt(1-c4^2)/c4,
//   c2 = c4 sqrt((n-1)/n), d2 = E[range of n standard normal values], D3, D4 = 1 -/+ 3 d3/d2,
// with c4 the unbiasing constant of the standard deviation with divisor n - 1 and d3 the
// standard deviation of the range (B3 and D3 not below 0).
#include <cstddef>
#include <cstdint>

// The tables, element 0 for n = 2 through element 23 for n = 25, as printed (three or four
// decimals; the zeros of B3 and D3 are exact).
extern const double ConchTableA1[24];
extern const double ConchTableA2[24];
extern const double ConchTableA3[24];
extern const double ConchTableB3[24];
extern const double ConchTableB4[24];
extern const double ConchTablec2[24];
extern const double ConchTabled2[24];
extern const double ConchTableD3[24];
extern const double ConchTableD4[24];
// The factor of the median chart, A2m(n) = 3 sigma_med(n) / d2(n), sigma_med being the standard
// deviation of the median of n standard normal values (the mean of the two middle values for
// even n): the limits of subgroup medians are the centre -/+ A2m Rbar.
extern const double ConchTableA2m[24];

enum class EChartFactor { A1, A2, A3, B3, B4, c2, d2, D3, D4, A2m };

// One factor for the subgroup sizes 2..h, read as f[n]: the table entry for n <= 25, above it the
// exact value (ExactChartFactors), computed when a size is first read anywhere in the process
// and kept, so a computation pays only for the sizes its subgroups have. Sizes outside 2..h
// read 0.
class TChartFactor {
public:
  TChartFactor() = default;
  TChartFactor(EChartFactor which, int32_t largest) : Which(which), Largest(largest) {}
  double operator[](size_t n) const;
  bool empty() const { return Largest < 2; }
  size_t size() const { return Largest < 2 ? 0 : static_cast<size_t>(Largest) + 1; }

private:
  EChartFactor Which = EChartFactor::A1;
  int32_t Largest = 0;
};

// The factors of one computation, each indexed by the subgroup size n = 2..Largest.
struct TChartConstants {
  int32_t Largest = 0;  // h, the largest size built (0 when nothing was built)
  TChartFactor A1, A2, A3, B3, B4, c2, d2, D3, D4;
  TChartFactor A2m;  // the median chart's factor
  // True when the factors of size n exist (2 <= n <= Largest).
  bool Has(int n) const { return n >= 2 && n <= Largest; }
};

// The factors of every size n = 2..h: table entries for n <= 25, exact values from 26 on (A2m
// from 26 on: MedianChartFactor). Nothing is built for h < 2.
TChartConstants BuildChartConstants(int h);

// The three constants the factors come from, for one size n >= 26, exact to about 1e-12:
//   c4 = sqrt(2/(n-1)) Gamma(n/2) / Gamma((n-1)/2), by the asymptotic series of the logarithm of
//        that gamma ratio (Bernoulli polynomials at 1/2, truncation below 1e-16 from n = 26),
//        kept as 1 - c4 as well, so 1 - c4^2 (about 1/(2n)) keeps its digits at any n;
//   d2, d3 = mean and standard deviation of the range of n standard normal values
//        (NormalRangeMoments).
// Each size is computed once per process (a few hundred microseconds) and kept; safe to call
// from any thread.
struct TExactChartFactors {
  double c4 = 0, OneMinusC4 = 0, d2 = 0, d3 = 0;
};
TExactChartFactors ExactChartFactors(int n);

// A2m for a size n >= 26: 3 sigma_med(n) / d2(n) with the exact d2 and the variance of the
// median of n standard normal values approximated by pi / (2 (n + a(n))), a fitted to integrated
// variances from n = 26 to 201 (a = 0.4292 + 0.258/n for odd n, 1.4287 - 0.798/n for even n);
// relative error below 1e-5 there, tending to the asymptotic pi / (2n) beyond.
double MedianChartFactor(int n);

// The d2* constant of the gauge study for one subgroup of size m: a table for m = 2..20
// (`RRTabled2Star`), 1.015 ln m + 0.813 from 21 on. Returns MissingValue for m < 2.
extern const double RRTabled2Star[19];
double D2Star(int m);
