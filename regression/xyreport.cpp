#include "xyreport.h"

#include "reportfigures.h"

#include "StatLib.h"
#include "SysUtils.h"
#include "curvebytype.h"
#include "outil.h"
#include "scatterpanel.h"
#include "StdText.h"

#include <algorithm>
#include <cmath>

namespace {

using vcl::Q;
// "%4.4f", or four significant digits below its resolution (data in small units).
QString F4(double v) { return Q(ReportFigure(v, 4, 4)); }
// The two ends of an interval, with the decimals that tell them apart.
QString Between(double lower, const QString &middle, double upper) {
  const std::vector<std::string> f = ReportFigures({lower, upper}, 4, 4);
  return Q(f[0]) + middle + Q(f[1]);
}
// Fixed notation with three decimals and a '.' separator, whatever the user's separator.
QString Dot3(double v) {
  std::string s = vcl::Format("%.3f", v);
  for (char &c : s)
    if (c == vcl::DecimalSeparator()) c = '.';
  return Q(s);
}

const QString kDashes = QString(66, QLatin1Char('-'));

struct TStraightLine {
  double b0 = 0, b1 = 0, s = 0;
};

} // namespace

const QStringList &XYReportTasks() {
  static const QStringList tasks = {
      QStringLiteral("Основна статистическа информация"),     QStringLiteral("Доверителен интервал за r "),
      QStringLiteral("Проверка значимостта на r"),            QStringLiteral("Доверителен интервал за коефициента b1"),
      QStringLiteral("Доверителен интервал за коефициента b0"), QStringLiteral("Проверка на хипотеза за коефициента b1"),
      QStringLiteral("Проверка на хипотеза за коефициента b0")};
  return tasks;
}

