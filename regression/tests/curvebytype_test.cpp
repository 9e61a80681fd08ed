// Curve fitting by type: the coefficients and qualities of types 1..10 against numpy least
// squares on the transformed data (curvebytype_oracle.txt, made by make_curvebytype_oracle.py),
// the points each type keeps, the evaluation's undefined places and the equation texts.
#include "curvebytype.h"

#include "FormulaEngine.h"
#include "GridData.h"
#include "SysUtils.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct OracleCase {
  int type = 0;
  double param = 0;
  std::vector<double> x, y, coeffs;
  double quality = 0;
};

std::vector<double> Numbers(const QString &field) {
  std::vector<double> v;
  for (const QString &t : field.split(QLatin1Char(' '), Qt::SkipEmptyParts)) v.push_back(t.toDouble());
  return v;
}

std::vector<OracleCase> ReadOracle() {
  std::vector<OracleCase> cases;
  std::ifstream in(oxtest::DataPath("curvebytype_oracle.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const QStringList f = QString::fromStdString(line).split(QLatin1Char('|'));
    if (f.size() != 6) continue;
    OracleCase c;
    c.type = f[0].trimmed().toInt();
    c.param = f[1].trimmed().toDouble();
    c.x = Numbers(f[2]);
    c.y = Numbers(f[3]);
    c.coeffs = Numbers(f[4]);
    c.quality = f[5].trimmed().toDouble();
    cases.push_back(c);
  }
  return cases;
}

bool Near(double a, double b, double rel) { return std::fabs(a - b) <= rel * std::max(1.0, std::fabs(b)); }

std::string Equation(int type, std::vector<double> c, double param = 0,
                     TEquationNumbers numbers = TEquationNumbers::Display) {
  std::string text = "unchanged";
  FormatCurveEquation(type, c, param, text, numbers);
  return text;
}

} // namespace

TEST(CurveByType, FitsOfEveryTypeMatchNumpyOnTheKeptPoints) {
  const std::vector<OracleCase> cases = ReadOracle();
  ASSERT_EQ(cases.size(), 10u);
  for (const OracleCase &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    TDataVector coeffs(c.type == ctPolynomial ? c.x.size() + 1 : 10, 0.0);
    double quality = 0;
    TCurveFit fit;
    FitCurve(c.type, c.x, c.y, c.param, coeffs, quality, fit);
    // The oracle's data hold one or two points the type leaves out (types 1 and 3 keep all).
    const size_t dropped = c.type == 1 || c.type == 3 ? 0 : c.type == 7 ? 2 : 1;
    EXPECT_EQ(fit.NumPoints(), static_cast<int>(c.x.size() - dropped));
    for (size_t i = 0; i < c.coeffs.size(); ++i) EXPECT_TRUE(Near(coeffs[i], c.coeffs[i], 1e-9)) << i << ": " << coeffs[i] << " vs " << c.coeffs[i];
    EXPECT_TRUE(Near(quality, c.quality, 1e-9)) << quality << " vs " << c.quality;
    // The evaluation is the curve of those coefficients.
    const double x = 2.25;
    double expected = 0;
    const auto &k = c.coeffs;
    switch (c.type) {
    case 1: expected = k[0] * x + k[1]; break;
    case 2: expected = 1 / (k[0] * x + k[1]); break;
    case 3: expected = k[0] + k[1] * x + k[2] * x * x + k[3] * x * x * x; break;
    case 4: expected = k[0] + k[1] / x; break;
    case 5: expected = x / (k[0] * x + k[1]); break;
    case 6: expected = k[0] + k[1] * std::log(x); break;
    case 7: expected = 1 / (k[0] + k[1] * std::log(x)); break;
    case 8: expected = k[0] * std::exp(-(x - k[1]) * (x - k[1]) / k[2]); break;
    case 9: expected = k[0] * std::pow(x, k[1]); break;
    case 10: expected = k[0] * std::pow(k[1], x) * std::pow(x, k[2]); break;
    }
    EXPECT_TRUE(Near(EvaluateFittedCurve(c.type, coeffs, c.param, x), expected, 1e-8));
  }
}

