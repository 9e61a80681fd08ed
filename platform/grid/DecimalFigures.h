#pragma once
// Numbers of formulas as the user reads them: the decimal figures behind a double.
//
// A double carries a decimal a user typed or a decimal computation produced only to about 15
// significant digits: 4.35 * 100 is 434.99999999999994, 0.1 + 0.2 is 0.30000000000000004,
// 10 / 0.2 lies a few units of its last place from 50. Spreadsheets cut and compare such a number
// as the decimal it stands for, and so do the formula functions here.
//
// Error magnitude. The rounding error of a number lies in the 16th significant digit of the
// decimals it was computed from, which for a difference can be far larger than the number itself
// (6463.2 - 6415 is 48.199999999999818: its error sits in the 16th digit of 6463.2). Each number
// of a formula therefore goes with a magnitude (the formula engine's Value::magnitude): the
// largest number whose error it carries, or 0 when that is the number itself. A whole number
// that no inexact decimal went into is exact (magnitude 0 and whole).
//
// - a cut to a whole number or to a number of decimals (INT, TRUNC, ROUNDDOWN, ROUNDUP, ROUND,
//   CEILING, FLOOR, the quotient of MOD and QUOTIENT, a count, an index or a date part) works on
//   the number rounded to 15 significant digits of its magnitude (max(magnitude, |x|)) when the
//   cut lies among those 15 digits and drops at least the 15th: a value that is a cut point or a
//   half to 15 digits is that cut point or half (ROUND(9199.5*0.09;2) is 827.96). A cut further
//   down works on the shortest decimal that reads back as x, so that a number with no more
//   digits than kept stays as it is (TRUNC(0.3;15) is 0.3); every cut returns the double nearest
//   to the decimal result;
// - two numbers are equal when their difference lies within the rounding of their size:
//   |a - b| < 2^-48 * max(the smaller of |a| and |b|, their magnitudes), a unit of about the 15th
//   digit; two exact whole numbers are equal only when they are;
// - a sum or difference of two such equal numbers is 0 (SumFigures).
//
// Pure functions, no state. Infinities and NaN pass through unchanged.

#include <algorithm>
#include <cmath>

namespace oxgrid {

// x rounded to 15 significant digits: the double nearest to that decimal.
double Significant15(double x);

// The whole numbers below, towards zero and above x as the user reads it: the number is taken
// to 15 significant digits of max(magnitude, |x|) when that is below 10^14 (its fraction then lies
// among them), as it stands above that.
double FloorFigures(double x, double magnitude = 0);
double TruncFigures(double x, double magnitude = 0);
double CeilFigures(double x, double magnitude = 0);

enum class DecimalCut {
  HalfAwayFromZero, // ROUND
  AwayFromZero,     // ROUNDUP
  TowardsZero,      // ROUNDDOWN, TRUNC
  Down,             // INT, FLOOR
  Up,               // CEILING
};
// x rounded or cut at `digits` decimals (negative digits: to tens, hundreds...), the double
// nearest to the decimal result; a result beyond the doubles is an infinity. Digits are taken
// within +-400: beyond, x stays (a cut below its last digit) or becomes 0 (a cut above its
// first; away from zero a non-zero x then becomes an infinity).
double RoundDecimal(double x, int digits, DecimalCut mode, double magnitude = 0);

// True for a whole number below 2^53, where every whole number is a double.
inline bool IsWholeFigure(double x) {
  const double a = std::fabs(x);
  return a < 9007199254740992.0 && (a >= 4503599627370496.0 || static_cast<double>(static_cast<long long>(x)) == x);
}
// The magnitude an operand brings into a result: its own magnitude or itself, whichever is
// larger; 0 for an exact whole number (magnitude 0).
inline double CarriedMagnitude(double x, double xMagnitude) {
  if (xMagnitude > 0) return std::max(xMagnitude, std::fabs(x));
  return IsWholeFigure(x) ? 0.0 : std::fabs(x);
}
// True when a and b (with their magnitudes) are equal to about 15 significant digits:
// |a - b| < 2^-48 * max(min(|a|, |b|), aMagnitude, bMagnitude); exact whole numbers (magnitude 0)
// only when a == b.
bool FiguresEqual(double a, double b, double aMagnitude = 0, double bMagnitude = 0);
// -1, 0, 1 for a below, equal to (FiguresEqual) and above b.
int CompareFigures(double a, double b, double aMagnitude = 0, double bMagnitude = 0);

// x + y (subtract: x - y) as spreadsheets add: 0 when the two agree to within rounding of their
// size (FiguresEqual of x and -y), the plain sum otherwise. magnitude receives the result's
// magnitude (CarriedMagnitude of both operands).
double SumFigures(double x, double xMagnitude, double y, double yMagnitude, bool subtract, double &magnitude);
// The magnitude of x * y: the larger of each operand's carried magnitude times the other; 0
// when both operands are exact whole numbers.
inline double ProductMagnitude(double x, double xMagnitude, double y, double yMagnitude) {
  const double cx = CarriedMagnitude(x, xMagnitude), cy = CarriedMagnitude(y, yMagnitude);
  if (cx == 0 && cy == 0) return 0;
  const double m = std::max(cx * std::fabs(y), cy * std::fabs(x));
  return std::isfinite(m) ? m : 0;
}
// The magnitude of r = x / y: r times the larger ratio of an operand's carried magnitude to
// itself; 0 when both operands are exact whole numbers.
inline double QuotientMagnitude(double r, double x, double xMagnitude, double y, double yMagnitude) {
  const double cx = CarriedMagnitude(x, xMagnitude), cy = CarriedMagnitude(y, yMagnitude);
  if ((cx == 0 && cy == 0) || y == 0) return 0;
  const double m = std::max(cx, cy * std::fabs(r)) / std::fabs(y);
  return std::isfinite(m) ? m : 0;
}

} // namespace oxgrid
