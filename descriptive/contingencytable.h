#pragma once
// The chi-square test and the proportions without the window: the table of counts built from the
// chosen columns of the analysis grid, the checks of the settings, and the text report - observed
// and expected counts, the chi-square components and test, and for a table of one row the
// individual intervals and z tests of the proportions and of the differences of every pair.
//
// Shapes of the input: A - one attribute column, no data column (one row, a column per level in
// order of first occurrence, each cell the number of rows with that level); B - two attribute
// columns (a row per level of the first and a column per level of the second); C - one or more
// data columns of counts, at most one attribute column whose cells label the rows.

#include "oxmat.h"

#include "GridData.h"

#include <string>
#include <vector>

struct TContingencyTable {
  std::vector<std::string> ColumnHeaders;  // levels (A), levels of the second attribute (B), data column names (C)
  std::vector<std::string> RowLabels;      // levels of the first attribute (B), attribute cells (C); empty otherwise
  TDataMatrix Observed;                    // [row][column]
  int RowCount = 0;                        // grid rows read
  // Not empty when the table was refused (a count that is not a number or is negative in shape C,
  // or no count above 0).
  std::string Error;
};

// Rows of a column of the analysis grid: from row 1 down to the first cell that is empty or a
// single blank.
int ContingencyRows(const oxgrid::GridData &grid, int column);

// Builds the table of the shape the lists give (attributes: 0, 1 or 2 columns; data: 0 or more).
TContingencyTable BuildContingencyTable(const oxgrid::GridData &grid, const std::vector<int> &attributes,
                                        const std::vector<int> &data);

struct TContingencySettings {
  std::vector<double> SampleSizes;  // one per table column; all the grand total at start
  double Alpha = 0.05, P0 = 0, D0 = 0;
  std::string AlphaText = "0.05";   // the alpha field's text, quoted in the conclusions
};

// The settings of a new window: every sample size the grand total, P0 = 1/(columns) (0.5 for a
// table of one column), D0 = 0.
TContingencySettings DefaultContingencySettings(const TContingencyTable &table);

// The texts of the settings panel, read into settings. Every sample size (rounded, halves to
// even) must be a number of at least 1 and, in a table of one row, not below its count; then
// 0 < alpha < 1, 0 < p0 < 1, |d0| < 1, in this order. The first failing field gives its message
// (the return value) and leaves that field and the ones after it unchanged; sample sizes change
// only all together. An empty text: every field accepted.
std::string ReadContingencySettings(const TContingencyTable &table, const std::vector<std::string> &sampleSizes,
                                    const std::string &alpha, const std::string &p0, const std::string &d0,
                                    TContingencySettings &settings);

// Chi-square statistic, degrees of freedom and upper-tail probability of the table (the one-row
// form compares each count with its sample size times P0); MissingValue when an expected count is
// 0 (a row or column of zeros).
struct TChiSquareResult {
  TDataMatrix Expected, Components;
  double ChiSquare = MissingValue, P = MissingValue;
  int Df = 1;
};
TChiSquareResult ContingencyChiSquare(const TContingencyTable &table, const TContingencySettings &settings);

// The whole report.
std::vector<std::string> ContingencyReport(const TContingencyTable &table, const TContingencySettings &settings);
