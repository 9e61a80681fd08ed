// TDateTime (days since 30 December 1899, the fraction the time of day) and its texts.
#include "SysUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace vcl {

namespace {

constexpr long long kMsecPerDay = 86400000;
// Day number of 30 December 1899 counted from 1 March of year 0 (see DaysFromCivil).
constexpr long long kEpoch = 693899;

// Days since 1 March of year 0 of the proleptic Gregorian calendar (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe);
}

void CivilFromDays(long long z, int &year, int &month, int &day) {
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// The day (as Delphi counts it: the whole part, toward zero) and the milliseconds of the time
// of day (the fraction's magnitude, rounded). A time that rounds to a full day moves to the
// next day instead of showing 24:00.
void Split(TDateTime t, long long &day, long long &msec) {
  const double whole = std::trunc(t);
  day = static_cast<long long>(whole);
  msec = std::llround(std::fabs(t - whole) * kMsecPerDay);
  if (msec >= kMsecPerDay) {
    msec -= kMsecPerDay;
    day += t < 0 ? -1 : 1;
  }
}

void Put2(std::string &out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

} // namespace

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(ms));
}

TDateTime EncodeDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
}

long long DateSerial(long long year, long long month, long long day) {
  year += month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  const unsigned m = static_cast<unsigned>(((month - 1) % 12 + 12) % 12 + 1);
  return DaysFromCivil(year, m, 1) - kEpoch + day - 1;
}

void SerialToDate(long long dayNumber, long long &year, int &month, int &day) {
  int y = 0;
  CivilFromDays(dayNumber + kEpoch, y, month, day);
  year = y;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw EConvertError("Invalid argument to time encode");
  return static_cast<double>(((hour * 60LL + minute) * 60 + second) * 1000 + msec) / kMsecPerDay;
}

void DecodeDate(TDateTime t, int &year, int &month, int &day) {
  long long d, ms;
  Split(t, d, ms);
  CivilFromDays(d + kEpoch, year, month, day);
}

void DecodeTime(TDateTime t, int &hour, int &minute, int &second, int &msec) {
  long long d, ms;
  Split(t, d, ms);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

std::string FormatDateTime(std::string_view pattern, TDateTime t) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(t, year, month, day);
  DecodeTime(t, hour, minute, second, msec);
  std::string out;
  bool afterHour = false; // "m" right after an hour token is the minute
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char lc = Lower(c);
    size_t run = 1;
    while (i + run < pattern.size() && Lower(pattern[i + run]) == lc) ++run;
    switch (lc) {
    case '"':
    case '\'': {
      const size_t close = pattern.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? pattern.size() : close;
      out.append(pattern.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? end : end + 1;
      continue;
    }
    case 'd':
    case 'm':
    case 'h':
    case 'n':
    case 's': {
      const size_t used = run >= 2 ? 2 : 1;
      int v;
      if (lc == 'd') v = day;
      else if (lc == 'm') v = afterHour ? minute : month;
      else if (lc == 'h') v = hour;
      else if (lc == 'n') v = minute;
      else v = second;
      if (used == 2) Put2(out, v);
      else out += IntToStr(v);
      afterHour = lc == 'h';
      i += used;
      continue;
    }
    case 'y':
      if (run <= 2) {
        Put2(out, year % 100);
      } else {
        const std::string y = IntToStr(year);
        out.append(y.size() < 4 ? 4 - y.size() : 0, '0');
        out += y;
      }
      afterHour = false;
      i += run;
      continue;
    case 'z':
      if (run >= 3) {
        out += static_cast<char>('0' + msec / 100);
        Put2(out, msec % 100);
        i += 3;
      } else {
        out += IntToStr(msec);
        i += 1;
      }
      afterHour = false;
      continue;
    default:
      out += c; // '/', ':' and any other character stand for themselves
      ++i;
    }
  }
  return out;
}

TDateTime StrToDateTime(std::string_view text) {
  auto fail = [&]() -> EConvertError {
    return EConvertError(std::string("'").append(text).append("' is not a valid date and time"));
  };
  const std::string s = Trim(text);
  size_t i = 0;
  // Reads a run of digits; digitsRead gives its length.
  auto number = [&](int &value, int &digitsRead) {
    value = 0;
    digitsRead = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digitsRead < 9) {
      value = value * 10 + (s[i] - '0');
      ++i;
      ++digitsRead;
    }
    return digitsRead > 0;
  };
  auto skipBlanks = [&]() {
    while (i < s.size() && s[i] == ' ') ++i;
  };

  TDateTime date = 0;
  int a, na;
  if (!number(a, na)) throw fail();
  if (i < s.size() && s[i] == '/') {
    int b, nb, y, ny;
    ++i;
    if (!number(b, nb)) throw fail();
    if (i < s.size() && s[i] == '/') {
      ++i;
      if (!number(y, ny)) throw fail();
      if (ny <= 2) {
        // Two-digit years fall within 50 years of the current one.
        int cy, cm, cd;
        DecodeDate(Now(), cy, cm, cd);
        y += cy / 100 * 100;
        if (y > cy + 50) y -= 100;
        else if (y <= cy - 50) y += 100;
      }
    } else {
      int cm, cd;
      DecodeDate(Now(), y, cm, cd);
    }
    try {
      date = EncodeDate(y, b, a);
    } catch (const EConvertError &) {
      throw fail();
    }
    skipBlanks();
    if (i >= s.size()) return date;
    if (!number(a, na)) throw fail();
  }
  // The time: hours ":" minutes [":" seconds ["." milliseconds]].
  int minute, nm, second = 0, ns, msec = 0, nz;
  if (i >= s.size() || s[i] != ':') throw fail();
  ++i;
  if (!number(minute, nm)) throw fail();
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!number(second, ns)) throw fail();
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (!number(msec, nz)) throw fail();
    }
  }
  skipBlanks();
  if (i != s.size()) throw fail();
  try {
    const TDateTime time = EncodeTime(a, minute, second, msec);
    return date < 0 ? date - time : date + time;
  } catch (const EConvertError &) {
    throw fail();
  }
}

} // namespace vcl
