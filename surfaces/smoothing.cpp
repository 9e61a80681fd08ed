#include "smoothing.h"

#include "SysUtils.h"
#include "surfacemodel.h"

namespace ox::surface {

namespace {

std::string ExactNum(double x) { return FloatToStrExact(x); }

} // namespace

std::vector<std::string> KohonenHandoffLines(const Tinput_structure &m) {
  return {"Type = kohonen",
          "Type = kohonen",
          "nvars = " + std::to_string(m.NVars),
          "smooth = " + ExactNum(m.Smooth),
          "neighbours = " + std::to_string(m.Neighbours),
          "datain = " + m.DataInText,
          "response = " + m.ResponseText,
          "coded = " + m.Coded};
}

std::vector<std::string> RbfHandoffLines(const Tinput_structure &m) {
  std::vector<std::string> lines{"Type = rbf",
                                 "Type = " + m.ModelType,
                                 "nvars = " + std::to_string(m.NVars),
                                 "datain = " + m.DataInText,
                                 "response = " + m.ResponseText,
                                 "minmax = " + std::string(m.Minimise ? "-1" : "1"),
                                 "rbf_lambda = " + ExactNum(m.RbfLambda)};
  if (RbfKernelHasSigma(RbfKernel(m.ModelType))) lines.push_back("rbf_sigma = " + ExactNum(m.RbfSigma));
  // The distances of a model in the data's own units, whatever its kernel: a column without the
  // line measures them in units of the inputs' ranges.
  if (!m.RbfRangeUnits) lines.push_back("rbf_units = data");
  for (int i = 1; i <= m.NVars; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("lvar" + n + "=" + ExactNum(ValueOrMissing(m.LVars, i)));
    lines.push_back("var" + n + "=" + ExactNum(ValueOrMissing(m.Vars, i)));
    lines.push_back("uvar" + n + "=" + ExactNum(ValueOrMissing(m.UVars, i)));
    lines.push_back("varname" + n + "=" + (i < static_cast<int>(m.VarNames.size()) ? m.VarNames[i] : std::string()));
  }
  return lines;
}

TRbfPageSetting RbfPageSettingOf(const Tinput_structure &m) {
  return {m.ModelType, m.RbfSigma, m.RbfLambda, m.RbfRangeUnits};
}

void ApplyRbfPageSetting(const TRbfPageSetting &s, Tinput_structure &m) {
  m.ModelType = s.Type;
  m.RbfSigma = s.Sigma;
  m.RbfLambda = s.Lambda;
  m.RbfRangeUnits = s.RangeUnits;
  m.FitMatrix.reset();
  m.RbfAux.reset();
  m.RbfPrepared.reset();
}

} // namespace ox::surface
