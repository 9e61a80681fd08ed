// Format, FloatToStr, FloatToStrF and FormatFloat against the texts Delphi's run-time library
// writes for the same calls.
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace vcl;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pins the separators for the test and restores the defaults of the other tests afterwards.
class Separators {
public:
  Separators(char dec, const char *thousands) {
    SetDecimalSeparator(dec);
    SetThousandSeparator(thousands);
  }
  ~Separators() {
    SetDecimalSeparator('.');
    SetThousandSeparator(",");
  }
};

struct FloatCase {
  const char *format;
  double value;
  const char *point; // with DecimalSeparator '.' and ThousandSeparator ','
  const char *comma; // with DecimalSeparator ',' and ThousandSeparator ' '
};

const FloatCase kFloatCases[] = {
    // %e: precision 15 by default, a signed exponent of at least three digits.
    {"%e", 1500.0, "1.50000000000000E+003", "1,50000000000000E+003"},
    {"%.3e", 1500.0, "1.50E+003", "1,50E+003"},
    {"%1.1e", 12.0, "1.2E+001", "1,2E+001"}, // precision below 2 is taken as 2
    {"%e", -0.000123, "-1.23000000000000E-004", "-1,23000000000000E-004"},
    {"%e", 0.0, "0.00000000000000E+000", "0,00000000000000E+000"},
    {"%10.3e", 12345.678, " 1.23E+004", " 1,23E+004"},
    {"%.4e", 1e300, "1.000E+300", "1,000E+300"},
    // %f: two decimals by default; rounding half up on the digits of the binary value.
    {"%f", 12.0, "12.00", "12,00"},
    {"%.3f", 12.0, "12.000", "12,000"},
    {"%.2f", 2.675, "2.67", "2,67"},   // 2.67499999999999982236431605997495353221893310546875
    {"%.2f", 0.125, "0.13", "0,13"},   // exact: half away from zero
    {"%.2f", -0.125, "-0.13", "-0,13"},
    {"%.0f", 2.5, "3", "3"},
    {"%.0f", 0.5, "1", "1"},
    {"%.1f", 0.05, "0.1", "0,1"},      // 0.05000000000000000277
    {"%.2f", 1.005, "1.00", "1,00"},   // 1.00499999999999989342
    {"%.2f", -0.0, "0.00", "0,00"},
    {"%.2f", -0.001, "0.00", "0,00"},  // rounds to zero: no sign
    {"%.11f", 1.0 / 3.0, "0.33333333333", "0,33333333333"},
    {"%10.4f", 3.14159, "    3.1416", "    3,1416"},
    {"%-10.2f|", 3.14159, "3.14      |", "3,14      |"},
    {"%.2f", 123456789012.345, "123456789012.35", "123456789012,35"},
    {"%.0f", 1e17, "100000000000000000", "100000000000000000"},
    // %g: 15 significant digits by default, no trailing zeros; exponent form without '+' and
    // with at least three digits.
    {"%g", 1.5, "1.5", "1,5"},
    {"%g", 0.1 + 0.2, "0.3", "0,3"},
    {"%g", 123456789012345.0, "123456789012345", "123456789012345"},
    {"%g", 1e15, "1E015", "1E015"},
    {"%g", 1.5e20, "1.5E020", "1,5E020"},
    {"%g", 0.0001, "0.0001", "0,0001"},
    {"%g", 0.00001, "1E-005", "1E-005"},
    {"%g", 0.0, "0", "0"},
    {"%g", -2.25, "-2.25", "-2,25"},
    {"%.2g", 123456789.123456789, "1.2E008", "1,2E008"},
    {"%.6g", 123456789.123456789, "1.23457E008", "1,23457E008"},
    {"%.15g", 123456789.123456789, "123456789.123457", "123456789,123457"},
    {"%10.5g", 3.14159265, "    3.1416", "    3,1416"},
    {"%2.2g", 0.456, "0.46", "0,46"},
    // %n and %m: as %f with thousands separators.
    {"%n", 1234567.891, "1,234,567.89", "1 234 567,89"},
    {"%.0n", 1234.5, "1,235", "1 235"},
    {"%n", -1234.5, "-1,234.50", "-1 234,50"},
    {"%.1n", 999.95, "1,000.0", "1 000,0"}, // 999.950000000000045
    {"%n", 123.0, "123.00", "123,00"},
    {"%m", 1234.5, "1,234.50", "1 234,50"},
    // Infinities and NaN, with width.
    {"%f", kInf, "INF", "INF"},
    {"%e", -kInf, "-INF", "-INF"},
    {"%g", kNaN, "NAN", "NAN"},
    {"%8.2f", kInf, "     INF", "     INF"},
    {"%n", -kInf, "-INF", "-INF"},
};

