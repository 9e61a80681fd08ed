#include "optsetup.h"

#include "SysUtils.h"
#include "outil.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace optwin {

namespace {

std::string Lower(const std::string &s) { return vcl::LowerCase(s); }

bool Contains(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

std::string G(double v) { return vcl::FloatToStr(v); }

// Levels joined for reading: by "," , or by ";" where "," is the decimal separator ("0,5;1,5",
// where "0,5,1,5" could not be read).
std::string LevelList(const TDataVector &levels, std::string (*text)(double)) {
  const char *between = vcl::DecimalSeparator() == ',' ? ";" : ",";
  std::string list;
  for (size_t j = 0; j < levels.size(); ++j) list += (j ? between : "") + text(levels[j]);
  return list;
}

bool IsMixtureModel(const Tinput_structure &m) { return !IsMissing(m.Mixture); }

int Count(const TDataMatrix &levels, int n, bool discrete) {
  int c = 0;
  for (int i = 0; i < n; ++i) {
    const bool d = i < static_cast<int>(levels.size()) && !levels[i].empty();
    if (d == discrete) ++c;
  }
  return c;
}

void RemoveEntries(std::vector<std::string> &list, const std::vector<std::string> &codes) {
  for (const std::string &code : codes) {
    const std::string entry = FindListItemContaining(list, code);
    if (!entry.empty()) list.erase(std::find(list.begin(), list.end(), entry));
  }
}

int IndexOf(const std::vector<std::string> &list, const std::string &entry) {
  const auto it = std::find(list.begin(), list.end(), entry);
  return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

}  // namespace

const std::vector<std::string> &MethodEntries() {
  static const std::vector<std::string> entries = {
      "Случайно търсене (RND)", "Случайно с нарастваща плътност (RANDEN)", "Случайно направление (RANDDIR)",
      "Сканиране (SCAN)", "Генетичен алгоритъм (GA)", "Градиентен алгоритъм (GRAD)",
      "Най-стръмното спускане (STEEP)", "DavidonFletcherPowell(DAFLPO)", "Simplex Nedler-Mead (SIMPLEX)",
      "Hooke and Jeeves (HOOKEJEEVES)", "Потребителски данни (USERFILE)"};
  return entries;
}

int MethodNumberOfEntry(const std::string &entry) {
  for (int m = 1; m <= 12; ++m)
    if (Contains(entry, "(" + MethodCodeOf(m) + ")")) return m;
  return 0;
}

std::string FindListItemContaining(const std::vector<std::string> &list, const std::string &code) {
  if (code.empty()) return {};
  for (const std::string &s : list)
    if (Contains(s, "(" + code + ")")) return s;
  return {};
}

void GetMethodName(TOptStruct &job, const std::vector<std::string> &list) {
  job.MethodCode = MethodCodeOf(job.omethd);
  job.MethodCaption = FindListItemContaining(list, job.MethodCode);
}

int GaBudget(int popsize, int generations) {
  const long long b = static_cast<long long>(popsize) * generations;
  return static_cast<int>(std::clamp<long long>(b, INT_MIN, INT_MAX));
}

double GridStep(int levels, double l, double u) {
  if (levels <= 0) return -1;
  if (levels == 1) return (u - l) * 1.5;
  return std::fabs(u - l) / (levels - 1);
}

std::vector<std::string> ModelDisplayLines(const Tinput_structure &m) {
  std::vector<std::string> out;
  const std::string kind = Lower(m.ModelType);
  const bool stat = Contains(kind, "variance") || Contains(kind, "stdev") || Contains(kind, "mean");
  if (stat) {
    out.push_back("Име: " + m.ModelName);
    out.push_back("Tип: " + m.ModelType);
    out.push_back("Стат.тип: " + m.StatStdevType);
    const int n = std::max(m.NVars, 0);
    auto at = [](const auto &v, int i) { return i < static_cast<int>(v.size()) ? v[i] : decltype(v[0]){}; };
    if (Contains(Lower(m.StatStdevType), "simulation"))
      for (int i = 1; i <= n; ++i) out.push_back("Разпределение" + std::to_string(i) + ": " + at(m.StatDistribution, i));
    for (int i = 1; i <= n; ++i)
      if (at(m.StatStdev, i) == 0) out.push_back("Процент" + std::to_string(i) + ": " + G(at(m.StatPercentage, i)));
    for (int i = 1; i <= n; ++i) out.push_back("StDev" + std::to_string(i) + ": " + G(at(m.StatStdev, i)));
    out.push_back("Size: " + std::to_string(m.StatSize));
    return out;
  }
  if (m.ModelType == "Regression") {
    out.push_back("Модел :");
    for (size_t r = 1; r < m.Terms.size(); ++r) {
      std::string factors;
      const TMaskVector &t = m.Terms[r];
      if (t.size() > 1 && t[1] == 0) factors = "0";
      for (size_t k = 1; k < t.size(); ++k)
        if (t[k] != 0) factors += std::to_string(t[k]);
      out.push_back("b" + factors + " = " + G(r < m.Coefficients.size() ? m.Coefficients[r] : 0.0));
    }
  }
  return out;
}

TSetupResult SetUpJob(std::vector<Tinput_structure> &objectives, const std::vector<Tinput_structure> &constraints,
                      const std::vector<Tinput_structure> &auxiliary, const std::string &userFile, TOptStruct &job,
                      const TDataVector *searchLower, const TDataVector *searchUpper) {
  TSetupResult r;
  if (objectives.empty() || objectives[0].NVars < 1) {
    r.Message = "Необходима е поне една променлива";
    return r;
  }
  Tinput_structure &first = objectives[0];
  const std::string kind = Lower(first.ModelType);
  if (Contains(kind, "variance") || Contains(kind, "stdev") || Contains(kind, "mean")) {
    if (first.StatSize == 0) first.StatSize = 300;
    first.StatDistribution.resize(first.NVars + 1);
    for (int i = 1; i <= first.NVars; ++i)
      if (first.StatDistribution[i].empty()) first.StatDistribution[i] = "uniform";
    if (auxiliary.empty()) {
      r.Message = "*** Неправилно зададен статистически модел. (stat-model)";
      return r;
    }
  }
  const int n = first.NVars;
  r.Mixture = IsMixtureModel(first);
  job.nvars = n;
  job.DependentVariable = 0;
  if (r.Mixture)
    for (int i = 1; i <= n && i < static_cast<int>(first.MixtureFlags.size()); ++i)
      if (first.MixtureFlags[i] == 1) job.DependentVariable = i;
  job.ObjectiveCount = static_cast<int>(objectives.size());
  job.ConstraintCount = static_cast<int>(constraints.size());
  job.dirctn.assign(objectives.size(), 1);
  for (size_t k = 0; k < objectives.size(); ++k) job.dirctn[k] = objectives[k].Minimise ? -1 : 1;

  if (!userFile.empty()) {
    job.omethd = omUSERFILE;
    job.UserFile = userFile;
  } else if (objectives.size() == 1) {
    job.omethd = omRND;
  } else {
    job.omethd = omGA;
    r.ShowSequence = false;
  }
  if (job.ObjectiveValues.size() < objectives.size() + 1) job.ObjectiveValues.resize(objectives.size() + 1, 0.0);
  if (job.ConstraintValues.size() < constraints.size() + 1) job.ConstraintValues.resize(constraints.size() + 1, 0.0);
  if (job.ConstraintMargins.size() < constraints.size() + 1) job.ConstraintMargins.resize(constraints.size() + 1, 0.0);

  // Variables: what the model gives, defaults for the rest.
  const size_t size = static_cast<size_t>(n) + 1;
  job.lvars = first.LVars;
  job.uvars = first.UVars;
  job.vars = first.Vars;
  job.varnames = first.VarNames;
  job.LevelLists = first.DiscreteLevels;
  job.lvars.resize(size, MissingValue);
  job.uvars.resize(size, MissingValue);
  for (size_t i = 1; i < size; ++i) {
    if (searchLower && i < searchLower->size()) job.lvars[i] = (*searchLower)[i];
    if (searchUpper && i < searchUpper->size()) job.uvars[i] = (*searchUpper)[i];
  }
  job.vars.resize(size, MissingValue);
  job.varnames.resize(size);
  job.LevelLists.resize(size - 1);
  const bool hasData = first.DataIn && first.Response && !first.DataIn->empty();
  for (int i = 1; i <= n; ++i) {
    double lo = -1, hi = 1;
    if (hasData) {
      lo = 1e300, hi = -1e300;
      for (const TDataVector &row : *first.DataIn)
        if (i - 1 < static_cast<int>(row.size()) && !IsMissing(row[i - 1])) {
          lo = std::min(lo, row[i - 1]);
          hi = std::max(hi, row[i - 1]);
        }
      if (!(hi > lo)) lo = -1, hi = 1;
    }
    if (IsMissing(job.lvars[i])) job.lvars[i] = lo;
    if (IsMissing(job.uvars[i])) job.uvars[i] = hi;
    const TDataVector &levels = job.LevelLists[i - 1];
    if (IsMissing(job.vars[i]))
      job.vars[i] = !levels.empty() ? levels.front()
                    : r.Mixture    ? job.lvars[i]
                                   : job.lvars[i] + (job.uvars[i] - job.lvars[i]) / 2;
    if (job.varnames[i].empty()) job.varnames[i] = "x" + std::to_string(i);
  }
  job.DiscreteCount = Count(job.LevelLists, n, true);
  job.ContinuousCount = Count(job.LevelLists, n, false);
  if (job.nvarsteps.size() < size) job.nvarsteps.resize(size, 5);
  if (job.varsteps.size() < size) {
    job.varsteps.resize(size, 0.0);
    for (int i = 1; i <= n; ++i) job.varsteps[i] = (job.uvars[i] - job.lvars[i]) / 4;
  }
  job.BestPoint.resize(size, 0.0);
  job.autolimits.assign(size, 100.0);
  job.autolimitsstyle.assign(size, -1);
  job.constants.assign(size, 0);

  if (r.Mixture)
    for (int i = 1; i <= n && i < static_cast<int>(first.MixtureFlags.size()); ++i)
      if (first.MixtureFlags[i] == 1) {
        r.MixtureIndices.push_back(i);
        r.MixtureStarts.push_back(job.vars[i]);
      }
  r.Pseudo = first.Coded == "4" && !first.Vertices.empty();
  r.ShowDatabase = Contains(kind, "script") || Contains(kind, "intvar");

  // Method list.
  r.Methods = MethodEntries();
  GetMethodName(job, r.Methods);
  r.SelectedMethod = IndexOf(r.Methods, job.MethodCaption);
  if (job.omethd != omUSERFILE) {
    if (job.DiscreteCount > 0) {
      // The local searches step through the continuous range; RANDEN and the sampling searches
      // take the listed levels.
      RemoveEntries(r.Methods, {"GRAD", "STEEP", "DAFLPO", "SIMPLEX", "RANDDIR", "HOOKEJEEVES", "COMPLEX"});
      r.SelectedMethod = 0;
    }
    if (objectives.size() > 1) {
      RemoveEntries(r.Methods, {"GRAD", "STEEP", "DAFLPO", "SIMPLEX", "RANDDIR", "RANDEN", "HOOKEJEEVES", "COMPLEX"});
      r.SelectedMethod = IndexOf(r.Methods, FindListItemContaining(r.Methods, "GA"));
    }
    if (r.Mixture) r.SelectedMethod = 0;
  }
  job.omethd = MethodNumberOfEntry(r.Methods[r.SelectedMethod]);
  GetMethodName(job, r.Methods);
  r.ModelDisplay = ModelDisplayLines(first);
  r.Ok = true;
  return r;
}

int Iterations(const TOptStruct &job, const std::string &edit5) {
  int32_t typed = 0;
  int status = 0;
  StrToIntStatus(edit5, typed, status);
  const bool hasTyped = status == 0 && typed != 0;
  switch (job.omethd) {
    case omSCAN: {
      double product = 1;
      for (int i = 1; i <= job.nvars; ++i) {
        if (i < static_cast<int>(job.constants.size()) && job.constants[i]) continue;
        const bool levels = i - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[i - 1].empty();
        if (levels)
          product *= static_cast<double>(job.LevelLists[i - 1].size());
        else if (i < static_cast<int>(job.nvarsteps.size()) && job.nvarsteps[i] > 0)
          product *= job.nvarsteps[i];
      }
      return static_cast<int>(std::min(std::round(product) + 2, 2e9));
    }
    case omGA: return GaBudget(job.ga_popsize, job.ga_gen);
    case omRND: return hasTyped ? typed : 100;
    case omRANDEN: return hasTyped ? typed : 1000;
    // A budget typed for a search that does not derive it from the variables stays through edits
    // of the bounds; choosing the method (which empties the field) gives the default.
    default: return hasTyped ? typed : 5000;
  }
}

std::string DirectionSummary(const TOptStruct &job, const std::vector<Tinput_structure> &objectives) {
  std::string s;
  for (size_t k = 0; k < objectives.size(); ++k) {
    // The whole name: models handed on are told apart by their last characters ("regression1",
    // "regression2").
    const std::string name = objectives[k].ModelName.empty() ? "OBJ" + std::to_string(k + 1) : objectives[k].ModelName;
    const int d = k < job.dirctn.size() ? job.dirctn[k] : 1;
    s += name + (d == -1 ? "(MIN);" : "(MAX);");
  }
  return s;
}

std::string PrintOptJob(const TOptStruct &job, const std::vector<Tinput_structure> &objectives,
                        const std::vector<Tinput_structure> &constraints, const std::string &userFileText,
                        bool shortForm) {
  std::string s = job.omethd == omUSERFILE ? "Потребителски файл (" + userFileText + ");" : job.MethodCaption + "; ";
  s += "\n";
  for (size_t k = 0; k < objectives.size(); ++k)
    s += "OBJ" + std::to_string(k + 1) + " --> " + objectives[k].ModelName + "\n";
  for (size_t k = 0; k < constraints.size(); ++k)
    s += "CON" + std::to_string(k + 1) + " --> " + constraints[k].ModelName + "\n";
  s += DirectionSummary(job, objectives) + "\n";
  s += "Итерации: " + std::to_string(job.niters) + "; ";
  if (shortForm) return s;
  s += "\n";
  for (int k = 1; k <= job.nvars; ++k) {
    const std::string name = k < static_cast<int>(job.varnames.size()) ? job.varnames[k] : std::string();
    s += "Променлива " + std::to_string(k) + ": " + name + "\n" + "Обхват :";
    const bool levels = k - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[k - 1].empty();
    if (levels) {
      s += "[";
      s += LevelList(job.LevelLists[k - 1], G);
      s += "]";
    } else if (k < static_cast<int>(job.constants.size()) && job.constants[k]) {
      s += " Константа = " + G(job.vars[k]);
    } else {
      s += "[" + G(job.lvars[k]) + "..";
      if (job.omethd == omSCAN && k < static_cast<int>(job.varsteps.size())) s += G(job.varsteps[k]) + "..";
      s += G(job.uvars[k]) + "]";
      if (k == job.DependentVariable) s += " - Линейно зависима ... ";
    }
    s += "\n";
  }
  return s;
}

std::string BuildResultHeader(int nvars, int constraints, int objectives) {
  std::string s = vcl::Format("%5s", "No");
  for (int i = 1; i <= nvars; ++i) s += vcl::Format("%11s", "VAR" + std::to_string(i));
  for (int j = 1; j <= constraints; ++j) s += vcl::Format("%11s", "CON" + std::to_string(j));
  s += vcl::Format("%5s", "OK?");
  for (int k = 1; k <= objectives; ++k) s += vcl::Format("%11s", "OBJ" + std::to_string(k));
  return s;
}

void AutoLimits(int style, double p, double x, double &l, double &u) {
  const double w = std::fabs(u - l);
  double w2 = 0;
  switch (style) {
    case 0: case 1: w2 = w * p / 100; break;
    case 2: case 3: w2 = w + w * p / 100; break;
    default: return;
  }
  const double lo = x - w2 / 2, hi = x + w2 / 2;
  if (style == 1 || style == 3) {
    l = std::max(l, lo);
    u = std::min(u, hi);
  } else {
    l = lo;
    u = hi;
  }
}

void PrepareNextStep(const TOptStruct &previous, TOptStruct &step, const Tinput_structure &firstObjective) {
  const int n = step.nvars;
  const size_t size = static_cast<size_t>(n) + 1;
  const bool found = previous.BestValue < kNoBestValue && previous.BestPoint.size() >= size;
  if (found) step.vars = previous.BestPoint;
  step.lvars = previous.lvars;
  step.uvars = previous.uvars;
  step.vars.resize(size, 0.0);
  step.lvars.resize(size, 0.0);
  step.uvars.resize(size, 0.0);
  const bool mixture = !IsMissing(firstObjective.Mixture);
  for (int j = 1; j <= n; ++j) {
    if (!(mixture && j == step.DependentVariable)) {
      const double p = j < static_cast<int>(step.autolimits.size()) ? step.autolimits[j] : 100;
      const int style = j < static_cast<int>(step.autolimitsstyle.size()) ? step.autolimitsstyle[j] : -1;
      AutoLimits(style, p, step.vars[j], step.lvars[j], step.uvars[j]);
    }
    if (j < static_cast<int>(step.nvarsteps.size())) {
      step.varsteps.resize(size, 0.0);
      step.varsteps[j] = GridStep(step.nvarsteps[j], step.lvars[j], step.uvars[j]);
    }
  }
}

namespace {

// Keys whose values are probabilities or distribution indices keep their fractions.
bool RealKey(const std::string &key) {
  return key == "ga_pmut" || key == "ga_pcross" || key == "ga_dimut" || key == "ga_dicross" || key == "autolimits";
}

void ApplyKey(const std::string &key, double v, TOptStruct &s) {
  // Whole-number keys arrive rounded within the 32-bit range; real keys do not use iv.
  const int iv = std::fabs(v) < 2147483647.0 ? static_cast<int>(v) : 0;
  const size_t size = static_cast<size_t>(std::max(s.nvars, 0)) + 1;
  if (key == "omethd") s.omethd = iv;
  else if (key == "niters") s.niters = iv;
  else if (key == "dirctn") std::fill(s.dirctn.begin(), s.dirctn.end(), iv);
  else if (key == "autolimitsstyle") s.autolimitsstyle.assign(size, iv);
  else if (key == "autolimits") s.autolimits.assign(size, v);
  else if (key == "nsteps") s.nvarsteps.assign(size, iv);
  else if (key == "ga_popsize") {
    s.ga_popsize = iv;
    if (s.ga_gen > 0) s.niters = GaBudget(s.ga_popsize, s.ga_gen);
  } else if (key == "ga_gen") {
    s.ga_gen = iv;
    if (s.ga_popsize > 0) s.niters = GaBudget(s.ga_popsize, s.ga_gen);
  } else if (key == "ga_pmut") {
    // The step's mutation probability: the real variables' and the bits' of listed variables.
    s.ga_pmut = v;
    s.GaBinaryMutation = v;
  } else if (key == "ga_pcross") s.ga_pcross = v;
  else if (key == "ga_dimut") s.ga_dimut = v;
  else if (key == "ga_dicross") s.ga_dicross = v;
  else if (key == "ga_crossovertype") s.ga_crossovertype = iv;
}

}  // namespace

bool ApplyStepLine(const std::string &line, TOptStruct &step, std::string &reason) {
  for (const std::string &item : SemicolonListToStrings(line)) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      reason = "\"" + item + "\"";
      return false;
    }
    const std::string key = item.substr(0, eq), text = item.substr(eq + 1);
    double v = 0;
    if (text == "max") {
      v = -1;
    } else if (RealKey(key)) {
      int status = 0;
      StrToFloatStatus(text, v, status);
      if (status != 0) {
        reason = "\"" + item + "\"";
        return false;
      }
    } else {
      int32_t n = 0;
      int status = 0;
      StrToIntStatus(text, n, status);
      if (status != 0) {
        reason = "\"" + item + "\"";
        return false;
      }
      v = n;
    }
    ApplyKey(key, v, step);
  }
  return true;
}

