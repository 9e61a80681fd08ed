#include "outil.h"

#include "reportfigures.h"

#include "Cp1251.h"
#include "FileHandle.h"

#include "Registry.h"
#include "SafePath.h"
#include "Shell.h"
#include "SysUtils.h"
#include "TempFiles.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool StartsWithBom(std::string_view bytes) { return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom; }

// Text of the system's own files: code page 1251, or UTF-8 after a byte-order mark. Only the
// ASCII range is converted here, which covers the registration script and the log's fixed texts.
std::string FileBytesToText(std::string_view bytes) { return vcl::FileBytesToUtf8(bytes); }
std::string TextToFileBytes(std::string_view text, bool utf8File) {
  return utf8File ? std::string(text) : vcl::Utf8ToCp1251(text);
}

bool ReadWholeFile(const std::string &path, std::string &bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  bytes = s.str();
  return true;
}

// Lines as a text-file reader gives them: ended by LF or CR LF (the last one may lack its end),
// with NUL characters removed.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string line;
    line.reserve(end - pos);
    for (char c : text.substr(pos, end - pos))
      if (c != '\0') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// Delphi's Copy: count characters from the 1-based index, clipped to the text.
std::string Copy(const std::string &s, long long index, long long count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<long long>(s.size())) return "";
  return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

// Delphi's Pos: 1-based position of the first occurrence, 0 when none.
long long Pos(std::string_view what, const std::string &s) {
  if (what.empty()) return 0;
  const size_t p = s.find(what);
  return p == std::string::npos ? 0 : static_cast<long long>(p) + 1;
}

std::string DropLast(std::string s) {
  if (!s.empty()) s.pop_back();
  return s;
}

// Built by appending the pieces (one pass, no moving of the tail at each occurrence).
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  size_t pos = s.find(from);
  if (pos == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  size_t done = 0;
  for (; pos != std::string::npos; pos = s.find(from, done)) {
    out.append(s, done, pos - done);
    out.append(to);
    done = pos + from.size();
  }
  out.append(s, done, std::string::npos);
  return out;
}

// Removes the blanks of a script line that lie outside double quotes; inside quotes a backslash
// escapes the next character, so "\"" does not end the quoted text.
std::string RemoveBlanksOutsideQuotes(const std::string &line) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\\' && i + 1 < line.size()) {
      out += c;
      out += line[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    out += c;
  }
  return out;
}

std::string DelphiTrim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool FileExists(const std::string &path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

} // namespace

// ---- Registration script ---------------------------------------------------------------------

void CopyFileReplacingMarked(const std::string &source, const std::string &dest, const std::string &startMarker,
                             const std::string &endMarker, const std::string &value) {
  std::string bytes;
  if (!ReadWholeFile(source, bytes)) throw vcl::EInOutError("Cannot open file \"" + source + "\"");
  const bool utf8 = StartsWithBom(bytes);
  const std::string insert = TextToFileBytes(value, utf8);
  const std::vector<std::string> lines = SplitLines(bytes);

  std::string out;
  out.reserve(bytes.size() + 64);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    const size_t start = startMarker.empty() ? std::string::npos : line.find(startMarker);
    if (start != std::string::npos) {
      const size_t end = endMarker.empty() ? std::string::npos : line.find(endMarker, start + startMarker.size());
      if (end == std::string::npos)
        throw vcl::EInOutError("Line " + std::to_string(n + 1) + " of \"" + source + "\" holds \"" + startMarker +
                               "\" without \"" + endMarker + "\"");
      line.replace(start, end + endMarker.size() - start, insert);
    }
    out += line;
    out += '\n';
  }

  std::string reason;
  if (!vcl::ReplaceFile(dest, out, false, reason)) throw vcl::EInOutError("Cannot write file \"" + dest + "\": " + reason);
}

