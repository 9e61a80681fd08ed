// Date and time library of the formula engine. Dates are serial numbers as the system's
// TDateTime: days since 30 December 1899, the fraction the time of day (from 1 March 1900 on
// the same numbers as other spreadsheets).
#include "FormulaFunctions.h"

#include "DecimalFigures.h"

#include "GridText.h"

#include <algorithm>
#include <cmath>

#include "SysUtils.h"

namespace oxgrid {

namespace {

double SerialOf(long long y, long long m, long long d) { return static_cast<double>(vcl::DateSerial(y, m, d)); }

// Calendar parts of a serial; false for serials outside years 1..9999.
bool Parts(double serial, long long &y, unsigned &m, unsigned &d) {
  if (!std::isfinite(serial) || serial < -693593 || serial > 2958465) return false;
  int month = 0, day = 0;
  vcl::SerialToDate(static_cast<long long>(FloorFigures(serial)), y, month, day);
  m = static_cast<unsigned>(month);
  d = static_cast<unsigned>(day);
  return true;
}

double LocalNow() { return vcl::Now(); }

Value Now(CallContext &) { return Value::Number(LocalNow()); }
Value Today(CallContext &) { return Value::Number(std::floor(LocalNow())); }

Value Date(CallContext &c) {
  double y = 0, m = 0, d = 0;
  Value err;
  if (!c.Number(0, y, err) || !c.Number(1, m, err) || !c.Number(2, d, err)) return err;
  y = TruncFigures(y);
  if (y >= 0 && y < 1900) y += 1900; // two-digit and short years count from 1900
  if (y < 0 || y > 9999 || std::fabs(m) > 1e6 || std::fabs(d) > 1e8) return Value::Error(FormulaError::Num);
  return NumberResult(SerialOf(static_cast<long long>(y), static_cast<long long>(TruncFigures(m)),
                               static_cast<long long>(TruncFigures(d))));
}

Value Time(CallContext &c) {
  double h = 0, mi = 0, s = 0;
  Value err;
  if (!c.Number(0, h, err) || !c.Number(1, mi, err) || !c.Number(2, s, err)) return err;
  const double secs = TruncFigures(h) * 3600 + TruncFigures(mi) * 60 + TruncFigures(s);
  if (secs < 0) return Value::Error(FormulaError::Num);
  return NumberResult(std::fmod(secs, 86400.0) / 86400.0);
}

// part: 0 year, 1 month, 2 day.
Value DatePart(CallContext &c, int part) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  long long y = 0;
  unsigned m = 0, d = 0;
  if (!Parts(x, y, m, d)) return Value::Error(FormulaError::Num);
  return Value::Number(static_cast<double>(part == 0 ? y : (part == 1 ? m : d)));
}
Value Year(CallContext &c) { return DatePart(c, 0); }
Value Month(CallContext &c) { return DatePart(c, 1); }
Value Day(CallContext &c) { return DatePart(c, 2); }

// part: 0 hour, 1 minute, 2 second. The time of day is what the serial holds beyond the day as
// the user reads it (FloorFigures: 0.9999999999999999 is the next day's 0:00), in seconds rounded
// to the nanosecond (for a serial with a date, to 14 significant digits of the serial). Hours and
// minutes are the whole ones passed, so that a time just before midnight is 23:59; the second is
// the nearest one, 0 from 59.5 on, as spreadsheets give it.
Value TimePart(CallContext &c, int part) {
  double x = 0;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (x < 0) return Value::Error(FormulaError::Num);
  const double t = x - FloorFigures(x);
  if (!(t > 0 && t < 1)) return Value::Number(0);
  const int decimals = x < 1 ? 9 : std::clamp(10 - static_cast<int>(std::ceil(std::log10(x))), 2, 9);
  // A time that rounds to the whole day lies short of it: the day's last second.
  const double secs = std::min(RoundDecimal(t * 86400.0, decimals, DecimalCut::HalfAwayFromZero), 86399.5);
  const long long whole = static_cast<long long>(std::floor(secs));
  switch (part) {
  case 0: return Value::Number(static_cast<double>(whole / 3600));
  case 1: return Value::Number(static_cast<double>(whole / 60 % 60));
  default: return Value::Number(static_cast<double>((whole % 60 + (secs - static_cast<double>(whole) >= 0.5 ? 1 : 0)) % 60));
  }
}
Value Hour(CallContext &c) { return TimePart(c, 0); }
Value Minute(CallContext &c) { return TimePart(c, 1); }
Value Second(CallContext &c) { return TimePart(c, 2); }

// WEEKDAY(serial [; type]): type 1 Sunday 1 .. Saturday 7, type 2 Monday 1 .. Sunday 7,
// type 3 Monday 0 .. Sunday 6.
Value Weekday(CallContext &c) {
  double x = 0, type = 1;
  Value err;
  if (!c.Number(0, x, err)) return err;
  if (c.Count() > 1 && !c.Number(1, type, err)) return err;
  if (!std::isfinite(x) || std::fabs(x) > 1e15) return Value::Error(FormulaError::Num);
  const long long s = static_cast<long long>(FloorFigures(x));
  const long long sunday1 = ((s + 6) % 7 + 7) % 7 + 1;
  switch (TruncClamp(type, 0, 4)) {
  case 1: return Value::Number(static_cast<double>(sunday1));
  case 2: return Value::Number(static_cast<double>((sunday1 + 5) % 7 + 1));
  case 3: return Value::Number(static_cast<double>((sunday1 + 5) % 7));
  default: return Value::Error(FormulaError::Num);
  }
}

// DATEVALUE("dd/mm/yyyy"): the system's date text ('/', '.' or '-' between the parts).
Value DateValue(CallContext &c) {
  std::string t;
  Value err;
  if (!c.Text(0, t, err)) return err;
  t = TrimText(t);
  long long parts[3] = {0, 0, 0};
  int k = 0, digits = 0;
  for (char ch : t) {
    if (ch >= '0' && ch <= '9') {
      if (++digits > 4) return Value::Error(FormulaError::Value);
      parts[k] = parts[k] * 10 + (ch - '0');
    } else if ((ch == '/' || ch == '.' || ch == '-') && digits > 0 && k < 2) {
      ++k;
      digits = 0;
    } else {
      return Value::Error(FormulaError::Value);
    }
  }
  if (k != 2 || digits == 0) return Value::Error(FormulaError::Value);
  long long y = parts[2];
  if (y < 100) y += 2000 - (y >= 50 ? 100 : 0);
  if (parts[1] < 1 || parts[1] > 12 || parts[0] < 1) return Value::Error(FormulaError::Value);
  const double serial = SerialOf(y, parts[1], parts[0]);
  long long yy = 0;
  unsigned mm = 0, dd = 0;
  Parts(serial, yy, mm, dd);
  if (static_cast<long long>(mm) != parts[1]) return Value::Error(FormulaError::Value); // 31/02
  return Value::Number(serial);
}

} // namespace

void AddDateFunctions(std::vector<FunctionInfo> &t) {
  const char *L = "date";
  t.insert(t.end(), {
      {"NOW", 0, 0, Now, L},       {"TODAY", 0, 0, Today, L},     {"DATE", 3, 3, Date, L},
      {"TIME", 3, 3, Time, L},     {"YEAR", 1, 1, Year, L},       {"MONTH", 1, 1, Month, L},
      {"DAY", 1, 1, Day, L},       {"HOUR", 1, 1, Hour, L},       {"MINUTE", 1, 1, Minute, L},
      {"SECOND", 1, 1, Second, L}, {"WEEKDAY", 1, 2, Weekday, L}, {"DATEVALUE", 1, 1, DateValue, L},
  });
}

} // namespace oxgrid