TEST(Format, FloatConversionsWithBothSeparators) {
  for (const FloatCase &c : kFloatCases) {
    {
      Separators pin('.', ",");
      EXPECT_EQ(Format(c.format, c.value), c.point) << c.format << " of " << c.value;
    }
    {
      Separators pin(',', " ");
      EXPECT_EQ(Format(c.format, c.value), c.comma) << c.format << " of " << c.value;
    }
  }
}

TEST(Format, LongDoubleArgumentsUseTheirOwnDigits) {
  Separators pin('.', ",");
  // Beyond 15 digits a double shows its own binary value, not its shortest decimal text.
  EXPECT_EQ(Format("%.18g", 0.1), "0.100000000000000006");
  EXPECT_EQ(Format("%.18e", 0.1), "1.00000000000000006E-001");
  EXPECT_EQ(FloatToStrF(0.1, TFloatFormat::ffGeneral, 17, 0), "0.10000000000000001");
  EXPECT_EQ(Format("%.17f", 0.1), "0.10000000000000001");
  EXPECT_EQ(Format("%.2f", 2.675L), "2.68"); // the Extended nearest 2.675 lies above it
  EXPECT_EQ(Format("%e", 1.0L / 3), "3.33333333333333E-001");
  EXPECT_EQ(Format("%.18e", 1.0L / 3), "3.33333333333333333E-001");
}