int LoadStepLines(const std::vector<std::string> &lines, const TOptStruct &current, std::vector<TOptStruct> &steps,
                  std::string &message) {
  message.clear();
  int added = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (steps.empty()) steps.push_back(current);
    TOptStruct step = steps.back();
    std::string reason;
    if (!ApplyStepLine(lines[i], step, reason)) {
      message = "*** Некоректен ред " + std::to_string(i + 1) + " в последователността: " + reason;
      break;
    }
    steps.push_back(std::move(step));
    ++added;
  }
  return added;
}

const std::vector<std::string> &ChangeKinds() {
  static const std::vector<std::string> kinds = {
      "Метод", "Итерации", "Посока", "Интервал - % от предишния", "Интервал - % от предишния без нарушение",
      "Интервал - % над предишния", "Интервал - % над предишния без нарушение",
      "Граници - Без промяна от предишните", "Брой стъпки", "ГА - размер на популация", "ГА - брой генерации",
      "ГА - вероятност за мутация", "ГА - вероятност за кръстосване", "ГА - разпределение за мутация",
      "ГА - разпределение за кръстосване"};
  return kinds;
}

std::string ChangeLine(int kind, const std::string &value) {
  auto number = [&](bool real, std::string &out) {
    int status = 0;
    if (real) {
      double v = 0;
      StrToFloatStatus(value, v, status);
      if (status == 0) out = vcl::FloatToStr(v);
    } else {
      int32_t n = 0;
      StrToIntStatus(value, n, status);
      if (status == 0) out = std::to_string(n);
    }
    return status == 0;
  };
  std::string v;
  switch (kind) {
    case 0: {
      const int m = MethodNumberOfEntry(value);
      return m > 0 ? "omethd=" + std::to_string(m) : std::string();
    }
    case 1:
      if (Contains(value, "m")) return "niters=max";
      return number(false, v) ? "niters=" + v : std::string();
    case 2: return value == "MIN" ? "dirctn=-1" : "dirctn=1";
    case 3: case 4: case 5: case 6:
      return number(false, v) ? "autolimits=" + v + "; autolimitsstyle=" + std::to_string(kind - 3) : std::string();
    case 7: return "autolimits=0; autolimitsstyle=-1";
    case 8: return number(false, v) ? "nsteps=" + v : std::string();
    case 9: return number(false, v) ? "ga_popsize=" + v : std::string();
    case 10: return number(false, v) ? "ga_gen=" + v : std::string();
    case 11: return number(true, v) ? "ga_pmut=" + v : std::string();
    case 12: return number(true, v) ? "ga_pcross=" + v : std::string();
    case 13: return number(true, v) ? "ga_dimut=" + v : std::string();
    case 14: return number(true, v) ? "ga_dicross=" + v : std::string();
    default: return {};
  }
}

