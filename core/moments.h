#pragma once
// Shared small statistics: sample skewness and excess kurtosis of a vector, the Box-Cox power
// transformation with a shift and its inverse, and Fleiss' kappa for several raters.

#include <string>

#include "oxmat.h"

// Sums of the powers 2, 3 and 4 of the deviations of values from their mean. The mean is held as
// shift + offset, shift a Double next to it and offset the small remainder, so that the deviation
// (x - shift) - offset of every value keeps its digits whatever the data's common offset (data
// near 1e12 with a spread of 1 lose no more than data near 0). Two passes over the values (the
// mean, then the powers of the deviations from the shift, corrected for the remainder), summed
// in extended precision by blocks whose sums are added with error-free transformations: the
// sums are correct to about 1e-16 relative to the sums of the absolute powers.
// An empty V gives n = 0 and zero sums.
struct TCentralSums {
  size_t n = 0;
  double shift = 0;
  long double offset = 0;
  long double m2 = 0, m3 = 0, m4 = 0;  // sums of d^2, d^3, d^4 with d = Deviation(x)
  long double Mean() const { return shift + offset; }
  long double Deviation(double x) const { return (static_cast<long double>(x) - shift) - offset; }
};
TCentralSums CentralSums(const TDataVector &V);

// Bias-corrected sample skewness n S / ((n-1)(n-2)), S = sum of ((x - mean)/s)^3 with s the
// standard deviation (divisor n - 1); the adjusted Fisher-Pearson coefficient G1 (Joanes and
// Gill 1998). MissingValue for fewer than 3 values and for data without spread (s < 1e-100).
double SampleSkewness(const TDataVector &V);

// Bias-corrected excess kurtosis n(n+1) S / ((n-1)(n-2)(n-3)) - 3 (n-1)^2 / ((n-2)(n-3)),
// S = sum of ((x - mean)/s)^4 (G2 of Joanes and Gill 1998). MissingValue for fewer than 4 values
// and for data without spread.
double SampleKurtosis(const TDataVector &V);

// Box-Cox transformation with a shift (Box and Cox 1964): u = X + |Shift| + 1, the result is ln u
// when |Lambda| < 1e-7, else (u^Lambda - 1)/Lambda. Powers with an integral exponent take any
// base; a base that has no power (u < 0 with a fractional exponent or the logarithm, u = 0 with
// Lambda <= 0) and missing arguments give MissingValue.
double BoxCoxTransform(double X, double Lambda, double Shift);

// The inverse: v = e^Y when |Lambda| < 1e-7, else (Lambda Y + 1)^(1/Lambda); the result is
// v - |Shift| - 1, so InverseBoxCoxTransform(BoxCoxTransform(x, l, s), l, s) = x wherever the
// transform is defined. A base without a power gives MissingValue.
double InverseBoxCoxTransform(double Y, double Lambda, double Shift);

// Results of ComputeFleissKappa. Every vector has Categories + 1 elements, index 0 unused.
struct TKappaStatStruct {
  TDataVector CategoryTotals;  // total number of ratings in category j over all subjects
  TDataVector CategoryKappa;   // kappa of category j (MissingValue when nobody or everybody chose j)
  TDataVector CategoryShare;   // p_j, the share of all ratings that fell in j
  TDataVector CategoryZ;       // z statistic of kappa_j
  TDataVector CategoryP;       // one-sided p-value P(Z > z_j)
  double Kappa = 0;            // overall kappa
  double KappaSE = 0;          // its standard error under the hypothesis of chance agreement
  double KappaUpper = 0;       // confidence limits Kappa +- z(1 - Alpha/2) KappaSE
  double KappaLower = 0;
  int Categories = 0;          // k
  int Subjects = 0;            // N
  int Raters = 0;              // ratings per subject n
  int RatingCount = 0;         // N n
  int PairCount = 0;           // N n (n - 1)
  std::string Note;            // free for the caller; not set by ComputeFleissKappa
};

// Status of ComputeFleissKappa.
enum class TKappaStatus {
  Ok,
  UnequalRatings,  // the subjects do not all have the same number of ratings
};

// Fleiss' kappa (Fleiss 1971) with the standard error under the null hypothesis of Fleiss, Nee
// and Landis (1979). Ratings: one row per subject and one column per category, row 0 and column 0
// unused (subjects 1..N = rows 1..High, categories 1..k = columns 1..High of row 0);
// Ratings[i][j] is how many raters put subject i in category j (a short row counts its missing
// cells as 0). Alpha: significance level of the confidence interval, for example 0.05.
// Every subject must have as many ratings as subject 1; otherwise the result is
// TKappaStatus::UnequalRatings, Message (when given) explains which subject differs, and the
// kappa statistics are MissingValue. Statistics that are undefined (one rater or none, so no
// pairs of ratings) are MissingValue as well.
TKappaStatus ComputeFleissKappa(const TDataMatrix &Ratings, TKappaStatStruct &K, double Alpha,
                                std::string *Message = nullptr);
