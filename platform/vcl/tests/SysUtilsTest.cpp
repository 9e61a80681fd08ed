// Dates and times, text to number conversions and the small text routines.
#include "SysUtils.h"

#include "LocaleNumeric.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <clocale>
#ifdef OX_TEST_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif
#include <cstdlib>

using namespace vcl;

namespace {

// Runs the call and compares the whole message of the EConvertError it raises. A call that returns
// is recorded with ADD_FAILURE, which doesn't end the test, so the checks after it still run. An
// exception of another type isn't caught here and fails the test through the framework.
template <class F>
void ExpectConvertError(F call, const std::string &message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), message);
  }
}

TEST(DateTime, SerialNumbersOfKnownDays) {
  // TDateTime counts days from 30 December 1899 (the serial numbers of spreadsheet programs
  // agree from 1 March 1900 on: 1 January 2000 is 36526).
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
  // 31 December 1899 is day 1, so the first of January is day 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // Six and a half hours of 24: 6.5 / 24 = 0.27083...
  EXPECT_DOUBLE_EQ(EncodeTime(6, 30, 0, 0), 0.2708333333333333);

  // Decoding and encoding again must give the same number, from 1 January of year 1 (-693593) to
  // 31 December 9999 (2958465). These are whole days, which a double holds exactly, hence
  // EXPECT_EQ.
  for (const TDateTime t : {-693593.0, -1.0, 0.0, 36526.0, 45351.0, 2958465.0}) {
    int y, m, d;
    DecodeDate(t, y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), t);
  }
  int y, m, d, h, n, s, z;
  // The fraction .75 is 18 hours, and the whole part is the 29 February 2024 encoded above.
  DecodeDate(45351.75, y, m, d);
  DecodeTime(45351.75, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({2024, 2, 29, 18, 0, 0, 0}));
  // Before 30 December 1899 the time is the fraction's magnitude: -1.25 is 29/12/1899 06:00.
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n}), std::vector<int>({1899, 12, 29, 6, 0}));
  // A time within half a millisecond of midnight belongs to the next day, not to 24:00.
  DecodeDate(45351.9999999999, y, m, d);
  // The fraction is 1e-10 of a day short of midnight, about 9 microseconds. DecodeDate and
  // DecodeTime are separate calls and must both carry: if only the time did, the result would be
  // 29 February 00:00, a day early.
  DecodeTime(45351.9999999999, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({2024, 3, 1, 0, 0, 0, 0}));
}

TEST(DateTime, InvalidPartsRaise) {
  ExpectConvertError([] { EncodeDate(2023, 2, 29); }, "Invalid argument to date encode");
  ExpectConvertError([] { EncodeDate(2023, 13, 1); }, "Invalid argument to date encode");
  ExpectConvertError([] { EncodeDate(0, 1, 1); }, "Invalid argument to date encode");
  ExpectConvertError([] { EncodeTime(24, 0, 0, 0); }, "Invalid argument to time encode");
  ExpectConvertError([] { EncodeTime(1, 60, 0, 0); }, "Invalid argument to time encode");
  // Milliseconds run from 0 to 999; 1000 is refused and not carried into the seconds.
  ExpectConvertError([] { EncodeTime(1, 0, 0, 1000); }, "Invalid argument to time encode");
}

TEST(DateTime, FormatDateTimePatterns) {
  // Day, month, hour, minute, second and millisecond all differ, so a swapped part shows. Each is
  // also short enough for padding to matter: "d" gives 5 and "dd" 05, "z" gives 12 and "zzz" 012.
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 12);
  struct Case {
    const char *pattern;
    const char *expected;
  };
  const Case cases[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"hh:nn", "07:08"},
      {"hh:nn:ss", "07:08:09"},
      {"dd/mm/yyyy hh:nn:ss", "05/03/2024 07:08:09"},
      {"d/m/yy", "5/3/24"},
      {"h:n:s.zzz", "7:8:9.012"},
      {"z", "12"},
      {"hh:mm", "07:08"}, // m right after an hour is the minute
      {"DD/MM/YYYY", "05/03/2024"},
      {"yyyymmdd.hhnnss", "20240305.070809"},
      {"\"Дата: \"dd/mm/yyyy", "Дата: 05/03/2024"},
      {"'at' hh:nn", "at 07:08"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;
  // The 999 milliseconds are cut off, not rounded: rounding would carry through to 01/01/2000
  // 00:00:00.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn:ss", EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999)),
            "31/12/1999 23:59:59");
}

