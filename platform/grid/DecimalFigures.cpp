#include "DecimalFigures.h"

#include <algorithm>
#include <array>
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

// Powers of ten: the double nearest to 10^k for k in [-kPowRange, kPowRange], and the exact
// ones in extended precision up to 10^27 (a 64-bit mantissa holds 5^27).
constexpr int kPowRange = 340;
const std::array<double, 2 * kPowRange + 1> &Pow10Table() {
  static const std::array<double, 2 * kPowRange + 1> table = [] {
    std::array<double, 2 * kPowRange + 1> t{};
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
constexpr std::array<long double, 28> kExactPow10 = [] {
  std::array<long double, 28> t{};
  long double p = 1;
  for (long double &v : t) {
    v = p;
    p *= 10;
  }
  return t;
}();
constexpr std::array<long long, 19> kIntPow10 = [] {
  std::array<long long, 19> t{};
  long long p = 1;
  for (long long &v : t) {
    v = p;
    p = p <= 100000000000000000LL ? p * 10 : p;
  }
  return t;
}();

// floor(log10(m)) for a finite m > 0: the binary exponent gives it to within one, the table of
// powers settles it.
int DecimalExponent(double m) {
  int binary = 0;
  std::frexp(m, &binary);
  int e = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
  const auto &pow10 = Pow10Table();
  if (e + 1 <= kPowRange && m >= pow10[static_cast<size_t>(e + 1 + kPowRange)]) ++e;
  return e;
}

// A whole number below 2^53, where every whole number is a double.
bool IsWhole(double x) { return x == std::trunc(x) && std::fabs(x) < 9007199254740992.0; }

// x cut at the place 10^c by mode, on the figures of x rounded to the place 10^q (q < c), in
// integer arithmetic: false (out untouched) where it cannot tell, beyond the exact powers or with
// x a half of the place 10^q to about 1e-3 of it (the exact decimal of x decides there).
bool FastCut(double x, int q, int c, DecimalCut mode, double &out) {
  if (q < -27 || q > 27) return false;
  const long double n = q <= 0 ? static_cast<long double>(x) * kExactPow10[static_cast<size_t>(-q)]
                               : static_cast<long double>(x) / kExactPow10[static_cast<size_t>(q)];
  if (!(std::fabs(n) < 9e15L)) return false;
  const long double below = std::floor(n), frac = n - below;
  if (std::fabs(frac - 0.5L) < 1e-3L) return false;
  const long long figures = static_cast<long long>(frac > 0.5L ? below + 1 : below);
  const int dropped = c - q;
  long long t = 0, rest = figures;
  bool half = false;
  if (dropped < 17) {
    const long long unit = kIntPow10[static_cast<size_t>(dropped)];
    t = figures / unit;
    rest = figures % unit;
    half = 2 * (rest < 0 ? -rest : rest) >= unit;
  }
  if (rest != 0 && UnitAway(mode, rest < 0, half)) t += rest < 0 ? -1 : 1;
  if (t == 0) {
    out = 0.0;
    return true;
  }
  // One correctly rounded operation on exact operands: the double nearest to t x 10^c.
  if (c >= 0) {
    if (c > 22) return false;
    out = static_cast<double>(t) * Pow10Table()[static_cast<size_t>(c + kPowRange)];
  } else {
    if (c < -22) return false;
    out = static_cast<double>(t) / Pow10Table()[static_cast<size_t>(-c + kPowRange)];
  }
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
  if (!std::isfinite(x) || x == 0) return x;
  if (digits >= 0 && x == std::trunc(x)) return x; // a whole number has no decimals to cut
  digits = std::clamp(digits, -400, 400);
  const int c = -digits;
  const double m = std::isfinite(magnitude) ? std::max(magnitude, std::fabs(x)) : std::fabs(x);
  const int q = DecimalExponent(m) - 14; // the place of the 15th significant digit
  if (c > q) {
    // The cut drops the 15th digit: it works on the 15-digit figures, so that a value that is a
    // cut point or a half to 15 digits (4.35 * 100, 8.2 - 0.2, 9199.5 * 0.09) is that point.
    double out = 0;
    if (FastCut(x, q, c, mode, out)) return out;
    const Figures exact = FiguresOf(x, 39); // a double's expansion differs from a decimal of 18 digits well before its 40th
    const double figures = Cut(exact, -q, DecimalCut::HalfAwayFromZero);
    if (figures == 0 || !std::isfinite(figures)) return Cut(exact, digits, mode);
    return Cut(FiguresOf(figures, -1), digits, mode);
  }
  // Further down the shortest decimal of x is cut: from the 18th significant digit on there is
  // nothing left to cut, and a decimal with no more digits than kept stays as it is.
  if (DecimalExponent(std::fabs(x)) - c + 1 >= 18) return x;
  return Cut(FiguresOf(x, -1), digits, mode);
}

double FloorFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::Down, magnitude); }
double TruncFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::TowardsZero, magnitude); }
double CeilFigures(double x, double magnitude) { return RoundDecimal(x, 0, DecimalCut::Up, magnitude); }

double CarriedMagnitude(double x, double xMagnitude) {
  if (xMagnitude > 0) return std::max(xMagnitude, std::fabs(x));
  return IsWhole(x) ? 0.0 : std::fabs(x);
}

bool FiguresEqual(double a, double b, double aMagnitude, double bMagnitude) {
  if (a == b) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  const double carried = std::max(aMagnitude, bMagnitude);
  // Whole numbers that no inexact decimal went into are exact: 1E15+1 is not 1E15.
  if (carried == 0 && IsWhole(a) && IsWhole(b)) return false;
  const double size = std::max(std::min(std::fabs(a), std::fabs(b)), carried);
  return std::fabs(a - b) < std::ldexp(size, -48);
}

int CompareFigures(double a, double b, double aMagnitude, double bMagnitude) {
  if (FiguresEqual(a, b, aMagnitude, bMagnitude)) return 0;
  return a < b ? -1 : 1;
}

double SumFigures(double x, double xMagnitude, double y, double yMagnitude, bool subtract, double &magnitude) {
  const double other = subtract ? -y : y;
  const double r = x + other;
  magnitude = std::max(CarriedMagnitude(x, xMagnitude), CarriedMagnitude(y, yMagnitude));
  if (r != 0 && FiguresEqual(x, -other, xMagnitude, yMagnitude)) return 0.0;
  return r;
}

double ProductMagnitude(double r, double x, double xMagnitude, double y, double yMagnitude) {
  if (r == 0 || !std::isfinite(r)) return 0;
  const double cx = CarriedMagnitude(x, xMagnitude), cy = CarriedMagnitude(y, yMagnitude);
  if (cx == 0 && cy == 0) return 0;
  return std::fabs(r) * std::max(cx / std::fabs(x), cy / std::fabs(y));
}

} // namespace oxgrid
