#pragma once
// Decimal conversion shared by Format, FloatToStr, FloatToStrF and FormatFloat (internal to the
// run-time layer).
//
// A value is first turned into a decimal record (Delphi's TFloatRec): at most 18 significant
// digits, correctly rounded from the exact binary value, then rounded half away from zero to
// the requested number of significant digits and decimals. This is how Delphi's FloatToDecimal
// produces its digits (an 18-digit BCD image of the Extended value, rounded up from '5'), so
// 2.675 (binary 2.67499999999999982...) gives "2.67" at two decimals and the exact 0.125 gives
// "0.13".

#include "SysUtils.h"

#include <string>
#include <string_view>

namespace vcl::detail {

struct FloatRec {
  enum class Kind : unsigned char { Finite, Inf, NaN };
  Kind kind = Kind::Finite;
  bool negative = false; // never set for zero or NaN
  int exponent = 0;      // value = 0.d1d2d3... * 10^exponent; 0 for zero
  int count = 0;         // number of digits, trailing zeros removed; 0 for zero
  char digits[20] = {};  // ASCII '0'..'9'
};

// The largest number of significant digits the conversion produces (Extended's 18).
inline constexpr int kMaxPrecision = 18;

// Rounds value to at most `precision` significant digits (1..18) and at most `decimals` digits
// after the decimal point (decimals may be large for "no limit", or negative).
void FloatToDecimal(FloatRec &rec, long double value, int precision, int decimals);

// Delphi's FloatToText: appends the text of value to out. precision is taken into 2..18.
// ffCurrency is written as ffNumber.
void FloatToText(std::string &out, long double value, TFloatFormat format, int precision,
                 int digits, char decimalSeparator, std::string_view thousandSeparator);

} // namespace vcl::detail
