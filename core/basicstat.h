#pragma once
// Descriptive statistics of one column of numbers (TBasicStat) and their Bulgarian report.
//
// A window extracts each chosen column with the missing values removed, computes its record with
// ComputeBasicStat, sets Name (and Data, if it wants them kept) and keeps one record per column
// in a TVectorBasicStat. Undefined statistics are MissingValue (Double fields) or MissingInt
// (Integer fields); the report prints them as "***" or leaves them out.

#include <string>
#include <vector>

#include "moments.h"
#include "oxmat.h"

struct TBasicStat {
  TDataVector Mode;       // values occurring most often, in order of first appearance; empty when no value repeats
  TDataVector Data;       // the column's values: set by the caller, not by ComputeBasicStat
  TMaskVector HistCounts; // counts of the Bins equal classes (only when N > 3)
  TDataMatrix ModeTable;  // one row [count, value] per value occurring more than once, in order of first appearance
  double BinWidth = MissingValue;  // (Max - Min) / Bins
  int ModeCount = MissingInt;      // how often each Mode value occurs
  int HistModeCount = MissingInt;  // count of the fullest class (when above 1)
  int Bins = MissingInt;           // number of classes, floor(sqrt(N)) (only when N > 3)
  double HalfMSSD = MissingValue;  // sum of (x[j] - x[j-1])^2 over j >= 1, divided by 2(N - 1)
  double Min = MissingValue;
  double Max = MissingValue;
  double Range = MissingValue;     // Max - Min
  double Median = MissingValue;
  std::string Name;                // column name: set by the caller
  int N = 0;                       // number of values
  int MinIndex = MissingInt;       // 0-based position of the first smallest value
  int MaxIndex = MissingInt;       // 0-based position of the first largest value
  double Sum = MissingValue;
  double SumSq = MissingValue;     // sum of squares
  double SEMean = MissingValue;    // StdDev / sqrt(N)
  double Mean = MissingValue;
  double StdDev = MissingValue;    // divisor N - 1
  double StdDevN = MissingValue;   // divisor N
  double SigmaRd2 = MissingValue;  // Range / d2(N)
  double AD = MissingValue;        // Anderson-Darling A^2 against N(Mean, StdDev^2), unadjusted
  double ADp = MissingValue;       // its p-value (from the adjusted A*)
  double Skewness = MissingValue;
  double Kurtosis = MissingValue;  // excess kurtosis
  double CV = MissingValue;        // coefficient of variation in percent
  double HistMode = MissingValue;  // centre of the fullest class
  double Q1 = MissingValue;
  double Q3 = MissingValue;
};

using TVectorBasicStat = std::vector<TBasicStat>;

// d2(n), the expected range of n independent standard normal values (control-chart constant):
// the 3-decimal table for n = 2..25, the exact expectation above (NormalRangeMean). MissingValue
// for n < 2.
double D2Constant(int n);

// p-value of the Anderson-Darling normality test from the adjusted statistic
// A* = A^2 (1 + 0.75/n + 2.25/n^2), by the four-piece approximation of D'Agostino and Stephens
// (Goodness-of-Fit Techniques, 1986, table 4.9). MissingValue for A* >= 13 and for an undefined A*.
double AndersonDarlingPValue(long double aStar);

// Anderson-Darling A^2 of the ascending data against the normal distribution with the mean of
// c (CentralSums of the same data) and the standard deviation sd:
// A^2 = -N - (1/N) sum over j of (2j + 1) (ln Phi(z[j]) + ln(1 - Phi(z[N-1-j]))), z = (x - mean)/sd,
// with both logarithms exact for every z (NormalLogTails), however far a value lies out.
// MissingValue for no data or sd <= 0.
double AndersonDarlingA2(const TDataVector &sorted, const TCentralSums &c, long double sd);

// Fills every field of Stat from Data (N >= 0 values, none missing) except Name and Data, which
// come back empty. Linear passes plus one sort: mean, deviations and the sums of their powers by
// CentralSums (offset data keep their digits); quartiles and median by linear interpolation at
// the 1-based positions (N+1)/4, (N+1)/2 and 3(N+1)/4 of the sorted data (R's quantile type 6);
// Anderson-Darling against the normal distribution with the sample's mean and standard
// deviation, defined whenever the standard deviation exceeds 1e-100 (AndersonDarlingA2).
// An empty Data gives N = 0, Sum = SumSq = 0 and every other statistic missing.
void ComputeBasicStat(const TDataVector &Data, TBasicStat &Stat);

// sorted := the values of x in ascending order (a radix sort, linear in the length; NaN and
// missing values sort by their bit patterns, so callers pass numbers only).
void SortAscending(const TDataVector &x, TDataVector &sorted);

// The report block of one record, one string a line (UTF-8), numbers through vcl::Format with
// the process-wide decimal separator.
std::vector<std::string> BasicStatReport(const TBasicStat &Stat);