bool ReadBounds(const std::string &lower, const std::string &upper, double &l, double &u, std::string &message) {
  const long double a = StrToFloatAny(lower), b = StrToFloatAny(upper);
  if (IsMissing(static_cast<double>(a)) || IsMissing(static_cast<double>(b))) {
    message = "Некоректна числена стойност на границата";
    return false;
  }
  if (a >= b) {
    message = "Долната граница трябва да е по-малка от горната";
    return false;
  }
  l = static_cast<double>(a);
  u = static_cast<double>(b);
  return true;
}

double SnapToLevel(const TDataVector &levels, double value, std::string &message) {
  message.clear();
  if (levels.empty()) return value;
  double best = levels.front();
  // A value is a level when it lies within 1e-5 of the levels' spread (of the level's magnitude
  // for a single level) of it, so that levels in any units are told apart alike.
  double lo = levels.front(), hi = levels.front();
  for (double v : levels) lo = std::min(lo, v), hi = std::max(hi, v);
  const double tolerance = 1e-5 * (hi > lo ? hi - lo : std::fabs(lo));
  for (double v : levels) {
    if (std::fabs(v - value) <= tolerance) return value;
    if (std::fabs(v - value) < std::fabs(best - value)) best = v;
  }
  std::string list = "[";
  list += LevelList(levels, [](double v) { return vcl::Format("%g", v); });
  message = "Зададената величина не е измежду дискретните стойности \n" + list + "]" + " за тази променлива!";
  return best;
}

