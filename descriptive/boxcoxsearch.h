#pragma once
// The search of the Box-Cox exponent that makes data look most normal: a grid search of the
// Anderson-Darling p-value over [-A, A], refined around the best exponent pass after pass.
//
// The criterion is the largest Anderson-Darling p-value on the grid, not the maximum of the
// Box-Cox log-likelihood; the two exponents are close for smooth skewed data but not equal.

#include <functional>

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
