// Mathematics library of the formula engine.
#include "FormulaFunctions.h"

#include "DecimalFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace oxgrid {

namespace {

template <double (*F)(double)>
Value Unary(CallContext &c) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  return NumberResult(F(x));
}

double Abs(double x) { return std::fabs(x); }
double Sqrt(double x) { return x < 0 ? NAN : std::sqrt(x); }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return x <= 0 ? NAN : std::log(x); }
double Log10(double x) { return x <= 0 ? NAN : std::log10(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Int(double x) { return FloorFigures(x); }
double Sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double Degrees(double x) { return x * 180 / std::numbers::pi; }
double Radians(double x) { return x * std::numbers::pi / 180; }
double Even(double x) {
  const double r = std::ceil(CeilFigures(std::fabs(x)) / 2) * 2;
  return x < 0 ? -r : r;
}
double Odd(double x) {
  double r = CeilFigures(std::fabs(x));
  if (std::fmod(r, 2) == 0) r += 1;
  return x < 0 ? -r : r;
}
double Fact(double x) {
  if (!(x >= 0)) return NAN;
  // 171! is beyond the largest double: the loop ends there with an infinity (#NUM!).
  const long long n = TruncClamp(x, 0, 171);
  // The product in extended precision (64-bit mantissa) keeps its error far below half a unit of
  // the double's last place, so the result is the double nearest to n! (170! included).
  long double r = 1;
  for (long long k = 2; k <= n; ++k) r *= static_cast<long double>(k);
  return n > 170 ? HUGE_VAL : static_cast<double>(r);
}

bool TwoNumbers(CallContext &c, double &x, double &y, Value &err) { return c.Number(0, x, err) && c.Number(1, y, err); }

// ROUND, ROUNDUP, ROUNDDOWN and TRUNC at a number of decimals (TRUNC without one: 0), on the
// decimal figures of the number (DecimalFigures.h).
Value RoundTo(CallContext &c, DecimalCut mode) {
  double x = 0, d = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (c.Count() > 1 && !c.Number(1, d, err)) return err;
  return NumberResult(RoundDecimal(x, static_cast<int>(TruncClamp(d, -1000, 1000)), mode));
}

Value Round(CallContext &c) { return RoundTo(c, DecimalCut::HalfAwayFromZero); }
Value RoundUp(CallContext &c) { return RoundTo(c, DecimalCut::AwayFromZero); }
Value RoundDown(CallContext &c) { return RoundTo(c, DecimalCut::TowardsZero); }
Value Trunc(CallContext &c) { return RoundTo(c, DecimalCut::TowardsZero); }

// MOD(a; b) = a - b * INT(a / b), the quotient taken as the user reads it (10 / 0.2 is 50). A
// remainder within the rounding error of a (a and b * INT(a / b) equal to 15 digits) is 0: a is
// then a multiple of b as far as its figures go (MOD(1;0.1), MOD(1E20;3)). The result takes the
// sign of the divisor.
Value Mod(CallContext &c) {
  double a = 0, b = 0;
  Value err;
  if (!TwoNumbers(c, a, b, err)) return err;
  if (b == 0) return Value::Error(FormulaError::DivZero);
  if (!std::isfinite(a) || !std::isfinite(b)) return Value::Error(FormulaError::Num);
  const double q = a / b;
  if (!std::isfinite(q)) return Value::Error(FormulaError::Num);
  const double m = FloorFigures(q) * b;
  if (FiguresEqual(a, m)) return Value::Number(0);
  double r = a - m;
  // A quotient read up to the next whole number leaves a remainder of the other sign, a few
  // units of the 15th digit of a: the comparison above has taken it.
  if (r != 0 && (r < 0) != (b < 0)) r += b;
  return NumberResult(r);
}

Value Quotient(CallContext &c) {
  double a = 0, b = 0;
  Value err;
  if (!TwoNumbers(c, a, b, err)) return err;
  if (b == 0) return Value::Error(FormulaError::DivZero);
  return NumberResult(TruncFigures(a / b));
}

Value Power(CallContext &c) {
  double a = 0, b = 0;
  Value err;
  if (!TwoNumbers(c, a, b, err)) return err;
  if (a == 0 && b < 0) return Value::Error(FormulaError::DivZero);
  return NumberResult(std::pow(a, b));
}

Value Log(CallContext &c) {
  double x = 0, base = 10;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (c.Count() > 1 && !c.Number(1, base, err)) return err;
  if (x <= 0 || base <= 0 || base == 1) return Value::Error(FormulaError::Num);
  // Bases 10 and 2 have their own functions, exact on powers; ln x / ln b is off by an ulp there
  // (LOG(1000) would be 2.9999999999999996 and INT(LOG(1000)) 2). For any other base a result
  // next to a whole number n is n when base^n is x exactly (LOG(125;5) = 3).
  if (base == 10) return NumberResult(std::log10(x));
  if (base == 2) return NumberResult(std::log2(x));
  const double r = std::log(x) / std::log(base);
  const double n = std::round(r);
  if (n != r && std::fabs(r - n) <= 4 * std::numeric_limits<double>::epsilon() * std::max(1.0, std::fabs(n)) &&
      std::fabs(n) <= 1100 && std::pow(base, n) == x)
    return Value::Number(n);
  return NumberResult(r);
}

Value Atan2(CallContext &c) {
  double x = 0, y = 0;
  Value err;
  if (!TwoNumbers(c, x, y, err)) return err;
  if (x == 0 && y == 0) return Value::Error(FormulaError::DivZero);
  return NumberResult(std::atan2(y, x));
}

// CEILING and FLOOR round to a multiple of the significance (sign of the significance must
// match a non-zero number).
Value ToMultiple(CallContext &c, bool up) {
  double x = 0, s = 1;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (c.Count() > 1 && !c.Number(1, s, err)) return err;
  if (s == 0) return Value::Number(0);
  if (x > 0 && s < 0) return Value::Error(FormulaError::Num);
  const double q = x / s;
  return NumberResult((up ? CeilFigures(q) : FloorFigures(q)) * s);
}
Value Ceiling(CallContext &c) { return ToMultiple(c, true); }
Value Floor(CallContext &c) { return ToMultiple(c, false); }

Value Combin(CallContext &c) {
  double n = 0, k = 0;
  Value err;
  if (!TwoNumbers(c, n, k, err)) return err;
  n = TruncFigures(n);
  k = TruncFigures(k);
  if (n < 0 || k < 0 || k > n) return Value::Error(FormulaError::Num);
  // The partial products C(n - m + i, i) grow at least as 2^i, so the loop ends with an
  // infinity (#NUM!) after about a thousand steps whatever the arguments.
  const double m = std::min(k, n - k);
  double r = 1;
  for (double i = 1; i <= m && std::isfinite(r); ++i) r = r * (n - m + i) / i;
  return NumberResult(std::round(r));
}

Value Pi(CallContext &) { return Value::Number(std::numbers::pi); }

Value Rand(CallContext &) {
  static std::mt19937_64 gen{std::random_device{}()};
  return Value::Number(std::uniform_real_distribution<double>(0.0, 1.0)(gen));
}

Value Sum(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!c.Numbers(v, err)) return err;
  long double s = 0;
  for (double x : v) s += x;
  return NumberResult(static_cast<double>(s));
}

Value SumSq(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!c.Numbers(v, err)) return err;
  long double s = 0;
  for (double x : v) s += static_cast<long double>(x) * x;
  return NumberResult(static_cast<double>(s));
}

