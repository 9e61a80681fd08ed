#include "curvebytype.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

const std::array<const char *, kCurveTypeCount> kNames = {
    "линейна - y=ax+b",
    "реципрочна - 1/(ax+b)",
    "полиномиална - y=b0+b1*x+..bN*x^(N-1)",
    "хиперболична - y=a+b/x",
    "реципрочно хиперболична - y = x/(ax+b)",
    "логаритмична y=a+b*ln(x)",
    "реципрочно логаритмична - y=1/(a+b*ln(x))",
    "Гаусова - y=a*exp(-sqr(x-b)/c)",
    "на степен - y = a+x^b",
    "Hoerl - y=a*(b^x)*(x^c)",
    "Сплайн",
};

// TCurveFit counts a magnitude of at most 1e-30 as zero.
bool NonZero(double v) { return std::fabs(v) > 1e-30; }
bool Positive(double v) { return v > 0; }
// y of the reciprocal logarithm: positive and not counted as zero.
bool PositiveNonZero(double v) { return v > 1e-30; }
bool Any(double) { return true; }

struct TFilter {
  bool (*x)(double);
  bool (*y)(double);
};

// Points kept by types 1..10 (index type - 1); types 3 and 11 keep every point.
const TFilter kFilters[kCurveTypeCount] = {
    {Any, Any},           {NonZero, NonZero}, {Any, Any},           {NonZero, Any},
    {NonZero, NonZero},   {Positive, Any},    {Positive, PositiveNonZero},
    {Any, Positive},      {Positive, Positive}, {Positive, Positive}, {Any, Any},
};

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

double Coeff(std::span<const double> c, size_t i) { return i < c.size() ? c[i] : 0.0; }

// Power with the run-time library's rules: exponent 0 gives 1, base 0 with a positive exponent 0,
// an integral exponent by repeated multiplication, otherwise exp(e ln b).
double Power(double base, double exponent) {
  if (exponent == 0) return 1.0;
  if (base == 0 && exponent > 0) return 0.0;
  if (std::trunc(exponent) == exponent && std::fabs(exponent) <= std::numeric_limits<int32_t>::max()) {
    if (base == 0) throw ECurvePowerError("Division by zero");
    long long n = static_cast<long long>(std::fabs(exponent));
    long double r = 1, b = base;
    while (n > 0) {
      if (n & 1) r *= b;
      b *= b;
      n >>= 1;
    }
    return static_cast<double>(exponent < 0 ? 1 / r : r);
  }
  if (base <= 0) throw ECurvePowerError("Invalid floating point operation");
  return std::exp(exponent * std::log(base));
}

