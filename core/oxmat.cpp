// Missing values, safe arithmetic, the conversion of text to numbers and the shared text routines.
#include "oxmat.h"

#include "oxmat_internal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Tests on one value

namespace {
constexpr uint64_t kExponentMask = 0x7FF0000000000000ULL;
constexpr uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFULL;
constexpr uint64_t kQuietNaNBits = 0xFFF8000000000000ULL;
} // namespace

bool IsNaNValue(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return (b & kExponentMask) == kExponentMask && (b & kMantissaMask) != 0;
}

bool IsInfiniteValue(double x) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  return (b & kExponentMask) == kExponentMask && (b & kMantissaMask) == 0;
}

bool IsMissingMarker(double x) { return std::fabs(x - MissingValue) < 1e-15; }

bool IsOverflowValue(double x) { return x >= OverflowValue; }

// ---------------------------------------------------------------------------------------------
// Comparisons

bool IsSameNumber(double a, double b) { return std::fabs(a - b) < 1e-15; }
bool IsEqualValue(double a, double b) { return std::fabs(a - b) <= 1e-16; }
bool IsNotEqualValue(double a, double b) { return std::fabs(a - b) > 1e-16; }
bool DiffersBy(double x, double y, double tol) { return std::fabs(x - y) > tol; }

int SignTol(long double x) {
  if (x > 1e-20L) return 1;
  if (x < -1e-20L) return -1;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Safe arithmetic

namespace {
// An extended result rounded to a double; a result that is not representable (infinite) or
// counts as missing comes back as the marker instead of a wrong number.
inline double Settle(long double r) {
  const double d = static_cast<double>(r);
  return IsMissing(d) ? MissingValue : d;
}
} // namespace

double SafeDivide(double x, double y) {
  if (IsMissing(x) || IsMissing(y) || y == 0.0) return MissingValue;
  return Settle(static_cast<long double>(x) / y);
}

double SafeMultiply(double x, double y) {
  if (IsMissing(x) || IsMissing(y)) return MissingValue;
  return Settle(static_cast<long double>(x) * y);
}

double SafeAdd(double x, double y) {
  if (IsMissing(x) || IsMissing(y)) return MissingValue;
  return Settle(static_cast<long double>(x) + y);
}

double SafeSubtract(double x, double y) {
  if (IsMissing(x) || IsMissing(y)) return MissingValue;
  return Settle(static_cast<long double>(x) - y);
}

double SafeSquare(double x) {
  if (IsMissing(x)) return MissingValue;
  return Settle(static_cast<long double>(x) * x);
}

double SafeSqrt(double x) {
  if (IsMissing(x) || x < 0.0) return MissingValue;
  return Settle(std::sqrt(static_cast<long double>(x)));
}

double SafeValue(double x) { return IsMissing(x) ? MissingValue : x; }

double MissingToNaN(double x) { return IsMissing(x) ? std::bit_cast<double>(kQuietNaNBits) : x; }

// ---------------------------------------------------------------------------------------------
// StrToFloatAny
//
// The digits are gathered into a 64-bit integer mantissa (at most 19 significant digits) and a
// decimal exponent. When the mantissa is exact and 10^|k| is exactly representable in extended
// precision (|k| <= 27, 5^27 < 2^64), one multiplication or division gives the correctly
// rounded extended result (Clinger's fast path). Longer mantissas are bracketed by m and m + 1;
// when both round to the same value that is the result. The rare remaining texts (more than 19
// significant digits on a rounding boundary, exponents beyond the exact powers) go through
// std::from_chars on a normalised copy, which is locale-free and correctly rounded.

namespace {

constexpr int kMaxExactPow = 27;

constexpr long double kPow10[kMaxExactPow + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

constexpr uint64_t kPow10Int[20] = {1ULL,
                                    10ULL,
                                    100ULL,
                                    1000ULL,
                                    10000ULL,
                                    100000ULL,
                                    1000000ULL,
                                    10000000ULL,
                                    100000000ULL,
                                    1000000000ULL,
                                    10000000000ULL,
                                    100000000000ULL,
                                    1000000000000ULL,
                                    10000000000000ULL,
                                    100000000000000ULL,
                                    1000000000000000ULL,
                                    10000000000000000ULL,
                                    100000000000000000ULL,
                                    1000000000000000000ULL,
                                    10000000000000000000ULL};

// m * 10^k exactly rounded when possible; false when the fast path does not apply.
inline bool ScaleExact(uint64_t m, int digits, int k, long double &out) {
  if (m == 0) {
    out = 0.0L;
    return true;
  }
  if (k >= 0 && k <= kMaxExactPow) {
    out = static_cast<long double>(m) * kPow10[k];
    return true;
  }
  if (k < 0 && k >= -kMaxExactPow) {
    out = static_cast<long double>(m) / kPow10[-k];
    return true;
  }
  // A short mantissa can absorb part of a large positive exponent exactly.
  if (k > kMaxExactPow) {
    const int shift = k - kMaxExactPow;
    if (digits + shift <= 19) {
      const uint64_t mm = m * kPow10Int[shift];
      if (mm / kPow10Int[shift] == m) {
        out = static_cast<long double>(mm) * kPow10[kMaxExactPow];
        return true;
      }
    }
  }
  return false;
}

// True when r is within 24 units of the last extended place of a midpoint between two
// neighbouring doubles (or outside the range where doubles have their full 53 bits).
bool NearDoubleMidpoint(long double r) {
  r = std::fabs(r);
  if (r < 1e-300L || r > 1e300L) return true;
  int e = 0;
  const long double f = std::frexp(r, &e);  // [0.5, 1)
  const uint64_t mant = static_cast<uint64_t>(std::ldexp(f, 64));
  const uint64_t low = mant & 0x7FF;  // the 11 bits below the double's 53
  return low > 0x400 - 24 && low < 0x400 + 24;
}

// Correctly rounded conversion of a validated number text (sign and leading blanks removed,
// at most one ',' as the point) through std::from_chars on a normalised copy. False when the
// value lies outside the extended range.
bool ExactConversion(std::string_view text, long double &r) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  char stack[128];
  std::string heap;
  char *buf = stack;
  if (text.size() > sizeof stack) {
    heap.resize(text.size());
    buf = heap.data();
  }
  std::copy(text.begin(), text.end(), buf);
  std::replace(buf, buf + text.size(), ',', '.');
  const auto res = std::from_chars(buf, buf + text.size(), r);
  return res.ec == std::errc() && res.ptr == buf + text.size();
}

enum class Parse { Ok, Failed, Overflow };

// Parses the standard number format from s. The ',' at position commaAt (if any) is taken as the
// decimal point. On failure failPos is the 0-based position of the first character that is not
// accepted (s.size() when the text ends too early).
Parse ParseStandard(std::string_view s, size_t commaAt, long double &value, size_t &failPos) {
  const size_t n = s.size();
  const char *p = s.data();
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  const size_t numberStart = i;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  uint64_t m = 0;
  int digits = 0;      // significant digits held in m
  int exp10 = 0;       // decimal exponent of m
  bool truncated = false;  // a non-zero digit was dropped after the 19th
  int firstDropped = -1;   // the first digit dropped after the 19th
  bool anyMantissa = false;
  while (i < n && static_cast<unsigned char>(p[i] - '0') <= 9) {
    const unsigned d = static_cast<unsigned>(p[i] - '0');
    anyMantissa = true;
    if (digits < 19) {
      if (m != 0 || d != 0) {
        m = m * 10 + d;
        ++digits;
      }
    } else {
      ++exp10;
      if (firstDropped < 0) firstDropped = static_cast<int>(d);
      truncated |= d != 0;
    }
    ++i;
  }
  if (i < n && (p[i] == '.' || (p[i] == ',' && i == commaAt))) {
    anyMantissa = true;
    ++i;
    while (i < n && static_cast<unsigned char>(p[i] - '0') <= 9) {
      const unsigned d = static_cast<unsigned>(p[i] - '0');
      if (digits < 19) {
        if (m != 0 || d != 0) {
          m = m * 10 + d;
          ++digits;
        }
        --exp10;
      } else {
        if (firstDropped < 0) firstDropped = static_cast<int>(d);
        truncated |= d != 0;
      }
      ++i;
    }
  }
  if (!anyMantissa) {
    failPos = i;
    return Parse::Failed;
  }
  int expPart = 0;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
      expNegative = p[i] == '-';
      ++i;
    }
    if (i >= n || static_cast<unsigned char>(p[i] - '0') > 9) {
      failPos = i;
      return Parse::Failed;
    }
    while (i < n && static_cast<unsigned char>(p[i] - '0') <= 9) {
      if (expPart < 100000) expPart = expPart * 10 + (p[i] - '0');
      ++i;
    }
    if (expNegative) expPart = -expPart;
  }
  if (i != n) {
    failPos = i;
    return Parse::Failed;
  }

  const int k = exp10 + expPart;
  long double r = 0.0L;
  bool done = false;
  if (!truncated) {
    done = ScaleExact(m, digits, k, r);
  } else if (ScaleExact(firstDropped >= 5 ? m + 1 : m, digits + 1, k, r)) {
    // More than 19 significant digits: the 19-digit mantissa rounded by the dropped digits is
    // within 5e-19 of the value (relative), a few units of the last extended place. That rounds
    // to the same double as the correctly rounded value unless it lies near a midpoint between
    // two doubles; those few texts take the exact route below.
    done = !NearDoubleMidpoint(r);
  }
  if (!done) {
    if (m == 0) {
      r = 0.0L;
    } else if (k > 5000) {
      return Parse::Overflow;
    } else if (k < -5000) {
      r = 0.0L;
    } else if (!ExactConversion(s.substr(numberStart), r)) {
      if (k > 0) return Parse::Overflow;
      r = 0.0L;
    }
  }
  if (std::isinf(r)) return Parse::Overflow;
  value = negative ? -r : r;
  return Parse::Ok;
}

