/*
 * Checks and prepares a model before it is plotted, and produces the texts shown about it.
 * SplitVariables sorts the variables by their mixture flag, and the three Check functions judge
 * that split, returning an empty text when the plot is possible and the message to show otherwise.
 * MakeTriModel instead changes the model, filling in flags and a mixture total and reporting what
 * it did. Variables are numbered from 1, so their arrays need one element more than there are
 * variables. The edit functions write to their targets only after the input has been accepted.
 */
#include "surfacemodel.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>
#include <cmath>

namespace ox::surface {

namespace {

std::string Num(double x) { return vcl::FloatToStr(x); }

// An index past the end gives an empty text, so a list shorter than the number of variables can
// still be described.
std::string TextAt(const TStringsVector &v, size_t i) { return i < v.size() ? v[i] : std::string(); }

bool Contains(const std::string &s, const char *part) { return s.find(part) != std::string::npos; }

} // namespace

// Flags {0, 1, 0, 1} with nvars = 3 give mixture variables 1 and 3 and independent variable 2.
// Entry i of MixtureNominals belongs to entry i of MixtureVars, so the two must grow together.
TVarSplit SplitVariables(Tinput_structure &model, int nvars, const TDataVector &nominal) {
  TVarSplit split;
  // Lengthens the model's own flags so that index nvars can be read; the added zeros count as
  // independent variables.
  if (model.MixtureFlags.size() < static_cast<size_t>(nvars) + 1) model.MixtureFlags.resize(nvars + 1, 0.0);
  for (int k = 1; k <= nvars; ++k) {
    if (model.MixtureFlags[k] != 1) {
      split.IndependentVars.push_back(k);
    } else {
      split.MixtureVars.push_back(k);
      split.MixtureNominals.push_back(ValueOrMissing(nominal, k));
    }
  }
  return split;
}

std::string Check2dModel(const TVarSplit &split) {
  return split.IndependentVars.size() >= 2 ? "" : "Моделът трябва да има поне 2 линейно независими променливи";
}

std::string Check3dModel(const TVarSplit &split, const Tinput_structure &model, bool detailed) {
  if (split.IndependentVars.size() < 2)
    return "За този тип графики е необходим модел с поне 2 линейно независими променливи";
  // Without detailed the discrete levels are not looked at; with it, one variable with levels is
  // enough to refuse the plot.
  if (detailed)
    for (const TDataVector &levels : model.DiscreteLevels)
      if (!levels.empty())
        return "Тримерните диаграми работят само за модели с непрекъснати променливи. \n"
               "Изтрийте dvars от описанието на модела и опитайте отново";
  return "";
}

std::string CheckTriModel(const TVarSplit &split, const Tinput_structure &model) {
  if (split.MixtureVars.size() < 3) return "Моделът трябва да има поне 3 линейно зависими променливи";
  if (IsMissing(model.Mixture)) return "Не е зададена mixture";
  return "";
}

// Changes the flags and the mixture total in the model itself; an empty result means that both
// values were kept.
std::vector<std::string> MakeTriModel(Tinput_structure &model) {
  std::vector<std::string> messages;
  const int n = std::max(model.NVars, 0);
  if (model.MixtureFlags.size() < static_cast<size_t>(n) + 1) model.MixtureFlags.resize(n + 1, 0.0);
  auto sums = [&](double &sl, double &su, double &top) {
    sl = su = 0;
    // Starts far below ordinary bounds so that the first flagged upper bound replaces it.
    top = -1e34;
    for (int k = 1; k <= n; ++k) {
      if (model.MixtureFlags[k] != 1) continue;
      sl += ValueOrMissing(model.LVars, k);
      su += ValueOrMissing(model.UVars, k);
      top = std::max(top, ValueOrMissing(model.UVars, k));
    }
  };
  double sl = 0, su = 0, top = 0;
  sums(sl, su, top);
  // Both sums are zero when no variable is flagged, and that is taken as the sign that none was
  // named. Flagged variables whose bounds are all zero lead here too.
  if (std::abs(sl) + std::abs(su) == 0) {
    messages.push_back("Тъй като не са указани кои променливи са смесеви, се предполага, че всичките са\n"
                       "Смесеви променливи могат да се укажат например така: mixvars = 1;2;3");
    for (int k = 1; k <= n; ++k) model.MixtureFlags[k] = 1;
  }
  // Summed again because the flags may just have been set, and the total below has to be judged by
  // the new bounds.
  sums(sl, su, top);
  if (IsMissing(model.Mixture)) {
    // The total must lie above the sum of the lower bounds and at most at the sum of the upper
    // ones; otherwise the largest upper bound takes its place. Three variables from 0 to 1 give sl
    // = 0, su = 3, top = 1: a total of 1 stays, while 5 or a missing one becomes 1.
    model.Mixture = top;
    messages.push_back("Задава се mixture = " + vcl::Format("%8.5g", top));
  } else if (!(sl < model.Mixture && model.Mixture <= su)) {
    model.Mixture = top;
    messages.push_back("Зададената стойност на mixture не е подходяща за долните и горните граници на смесевите "
                       "променливи\nПроменя се mixture = " +
                       vcl::Format("%8.5g", top));
  }
  return messages;
}

// Lowers the case and cuts from the tail onwards, so "RBF_Gaussian_EI" becomes "rbf_gaussian".
std::string RbfKernel(const std::string &type) {
  std::string kernel = LowerCaseText(type);
  for (const char *tail : {"_ei", "_mse"}) {
    const size_t at = kernel.find(tail);
    if (at != std::string::npos) kernel.resize(at);
  }
  return kernel;
}

bool RbfKernelHasSigma(const std::string &kernel) {
  // An empty text is found at position 0 of any string, so it is ruled out first. The search is
  // case-sensitive and expects the lower-case name that RbfKernel returns.
  return !kernel.empty() &&
         std::string("rbf_gaussian, rbf_multiquadratic, rbf_invmultiquadratic").find(kernel) != std::string::npos;
}

// Regression needs the exact type name, while the later kinds match a part of it. Their blocks
// assign lines afresh, so the last matching kind replaces what was gathered before.
std::vector<std::string> ModelDescription(const Tinput_structure &m) {
  std::vector<std::string> lines;
  const std::string type = LowerCaseText(m.ModelType);
  const int n = std::max(m.NVars, 0);
  if (type == "regression") {
    lines.push_back("Модел :");
    for (size_t k = 1; k < m.Terms.size(); ++k) {
      std::string name = "b";
      bool any = false;
      // The coefficient's name joins the non-zero entries 1 to 6 of the term: entries 1, 2, 0 give
      // "b12", and a term of zeros gives "b0".
      for (size_t p = 1; p < m.Terms[k].size() && p <= 6; ++p)
        if (m.Terms[k][p] != 0) {
          name += std::to_string(m.Terms[k][p]);
          any = true;
        }
      if (!any) name += "0";
      lines.push_back(name + " = " + Num(ValueOrMissing(m.Coefficients, k)));
    }
  }
  if (Contains(type, "variance") || Contains(type, "stdev") || Contains(type, "mean")) {
    lines = {"Име : " + m.ModelName, "Tип: " + m.ModelType, "Стат.тип: " + m.StatStdevType};
    if (Contains(LowerCaseText(m.StatStdevType), "simulation"))
      for (int i = 1; i <= n; ++i) lines.push_back("Разп." + std::to_string(i) + ": " + TextAt(m.StatDistribution, i));
    // Percentages are listed just for variables whose standard deviation is 0; the deviations
    // themselves follow for every variable.
    for (int i = 1; i <= n; ++i)
      if (ValueOrMissing(m.StatStdev, i) == 0)
        lines.push_back("Процент" + std::to_string(i) + ": " + Num(ValueOrMissing(m.StatPercentage, i)));
    for (int i = 1; i <= n; ++i) lines.push_back("StDev" + std::to_string(i) + ": " + Num(ValueOrMissing(m.StatStdev, i)));
    lines.push_back("Size: " + std::to_string(m.StatSize));
  }
  if (Contains(type, "kohonen")) {
    lines = {"Модел : " + m.ModelName, "Tип: " + m.ModelType, "Брой променливи: " + std::to_string(m.NVars),
             "Осредняване: " + Num(m.Smooth), "Съседни наблюдения: " + std::to_string(m.Neighbours)};
  }
  if (Contains(type, "rbf")) {
    lines = {"Модел : " + m.ModelName, "Tип: " + m.ModelType, "Брой променливи: " + std::to_string(m.NVars),
             "Lambda: " + Num(m.RbfLambda)};
    if (RbfKernelHasSigma(RbfKernel(m.ModelType))) lines.push_back("Сигма: " + Num(m.RbfSigma));
    if (!m.RbfRangeUnits) lines.push_back("Разстояния: в единиците на данните");
  }
  return lines;
}

// Both texts are parsed into locals first, so a refusal leaves lower and upper as they were, even
// when one of the two was readable. Equal limits are refused as well.
TLimitEdit EditLimits(const std::string &lowerText, const std::string &upperText, double &lower, double &upper) {
  TLimitEdit r;
  const double lo = static_cast<double>(StrToFloatAny(lowerText));
  const double hi = static_cast<double>(StrToFloatAny(upperText));
  if (IsMissing(lo) || IsMissing(hi)) {
    r.Message = "Неподходяща стойност";
    return r;
  }
  if (lo >= hi) {
    r.Message = "Долната граница трябва да е по-малка от горната";
    return r;
  }
  lower = lo;
  upper = hi;
  r.Accepted = true;
  return r;
}

// The value is not compared with the variable's limits; a caller that needs it inside them has to
// check that itself.
TLimitEdit EditNominal(const std::string &text, double &nominal) {
  TLimitEdit r;
  const double x = static_cast<double>(StrToFloatAny(text));
  if (IsMissing(x)) {
    r.Message = "Неподходяща стойност";
    return r;
  }
  nominal = x;
  r.Accepted = true;
  return r;
}

} // namespace ox::surface
