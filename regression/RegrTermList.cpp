#include "RegrTermList.h"

#include <algorithm>

#include "SysUtils.h"
#include "reportfigures.h"

std::string ListedCoefficientText(double value) {
  const std::string fixed = vcl::FloatToStrF(value, vcl::TFloatFormat::ffFixed, 8, 8);
  return KeepsFourSignificantDigits(fixed, value) ? fixed : vcl::FloatToStr(value);
}

std::string TRegrTermModel::ItemText(size_t j) const {
  std::string s = names[j] + " = ";
  if (fitted && j < values.size()) s += ListedCoefficientText(values[j]);
  return s;
}

std::vector<std::string> TRegrTermModel::ItemTexts() const {
  std::vector<std::string> out;
  for (size_t j = 0; j < names.size(); ++j) out.push_back(ItemText(j));
  return out;
}

bool TRegrTermModel::Contains(const std::string &name) const {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool TRegrTermModel::Add(const std::string &name) {
  if (Contains(name)) return false;
  names.push_back(name);
  values.clear();
  fitted = false;
  return true;
}

bool TRegrTermModel::Remove(const std::string &name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return false;
  names.erase(it);
  values.clear();
  fitted = false;
  return true;
}

void TRegrTermModel::Clear() { Assign({}); }

void TRegrTermModel::Assign(std::vector<std::string> newNames, std::vector<double> newValues) {
  names = std::move(newNames);
  values = std::move(newValues);
  fitted = !values.empty() && values.size() == names.size();
}

std::vector<int> TermVariables(const std::string &name) {
  std::vector<int> v;
  if (name.size() < 2) return v;
  size_t start = 1;
  for (;;) {
    const size_t comma = name.find(',', start);
    const std::string piece = name.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int value = -1;
    if (!piece.empty() && piece.size() <= 9 &&
        std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      value = std::stoi(piece);
    v.push_back(value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (v.size() == 1 && v[0] == 0) v.clear();
  return v;
}

std::vector<std::string> SortTermNames(const std::vector<std::string> &names) {
  const size_t n = names.size();
  std::vector<std::vector<int>> vars(n);
  int maxVar = 0;
  for (size_t i = 0; i < n; ++i) {
    vars[i] = TermVariables(names[i]);
    for (int v : vars[i]) maxVar = std::max(maxVar, v);
  }
  std::vector<bool> placed(n, false);
  std::vector<std::string> out;
  auto place = [&](auto pred, bool firstOnly) {
    for (size_t i = 0; i < n; ++i)
      if (!placed[i] && pred(vars[i])) {
        placed[i] = true;
        out.push_back(names[i]);
        if (firstOnly) return;
      }
  };
  place([](const std::vector<int> &v) { return v.empty(); }, false);
  for (int power = 1; power <= 4; ++power)
    for (int var = 1; var <= maxVar; ++var)
      place([&](const std::vector<int> &v) {
        return static_cast<int>(v.size()) == power && std::all_of(v.begin(), v.end(), [&](int x) { return x == var; });
      }, false);
  for (int var = 1; var <= maxVar; ++var)
    place([&](const std::vector<int> &v) { return v.size() >= 2 && v[0] == var; }, true);
  place([](const std::vector<int> &) { return true; }, false);
  return out;
}

bool OrderItemSelects(const std::string &name, int order, bool interactionsOnly, bool mixtures) {
  const std::vector<int> v = TermVariables(name);
  if (v.empty()) return !mixtures;
  const int degree = static_cast<int>(std::count(name.begin(), name.end(), ',')) + 1;
  if (degree > order) return false;
  if (interactionsOnly) {
    std::vector<int> s = v;
    std::sort(s.begin(), s.end());
    if (std::adjacent_find(s.begin(), s.end()) != s.end()) return false;
  }
  return true;
}

