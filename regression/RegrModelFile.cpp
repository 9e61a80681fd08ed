#include "RegrModelFile.h"

#include <algorithm>
#include <cmath>

#include "Cp1251.h"
#include "RegrEngine.h"
#include "SysUtils.h"
#include "outil.h"
#include "oxmat.h"
#include "reportfigures.h"

std::string SelectionCoefficientText(double value) {
  const std::string fixed = vcl::Format("%10.6f", value);
  return KeepsFourSignificantDigits(fixed, value) ? fixed : vcl::FloatToStr(value);
}

std::string HandedCoefficientText(const std::string &shown, double value) {
  // A handed model predicts what the fit predicts only with the very coefficient: a text that
  // reads back as a neighbour moves the prediction by the coefficient's error times the input,
  // which far from 0 (time stamps, serial numbers) exceeds the residual spread.
  const double back = static_cast<double>(StrToFloatAny(vcl::Trim(shown)));
  if (!IsMissing(back) && back == value) return shown;
  return FloatToStrExact(value);
}

namespace {

std::vector<std::string> Head(const std::string &fileName) { return {fileName, kRegressionTypeLine}; }

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

const char *const kNotAModel = "Този файл не съдържа AMBER&SLATE-модел";

} // namespace

std::vector<std::string> TemplateFileLines(const std::string &fileName, const TRegrTermModel &model) {
  std::vector<std::string> lines = Head(fileName);
  for (size_t j = 0; j < model.names.size(); ++j)
    lines.push_back(model.fitted && j < model.values.size()
                        ? model.names[j] + " = " + HandedCoefficientText(ListedCoefficientText(model.values[j]), model.values[j])
                        : model.ItemText(j));
  return lines;
}

std::vector<std::string> SelectionFileLines(const std::string &fileName, const std::vector<std::string> &names,
                                            const std::vector<double> &coefficients) {
  std::vector<std::string> lines = Head(fileName);
  for (size_t j = 0; j < names.size() && j < coefficients.size(); ++j)
    lines.push_back(names[j] + " = " + HandedCoefficientText(SelectionCoefficientText(coefficients[j]), coefficients[j]));
  return lines;
}

TTemplateRead ReadTemplateText(const std::string &bytes, int k) {
  TTemplateRead r;
  if (bytes.size() > kMaxTemplateBytes) {
    r.message = kNotAModel;
    return r;
  }
  const std::vector<std::string> lines = SplitLines(vcl::FileBytesToUtf8(bytes));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (const size_t eq = line.find('='); eq != std::string::npos && i > 0 &&
        LowerCaseText(vcl::Trim(line.substr(0, eq))) == "mixvars") {
      r.mixtureVariables.clear();
      const std::string list = line.substr(eq + 1) + ";";
      for (size_t from = 0, semi; (semi = list.find(';', from)) != std::string::npos; from = semi + 1) {
        const std::string v = vcl::Trim(list.substr(from, semi - from));
        if (v.empty()) continue;
        const long double x = StrToFloatAny(v);
        if (IsMissing(static_cast<double>(x)) || x != std::floor(x) || x < 1 || x > k) {
          r.names.clear();
          r.mixtureVariables.clear();
          r.message = kNotAModel;
          return r;
        }
        r.mixtureVariables.push_back(static_cast<int>(x));
      }
      continue;
    }
    if (line.empty() || line[0] != 'b') continue;
    // The first line is the file's own name; a name that begins with "b" is no term.
    if (i == 0 && line.find('=') == std::string::npos) continue;
    const size_t eq = line.find(" = ");
    const std::string name = vcl::Trim(eq == std::string::npos ? line : line.substr(0, eq));
    // The form first: "b" and whole numbers joined by ",".
    const std::vector<int> vars = TermVariables(name);
    if (name.size() < 2 || std::find(vars.begin(), vars.end(), -1) != vars.end() ||
        (vars.empty() && name != "b0")) {
      r.names.clear();
      r.message = kNotAModel;
      return r;
    }
    RegrTerm term;
    std::string error;
    if (!ParseRegrTerm(name, k, term, error)) {
      r.names.clear();
      r.message = error.rfind("*** ", 0) == 0 ? error.substr(4) : error;
      return r;
    }
    if (std::find(r.names.begin(), r.names.end(), name) == r.names.end()) r.names.push_back(name);
  }
  if (r.names.empty()) {
    r.message = kNotAModel;
    return r;
  }
  r.ok = true;
  return r;
}

