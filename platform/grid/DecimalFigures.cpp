#include "DecimalFigures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Whether a cut by mode moves the kept digits one unit away from zero, given the first dropped
// digit (or none: dropping starts above the first digit) and that something non-zero is dropped.
bool UnitAway(DecimalCut mode, bool negative, bool halfOrMore) {
  switch (mode) {
  case DecimalCut::HalfAwayFromZero: return halfOrMore;
  case DecimalCut::AwayFromZero: return true;
  case DecimalCut::TowardsZero: return false;
  case DecimalCut::Down: return negative;
  case DecimalCut::Up: return !negative;
  }
  return false;
}

// f cut at `decimals` decimals by mode, as the nearest double.
double Cut(const Figures &f, int decimals, DecimalCut mode) {
  const long long keep = static_cast<long long>(f.point) + decimals;
  if (keep >= static_cast<long long>(f.digits.size())) return NearestDouble(f.negative, f.digits, f.point - static_cast<int>(f.digits.size()));
  std::string kept = keep > 0 ? f.digits.substr(0, static_cast<size_t>(keep)) : std::string();
  // The figures have no trailing zeros: something non-zero is dropped. Below the first dropped
  // place the value is less than half a unit.
  const bool up = UnitAway(mode, f.negative, keep >= 0 && f.digits[static_cast<size_t>(keep)] >= '5');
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

// Powers of ten: the double nearest to 10^k for k in [-kPowRange, kPowRange] (exact up to 10^22).
constexpr int kPowRange = 340;
using Pow10Array = std::array<double, 2 * kPowRange + 1>;
const Pow10Array &Pow10Table() {
  static const Pow10Array table = [] {
    Pow10Array t{};
    for (int k = -kPowRange; k <= kPowRange; ++k) {
      const std::string text = "1e" + std::to_string(k);
      double v = 0;
      const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), v);
      t[static_cast<size_t>(k + kPowRange)] = r.ec == std::errc::result_out_of_range ? (k > 0 ? HUGE_VAL : 0.0) : v;
    }
    return t;
  }();
  return table;
}
inline double Pow10(const Pow10Array &table, int k) { return table[static_cast<size_t>(k + kPowRange)]; }

// The powers of ten that are doubles exactly: 10^0 .. 10^22.
constexpr std::array<double, 23> kExactPow10 = [] {
  std::array<double, 23> t{};
  double p = 1;
  for (double &v : t) {
    v = p;
    p *= 10;
  }
  return t;
}();

constexpr double kTwoPow48 = 281474976710656.0;
constexpr double kTwoPow52 = 4503599627370496.0;
constexpr double kTwoPow53 = 9007199254740992.0;
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// x without its fraction, for |x| < 2^63 (a conversion, no library call).
inline double TruncSmall(double x) { return static_cast<double>(static_cast<long long>(x)); }


// floor(log10(m)) for a finite m > 0: the binary exponent gives it to within one (log10(2) as
// 1292913986 / 2^32), the table of powers settles it.
int DecimalExponent(double m, const Pow10Array &pow10) {
  if (m < kSmallestNormal) return static_cast<int>(std::floor(std::log10(m)));
  std::uint64_t bits = 0;
  std::memcpy(&bits, &m, sizeof bits);
  const long long binary = static_cast<long long>((bits >> 52) & 0x7FF) - 1023;
  int e = static_cast<int>((binary * 1292913986LL) >> 32);
  if (m >= Pow10(pow10, e + 1)) ++e;
  return e;
}

