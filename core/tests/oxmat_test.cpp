// Missing values, safe arithmetic, StrToFloatAny and the shared text routines.
#include "fieldtext.h"
#include "oxmat.h"
#include "oxmat_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(Missing, ValueTests) {
  struct Case {
    double x;
    bool missing, nan, inf, marker, overflow;
  };
  const Case cases[] = {
      {MissingValue, true, false, false, true, false},
      {std::nextafter(MissingValue, 0.0), false, false, false, false, false},
      {std::nextafter(MissingValue, -2e9), false, false, false, false, false},
      {1e304, true, false, false, false, true},
      {std::nextafter(1e304, 0.0), false, false, false, false, false},
      {9.99e303, false, false, false, false, false},
      {-1e305, false, false, false, false, false},
      {-1e304, false, false, false, false, false},
      {kInf, true, false, true, false, true},
      {-kInf, true, false, true, false, false},
      {kNaN, true, true, false, false, false},
      {-kNaN, true, true, false, false, false},
      {0.0, false, false, false, false, false},
      {-1234567890.5, false, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(IsMissing(c.x), c.missing);
    EXPECT_EQ(IsNaNValue(c.x), c.nan);
    EXPECT_EQ(IsInfiniteValue(c.x), c.inf);
    EXPECT_EQ(IsMissingMarker(c.x), c.marker);
    EXPECT_EQ(IsOverflowValue(c.x), c.overflow);
  }
}

TEST(Missing, Comparisons) {
  EXPECT_TRUE(IsSameNumber(1.0, 1.0 + 1e-16));
  EXPECT_FALSE(IsSameNumber(0.0, 2e-15));
  EXPECT_TRUE(IsEqualValue(0.0, 1e-16));
  EXPECT_FALSE(IsEqualValue(0.0, 2e-16));
  EXPECT_TRUE(IsNotEqualValue(0.0, 2e-16));
  EXPECT_FALSE(IsNotEqualValue(0.0, 1e-16));
  EXPECT_TRUE(DiffersBy(1.0, 1.2, 0.1));
  EXPECT_FALSE(DiffersBy(1.0, 1.05, 0.1));
  EXPECT_EQ(SignTol(1e-21L), 0);
  EXPECT_EQ(SignTol(-1e-21L), 0);
  EXPECT_EQ(SignTol(2e-20L), 1);
  EXPECT_EQ(SignTol(-2e-20L), -1);
}

