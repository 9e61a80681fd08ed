// The process-wide separators and the small text routines of the run-time layer.
#include "SysUtils.h"

#include "LocaleNumeric.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

namespace vcl {

namespace {

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (int k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

const detail::LocaleNumeric &FromLocale() {
  static const detail::LocaleNumeric separators = detail::ReadLocaleNumeric();
  return separators;
}

std::atomic<char> g_decimal{'\0'}; // '\0' until read from the locale or pinned
std::mutex g_thousandsMutex;
bool g_thousandsPinned = false;
std::string g_thousands;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

namespace detail {

LocaleNumeric ReadLocaleNumeric() {
  LocaleNumeric result;
  const char *name = nullptr;
  for (const char *var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char *v = std::getenv(var);
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  std::string thousands;
  if (name != nullptr) {
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr))) {
      const char *radix = nl_langinfo_l(RADIXCHAR, loc);
      const char *sep = nl_langinfo_l(THOUSEP, loc);
      if (radix != nullptr && radix[0] == ',') result.decimal = ',';
      if (sep != nullptr) thousands = sep;
      freelocale(loc);
    }
  }
  // A locale without a thousands separator (the C locale), or with one in a foreign code set,
  // gets the usual one beside its decimal separator.
  if (thousands.empty() || !IsValidUtf8(thousands) || (thousands.size() == 1 && thousands[0] == result.decimal))
    thousands.assign(1, result.decimal == ',' ? ' ' : ',');
  result.thousands = thousands;
  return result;
}

} // namespace detail

char DecimalSeparator() {
  char c = g_decimal.load(std::memory_order_relaxed);
  if (c == '\0') {
    char expected = '\0';
    g_decimal.compare_exchange_strong(expected, FromLocale().decimal);
    c = g_decimal.load(std::memory_order_relaxed);
  }
  return c;
}

void SetDecimalSeparator(char separator) {
  g_decimal.store(separator == ',' ? ',' : '.', std::memory_order_relaxed);
}

std::string ThousandSeparator() {
  std::lock_guard lock(g_thousandsMutex);
  return g_thousandsPinned ? g_thousands : FromLocale().thousands;
}

void SetThousandSeparator(std::string_view separator) {
  std::lock_guard lock(g_thousandsMutex);
  g_thousands = separator;
  g_thousandsPinned = true;
}

std::string IntToStr(long long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool TryStrToInt(std::string_view text, int &value) {
  // Delphi's Val: leading blanks, a sign, decimal digits or hexadecimal after '$' or "0x".
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  unsigned long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFULL) return false;
  }
  if (base == 16) {
    // Hexadecimal texts cover the 32 bits ("$FFFFFFFF" is -1).
    const int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(v));
    value = negative ? -bits : bits;
    return !(negative && bits == INT32_MIN);
  }
  if (v > (negative ? 2147483648ULL : 2147483647ULL)) return false;
  value = negative ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
  return true;
}

int StrToInt(std::string_view text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError(std::string("'").append(text).append("' is not a valid integer value"));
  return v;
}

bool TryStrToFloat(std::string_view text, long double &value) {
  // Blanks around, a sign, digits with DecimalSeparator(), an exponent; nothing else.
  const char dec = DecimalSeparator();
  size_t i = 0;
  size_t end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  char buf[128];
  size_t n = 0;
  auto put = [&](char c) {
    if (n >= sizeof buf) return false;
    buf[n++] = c;
    return true;
  };
  if (i < end && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-' && !put('-')) return false;
    ++i;
  }
  size_t digits = 0;
  for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    if (!put(text[i])) return false;
  if (i < end && text[i] == dec) {
    if (!put('.')) return false;
    for (++i; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
      if (!put(text[i])) return false;
  }
  if (digits == 0) return false;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    if (!put('e')) return false;
    ++i;
    if (i < end && (text[i] == '-' || text[i] == '+')) {
      if (!put(text[i])) return false;
      ++i;
    }
    size_t expDigits = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits)
      if (!put(text[i])) return false;
    if (expDigits == 0) return false;
  }
  if (i != end) return false;
  long double v;
  const auto r = std::from_chars(buf, buf + n, v);
  if (r.ec != std::errc() || r.ptr != buf + n) return false;
  value = v;
  return true;
}

long double StrToFloat(std::string_view text) {
  long double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError(std::string("'").append(text).append("' is not a valid floating point value"));
  return v;
}

std::string TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
  size_t i = 0;
  size_t n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  while (n > i && IsBlank(s[n - 1])) --n;
  return std::string(s.substr(i, n - i));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

} // namespace vcl