// p + e = a * b exactly (Dekker's product; |a|, |b| well inside the double range).
inline void ExactProduct(double a, double b, double &p, double &e) {
  p = a * b;
  constexpr double split = 134217729.0; // 2^27 + 1
  const double ta = split * a, ah = ta - (ta - a), al = a - ah;
  const double tb = split * b, bh = tb - (tb - b), bl = b - bh;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// x cut at the place 10^c by mode, on the figures of x rounded to the place 10^q (q < c): the
// scaled x is taken exactly as a sum of two doubles, rounded to a whole number of units of 10^q
// (below 10^15 of them), cut in double arithmetic (exact on whole numbers below 2^53) and
// scaled back by one correctly rounded operation. False (out untouched) where it cannot tell:
// beyond the exact powers, or with x a half of the place 10^q to about 1e-3 of it (the exact
// decimal of x decides there).
bool FastCut(double x, int q, int c, DecimalCut mode, const Pow10Array &pow10, double &out) {
  if (q < -22 || q > 22 || c > 22 || c < -22 || !(std::fabs(x) < 1e290)) return false;
  double hi = 0, lo = 0;
  if (q <= 0) {
    ExactProduct(x, Pow10(pow10, -q), hi, lo);
  } else {
    const double unit = Pow10(pow10, q);
    hi = x / unit;
    double p = 0, e = 0;
    ExactProduct(hi, unit, p, e);
    lo = ((x - p) - e) / unit;
  }
  if (!(std::fabs(hi) < 1e15)) return false;
  double figures = TruncSmall(hi >= 0 ? hi + 0.5 : hi - 0.5);
  const double d = (hi - figures) + lo;
  if (std::fabs(std::fabs(d) - 0.5) < 1e-3) return false;
  if (d > 0.5) figures += 1;
  if (d < -0.5) figures -= 1;
  const int dropped = c - q;
  double t = 0, rest = figures;
  bool half = false;
  if (dropped < 16) {
    // The whole units: the product with the inexact 10^-dropped lies within a unit of them,
    // and the remainder (exact on whole numbers below 2^53) says which.
    const double unit = Pow10(pow10, dropped);
    t = TruncSmall(figures * Pow10(pow10, -dropped));
    rest = figures - t * unit;
    if (rest >= unit || (rest > 0 && figures < 0)) t += 1, rest -= unit;
    if (rest <= -unit || (rest < 0 && figures > 0)) t -= 1, rest += unit;
    half = 2 * std::fabs(rest) >= unit;
  }
  if (rest != 0 && UnitAway(mode, rest < 0, half)) t += rest < 0 ? -1 : 1;
  if (t == 0) {
    out = 0.0;
    return true;
  }
  out = c >= 0 ? t * Pow10(pow10, c) : t / Pow10(pow10, -c);
  return true;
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

double RoundDecimal(double x, int digits, DecimalCut mode, double magnitude) {
  const double ax = std::fabs(x);
  if (!(ax <= std::numeric_limits<double>::max()) || x == 0) return x;
  // A whole number has no decimals to cut.
  if (digits >= 0 && (ax >= kTwoPow52 || TruncSmall(x) == x)) return x;
  const double m = magnitude > ax && magnitude <= std::numeric_limits<double>::max() ? magnitude : ax;
  // Most numbers lie well away from every cut point and half at the place: further than a unit
  // of the 15th digit of their magnitude (below m * 10^-14 at the scale of the place). Then the
  // 15-digit figures cut as the number itself does, and one scaling by an exact power of ten,
  // a conversion and one correctly rounded operation back give the result.
  if (digits >= -22 && digits <= 22) {
    const double scale = kExactPow10[static_cast<size_t>(digits < 0 ? -digits : digits)];
    const double y = digits >= 0 ? x * scale : x / scale, near = (digits >= 0 ? m * scale : m / scale) * 1e-14;
    if (std::fabs(y) < 1e15 && near < 0.25) {
      const double whole = TruncSmall(y), f = std::fabs(y - whole);
      if (f > near && f < 1 - near && std::fabs(f - 0.5) > near) {
        const bool away = UnitAway(mode, y < 0, f > 0.5);
        const double t = away ? whole + (y < 0 ? -1 : 1) : whole;
        return digits >= 0 ? t / scale : t * scale;
      }
    }
  }
  digits = std::clamp(digits, -400, 400);
  const int c = -digits;
  const Pow10Array &pow10 = Pow10Table();
  const int q = DecimalExponent(m, pow10) - 14; // the place of the 15th significant digit
  if (c > q) {
    // The cut drops the 15th digit: it works on the 15-digit figures, so that a value that is a
    // cut point or a half to 15 digits (4.35 * 100, 8.2 - 0.2, 9199.5 * 0.09) is that point.
    double out = 0;
    if (FastCut(x, q, c, mode, pow10, out)) return out;
    const Figures exact = FiguresOf(x, 39); // a double's expansion differs from a decimal of 18 digits well before its 40th
    const double figures = Cut(exact, -q, DecimalCut::HalfAwayFromZero);
    if (figures == 0 || !std::isfinite(figures)) return Cut(exact, digits, mode);
    return Cut(FiguresOf(figures, -1), digits, mode);
  }
  // Further down the shortest decimal of x is cut: from the 18th significant digit on there is
  // nothing left to cut, and a decimal with no more digits than kept stays as it is.
  if (DecimalExponent(ax, pow10) - c + 1 >= 18) return x;
  return Cut(FiguresOf(x, -1), digits, mode);
}

double FloorFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::Down, magnitude); }
double TruncFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::TowardsZero, magnitude); }
double CeilFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::Up, magnitude); }

bool FiguresEqual(double a, double b, double aMagnitude, double bMagnitude) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const double carried = std::max(aMagnitude, bMagnitude);
  // Whole numbers that no inexact decimal went into are exact: 1E15+1 is not 1E15.
  if (carried == 0 && IsWholeFigure(a) && IsWholeFigure(b)) return false;
  const double size = std::max(std::min(std::fabs(a), std::fabs(b)), carried);
  return std::fabs(a - b) * kTwoPow48 < size;
}

int CompareFigures(double a, double b, double aMagnitude, double bMagnitude) {
  if (FiguresEqual(a, b, aMagnitude, bMagnitude)) return 0;
  return a < b ? -1 : 1;
}

double SumFigures(double x, double xMagnitude, double y, double yMagnitude, bool subtract, double &magnitude) {
  const double other = subtract ? -y : y;
  const double r = x + other;
  magnitude = std::max(CarriedMagnitude(x, xMagnitude), CarriedMagnitude(y, yMagnitude));
  // Only a sum far below its operands can be one of two equal numbers.
  if (r != 0 && std::fabs(r) * kTwoPow48 < std::max({std::fabs(x), xMagnitude, yMagnitude}) &&
      FiguresEqual(x, -other, xMagnitude, yMagnitude))
    return 0.0;
  return r;
}

} // namespace oxgrid
