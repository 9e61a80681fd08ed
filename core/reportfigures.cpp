#include "reportfigures.h"

#include "oxmat.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

std::string FigureSpec(int width, int decimals, char conversion) {
  return "%" + (width > 0 ? std::to_string(width) : std::string()) + "." + std::to_string(decimals) + conversion;
}

// The decimal exponent of |v| > 0: floor(log10 |v|).
int DecimalExponent(double v) { return static_cast<int>(std::floor(std::log10(std::fabs(v)))); }

bool Finite(double v) { return std::isfinite(v) && !IsMissing(v); }

}  // namespace

bool KeepsFourSignificantDigits(const std::string &text, double v) {
  if (v == 0 || !Finite(v)) return true;
  const double back = StrToFloatAny(text);
  if (IsMissing(back)) return true;
  const double unit = std::pow(10.0, DecimalExponent(v) - 3);
  return std::fabs(back - v) <= 0.5 * unit * (1 + 1e-9);
}

std::string ReportFigure(double v, int width, int decimals) {
  const std::string fixed = vcl::Format(FigureSpec(width, decimals, 'f'), v);
  if (KeepsFourSignificantDigits(fixed, v)) return fixed;
  return vcl::Format(FigureSpec(width, std::max(4, decimals), 'g'), v);
}

namespace {

// The decimals of ReportFigures (and with largestFourDigits false TickFigures) for a set of figures
// whose largest magnitude is `largest` and whose smallest gap between neighbours in value that is
// above 1e-10 of the largest is minGap (0 when none is): the field's, more for the gap and, for
// report figures, for the largest figure's four digits; at most 15 significant digits of the
// largest.
int NeededDecimals(double largest, double minGap, int decimals, bool largestFourDigits) {
  int need = decimals;
  if (largest > 0) {
    if (largestFourDigits) need = std::max(need, 3 - DecimalExponent(largest));
    // Figures closer than 1e-10 of the largest differ by the rounding of their computation (a
    // mean of 0.1, 0.2, 0.3 against their median), not in any digit data carry.
    if (minGap > 0) need = std::max(need, 1 - DecimalExponent(minGap));
    // A Double carries about 15 significant digits.
    need = std::max(decimals, std::min(need, 15 - (DecimalExponent(largest) + 1)));
  }
  return need;
}

// Whether a gap between neighbours counts for the decimals: above 1e-10 of the largest figure.
bool GapCounts(double gap, double largest) { return gap > 1e-10 * largest; }

// One figure of a set that takes `need` decimals (NeededDecimals).
std::string FigureWithDecimals(double v, int width, int decimals, int need, bool largestFourDigits) {
  if (need == decimals) return ReportFigure(v, width, decimals);
  if (!Finite(v) || v == 0) return vcl::Format(FigureSpec(width, need, 'f'), v);
  if (std::fabs(v) >= 1e-4) {
    // The common decimals, or more where this figure would keep fewer than four digits (a
    // round tick keeps them with the common decimals: 0.0002 as 0.00020).
    const std::string common = vcl::Format(FigureSpec(width, need, 'f'), v);
    if (!largestFourDigits && KeepsFourSignificantDigits(common, v)) return common;
    return vcl::Format(FigureSpec(width, std::max(need, 3 - DecimalExponent(v)), 'f'), v);
  }
  // The same resolution in general notation, four significant digits at least.
  return vcl::Format(FigureSpec(width, std::clamp(need + DecimalExponent(v) + 1, 4, 15), 'g'), v);
}

// ReportFigures, and with largestFourDigits false TickFigures: the common decimals from the
// field's, the gaps between neighbours and, for report figures, the largest figure's four digits.
std::vector<std::string> Figures(const std::vector<double> &values, int width, int decimals, bool largestFourDigits) {
  double largest = 0;
  for (double v : values)
    if (Finite(v)) largest = std::max(largest, std::fabs(v));
  double minGap = 0;
  if (largest > 0) {
    std::vector<double> sorted;
    for (double v : values)
      if (Finite(v)) sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i) {
      const double gap = sorted[i] - sorted[i - 1];
      if (GapCounts(gap, largest) && (minGap == 0 || gap < minGap)) minGap = gap;
    }
  }
  const int need = NeededDecimals(largest, minGap, decimals, largestFourDigits);
  std::vector<std::string> out;
  for (double v : values) out.push_back(FigureWithDecimals(v, width, decimals, need, largestFourDigits));
  return out;
}

}  // namespace

FiguresAmong::FiguresAmong(const std::vector<double> &set, int width, int decimals)
    : set_(set), width_(width), decimals_(decimals) {
  for (double v : set)
    if (Finite(v)) {
      sorted_.push_back(v);
      largest_ = std::max(largest_, std::fabs(v));
    }
  std::sort(sorted_.begin(), sorted_.end());
  for (size_t j = 1; j < sorted_.size(); ++j) gaps_.push_back({sorted_[j] - sorted_[j - 1], j});
  std::sort(gaps_.begin(), gaps_.end());
}

