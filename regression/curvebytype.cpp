#include "curvebytype.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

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

std::string ExactNumber(double v) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

// digits: the significant digits of a displayed figure (4 by the pattern).
std::string Number(double v, TEquationNumbers numbers, int digits = 4) {
  if (numbers == TEquationNumbers::Display) return vcl::Format("%8." + std::to_string(digits) + "g", v);
  return ExactNumber(v);
}

// A centre is a round number: written whole in the display too.
std::string CentreNumber(double v, TEquationNumbers numbers) {
  return numbers == TEquationNumbers::Display ? vcl::FloatToStr(v) : ExactNumber(v);
}

// "x-x0" (or "x+|x0|") of a centre.
std::string Shifted(double centre, TEquationNumbers numbers) {
  return centre < 0 ? "x+" + CentreNumber(-centre, numbers) : "x-" + CentreNumber(centre, numbers);
}

// A round centre within the range [lo, hi]: its middle rounded to a hundredth of the range's
// power of ten (a few digits more than the offset has beyond the spread: 1700086000 for time stamps
// spanning two days, 45000.5 for serial dates spanning two), so that it is written whole and
// (x - x0) is exact wherever x has no more digits than the range needs.
double RoundCentre(double lo, double hi) {
  const double mid = lo / 2 + hi / 2, half = hi / 2 - lo / 2;
  if (!std::isfinite(mid) || !(half > 0) || !std::isfinite(half)) return std::isfinite(mid) ? mid : 0.0;
  const int e = std::clamp(static_cast<int>(std::floor(std::log10(half))) - 1, -300, 300);
  const double scale = std::pow(10.0, std::abs(e));  // exact for |e| <= 22
  const double centre = e >= 0 ? std::nearbyint(mid / scale) * scale : std::nearbyint(mid * scale) / scale;
  return std::isfinite(centre) ? centre : mid;
}

// A coefficient vector of a polynomial about `from` rewritten about `to` (long double: the
// coefficients about 0 of a curve far from 0 cancel, and their own rounding is what is judged).
std::vector<long double> Recentred(std::span<const double> c, size_t count, double from, double to) {
  // p(x) = sum_j c_j (s + delta)^j with s = x - to, delta = to - from.
  const long double delta = static_cast<long double>(to) - from;
  std::vector<long double> out(count, 0.0L);
  for (size_t i = 0; i < count; ++i) {
    long double binomial = 1, power = 1;
    for (size_t j = i; j < count; ++j) {
      if (j > i) {
        binomial = binomial * static_cast<long double>(j) / static_cast<long double>(j - i);
        power *= delta;
      }
      out[i] += c[j] * binomial * power;
    }
  }
  return out;
}

// Whether the powers of x carry the polynomial c about x0 to working precision at the points:
// the rounding of its coefficients about 0 and of their evaluation (a unit in the last place of
// each term) stays below 1e-10 of the curve's variation over the points.
bool PlainPowersCarry(std::span<const double> c, size_t count, double centre, std::span<const double> x) {
  if (centre == 0) return true;
  const std::vector<long double> plain = Recentred(c, count, centre, 0);
  long double lo = HUGE_VALL, hi = -HUGE_VALL, rounding = 0, largest = 0;
  for (double v : x) {
    long double value = 0, size = 0, power = 1;
    const long double s = static_cast<long double>(v) - centre;
    for (size_t j = count; j-- > 0;) value = value * s + c[j];
    for (size_t j = 0; j < count; ++j, power *= std::fabs(static_cast<long double>(v))) size += std::fabs(plain[j]) * power;
    lo = std::min(lo, value), hi = std::max(hi, value);
    largest = std::max(largest, std::fabs(value));
    rounding = std::max(rounding, size * std::numeric_limits<double>::epsilon());
  }
  const long double variation = hi > lo ? hi - lo : largest;
  return rounding <= 1e-10L * variation;
}

