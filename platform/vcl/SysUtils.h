#pragma once
// Delphi run-time behaviour that the system's reports and files depend on: Format, FloatToStr,
// FloatToStrF, FormatFloat, FormatDateTime and the process-wide decimal separator.
//
// Every user-visible number is written through these routines, never through printf or
// std::to_string, so that reports match digit for digit whatever the C locale is.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// Base of the run-time library's exceptions; Message() is the text shown to the user.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string &message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};
// A format string that does not fit its arguments, a text that is not a number.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
// A file that cannot be opened, read or written.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

// The process-wide decimal separator ('.' or ','). It starts from the locale of LC_NUMERIC
// (LC_ALL, LC_NUMERIC, LANG) at the first call; tests and the settings pin it. Any other
// character given to SetDecimalSeparator is taken as '.'.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// The process-wide thousands separator of %n, %m and ffNumber (UTF-8, usually one character).
// It starts from the same locale (',' when the locale has none); SetThousandSeparator pins it.
std::string ThousandSeparator();
void SetThousandSeparator(std::string_view separator);

// One argument of Format: an integer, a floating-point value or a text.
class FormatArg {
public:
  enum class Kind { Integer, Float, String };
  FormatArg(int v) : kind_(Kind::Integer), i_(v) {}
  FormatArg(long v) : kind_(Kind::Integer), i_(v), wide_(true) {}
  FormatArg(long long v) : kind_(Kind::Integer), i_(v), wide_(true) {}
  FormatArg(unsigned v) : kind_(Kind::Integer), i_(v) {}
  FormatArg(unsigned long v) : kind_(Kind::Integer), i_(static_cast<long long>(v)), wide_(true) {}
  FormatArg(unsigned long long v)
      : kind_(Kind::Integer), i_(static_cast<long long>(v)), wide_(true) {}
  FormatArg(float v) : kind_(Kind::Float), f_(v) {}
  FormatArg(double v) : kind_(Kind::Float), f_(v) {}
  FormatArg(long double v) : kind_(Kind::Float), f_(v) {}
  FormatArg(const char *v) : kind_(Kind::String), s_(v ? v : "") {}
  FormatArg(const std::string &v) : kind_(Kind::String), s_(v) {}
  FormatArg(std::string_view v) : kind_(Kind::String), s_(v) {}
  FormatArg(char v) : kind_(Kind::String), s_(1, v) {}

  Kind kind() const { return kind_; }
  long long integer() const { return i_; }
  // True for an integer of a 64-bit type: %u and %x show a negative one in 64 bits, a 32-bit
  // one (int) in 32 bits, as Delphi does for Int64 and Integer.
  bool wide() const { return wide_; }
  long double floating() const { return f_; }
  const std::string &text() const { return s_; }

private:
  Kind kind_;
  long long i_ = 0;
  bool wide_ = false;
  long double f_ = 0;
  std::string s_;
};

// Delphi's Format: the conversions %d %u %e %f %g %n %m %s %x (and %%), each with an optional
// argument index "n:", '-' (left-justify), width and ".precision", '*' taking them from the
// arguments. %e writes "1.50000000000000E+003" by default (precision 15), %g and %f follow
// Delphi's rules, infinities and NaN are written "INF", "-INF" and "NAN". Floating-point
// conversions use DecimalSeparator(). Widths and %s precisions count characters (code points
// of the UTF-8 text), as they count the one-byte characters of code page 1251.
// A conversion that does not fit its argument raises EConvertError with the text
// "Format 'fmt' invalid or incompatible with argument"; an argument that is missing raises
// EConvertError "No argument for format 'fmt'".
std::string FormatList(std::string_view format, std::span<const FormatArg> args);

template <class... A>
std::string Format(std::string_view format, const A &...args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatList(format, std::span<const FormatArg>(list, sizeof...(A)));
}

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// FloatToStr: the general format with 15 significant digits (as Delphi for Double values):
// "0.333333333333333", "1E15", "1E-5", "-2.5"; negative zero is "0".
std::string FloatToStr(long double value);
// FloatToStrF as Delphi does it for the general, exponent, fixed and number formats (currency is
// written as number). Precision is taken into 2..18 significant digits; digits is the minimum
// number of exponent digits (general, exponent; at most 4) or the number of decimals (fixed,
// number).
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits);
// FormatFloat for the picture patterns "0", "0.0", "0.00", "#.##", "0.000E+00", "#,##0.00" and the
// like: '0' and '#' digit places, '.' decimal point, ',' thousands separator, "E+"/"E-"
// exponents, quoted literal text, and ';' separated sections for positive;negative;zero.
// An empty negative or zero section uses the first; a value that rounds to zero takes the zero
// section when there is one and never shows a sign. An empty pattern, or a value with more than
// 18 integer digits, is written as by FloatToStr. Infinities and NaN give "INF", "-INF", "NAN".
std::string FormatFloat(std::string_view pattern, long double value);

// Delphi's TDateTime: days since 30 December 1899, the fraction the time of day.
using TDateTime = double;
TDateTime Now();
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime t, int &year, int &month, int &day);
// Day number (days since 30 December 1899) of a proleptic Gregorian date. Months outside 1..12
// roll over into the neighbouring years and days outside the month into the neighbouring months
// (month 13 of 2020 is January 2021, day 0 the last day of the month before); no range check.
long long DateSerial(long long year, long long month, long long day);
// The proleptic Gregorian date of a day number (days since 30 December 1899).
void SerialToDate(long long dayNumber, long long &year, int &month, int &day);
void DecodeTime(TDateTime t, int &hour, int &minute, int &second, int &msec);
// FormatDateTime for the patterns the system uses: "dd/mm/yyyy", "hh:nn", "hh:nn:ss" and
// combinations of d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, '/' and ':' and literal
// text in quotes. "/" is written as the date separator '/', ":" as ':'.
std::string FormatDateTime(std::string_view pattern, TDateTime t);
// Reads "dd/mm/yyyy" (with an optional "hh:nn" or "hh:nn:ss"); raises EConvertError.
TDateTime StrToDateTime(std::string_view text);

// Delphi's StrToFloat / TryStrToFloat with DecimalSeparator() (the system's own parsing of user
// and file texts is StrToFloatAny in the numerical core; this one serves the ini files).
bool TryStrToFloat(std::string_view text, long double &value);
long double StrToFloat(std::string_view text);
bool TryStrToInt(std::string_view text, int &value);
int StrToInt(std::string_view text);
std::string IntToStr(long long value);

// Trim, TrimLeft, TrimRight: remove characters <= ' ' as Delphi does.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// UpperCase / LowerCase: ASCII letters only, as Delphi does.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

} // namespace vcl