std::string FiguresAmong::Figure(size_t i, std::initializer_list<double> own) const {
  double largest = largest_;
  std::vector<double> added;
  for (double v : own)
    if (Finite(v)) {
      added.push_back(v);
      largest = std::max(largest, std::fabs(v));
    }
  std::sort(added.begin(), added.end());
  double minGap = 0;
  const auto consider = [&](double gap) {
    if (GapCounts(gap, largest) && (minGap == 0 || gap < minGap)) minGap = gap;
  };
  // The gaps between neighbours of the set and the added figures together: the added figures in
  // a stretch of the set (from sorted_[j - 1], which they are not below, up to sorted_[j], which
  // they are below; or beyond an end) make the gaps of that stretch with them, which replace the
  // set's gap j there; the set's other gaps stay.
  std::vector<size_t> replaced;  // gap j lies between sorted_[j - 1] and sorted_[j]
  for (size_t a = 0; a < added.size();) {
    const size_t j = static_cast<size_t>(std::upper_bound(sorted_.begin(), sorted_.end(), added[a]) - sorted_.begin());
    size_t b = a + 1;
    while (b < added.size() && (j == sorted_.size() || added[b] < sorted_[j])) ++b;
    std::vector<double> stretch;
    if (j > 0) stretch.push_back(sorted_[j - 1]);
    stretch.insert(stretch.end(), added.begin() + static_cast<std::ptrdiff_t>(a), added.begin() + static_cast<std::ptrdiff_t>(b));
    if (j < sorted_.size()) stretch.push_back(sorted_[j]);
    for (size_t k = 1; k < stretch.size(); ++k) consider(stretch[k] - stretch[k - 1]);
    if (j > 0 && j < sorted_.size()) replaced.push_back(j);
    a = b;
  }
  // The smallest gap of the set that counts and is not replaced.
  const auto counted = std::partition_point(gaps_.begin(), gaps_.end(), [&](const std::pair<double, size_t> &g) {
    return !GapCounts(g.first, largest);
  });
  for (auto g = counted; g != gaps_.end(); ++g) {
    if (std::find(replaced.begin(), replaced.end(), g->second) != replaced.end()) continue;
    consider(g->first);
    break;
  }
  const int need = NeededDecimals(largest, minGap, decimals_, true);
  return FigureWithDecimals(set_[i], width_, decimals_, need, true);
}

std::vector<std::string> ReportFigures(std::initializer_list<double> values, int width, int decimals) {
  return Figures(std::vector<double>(values), width, decimals, true);
}

std::vector<std::string> ReportFigures(const std::vector<double> &values, int width, int decimals) {
  return Figures(values, width, decimals, true);
}

std::vector<std::string> TickFigures(const std::vector<double> &values, int width, int decimals) {
  // A tick that misses 0 by the rounding of the additions that made it (1e-17 against ticks of
  // 0.01) is 0.
  double largest = 0;
  for (double v : values)
    if (Finite(v)) largest = std::max(largest, std::fabs(v));
  std::vector<double> ticks = values;
  for (double &v : ticks)
    if (Finite(v) && std::fabs(v) <= 1e-10 * largest) v = 0;
  return Figures(ticks, width, decimals, false);
}

std::string WidthFigure(double v, int width, int decimals) {
  const std::string text = vcl::Format(FigureSpec(width, decimals, 'f'), v);
  if (static_cast<int>(text.size()) <= width || !Finite(v) || v == 0) return text;
  const int digits = std::max(4, decimals);  // what "%<width>.<decimals>g" would keep, four at least
  const auto fits = [width](const std::string &t) { return static_cast<int>(t.size()) <= width; };
  // Fewer decimals, while the text keeps as many significant digits.
  for (int d = decimals - 1; d >= 0 && DecimalExponent(v) + 1 + d >= digits; --d) {
    const std::string fixed = vcl::Format(FigureSpec(width, d, 'f'), v);
    if (fits(fixed)) return fixed;
  }
  for (int g = 15; g >= digits; --g) {
    const std::string general = vcl::Format(FigureSpec(width, g, 'g'), v);
    if (fits(general)) return general;
  }
  for (int g = 15; g >= digits; --g) {
    const std::string shortExponent = vcl::Format("%" + std::to_string(width) + "s",
                                                  vcl::FloatToStrF(v, vcl::TFloatFormat::ffGeneral, g, 0));
    if (fits(shortExponent)) return shortExponent;
  }
  return vcl::Format(FigureSpec(width, digits, 'g'), v);
}

std::string ColumnFigure(double v, int width, int decimals) {
  const std::string text = ReportFigure(v, width, decimals);
  // A text of the field's width that begins with a blank stands apart from the field before it.
  const auto apart = [width](const std::string &t) { return static_cast<int>(t.size()) <= width && !t.empty() && t.front() == ' '; };
  if (width <= 1 || apart(text) || !Finite(v)) return text;
  for (int d = decimals - 1; d >= 0; --d) {
    const std::string fixed = vcl::Format(FigureSpec(width, d, 'f'), v);
    if (!KeepsFourSignificantDigits(fixed, v)) break;
    if (apart(fixed)) return fixed;
  }
  for (int digits = 15; digits >= 4; --digits) {
    const std::string general = vcl::Format(FigureSpec(width, digits, 'g'), v);
    if (apart(general)) return general;
  }
  for (int digits = 15; digits >= 4; --digits) {
    const std::string shortExponent = vcl::Format("%" + std::to_string(width) + "s",
                                                  vcl::FloatToStrF(v, vcl::TFloatFormat::ffGeneral, digits, 0));
    if (apart(shortExponent)) return shortExponent;
  }
  return text;
}
