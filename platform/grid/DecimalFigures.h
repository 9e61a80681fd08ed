#pragma once
// Numbers of formulas as the user reads them: the decimal figures behind a double.
//
// A double carries a decimal a user typed or a decimal computation produced only to about 15
// significant digits: 4.35 * 100 is 434.99999999999994, 0.1 + 0.2 is 0.30000000000000004,
// 10 / 0.2 lies a few units of its last place from 50. Spreadsheets cut and compare such a number
// as the decimal it stands for, and so do the formula functions here:
//
// - a cut to a whole number or to a number of decimals (INT, TRUNC, ROUNDDOWN, ROUNDUP, CEILING,
//   FLOOR, the quotient of MOD and QUOTIENT, a count, an index or a date part) works on the number
//   rounded to 15 significant digits when the cut lies among its first 14 significant digits: a
//   value that is a cut point to 15 digits is that cut point. A cut further down works on the
//   double exactly (999999999999999.7 cut to a whole number is 999999999999999);
// - ROUND rounds half away from zero the shortest decimal that reads back as the double (2.675 is
//   "2.675", so it rounds to 2.68; PI() rounds to 3.141592653589793 at 15 decimals); every decimal
//   cut returns the double nearest to the decimal result;
// - two numbers closer than 2^-48 of the smaller one (about a unit of the 15th digit) are equal.
//
// Pure functions, no state. Infinities and NaN pass through unchanged.

namespace oxgrid {

// x rounded to 15 significant digits: the double nearest to that decimal.
double Significant15(double x);

// The whole numbers below, towards zero and above x as the user reads it: the number is taken
// to 15 significant digits when it is below 10^14 in magnitude (its fraction then lies among
// them), as it stands above that.
double FloorFigures(double x);
double TruncFigures(double x);
double CeilFigures(double x);

enum class DecimalCut {
  HalfAwayFromZero, // ROUND
  AwayFromZero,     // ROUNDUP
  TowardsZero,      // ROUNDDOWN, TRUNC
};
// x rounded or cut at `digits` decimals (negative digits: to tens, hundreds...), the double
// nearest to the decimal result; a result beyond the doubles is an infinity. Digits are taken
// within +-400: beyond, x stays (a cut below its last digit) or becomes 0 (a cut above its
// first; away from zero a non-zero x then becomes an infinity).
double RoundDecimal(double x, int digits, DecimalCut mode);

// True when a and b are equal to about 15 significant digits: |a - b| < 2^-48 * min(|a|, |b|)
// with a and b of one sign; 0 equals only 0.
bool FiguresEqual(double a, double b);
// -1, 0, 1 for a below, equal to (FiguresEqual) and above b.
int CompareFigures(double a, double b);

} // namespace oxgrid