// Whether a plain power curve a x^b, or Hoerl's a b^x x^c, is a number at both ends of the range
// (its a, and every factor, a normal Double).
bool Normal(double v) { return std::isnormal(v); }
bool PlainPowerCarries(double a, double b, double lo, double hi) {
  return Normal(a) && Normal(Power(lo, b)) && Normal(Power(hi, b)) && Normal(a * Power(lo, b)) && Normal(a * Power(hi, b));
}
bool PlainHoerlCarries(double a, double b, double c, double lo, double hi) {
  for (double x : {lo, hi}) {
    const double bx = Power(b, x), xc = Power(x, c);
    if (!Normal(bx) || !Normal(xc) || !Normal(a * bx * xc)) return false;
  }
  return Normal(a);
}

// Whether the Gaussian a exp(-(x - b)^2 / c) is a number at both ends of the range: a a normal
// Double, its position and width finite (a quadratic coefficient of 0 gives a = 0, the zero line),
// and the curve there a normal Double. Where it is, the exponent stays below the 1.4e3 that a normal
// a and a normal value leave it, and the curve carries its digits.
bool PlainGaussCarries(double a, double b, double c, double lo, double hi) {
  if (!Normal(a) || !std::isfinite(b) || !std::isfinite(c) || c == 0) return false;
  for (double x : {lo, hi})
    if (!Normal(a * std::exp(-(x - b) * (x - b) / c))) return false;
  return true;
}

// The Gaussian about the centre x0, y = a exp(-(x - x0)(x - (2b - x0)) / c), the same curve as
// a' exp(-(x - b)^2 / c) with a = a' exp(-(x0 - b)^2 / c) its value at x0: ln y = alpha + beta t +
// gamma t^2 (t = x - x0) by least squares on the kept points in extended precision, the columns t
// and t^2 orthogonalised against the constant and each other; b = x0 - beta / (2 gamma), c =
// -1/gamma, a = e^alpha. Over data that grow or decay far from 0 (serial dates, years) the peak
// lies so far away that its height a' is beyond the Doubles, while a, b and c are not. Raises
// ECurveFitError where they are not either (no curvature at all: the data are an exponential, no
// Gaussian), or the curve is no number at an end of the range.
void CentredGaussFit(const TCurveFit &fit, double x0, double &a, double &b, double &c, double &q) {
  const int n = fit.NumPoints();
  const char *const refusal = "CalcGaussFit: the curve has no finite factors for these data";
  if (n < 3) throw ECurveFitError(refusal);
  const size_t N = static_cast<size_t>(n);
  std::vector<long double> one(N, 1.0L), t(N), t2(N), u(N);
  for (size_t i = 0; i < N; ++i) {
    t[i] = static_cast<long double>(fit.PointX(static_cast<int>(i))) - x0;
    t2[i] = t[i] * t[i];
    u[i] = std::log(static_cast<long double>(fit.PointY(static_cast<int>(i))));
  }
  auto dot = [](const std::vector<long double> &p, const std::vector<long double> &r) {
    long double s = 0;
    for (size_t i = 0; i < p.size(); ++i) s += p[i] * r[i];
    return s;
  };
  auto reduce = [&](std::vector<long double> &v, const std::vector<long double> &by, long double &coef) {
    const long double k = dot(v, by) / dot(by, by);
    for (size_t i = 0; i < v.size(); ++i) v[i] -= k * by[i];
    coef += k;
  };
  // Modified Gram-Schmidt on 1, t, t^2 (twice for the last column): tq = t - t1, sq = t^2 - s1 - st tq.
  long double t1 = 0, s1 = 0, st = 0;
  std::vector<long double> tq = t, sq = t2;
  reduce(tq, one, t1);
  for (int pass = 0; pass < 2; ++pass) {
    reduce(sq, one, s1);
    reduce(sq, tq, st);
  }
  const long double tt = dot(tq, tq), ss = dot(sq, sq);
  if (!(tt > 0) || !(ss > 0)) throw ECurveFitError(refusal);
  const long double g0 = dot(u, one) / n, g1 = dot(u, tq) / tt, g2 = dot(u, sq) / ss;
  const long double gamma = g2, beta = g1 - g2 * st, alpha = g0 - g1 * t1 - g2 * s1 + g2 * st * t1;
  long double sst = 0, sse = 0;
  for (size_t i = 0; i < N; ++i) {
    const long double e = u[i] - (alpha + beta * t[i] + gamma * t2[i]);
    sse += e * e;
    sst += (u[i] - g0) * (u[i] - g0);
  }
  q = sst > 0 ? static_cast<double>(1 - sse / sst) : 1.0;
  if (gamma == 0 || !std::isfinite(gamma)) throw ECurveFitError(refusal);
  a = static_cast<double>(std::exp(alpha));
  b = static_cast<double>(x0 - beta / (2 * gamma));
  c = static_cast<double>(-1 / gamma);
  bool finite = Normal(a) && std::isfinite(b) && std::isfinite(c) && c != 0;
  for (double x : {fit.MinX(), fit.MaxX()})
    finite = finite && Normal(a * std::exp(-(x - x0) * (x - (2 * b - x0)) / c));
  if (!finite) throw ECurveFitError(refusal);
}