void ImportRegistryScript(const std::string &scriptFile, TStringsVector &log) {
  std::string bytes;
  if (!ReadWholeFile(scriptFile, bytes)) {
    log.push_back("Error opening " + scriptFile);
    return;
  }
  reg::HKEY root = 0;
  std::string rootName;
  std::string path;
  for (const std::string &raw : SplitLines(FileBytesToText(bytes))) {
    const std::string s = RemoveBlanksOutsideQuotes(raw);
    if (s.empty()) continue;
    std::string name;
    std::string value;
    if (s[0] == '[') {
      const long long slash = Pos("\\", s);
      if (slash == 0) {
        // "[ROOT]": the root itself.
        rootName = s.back() == ']' ? Copy(s, 2, static_cast<long long>(s.size()) - 2) : Copy(s, 2, 1LL << 40);
        path.clear();
      } else {
        rootName = Copy(s, 2, slash - 2);
        path = Copy(s, slash + 1, 1LL << 40);
        if (!path.empty() && path.back() == ']') path.pop_back();
      }
      if (const reg::HKEY named = reg::RootKeyByName(rootName)) root = named;
      continue;
    }
    if (s[0] == '"') {
      const long long eq = Pos("=", s);
      name = Copy(s, 2, eq - 3);
      value = DropLast(Copy(s, eq + 2, 1LL << 40));
    } else if (s[0] == '@') {
      const long long quote = Pos("\"", s);
      value = DropLast(Copy(s, quote + 1, 1LL << 40));
    } else {
      continue;
    }
    value = ReplaceAll(value, "\\\\", "\\");

    reg::TRegistry registry;
    registry.SetRootKey(root);
    if (registry.OpenKey(path, true)) {
      registry.WriteString(name, value);
      log.push_back("OK: " + rootName + "\\<>" + path + "<><<:" + name + ":>>=" + value);
    } else {
      log.push_back("Error writting to " + rootName + "\\" + path + ":" + name + "=" + value);
    }
    registry.CloseKey();
  }
}

// ---- Log and files ---------------------------------------------------------------------------

bool AppendLine(const std::string &fileName, const std::string &line) {
  try {
    if (fileName.empty()) return false;
    // Append mode never truncates: the file is opened O_APPEND | O_CREAT, reached without
    // following another user's link, and only a regular file is written (never a FIFO).
    std::string reason;
    vcl::TFileHandle file(vcl::OpenForWrite(fileName, O_RDWR | O_APPEND | O_CREAT, 0666, reason));
    if (!file.ok() && errno == EACCES) file = vcl::TFileHandle(vcl::OpenForWrite(fileName, O_WRONLY | O_APPEND | O_CREAT, 0666, reason));
    if (!file.ok()) return false;
    char head[3] = {};
    const bool utf8 = ::pread(file.fd(), head, 3, 0) == 3 && std::string_view(head, 3) == kUtf8Bom;
    return vcl::WriteAll(file.fd(), TextToFileBytes(line, utf8) + "\n") == 0;
  } catch (...) {
    return false;
  }
}

bool FileCanBeOpened(const std::string &fileName) {
  std::error_code ec;
  if (fileName.empty() || std::filesystem::is_directory(fileName, ec)) return false;
  // The name as its bytes (one that is not UTF-8 too); a FIFO is not waited on.
  const vcl::TFileHandle file(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return file.ok();
}

std::string GetMyDocumentsDir() { return sys::GetMyDocumentsDir(); }

std::string FindFileInDirList(const std::string &dirList, const std::string &fileName) {
  if (FileExists(fileName)) return fileName;
  return FindFileInFolderList(dirList, fileName);
}

std::string FindFileInFolderList(const std::string &dirList, const std::string &fileName) {
  std::string list = DelphiTrim(dirList);
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t semi = list.find(';', pos);
    if (semi == std::string::npos) semi = list.size();
    std::string item = DelphiTrim(std::string_view(list).substr(pos, semi - pos));
    if (item.empty()) break;
    item = ReplaceAll(item, "\\", "/");
    const std::string candidate = item + "/" + fileName;
    if (FileExists(candidate)) return candidate;
    pos = semi + 1;
  }
  return fileName;
}

std::string TrimTrailingBackslash(const std::string &path) {
  std::string s = DelphiTrim(path);
  if (s.size() > 1 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  else if (s == "\\") s.clear();
  return s;
}

bool OpenUrl(const std::string &target) { return sys::OpenUrl(target); }

// ---- Strings and objects ---------------------------------------------------------------------

std::string StringsToSemicolonList(const TStringsVector &items) {
  std::string out;
  for (const std::string &s : items) {
    out += s;
    out += "; ";
  }
  return out;
}

TStringsVector SemicolonListToStrings(const std::string &text) {
  TStringsVector items;
  std::string item;
  for (char c : text) {
    if (c == ';') {
      items.push_back(item);
      item.clear();
    } else if (c != ' ') {
      item += c;
    }
  }
  return items;
}

std::string CutAtDelimiter(std::string &text, const std::string &delimiter, bool remove) {
  const size_t p = delimiter.empty() ? std::string::npos : text.find(delimiter);
  if (p == std::string::npos) {
    std::string head = text;
    if (remove) text.clear();
    return head;
  }
  std::string head = text.substr(0, p);
  if (remove) text.erase(0, p + delimiter.size());
  return head;
}

std::string PadString(const std::string &text, int width, bool left) {
  long long chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars >= width) return text;
  const std::string pad(static_cast<size_t>(width - chars), ' ');
  return left ? pad + text : text + pad;
}

