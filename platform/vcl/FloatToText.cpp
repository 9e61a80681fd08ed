// Decimal conversion of floating-point values as Delphi's FloatToDecimal / FloatToText do it.
#include "FloatToText.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>

namespace vcl::detail {

namespace {

// Reads the output of std::to_chars in scientific form ("-d.ddde+XX") into digits and the
// Delphi exponent (one more than the scientific one). Returns the number of digits.
int ParseScientific(const char *first, const char *last, char *digits, int &exponent) {
  const char *p = first;
  if (p < last && *p == '-') ++p;
  int n = 0;
  for (; p < last && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int e = 0;
  bool neg = false;
  if (p < last) ++p; // 'e'
  if (p < last && (*p == '-' || *p == '+')) neg = *p++ == '-';
  for (; p < last; ++p) e = e * 10 + (*p - '0');
  exponent = (neg ? -e : e) + 1;
  return n;
}

// Keeps `keep` digits of rec (rounding half up on the next digit) and strips trailing zeros.
void RoundDigits(FloatRec &rec, int n, long long keep) {
  if (keep < 0) {
    rec.count = 0;
  } else if (keep >= n) {
    rec.count = n;
  } else {
    const bool up = rec.digits[keep] >= '5';
    rec.count = static_cast<int>(keep);
    if (up) {
      int i = rec.count - 1;
      while (i >= 0 && rec.digits[i] == '9') rec.digits[i--] = '0';
      if (i >= 0) {
        ++rec.digits[i];
      } else {
        // All nines (or nothing kept): the value becomes 1 at the next power of ten.
        rec.digits[0] = '1';
        rec.count = 1;
        ++rec.exponent;
      }
    }
  }
  while (rec.count > 0 && rec.digits[rec.count - 1] == '0') --rec.count;
  if (rec.count == 0) {
    rec.exponent = 0;
    rec.negative = false;
  }
}

void PutExponent(char *&p, int x, bool forcePlus, int minDigits) {
  *p++ = 'E';
  if (x < 0) {
    *p++ = '-';
    x = -x;
  } else if (forcePlus) {
    *p++ = '+';
  }
  char tmp[8];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + x % 10);
    x /= 10;
  } while (x > 0);
  minDigits = std::min(minDigits, 4);
  for (int i = n; i < minDigits; ++i) *p++ = '0';
  while (n > 0) *p++ = tmp[--n];
}

bool PutSpecial(std::string &out, const FloatRec &rec) {
  if (rec.kind == FloatRec::Kind::Finite) return false;
  if (rec.kind == FloatRec::Kind::NaN) {
    out += "NAN";
  } else {
    out += rec.negative ? "-INF" : "INF";
  }
  return true;
}

// ffGeneral into a buffer of at least 64 characters; returns the end.
char *PutGeneral(char *p, const FloatRec &rec, int precision, int digits, char dec) {
  if (rec.negative) *p++ = '-';
  const int e = rec.exponent;
  if (e > precision || e < -3) {
    *p++ = rec.digits[0];
    if (rec.count > 1) {
      *p++ = dec;
      for (int i = 1; i < rec.count; ++i) *p++ = rec.digits[i];
    }
    PutExponent(p, e - 1, false, digits);
  } else if (e <= 0) {
    *p++ = '0';
    if (rec.count > 0) {
      *p++ = dec;
      for (int i = e; i < 0; ++i) *p++ = '0';
      for (int i = 0; i < rec.count; ++i) *p++ = rec.digits[i];
    }
  } else {
    for (int i = 0; i < e; ++i) *p++ = i < rec.count ? rec.digits[i] : '0';
    if (rec.count > e) {
      *p++ = dec;
      for (int i = e; i < rec.count; ++i) *p++ = rec.digits[i];
    }
  }
  return p;
}

char *PutExponentFormat(char *p, const FloatRec &rec, int precision, int digits, char dec) {
  if (rec.negative) *p++ = '-';
  *p++ = rec.count > 0 ? rec.digits[0] : '0';
  *p++ = dec;
  for (int i = 1; i < precision; ++i) *p++ = i < rec.count ? rec.digits[i] : '0';
  PutExponent(p, rec.count > 0 ? rec.exponent - 1 : 0, true, digits);
  return p;
}

void PutFixed(std::string &out, const FloatRec &rec, int digits, char dec,
              std::string_view thousands) {
  if (rec.negative) out += '-';
  const int e = rec.exponent;
  if (e <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < e; ++i) {
      if (!thousands.empty() && i > 0 && (e - i) % 3 == 0) out += thousands;
      out += i < rec.count ? rec.digits[i] : '0';
    }
  }
  if (digits > 0) {
    out += dec;
    for (int i = 0; i < digits; ++i) {
      const int k = e + i;
      out += (k >= 0 && k < rec.count) ? rec.digits[k] : '0';
    }
  }
}

} // namespace

