#pragma once
// TOrvexMathsLib: the workbench's own functions of the data window's formulas, plugged into the
// grid's formula engine (TMathLib, MathLib.h). Each data window adds one instance to its engine.
//
// Plain functions (numbers in): CODE(x; xmin; xmax) natural to coded units, DECODE(x; xmin;
// xmax) back, GCODE(x; xmin1; xmax1; xmin2; xmax2) from one range to another, OX_GETRESULT(n)
// element n of the automation result vector, OX_SETRESULT(n; v) stores v there.
//
// Range functions (texts in, read with StrToFloatAny): STN1, STN2, STN3 (Taguchi
// signal-to-noise ratios: nominal, smaller and larger the better), LOSS1, LOSS2, LOSS3 (the
// matching quadratic losses), POWER(x; p), and MODEL("Col"; x1; ...; xN [; units]) - the value of
// the model held in the data window's column with that letter at the point (x1, ..., xN), in
// natural units, or in coded units when the last argument names neither "nat" nor "0".
//
// A call with the wrong number of arguments, an argument that is not a number, or a value that
// cannot be computed sets error code 7 (the cell shows an error); the reason goes to the status
// text where there is one. MODEL shows no message boxes: every failure of the parse, the checks
// or the evaluation is error 7 with its text in the status bar; a MODEL call met while another
// evaluates (the table recalculating under a script model) is error 7 as well. The model is
// evaluated by the optimisation engine (TOptEngine) through a temporary point file in the
// current folder, which is removed on every path. Writes that a script model makes during a
// recalculation are queued by the formula engine and applied after it.

#include "MathLib.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {
class TDataTable;
}

class TOrvexMathsLib : public oxgrid::TMathLib {
public:
  // table: the data window's table whose columns MODEL reads (must outlive the library).
  explicit TOrvexMathsLib(ox::TDataTable &table) : table_(table) {}

  // The status text of the data window (cleared at the start of each call); may be empty.
  std::function<void(const std::string &)> Status;

  bool AcceptsFunction(const std::string &name) override;
  double EvaluateFunction(const std::string &name, const std::vector<double> &params, int &errorCode) override;
  void FunctionHelpText(const std::string &name, std::string &helpText) override;
  bool AcceptsRangeFunction(const std::string &name) override;
  double EvaluateRangeFunction(const std::string &name, const std::vector<std::string> &args, int &errorCode) override;

  // MODEL's work (args as the engine passes them).
  double Model(const std::vector<std::string> &args, int &errorCode);

private:
  void Say(const std::string &text);
  ox::TDataTable &table_;
};