// ---- Numbers ---------------------------------------------------------------------------------

double FloorValue(double x) {
  if (IsMissing(x)) return MissingValue;
  // nearbyint rounds half to even in the default rounding mode; above 2^52 every double is
  // already whole, so no integer type is involved and nothing can overflow.
  return std::nearbyint(x - 0.49999999999);
}

void NiceScale(double &minimum, double &maximum, double &firstTick, double &step) {
  firstTick = MissingValue;
  step = MissingValue;
  if (IsMissing(minimum) || IsMissing(maximum)) return;
  const double d = maximum - minimum;
  if (!std::isfinite(d) || IsMissing(d)) return;

  // The decimal exponent of d as 15 significant digits write it (9.9999999999999991 reads 1E+1).
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", d);
  const char *e = std::strchr(buf, 'e');
  const int exponent = e ? std::atoi(e + 1) : 0;
  const double p = std::pow(10.0, exponent);
  if (!(p > 0) || !std::isfinite(p)) return;
  const double b = d / p;

  double factor = 2;
  if (b <= 2) factor = 0.25;
  else if (b <= 3) factor = 0.5;
  else if (b <= 4) factor = 0.75;
  else if (b <= 5) factor = 1;
  else if (b <= 6) factor = 1.25;
  else if (b <= 7) factor = 1.5;
  else if (b <= 8) factor = 1.75;
  const double s = p * factor;
  if (!(s > 0) || !std::isfinite(s)) return;

  // Tick indices as FloorValue computes them, without its missing-value rule: an index may be
  // any whole number, the tick values themselves are checked.
  const double first = std::nearbyint(minimum / s + 0.5 - 0.49999999999) * s;
  const double top = std::nearbyint(maximum / s + 0.5 - 0.49999999999) * s;
  if (!std::isfinite(first) || !std::isfinite(top) || top >= OverflowValue) return;

  step = s;
  firstTick = first;
  if (top > maximum) maximum = top;
  if (first < minimum) minimum = first;
}

namespace {

// Makes a new file of this process in folder (see MakeTempFileName) and keeps its descriptor.
vcl::TFileHandle CreateTempFile(const std::string &folder, std::string &name) {
  const std::string stem = (folder.empty() ? std::string() : folder + "/") + "o" +
                           QDateTime::currentDateTime().toString("ddMMyyhhmmss").toStdString() + "-";
  // The tag makes the name this process's own (its id and a random part); the file is made
  // new (never one that is there, never through a link), so that no other program and no other
  // window of this one writes or removes it while it is in use.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem + vcl::UniqueTag() + ".tmp";
    std::string reason;
    vcl::TFileHandle file(vcl::OpenForWrite(name, O_WRONLY | O_CREAT | O_EXCL, 0666, reason));
    if (file.ok() || errno != EEXIST) return file;
  }
  return vcl::TFileHandle();
}

}  // namespace

std::string MakeTempFileName(const std::string &folder) {
  std::string name;
  CreateTempFile(folder, name);
  return name;
}

bool MakeTempFileWith(const std::string &folder, std::string_view text, std::string &name) {
  vcl::TFileHandle file = CreateTempFile(folder, name);
  if (!file.ok()) return false;
  if (vcl::WriteAll(file.fd(), text) != 0 || ::close(file.release()) != 0) {
    // A full disk: the half-written file goes at once.
    ::unlink(name.c_str());
    return false;
  }
  return true;
}

std::string LeftOutNotice(const std::string &column, long long belowBlank, long long texts) {
  if (belowBlank <= 0 && texts <= 0) return {};
  std::string parts;
  if (belowBlank > 0)
    parts = std::to_string(belowBlank) + " под първата празна клетка (анализът чете данните до нея)";
  if (texts > 0) parts += (parts.empty() ? "" : "; ") + std::to_string(texts) + ", които не са числа";
  return "*** Пропуснати клетки от колона \"" + column + "\": " + parts + ".";
}

std::string LeftOutRowsNotice(const std::string &column, long long rows, long long belowBlank) {
  if (rows <= 0 && belowBlank <= 0) return {};
  std::string parts;
  if (rows > 0) parts = std::to_string(rows) + " реда с празна клетка или текст, който не е число";
  if (belowBlank > 0)
    parts += (parts.empty() ? "" : "; ") + std::to_string(belowBlank) + " клетки на " + column +
             " под първата празна клетка (анализът чете данните до нея)";
  return "*** Пропуснати: " + parts + ".";
}