// The form nearly every table cell has: an optional '-', digits with at most one '.' or ',' among
// them, no blanks, no exponent, at most 19 digits in all. For these the general parse below
// gathers the same mantissa (every digit, leading zeros included, fits in 64 bits) and the same
// exponent (minus the number of digits after the point), and scales it with the same one
// operation; this path only leaves out the bookkeeping of the rarer forms. False (nothing
// changed) when the text has another form.
inline __attribute__((always_inline)) bool ParsePlain(std::string_view s, long double &value) {
  const char *p = s.data();
  const size_t n = s.size();
  if (n == 0) return false;
  const bool negative = p[0] == '-';
  uint64_t m = 0;
  int digits = 0, pointAt = -1;
  for (size_t i = negative ? 1 : 0; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i] - '0');
    if (d <= 9) {
      if (++digits > 19) return false;
      m = m * 10 + d;
    } else if ((p[i] == '.' || p[i] == ',') && pointAt < 0) {
      pointAt = digits;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const int fraction = pointAt < 0 ? 0 : digits - pointAt;
  long double r = 0.0L;
  if (m != 0) r = fraction == 0 ? static_cast<long double>(m) * kPow10[0] : static_cast<long double>(m) / kPow10[fraction];
  value = negative ? -r : r;
  return true;
}

} // namespace