TEST(CurveByType, NamesAreFoundWithTheirAsciiLettersInAnyCase) {
  EXPECT_EQ(FindCurveFitType("линейна - y=ax+b"), 1);
  EXPECT_EQ(FindCurveFitType("hoerl - y=a*(b^x)*(x^c)"), 10);
  EXPECT_EQ(FindCurveFitType("ЛИНЕЙНА - y=ax+b"), 0);  // Cyrillic letters must match exactly
  EXPECT_EQ(FindCurveFitType("Сплайн"), 11);
  EXPECT_EQ(FindCurveFitType(""), 0);
}

TEST(CurveByType, ExactCurvesAndTheirUndefinedPlaces) {
  TCurveFit fit;
  double q = 0;
  TDataVector c(10, 0.0);
  FitCurve(ctLinear, std::vector<double>{1, 2, 3}, std::vector<double>{2, 4, 6}, 0, c, q, fit);
  EXPECT_NEAR(c[0], 2, 1e-12);
  EXPECT_NEAR(c[1], 0, 1e-12);
  EXPECT_DOUBLE_EQ(q, 1);

  std::vector<double> x = {0.5, 1, 2, 3, 4}, y;
  for (double v : x) y.push_back(1 / (2 * v + 1));
  FitCurve(ctReciprocal, x, y, 0, c, q, fit);
  EXPECT_NEAR(c[0], 2, 1e-10);
  EXPECT_NEAR(c[1], 1, 1e-10);
  EXPECT_NEAR(EvaluateFittedCurve(ctReciprocal, c, 0, 1.5), 0.25, 1e-10);

  const std::vector<double> ab = {2, 1};
  struct Undefined {
    int type;
    std::vector<double> c;
    double x;
  };
  for (const Undefined &u : std::vector<Undefined>{{ctReciprocal, {2, 1}, -0.5},
                                                   {ctHyperbolic, ab, 0},
                                                   {ctReciHyperbolic, {2, 1}, -0.5},
                                                   {ctLogarithmic, ab, 0},
                                                   {ctLogarithmic, ab, -1},
                                                   {ctReciLogarithmic, {0, 1}, 1},
                                                   {ctGauss, {3, 5, 0}, 1},
                                                   {ctSpline, {0.5}, 1},
                                                   {ctUnknown, ab, 1},
                                                   {ctGauss, {3, 5}, 1}})  // too few coefficients
    EXPECT_EQ(EvaluateFittedCurve(u.type, u.c, 0, u.x), kUndefinedCurveValue) << u.type << " at " << u.x;
  EXPECT_THROW(EvaluateFittedCurve(ctPower, std::vector<double>{1, 0.5}, 0, -2), ECurvePowerError);
  EXPECT_DOUBLE_EQ(EvaluateFittedCurve(ctPower, std::vector<double>{3, 2}, 0, -2), 12);  // integral exponent
  EXPECT_DOUBLE_EQ(EvaluateFittedCurve(ctPower, std::vector<double>{3, 2}, 0, 0), 0);
}