std::string &AppendColumn(std::string &row, std::string_view field) {
  if (!row.empty() && !field.empty() && row.back() != ' ' && field.front() != ' ') row += ' ';
  row += field;
  return row;
}

std::string JoinColumns(std::initializer_list<std::string> fields) {
  std::string row;
  for (const std::string &f : fields) AppendColumn(row, f);
  return row;
}

namespace {

// Powers of ten: exact doubles up to 1e22.
constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// 10^k as a whole number, k <= 19 (the double is exact there).
constexpr uint64_t TenWhole(int k) { return static_cast<uint64_t>(kTen[k]); }

// s >= 0 (a product |v| * 10^k, within 2^-53 of its value) rounded to a whole number, half away
// from zero; false where s lies so near a midpoint that the product's rounding could decide it,
// and from 2^53 on: the formatter's own digits decide those.
bool RoundScaled(double s, uint64_t &n) {
  if (!(s < 9e15)) return false;
  const double whole = std::floor(s), frac = s - whole;
  if (std::fabs(frac - 0.5) <= s * 4e-16) return false;
  n = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  return true;
}

// Writes the decimal digits of n, at least minDigits of them (leading zeros), so that they end
// just before end; returns where they begin.
char *PutDigitsBefore(char *end, uint64_t n, int minDigits) {
  // Two digits a step.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char *p = end;
  while (n >= 10) {
    const uint64_t pair = n % 100;
    n /= 100;
    *--p = kPairs[2 * pair + 1];
    *--p = kPairs[2 * pair];
  }
  if (n > 0 || p == end) *--p = static_cast<char>('0' + n);
  while (end - p < minDigits) *--p = '0';
  return p;
}

// A field's text, built backwards in a buffer.
struct TFieldText {
  char buf[48];
  char *begin = buf + sizeof buf, *const end = buf + sizeof buf;
  int Size() const { return static_cast<int>(end - begin); }
};

// "%.<decimals>f" of v as vcl::Format writes it, for |v| < 1e15 and decimals 0..9: the digits
// of n = |v| 10^decimals rounded (RoundScaled); false for other values and near a midpoint.
bool QuickFixedText(double v, int decimals, char sep, TFieldText &t, uint64_t &n) {
  if (!(std::fabs(v) < 1e15) || decimals < 0 || decimals > 9) return false;
  if (!RoundScaled(std::fabs(v) * kTen[decimals], n)) return false;
  char *p = t.end;
  if (decimals > 0) {
    p = PutDigitsBefore(p, n % TenWhole(decimals), decimals);
    *--p = sep;
  }
  p = PutDigitsBefore(p, n / TenWhole(decimals), 1);
  if (v < 0 && n > 0) *--p = '-';  // a value that rounds to 0 has no sign
  t.begin = p;
  return true;
}

// "%.<precision>g" of v as vcl::Format writes it for 1e-4 <= |v| < 1 (fixed notation, "0,0…",
// the trailing zeros of its digits dropped), precision 1..15, e = floor(log10 |v|) as far as
// it is known (one off is mended); false for other values and near a midpoint.
bool QuickSmallGeneralText(double v, int precision, int e, char sep, TFieldText &t) {
  const double a = std::fabs(v);
  if (!(a >= 1e-4 && a < 1) || precision < 1 || precision > 15 || e < -5 || e > -1) return false;
  double s = a * kTen[precision - 1 - e];
  if (s < kTen[precision - 1]) {
    --e;
    s *= 10;
  } else if (s >= kTen[precision]) {
    ++e;
    s /= 10;
  }
  uint64_t n = 0;
  if (!RoundScaled(s, n)) return false;
  if (n >= static_cast<uint64_t>(kTen[precision])) {
    n /= 10;
    ++e;
  }
  if (e < -4 || e > -1) return false;  // general notation below 1e-4, a whole digit from 1 on
  while (n % 10 == 0) n /= 10;
  char *p = PutDigitsBefore(t.end, n, 1);
  for (int k = -e - 1; k > 0; --k) *--p = '0';
  *--p = sep;
  *--p = '0';
  if (v < 0) *--p = '-';
  t.begin = p;
  return true;
}

} // namespace

