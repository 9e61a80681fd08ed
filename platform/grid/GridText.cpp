#include "GridText.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <cstdint>

namespace oxgrid {

namespace {

// Code points of 0x80..0xFF in code page 1251 (0x98 has no character).
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

void AppendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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
    AppendUtf8(out, MapCase(cp, upper));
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
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int seps = 0;
  const size_t end = ScanNumber(text, i, seps);
  if (end == std::string_view::npos || end != text.size()) return false;
  // Accumulate in long double: mantissa digits, then scale by the exponent.
  size_t k = i;
  bool neg = false;
  if (text[k] == '+' || text[k] == '-') neg = text[k++] == '-';
  long double mant = 0;
  int scale = 0;
  bool frac = false;
  for (; k < end && text[k] != 'e' && text[k] != 'E'; ++k) {
    if (text[k] == '.' || text[k] == ',') {
      frac = true;
      continue;
    }
    mant = mant * 10 + (text[k] - '0');
    if (frac) --scale;
  }
  if (k < end) {
    ++k;
    bool eneg = false;
    if (text[k] == '+' || text[k] == '-') eneg = text[k++] == '-';
    int e = 0;
    for (; k < end; ++k) e = e < 100000 ? e * 10 + (text[k] - '0') : e;
    scale += eneg ? -e : e;
  }
  long double p = 1, base = 10;
  for (int n = scale < 0 ? -scale : scale; n > 0; n >>= 1, base *= base)
    if (n & 1) p *= base;
  long double v = scale < 0 ? mant / p : mant * p;
  value = static_cast<double>(neg ? -v : v);
  return true;
}

double GridStrToFloat(std::string_view text) {
  double v = MissingValue;
  return TryGridStrToFloat(text, v) ? v : MissingValue;
}

bool IsPlainNumber(std::string_view text) {
  const std::string t = TrimText(text);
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
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      AppendUtf8(out, kCp1251High[b - 0x80]);
  }
  return out;
}

std::string Utf8ToCp1251Text(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    if (cp >= 0x0410 && cp <= 0x044F) {
      mapped = static_cast<char>(0xC0 + (cp - 0x0410));
    } else if (cp != 0xFFFD) {
      for (int k = 0; k < 128; ++k)
        if (kCp1251High[k] == cp) {
          mapped = static_cast<char>(0x80 + k);
          break;
        }
    }
    out += mapped;
  }
  return out;
}

std::string FileTextToUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  bool multibyte = false;
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    const size_t len = DecodeUtf8(bytes, i, cp);
    if (len == 0) return Cp1251ToUtf8Text(bytes);
    multibyte = multibyte || len > 1;
    i += len;
  }
  return multibyte ? std::string(bytes) : Cp1251ToUtf8Text(bytes);
}

std::string NumberToText(double value) {
  // "%.15g" through vcl::Format gives FloatToStr's digits and separator for every finite value.
  return vcl::Format("%.15g", value);
}

std::string ColumnLetters(int index) {
  std::string s;
  if (index < 0) return s;
  for (int n = index + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

} // namespace oxgrid
