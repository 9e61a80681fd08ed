#pragma once
// The search of the Box-Cox exponent that makes data look most normal: a grid search of the
// Anderson-Darling p-value over [-A, A], refined around the best exponent pass after pass.
//
// The criterion is the largest Anderson-Darling p-value on the grid, not the maximum of the
// Box-Cox log-likelihood; the two exponents are close for smooth skewed data but not equal.

#include <functional>

#include "oxmat.h"

// The bound A of the search: min(200, ln(1e300) / ln| |Shift| + 2 DataMax |), so that no
// transformed value overflows. Without data (DataMax <= -1e303), when the logarithm is 0
// (| |Shift| + 2 DataMax | = 1) or the base is 0 or not finite, A = 200. A base below 1 gives a
// negative bound (the search then makes a single pass from -A down to A).
double BoxCoxSearchBound(double shift, double dataMax);

// Result of BoxCoxLambdaSearch.
struct TBoxCoxSearchResult {
  double Lambda = 1;       // the exponent with the largest p-value (1 when none was valid)
  double BestP = -1e304;   // its p-value (-1e304 when no evaluation gave one)
  int Evaluations = 0;     // how often pAt was called
  bool Stopped = false;    // stop returned true
};

// Passes of 21 exponents lo + i (hi - lo)/20, i = 0..20, starting with lo = -A, hi = A; after a
// pass of width w the next one spans h = w/2 around the best exponent b (lo = max(b - h/2, -A),
// hi = min(b + h/2, A)), while h >= 1e-5. pAt(lambda) returns the p-value at lambda, or a missing
// value (IsMissing) when the computation failed; a larger p replaces the best, an equal one keeps
// the earlier exponent. stop (optional) is asked after every evaluation and ends the search.
TBoxCoxSearchResult BoxCoxLambdaSearch(double A, const std::function<double(double lambda)> &pAt,
                                       const std::function<bool()> &stop = {});

// The Box-Cox transform of x (BoxCoxTransform with lambda and shift) up to a positive scale and
// an offset, in numbers that keep the data's spread: with u = x + |shift| + 1 and u0 the smallest
// u, t = expm1(lambda ln(u/u0)) / lambda (ln(u/u0) when |lambda| < 1e-7), which is
// (BoxCoxTransform - (u0^lambda - 1)/lambda) / u0^lambda. For data far from 0 and a negative
// exponent, (u^lambda - 1)/lambda keeps only the last few bits of the spread (below about
// lambda = -5 for u near 1000 all values round to the same number), while t keeps full relative
// precision. Statistics that do not change under t -> a + b t with b > 0 (the Anderson-Darling
// test, skewness, kurtosis) are computed on t. Values without a transform (missing, or a base
// that has no real power) are left out of t, as the window's extraction leaves them out; when
// the smallest base is not positive the plain transform is returned.
TDataVector BoxCoxScaledValues(const TDataVector &x, double lambda, double shift);

// Anderson-Darling p-value (AndersonDarlingTest) of the Box-Cox transformed x, computed on
// BoxCoxScaledValues; MissingValue when fewer than 2 values remain or they have no spread.
// a2 (optional) receives the unadjusted statistic.
double BoxCoxNormalityP(const TDataVector &x, double lambda, double shift, double *a2 = nullptr);