// Hoerl's curve about the centre x0: ln y = ln a + (x - x0)/h ln b + c ln(x / x0), least squares
// on the kept points in extended precision, the columns (x - x0) and ln(x / x0) = log1p((x - x0) /
// x0) orthogonalised against the constant and each other (far from 0 they differ only in their
// curvature, which sums of powers lose). The step h is 1, or the power of ten that keeps b a
// normal Double where b^(x - x0) would need a b beyond the Doubles over a range shorter than 1.
// Raises ECurveFitError when no such curve has finite factors over the range: the data then
// bend so steeply against their distance from 0 that the factors b^((x - x0)/h) and (x / x0)^c
// each leave the Doubles while their product does not.
void CentredHoerlFit(const TCurveFit &fit, double x0, double &a, double &b, double &c, double &q, double &step) {
  const int n = fit.NumPoints();
  const char *const refusal = "CalcHoerlFit: the curve has no finite factors for these data";
  if (n < 3 || !(x0 > 0)) throw ECurveFitError(refusal);
  std::vector<long double> one(static_cast<size_t>(n), 1.0L), t(static_cast<size_t>(n)), w(static_cast<size_t>(n)),
      u(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const long double d = static_cast<long double>(fit.PointX(i)) - x0;
    t[static_cast<size_t>(i)] = d;
    w[static_cast<size_t>(i)] = std::log1p(d / x0);
    u[static_cast<size_t>(i)] = std::log(static_cast<long double>(fit.PointY(i)));
  }
  auto dot = [](const std::vector<long double> &p, const std::vector<long double> &r) {
    long double s = 0;
    for (size_t i = 0; i < p.size(); ++i) s += p[i] * r[i];
    return s;
  };
  // Modified Gram-Schmidt on 1, t, w (twice for the last column): Q columns with t = q1 r11 + ...
  auto reduce = [&](std::vector<long double> &v, const std::vector<long double> &by, long double &coef) {
    const long double k = dot(v, by) / dot(by, by);
    for (size_t i = 0; i < v.size(); ++i) v[i] -= k * by[i];
    coef += k;
  };
  long double t1 = 0, w1 = 0, wt = 0;
  std::vector<long double> tq = t, wq = w;
  reduce(tq, one, t1);
  for (int pass = 0; pass < 2; ++pass) {
    reduce(wq, one, w1);
    reduce(wq, tq, wt);
  }
  const long double tt = dot(tq, tq), ww = dot(wq, wq);
  if (!(tt > 0) || !(ww > 0)) throw ECurveFitError(refusal);
  // u = g0 + g1 tq + g2 wq; tq = t - t1, wq = w - w1 - wt tq.
  const long double g0 = dot(u, one) / n, g1 = dot(u, tq) / tt, g2 = dot(u, wq) / ww;
  const long double gamma = g2, beta = g1 - g2 * wt, alpha = g0 - g1 * t1 - g2 * w1 + g2 * wt * t1;
  long double mean = g0, sst = 0, sse = 0;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const long double e = u[k] - (alpha + beta * t[k] + gamma * w[k]);
    sse += e * e;
    sst += (u[k] - mean) * (u[k] - mean);
  }
  q = sst > 0 ? static_cast<double>(1 - sse / sst) : 1.0;
  long double h = 1;
  if (std::fabs(beta) > 700) h = std::pow(10.0L, std::floor(std::log10(700 / std::fabs(beta))));
  a = static_cast<double>(std::exp(alpha));
  b = static_cast<double>(std::exp(beta * h));
  c = static_cast<double>(gamma);
  step = static_cast<double>(h);
  bool finite = Normal(a) && Normal(b) && std::isfinite(c);
  for (double x : {fit.MinX(), fit.MaxX()}) {
    if (!finite) break;
    const double bx = std::exp((x - x0) / step * std::log(b)), xc = std::exp(c * std::log1p((x - x0) / x0));
    finite = Normal(bx) && Normal(xc) && Normal(a * bx * xc);
  }
  if (!finite) throw ECurveFitError(refusal);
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
    // Fitted about a round centre, then written in the powers of x where they carry the curve.
    const size_t count = static_cast<size_t>(degree) + 1;
    double centre = RoundCentre(fit.MinX(), fit.MaxX());
    if (!fit.CalcPolynomialFit(degree, coeffs, quality, centre)) return;
    if (PlainPowersCarry(coeffs, count, centre, x)) {
      const std::vector<long double> plain = Recentred(coeffs, count, centre, 0);
      for (size_t i = 0; i < count; ++i) coeffs[i] = static_cast<double>(plain[i]);
      centre = 0;
    }
    if (centre != 0 && coeffs.size() < count + 1) coeffs.resize(count + 1, 0.0);
    if (coeffs.size() > count) coeffs[count] = centre;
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
  if (curveType == ctGauss && coeffs.size() < 4) coeffs.resize(4, 0.0);
  if (curveType == ctHoerl && coeffs.size() < 5) coeffs.resize(5, 0.0);
  double a = 0, b = 0, c = 0, q = -1.0;  // quality stays -1 when a fit raises
  double centre = 0, step = 1;
  switch (curveType) {
  case ctLinear: fit.CalcLinFit(a, b, q); break;
  case ctReciprocal: fit.CalcReciLinFit(b, a, q); break;  // 1/y = b + a x
  case ctHyperbolic: fit.CalcHyperbolFit(a, b, q); break;
  case ctReciHyperbolic: fit.CalcReciHyperbolFit(a, b, q); break;
  case ctLogarithmic: fit.CalcLogFit(a, b, q); break;
  case ctReciLogarithmic: fit.CalcReciLogFit(a, b, q); break;
  case ctGauss:
    fit.CalcGaussFit(a, b, c, q);
    if (!PlainGaussCarries(a, b, c, fit.MinX(), fit.MaxX())) {
      centre = RoundCentre(fit.MinX(), fit.MaxX());
      CentredGaussFit(fit, centre, a, b, c, q);
    }
    break;
  case ctPower:
    fit.CalcPowerFit(a, b, q);
    if (!PlainPowerCarries(a, b, fit.MinX(), fit.MaxX())) {
      centre = RoundCentre(fit.MinX(), fit.MaxX());
      fit.CalcPowerFit(a, b, q, centre);
    }
    break;
  case ctHoerl:
    fit.CalcHoerlFit(a, b, c, q);
    if (!PlainHoerlCarries(a, b, c, fit.MinX(), fit.MaxX())) {
      centre = RoundCentre(fit.MinX(), fit.MaxX());
      CentredHoerlFit(fit, centre, a, b, c, q, step);
    }
    break;
  default: return;
  }
  quality = q;
  coeffs[0] = a;
  coeffs[1] = b;
  if (curveType == ctGauss || curveType == ctHoerl) coeffs[2] = c;
  if (curveType == ctPower) coeffs[2] = centre;
  if (curveType == ctGauss) coeffs[3] = centre;
  if (curveType == ctHoerl) {
    coeffs[3] = centre;
    coeffs[4] = step == 1 ? 0.0 : step;
  }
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
    const long double s = static_cast<long double>(x) - Coeff(coeffs, static_cast<size_t>(degree) + 1);
    long double sum = 0, power = 1;
    for (int i = 0; i <= degree; ++i) {
      sum += coeffs[static_cast<size_t>(i)] * power;
      power *= s;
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
  case ctGauss: {
    if (c == 0) return kUndefinedCurveValue;
    const double x0 = Coeff(coeffs, 3);
    return x0 != 0 ? a * std::exp(-(x - x0) * (x - (2 * b - x0)) / c) : a * std::exp(-(x - b) * (x - b) / c);
  }
  case ctPower: {
    const double x0 = Coeff(coeffs, 2);
    return a * Power(x0 > 0 ? x / x0 : x, b);
  }
  case ctHoerl: {
    const double x0 = Coeff(coeffs, 3), h = Coeff(coeffs, 4) > 0 ? Coeff(coeffs, 4) : 1.0;
    return x0 > 0 ? a * Power(b, (x - x0) / h) * Power(x / x0, c) : a * Power(b, x) * Power(x, c);
  }
  default: return kUndefinedCurveValue;
  }
}

