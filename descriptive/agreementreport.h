#pragma once
// Attribute agreement without the window: several appraisers rate the same subjects in one or
// more trials, optionally against a standard; the report gives per appraiser the share of
// subjects rated alike in all trials and like the standard with Fleiss' kappa per category, then
// the same for all appraisers together. Kappa comes from ComputeFleissKappa (moments.h).
//
// Layout: every appraiser column holds n = r m ratings trial after trial (the rating of subject
// s in trial t in row (t - 1) m + s, rows from 1); the standard holds one rating per subject in
// rows 1..m. Ratings are texts compared exactly; a missing rating (a shorter column) is the empty
// text and counts in no category.

#include "GridData.h"

#include <string>
#include <vector>

struct TAgreementData {
  std::vector<std::string> AppraiserNames;
  std::vector<std::vector<std::string>> Ratings;  // per appraiser, rows 1.. at index 0..
  bool HasStandard = false;
  std::string StandardName;
  std::vector<std::string> Standard;              // rows 1.. at index 0..
};

// Rows of a column of the analysis grid: from row 1 down to the first cell that is empty or a
// single blank.
int AgreementRows(const oxgrid::GridData &grid, int column);

// The appraiser columns and the standard column (0 for none) read from the grid: each appraiser
// column as far as the first appraiser's rows, the standard as far as its own rows.
TAgreementData ReadAgreementData(const oxgrid::GridData &grid, const std::vector<int> &appraisers, int standard);

// The numbers of trials offered for rowCount rows: every divisor of rowCount, ascending.
std::vector<int> TrialChoices(int rowCount);

// The settings: alpha (0 < alpha < 1) and the number of trials (a divisor of rowCount). The
// first failing check gives its message and changes nothing; an empty text means accepted.
std::string ReadAgreementSettings(const std::string &alphaText, const std::string &trialsText, int rowCount,
                                  double &alpha, int &trials);

// The report for `trials` trials of rowCount / trials subjects.
std::vector<std::string> AgreementReport(const TAgreementData &data, int rowCount, int trials, double alpha);