TEST(DateTime, StrToDateTime) {
  // EXPECT_DOUBLE_EQ allows a few units in the last place, since a sum of date and time may be
  // rounded differently from the parsed value.
  EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 07:08:09"), EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 9, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime(" 5/3/2024 "), EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(StrToDateTime("05/03/2024 07:08"), EncodeDate(2024, 3, 5) + EncodeTime(7, 8, 0, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("07:08:09"), EncodeTime(7, 8, 9, 0));
  // Among the refused texts are an hour without minutes, a day the month doesn't have, another
  // date separator and text left over after a valid time. The message quotes the text as it was
  // given.
  for (const char *bad : {"", "abc", "32/01/2024", "29/02/2023", "05/03/2024 25:00", "05/03/2024 07",
                          "05-03-2024", "05/03/2024 07:08 x"})
    ExpectConvertError([bad] { StrToDateTime(bad); }, std::string("'") + bad + "' is not a valid date and time");
}

TEST(DateTime, NowIsTodayInLocalTime) {
  const TDateTime now = Now();
  const std::time_t secs = std::time(nullptr);
  // std::tm counts years from 1900 and months from 0, hence the 1900 and the 1 added below before
  // encoding.
  std::tm local{};
  localtime_r(&secs, &local);
  int y, m, d;
  DecodeDate(now, y, m, d);
  // Allows for midnight passing between the two readings.
  EXPECT_NEAR(EncodeDate(y, m, d), EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), 1.0);
  EXPECT_NEAR(now - EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
              EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0), 2.0 / 86400 + 1.0);
}

TEST(Conversions, StrToFloatFollowsTheDecimalSeparator) {
  SetDecimalSeparator('.');
  long double v = 0;
  EXPECT_TRUE(TryStrToFloat("1.5", v));
  EXPECT_EQ(v, 1.5L);
  EXPECT_TRUE(TryStrToFloat("  -2.5e3 ", v));
  EXPECT_EQ(v, -2500.0L);
  EXPECT_TRUE(TryStrToFloat(".5", v));
  EXPECT_EQ(v, 0.5L);
  EXPECT_TRUE(TryStrToFloat("+7.", v));
  EXPECT_EQ(v, 7.0L);
  EXPECT_EQ(StrToFloat("0.1"), 0.1L); // the Extended nearest 0.1, as Delphi reads it
  // The C library's strtold would take "inf", "nan" and "0x10", and would stop quietly after the
  // valid start of "1.5.2" or "1e"; here the whole text must be a plain decimal number.
  for (const char *bad : {"", " ", "1,5", "abc", "1.5.2", "1e", "1e+", "- 1", "1 2", "inf", "nan", "0x10"})
    EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
  ExpectConvertError([] { StrToFloat("abc"); }, "'abc' is not a valid floating point value");

  SetDecimalSeparator(',');
  EXPECT_TRUE(TryStrToFloat("1,25", v));
  EXPECT_EQ(v, 1.25L);
  // Only the separator in force is accepted, unlike TIniFile::ReadFloat, which reads both "0,01"
  // and "0.01".
  EXPECT_FALSE(TryStrToFloat("1.25", v));
  // The separator is shared by the whole process, so it is put back for the tests that follow.
  SetDecimalSeparator('.');
}

