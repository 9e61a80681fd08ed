#pragma once
// Shared types of the whole system, the missing-value marker and its tests, safe arithmetic,
// the one conversion of text to numbers, and the small text, vector and matrix routines that
// the numerical core and the windows share.
//
// Vectors are 0-based; vectors that carry the variables of a model keep variable k at index k
// (element 0 carries no variable). Matrices are vectors of rows; rows may differ in length and a
// routine that needs a column count takes it from row 0.
//
// Texts are UTF-8 in memory. Routines that return an array build a fresh one; a routine that
// changes an array in place takes it by non-const reference.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

using TDataVector = std::vector<double>;
using TDataMatrix = std::vector<TDataVector>;
using TMaskVector = std::vector<int32_t>;
using TMaskMatrix = std::vector<TMaskVector>;
using TStringsVector = std::vector<std::string>;
using TStringSMatrix = std::vector<TStringsVector>;
using TBoolVector = std::vector<uint8_t>;
using TBoolMatrix = std::vector<TBoolVector>;

// Marks an empty cell, a text that is not a number and an undefined result.
inline constexpr double MissingValue = -1234567890.0;
inline constexpr int32_t MissingInt = -1234567890;
// Values of 1e304 or more count as missing.
inline constexpr double OverflowValue = 1e304;

// ---------------------------------------------------------------------------------------------
// Tests on one value. None allocates or raises.

// True for NaN, both infinities, MissingValue (within 1e-15) and every value >= 1e304.
// Finite values of -1e304 and below are not missing.
bool IsMissing(double x);
// Exponent bits all ones and mantissa not zero.
bool IsNaNValue(double x);
// Exponent bits all ones and mantissa zero (either sign).
bool IsInfiniteValue(double x);
// |x - MissingValue| < 1e-15 (in effect exact equality with the marker).
bool IsMissingMarker(double x);
// x >= 1e304.
bool IsOverflowValue(double x);

// ---------------------------------------------------------------------------------------------
// Comparisons.

// |a - b| < 1e-15.
bool IsSameNumber(double a, double b);
// |a - b| <= 1e-16.
bool IsEqualValue(double a, double b);
// |a - b| > 1e-16.
bool IsNotEqualValue(double a, double b);
// |x - y| > tol.
bool DiffersBy(double x, double y, double tol);
// 1 when x > 1e-20, -1 when x < -1e-20, otherwise 0.
int SignTol(long double x);

// ---------------------------------------------------------------------------------------------
// Safe arithmetic: MissingValue when an operand is missing (IsMissing); otherwise the operation
// in extended precision rounded to a double. A result that overflows the double range (or
// reaches 1e304) is MissingValue as well, so no infinity ever comes back.

double SafeDivide(double x, double y);   // also MissingValue for y = 0
double SafeMultiply(double x, double y);
double SafeAdd(double x, double y);
double SafeSubtract(double x, double y);
double SafeSquare(double x);
double SafeSqrt(double x);               // also MissingValue for x < 0
// x itself, or MissingValue when x is missing (NaN, infinities, >= 1e304).
double SafeValue(double x);
// x itself, or the quiet NaN (bit pattern 0xFFF8000000000000) when x is missing.
double MissingToNaN(double x);

// ---------------------------------------------------------------------------------------------
// Conversion of text to numbers.

// The one conversion of user and file text into a number. Accepts leading blanks (character 32
// only), an optional sign, digits with an optional decimal separator ('.' or ','; digits are
// optional on either side, so "." and "-." read 0), and an optional exponent ("e" or "E", an
// optional sign, at least one digit). Nothing may follow. When the first parse fails at a '.' or
// a ',', that one character is exchanged for the other and the text parsed again, so "1,5" and
// "1.5" both give 1.5 while "1.234,5" does not convert. Hexadecimal, "inf" and "nan" are not
// numbers. Never raises: a text that does not convert, the empty text included, or whose value
// overflows the extended range, gives MissingValue. The result is correctly rounded to
// extended precision.
long double StrToFloatAny(std::string_view s);
// StrToFloatAny truncated toward zero; MissingInt when the text does not convert or the value
// lies outside the 32-bit range.
int32_t StrToIntAny(std::string_view s);
// x = StrToFloatAny(s) rounded to a double; status 3 when x is missing, else 0.
void StrToFloatStatus(std::string_view s, double &x, int &status);
// n = StrToFloatAny(s) rounded to the nearest integer, halves to even; status 3 (and n =
// MissingInt) when the text does not convert, the value is missing or lies outside the 32-bit
// range; else status 0.
void StrToIntStatus(std::string_view s, int32_t &n, int &status);
// StrToFloatAny(s) is not missing.
bool IsNumber(std::string_view s);
// The text after the first '=' of s; empty when s holds no '='.
std::string ValueAfterEquals(std::string_view s);
// StrToFloatAny of the text after the first '='; MissingValue when s holds no '='.
double NumberAfterEquals(std::string_view s);

// ---------------------------------------------------------------------------------------------
// Text routines (case-sensitive unless said otherwise; texts are UTF-8).

// s with the 30 Bulgarian capitals of "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЪЮЯ" and the 26 Latin capitals
// replaced by their small letters; every other character (Ё, Ы, Э included) is kept. Does not
// depend on the locale.
std::string LowerCaseText(std::string_view s);
// LowerCaseText(sub) occurs in LowerCaseText(s). An empty sub occurs nowhere.
bool ContainsNoCase(std::string_view sub, std::string_view s);
// sub occurs in s. An empty sub occurs nowhere.
bool ContainsStr(std::string_view sub, std::string_view s);
// Deletes every blank (character 32 only; tabs stay).
void RemoveSpaces(std::string &s);
// RemoveSpaces on a copy.
std::string StripSpaces(std::string_view s);
// Every occurrence of oldText replaced by newText, left to right, case-sensitive; an empty
// oldText leaves s unchanged.
std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText);
// vcl::FormatList(fmt, args) with every "NAN" replaced by "n\a". Raises vcl::EConvertError as
// FormatList does.
std::string FormatNA(std::string_view fmt, std::span<const vcl::FormatArg> args);
template <class... A>
std::string FormatNA(std::string_view fmt, const A &...args) {
  const vcl::FormatArg list[] = {vcl::FormatArg(args)..., vcl::FormatArg(0)};
  return FormatNA(fmt, std::span<const vcl::FormatArg>(list, sizeof...(A)));
}
// Splits s at every sep, keeping empty fields; the rest after the last separator is always the
// final field, so "a\t\tb\t" gives "a", "", "b", "" and the empty text gives one empty field.
TStringsVector SplitString(std::string_view s, char sep);
void SwapStrings(std::string &a, std::string &b);
void SwapIntegers(int32_t &a, int32_t &b);
// The largest string by byte-wise comparison (the first of equal ones); empty for an empty a.
std::string MaxString(const TStringsVector &a);
// Ascending byte-wise sort, stable.
void SortStrings(TStringsVector &a);
