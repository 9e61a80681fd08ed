#include "scattertasks.h"

#include "reportfigures.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "oxmat.h"
#include "scatterdiagram.h"

#include <cmath>

const std::vector<std::string> &ScatterTaskNames() {
  static const std::vector<std::string> names = {
      "Основна статистическа информация",      "Доверителен интервал за r ",
      "Проверка значимостта на r",              "Доверителен интервал за коефициента b1",
      "Доверителен интервал за коефициента b0", "Проверка на хипотеза за коефициента b1",
      "Проверка на хипотеза за коефициента b0"};
  return names;
}

namespace {

const std::string kUndefined = "неопределено";

// "%4.4f", or four significant digits below its resolution (means and sums of squares of data in
// small units).
std::string Num(double v) { return IsMissing(v) || !std::isfinite(v) ? kUndefined : ReportFigure(v, 4, 4); }
// The two ends of an interval, with the decimals that tell them apart.
std::string Between(double lower, const std::string &middle, double upper) {
  if (IsMissing(lower) || IsMissing(upper) || !std::isfinite(lower) || !std::isfinite(upper))
    return Num(lower) + middle + Num(upper);
  const std::vector<std::string> f = ReportFigures({lower, upper}, 4, 4);
  return f[0] + middle + f[1];
}
std::string Level(double alpha) { return vcl::Format("%4.3f", (1 - alpha) * 100); }
std::string Half(double alpha) { return vcl::Format("%4.3f", alpha / 2); }

// A value of the line: missing when the fit gives none.
double Defined(bool ok, double v) { return ok ? v : MissingValue; }

} // namespace