TEST(Conversions, StrToIntAndIntToStr) {
  struct Case {
    const char *text;
    bool ok;
    int value;
  };
  // Hexadecimal text may fill all 32 bits, so $FFFFFFFF is the bit pattern of -1, while decimal
  // 2147483648 is one above the largest int and is refused. A blank is allowed before the number
  // but not after it.
  const Case cases[] = {
      {"42", true, 42},           {" -17", true, -17},        {"+5", true, 5},
      {"$FF", true, 255},         {"0x10", true, 16},         {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},   {"12a", false, 0},          {"", false, 0},
      {"12 ", false, 0},          {"-", false, 0},            {"1.0", false, 0},
  };
  for (const Case &c : cases) {
    int v = -99;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // The value is compared only after a success; what a failed call leaves in v is not checked.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(StrToInt("-8"), -8);
  ExpectConvertError([] { StrToInt("12a"); }, "'12a' is not a valid integer value");
  EXPECT_EQ(IntToStr(0), "0");
  // The smallest 64-bit number is written as a subtraction because 9223372036854775808 without its
  // sign doesn't fit a long long.
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(Conversions, TrimAndCase) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  // Control characters such as \x01 are trimmed like blanks, and the blanks on the left stay.
  EXPECT_EQ(TrimRight("  a \x01"), "  a");
  EXPECT_EQ(Trim("   "), "");
  // Only the ASCII letters change case, as in Delphi's UpperCase/LowerCase.
  EXPECT_EQ(UpperCase("abc Жж xyz"), "ABC Жж XYZ");
  EXPECT_EQ(LowerCase("ABC Жж XYZ"), "abc Жж xyz");
}

// The separators come from the environment's locale: a Bulgarian locale is compiled into the
// test's folder (localedef) and named through LOCPATH.
TEST(Separators, ReadFromTheEnvironmentsLocale) {
  const std::string dir = oxtest::TempRoot() + "/locales";
  const std::string command = "mkdir -p '" + dir + "' && localedef -i bg_BG -f UTF-8 '" + dir +
                              "/bg_BG.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build bg_BG.UTF-8 here";
  setenv("LOCPATH", dir.c_str(), 1);
  // With a null locale, setlocale only reports the current one. The name is copied because a later
  // setlocale call may overwrite the returned string.
  const std::string processLocale = setlocale(LC_NUMERIC, nullptr);
  struct Env {
    const char *all, *numeric, *lang;
    char decimal;
    const char *thousands;
  };
  // An empty variable counts as not set, so the choice goes from LC_ALL to LC_NUMERIC to LANG.
  // With none set, or with a locale that doesn't exist, the separators are '.' and ','.
  const Env cases[] = {
      {"bg_BG.UTF-8", "", "", ',', " "},         // bg_BG has no thousands separator: ' '
      {"", "bg_BG.UTF-8", "C", ',', " "},
      {"", "", "bg_BG.UTF-8", ',', " "},
      {"C", "bg_BG.UTF-8", "bg_BG.UTF-8", '.', ","}, // LC_ALL comes first
      {"", "", "", '.', ","},
      {"xx_NOWHERE.UTF-8", "", "", '.', ","},
  };
#ifdef OX_TEST_SANITIZED
  // glibc's newlocale keeps the split LOCPATH list it allocates: not a leak of ours.
  __lsan_disable();
#endif
  // The variables change on each turn, so ReadLocaleNumeric has to look at the environment at
  // every call; a result kept from the first turn would fail the fourth case, which expects '.'.
  for (const Env &e : cases) {
    setenv("LC_ALL", e.all, 1);
    setenv("LC_NUMERIC", e.numeric, 1);
    setenv("LANG", e.lang, 1);
    const detail::LocaleNumeric n = detail::ReadLocaleNumeric();
    EXPECT_EQ(n.decimal, e.decimal) << e.all << "|" << e.numeric << "|" << e.lang;
    EXPECT_EQ(n.thousands, e.thousands) << e.all << "|" << e.numeric << "|" << e.lang;
  }
#ifdef OX_TEST_SANITIZED
  // Each __lsan_disable needs its __lsan_enable, or leaks of later allocations on this thread
  // would go unreported.
  __lsan_enable();
#endif
  // The process's own C locale is left alone.
  EXPECT_EQ(setlocale(LC_NUMERIC, nullptr), processLocale);
}

TEST(Separators, PinnedSeparators) {
  SetDecimalSeparator(',');
  EXPECT_EQ(DecimalSeparator(), ',');
  SetDecimalSeparator('x'); // anything else is taken as '.'
  EXPECT_EQ(DecimalSeparator(), '.');
  // The thousands separator is a string, not a char: the no-break space U+00A0 takes two bytes in
  // UTF-8.
  SetThousandSeparator("\u00a0");
  // "%.0n" groups the digits by threes and writes no decimals.
  EXPECT_EQ(Format("%.0n", 1234567.0), "1\u00a0234\u00a0567");
  // Only this separator needs putting back; the decimal one is already '.' after the 'x' above.
  SetThousandSeparator(",");
}

} // namespace