bool oxmat_internal::ParseNumber(std::string_view s, long double &value) {
  if (ParsePlain(s, value)) return true;
  return ParseNumberGeneral(s, value);
}

bool oxmat_internal::ParseFileField(std::string_view s, long double &value) {
  // The steps of ParseStandard for blanks, a sign, digits, one point and digits; any other form,
  // and a non-zero digit beyond the 19th, go the general way.
  const char *p = s.data();
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && p[i] == ' ') ++i;
  const bool negative = i < n && p[i] == '-';
  if (negative) ++i;
  uint64_t m = 0;
  int digits = 0, exp10 = 0;
  bool any = false, point = false;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i] - '0');
    if (d <= 9) {
      any = true;
      if (digits < 19) {
        if (m != 0 || d != 0) {
          m = m * 10 + d;
          ++digits;
        }
        if (point) --exp10;
      } else {
        if (d != 0) return ParseNumber(s, value);
        if (!point) ++exp10;
      }
    } else if ((p[i] == '.' || p[i] == ',') && !point) {
      point = true;
    } else {
      return ParseNumber(s, value);
    }
  }
  long double r = 0.0L;
  if (!any || !ScaleExact(m, digits, exp10, r)) return ParseNumber(s, value);
  value = negative ? -r : r;
  return true;
}