void AppendFixedFigure(std::string &row, double v, int width, int decimals) {
  const auto place = [&row, width](const char *text, int size) {
    if (size < width) row.append(static_cast<size_t>(width - size), ' ');
    row.append(text, static_cast<size_t>(size));
  };
  const char sep = vcl::DecimalSeparator();
  // The common field, without the general formatter: its fixed text, or for a small value that
  // the fixed text does not give to four significant digits its general text.
  TFieldText fixed;
  uint64_t n = 0;
  if (QuickFixedText(v, decimals, sep, fixed, n) && fixed.Size() <= width) {
    const double a = std::fabs(v);
    // From 10^(3 - decimals) on the fixed text keeps four significant digits.
    if (a == 0 || a >= kTen[3] / kTen[decimals]) return place(fixed.begin, fixed.Size());
    // a < 10^(3 - decimals): e = floor(log10 a), found in the table.
    const auto power = [](int k) { return k >= 0 ? kTen[k] : 1 / kTen[-k]; };
    int e = 2 - decimals;
    while (e > -19 && a < power(e)) --e;
    if (e > -19 && 3 - e <= 22) {
      // As KeepsFourSignificantDigits: the fixed text within half a unit of the fourth digit.
      // Clearly within or clearly beyond; the edge is left to the formatter's own check.
      const double off = std::fabs(static_cast<double>(n) / kTen[decimals] - a);
      const double half = 0.5 / kTen[3 - e];
      if (off <= half * (1 - 1e-6)) return place(fixed.begin, fixed.Size());
      TFieldText general;
      if (off >= half * (1 + 1e-6) && QuickSmallGeneralText(v, std::max(4, decimals), e, sep, general))
        return place(general.begin, general.Size());
    }
  }
  // Every other value as the pattern's fallback writes it.
  const std::string text = vcl::FloatToStrF(v, vcl::TFloatFormat::ffFixed, 18, decimals);
  if (static_cast<int>(text.size()) > width) {
    row += WidthFigure(v, width, decimals);
    return;
  }
  const std::string shown = KeepsFourSignificantDigits(text, v)
                                ? text  // "%<width>.<max(4, decimals)>g" otherwise
                                : vcl::FloatToStrF(v, vcl::TFloatFormat::ffGeneral, std::max(4, decimals), 3);
  place(shown.data(), static_cast<int>(shown.size()));
}

std::string FormatWithFallback(std::string_view format, std::span<const vcl::FormatArg> values) {
  std::string fmt(format);
  for (char &c : fmt)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string out;
  std::size_t next = 0;  // next value
  std::size_t pos = 0;
  bool first = true;
  while (pos <= fmt.size()) {
    const std::size_t pct = fmt.find('%', pos);
    const std::size_t end = pct == std::string::npos ? fmt.size() : pct;
    std::string piece = fmt.substr(pos, end - pos);
    const bool isItem = !first;
    first = false;
    pos = end + 1;
    if (!piece.empty()) {
      if (!isItem) {
        out += piece;
      } else {
        // The item specification runs up to its conversion letter; the rest is literal text.
        std::size_t conv = piece.find_first_of("dueifgnmsxp");
        std::string spec = conv == std::string::npos ? piece : piece.substr(0, conv + 1);
        const std::string tail = conv == std::string::npos ? std::string() : piece.substr(conv + 1);
        if (next >= values.size()) throw vcl::EConvertError("No argument for format '%" + piece + "'");
        const vcl::FormatArg &value = values[next++];
        std::string field;  // the item's text where the fallback wrote it
        if (spec.find('f') != std::string::npos) {
          const std::size_t cut = spec.find('.') != std::string::npos ? spec.find('.') : spec.find('f');
          const double width = StrToFloatAny(spec.substr(0, cut));
          const std::size_t dot = spec.find('.');
          const int decimals = dot == std::string::npos ? 6 : std::atoi(spec.c_str() + dot + 1);
          std::string text = vcl::FormatList("%" + spec, std::span<const vcl::FormatArg>(&value, 1));
          std::string compact;
          for (char c : text)
            if (c != ' ') compact += c;
          const bool tooWide = !IsMissing(width) && static_cast<double>(compact.size()) > width;
          const bool isFloat = value.kind() == vcl::FormatArg::Kind::Float;
          if (tooWide && isFloat && width > 0) {
            // Wider than its field: the text within the width that keeps the most of the value.
            field = WidthFigure(static_cast<double>(value.floating()), static_cast<int>(width), decimals);
          } else if (tooWide) {
            std::replace(spec.begin(), spec.end(), 'f', 'g');
          } else if (isFloat && !KeepsFourSignificantDigits(text, static_cast<double>(value.floating()))) {
            // Below the item's resolution: its width, max(4, decimals) significant digits.
            spec = spec.substr(0, cut) + "." + std::to_string(std::max(4, decimals)) + "g";
          }
        }
        out += field.empty() ? vcl::FormatList("%" + spec, std::span<const vcl::FormatArg>(&value, 1)) : field;
        out += tail;
      }
    }
    if (pct == std::string::npos) break;
  }
  return out;
}