std::vector<std::string> ScatterTaskReport(int task, const std::vector<double> &x, const std::vector<double> &y,
                                           const std::string &xName, const std::string &yName,
                                           const std::string &alphaText, const std::string &valueText) {
  if (task < 0 || task > 6) return {"Не е избрана задача!"};
  const double alpha = static_cast<double>(StrToFloatAny(alphaText));
  if (task >= 1 && (!IsNumber(alphaText) || alpha < 1e-8 || alpha > 1)) return {"Некоректна стойност за алфа!"};
  const size_t n = std::min(x.size(), y.size());
  if (n < 3) return {"Недостатъчно данни!"};
  double beta = 0;
  if (task >= 4) {
    int status = 0;
    StrToFloatStatus(valueText, beta, status);
    if (status != 0) return {"Некоректна стойност в полето \"Стойност\""};
  }

  const TScatterFit f = FitScatterLine(x, y, alpha >= 1 ? 0.5 : alpha);
  const int df = static_cast<int>(n) - 2;
  // At alpha = 1 the quantile of upper tail 1/2 is 0.
  const double tt = alpha >= 1 ? 0.0 : f.TQuantile;
  const double z = -static_cast<double>(NormalQuantile(alpha / 2));
  const bool line = !IsMissing(f.B1);
  const double seB1 = Defined(line && f.S > 0, f.S / std::sqrt(f.Qx));
  const double seB0 = Defined(line && f.S > 0, f.S * std::sqrt(f.SumX2 / (n * f.Qx)));
  const std::string dashes(66, '-');
  const std::string eq =
      line ? "Y=" + ReportFigure(f.B0, 2, 6) + (f.B1 >= 0 ? "+" : "") + ReportFigure(f.B1, 2, 6) + " * X" : "Y=" + kUndefined;
  // Verdict words for H0 and H1 by |t| against tt.
  auto verdict = [&](double t, bool first) -> std::string {
    if (IsMissing(t)) return kUndefined;
    const bool reject = std::fabs(t) >= tt;
    return (reject == first) ? "се отхвърля" : "се приема";
  };
  const std::string dfLine = "Степени на свобода : " + vcl::IntToStr(df);
  const std::string ttLine = "tt(" + Half(alpha) + "," + vcl::IntToStr(df) + ") = " + Num(tt);
  const std::string sure = "Получените резултати са верни с " + Level(alpha) + "% вероятност.";

  // The report of a t test: title, the tested value, the verdicts of H0 and H1 and the numbers.
  auto test = [&](const std::string &title, const std::string &value, const std::string &h0, const std::string &h1,
                  double t) -> std::vector<std::string> {
    return {title, dashes, value, h0 + verdict(t, true), h1 + verdict(t, false), dashes, "t = " + Num(t), dfLine, ttLine,
            dashes, sure};
  };
  std::vector<std::string> out;
  switch (task) {
  case 0:
    out = {"Основна информация за комплекта от данни " + xName + "-" + yName,
           dashes,
           "Означено като X е " + xName,
           "Означено като Y е " + yName,
           "Брой елементи:                            " + vcl::IntToStr(static_cast<long long>(n)),
           "Средно за X                             = " + Num(f.XMean),
           "Средно за Y                             = " + Num(f.YMean),
           "Qx                                      = " + Num(f.Qx),
           "Qy                                      = " + Num(f.Qy),
           "Qxy                                     = " + Num(f.Qxy),
           "Коефициент на корелация r               = " + Num(f.R),
           "Квадрат на коефициента на корелация r^2 = " + Num(IsMissing(f.R) ? MissingValue : f.R * f.R),
           "Регресионно уравнение: " + eq};
    break;
  case 1: {
    // Fisher's z: needs |r| < 1 (atanh finite) and n > 3.
    double lower = MissingValue, upper = MissingValue;
    if (!IsMissing(f.R) && std::fabs(f.R) < 1 && n > 3) {
      const double w = 0.5 * std::log((1 + f.R) / (1 - f.R)), h = z / std::sqrt(n - 3.0);
      auto tanhE = [](double u) { return (std::exp(2 * u) - 1) / (std::exp(2 * u) + 1); };
      lower = tanhE(w - h);
      upper = tanhE(w + h);
    }
    out = {Level(alpha) + "%, Доверителен интервал за коефициента на корелация",
           dashes,
           "r = " + Num(f.R),
           Between(lower, " <= rho <= ", upper),
           dashes,
           dfLine,
           "Zt(" + Half(alpha) + ") = " + Num(z),
           dashes};
    break;
  }
  case 2: {
    const double t = !IsMissing(f.R) && std::fabs(f.R) < 1 ? f.R * std::sqrt(df) / std::sqrt(1 - f.R * f.R) : MissingValue;
    out = test("Провека на значимостта на корелационния коефициент", "r = " + Num(f.R), "H0:rho = 0 - ", "H1:rho <> 0 - ", t);
    break;
  }
  case 3:
  case 4: {
    const bool slope = task == 3;
    const double b = slope ? f.B1 : f.B0, se = slope ? seB1 : seB0;
    // A perfect fit has no spread about the line: the interval is the point b itself.
    double half = MissingValue;
    if (line && !IsMissing(f.S)) half = f.S == 0 ? 0 : tt * se;
    const std::string name = slope ? "1" : "0";
    out = {Level(alpha) + "%, Доверителен интервал за коефициента b" + name,
           dashes,
           "b" + name + " = " + Num(b),
           Between(IsMissing(half) ? MissingValue : b - half, " <= beta" + name + " <= ", IsMissing(half) ? MissingValue : b + half),
           dashes,
           dfLine,
           ttLine,
           dashes};
    break;
  }
  case 5:
  case 6: {
    const bool slope = task == 5;
    const double b = slope ? f.B1 : f.B0, se = slope ? seB1 : seB0;
    const double t = IsMissing(b) || IsMissing(se) ? MissingValue : (b - beta) / se;
    const std::string name = slope ? "1" : "0";
    out = test("Проверка на хипотеза за коефициента b" + name, "b" + name + " = " + Num(b),
               "H0:beta" + name + " = " + valueText + " - ", "H1:beta" + name + " <> " + valueText + " - ", t);
    break;
  }
  }
  return out;
}