TEST(CurveByType, FiltersKeepWhatTheFitsAcceptAndPolynomialDegreeIsBelowThePoints) {
  TCurveFit fit;
  double q = 0;
  // A y of 1e-31 counts as zero for the reciprocal fits: the point is left out, the fit runs.
  TDataVector c(10, 0.0);
  FitCurve(ctReciprocal, std::vector<double>{1, 2, 3, 4}, std::vector<double>{1, 0.5, 1e-31, 0.25}, 0, c, q, fit);
  EXPECT_EQ(fit.NumPoints(), 3);
  // The Gaussian keeps negative x.
  FitCurve(ctGauss, std::vector<double>{-1, 0, 1, 2}, std::vector<double>{1, 2, 1, -1}, 0, c, q, fit);
  EXPECT_EQ(fit.NumPoints(), 3);
  // Too few kept points: the fit's own message reaches the caller.
  EXPECT_THROW(FitCurve(ctHyperbolic, std::vector<double>{1, 2}, std::vector<double>{1, 2}, 0, c, q, fit), ECurveFitError);
  EXPECT_EQ(q, -1);
  // A degree not below the number of points: nothing fitted, coefficients unchanged.
  TDataVector p(4, 7.0);
  FitCurve(ctPolynomial, std::vector<double>{1, 2, 3}, std::vector<double>{1, 4, 9}, 3, p, q, fit);
  EXPECT_EQ(q, -1);
  EXPECT_EQ(p, TDataVector(4, 7.0));
  // Degree 2.5 rounds to 2 (halves to even): three points fitted exactly.
  FitCurve(ctPolynomial, std::vector<double>{1, 2, 3}, std::vector<double>{1, 4, 9}, 2.5, p, q, fit);
  EXPECT_NEAR(p[2], 1, 1e-9);
  EXPECT_NEAR(q, 1, 1e-12);
  // The spline only keeps its points and the smoothing value.
  TDataVector s(10, 0.0);
  FitCurve(ctSpline, std::vector<double>{1, 2, 3}, std::vector<double>{1, 4, 9}, 0.7, s, q, fit);
  EXPECT_EQ(s[0], 0.7);
  EXPECT_EQ(q, -1);
  EXPECT_EQ(fit.NumPoints(), 3);
  // Unequal lengths, empty input and unknown types fit nothing.
  FitCurve(ctLinear, std::vector<double>{1, 2}, std::vector<double>{1}, 0, s, q, fit);
  EXPECT_EQ(q, -1);
  FitCurve(12, std::vector<double>{1, 2}, std::vector<double>{1, 2}, 0, s, q, fit);
  EXPECT_EQ(q, -1);
}

TEST(CurveByType, EquationTexts) {
  vcl::SetDecimalSeparator('.');
  EXPECT_EQ(Equation(ctLinear, {2, 0}), "       2*x+       0");
  EXPECT_EQ(Equation(ctLinear, {2, -1.5}), "       2*x    -1.5");
  EXPECT_EQ(Equation(ctReciLogarithmic, {1, -2}), "1/(       1      -2*LN(x))");
  // The Gaussian's text writes the curve that is evaluated, in both signs of c.
  EXPECT_EQ(Equation(ctGauss, {3, 5, 2}), "       3*exp(-((      -5+x)^2)/       2)");
  EXPECT_EQ(Equation(ctGauss, {3, 5, -2}), "       3*exp(((      -5+x)^2)/       2)");
  EXPECT_EQ(Equation(ctPolynomial, {0, 0, 0, 0}, 3), "       0+       0*x+       0*x^ 2+       0*x^ 3");
  EXPECT_EQ(Equation(ctPolynomial, {1, -2, 3}, 2), "       1      -2*x+       3*x^ 2");
  EXPECT_EQ(Equation(ctSpline, {}, 0.5), "Сплайн (     0.5)");
  // A peak far from 0 against its width keeps the digits of its position (not "4.6E004"), whole
  // digits included; one near 0 keeps the pattern.
  EXPECT_EQ(Equation(ctGauss, {3, 46004.32, 2}), "       3*exp(-((-46004.32+x)^2)/       2)");
  EXPECT_EQ(Equation(ctGauss, {23, 1700085474.35, 3.55e10}), "      23*exp(-((-1700085474+x)^2)/3.55E010)");
  EXPECT_EQ(Equation(ctGauss, {3, 46004.32, 1e10}), "       3*exp(-((-4.6E004+x)^2)/   1E010)");
  // Curves written about a centre (its coefficient slot after the curve's own): the centre whole.
  EXPECT_EQ(Equation(ctPolynomial, {1, -2, 3, 45000.5}, 2), "       1      -2*(x-45000.5)+       3*(x-45000.5)^ 2");
  EXPECT_EQ(Equation(ctPolynomial, {1, 2, -250}, 1), "       1+       2*(x+250)");
  EXPECT_EQ(Equation(ctPower, {2, 150, 2005}), "       2*((x/2005)^     150)");
  EXPECT_EQ(Equation(ctHoerl, {3, 1.5, 2, 300}), "       3*(     1.5^(x-300))*((x/300)^       2)");
  EXPECT_EQ(Equation(ctHoerl, {3, 1.5, 2, 300}, 0, TEquationNumbers::Exact), "3*(1.5^(x-300))*((x/300)^2)");
  EXPECT_EQ(Equation(13, {1, 2}), "unchanged");
  // The hand-off keeps every digit and writes '.' whatever the user's separator.
  vcl::SetDecimalSeparator(',');
  EXPECT_EQ(Equation(ctLinear, {0.1 + 0.2, -1e-7}, 0, TEquationNumbers::Exact), "0.30000000000000004*x-1e-07");
  EXPECT_EQ(Equation(ctPolynomial, {1.25, 0, -0.5}, 2, TEquationNumbers::Exact), "1.25+0*x-0.5*x^2");
  EXPECT_EQ(Equation(ctLinear, {2.5, 1}), "     2,5*x+       1");
  vcl::SetDecimalSeparator('.');
}

