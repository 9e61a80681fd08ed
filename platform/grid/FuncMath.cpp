// Mathematics library of the formula engine.
#include "FormulaFunctions.h"

#include "DecimalFigures.h"
#include "FormulaEngine.h"
#include "FormulaParser.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace oxgrid {

namespace {

template <double (*F)(double)>
Value Unary(CallContext &c) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  return NumberResult(F(x));
}

// A function of a number as the user reads it: the number with its error magnitude.
template <double (*F)(double, double)>
Value UnaryFigures(CallContext &c) {
  double x = 0, magnitude = 0;
  Value err;
  if (!c.Number(0, x, magnitude, err)) return err;
  return NumberResult(F(x, magnitude));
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
double Int(double x, double magnitude) { return FloorFigures(x, magnitude); }
double Sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double Degrees(double x) { return x * 180 / std::numbers::pi; }
double Radians(double x) { return x * std::numbers::pi / 180; }
double Even(double x, double magnitude) {
  const double r = std::ceil(CeilFigures(std::fabs(x), magnitude) / 2) * 2;
  return x < 0 ? -r : r;
}
double Odd(double x, double magnitude) {
  double r = CeilFigures(std::fabs(x), magnitude);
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
  double x = 0, magnitude = 0, d = 0;
  Value err;
  if (!c.Number(0, x, magnitude, err)) return err;
  if (c.Count() > 1 && !c.Number(1, d, err)) return err;
  return NumberResult(RoundDecimal(x, static_cast<int>(TruncClamp(d, -1000, 1000)), mode, magnitude));
}

Value Round(CallContext &c) { return RoundTo(c, DecimalCut::HalfAwayFromZero); }
Value RoundUp(CallContext &c) { return RoundTo(c, DecimalCut::AwayFromZero); }
Value RoundDown(CallContext &c) { return RoundTo(c, DecimalCut::TowardsZero); }
Value Trunc(CallContext &c) { return RoundTo(c, DecimalCut::TowardsZero); }

// MOD(a; b) = a - b * INT(a / b), the quotient taken as the user reads it (10 / 0.2 is 50). A
// remainder within the rounding error of a (a and b * INT(a / b) equal to 15 digits) is 0: a is
// then a multiple of b as far as its figures go (MOD(1;0.1), MOD(1E20;3)). The result takes the
// sign of the divisor and carries the error magnitude of a.
Value Mod(CallContext &c) {
  double a = 0, b = 0, ma = 0, mb = 0;
  Value err;
  if (!c.Number(0, a, ma, err) || !c.Number(1, b, mb, err)) return err;
  if (b == 0) return Value::Error(FormulaError::DivZero);
  if (!std::isfinite(a) || !std::isfinite(b)) return Value::Error(FormulaError::Num);
  const double q = a / b;
  if (!std::isfinite(q)) return Value::Error(FormulaError::Num);
  const double f = FloorFigures(q, QuotientMagnitude(q, a, ma, b, mb)), m = f * b;
  const double mm = ProductMagnitude(f, 0, b, mb);
  if (FiguresEqual(a, m, ma, mm)) return Value::Number(0);
  double r = a - m;
  // A quotient read up to the next whole number leaves a remainder of the other sign, a few
  // units of the 15th digit of a: the comparison above has taken it.
  if (r != 0 && (r < 0) != (b < 0)) r += b;
  return NumberResult(r, std::max(CarriedMagnitude(a, ma), CarriedMagnitude(m, mm)));
}

Value Quotient(CallContext &c) {
  double a = 0, b = 0, ma = 0, mb = 0;
  Value err;
  if (!c.Number(0, a, ma, err) || !c.Number(1, b, mb, err)) return err;
  if (b == 0) return Value::Error(FormulaError::DivZero);
  const double q = a / b;
  return NumberResult(TruncFigures(q, QuotientMagnitude(q, a, ma, b, mb)));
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
  double x = 0, s = 1, mx = 0, ms = 0;
  Value err;
  if (!c.Number(0, x, mx, err)) return err;
  if (c.Count() > 1 && !c.Number(1, s, ms, err)) return err;
  if (s == 0) return Value::Number(0);
  if (x > 0 && s < 0) return Value::Error(FormulaError::Num);
  const double q = x / s, mq = QuotientMagnitude(q, x, mx, s, ms);
  return NumberResult((up ? CeilFigures(q, mq) : FloorFigures(q, mq)) * s);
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

// The sum in extended precision; a sum within the rounding of its largest inexact term (2^-48 of
// it, as two numbers that cancel in "+") is 0, and the result carries that term's magnitude.
Value Sum(CallContext &c) {
  std::vector<double> v;
  Value err;
  if (!c.Numbers(v, err)) return err;
  long double s = 0;
  double magnitude = 0;
  for (double x : v) {
    s += x;
    magnitude = std::max(magnitude, CarriedMagnitude(x, 0));
  }
  const double r = static_cast<double>(s);
  if (std::fabs(r) < std::ldexp(magnitude, -48)) return Value::Number(0, magnitude);
  return NumberResult(r, magnitude);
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

// The first range of more than one cell in a tree, looking into function calls only when
// inside is true; false when there is none.
bool FirstRange(const FormulaNode &node, bool inside, GridRect &out) {
  using K = FormulaNode::Kind;
  if (node.kind == K::Range && (node.col != node.col2 || node.row != node.row2)) {
    out = {node.col, node.row, node.col2, node.row2};
    return true;
  }
  if (node.kind == K::Call && !inside) return false;
  for (const auto &a : node.args)
    if (FirstRange(*a, inside, out)) return true;
  return false;
}

// SUMPRODUCT(array; array; ...): the sum of the products of the arrays' elements, place by place.
// An array is a range (cells that are not numbers count as 0) or an expression computed place by
// place over the ranges it reads as values ((A1:A5>2)*B1:B5, ABS(A1:A5)); its shape is that of
// its first range outside function calls (inside them when there is none), one place without a
// range. An error at a place, a text an operator cannot take as a number included, is the
// result; a text the expression gives counts as 0. All arrays have one shape, else #VALUE!.
Value SumProduct(CallContext &c) {
  struct Array {
    GridRect shape;
    bool plain;   // a reference: its cells are read directly
    bool ranged;  // the shape comes from a range
  };
  std::vector<Array> arrays;
  for (int i = 0; i < c.Count(); ++i) {
    Array a{GridRect{}, c.IsReference(i), true};
    if (a.plain)
      a.shape = c.Range(i);
    else if (!FirstRange(c.ArgNode(i), false, a.shape) && !FirstRange(c.ArgNode(i), true, a.shape))
      a.ranged = false;
    arrays.push_back(a);
    const GridRect &s = a.shape, &f = arrays[0].shape;
    if (s.Right - s.Left != f.Right - f.Left || s.Bottom - s.Top != f.Bottom - f.Top) return Value::Error(FormulaError::Value);
  }
  // Cells beyond the grid count as 0 and make their whole product 0: the walk stops where
  // the first range leaves the grid.
  int height = arrays[0].shape.Bottom - arrays[0].shape.Top, width = arrays[0].shape.Right - arrays[0].shape.Left;
  for (const Array &a : arrays) {
    if (!a.ranged) continue;
    height = std::min(height, c.Grid().RowCount() - 1 - a.shape.Top);
    width = std::min(width, c.Grid().ColCount() - 1 - a.shape.Left);
  }
  long double s = 0;
  for (int r = 0; r <= height; ++r)
    for (int k = 0; k <= width; ++k) {
      long double p = 1;
      for (size_t i = 0; i < arrays.size(); ++i) {
        const Array &a = arrays[i];
        const Value v = a.plain ? c.CellValue(a.shape.Left + k, a.shape.Top + r)
                                : c.Engine().EvaluateAt(c.ArgNode(static_cast<int>(i)), k, r);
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
      {"INT", 1, 1, UnaryFigures<Int>, L},        {"TRUNC", 1, 2, Trunc, L},            {"MOD", 2, 2, Mod, L},
      {"QUOTIENT", 2, 2, Quotient, L},     {"SIGN", 1, 1, Unary<Sign>, L},       {"CEILING", 1, 2, Ceiling, L},
      {"FLOOR", 1, 2, Floor, L},           {"EVEN", 1, 1, UnaryFigures<Even>, L}, {"ODD", 1, 1, UnaryFigures<Odd>, L},
      {"FACT", 1, 1, Unary<Fact>, L},      {"COMBIN", 2, 2, Combin, L},          {"DEGREES", 1, 1, Unary<Degrees>, L},
      {"RADIANS", 1, 1, Unary<Radians>, L}, {"RAND", 0, 0, Rand, L},             {"SUM", 1, -1, Sum, L},
      {"SUMSQ", 1, -1, SumSq, L},          {"PRODUCT", 1, -1, Product, L},       {"SUMPRODUCT", 1, -1, SumProduct, L},
  });
}

} // namespace oxgrid
