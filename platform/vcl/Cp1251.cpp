// The Windows-1251 code page in both directions.
#include "Cp1251.h"

namespace vcl {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Unicode code points of the codes 0x80..0xBF (0xC0..0xFF are U+0410..U+044F, the Cyrillic
// capitals and small letters А..я in order). 0x98 has no character: it stands for the control
// code U+0098, so that every byte reads and writes back unchanged.
constexpr char32_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The multi-byte UTF-8 sequence at text[i] (whose first byte is 0x80 or above): its length,
// with its code point in cp, or 0 when it is malformed (cut short, overlong, a surrogate, beyond
// U+10FFFF).
int DecodeAt(std::string_view text, size_t i, char32_t &cp) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  int len = 0;
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; }
  if (len == 0 || i + len > text.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
  return len;
}

char32_t CodePoint(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

char ToCp1251(char32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 64; ++i)
      if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

} // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else AppendUtf8(out, CodePoint(b));
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int len = DecodeAt(text, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    out += ToCp1251(cp);
    i += len;
  }
  return out;
}

std::string FileBytesToUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == kUtf8Bom) return std::string(bytes.substr(3));
  return Cp1251ToUtf8(bytes);
}

bool ReadsAsUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == kUtf8Bom) return true;
  bool multibyte = false;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const int len = DecodeAt(bytes, i, cp);
    if (len == 0) return false;
    multibyte = true;
    i += len;
  }
  return multibyte;
}

std::string TextFileToUtf8(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == kUtf8Bom) return std::string(bytes.substr(3));
  return ReadsAsUtf8(bytes) ? std::string(bytes) : Cp1251ToUtf8(bytes);
}

std::string TextFileBytes(std::string_view utf8) {
  std::string bytes = Utf8ToCp1251(utf8);
  if (TextFileToUtf8(bytes) == utf8) return bytes;
  return std::string(kUtf8Bom) + std::string(utf8);
}

void AppendUtf8(std::string &out, char32_t cp) {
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

} // namespace vcl