Value Product(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!c.Numbers(v, err)) return err;
  long double p = v.empty() ? 0 : 1;
  for (double x : v) p *= x;
  return NumberResult(static_cast<double>(p));
}

// SUMPRODUCT(range; range; ...): ranges of one shape; cells that are not numbers count as 0.
Value SumProduct(CallContext &c) {
  std::vector<GridRect> ranges;
  for (int i = 0; i < c.Count(); ++i) {
    if (!c.IsReference(i)) return Value::Error(FormulaError::Value);
    ranges.push_back(c.Range(i));
    if (ranges[i].Right - ranges[i].Left != ranges[0].Right - ranges[0].Left ||
        ranges[i].Bottom - ranges[i].Top != ranges[0].Bottom - ranges[0].Top)
      return Value::Error(FormulaError::Value);
  }
  // Cells beyond the grid count as 0 and make their whole product 0: the walk stops where
  // the first range leaves the grid.
  int height = ranges[0].Bottom - ranges[0].Top, width = ranges[0].Right - ranges[0].Left;
  for (const GridRect &g : ranges) {
    height = std::min(height, c.Grid().RowCount() - 1 - g.Top);
    width = std::min(width, c.Grid().ColCount() - 1 - g.Left);
  }
  long double s = 0;
  for (int r = 0; r <= height; ++r)
    for (int k = 0; k <= width; ++k) {
      long double p = 1;
      for (const GridRect &g : ranges) {
        const Value v = c.CellValue(g.Left + k, g.Top + r);
        if (v.IsError()) return v;
        p *= v.IsNumber() ? v.num : 0.0;
      }
      s += p;
    }
  return NumberResult(static_cast<double>(s));
}

} // namespace

