#pragma once
// The text of the regression report: a pure function of a run's results and the settings.

#include <string>
#include <vector>

#include "RegrEngine.h"

// The term label of a table row: the coefficient name without its "b", every "," removed, then
// one blank ("b0" gives "0 ", b1,2 gives "12 ").
std::string TermLabel(const std::string &name);

// One row of the table of predicted values and residuals: the number, the flags (X, R) and six
// numbers, as FormatWithFallbackOf("%4d%4s%9.4f %10.4f %10.4f %10.4f %10.4f %10.4f") writes it
// (fixed point where that fits its width and keeps four significant digits, else the fallback's
// text), except that y and its prediction take the decimals that tell them apart where their
// fields' texts would hide the difference (1000000.059 and 1000000.043, not 1000000.1 and
// 1000000.04); such texts may be wider than their fields and are kept a blank apart.
std::string ObservationRowText(int number, const RegrObsRow &o);

// The report lines of a run, in order. Numbers go through vcl::Format and the process-wide
// decimal separator. The automatic selection appends its own log after these lines.
std::vector<std::string> RegressionReport(const RegrRunResult &r, const RegrSettings &settings);