TEST(Missing, SafeArithmetic) {
  const double M = MissingValue;
  struct Case {
    const char *name;
    double got, expected;
  };
  const Case cases[] = {
      {"1/0", SafeDivide(1, 0), M},
      {"1/4", SafeDivide(1, 4), 0.25},
      {"M/2", SafeDivide(M, 2), M},
      {"2/NaN", SafeDivide(2, kNaN), M},
      {"sqrt(-1)", SafeSqrt(-1), M},
      {"sqrt(0)", SafeSqrt(0), 0},
      {"sqrt(2.25)", SafeSqrt(2.25), 1.5},
      {"M+1", SafeAdd(M, 1), M},
      {"1+inf", SafeAdd(1, kInf), M},
      {"1+2", SafeAdd(1, 2), 3},
      {"5-7", SafeSubtract(5, 7), -2},
      {"5-1e304", SafeSubtract(5, 1e304), M},
      {"3*-4", SafeMultiply(3, -4), -12},
      {"3*M", SafeMultiply(3, M), M},
      {"1e200*1e200 overflows", SafeMultiply(1e200, 1e200), M},
      {"-1e200*1e200 overflows", SafeMultiply(-1e200, 1e200), M},
      {"1e300/1e-10 overflows", SafeDivide(1e300, 1e-10), M},
      {"-3 squared", SafeSquare(-3), 9},
      {"1e160 squared", SafeSquare(1e160), M},
      {"SafeValue(NaN)", SafeValue(kNaN), M},
      {"SafeValue(1e304)", SafeValue(1e304), M},
      {"SafeValue(-1e305)", SafeValue(-1e305), -1e305},
      {"MissingToNaN(2)", MissingToNaN(2), 2},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // Extended intermediate: (1e308 * 10) / 10 would overflow a double product.
  EXPECT_EQ(SafeDivide(SafeMultiply(1e150, 1e150), 1e150), 1e150);
  const double nan = MissingToNaN(MissingValue);
  EXPECT_EQ(std::bit_cast<uint64_t>(nan), 0xFFF8000000000000ULL);
  EXPECT_EQ(std::bit_cast<uint64_t>(MissingToNaN(kInf)), 0xFFF8000000000000ULL);
}

TEST(StrToFloatAny, Texts) {
  const double M = MissingValue;
  struct Case {
    std::string text;
    long double expected;
  };
  const Case cases[] = {
      {"1,5", 1.5L},          {"1.5", 1.5L},         {"  2", 2.0L},        {"2 ", M},
      {"", M},                {" 3,25", 3.25L},      {"3,25 ", M},         {"\t3", M},
      {".", 0.0L},            {"-.", 0.0L},          {",", 0.0L},          {"+", M},
      {"-", M},               {" ", M},              {"1e", M},            {"1e+", M},
      {"1,234.5", M},         {"1.234,5", M},        {"1,5e3", 1500.0L},   {"1.5E-3", 1.5e-3L},
      {"-2.5e+2", -250.0L},   {"+7", 7.0L},          {",5", 0.5L},         {"5.", 5.0L},
      {"1..2", M},            {"1,,2", M},           {"e5", M},            {".e1", 0.0L},
      {"inf", M},             {"INF", M},            {"nan", M},           {"NaN", M},
      {"0x10", M},            {"1e5000", M},         {"-1e5000", M},       {"1e-5000", 0.0L},
      {"1 000", M},           {"12a", M},            {"--1", M},           {"1e2.5", M},
      {std::string("\0", 1), 0.0L},                  {"007", 7.0L},        {"-0,25", -0.25L},
      {"0.1", 0.1L},          {"1e400", 1e400L},     {"-1234567890", M},   {"1E-2", 0.01L},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    EXPECT_EQ(StrToFloatAny(c.text), c.expected);
  }
}

// Oracle: std::from_chars for long double (correctly rounded, locale-free) on the same digits.
// Up to 19 significant digits the result is the correctly rounded extended value; beyond, it is
// within a few units of the last extended place and rounds to the same double.
TEST(StrToFloatAny, MatchesCorrectlyRoundedExtended) {
  auto oracle = [](std::string text) {
    for (char &ch : text)
      if (ch == ',') ch = '.';
    long double v = 0;
    const char *b = text.data();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, text.data() + text.size(), v);
    EXPECT_EQ(r.ec, std::errc()) << text;
    return v;
  };
  std::vector<std::string> exact = {
      "9007199254740993", "9999999999999999999", "1e-30", "1e30", "123e45",
      "0.000000000000000000000000000000123456", "1234.5678000000000300", "7.2057594037927933e16",
      "1e27", "1e28", "5e-28", "1e400", "-4.9406564584124654e-324", "2.2250738585072014e-308",
      "1.7976931348623157e308",
  };
  std::vector<std::string> longer = {
      "3.141592653589793238462643383279502884", "123456789012345678901234567890",
      "0.30000000000000004441", "18446744073709551616", "18446744073709551615", "99999999999999999999.5",
      "-0.1000000000000000055511151231257827", "1.00000000000000000000000000000000000001",
      "0.99999999999999999999999", "1.7976931348623157081e308",
  };
  std::mt19937_64 gen(20240611);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> ex(-40, 40);
  for (int i = 0; i < 30000; ++i) {
    const double x = std::ldexp(mant(gen), ex(gen) * 3);
    char buf[400];
    auto r = (i % 3 == 0)   ? std::to_chars(buf, buf + sizeof buf, x)
             : (i % 3 == 1) ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 16)
                            : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 24);
    std::string t(buf, r.ptr);
    if (i % 2 == 0) {
      const size_t dot = t.find('.');
      if (dot != std::string::npos) t[dot] = ',';
    }
    // Significant digits: from the first non-zero digit of the mantissa to the last one.
    const std::string mantissa = t.substr(0, t.find('e'));
    const size_t first = mantissa.find_first_of("123456789"), last = mantissa.find_last_of("123456789");
    size_t significant = 0;
    for (size_t k = first; first != std::string::npos && k <= last; ++k) significant += std::isdigit(static_cast<unsigned char>(mantissa[k])) ? 1 : 0;
    (significant <= 19 ? exact : longer).push_back(t);
  }
  for (const std::string &t : exact) ASSERT_EQ(StrToFloatAny(t), oracle(t)) << t;
  for (const std::string &t : longer) {
    const long double want = oracle(t), got = StrToFloatAny(t);
    ASSERT_EQ(static_cast<double>(got), static_cast<double>(want)) << t;
    ASSERT_LE(std::fabs(got - want), 16 * std::fabs(want) * std::numeric_limits<long double>::epsilon()) << t;
  }
}