namespace {

struct FarCase {
  std::string set;
  int type = 0, param = 0;
  std::vector<double> x, y, curve;
  double quality = 0;
};

std::vector<FarCase> ReadFarCases() {
  std::vector<FarCase> cases;
  std::ifstream in(oxtest::DataPath("curves_far_from_zero.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    if (key == "case") {
      cases.emplace_back();
      ss >> cases.back().set >> cases.back().type >> cases.back().param;
    } else if (key == "x" || key == "y" || key == "curve") {
      std::vector<double> &v = key == "x" ? cases.back().x : key == "y" ? cases.back().y : cases.back().curve;
      for (double d; ss >> d;) v.push_back(d);
    } else if (key == "quality") {
      ss >> cases.back().quality;
    }
  }
  return cases;
}

// The equation text with the variable x replaced by a number, evaluated as a spreadsheet formula
// (the data window's engine).
double FormulaValue(const std::string &equation, double x) {
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  const std::string value = "(" + std::string(buf, end) + ")";
  std::string formula;
  for (size_t i = 0; i < equation.size(); ++i) {
    const bool letterBefore = i > 0 && std::isalpha(static_cast<unsigned char>(equation[i - 1]));
    const bool letterAfter = i + 1 < equation.size() && std::isalpha(static_cast<unsigned char>(equation[i + 1]));
    formula += equation[i] == 'x' && !letterBefore && !letterAfter ? value : std::string(1, equation[i]);
  }
  oxgrid::GridData grid;
  oxgrid::FormulaEngine engine(grid);
  const oxgrid::Value v = engine.Evaluate(formula);
  return v.IsNumber() ? v.num : std::nan("");
}

} // namespace

