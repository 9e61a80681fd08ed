#include "smoothing.h"

#include "SysUtils.h"
#include "modeltextlines.h"
#include "rbf.h"
#include "surfacemodel.h"

#include <cmath>

namespace ox::surface {

const char *const kPageSettingNote =
    "Прозорецът използва настройките от тази страница, а не записаните в колоната на модела";

std::vector<std::string> KohonenHandoffLines(const Tinput_structure &m) {
  std::vector<std::string> lines = ModelTextLines("Type = kohonen", m,
                                                  {"smooth = " + ModelNumberText(m.Smooth),
                                                   "neighbours = " + std::to_string(m.Neighbours),
                                                   "datain = " + m.DataInText, "response = " + m.ResponseText});
  lines.insert(lines.begin(), "Type = kohonen");
  return lines;
}

std::vector<std::string> RbfHandoffLines(const Tinput_structure &m) {
  std::vector<std::string> kind{"datain = " + m.DataInText, "response = " + m.ResponseText,
                                "rbf_lambda = " + ModelNumberText(m.RbfLambda)};
  if (RbfKernelHasSigma(RbfKernel(m.ModelType))) kind.push_back("rbf_sigma = " + ModelNumberText(m.RbfSigma));
  // The distances of a model in the data's own units, whatever its kernel: a column without the
  // line measures them in units of the inputs' ranges.
  if (!m.RbfRangeUnits) kind.push_back("rbf_units = data");
  std::vector<std::string> lines = ModelTextLines("Type = " + m.ModelType, m, kind);
  lines.insert(lines.begin(), "Type = rbf");
  return lines;
}

bool IsRbfModel(const Tinput_structure &m) { return LowerCaseText(m.ModelType).find("rbf") != std::string::npos; }
bool IsKohonenModel(const Tinput_structure &m) { return LowerCaseText(m.ModelType).find("kohonen") != std::string::npos; }

TSmoothingSetting SmoothingSettingOf(const Tinput_structure &m) {
  return {m.ModelType, m.Smooth, m.Neighbours, m.RbfSigma, m.RbfLambda, m.RbfRangeUnits};
}

void ApplySmoothingSetting(const TSmoothingSetting &s, Tinput_structure &m) {
  m.ModelType = s.Type;
  m.Smooth = s.Smooth;
  m.Neighbours = s.Neighbours;
  m.RbfSigma = s.Sigma;
  m.RbfLambda = s.Lambda;
  m.RbfRangeUnits = s.RangeUnits;
  if (IsRbfModel(m)) {
    m.FitMatrix.reset();
    m.RbfAux.reset();
    m.RbfPrepared.reset();
  }
}

void TPageSetting::Keep(const Tinput_structure &m) {
  setting_ = SmoothingSettingOf(m);
  columnLines_ = m.SettingLines;
}

TPageSetting::TFollow TPageSetting::Follow(Tinput_structure &m) {
  if (!setting_) return TFollow::None;
  if (m.SettingLines != columnLines_) {
    setting_.reset();
    return TFollow::ColumnEdited;
  }
  ApplySmoothingSetting(*setting_, m);
  return TFollow::Kept;
}

double RefitRbfModel(Tinput_structure &m, const TRbfFitRoutine &fit, bool crossValidate) {
  const TRbfKernel kernel = RbfKernelOf(m.ModelType);
  if (!fit && (IsMissing(m.RbfLambda) || (RbfKernelUsesSigma(kernel) && IsMissing(m.RbfSigma)))) {
    // Without the window's fit routine nothing is searched: a model without its parameters has no
    // weights (it predicts nothing) until they are set.
    m.FitMatrix.reset();
    m.RbfPrepared.reset();
    return MissingValue;
  }
  if (fit)
    fit(m, RbfKernel(m.ModelType));
  else
    FitRbfModel(m);
  // A search leaves the error of the setting it chose, a failed fit the error it returned; a fit
  // that searched nothing solved the weights alone, and the cross-validation gives the error.
  if (!IsMissing(m.RbfError)) return m.RbfError;
  if (!crossValidate || !m.FitMatrix) return MissingValue;
  const double e = RbfModelCrossValidationError(m);
  if (!IsMissing(e)) m.RbfError = e;
  return e;
}

bool BarPosition(double value, double scale, int floor, int &position, int &minimum, int &maximum) {
  const double p = value * scale;
  if (IsMissing(value) || !std::isfinite(p) || std::fabs(p) > 2e9) return false;
  const int q = static_cast<int>(std::lround(p));
  position = std::max(q, floor);
  minimum = std::max(std::min(minimum, position), floor);
  maximum = std::max(maximum, position);
  return true;
}

} // namespace ox::surface