// What a field shows for a number: at most 15 significant digits, while the value handed on
// stays exact. Expected texts: the values rounded to 15 significant digits (Python
// format(x, '.15g')), laid out as FloatToStr lays out a number, with ',' as the separator.
// (The midpoint -1.979 + (1.982 + 1.979) / 2 is 0.0015000000000000568: its 15th digit rounds up.)
TEST(FieldNumberText, FifteenDigitsShownTheExactValueHandedOn) {
  const char saved = vcl::DecimalSeparator();
  vcl::SetDecimalSeparator(',');
  const double a = -1.979, b = 1.982;
  const struct {
    double x;
    const char *shown;
  } cases[] = {
      {a + (b - a) / 2, "0,00150000000000006"},    // the optimiser's start between a and b
      {0.0015000000000000006, "0,0015"},
      {0.1 + 0.2, "0,3"},                          // 0.30000000000000004
      {1.0 / 3.0, "0,333333333333333"},
      {2.0 / 3.0, "0,666666666666667"},
      {10.201343284955941, "10,2013432849559"},
      {-1.979, "-1,979"},
      {1e-5, "1E-5"},
      {123456789012345680.0, "1,23456789012346E17"},
      {100, "100"},
      {-0.0, "0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FieldNumberText(c.x), c.shown) << c.x;
    EXPECT_EQ(FieldValueText(FloatToStrExact(c.x)), c.shown) << c.x;
    // The exact text, the one handed on, still reads back as the very same double.
    EXPECT_EQ(static_cast<double>(StrToFloatAny(FloatToStrExact(c.x))), c.x) << c.x;
  }
  EXPECT_EQ(FieldNumberText(MissingValue), "");
  // Value texts that are no number are shown as they stand.
  for (const char *text : {"", "A1:C10", "1;2;3", "regression", "=B2*2", "x1"}) EXPECT_EQ(FieldValueText(text), text);
  vcl::SetDecimalSeparator(saved);
}

// Numbers handed on as text: the FloatToStr text where its 15 digits read back, else just
// enough more. Expected texts are Python's repr (the shortest round-trip digits) of the same
// literals, laid out as FloatToStr lays out a number, with ',' as the separator.
TEST(FloatToStrExact, ShortestTextThatReadsBack) {
  const char saved = vcl::DecimalSeparator();
  vcl::SetDecimalSeparator(',');
  const std::pair<double, const char *> cases[] = {
      {-1.979, "-1,979"},                        // %.17g writes -1.9790000000000001
      {10.201343284955941, "10,201343284955941"}, // 17 digits are the value's own
      {0.1 + 0.2, "0,30000000000000004"},         // FloatToStr's "0,3" reads another double
      {0.0015, "0,0015"},
      {0.0015000000000000007, "0,0015000000000000007"}, // three units above: its own digits
      {2.0 / 3.0, "0,6666666666666666"},          // 16 digits suffice
      {1e-5, "1E-5"},
      {123456789012345680.0, "1,2345678901234568E17"},
      {-0.0, "0"},
      {5e-324, "4,94065645841247E-324"},       // a subnormal: 15 digits read back
      {MissingValue, "-1234567890"},
      {kInf, "INF"},
      {-kInf, "-INF"},
      {kNaN, "NAN"},
  };
  for (const auto &[x, text] : cases) EXPECT_EQ(FloatToStrExact(x), text) << x;
  // Random doubles over the whole range: the text reads back as the same double and has as
  // many significant digits as the shortest round-trip digits of the C++ library (17 where
  // StrToFloatAny, reading through long double, rounds that shorter text to a neighbour); with
  // 15 or fewer of them it is FloatToStr's text.
  std::mt19937_64 gen(20250101);
  for (int i = 0; i < 20000; ++i) {
    double x = std::bit_cast<double>(gen());
    if (!std::isnormal(x)) continue;
    if (i % 2) x = std::ldexp(std::ldexp(x, -std::ilogb(x)), static_cast<int>(gen() % 40) - 20); // ordinary sizes
    const std::string t = FloatToStrExact(x);
    ASSERT_EQ(static_cast<double>(StrToFloatAny(t)), x) << t;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string shortest(buf, std::find(buf, r.ptr, 'e'));
    std::string shortestText(buf, r.ptr);
    std::replace(shortestText.begin(), shortestText.end(), '.', ',');
    const bool ownReaderTakesIt = static_cast<double>(StrToFloatAny(shortestText)) == x;
    const size_t wanted = std::count_if(shortest.begin(), shortest.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const std::string mantissa = t.substr(0, t.find('E'));
    const size_t first = mantissa.find_first_of("123456789"), last = mantissa.find_last_of("123456789");
    ASSERT_EQ(static_cast<size_t>(std::count_if(mantissa.begin() + first, mantissa.begin() + last + 1,
                                                [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })),
              ownReaderTakesIt ? wanted : 17)
        << t << " " << shortest;
    if (wanted <= 15) {
      ASSERT_EQ(t, vcl::FloatToStr(x));
    }
  }
  vcl::SetDecimalSeparator(saved);
}

// The shortcuts for plain decimal texts and for the fields of numeric files give bit for bit
// what the general parse gives (the sign of zero and the texts that do not convert included): a
// table of texts at the edges of the shortcuts' forms, then random texts of those forms and near
// them, and the fields the writers give for random values.
TEST(StrToFloatAny, PlainTextsMatchTheGeneralParse) {
  auto same = [](const std::string &t) {
    long double fast = 12345.0L, field = 54321.0L, general = 12345.0L;
    const bool a = oxmat_internal::ParseNumber(t, fast), b = oxmat_internal::ParseNumberGeneral(t, general);
    const bool c = oxmat_internal::ParseFileField(t, field);
    if (a != b || c != b) return false;
    // The 80 bits of the extended value.
    return !a || (std::memcmp(&fast, &general, 10) == 0 && std::memcmp(&field, &general, 10) == 0);
  };
  const std::string tricky[] = {
      "0", "-0", "-0,0", "0.000", "-.0", "-", ".", ",", "-,", "5.", "5,", ",5", "-,5", "1.5", "1,5",
      "1.5.", "1,5,", "1.2,3", "1,2.3", "--1", "-+1", "+1", "1-", " 1", "1 ", "1e5", "1.5E-3",
      "0000000000000000001", "00000000000000000001", "9999999999999999999", "99999999999999999999",
      "18446744073709551615", "1844674407370955161.5", "9223372036854775807", "9223372036854775808",
      "0.1", "0.2", "0.3", "0.30000000000000004", "1.7976931348623157", "4.9406564584124654",
      "0.0000000000000000001", "0.00000000000000000001", "123456789.0123456789", "12345678901234567.89",
      "-922337203685477580.8", "1234567890123456789.", ".1234567890123456789", std::string("1\0", 2),
      std::string("\0", 1), "1\xd0", "١",
      "       1.0000000000000000", "      -1,5000000000000000", "  132999.2890000000000000", " -",
      "-1234567890.0000000000000000", "-4503599627370497.0000000000000000", "281474976710655.0000000000000000",
      "12345678901234567890.0000000000000000", "1234567890123456789.1000000000000000", "   .5", "  5 ",
      "0.00000000000000000000000000000001", "100000000000000000000000000000000000000000000000.0",
  };
  for (const std::string &t : tricky) EXPECT_TRUE(same(t)) << t;
  std::mt19937_64 gen(20261215);
  std::uniform_int_distribution<int> len(1, 24), digit(0, 9), kind(0, 19);
  for (int i = 0; i < 200000; ++i) {
    std::string t;
    const int n = len(gen);
    if (kind(gen) == 0) t += '-';
    for (int k = 0; k < n; ++k) {
      const int c = kind(gen);
      t += c == 0 ? '.' : c == 1 ? ',' : c == 2 && k > 0 ? 'e' : static_cast<char>('0' + digit(gen));
    }
    ASSERT_TRUE(same(t)) << t;
  }
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> scale(-20, 40);
  for (int i = 0; i < 100000; ++i) {
    const std::string t = FormatFileValue(std::ldexp(mantissa(gen), scale(gen)));
    ASSERT_TRUE(same(t)) << t;
    ASSERT_TRUE(same(" " + t.substr(i % 3))) << t;
  }
}

TEST(StrToFloatAny, IntegerAndStatusConversions) {
  struct Case {
    const char *text;
    int32_t truncated;  // StrToIntAny
    int32_t rounded;    // StrToIntStatus
    int status;
  };
  const int32_t M = MissingInt;
  const Case cases[] = {
      {"2,9", 2, 3, 0},
      {"-2,9", -2, -3, 0},
      {"2,5", 2, 2, 0},
      {"3,5", 3, 4, 0},
      {"-2.5", -2, -2, 0},
      {"-3.5", -3, -4, 0},
      {"0,5", 0, 0, 0},
      {"2147483647", 2147483647, 2147483647, 0},
      {"2147483647.4", 2147483647, 2147483647, 0},
      {"2147483647.5", 2147483647, M, 3},
      {"2147483648", M, M, 3},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1, 0},
      {"-2147483649", M, M, 3},
      {"3e9", M, M, 3},
      {"-1e300", M, M, 3},
      {"1e400", M, M, 3},
      {"-1234567890", M, M, 3},
      {"abc", M, M, 3},
      {"", M, M, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToIntAny(c.text), c.truncated);
    int32_t n = 99;
    int status = 99;
    StrToIntStatus(c.text, n, status);
    EXPECT_EQ(n, c.rounded);
    EXPECT_EQ(status, c.status);
  }
  double x = 0;
  int status = 0;
  StrToFloatStatus("1,25", x, status);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(status, 0);
  StrToFloatStatus("1e400", x, status);
  EXPECT_EQ(x, MissingValue);
  EXPECT_EQ(status, 3);
  EXPECT_TRUE(IsNumber(" 4,5"));
  EXPECT_FALSE(IsNumber("4,5 "));
}

TEST(StrToFloatAny, ValueAfterEquals) {
  EXPECT_EQ(ValueAfterEquals("Model = quad = x"), " quad = x");
  EXPECT_EQ(ValueAfterEquals("no sign"), "");
  EXPECT_EQ(ValueAfterEquals("a="), "");
  EXPECT_EQ(NumberAfterEquals("Sigma = 1,25"), 1.25);
  EXPECT_EQ(NumberAfterEquals("Sigma = 1,25 "), MissingValue);
  EXPECT_EQ(NumberAfterEquals("Sigma"), MissingValue);
  EXPECT_EQ(NumberAfterEquals("x=abc"), MissingValue);
}

TEST(Text, LowerCaseText) {
  struct Case {
    const char *in, *out;
  };
  const Case cases[] = {
      {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЬЪЮЯABCDEFGHIJKLMNOPQRSTUVWXYZ",
       "абвгдежзийклмнопрстуфхцчшщьъюяabcdefghijklmnopqrstuvwxyz"},
      {"Я и B", "я и b"},
      {"ЁЫЭ", "ЁЫЭ"},
      {"Средна Стойност 12", "средна стойност 12"},
      {"ÀÉ ünïcode €", "ÀÉ ünïcode €"},
      {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(LowerCaseText(c.in), c.out) << c.in;
  EXPECT_TRUE(ContainsNoCase("СТОЙНОСТ", "средна стойност"));
  EXPECT_TRUE(ContainsNoCase("Mean", "the MEAN value"));
  EXPECT_FALSE(ContainsNoCase("Э", "э"));
  EXPECT_FALSE(ContainsStr("Mean", "the mean"));
  EXPECT_TRUE(ContainsStr("mean", "the mean"));
  EXPECT_FALSE(ContainsStr("", "the mean"));
}

TEST(Text, SplitString) {
  struct Case {
    std::string text;
    char sep;
    TStringsVector fields;
  };
  const Case cases[] = {
      {"a\t\tb\t", '\t', {"a", "", "b", ""}},
      {"", '\t', {""}},
      {";x", ';', {"", "x"}},
      {"one two", ' ', {"one", "two"}},
      {"no separator", ';', {"no separator"}},
      {";;", ';', {"", "", ""}},
  };
  for (const Case &c : cases) EXPECT_EQ(SplitString(c.text, c.sep), c.fields) << c.text;
}

TEST(Text, SpacesReplaceFormat) {
  std::string s = " a\tb  c ";
  RemoveSpaces(s);
  EXPECT_EQ(s, "a\tbc");
  EXPECT_EQ(StripSpaces(" 1 2 "), "12");
  EXPECT_EQ(ReplaceAll("aXbXXc", "X", "YY"), "aYYbYYYYc");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "z"), "abc");
  EXPECT_EQ(ReplaceAll("Abc", "a", "z"), "Abc");
  EXPECT_EQ(FormatNA("%s=%s", "x", "NAN"), "x=n\\a");
}

TEST(Text, MaxSortSwap) {
  TStringsVector v = {"b", "Я", "a", "B", "", "ab"};
  EXPECT_EQ(MaxString(v), "Я");  // byte-wise: the UTF-8 lead byte 0xD0 is above every ASCII byte
  EXPECT_EQ(MaxString({}), "");
  SortStrings(v);
  EXPECT_EQ(v, (TStringsVector{"", "B", "a", "ab", "b", "Я"}));
  TStringsVector empty;
  SortStrings(empty);
  EXPECT_TRUE(empty.empty());
  std::string a = "x", b = "y";
  SwapStrings(a, b);
  EXPECT_EQ(a + b, "yx");
  int32_t i = 1, j = 2;
  SwapIntegers(i, j);
  EXPECT_EQ(i * 10 + j, 21);
}