// Curves over x far from 0 against its spread, against least squares in 60 digits
// (curves_far_from_zero.txt, made by make_curves_far_from_zero.py): the Gaussian and the
// polynomials of degree 4 to 6 over 48 hourly Unix time stamps and serial dates, the power and
// Hoerl curves over years and kelvin, the power curve over dates, and the Gaussian of data that
// grow or decay over days, years and 10^4 +- 1. Quality to 1e-9; the curve at every point to 1e-9
// of the spread of y, and the equation handed to the data window, read as a formula, to 1e-8 of
// it. Over raw power sums the Gaussian of the stamps had the quality 1.36, the polynomial of degree
// 4 over dates lost its top term, and the power curves' a underflowed to 0 (the zero line); the
// Gaussian of growing or decaying data had the height INF or 0, a curve that was NaN or 0
// everywhere under its quality of 0.9997.
TEST(CurveByType, CurvesFarFromZeroAreTheLeastSquaresOfTheirData) {
  const std::vector<FarCase> cases = ReadFarCases();
  ASSERT_EQ(cases.size(), 19u);
  for (const FarCase &c : cases) {
    SCOPED_TRACE(c.set + " type " + std::to_string(c.type) + " " + std::to_string(c.param));
    ASSERT_EQ(c.curve.size(), c.x.size());
    TDataVector coeffs(c.type == ctPolynomial ? static_cast<size_t>(c.param) + 1 : 10, 0.0);
    double quality = 0;
    TCurveFit fit;
    FitCurve(c.type, c.x, c.y, c.param, coeffs, quality, fit);
    EXPECT_NEAR(quality, c.quality, 1e-9);
    const auto [lo, hi] = std::minmax_element(c.y.begin(), c.y.end());
    const double spread = *hi - *lo;
    std::string equation;
    ASSERT_TRUE(FormatCurveEquation(c.type, coeffs, c.param, equation, TEquationNumbers::Exact));
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_NEAR(EvaluateFittedCurve(c.type, coeffs, c.param, c.x[i]), c.curve[i], 1e-9 * spread) << i;
      EXPECT_NEAR(FormulaValue(equation, c.x[i]), c.curve[i], 1e-8 * spread) << i << " " << equation;
    }
  }
}

namespace {

// The kept points of a type (as FitCurve keeps them: |v| <= 1e-30 counts as zero).
bool KeptBy(int type, double x, double y) {
  switch (type) {
  case ctReciprocal:
  case ctReciHyperbolic: return std::fabs(x) > 1e-30 && std::fabs(y) > 1e-30;
  case ctHyperbolic: return std::fabs(x) > 1e-30;
  case ctLogarithmic: return x > 0;
  case ctReciLogarithmic: return x > 0 && y > 1e-30;
  case ctGauss: return y > 0;
  case ctPower:
  case ctHoerl: return x > 0 && y > 0;
  default: return true;
  }
}

} // namespace

