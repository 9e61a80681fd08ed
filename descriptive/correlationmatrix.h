#pragma once
// The correlation matrix of several columns without the window: the rows read from the analysis
// grid with the level filter and the missing-value rule, Pearson's r of every pair with the
// probability that it is not significant and its confidence interval by Fisher's z, and the text
// report with the basic statistics of every column.

#include "basicstat.h"
#include "levelfilter.h"

#include <string>
#include <vector>

// Pearson's r of two columns with its two-sided p-value and confidence limits; each field is
// MissingValue where it is not defined.
struct TCorrelationPair {
  double R = MissingValue;      // defined when both columns vary
  double P = MissingValue;      // 2 P(T > |t|), t = r sqrt(n - 2)/sqrt(1 - r^2), n - 2 degrees of freedom
  double Lower = MissingValue;  // tanh(w -+ z/sqrt(n - 3)), w = atanh r, z the normal quantile of
  double Upper = MissingValue;  // 1 - alpha/2; defined for n > 3 and |r| < 1
};

// r of x and y (equal lengths n), computed from their deviations from the means mx and my, with
// P and the limits for the significance level alpha (0 < alpha < 1). |r| within 1e-14 of 1 counts
// as exactly 1: P and the limits are then undefined (the ratio t and atanh r are infinite).
TCorrelationPair CorrelatePair(const double *x, const double *y, size_t n, double mx, double my, double alpha);

// The data columns' values: rows 1..rows of the grid that pass chart 1 of the filter and whose
// cells in every data column are numbers (a row with a missing value in any column goes from
// every column, so the columns keep equal lengths), with each column's basic statistics and
// its name (descriptor field 1). droppedRows, when given, gets the number of rows that pass the
// filter and were left out for a missing value.
TVectorBasicStat ExtractCorrelationData(const oxgrid::GridData &grid, const std::vector<int> &dataColumns, int rows,
                                        const TStrataRows &filter, int *droppedRows = nullptr);

// The report: the upper triangle of the matrix (five lines per variable but the last: the
// names, r, P and the two limits, each value "%20.5g" or "x" where undefined), then the basic
// statistics of every variable. An alpha that is missing or outside (0, 1) is taken as 0.05.
std::vector<std::string> CorrelationReport(const TVectorBasicStat &variables, double alpha);
