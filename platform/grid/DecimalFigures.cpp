#include "DecimalFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace oxgrid {

namespace {

// A decimal: sign, significant digits d1 d2 ... dn (no leading zero) and the place of the point,
// the value being 0.d1d2...dn x 10^point.
struct Figures {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// The figures of a finite non-zero x: the shortest decimal that reads back as x (precision < 0),
// or x correctly rounded to precision + 1 significant digits.
Figures FiguresOf(double x, int precision) {
  char buf[64];
  const std::to_chars_result r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific)
                                               : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, precision);
  Figures f;
  const char *p = buf;
  if (*p == '-') {
    f.negative = true;
    ++p;
  }
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') f.digits += *p;
  int exponent = 0;
  if (p < r.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), r.ptr, exponent);
  f.point = exponent + 1;
  while (f.digits.size() > 1 && f.digits.back() == '0') f.digits.pop_back();
  return f;
}

// The double nearest to the decimal  sign digits x 10^exponent  (digits a run of decimal digits).
double NearestDouble(bool negative, const std::string &digits, int exponent) {
  const std::string text = digits + "e" + std::to_string(exponent);
  double v = 0;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
  // Beyond the doubles: an infinity (the caller's error value) or zero.
  if (r.ec == std::errc::result_out_of_range) v = exponent + static_cast<long long>(digits.size()) > 0 ? HUGE_VAL : 0.0;
  return negative ? -v : v;
}

// f cut at `decimals` decimals by mode, as the nearest double.
double Cut(const Figures &f, int decimals, DecimalCut mode) {
  const long long keep = static_cast<long long>(f.point) + decimals;
  if (keep >= static_cast<long long>(f.digits.size())) return NearestDouble(f.negative, f.digits, f.point - static_cast<int>(f.digits.size()));
  std::string kept = keep > 0 ? f.digits.substr(0, static_cast<size_t>(keep)) : std::string();
  bool up = false;
  switch (mode) {
  case DecimalCut::HalfAwayFromZero:
    // Below the first dropped place the value is less than half a unit.
    up = keep >= 0 && f.digits[static_cast<size_t>(keep)] >= '5';
    break;
  case DecimalCut::AwayFromZero:
    up = true; // the figures have no trailing zeros: something non-zero is dropped
    break;
  case DecimalCut::TowardsZero:
    break;
  }
  if (up) {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[i - 1];
  }
  if (kept.empty()) return 0.0;
  return NearestDouble(f.negative, kept, -decimals);
}

} // namespace

double Significant15(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double v = x;
  std::from_chars(buf, r.ptr, v, std::chars_format::scientific);
  return v;
}

namespace {
// Below 10^14 a whole-number cut lies among the first 14 significant digits; a whole number
// is its own figures.
double AsRead(double x) { return std::fabs(x) < 1e14 && x != std::trunc(x) ? Significant15(x) : x; }
} // namespace

double FloorFigures(double x) { return std::floor(AsRead(x)); }
double TruncFigures(double x) { return std::trunc(AsRead(x)); }
double CeilFigures(double x) { return std::ceil(AsRead(x)); }

double RoundDecimal(double x, int digits, DecimalCut mode) {
  if (!std::isfinite(x) || x == 0) return x;
  if (digits >= 0 && x == std::trunc(x)) return x; // a whole number has no decimals to cut
  digits = std::clamp(digits, -400, 400);
  if (mode == DecimalCut::HalfAwayFromZero) return Cut(FiguresOf(x, -1), digits, mode);
  const Figures shortest = FiguresOf(x, -1);
  const long long place = static_cast<long long>(shortest.point) + digits; // significant digits kept
  // From the 18th significant digit on, the cut moves x by less than half a unit of its last
  // place: the nearest double is x itself.
  if (place >= 18) return x;
  // A cut among the first 14 digits works on the 15-digit figures, so that a value that is a
  // cut point to 15 digits (4.35 * 100, 8.2 - 0.2) is that point; further down the 40-digit
  // figures cut the double exactly (a double's expansion differs from a decimal of 18 digits
  // well before its 40th).
  return Cut(FiguresOf(x, place <= 14 ? 14 : 39), digits, mode);
}

bool FiguresEqual(double a, double b) {
  if (a == b) return true;
  if (a == 0 || b == 0 || (a < 0) != (b < 0) || !std::isfinite(a) || !std::isfinite(b)) return false;
  return std::fabs(a - b) < std::ldexp(std::min(std::fabs(a), std::fabs(b)), -48);
}

int CompareFigures(double a, double b) {
  if (FiguresEqual(a, b)) return 0;
  return a < b ? -1 : 1;
}

} // namespace oxgrid
