#pragma once
// The smoothing models of the response-surface window (Kohonen maps and radial-basis surrogate
// models): the model lines handed to the data windows when the user takes a tuned model over
// into the table, and the parameter values of the page controls.
//
// Hand-off lines (ShellHost()->HandOffModel): line 0 is the kind line ("Type = kohonen" or
// "Type = rbf"), which names the new model column; the lines after it are the column's cells.

#include "olib.h"

#include <string>
#include <vector>

namespace ox::surface {

// "Type = kohonen", "nvars = ", "smooth = ", "neighbours = ", "datain = ", "response = ",
// "coded = " (numbers in the general format).
std::vector<std::string> KohonenHandoffLines(const Tinput_structure &model);
// "Type = " and the type as stored, "nvars = ", "datain = ", "response = ", "rbf_lambda = ",
// "rbf_sigma = " and "rbf_units = range" for the kernels with a shape parameter (a width in units
// of the inputs' ranges, as the window fits it), then per variable i "lvar"i"=",
// "var"i"=", "uvar"i"=", "varname"i"=" as the model holds them.
std::vector<std::string> RbfHandoffLines(const Tinput_structure &model);

// Page values: smoothing = bar position / 15, log10 lambda and sigma = position / 1000.
inline double SmoothFromBar(int position) { return position / 15.0; }
inline double RbfValueFromBar(int position) { return position / 1000.0; }

} // namespace ox::surface
