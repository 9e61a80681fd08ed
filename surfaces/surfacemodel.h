#pragma once
// What the response-surface window knows of its plotted function, without widgets: which
// variables are mixture components, the checks that a model suits a contour map, a surface or a
// mixture triangle, the repair that makes a model usable for a triangle, the description lines
// of the model, and the limit edits of a variable.
//
// Variable numbers are 1-based throughout; lists of variable numbers are ascending.

#include "olib.h"

#include <string>
#include <vector>

namespace ox::surface {

// The variables of the plotted function split by their mixture flag (exactly 1: a component).
struct TVarSplit {
  std::vector<int> IndependentVars;  // flag other than 1
  std::vector<int> MixtureVars;      // flag 1
  TDataVector MixtureNominals;       // nominal value of each entry of MixtureVars
};

// Extends the model's mixture flags with zeros to nvars + 1 entries and splits the variables;
// nominal values from nominal (index = variable number).
TVarSplit SplitVariables(Tinput_structure &model, int nvars, const TDataVector &nominal);

// The checks: "" when the model passes, else the message for the user.
std::string Check2dModel(const TVarSplit &split);
// detailed: also refuse discrete variables (the quiet check counts variables only).
std::string Check3dModel(const TVarSplit &split, const Tinput_structure &model, bool detailed);
std::string CheckTriModel(const TVarSplit &split, const Tinput_structure &model);

// Makes the model usable for a triangle: flags every variable as a component when none is, and
// sets an unsuitable or missing mixture total to the largest upper bound of the components.
// Returns the messages to show, in order.
std::vector<std::string> MakeTriModel(Tinput_structure &model);

// The lines of the model description by the model's type (regression terms, statistics
// options, Kohonen and radial-basis parameters).
std::vector<std::string> ModelDescription(const Tinput_structure &model);

// The radial-basis kernel of a type: lower-cased, cut before "_ei" or "_mse".
std::string RbfKernel(const std::string &type);
// True for the kernels with a shape parameter (gaussian, multiquadratic, inverse multiquadratic).
bool RbfKernelHasSigma(const std::string &kernel);

// Edits of one variable's limits. The lower and upper fields are checked together: both must be
// numbers and lower below upper; a nominal value must be a number. On refusal the message is
// set and nothing changes.
struct TLimitEdit {
  bool Accepted = false;
  std::string Message;
};
TLimitEdit EditLimits(const std::string &lowerText, const std::string &upperText, double &lower, double &upper);
TLimitEdit EditNominal(const std::string &text, double &nominal);

} // namespace ox::surface
