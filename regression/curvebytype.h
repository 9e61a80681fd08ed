#pragma once
// One-variable curve fitting by curve type: the eleven curve types that a series of an
// interpolation plot can carry, chosen by their names, fitted through TCurveFit (CurveFit.h),
// evaluated at any x and written as an equation text.
//
// Type numbers 1..11 (0 = unknown), coefficient layout (Coeffs[0], [1], [2]):
//   1 y = a x + b                  a, b           all points
//   2 y = 1/(a x + b)              a, b           x != 0, y != 0
//   3 y = sum c_i (x - x0)^i       c_0..c_N, x0   all points (N = the degree)
//   4 y = a + b/x                  a, b           x != 0
//   5 y = x/(a x + b)              a, b           x != 0, y != 0
//   6 y = a + b ln x               a, b           x > 0
//   7 y = 1/(a + b ln x)           a, b           x > 0, y > 0
//   8 y = a exp(-(x - b)^2 / c)    a, b, c, x0    y > 0
//     or a exp(-(x - x0)(x - (2b - x0)) / c), the same curve about x0 (a its value there)
//   9 y = a (x / x0)^b             a, b, x0       x > 0, y > 0
//  10 y = a b^((x - x0)/h) (x/x0)^c  a, b, c, x0, h   x > 0, y > 0
//  11 smoothing spline             the smoothing value
// The centre x0 (Coeffs[N + 1] of the polynomial, [2] of type 9, [3] of types 8 and 10) is 0, or
// absent, for the plain curves sum c_i x^i, a exp(-(x - b)^2 / c), a x^b and a b^x x^c, which
// FitCurve gives wherever they carry the curve to working precision. Where the range of x lies far
// from 0 against its spread (time stamps, serial dates, years, kelvin) the plain coefficients
// cannot: the powers of a polynomial of degree 4 over serial dates cancel to nothing, the a of a
// power curve over years lies below the smallest Double, and so does (or beyond the largest) the
// height of a Gaussian of data that grow or decay there, whose peak lies far away. There the curve
// is written about a round centre x0 within the range, still in the user's x. Hoerl's curve about a
// centre takes the step h (a power of ten; 0 or absent for 1) where b^(x - x0) would need a b beyond
// the Doubles. Where no centre gives finite factors over the range (Hoerl's curve of data that bend
// steeply against their distance from 0, a Gaussian of data without any curvature) the fit is
// refused.
// "!= 0" and "> 0" are judged as TCurveFit judges them: a value of magnitude at most 1e-30 counts
// as zero, so no point the filter keeps makes a fit refuse its data.
//
// A curve is undefined where EvaluateFittedCurve returns kUndefinedCurveValue (-1e304); callers
// treat any magnitude above 1e30 as no point of the curve.

#include "CurveFit.h"
#include "SysUtils.h"
#include "oxmat.h"

#include <array>
#include <span>
#include <string>

inline constexpr double kUndefinedCurveValue = -1e304;
inline constexpr int kCurveTypeCount = 11;
enum TCurveType : int {
  ctUnknown = 0, ctLinear = 1, ctReciprocal = 2, ctPolynomial = 3, ctHyperbolic = 4, ctReciHyperbolic = 5,
  ctLogarithmic = 6, ctReciLogarithmic = 7, ctGauss = 8, ctPower = 9, ctHoerl = 10, ctSpline = 11
};

// The curve-type names in type order (index 0 is type 1); the series keep the name as their type.
const std::array<const char *, kCurveTypeCount> &CurveTypeNames();

// Raised by EvaluateFittedCurve for the power types 9 and 10 where the power is not defined (a
// negative x with a non-integral exponent, 0 with a negative exponent).
class ECurvePowerError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

// The type number of a name: the first row whose name equals it after the ASCII letters of both
// are lower-cased (other characters, Cyrillic included, must match exactly); 0 when none does.
int FindCurveFitType(const std::string &name);

// The polynomial degree carried by a type parameter: the value rounded to the nearest integer,
// halves to even; a value that is not a finite number gives -1.
int CurveDegreeOf(double param);

// Fits the points (x[i], y[i]) that the type keeps into fit (reset first; afterwards it holds
// exactly the kept points) and writes the coefficients (layout above) and the fit quality: the
// coefficient of determination of the transformed straight line, or for type 3 the squared
// correlation of fitted and observed y. param is the degree (type 3) or the smoothing value
// (type 11). coeffs is grown when it is too short for the type; elements the type does not
// write keep their values.
// Quality stays -1 and coeffs unchanged when the arrays are empty or of unequal lengths, for a
// type outside 1..11, for type 3 when the degree is not below the number of points, and for
// type 11 (which only keeps the points; Coeffs[0] := param). The fits raise ECurveFitError
// (CurveFit.h) when too few points are kept; it reaches the caller.
void FitCurve(int curveType, std::span<const double> x, std::span<const double> y, double param, TDataVector &coeffs,
              double &quality, TCurveFit &fit);

// The fitted curve of type 1..10 at x, or kUndefinedCurveValue at a pole, outside the domain of
// a logarithm, for a type outside 1..10 and for coefficients the array does not hold. Type 3 sums
// the terms up to the degree of param (a negative degree gives 0). Types 9 and 10 raise
// ECurvePowerError where their powers are not defined.
double EvaluateFittedCurve(int curveType, std::span<const double> coeffs, double param, double x);

// How an equation writes its numbers: Display "%8.4g" with the user's decimal separator (for
// reports and legends), where the Gaussian's position takes the digits its distance from 0 needs
// against the width (a peak at 46004.32 of width 2 reads "46004.32", not "4.6E004") and a centre
// x0 is written whole; given the points' x, every number takes the digits (up to 17) that keep
// the curve as written within 1e-4 of its spread over them (a quadratic over kelvin or a line over
// time stamps, whose coefficients cancel); Exact the shortest text that reads back as the same
// double, with '.' (for a formula handed to the data window).
enum class TEquationNumbers { Display, Exact };

// The equation text of a fitted curve, in which "x" is the variable, so that it reads back as a
// spreadsheet formula equal to EvaluateFittedCurve. False (text unchanged) for a type outside
// 1..11. Coefficients the array does not hold are written as 0. x: the points' x values, at which
// a Display text carries the curve (empty: the pattern's four digits).
bool FormatCurveEquation(int curveType, std::span<const double> coeffs, double param, std::string &text,
                         TEquationNumbers numbers = TEquationNumbers::Display, std::span<const double> x = {});

// The number of coefficients of a fitted curve of the type (its centre not counted): N + 1 for the
// polynomial of the degree of param, 3 for types 8 and 10, 1 for the spline (its smoothing value),
// 0 for unknown types, 2 otherwise.
size_t CurveCoefficientCount(int curveType, double param);
