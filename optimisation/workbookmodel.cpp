#include "workbookmodel.h"

std::string ConvertA1ToR1C1(const std::string &reference) { return reference; }
TDataVector EvaluateExcelModel(TOptEngine &, const Tinput_structure &, const TDataVector &, bool &abort) {
  abort = true;
  return {};
}
double EvaluateWorkbookKind(TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &, const TDataVector &,
                            const TDataVector &) {
  return MissingValue;
}
