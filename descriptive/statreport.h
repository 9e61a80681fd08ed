#pragma once
// The reports of the basic statistics window: the basic figures, one-sample confidence bounds and
// tests of one data set, and two-sample comparisons of two sets. GUI-free: each report is a list
// of lines (UTF-8), numbers through vcl::Format with the process-wide decimal separator;
// probabilities (P) are always written with a decimal point.
//
// Inputs are the sets' TBasicStat records (N, Mean, StdDev with divisor N - 1, Name, Data) and the
// texts of the page's fields, converted when they are used. A refusal is a report line, never an
// exception: no task, an alpha outside (0, 1), no data, a typed variance that is not positive, a
// statistic that would divide by a zero spread, a correlation that is not defined.
//
// Quantiles: z(p) is the normal quantile of lower-tail probability p; t, chi-square and F
// quantiles are those of upper-tail probability p.

#include "basicstat.h"

#include <string>
#include <vector>

// The task lists of the set pages (16 items) and of the joint page (15 items, 17 with the two
// correlation tasks of sets of equal size).
const std::vector<std::string> &OneSampleTasks();
const std::vector<std::string> &TwoSampleTasks(bool withCorrelation);

// The texts of a set page's fields: alpha, value field 1 (m0 or V0) and value field 2 (the known
// variance).
struct TOneSampleFields {
  std::string Alpha, Value1, Value2;
};

// The texts of the joint page's fields: alpha, V1, V2, and "the variances are assumed equal".
struct TTwoSampleFields {
  std::string Alpha, V1, V2;
  bool AssumeEqual = true;
};

// The refill of a set page's value fields from the sample (the report of any request other than
// a press of "Анализирай"): tasks 14 and 15 put s^2 into value field 1; every other task (-1
// included) puts the mean into value field 1 and s^2 into value field 2. A field whose estimate
// is missing keeps its text.
void RefillOneSampleFields(const TBasicStat &s, int task, TOneSampleFields &fields);
// The joint page's refill: V1 := s1^2 and V2 := s2^2 where defined.
void RefillTwoSampleFields(const TBasicStat &s1, const TBasicStat &s2, TTwoSampleFields &fields);

// The report of one-sample task (0..15; -1 when none is chosen) on the set s.
std::vector<std::string> OneSampleReport(const TBasicStat &s, int task, const TOneSampleFields &fields);

// The pairs of the correlation tasks: the values of two sets read row by row.
struct TPairedValues {
  bool Paired = false; // both sets have the same number of rows
  size_t Rows = 0;     // that number
  TDataVector X, Y;    // the rows where both values are numbers, in order
};
// The pairs of two sets given their values row by row (the rows each set's level filter keeps,
// in order; MissingValue for a cell that is not a number).
TPairedValues PairRows(const std::vector<double> &rows1, const std::vector<double> &rows2);

// The report of two-sample task (0..16; -1 when none is chosen) on the sets s1 and s2. The
// correlation coefficient (task 0, 15 and 16) exists only when the sets pair row by row, and
// takes the pairs whose two values are numbers; when a row lacked one the report says how many
// pairs it used (task 0 then speaks of equal numbers of rows where the sets' counts differ). The
// tasks with known variances (1-3, 10, 11) read them from fields.V1 and fields.V2; those with
// unknown variances (4-6, 12, 13), whose window hides the V fields, use the samples' own
// variances s1^2 and s2^2 at full precision.
std::vector<std::string> TwoSampleReport(const TBasicStat &s1, const TBasicStat &s2, int task,
                                         const TTwoSampleFields &fields, const TPairedValues &pairs);
// The same for sets that hold only numbers: their Data pair by position.
std::vector<std::string> TwoSampleReport(const TBasicStat &s1, const TBasicStat &s2, int task,
                                         const TTwoSampleFields &fields);

// The Pearson coefficient of x and y paired by position; MissingValue when the lengths differ,
// fewer than two pairs, or either set has no spread.
double PairedCorrelation(const TDataVector &x, const TDataVector &y);
