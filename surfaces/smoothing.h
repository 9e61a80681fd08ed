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
// "Type = " and the type as stored, "nvars = ", "datain = ", "response = ", "minmax = " (-1
// minimise, 1 maximise: the expected improvement of the "_ei" kinds depends on it),
// "rbf_lambda = ", "rbf_sigma = " for the kernels with a shape parameter, "rbf_units = data" when
// the model measures its distances in the data's own units (without it they are in units of each
// input's range, and so is the width), then per variable i "lvar"i"=", "var"i"=", "uvar"i"=",
// "varname"i"=" as the model holds them. The column reads back as the model the window holds.
std::vector<std::string> RbfHandoffLines(const Tinput_structure &model);

// What the RBF page has made of a radial-basis model: its type (kernel), width, log10 ridge and
// the units of its distances. The window keeps it so that a model read again from its column
// (after a table edit) is fitted with the setting the page shows, on the data as they are now.
struct TRbfPageSetting {
  std::string Type;
  double Sigma = MissingValue, Lambda = MissingValue;
  bool RangeUnits = true;
};
TRbfPageSetting RbfPageSettingOf(const Tinput_structure &model);
// The setting written into model (its fit is dropped: the caller fits it again).
void ApplyRbfPageSetting(const TRbfPageSetting &setting, Tinput_structure &model);

// Page values: smoothing = bar position / 15, log10 lambda and sigma = position / 1000.
inline double SmoothFromBar(int position) { return position / 15.0; }
inline double RbfValueFromBar(int position) { return position / 1000.0; }

} // namespace ox::surface