void WriteXYDataReport(TDrawPanelData &p, int task, QStringList &out, double alpha, double value) {
  if (p.PanelKind() != TPanelKind::Interpol || p.Values.empty()) return;
  const std::vector<double> &x = p.XValues();
  const int n = p.RowCount;
  const QString percent = Dot3((1 - alpha) * 100), halfAlpha = Dot3(alpha / 2);
  for (int j = 1; j <= p.DataCount; ++j) {
    const std::vector<double> &y = p.YValues(j);
    long double sx = 0, sy = 0, sxx = 0;
    for (int i = 0; i < n; ++i) {
      sx += x[static_cast<size_t>(i)];
      sy += y[static_cast<size_t>(i)];
      sxx += static_cast<long double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
    }
    const double mx = static_cast<double>(sx / n), my = static_cast<double>(sy / n);
    long double qx = 0, qy = 0, qxy = 0;
    for (int i = 0; i < n; ++i) {
      const long double dx = x[static_cast<size_t>(i)] - mx, dy = y[static_cast<size_t>(i)] - my;
      qx += dx * dx;
      qy += dy * dy;
      qxy += dx * dy;
    }
    const double Qx = static_cast<double>(qx), Qy = static_cast<double>(qy), Qxy = static_cast<double>(qxy);
    const double r = Qxy / std::sqrt(Qx * Qy);

    TSeriesProps &series = p.SeriesAt(j);
    const QString xy = p.Names[0] + QLatin1Char('-') + p.SeriesName(j);
    TSeriesFit fit;
    try {
      FitPanelSeries(p, j, fit);
    } catch (const ECurveFitError &) {
      // The drawing says it to the user and falls back to the straight line.
      out << QStringLiteral(" ") + QString::fromUtf8(kCurveNotSuitable) + QStringLiteral(" (") + series.CurveTypeName +
                 QStringLiteral(") ") + xy
          << QStringLiteral(" ");
      continue;
    }
    double quality = fit.Quality;
    if (fit.Type == ctSpline) quality = series.FitQuality;
    std::string equation;
    if (FormatCurveEquation(fit.Type, fit.Coeffs, fit.Param, equation, TEquationNumbers::Display, x))
      series.Equation = Q(equation);

    // The straight-line tasks: a linear curve, or a polynomial of degree 1.
    const bool straight = fit.Type == ctLinear || (fit.Type == ctPolynomial && CurveDegreeOf(fit.Param) == 1);
    TStraightLine line;
    if (straight) {
      line.b0 = fit.Type == ctLinear ? fit.Coeffs[1] : fit.Coeffs[0];
      line.b1 = fit.Type == ctLinear ? fit.Coeffs[0] : fit.Coeffs[1];
      // A line written about a centre x0 (b0 its value there): the intercept at x = 0.
      if (fit.Type == ctPolynomial && fit.Coeffs.size() > 2)
        line.b0 = static_cast<double>(line.b0 - static_cast<long double>(line.b1) * fit.Coeffs[2]);
      long double sse = 0;
      for (int i = 0; i < n; ++i) {
        const long double e = y[static_cast<size_t>(i)] - line.b1 * x[static_cast<size_t>(i)] - line.b0;
        sse += e * e;
      }
      line.s = static_cast<double>(std::sqrt(sse / (n - 2)));
    }
    int nonZero = 0;
    const size_t count = std::min(fit.Coeffs.size(), CurveCoefficientCount(fit.Type, fit.Param));
    for (size_t i = 0; i < count; ++i)
      if (fit.Coeffs[i] != 0) ++nonZero;
    const double adjusted = nonZero == n ? r * r : 1 - double(n - 1) / (n - nonZero) * (1 - r * r);

    const int df = n - 2;
    if (task != 0 && !straight) {
      out << QStringLiteral(" Неприложимо за нелинейни модели ") + xy << QStringLiteral(" ");
      continue;
    }
    const double tt = task >= 2 ? static_cast<double>(StudentQuantile(df, alpha / 2)) : 0;
    auto verdicts = [&](double t, const QString &h0, const QString &h1) {
      const bool reject = std::fabs(t) >= tt;
      out << h0 + (reject ? QStringLiteral("се отхвърля") : QStringLiteral("се приема"))
          << h1 + (reject ? QStringLiteral("се приема") : QStringLiteral("се отхвърля"));
    };
    auto tail = [&](double t, bool withTest) {
      if (withTest) out << QStringLiteral("t = ") + F4(t);
      out << QStringLiteral("Степени на свобода : ") + QString::number(df)
          << QStringLiteral("tt(") + halfAlpha + QLatin1Char(',') + QString::number(df) + QStringLiteral(") = ") + F4(tt)
          << kDashes;
      if (withTest) out << QStringLiteral("Получените резултати са верни с ") + percent + QStringLiteral("% вероятност.");
    };
    const double sumX2Ratio = std::sqrt(static_cast<double>(sxx) / (n * Qx));
    switch (task) {
    case 0:
      out << QStringLiteral("Основна информация за комплекта от данни ") + xy << kDashes
          << QStringLiteral("Означено като X е ") + p.Names[0] << QStringLiteral("Означено като Y е ") + p.SeriesName(j)
          << QStringLiteral("Брой елементи: ") + QString::number(n) << QStringLiteral("Средно за X = ") + F4(mx)
          << QStringLiteral("Средно за Y = ") + F4(my) << QStringLiteral("Qx = ") + F4(Qx) << QStringLiteral("Qy = ") + F4(Qy)
          << QStringLiteral("Qxy = ") + F4(Qxy);
      if (straight) {
        out << QStringLiteral("Коефициент на корелация r = ") + F4(r)
            << QStringLiteral("Квадрат на коефициента на корелация r^2 = ") + F4(r * r);
        if (adjusted >= 0)
          out << QStringLiteral("Коефициент на корелация r-adj = ") + F4(std::sqrt(adjusted))
              << QStringLiteral("Квадрат на коефициента на корелация r-adj^2 = ") + F4(adjusted);
      }
      out << QStringLiteral("Качество на интерполацията = ") + F4(quality)
          << QStringLiteral("Регресионно уравнение: ") + series.Equation;
      break;
    case 1: {
      out << percent + QStringLiteral("%, Доверителен интервал за коефициента на корелация ") + xy << kDashes
          << QStringLiteral("r = ") + F4(r);
      const double z = -static_cast<double>(NormalQuantile(alpha / 2));
      if (n > 3) {
        // Fisher's z: tanh(atanh r -+ z / sqrt(n - 3)).
        const double h = z / std::sqrt(n - 3.0), zr = 0.5 * std::log((1 + r) / (1 - r));
        const double e1 = std::exp(2 * (zr - h)), e2 = std::exp(2 * (zr + h));
        out << Between((e1 - 1) / (e1 + 1), QStringLiteral(" <= rho <= "), (e2 - 1) / (e2 + 1));
      } else {
        out << QStringLiteral("Недостатъчно данни");
      }
      out << kDashes << QStringLiteral("Степени на свобода : ") + QString::number(df)
          << QStringLiteral("Zt(") + halfAlpha + QStringLiteral(") = ") + F4(z) << kDashes;
      break;
    }
    case 2: {
      out << QStringLiteral("Провека на значимостта на корелационния коефициент ") + xy << kDashes
          << QStringLiteral("r = ") + F4(r);
      const double t = r * std::sqrt(static_cast<double>(df)) / std::sqrt(1 - r * r);
      verdicts(t, QStringLiteral("H0:rho = 0 - "), QStringLiteral("H1:rho <> 0 - "));
      out << kDashes;
      tail(t, true);
      break;
    }
    case 3:
    case 4: {
      const bool b1 = task == 3;
      const double b = b1 ? line.b1 : line.b0;
      const double h = b1 ? tt * line.s / std::sqrt(Qx) : tt * line.s * sumX2Ratio;
      out << percent + (b1 ? QStringLiteral("%, Доверителен интервал за коефициента b1 ")
                           : QStringLiteral("%, Доверителен интервал за коефициента b0 ")) + xy
          << kDashes << (b1 ? QStringLiteral("b1 = ") : QStringLiteral("b0 = ")) + F4(b)
          << Between(b - h, b1 ? QStringLiteral(" <= beta1 <= ") : QStringLiteral(" <= beta0 <= "), b + h) << kDashes;
      tail(0, false);
      break;
    }
    case 5:
    case 6: {
      const bool b1 = task == 5;
      const double b = b1 ? line.b1 : line.b0;
      const double t = b1 ? (b - value) * std::sqrt(Qx) / line.s : (b - value) / (line.s * sumX2Ratio);
      out << (b1 ? QStringLiteral("Проверка на хипотеза за коефициента b1 ")
                 : QStringLiteral("Проверка на хипотеза за коефициента b0 ")) + xy
          << kDashes << (b1 ? QStringLiteral("b1 = ") : QStringLiteral("b0 = ")) + F4(b);
      verdicts(t, (b1 ? QStringLiteral("H0:beta1 = ") : QStringLiteral("H0:beta0 = ")) + F4(value) + QStringLiteral(" - "),
               (b1 ? QStringLiteral("H1:beta1 <> ") : QStringLiteral("H1:beta0 <> ")) + F4(value) + QStringLiteral(" - "));
      out << kDashes;
      tail(t, true);
      break;
    }
    default: break;
    }
    out << QStringLiteral(" ");
  }
  if (const std::string left = LeftOutRowsNotice(p.Names.size() > 1 ? p.Names[1].toStdString() : std::string(), p.DroppedRows,
                                                 p.ResponseBelowBlank);
      !left.empty())
    out << Q(left);
}