bool oxmat_internal::ParseNumberGeneral(std::string_view s, long double &value) {
  size_t failPos = 0;
  Parse p = ParseStandard(s, std::string_view::npos, value, failPos);
  if (p == Parse::Failed) {
    if (s.empty()) return false;
    // A text of one NUL character reads as 0.
    if (s.size() == 1 && s[0] == '\0') {
      value = 0.0L;
      return true;
    }
    // The first offending character alone is exchanged: a ',' becomes the point. A '.' would
    // become a ',', which the standard format never accepts, so that text does not convert.
    if (failPos >= s.size() || s[failPos] != ',') return false;
    p = ParseStandard(s, failPos, value, failPos);
    if (p == Parse::Failed) return false;
  }
  if (p == Parse::Overflow) value = MissingValue;
  return true;
}

long double StrToFloatAny(std::string_view s) {
  long double value = 0.0L;
  // The plain form first, here, so that its value stays out of memory.
  if (ParsePlain(s, value)) return value;
  return oxmat_internal::ParseNumberGeneral(s, value) ? value : static_cast<long double>(MissingValue);
}

std::string FloatToStrExact(double x) {
  std::string s = vcl::FloatToStr(x);
  if (!std::isfinite(x)) return s;
  // The text must give x both to this program's reader and to a correctly rounding one (another
  // program reading a model text): StrToFloatAny reads through long double, and its second
  // rounding can take a text of too few digits to x.
  const auto readsBack = [x](const std::string &t) {
    if (static_cast<double>(StrToFloatAny(t)) != x) return false;
    std::string dotted = t;
    std::replace(dotted.begin(), dotted.end(), vcl::DecimalSeparator(), '.');
    double y = 0;
    const auto [end, ec] = std::from_chars(dotted.data(), dotted.data() + dotted.size(), y);
    return ec == std::errc() && end == dotted.data() + dotted.size() && y == x;
  };
  // 15 digits read back for most values. Otherwise the shortest digits that identify x
  // (std::to_chars rounds them correctly, where FloatToStrF rounds an already rounded text), laid
  // out as FloatToStrF lays out that many digits.
  if (readsBack(s)) return s;
  char buf[64];
  const char *end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific).ptr;
  std::string digits;
  const char *p = buf + (buf[0] == '-');
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  int exponent = 0; // to_chars writes "e+dd" or "e-dd"
  if (p + 2 < end) std::from_chars(p + 2, end, exponent);
  if (p + 1 < end && p[1] == '-') exponent = -exponent;
  ++exponent; // the position of the decimal point after digits[0..)
  const int precision = std::max(15, static_cast<int>(digits.size()));
  const char dec = vcl::DecimalSeparator();
  std::string t = x < 0 ? "-" : "";
  if (exponent > precision || exponent < -3) {
    t += digits[0];
    if (digits.size() > 1) t += dec + digits.substr(1);
    t += 'E' + std::to_string(exponent - 1);
  } else if (exponent <= 0) {
    t += std::string("0") + dec + std::string(static_cast<size_t>(-exponent), '0') + digits;
  } else {
    const size_t whole = static_cast<size_t>(exponent);
    t += digits.size() <= whole ? digits + std::string(whole - digits.size(), '0')
                                : digits.substr(0, whole) + dec + digits.substr(whole);
  }
  return readsBack(t) ? t : vcl::FloatToStrF(x, vcl::TFloatFormat::ffGeneral, 17, 0);
}

