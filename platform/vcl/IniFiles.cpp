// TIniFile: every read parses the file, every write rewrites it at once (atomically).
#include "IniFiles.h"

#include "Cp1251.h"
#include "SysUtils.h"
#include "FileHandle.h"
#include "TempFiles.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The file as lines of UTF-8 text; how it was stored: UTF-8 (with or without a byte-order
// mark) or code page 1251.
struct IniText {
  std::vector<std::string> lines;
  bool utf8 = false;
  bool bom = false;
};

IniText Load(const std::string &fileName) {
  IniText text;
  // O_NONBLOCK: a FIFO put under the name must not keep the program waiting for a writer.
  TFileHandle fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return text; // a missing or unreadable file reads as empty
  // So does anything but a regular file (a FIFO, a device that never ends).
  struct stat st {};
  if (::fstat(fd.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return text;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.fd(), buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  fd.reset();
  text.bom = bytes.compare(0, kBom.size(), kBom) == 0;
  text.utf8 = ReadsAsUtf8(bytes);
  const std::string utf8 = TextFileToUtf8(bytes);
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    size_t len = end - start;
    if (len > 0 && utf8[start + len - 1] == '\r') --len;
    text.lines.push_back(utf8.substr(start, len));
    start = end + 1;
  }
  return text;
}

void Save(const std::string &fileName, const IniText &text) {
  std::string body;
  for (const std::string &line : text.lines) {
    body += line;
    body += "\r\n";
  }
  // A UTF-8 file stays UTF-8 as it was (with or without its mark); a 1251 file stays 1251
  // unless a value needs UTF-8 to read back unchanged.
  const std::string bytes = text.bom ? std::string(kBom) + body : (text.utf8 ? body : TextFileBytes(body));

  // Written whole beside the file and renamed over it (vcl/TempFiles.h).
  // The message names the file and the cause the system gave.
  std::string refusal;
  if (const int err = ReplaceWhole(fileName, bytes, &refusal); err != 0)
    throw EInOutError(std::string("Unable to write to ")
                          .append(fileName)
                          .append(": ")
                          .append(refusal.empty() ? std::string(std::strerror(err)) : refusal));
}

// Section and key names compare without case: ASCII and Cyrillic letters are folded.
std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 32);
    } else if ((c == 0xD0 || c == 0xD2) && i + 1 < s.size()) {
      // Two-byte forms of U+0400..U+04FF.
      char32_t cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      if (cp >= 0x0410 && cp <= 0x042F) cp += 0x20;      // А..Я
      else if (cp >= 0x0400 && cp <= 0x040F) cp += 0x50; // Ѐ..Џ
      else if (cp == 0x0490) cp = 0x0491;                // Ґ
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string TrimBlanks(std::string_view s) { return Trim(s); }

// The section name of a "[name]" line.
bool SectionOf(const std::string &line, std::string &name) {
  const std::string t = TrimBlanks(line);
  if (t.empty() || t[0] != '[') return false;
  const size_t close = t.find(']');
  name = TrimBlanks(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and value of a "key=value" line (comment lines start with ';').
bool EntryOf(const std::string &line, std::string &key, std::string &value) {
  const std::string t = TrimBlanks(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = TrimBlanks(std::string_view(t).substr(0, eq));
  value = TrimBlanks(std::string_view(t).substr(eq + 1));
  return !key.empty();
}

// Lines [begin, end) of the first section of that name, begin being its header; npos when absent.
struct Range {
  size_t begin = std::string::npos;
  size_t end = std::string::npos;
};

Range FindSection(const IniText &text, const std::string &section) {
  Range r;
  const std::string want = Fold(TrimBlanks(section));
  std::string name;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (!SectionOf(text.lines[i], name)) continue;
    if (r.begin != std::string::npos) {
      r.end = i;
      return r;
    }
    if (Fold(name) == want) r.begin = i;
  }
  if (r.begin != std::string::npos) r.end = text.lines.size();
  return r;
}

size_t FindKey(const IniText &text, const Range &r, const std::string &ident, std::string *value) {
  if (r.begin == std::string::npos) return std::string::npos;
  const std::string want = Fold(TrimBlanks(ident));
  std::string key, v;
  for (size_t i = r.begin + 1; i < r.end; ++i) {
    if (EntryOf(text.lines[i], key, v) && Fold(key) == want) {
      if (value != nullptr) *value = v;
      return i;
    }
  }
  return std::string::npos;
}

// Line breaks inside a name or value would change the structure of the file: they are
// written as blanks.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A float written with either decimal separator.
bool ParseFloatAny(std::string_view text, double &value) {
  std::string s = Trim(text);
  const size_t comma = s.find(',');
  if (comma != std::string::npos) {
    if (s.find('.') != std::string::npos || s.find(',', comma + 1) != std::string::npos) return false;
    s[comma] = '.';
  }
  size_t start = 0;
  if (!s.empty() && s[0] == '+') {
    start = 1;
    if (s.size() > 1 && (s[1] == '+' || s[1] == '-')) return false;
  }
  if (start >= s.size()) return false;
  double v;
  const char *first = s.data() + start;
  const char *last = s.data() + s.size();
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last) return false;
  // from_chars takes "inf" and "nan"; an ini value is a decimal number.
  for (const char *p = first; p < last; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == '+' || *p == 'e' || *p == 'E')) return false;
  value = v;
  return true;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string &section, const std::string &ident,
                                 const std::string &deflt) const {
  const IniText text = Load(fileName_);
  std::string value;
  if (FindKey(text, FindSection(text, section), ident, &value) == std::string::npos) return deflt;
  return value;
}

void TIniFile::WriteString(const std::string &section, const std::string &ident, const std::string &value) {
  IniText text = Load(fileName_);
  const std::string line = OneLine(TrimBlanks(ident)).append("=").append(OneLine(value));
  const Range r = FindSection(text, section);
  if (r.begin == std::string::npos) {
    text.lines.push_back(std::string("[").append(OneLine(TrimBlanks(section))).append("]"));
    text.lines.push_back(line);
  } else if (const size_t k = FindKey(text, r, ident, nullptr); k != std::string::npos) {
    text.lines[k] = line;
  } else {
    // After the last non-blank line of the section.
    size_t at = r.end;
    while (at > r.begin + 1 && TrimBlanks(text.lines[at - 1]).empty()) --at;
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  }
  Save(fileName_, text);
}

int TIniFile::ReadInteger(const std::string &section, const std::string &ident, int deflt) const {
  int v;
  return TryStrToInt(ReadString(section, ident, ""), v) ? v : deflt;
}

void TIniFile::WriteInteger(const std::string &section, const std::string &ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

double TIniFile::ReadFloat(const std::string &section, const std::string &ident, double deflt) const {
  double v;
  return ParseFloatAny(ReadString(section, ident, ""), v) ? v : deflt;
}

void TIniFile::WriteFloat(const std::string &section, const std::string &ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

bool TIniFile::ReadBool(const std::string &section, const std::string &ident, bool deflt) const {
  return ReadInteger(section, ident, deflt ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string &section, const std::string &ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string &section) const {
  // As Delphi: a section exists when it holds at least one value.
  return !ReadSection(section).empty();
}

bool TIniFile::ValueExists(const std::string &section, const std::string &ident) const {
  const IniText text = Load(fileName_);
  return FindKey(text, FindSection(text, section), ident, nullptr) != std::string::npos;
}

std::vector<std::string> TIniFile::ReadSections() const {
  const IniText text = Load(fileName_);
  std::vector<std::string> names;
  std::vector<std::string> folded;
  std::string name;
  for (const std::string &line : text.lines) {
    if (!SectionOf(line, name)) continue;
    std::string f = Fold(name);
    bool seen = false;
    for (const std::string &g : folded) seen = seen || g == f;
    if (!seen) {
      folded.push_back(std::move(f));
      names.push_back(name);
    }
  }
  return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string &section) const {
  const IniText text = Load(fileName_);
  const Range r = FindSection(text, section);
  std::vector<std::string> keys;
  if (r.begin == std::string::npos) return keys;
  std::string key, value;
  for (size_t i = r.begin + 1; i < r.end; ++i)
    if (EntryOf(text.lines[i], key, value)) keys.push_back(key);
  return keys;
}

void TIniFile::EraseSection(const std::string &section) {
  IniText text = Load(fileName_);
  bool changed = false;
  for (Range r = FindSection(text, section); r.begin != std::string::npos; r = FindSection(text, section)) {
    text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(r.begin),
                     text.lines.begin() + static_cast<std::ptrdiff_t>(r.end));
    changed = true;
  }
  if (changed) Save(fileName_, text);
}

void TIniFile::DeleteKey(const std::string &section, const std::string &ident) {
  IniText text = Load(fileName_);
  const size_t k = FindKey(text, FindSection(text, section), ident, nullptr);
  if (k == std::string::npos) return;
  text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(k));
  Save(fileName_, text);
}

} // namespace vcl