void ApplyGradientPanel(TOptStruct &job, double e1, double e2, double e3, double e4, double e5, bool central,
                        bool &fellBack) {
  const size_t size = static_cast<size_t>(std::max(job.nvars, 0)) + 1;
  job.GradStartSteps.assign(size, 0.0);
  job.GradEndSteps.assign(size, 0.0);
  job.GradReduction.assign(size, 0.0);
  job.GradIncrements.assign(size, 0.0);
  auto usable = [](double d) { return std::isfinite(d) && d != 0 && !IsMissing(d); };
  fellBack = !(usable(e1) && usable(e2) && usable(e4) && std::isfinite(e3) && std::isfinite(e5) && !IsMissing(e3) &&
               !IsMissing(e5));
  for (int i = 1; i < static_cast<int>(size); ++i) {
    const double range = (i < static_cast<int>(job.uvars.size()) && i < static_cast<int>(job.lvars.size()))
                             ? job.uvars[i] - job.lvars[i]
                             : 0.0;
    if (fellBack) {
      job.GradStartSteps[i] = range / 20;
      job.GradEndSteps[i] = range / 10000;
      job.GradReduction[i] = 2;
      job.GradIncrements[i] = range / 100;
    } else {
      job.GradStartSteps[i] = range / e1;
      job.GradEndSteps[i] = range / e2;
      job.GradReduction[i] = e3;
      job.GradIncrements[i] = range / e4;
    }
  }
  job.GradAccuracy = fellBack ? 1e-6 : e5;
  job.GradCentral = fellBack ? true : central;
  job.PointError.clear();
}

}  // namespace optwin