int32_t StrToIntAny(std::string_view s) {
  const long double x = StrToFloatAny(s);
  if (IsMissing(static_cast<double>(x))) return MissingInt;
  const long double t = std::trunc(x);
  if (t < static_cast<long double>(std::numeric_limits<int32_t>::min()) ||
      t > static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return MissingInt;
  return static_cast<int32_t>(t);
}

void StrToFloatStatus(std::string_view s, double &x, int &status) {
  x = static_cast<double>(StrToFloatAny(s));
  status = IsMissing(x) ? 3 : 0;
  if (status != 0) x = MissingValue;
}

void StrToIntStatus(std::string_view s, int32_t &n, int &status) {
  const long double x = StrToFloatAny(s);
  n = MissingInt;
  status = 3;
  if (IsMissing(static_cast<double>(x))) return;
  // Round half to even, independent of the current rounding mode.
  long double r = std::floor(x);
  const long double frac = x - r;
  if (frac > 0.5L || (frac == 0.5L && std::fmod(r, 2.0L) != 0.0L)) r += 1.0L;
  if (r < static_cast<long double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<long double>(std::numeric_limits<int32_t>::max()))
    return;
  n = static_cast<int32_t>(r);
  if (IsMissing(static_cast<double>(n))) {
    n = MissingInt;
    return;
  }
  status = 0;
}

bool IsNumber(std::string_view s) { return !IsMissing(static_cast<double>(StrToFloatAny(s))); }

std::string ValueAfterEquals(std::string_view s) {
  const size_t eq = s.find('=');
  if (eq == std::string_view::npos) return {};
  return std::string(s.substr(eq + 1));
}

double NumberAfterEquals(std::string_view s) {
  const size_t eq = s.find('=');
  if (eq == std::string_view::npos) return MissingValue;
  return static_cast<double>(StrToFloatAny(s.substr(eq + 1)));
}

// ---------------------------------------------------------------------------------------------
// Text routines

std::string LowerCaseText(std::string_view s) {
  std::string r(s);
  const size_t n = r.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(r[i]);
    if (c >= 'A' && c <= 'Z') {
      r[i] = static_cast<char>(c + 32);
    } else if (c == 0xD0 && i + 1 < n) {
      // U+0410..U+042F are D0 90..D0 AF; their small letters U+0430..U+044F are D0 B0..D0 BF
      // and D1 80..D1 8F. Ы (U+042B, D0 AB) and Э (U+042D, D0 AD) are not in the table.
      const unsigned char c2 = static_cast<unsigned char>(r[i + 1]);
      if (c2 >= 0x90 && c2 <= 0x9F) {
        r[i + 1] = static_cast<char>(c2 + 0x20);
      } else if (c2 >= 0xA0 && c2 <= 0xAF && c2 != 0xAB && c2 != 0xAD) {
        r[i] = static_cast<char>(0xD1);
        r[i + 1] = static_cast<char>(c2 - 0x20);
      }
      ++i;
    }
  }
  return r;
}

bool ContainsNoCase(std::string_view sub, std::string_view s) {
  return ContainsStr(LowerCaseText(sub), LowerCaseText(s));
}

bool ContainsStr(std::string_view sub, std::string_view s) {
  return !sub.empty() && s.find(sub) != std::string_view::npos;
}

void RemoveSpaces(std::string &s) { s.erase(std::remove(s.begin(), s.end(), ' '), s.end()); }

std::string StripSpaces(std::string_view s) {
  std::string r(s);
  RemoveSpaces(r);
  return r;
}

std::string ReplaceAll(std::string_view s, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return std::string(s);
  std::string r;
  r.reserve(s.size());
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(oldText, pos);
    if (hit == std::string_view::npos) break;
    r.append(s.substr(pos, hit - pos));
    r.append(newText);
    pos = hit + oldText.size();
  }
  r.append(s.substr(pos));
  return r;
}

std::string FormatNA(std::string_view fmt, std::span<const vcl::FormatArg> args) {
  return ReplaceAll(vcl::FormatList(fmt, args), "NAN", "n\\a");
}

TStringsVector SplitString(std::string_view s, char sep) {
  TStringsVector a;
  size_t start = 0;
  while (true) {
    const size_t hit = s.find(sep, start);
    if (hit == std::string_view::npos) break;
    a.emplace_back(s.substr(start, hit - start));
    start = hit + 1;
  }
  a.emplace_back(s.substr(start));
  return a;
}

void SwapStrings(std::string &a, std::string &b) { a.swap(b); }

void SwapIntegers(int32_t &a, int32_t &b) { std::swap(a, b); }

std::string MaxString(const TStringsVector &a) {
  if (a.empty()) return {};
  // max_element returns the first of equal largest elements.
  return *std::max_element(a.begin(), a.end());
}

void SortStrings(TStringsVector &a) { std::stable_sort(a.begin(), a.end()); }