TEST(Format, IntegerConversions) {
  struct Case {
    const char *format;
    long long value;
    const char *expected;
  };
  const Case cases[] = {
      {"%d", 42, "42"},           {"%5d", 42, "   42"},     {"%-5d|", 42, "42   |"},
      {"%.5d", -12, "-00012"},    {"(%.3d)", 99, "(099)"},    {"%x", 255, "FF"},
      {"%.4x", 255, "00FF"},      {"%X", 48879, "BEEF"},    {"%u", 7, "7"},
      {"%d", -9223372036854775807LL - 1, "-9223372036854775808"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
  }
  // A negative Integer shows its 32 bits, a negative Int64 its 64 bits.
  EXPECT_EQ(Format("%u", -1), "4294967295");
  EXPECT_EQ(Format("%x", -1), "FFFFFFFF");
  EXPECT_EQ(Format("%u", -1LL), "18446744073709551615");
  EXPECT_EQ(Format("%x", -2LL), "FFFFFFFFFFFFFFFE");
}

TEST(Format, StringsIndexesStarsAndPercent) {
  EXPECT_EQ(Format("%s", "abc"), "abc");
  EXPECT_EQ(Format("(%4s)", "aa"), "(  aa)");
  EXPECT_EQ(Format("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(Format("%.2s", "abcdef"), "ab");
  EXPECT_EQ(Format("%3.5s|", "abcdefgh"), "abcde|");
  // Widths and precisions count characters, not the bytes of UTF-8.
  EXPECT_EQ(Format("%6s|", "Бг"), "    Бг|");
  EXPECT_EQ(Format("%-6s|", "Парето"), "Парето|");
  EXPECT_EQ(Format("%.1s", "Бг"), "Б");
  EXPECT_EQ(Format("%s%s", 'x', std::string("y")), "xy");

  EXPECT_EQ(Format("%2:s %1:s %0:s", "1st", "2nd", "3rd"), "3rd 2nd 1st");
  EXPECT_EQ(Format("%1:s %s %0:s", "a", "b", "c"), "b c a"); // an index moves the next argument
  EXPECT_EQ(Format("%0:s-%0:-4s|", "z"), "z-z   |");

  EXPECT_EQ(Format("%*d", 5, 42), "   42");
  EXPECT_EQ(Format("%-*d|", 4, 7), "7   |");
  EXPECT_EQ(Format("%.*f", 5, 12.0), "12.00000");
  EXPECT_EQ(Format("%*.*f", 8, 1, 2.25), "     2.3");
  EXPECT_EQ(Format("%*s|", -4, "a"), "a   |");

  EXPECT_EQ(Format("100%%"), "100%");
  EXPECT_EQ(Format("%d%%", 5), "5%");
  EXPECT_EQ(Format("no conversions"), "no conversions");
}

TEST(Format, ArgumentsThatDoNotFitRaiseEConvertError) {
  struct Case {
    std::string format;
    std::string message;
  };
  auto expectError = [](const auto &call, const std::string &message) {
    try {
      call();
      ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const EConvertError &e) {
      EXPECT_EQ(e.Message(), message);
    }
  };
  expectError([] { return Format("%d", 1.5); }, "Format '%d' invalid or incompatible with argument");
  expectError([] { return Format("x=%f", 1); }, "Format 'x=%f' invalid or incompatible with argument");
  expectError([] { return Format("%s", 1); }, "Format '%s' invalid or incompatible with argument");
  expectError([] { return Format("%x", "a"); }, "Format '%x' invalid or incompatible with argument");
  expectError([] { return Format("%e", "1.5"); }, "Format '%e' invalid or incompatible with argument");
  expectError([] { return Format("%z", 1); }, "Format '%z' invalid or incompatible with argument");
  expectError([] { return Format("abc %", 1); }, "Format 'abc %' invalid or incompatible with argument");
  expectError([] { return Format("%*d", "x", 1); }, "Format '%*d' invalid or incompatible with argument");
  expectError([] { return Format("%d"); }, "No argument for format '%d'");
  expectError([] { return Format("%d %d", 1); }, "No argument for format '%d %d'");
  expectError([] { return Format("%3:d", 1, 2); }, "No argument for format '%3:d'");
}

TEST(FloatToStr, TypicalAndExtremeValues) {
  Separators pin('.', ",");
  struct Case {
    double value;
    const char *expected;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {9999999999999999.0, "1E16"},
      {1e-5, "1E-5"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1.5e-7, "1.5E-7"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1234567890.123456789, "1234567890.12346"},
      {1234567890123456.123, "1.23456789012346E15"},
      {1000000000000005.0, "1.00000000000001E15"}, // an exact tie rounds up
      {1e100, "1E100"},
      {-1e-100, "-1E-100"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {2.2250738585072014e-308, "2.2250738585072E-308"},
      {4.9406564584124654e-324, "4.94065645841247E-324"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNaN, "NAN"},
  };
  for (const Case &c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
  EXPECT_EQ(FloatToStr(1.0L / 3), "0.333333333333333");
  Separators comma(',', " ");
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  EXPECT_EQ(FloatToStr(0.01), "0,01");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
}

// The digits must be those of the value's 18 correctly rounded digits (glibc's printf gives them
// here), rounded half up to 15: on random doubles, and on decimal fractions ending in 5 whose
// shortest digits sit on the rounding midpoint.
TEST(FloatToStrF, AgreesWithEighteenDigitRounding) {
  Separators pin('.', ",");
  unsigned long long state = 88172645463325252ULL;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 40000; ++i) {
    double v;
    if (i % 2 == 0) {
      v = std::ldexp(static_cast<double>(next() >> 11) / 9007199254740992.0 + 0.5,
                     static_cast<int>(next() % 400) - 200);
    } else {
      const long long mant = static_cast<long long>(next() % 100000000000000ULL) * 10 + 5;
      v = static_cast<double>(mant) / std::pow(10.0, static_cast<int>(next() % 30));
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", v);
    std::string digits;
    for (const char *p = buf; *p != 'e'; ++p)
      if (*p != '.') digits += *p;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
      int k = 14;
      while (k >= 0 && digits[k] == '9') digits[k--] = '0';
      if (k >= 0) {
        ++digits[k];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
    const std::string expected = digits.substr(0, 1) + "." + digits.substr(1) + "E" +
                                 (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    ASSERT_EQ(FloatToStrF(v, TFloatFormat::ffExponent, 15, 0), expected) << buf;
  }
}

TEST(FloatToStrF, EachFormat) {
  Separators pin('.', ",");
  struct Case {
    long double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char *expected;
  };
  using F = TFloatFormat;
  const Case cases[] = {
      {1234.5678, F::ffGeneral, 5, 5, "1234.6"},
      {123456.0, F::ffGeneral, 5, 5, "1.2346E0005"}, // digits is the exponent's minimum, at most 4
      {1.5e-7, F::ffGeneral, 5, 5, "1.5E-0007"},
      {0.00012, F::ffGeneral, 5, 5, "0.00012"},
      {1.5e20, F::ffGeneral, 15, 0, "1.5E20"},
      {0.5, F::ffGeneral, 1, 0, "0.5"}, // precision below 2 is taken as 2
      {1234.5678, F::ffExponent, 6, 2, "1.23457E+03"},
      {0.00123, F::ffExponent, 3, 0, "1.23E-3"},
      {-5.0, F::ffExponent, 4, 3, "-5.000E+000"},
      {1234.5678, F::ffFixed, 15, 2, "1234.57"},
      {-0.004, F::ffFixed, 15, 2, "0.00"},
      {0.5, F::ffFixed, 15, 0, "1"},
      {1e20, F::ffFixed, 15, 2, "1E20"}, // more integer digits than the precision: general
      {123456789.0, F::ffFixed, 9, 1, "123456789.0"},
      {1234567.891, F::ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, F::ffNumber, 15, 0, "-1,000"},
      {999.0, F::ffNumber, 15, 1, "999.0"},
      {1234.5, F::ffCurrency, 15, 2, "1,234.50"},
      {-kInf, F::ffFixed, 15, 2, "-INF"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected)
        << static_cast<double>(c.value) << " format " << static_cast<int>(c.format);
}

TEST(FormatFloat, PicturePatterns) {
  struct Case {
    const char *pattern;
    double value;
    const char *point;
    const char *comma;
  };
  const Case cases[] = {
      {"0", 2.5, "3", "3"},
      {"0", -2.5, "-3", "-3"},
      {"0.0", 1.25, "1.3", "1,3"},
      {"0.00", 2.675, "2.67", "2,67"},
      {"0.00", 0.0, "0.00", "0,00"},
      {"0.00", -0.001, "0.00", "0,00"},
      {"#.##", 1.0, "1", "1"},
      {"#.##", 0.5, ".5", ",5"},
      {"0.##", 1.5, "1.5", "1,5"},
      {"0.0#", 1.0, "1.0", "1,0"},
      {"#", 0.0, "", ""},
      {"000", 7.0, "007", "007"},
      {"00.000", 3.14159, "03.142", "03,142"},
      {"#,##0.00", 1234567.891, "1,234,567.89", "1 234 567,89"},
      {"#,##0.00", -1234.5, "-1,234.50", "-1 234,50"},
      {"#,##0", 999.0, "999", "999"},
      {"0.000E+00", 12345.0, "1.235E+04", "1,235E+04"},
      {"0.000E+00", 0.00012346, "1.235E-04", "1,235E-04"},
      {"0.000E+00", 0.00012345, "1.234E-04", "1,234E-04"}, // 1.23449999999999994e-4,
      {"0.0E-0", 1500.0, "1.5E3", "1,5E3"},
      {"00.00E+00", 12345.0, "12.35E+03", "12,35E+03"},
      {"0.00E+00", 0.0, "0.00E+00", "0,00E+00"},
      {"0.00 \"kg\"", 1.5, "1.50 kg", "1,50 kg"},
      {"'x='0", 5.0, "x=5", "x=5"},
      {"0.00;(0.00)", -1.5, "(1.50)", "(1,50)"},
      {"0.00;(0.00)", 1.5, "1.50", "1,50"},
      {"0.00;(0.00);\"zero\"", 0.0, "zero", "zero"},
      {"0.00;(0.00);\"zero\"", 0.001, "zero", "zero"}, // rounds to zero
      {"0.00;;\"zero\"", -2.0, "-2.00", "-2,00"},      // empty negative section: the first one
      {"", 1.5, "1.5", "1,5"},
  };
  for (const Case &c : cases) {
    {
      Separators pin('.', ",");
      EXPECT_EQ(FormatFloat(c.pattern, c.value), c.point) << c.pattern << " of " << c.value;
    }
    {
      Separators pin(',', " ");
      EXPECT_EQ(FormatFloat(c.pattern, c.value), c.comma) << c.pattern << " of " << c.value;
    }
  }
}

} // namespace
