/*
 * Writes a model record as the text lines of a model column, reading the record without changing
 * it. ModelTextLines adds the general lines, then the caller's kindLines, then one block for each
 * variable. Numeric fields of a variable are fetched through At, so a vector that is too short
 * cannot cause a read outside its bounds.
 */
#include "modeltextlines.h"

#include <algorithm>

namespace ox {

namespace {

// An index outside the vector gives MissingValue, so the line for that field is still written.
double At(const TDataVector &v, int i) { return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : MissingValue; }

} // namespace

std::string ModelNumberText(double x) { return FloatToStrExact(x); }

std::vector<std::string> ModelTextLines(const std::string &typeLine, const Tinput_structure &m,
                                        const std::vector<std::string> &kindLines) {
  // NVars is -1 while no count is known; it is then written as 0 and no variable block follows.
  const int n = std::max(m.NVars, 0);
  std::vector<std::string> lines{typeLine, "nvars = " + std::to_string(n)};
  const bool standardised = m.Coded == "3";
  if (m.Coded == "1" || standardised) lines.push_back("coded = " + m.Coded);
  lines.push_back(std::string("minmax = ") + (m.Minimise ? "-1" : "1"));
  if (!IsMissing(m.Mixture)) {
    std::string components;
    for (int i = 1; i <= n; ++i)
      if (At(m.MixtureFlags, i) == 1) components += (components.empty() ? "" : ";") + std::to_string(i);
    // The total and its components are written together or not at all. With flags 1, 0, 1 for
    // three variables the second line reads "mixvars = 1;3".
    if (!components.empty()) {
      lines.push_back("mixture = " + ModelNumberText(m.Mixture));
      lines.push_back("mixvars = " + components);
    }
  }
  lines.insert(lines.end(), kindLines.begin(), kindLines.end());
  for (int i = 1; i <= n; ++i) {
    const std::string k = std::to_string(i);
    lines.push_back("lvar" + k + "=" + ModelNumberText(At(m.LVars, i)));
    lines.push_back("var" + k + "=" + ModelNumberText(At(m.Vars, i)));
    lines.push_back("uvar" + k + "=" + ModelNumberText(At(m.UVars, i)));
    lines.push_back("varname" + k + "=" + (i < static_cast<int>(m.VarNames.size()) ? m.VarNames[static_cast<size_t>(i)] : std::string()));
    if (standardised) {
      lines.push_back("meanvar" + k + "=" + ModelNumberText(At(m.MeanVars, i)));
      lines.push_back("stdevvar" + k + "=" + ModelNumberText(At(m.StdevVars, i)));
    }
    // DiscreteLevels counts its rows from 0, unlike the other per-variable fields, hence i - 1.
    // Levels 1, 2 and 4 of variable 3 become "dvar3=1;2;4".
    if (i - 1 < static_cast<int>(m.DiscreteLevels.size()) && !m.DiscreteLevels[static_cast<size_t>(i - 1)].empty()) {
      std::string levels;
      for (double level : m.DiscreteLevels[static_cast<size_t>(i - 1)])
        levels += (levels.empty() ? "" : ";") + ModelNumberText(level);
      lines.push_back("dvar" + k + "=" + levels);
    }
  }
  return lines;
}

} // namespace ox