// The equation shown in reports and legends, read back as a formula, is the fitted curve: for
// every type over x near 0, over kelvin, Unix time stamps, serial dates and years, it stays within
// 1e-3 of the curve's spread at every point it is defined at. With four digits a quadratic over
// kelvin ("1.06E006 -7082*x+ 11.83*x^ 2") was off by four times the spread, a line over time
// stamps by twice.
TEST(CurveByType, DisplayedEquationsAreTheFittedCurve) {
  vcl::SetDecimalSeparator('.');
  const struct {
    const char *name;
    double first, step;
    int count;
  } sets[] = {{"near 0", -1, 0.1, 21},    {"kelvin", 299.5, 0.025, 41}, {"stamps", 1700000000, 3600, 48},
              {"dates", 45000, 1.0 / 24, 48}, {"years", 1990, 1, 31}};
  int checked = 0;
  for (const auto &set : sets) {
    std::vector<double> x, y;
    for (int i = 0; i < set.count; ++i) {
      x.push_back(set.first + set.step * i);
      y.push_back(std::round((20 + 5 * std::sin(i / 7.0) + 0.3 * i + 0.05 * std::cos(5.0 * i)) * 1e4) / 1e4);
    }
    for (int type = ctLinear; type <= ctHoerl; ++type) {
      for (double param : type == ctPolynomial ? std::vector<double>{1, 2, 3} : std::vector<double>{0}) {
        SCOPED_TRACE(std::string(set.name) + " type " + std::to_string(type) + " " + std::to_string(param));
        TDataVector coeffs(type == ctPolynomial ? static_cast<size_t>(param) + 1 : 10, 0.0);
        double quality = 0;
        TCurveFit fit;
        try {
          FitCurve(type, x, y, param, coeffs, quality, fit);
        } catch (const ECurveFitError &) {
          continue;  // a type whose data this set is not
        }
        // The curve at the points it keeps.
        std::vector<std::pair<double, double>> curve;
        for (size_t i = 0; i < x.size(); ++i) {
          if (!KeptBy(type, x[i], y[i])) continue;
          const double c = EvaluateFittedCurve(type, coeffs, param, x[i]);
          if (std::fabs(c) <= 1e30) curve.emplace_back(x[i], c);
        }
        if (curve.size() < 3) continue;
        const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end(),
                                                  [](const auto &p, const auto &q) { return p.second < q.second; });
        const double spread = hi->second - lo->second > 0 ? hi->second - lo->second : std::fabs(hi->second);
        std::string equation;
        ASSERT_TRUE(FormatCurveEquation(type, coeffs, param, equation, TEquationNumbers::Display, x));
        for (const auto &[v, c] : curve) EXPECT_NEAR(FormulaValue(equation, v), c, 1e-3 * spread) << v << " " << equation;
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 50);
}

// Hoerl's curve a b^x x^c over x far from 0 against its spread, where the curve bends steeply:
// written about a centre with a step that keeps b a number (an exponential over a quarter of a
// day of serial dates, b = e^-2556 a day, was written "0^(x-46004.8)"; over millisecond time
// stamps the curve was NaN everywhere), the equation handed on is the curve and the curve follows
// the data (exact curves: against a range so short, the least noise in y is a curvature that x and
// ln x share only to 1e-11, and is refused like the next case); where the factors themselves cannot be Doubles (a curvature of ln y against kelvin
// that x and ln x share only to 1e-6) the fit is refused, and the window says so.
TEST(CurveByType, HoerlFarFromZeroHasFiniteFactorsOrIsRefused) {
  struct Case {
    const char *name;
    std::vector<double> x, y;
    bool refused;
  };
  std::vector<Case> cases;
  {
    Case c{"steep dates", {}, {}, false};
    for (int i = 0; i <= 24; ++i) {
      const double x = 46004.8 + (i - 12) / 96.0;
      c.x.push_back(x);
      c.y.push_back(13 * std::exp(-2556 * (x - 46004.8)));
    }
    cases.push_back(c);
  }
  {
    Case c{"millisecond stamps", {}, {}, false};
    for (int i = 0; i < 48; ++i) {
      c.x.push_back(1.7e12 + 3.6e6 * i);
      c.y.push_back(5 * std::exp(0.02 * i));
    }
    cases.push_back(c);
  }
  {
    Case c{"kelvin curvature", {}, {}, true};
    for (int i = 0; i <= 40; ++i) {
      const double x = 299.5 + i / 40.0;
      c.x.push_back(x);
      c.y.push_back(std::exp(50 * (x - 300) * (x - 300)));
    }
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TDataVector coeffs(10, 0.0);
    double quality = 0;
    TCurveFit fit;
    if (c.refused) {
      EXPECT_THROW(FitCurve(ctHoerl, c.x, c.y, 0, coeffs, quality, fit), ECurveFitError);
      continue;
    }
    ASSERT_NO_THROW(FitCurve(ctHoerl, c.x, c.y, 0, coeffs, quality, fit));
    EXPECT_GT(quality, 0.99);
    for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(std::isnormal(coeffs[k]) || coeffs[k] == 0) << k << " " << coeffs[k];
    EXPECT_TRUE(std::isnormal(coeffs[1])) << coeffs[1];
    std::string equation;
    ASSERT_TRUE(FormatCurveEquation(ctHoerl, coeffs, 0, equation, TEquationNumbers::Exact));
    const auto [lo, hi] = std::minmax_element(c.y.begin(), c.y.end());
    for (size_t i = 0; i < c.x.size(); ++i) {
      const double curve = EvaluateFittedCurve(ctHoerl, coeffs, 0, c.x[i]);
      EXPECT_NEAR(curve, c.y[i], 1e-6 * c.y[i]) << i;
      EXPECT_NEAR(FormulaValue(equation, c.x[i]), curve, 1e-8 * (*hi - *lo)) << i << " " << equation;
    }
  }
}