namespace {

// v rounded to `digits` significant digits, as "%.<digits>g" writes it.
double RoundedTo(double v, int digits) {
  if (v == 0 || !std::isfinite(v)) return v;
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
  if (ec != std::errc()) return v;
  double r = v;
  std::from_chars(buf, end, r);
  return r;
}

// The fitted curve at x, or nothing where it is undefined.
bool CurveAt(int type, std::span<const double> coeffs, double param, double x, double &value) {
  try {
    value = EvaluateFittedCurve(type, coeffs, param, x);
  } catch (const ECurvePowerError &) {
    return false;
  }
  return std::isfinite(value) && std::fabs(value) <= 1e30;
}

// The significant digits (4 to 17) that the numbers of a displayed equation need so that the
// curve written with them stays within 1e-4 of the fitted curve's spread over the points x (of its
// largest magnitude when it is flat there). A centre (and Hoerl's step) is written whole and keeps
// its value.
int DisplayDigits(int type, std::span<const double> coeffs, double param, std::span<const double> x) {
  constexpr int kPattern = 4, kMost = 17;
  std::vector<double> at, exact;
  for (double v : x) {
    double value = 0;
    if (CurveAt(type, coeffs, param, v, value)) at.push_back(v), exact.push_back(value);
  }
  if (exact.empty()) return kPattern;
  const auto [lo, hi] = std::minmax_element(exact.begin(), exact.end());
  double scale = *hi - *lo;
  if (!(scale > 0)) scale = std::max(std::fabs(*lo), std::fabs(*hi));
  if (!(scale > 0)) return kPattern;
  std::vector<bool> whole(coeffs.size(), false);
  const int degree = CurveDegreeOf(param);
  if (type == ctPolynomial && degree >= 0 && static_cast<size_t>(degree) + 1 < whole.size()) whole[static_cast<size_t>(degree) + 1] = true;
  if (type == ctPower && whole.size() > 2) whole[2] = true;
  if (type == ctGauss && whole.size() > 3) whole[3] = true;
  for (size_t k : {size_t{3}, size_t{4}})
    if (type == ctHoerl && whole.size() > k) whole[k] = true;
  std::vector<double> rounded(coeffs.begin(), coeffs.end());
  for (int digits = kPattern; digits < kMost; ++digits) {
    for (size_t k = 0; k < rounded.size(); ++k) rounded[k] = whole[k] ? coeffs[k] : RoundedTo(coeffs[k], digits);
    bool close = true;
    for (size_t i = 0; i < at.size() && close; ++i) {
      double value = 0;
      close = CurveAt(type, rounded, param, at[i], value) && std::fabs(value - exact[i]) <= 1e-4 * scale;
    }
    if (close) return digits;
  }
  return kMost;
}

} // namespace

