#pragma once
// Capability and histogram statistics of one column of measurements: mean, overall and
// within-subgroup standard deviations, Anderson-Darling normality test, counts beyond limits,
// process-capability indices and the class grid of the histogram (THistRecord), with the small
// routines that build subgroups.

#include <vector>

#include "oxmat.h"

// An index that cannot be computed (a limit missing, or no within-subgroup spread); windows print
// an index only when it differs from this value.
inline constexpr double NoIndexValue = 10101010.0;

// All inputs and results of ComputeHistStatistics (In: set by the caller; Out: set by the kernel).
struct THistRecord {
  TDataVector Data;               // In: the values, none missing
  std::vector<int> Subgroups;     // In: subgroup number (1, 2, ...) of each value
  std::vector<int> ClassCounts;   // Out: count per class; ClassCount + 10 elements, the first ClassCount used
  double Target = MissingValue;   // In: target value; MissingValue when there is none
  int SubgroupSize = 1;           // In: 1 for individual values (moving ranges); 0 or > 1: subgroups from Subgroups
  double CountAboveK = 0;         // Out: values above Mean + KSigma SigmaOverall
  double CountBelowK = 0;         // Out: values below Mean - KSigma SigmaOverall
  double LSL = 0, USL = 0;        // In: specification limits
  bool HasUSL = false, HasLSL = false;  // In: whether each limit is given
  double ClassWidth = 0;          // Out: width of the classes of the final grid
  double DataRange = 0;           // Out: Max - Min
  double KSigma = 3;              // In: multiple of SigmaOverall for CountAboveK and CountBelowK
  int ClassCount = 0;             // In: wanted number of classes; Out: the number used
  double A2 = MissingValue;       // Out: Anderson-Darling statistic
  double ADp = MissingValue;      // Out: its p-value
  double Skewness = MissingValue; // Out: SampleSkewness
  double Kurtosis = MissingValue; // Out: SampleKurtosis
  bool ExtremesGiven = false;     // In/Out: false: Max and Min come from the data (and this is set true)
  bool Cumulative = false;        // In: class counts as running totals
  bool AlignToLimits = false;     // In: lay the class grid on the tolerance limits
  bool AutoClasses = true;        // In: choose the class count as round(5 log10 N)
  double Mean = 0;                // Out
  double SigmaOverall = 0;        // Out: standard deviation, divisor N - 1
  double CountAbove3s = 0;        // Out: values inside the grid above Mean + 3 SigmaOverall
  double CountBelow3s = 0;        // Out: values inside the grid below Mean - 3 SigmaOverall
  double GridTop = 0, GridBottom = 0;      // Out: ends of the class grid
  double PctAboveUSL = 0, PctBelowLSL = 0; // Out: percentages beyond the limits (0 without the limit)
  double CurveHeightOverall = 0, CurveHeightWithin = 0;  // Out: 1/(sigma sqrt(6.2831854))
  double CurveExpOverall = 0, CurveExpWithin = 0;        // Out: -2 sigma^2
  double Cpl = NoIndexValue;
  double Pp = NoIndexValue, Ppl = NoIndexValue;
  double Cpm = NoIndexValue;
  double Ppu = NoIndexValue, Ppk = NoIndexValue;
  double Cp = NoIndexValue, Cpu = NoIndexValue, Cpk = NoIndexValue;
  double CpmCopy = NoIndexValue;  // Out: the same value as Cpm
  double SigmaWithin = 0;         // Out: within-subgroup standard deviation
  double Max = 0, Min = 0;        // In/Out: extremes of the data (see ExtremesGiven)
  int Status = 0;                 // Out: 0 normally, -1 when the sum of the values exceeds 1e150
};

// Largest number of classes a grid laid on the tolerance limits may have. A limit far away
// from the data would need more; the grid then stays as it would be without AlignToLimits.
inline constexpr int MaxAlignedClasses = 1000;

// d3(n), the standard deviation of the range of n standard normal values (control-chart
// constant): the 3-decimal table for n = 2..25, the exact value (NormalRangeMoments) above.
// MissingValue for n < 2.
double D3Constant(int n);

// The capability kernel (see THistRecord). With fewer than 2 values only Status (0) changes;
// with a sum above 1e150 Status = -1 and ADp = MissingValue, and nothing else changes.
// Within sigma: mean moving range / 1.128 for SubgroupSize 1; for subgroups the weighted mean of
// R/d2(m) with weights (d2(m)/d3(m))^2 over the subgroups of two values or more (a subgroup of
// one value has no range and is left out; none left: 0); 0 for a
// negative SubgroupSize. Class grid: K = round(5 log10 N) or ClassCount (10 when below 1),
// optionally aligned so that edges fall on the limits (not when USL <= LSL, when the data have no
// range, or when more than MaxAlignedClasses classes would be needed), widened to show the limits.
// A value belongs to class i when the accumulated edge B + i L (repeated addition) is the first
// above it; values on an edge go to the class above, values below the grid to class 1 and values
// at or above the last inner edge to class K. A value on an edge is one within
// HistEdgeTolerance below it: readings and limits are decimals, which the accumulated edges
// meet only to about 15 significant digits.
void ComputeHistStatistics(THistRecord &H);
// The distance within which a value, or a limit, lies on an edge of H's grid (GridBottom,
// GridTop): 2^-48 of the grid's magnitude.
double HistEdgeTolerance(const THistRecord &H);

// Idx[0..Count-1] = 1, 1, ..., 2, 2, ...: consecutive subgroups of Size values, the last one
// possibly shorter. A Size below 1 is taken as 1.
void MakeSubgroupIndex(int Count, int Size, std::vector<int> &Idx);

// One row per subgroup number that occurs, in ascending order of the number, each row holding that
// subgroup's values in input order. Values whose subgroup number is below 1, or that have no
// number (Subgroups shorter than Values), belong to no row.
void GroupBySubgroup(const TDataVector &Values, const std::vector<int> &Subgroups, TDataMatrix &M);

// Anderson-Darling test of normality with mean and standard deviation (divisor n - 1) estimated
// from the data (Stephens 1974; D'Agostino and Stephens 1986, section 4.8):
// A2 = -n - (1/n) sum (2i + 1)(ln F(y[i]) + ln(1 - F(y[n-1-i]))), A2Adj = A2 (1 + 0.75/n + 2.25/n^2),
// P from A2Adj by AndersonDarlingPValue; the logarithms of both tails are exact for every value,
// however far out (AndersonDarlingA2). Fewer than 2 values or no spread: A2, A2Adj and P are
// MissingValue.
void AndersonDarlingTest(const TDataVector &Values, double &A2, double &A2Adj, double &P);
