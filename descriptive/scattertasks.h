#pragma once
// The statistics tasks of the scatter window's "Информация" page without the window: basic
// information about the simple linear regression of Y on X, a confidence interval and a test of
// significance for r, confidence intervals for the slope b1 and the intercept b0, and tests of a
// hypothesised value of b1 or b0. They work on every pair the window keeps, not only on the
// pairs inside the plotted range.
//
// A quantity that is not defined - r without spread in X or Y, t for |r| = 1, the interval of r
// for n = 3 or |r| = 1, anything of the line when all X are equal, a t of a perfect fit - is
// written "неопределено" instead of a number.

#include <string>
#include <vector>

// The task names of the task list, index 0..6.
const std::vector<std::string> &ScatterTaskNames();

// The report of task (0..6; -1 for none chosen) over the pairs, with the texts of the alpha and
// value fields (the value is quoted in the hypotheses as typed).
std::vector<std::string> ScatterTaskReport(int task, const std::vector<double> &x, const std::vector<double> &y,
                                           const std::string &xName, const std::string &yName,
                                           const std::string &alphaText, const std::string &valueText);
