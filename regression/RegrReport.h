#pragma once
// The text of the regression report: a pure function of a run's results and the settings.

#include <string>
#include <vector>

#include "RegrEngine.h"

// The term label of a table row: the coefficient name without its "b", every "," removed, then
// one blank ("b0" gives "0 ", b1,2 gives "12 ").
std::string TermLabel(const std::string &name);

// The report lines of a run, in order. Numbers go through vcl::Format and the process-wide
// decimal separator. The automatic selection appends its own log after these lines.
std::vector<std::string> RegressionReport(const RegrRunResult &r, const RegrSettings &settings);