bool FormatCurveEquation(int curveType, std::span<const double> coeffs, double param, std::string &text,
                         TEquationNumbers numbers, std::span<const double> x) {
  if (curveType < 1 || curveType > kCurveTypeCount) return false;
  const double a = Coeff(coeffs, 0), b = Coeff(coeffs, 1), c = Coeff(coeffs, 2);
  const int digits = numbers == TEquationNumbers::Display && !x.empty() && curveType != ctSpline
                         ? DisplayDigits(curveType, coeffs, param, x)
                         : 4;
  auto N = [numbers, digits](double v) { return Number(v, numbers, digits); };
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
  case ctGauss: {
    const double x0 = Coeff(coeffs, 3);
    if (x0 != 0) {
      // About the centre: a exp(-(x - x0)(x - p)/c), p = 2b - x0 the mirror of x0 about the peak.
      const double p = 2 * b - x0;
      const std::string factors = "(" + Shifted(x0, numbers) + ")*(" + (p < 0 ? "x+" + N(-p) : "x-" + N(p)) + ")";
      text = c >= 0 ? Fill("%8.4g*exp(-(" + factors + ")/%8.4g)", {N(a), N(c)})
                    : Fill("%8.4g*exp((" + factors + ")/%8.4g)", {N(a), N(-c)});
      break;
    }
    // The position with the digits its distance from 0 needs against the curve's width sqrt|c|
    // (and at least its whole digits, so that it is not written in exponent form).
    int position = 4;
    if (b != 0 && c != 0 && std::isfinite(b) && std::isfinite(c) && std::fabs(b) > std::sqrt(std::fabs(c))) {
      const double ratio = std::log10(std::fabs(b) / std::sqrt(std::fabs(c))), whole = std::log10(std::fabs(b));
      position = std::clamp(std::max(4 + static_cast<int>(std::ceil(ratio)), static_cast<int>(std::floor(whole)) + 1), 4, 15);
    }
    const std::string positionText = Number(-b, numbers, std::max(position, digits));
    text = c >= 0 ? Fill("%8.4g*exp(-((%8.4g+x)^2)/%8.4g)", {N(a), positionText, N(c)})
                  : Fill("%8.4g*exp(((%8.4g+x)^2)/%8.4g)", {N(a), positionText, N(-c)});
    break;
  }
  case ctPower: {
    const double x0 = Coeff(coeffs, 2);
    text = x0 > 0 ? Fill("%8.4g*((x/%8.4g)^%8.4g)", {N(a), CentreNumber(x0, numbers), N(b)})
                  : Fill("%8.4g*(x^%8.4g)", {N(a), N(b)});
    break;
  }
  case ctHoerl: {
    const double x0 = Coeff(coeffs, 3), h = Coeff(coeffs, 4);
    const std::string exponent =
        h > 0 && h != 1 ? "(" + Shifted(x0, numbers) + ")/" + CentreNumber(h, numbers) : Shifted(x0, numbers);
    text = x0 > 0 ? Fill("%8.4g*(%8.4g^(%8.4g))*((x/%8.4g)^%8.4g)",
                         {N(a), N(b), exponent, CentreNumber(x0, numbers), N(c)})
                  : Fill("%8.4g*(%8.4g^x)*(x^%8.4g)", {N(a), N(b), N(c)});
    break;
  }
  case ctSpline: text = "Сплайн (" + N(param) + ")"; break;
  case ctPolynomial: {
    text = N(a);
    const int degree = CurveDegreeOf(param);
    const double x0 = degree >= 0 ? Coeff(coeffs, static_cast<size_t>(degree) + 1) : 0.0;
    const std::string variable = x0 == 0 ? "x" : "(" + Shifted(x0, numbers) + ")";
    for (int i = 1; i <= degree; ++i) {
      const double ci = Coeff(coeffs, static_cast<size_t>(i));
      if (ci >= 0) text += '+';
      text += N(ci);
      text += "*" + variable;
      if (i >= 2) text += numbers == TEquationNumbers::Display ? "^" + vcl::Format("%2d", i) : "^" + std::to_string(i);
    }
    break;
  }
  default: return false;
  }
  return true;
}

size_t CurveCoefficientCount(int curveType, double param) {
  switch (curveType) {
  case ctPolynomial: {
    const int degree = CurveDegreeOf(param);
    return degree < 0 ? 0 : static_cast<size_t>(degree) + 1;
  }
  case ctGauss:
  case ctHoerl: return 3;
  case ctSpline: return 1;  // its smoothing value
  case ctUnknown: return 0;
  default: return curveType > 0 && curveType <= kCurveTypeCount ? 2 : 0;
  }
}