std::vector<std::string> HandoffLines(const THandoffModel &m) {
  const size_t k = m.inputNames.size();
  auto natural = [&m](size_t j) { return j < m.keptNatural.size() && m.keptNatural[j]; };
  bool someNatural = false;
  for (size_t j = 0; j < k; ++j) someNatural = someNatural || natural(j);
  // Coding 1 with inputs left natural: the same coding as centres and half ranges.
  const int coding = m.coding == 1 && someNatural ? 3 : m.coding;
  std::vector<std::string> lines{kRegressionTypeLine, kRegressionTypeLine, "nvars = " + std::to_string(k)};
  if (coding == 3 || coding == 1) lines.push_back("coded = " + std::to_string(coding));
  const bool fitted = !m.values.empty() && m.values.size() == m.names.size();
  for (size_t j = 0; j < m.names.size(); ++j) {
    std::string text;
    if (fitted) {
      const double v = m.values[j];
      text = HandedCoefficientText(m.selection ? SelectionCoefficientText(v) : ListedCoefficientText(v), v);
    }
    lines.push_back(m.names[j] + " = " + text);
  }
  auto at = [](const std::vector<double> &v, size_t j) { return j < v.size() ? v[j] : 0.0; };
  // The coding's numbers are carried whole like the coefficients: a coded model far from 0 with a
  // narrow range (x = 10^6 + 0.001 t) moves by the error of its centre over its half range.
  for (size_t j = 0; j < k; ++j) {
    const std::string idx = std::to_string(j + 1);
    lines.push_back("varname" + idx + " = " + m.inputNames[j]);
    lines.push_back("lvar" + idx + " = " + FloatToStrExact(at(m.inputMin, j)));
    lines.push_back("uvar" + idx + " = " + FloatToStrExact(at(m.inputMax, j)));
    if (coding == 3) {
      double centre = at(m.inputMean, j), scale = at(m.inputStdDev, j);
      if (natural(j)) {
        centre = 0;
        scale = 1;
      } else if (m.coding == 1) {
        scale = (at(m.inputMax, j) - at(m.inputMin, j)) / 2;
        centre = at(m.inputMin, j) + scale;
      }
      lines.push_back("meanvar" + idx + " = " + FloatToStrExact(centre));
      lines.push_back("stdevvar" + idx + " = " + FloatToStrExact(scale));
    }
  }
  lines.push_back("externalvariance = " + vcl::FloatToStr(m.residualMeanSquare));
  // The mixture's total: a reader that is not told it takes the larger of 1 and the largest upper
  // bound, which is no total of a mixture in percent.
  if (m.mixtures && !IsMissing(m.mixtureTotal) && !m.mixtureVariables.empty())
    lines.push_back("mixture = " + FloatToStrExact(m.mixtureTotal));
  if (m.mixtures) {
    std::string list;
    for (size_t i = 0; i < m.mixtureVariables.size(); ++i)
      list += (i ? ";" : "") + std::to_string(m.mixtureVariables[i]);
    lines.push_back("mixvars = " + list);
  }
  return lines;
}

std::string ModelFileBytes(const std::vector<std::string> &lines) {
  std::string bytes;
  for (const std::string &line : lines) {
    bytes += vcl::Utf8ToCp1251(line);
    bytes += "\r\n";
  }
  return bytes;
}
