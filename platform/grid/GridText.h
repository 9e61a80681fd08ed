#pragma once
// Small text services of the grid: number recognition, trimming, case folding and the code-page
// conversion of the grid's files, on top of the system's StrToFloatAny (core/oxmat.h) and the
// code-page 1251 codec (platform/vcl).

#include <string>
#include <string_view>

namespace oxgrid {

// Reads a number with StrToFloatAny ('.' and ',' both serve as the decimal separator). Returns
// false (value untouched) when the text is not a finite number, the empty text included; a text
// that says -1234567890 (the numeric core's missing-value marker) or a value from 1E304 up is the
// number it says.
bool TryGridStrToFloat(std::string_view text, double &value);
// The number in a text, MissingValue when it is not one.
double GridStrToFloat(std::string_view text);
// True when the whole text, blanks around it removed, is a plain number (sign, digits, at most
// one decimal separator, optional exponent).
bool IsPlainNumber(std::string_view text);

// Removes characters <= ' ' at both ends (as Delphi's Trim).
std::string TrimText(std::string_view s);
// Upper/lower case of ASCII and Cyrillic letters of a UTF-8 text.
std::string UpperText(std::string_view s);
std::string LowerText(std::string_view s);

// Code page 1251 <-> UTF-8.
std::string Utf8ToCp1251Text(std::string_view text);
std::string Cp1251ToUtf8Text(std::string_view bytes);
// A file's bytes as UTF-8: a UTF-8 byte-order mark selects UTF-8 (and is dropped); without it a
// text that is well-formed UTF-8 with at least one multi-byte character is taken as UTF-8
// (files of other programs), anything else as code page 1251.
std::string FileTextToUtf8(std::string_view bytes);
// The bytes of a text file the grid writes (CSV, TAB text): code page 1251, or UTF-8 with a
// byte-order mark where 1251 would not read back unchanged (vcl::TextFileBytes).
std::string TextToFileBytes(std::string_view text);

// A number as the general value-to-text conversion writes it: up to 15 significant digits with
// the process-wide decimal separator (the text of FloatToStr).
std::string NumberToText(double value);
// True when text is exactly what NumberToText writes for the number it reads as (so the text can
// stand for that number's NumberToText without converting twice): at most 15 significant digits,
// the process-wide decimal separator, no redundant sign or zeros, and an exponent ("E", no "+",
// no leading zeros) only where the general format takes one - for values from 1E15 up and below
// 0.0001 (exponents beyond 307 either way are not taken).
bool IsNumberText(std::string_view text);

// Reads the quoted field that opens at text[start] ('"'): its text with doubled quotes made single
// goes to field and end is set after the closing quote. False (end = text size) when the quote is
// never closed.
bool ReadQuotedField(std::string_view text, size_t start, std::string &field, size_t &end);

// Column letters of a 0-based column index: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
std::string ColumnLetters(int index);

} // namespace oxgrid
