#include "GridText.h"

#include "Cp1251.h"
#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace oxgrid {

namespace {

// Decodes one UTF-8 character at s[i]; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t &cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  return len;
}

// Case mapping of one code point (ASCII and Cyrillic).
uint32_t MapCase(uint32_t cp, bool upper) {
  if (upper) {
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
    if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
  } else {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp >= 0x0410 && cp <= 0x042F) return cp + 0x20;
    if (cp >= 0x0400 && cp <= 0x040F) return cp + 0x50;
  }
  return cp;
}

std::string MapText(std::string_view s, bool upper) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(s, i, cp);
    if (len == 0) {
      out += s[i++];
      continue;
    }
    vcl::AppendUtf8(out, MapCase(cp, upper));
    i += len;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [sign] digits [sep digits] [e [sign] digits] from s[i]; returns the end or npos.
size_t ScanNumber(std::string_view s, size_t i, int &separators) {
  separators = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    ++separators;
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return std::string_view::npos;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t ed = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++ed;
    if (ed == 0) return std::string_view::npos;
    i = j;
  }
  return i;
}

} // namespace

bool TryGridStrToFloat(std::string_view text, double &value) {
  const double v = static_cast<double>(StrToFloatAny(text));
  // The numeric core's missing-value marker (-1234567890) and its overflow bound (1E304) are
  // numbers like any other in a cell: a finite double is taken, and the marker only when the text
  // says that very number (StrToFloatAny gives the marker for a text that is none, too).
  if (!std::isfinite(v)) return false;
  if (v == MissingValue) {
    std::string t = TrimText(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    std::replace(t.begin(), t.end(), ',', '.');
    double y = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), y);
    if (ec != std::errc() || end != t.data() + t.size() || y != MissingValue) return false;
  }
  value = v;
  return true;
}

double GridStrToFloat(std::string_view text) {
  const double v = static_cast<double>(StrToFloatAny(text));
  return IsMissing(v) ? MissingValue : v;
}

bool IsPlainNumber(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  int seps = 0;
  const size_t end = ScanNumber(t, 0, seps);
  return end != std::string_view::npos && end == t.size() && seps <= 1;
}

std::string TrimText(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

std::string UpperText(std::string_view s) { return MapText(s, true); }
std::string LowerText(std::string_view s) { return MapText(s, false); }

namespace {
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
} // namespace

std::string Cp1251ToUtf8Text(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  return vcl::Cp1251ToUtf8(bytes);
}

std::string Utf8ToCp1251Text(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return vcl::Utf8ToCp1251(text);
}

std::string FileTextToUtf8(std::string_view bytes) { return vcl::TextFileToUtf8(bytes); }

std::string TextToFileBytes(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return vcl::TextFileBytes(text);
}

std::string NumberToText(double value) { return vcl::FloatToStr(value); }

bool ReadQuotedField(std::string_view text, size_t start, std::string &field, size_t &end) {
  size_t j = start + 1;
  while (j < text.size()) {
    if (text[j] == '"') {
      if (j + 1 < text.size() && text[j + 1] == '"') {
        field += '"';
        j += 2;
        continue;
      }
      end = j + 1;
      return true;
    }
    field += text[j++];
  }
  end = j;
  return false;
}

namespace {
bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}
} // namespace

bool IsNumberText(std::string_view t) {
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  const size_t e = t.find('E');
  const std::string_view mantissa = t.substr(0, e);
  const size_t dot = mantissa.find(vcl::DecimalSeparator());
  const std::string_view ip = mantissa.substr(0, dot);
  const std::string_view fp = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  if (ip.empty() || !AllDigits(ip) || !AllDigits(fp)) return false;
  if (dot != std::string_view::npos && (fp.empty() || fp.back() == '0')) return false;
  if (e != std::string_view::npos) {
    // d[.ddd]E[-]x with x >= 15 or x <= -5.
    std::string_view x = t.substr(e + 1);
    const bool down = !x.empty() && x[0] == '-';
    if (down) x.remove_prefix(1);
    if (x.empty() || x.size() > 3 || x[0] == '0' || !AllDigits(x)) return false;
    int exponent = 0;
    for (char c : x) exponent = exponent * 10 + (c - '0');
    if (exponent > 307) return false;
    if (down ? exponent < 5 : exponent < 15) return false;
    return ip.size() == 1 && ip[0] != '0' && 1 + fp.size() <= 15;
  }
  if (ip == "0") {
    if (fp.empty()) return !negative; // zero is written without a sign
    // 0.ddd with at most three zeros before the first digit.
    const size_t z = fp.find_first_not_of('0');
    return z <= 3 && fp.size() - z <= 15;
  }
  return ip[0] != '0' && ip.size() + fp.size() <= 15;
}

std::string ColumnLetters(int index) {
  std::string s;
  if (index < 0) return s;
  for (int n = index + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

} // namespace oxgrid