std::string Number(double v, TEquationNumbers numbers) {
  if (numbers == TEquationNumbers::Display) return vcl::Format("%8.4g", v);
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// Fills the % items of a pattern with texts in order (the patterns hold no other %).
std::string Fill(std::string_view pattern, std::initializer_list<std::string> items) {
  std::string out;
  auto it = items.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && pattern.compare(i, 5, "%8.4g") == 0 && it != items.end()) {
      out += *it++;
      i += 4;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

} // namespace

const std::array<const char *, kCurveTypeCount> &CurveTypeNames() { return kNames; }

int FindCurveFitType(const std::string &name) {
  for (int t = 0; t < kCurveTypeCount; ++t) {
    const std::string_view row = kNames[static_cast<size_t>(t)];
    if (row.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < row.size() && same; ++i) same = FoldAscii(row[i]) == FoldAscii(name[i]);
    if (same) return t + 1;
  }
  return ctUnknown;
}

int CurveDegreeOf(double param) {
  if (!std::isfinite(param) || std::fabs(param) > 1e9) return -1;
  return static_cast<int>(std::nearbyint(param));  // the default rounding mode: halves to even
}

void FitCurve(int curveType, std::span<const double> x, std::span<const double> y, double param, TDataVector &coeffs,
              double &quality, TCurveFit &fit) {
  fit.Reset();
  quality = -1.0;
  if (x.empty() || y.empty() || x.size() != y.size()) return;
  if (curveType < 1 || curveType > kCurveTypeCount) return;
  const size_t n = x.size();
  if (curveType == ctPolynomial) {
    const int degree = CurveDegreeOf(param);
    if (degree < 0 || static_cast<size_t>(degree) >= n) return;
    for (size_t i = 0; i < n; ++i) fit.AddPoint(x[i], y[i]);
    fit.CalcPolynomialFit(degree, coeffs, quality);
    return;
  }
  if (curveType == ctSpline) {
    for (size_t i = 0; i < n; ++i) fit.AddPoint(x[i], y[i]);
    if (coeffs.empty()) coeffs.resize(1, 0.0);
    coeffs[0] = param;
    return;
  }
  const TFilter &f = kFilters[curveType - 1];
  for (size_t i = 0; i < n; ++i)
    if (f.x(x[i]) && f.y(y[i])) fit.AddPoint(x[i], y[i]);
  if (coeffs.size() < 3) coeffs.resize(3, 0.0);
  double a = 0, b = 0, c = 0, q = -1.0;  // quality stays -1 when a fit raises
  switch (curveType) {
  case ctLinear: fit.CalcLinFit(a, b, q); break;
  case ctReciprocal: fit.CalcReciLinFit(b, a, q); break;  // 1/y = b + a x
  case ctHyperbolic: fit.CalcHyperbolFit(a, b, q); break;
  case ctReciHyperbolic: fit.CalcReciHyperbolFit(a, b, q); break;
  case ctLogarithmic: fit.CalcLogFit(a, b, q); break;
  case ctReciLogarithmic: fit.CalcReciLogFit(a, b, q); break;
  case ctGauss: fit.CalcGaussFit(a, b, c, q); break;
  case ctPower: fit.CalcPowerFit(a, b, q); break;
  case ctHoerl: fit.CalcHoerlFit(a, b, c, q); break;
  default: return;
  }
  quality = q;
  coeffs[0] = a;
  coeffs[1] = b;
  if (curveType == ctGauss || curveType == ctHoerl) coeffs[2] = c;
}

double EvaluateFittedCurve(int curveType, std::span<const double> coeffs, double param, double x) {
  const size_t need = curveType == ctGauss || curveType == ctHoerl ? 3 : 2;
  if (curveType != ctPolynomial && coeffs.size() < need) return kUndefinedCurveValue;
  const double a = Coeff(coeffs, 0), b = Coeff(coeffs, 1), c = Coeff(coeffs, 2);
  switch (curveType) {
  case ctLinear: return a * x + b;
  case ctReciprocal: {
    const double d = a * x + b;
    return d == 0 ? kUndefinedCurveValue : 1 / d;
  }
  case ctPolynomial: {
    const int degree = CurveDegreeOf(param);
    if (degree < 0) return 0.0;
    if (static_cast<size_t>(degree) >= coeffs.size()) return kUndefinedCurveValue;
    long double sum = 0, power = 1;
    for (int i = 0; i <= degree; ++i) {
      sum += coeffs[static_cast<size_t>(i)] * power;
      power *= x;
    }
    return static_cast<double>(sum);
  }
  case ctHyperbolic: return x == 0 ? kUndefinedCurveValue : a + b / x;
  case ctReciHyperbolic: {
    const double d = a * x + b;
    return d == 0 ? kUndefinedCurveValue : x / d;
  }
  case ctLogarithmic: return x <= 0 ? kUndefinedCurveValue : a + b * std::log(x);
  case ctReciLogarithmic: {
    if (x <= 0) return kUndefinedCurveValue;
    const double d = a + b * std::log(x);
    return d == 0 ? kUndefinedCurveValue : 1 / d;
  }
  case ctGauss: return c == 0 ? kUndefinedCurveValue : a * std::exp(-(x - b) * (x - b) / c);
  case ctPower: return a * Power(x, b);
  case ctHoerl: return a * Power(b, x) * Power(x, c);
  default: return kUndefinedCurveValue;
  }
}

bool FormatCurveEquation(int curveType, std::span<const double> coeffs, double param, std::string &text,
                         TEquationNumbers numbers) {
  if (curveType < 1 || curveType > kCurveTypeCount) return false;
  const double a = Coeff(coeffs, 0), b = Coeff(coeffs, 1), c = Coeff(coeffs, 2);
  auto N = [numbers](double v) { return Number(v, numbers); };
  // Where a coefficient follows "+", a negative one brings its own sign.
  auto signed2 = [&](std::string_view plus, std::string_view minus) {
    return Fill(b >= 0 ? plus : minus, {N(a), N(b)});
  };
  switch (curveType) {
  case ctLinear: text = signed2("%8.4g*x+%8.4g", "%8.4g*x%8.4g"); break;
  case ctReciprocal: text = signed2("1/(%8.4g*x+%8.4g)", "1/(%8.4g*x%8.4g)"); break;
  case ctHyperbolic: text = signed2("%8.4g+%8.4g/x", "%8.4g%8.4g/x"); break;
  case ctReciHyperbolic: text = signed2("x/(%8.4g*x+%8.4g)", "x/(%8.4g*x%8.4g)"); break;
  case ctLogarithmic: text = signed2("%8.4g+%8.4g*LN(x)", "%8.4g%8.4g*LN(x)"); break;
  case ctReciLogarithmic: text = signed2("1/(%8.4g+%8.4g*ln(x))", "1/(%8.4g%8.4g*LN(x))"); break;
  case ctGauss:
    text = c >= 0 ? Fill("%8.4g*exp(-((%8.4g+x)^2)/%8.4g)", {N(a), N(-b), N(c)})
                  : Fill("%8.4g*exp(((%8.4g+x)^2)/%8.4g)", {N(a), N(-b), N(-c)});
    break;
  case ctPower: text = Fill("%8.4g*(x^%8.4g)", {N(a), N(b)}); break;
  case ctHoerl: text = Fill("%8.4g*(%8.4g^x)*(x^%8.4g)", {N(a), N(b), N(c)}); break;
  case ctSpline: text = "Сплайн (" + N(param) + ")"; break;
  case ctPolynomial: {
    text = N(a);
    const int degree = CurveDegreeOf(param);
    for (int i = 1; i <= degree; ++i) {
      const double ci = Coeff(coeffs, static_cast<size_t>(i));
      if (ci >= 0) text += '+';
      text += N(ci);
      text += "*x";
      if (i >= 2) text += numbers == TEquationNumbers::Display ? "^" + vcl::Format("%2d", i) : "^" + std::to_string(i);
    }
    break;
  }
  default: return false;
  }
  return true;
}