void FloatToDecimal(FloatRec &rec, long double value, int precision, int decimals) {
  rec = FloatRec{};
  if (std::isnan(value)) {
    rec.kind = FloatRec::Kind::NaN;
    return;
  }
  rec.negative = std::signbit(value);
  if (std::isinf(value)) {
    rec.kind = FloatRec::Kind::Inf;
    return;
  }
  if (value == 0) {
    rec.negative = false;
    return;
  }
  precision = std::clamp(precision, 1, kMaxPrecision);
  char buf[64];
  const double d = static_cast<double>(value);
  const bool isDouble = static_cast<long double>(d) == value;

  if (isDouble && std::fabs(d) >= DBL_MIN) {
    // Fast path: the shortest digits that identify the double. When the cut falls within the
    // first 15 digits they round as the exact value does, unless they end exactly on the
    // midpoint: a normal double's rounding interval is narrower than half a unit of the 16th
    // digit, so no midpoint of 16 or fewer digits lies between the value and its shortest
    // digits. Longer cuts need the value's own digits beyond the shortest ones.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const int n = ParseScientific(buf, r.ptr, rec.digits, rec.exponent);
    const long long keep = std::min<long long>(precision, static_cast<long long>(rec.exponent) + decimals);
    if (keep <= 15 && (keep >= n || !(n == keep + 1 && rec.digits[keep] == '5'))) {
      RoundDigits(rec, n, keep);
      return;
    }
  }
  // General path: 18 correctly rounded significant digits, then rounding half up.
  const auto r = isDouble
                     ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 17)
                     : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 17);
  const int n = ParseScientific(buf, r.ptr, rec.digits, rec.exponent);
  const long long keep = std::min<long long>(precision, static_cast<long long>(rec.exponent) + decimals);
  RoundDigits(rec, n, keep);
}

void FloatToText(std::string &out, long double value, TFloatFormat format, int precision,
                 int digits, char dec, std::string_view thousands) {
  precision = std::clamp(precision, 2, kMaxPrecision);
  digits = std::max(digits, 0);
  const bool fixedKind = format == TFloatFormat::ffFixed || format == TFloatFormat::ffNumber ||
                         format == TFloatFormat::ffCurrency;
  FloatRec rec;
  FloatToDecimal(rec, value, precision, fixedKind ? digits : 1 << 20);
  if (PutSpecial(out, rec)) return;
  char buf[64];
  if (format == TFloatFormat::ffExponent) {
    out.append(buf, PutExponentFormat(buf, rec, precision, digits, dec));
  } else if (fixedKind && rec.exponent <= precision) {
    PutFixed(out, rec, digits, dec,
             format == TFloatFormat::ffFixed ? std::string_view() : thousands);
  } else {
    out.append(buf, PutGeneral(buf, rec, precision, digits, dec));
  }
}

} // namespace vcl::detail

namespace vcl {

std::string FloatToStr(long double value) {
  detail::FloatRec rec;
  detail::FloatToDecimal(rec, value, 15, 1 << 20);
  if (rec.kind != detail::FloatRec::Kind::Finite) {
    std::string out;
    detail::PutSpecial(out, rec);
    return out;
  }
  char buf[64];
  return std::string(buf, detail::PutGeneral(buf, rec, 15, 0, DecimalSeparator()));
}

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits) {
  std::string out;
  detail::FloatToText(out, value, format, precision, digits, DecimalSeparator(),
                      format == TFloatFormat::ffFixed || format == TFloatFormat::ffGeneral ||
                              format == TFloatFormat::ffExponent
                          ? std::string()
                          : ThousandSeparator());
  return out;
}

} // namespace vcl