void AddMathFunctions(std::vector<FunctionInfo> &t) {
  const char *L = "math";
  t.insert(t.end(), {
      {"ABS", 1, 1, Unary<Abs>, L},        {"SQRT", 1, 1, Unary<Sqrt>, L},       {"EXP", 1, 1, Unary<Exp>, L},
      {"LN", 1, 1, Unary<Ln>, L},          {"LOG10", 1, 1, Unary<Log10>, L},     {"LOG", 1, 2, Log, L},
      {"POWER", 2, 2, Power, L},           {"SIN", 1, 1, Unary<Sin>, L},         {"COS", 1, 1, Unary<Cos>, L},
      {"TAN", 1, 1, Unary<Tan>, L},        {"ASIN", 1, 1, Unary<Asin>, L},       {"ACOS", 1, 1, Unary<Acos>, L},
      {"ATAN", 1, 1, Unary<Atan>, L},      {"ATAN2", 2, 2, Atan2, L},            {"SINH", 1, 1, Unary<Sinh>, L},
      {"COSH", 1, 1, Unary<Cosh>, L},      {"TANH", 1, 1, Unary<Tanh>, L},       {"PI", 0, 0, Pi, L},
      {"ROUND", 2, 2, Round, L},           {"ROUNDUP", 2, 2, RoundUp, L},        {"ROUNDDOWN", 2, 2, RoundDown, L},
      {"INT", 1, 1, Unary<Int>, L},        {"TRUNC", 1, 2, Trunc, L},            {"MOD", 2, 2, Mod, L},
      {"QUOTIENT", 2, 2, Quotient, L},     {"SIGN", 1, 1, Unary<Sign>, L},       {"CEILING", 1, 2, Ceiling, L},
      {"FLOOR", 1, 2, Floor, L},           {"EVEN", 1, 1, Unary<Even>, L},       {"ODD", 1, 1, Unary<Odd>, L},
      {"FACT", 1, 1, Unary<Fact>, L},      {"COMBIN", 2, 2, Combin, L},          {"DEGREES", 1, 1, Unary<Degrees>, L},
      {"RADIANS", 1, 1, Unary<Radians>, L}, {"RAND", 0, 0, Rand, L},             {"SUM", 1, -1, Sum, L},
      {"SUMSQ", 1, -1, SumSq, L},          {"PRODUCT", 1, -1, Product, L},       {"SUMPRODUCT", 1, -1, SumProduct, L},
  });
}

} // namespace oxgrid
