#pragma once
// TMathLib: the plug-in interface of formula function libraries.
//
// A library is registered with FormulaEngine::AddLibrary (the engine does not own it) and is
// asked before the built-in functions. Names arrive in upper case; a library should compare
// them without regard to case.
//
// Two kinds of functions:
// - plain functions get the evaluated arguments as numbers (the cells of a range argument
//   contribute their numbers) and return a double;
// - range functions get the arguments as texts: a cell range gives the texts of its cells row
//   by row (a formula cell its computed value), any other argument its value as text: a text
//   unchanged, a number written with "%g", and the number 0 as a text of one NUL character.
// Either may set errorCode (set to 0 before the call) to a non-zero value; the cell then shows
// the error value "#VALUE!". A result that is not a finite number shows "#NUM!".
// During a recalculation a library may read any cell of the grid; writes it wants to make go
// through FormulaEngine::SetCellText, which applies them once the recalculation has finished.

#include <string>
#include <vector>

namespace oxgrid {

class TMathLib {
public:
  virtual ~TMathLib() = default;
  // True for the names of the plain functions the library evaluates.
  virtual bool AcceptsFunction(const std::string &name) { return (void)name, false; }
  virtual double EvaluateFunction(const std::string &name, const std::vector<double> &params, int &errorCode) {
    (void)name, (void)params;
    errorCode = 0;
    return 0;
  }
  // Sets the help text the function chooser shows; leaves it unchanged for unknown names.
  virtual void FunctionHelpText(const std::string &name, std::string &helpText) { (void)name, (void)helpText; }
  // True for the names of the range functions the library evaluates.
  virtual bool AcceptsRangeFunction(const std::string &name) { return (void)name, false; }
  virtual double EvaluateRangeFunction(const std::string &name, const std::vector<std::string> &args,
                                       int &errorCode) {
    (void)name, (void)args;
    errorCode = 0;
    return 0;
  }
};

} // namespace oxgrid
