#pragma once
// The classical control-chart factors A1, A2, A3, B3, B4, c2, d2, D3 and D4 for normally
// distributed data: the published tables for subgroup sizes n = 2..25, closed-form
// approximations above 25.
//
//   A1 = 3/(c2 sqrt n), A2 = 3/(d2 sqrt n), A3 = 3/(c4 sqrt n), B3, B4 = 1 -/+ 3 sqrt(1-c4^2)/c4,
//   c2 = c4 sqrt((n-1)/n), d2 = E[range of n standard normal values], D3, D4 = 1 -/+ 3 d3/d2,
// with c4 the unbiasing constant of the standard deviation with divisor n - 1.
#include <cstdint>
#include <vector>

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

// The factors of one computation, each vector indexed by the subgroup size n (entries 0 and 1
// are unused and 0); sizes 2..Largest are filled.
struct TChartConstants {
  int32_t Largest = 0;  // h, the largest size built (0 when nothing was built)
  std::vector<double> A1, A2, A3, B3, B4, c2, d2, D3, D4;
  // True when the factors of size n exist (2 <= n <= Largest).
  bool Has(int n) const { return n >= 2 && n <= Largest; }
};

// The factors of every size n = 2..h: table entries for n <= 25, closed forms for n >= 26
// (evaluated in long double). Nothing is built for h < 2. Above 25 no limit crosses its centre
// line: D3 and B3 are kept in 0..1, D4 and B4 at 1 or more (the closed form of D4 drops below 1
// from n = 339 on).
TChartConstants BuildChartConstants(int h);

// The d2* constant of the gauge study for one subgroup of size m: a table for m = 2..20
// (`RRTabled2Star`), 1.015 ln m + 0.813 from 21 on. Returns MissingValue for m < 2.
extern const double RRTabled2Star[19];
double D2Star(int m);
