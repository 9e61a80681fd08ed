// Numeric text files: appending vectors and matrices, reading them back, the evaluation
// database lookup and the nearest-row search.
#include "oxmat.h"

#include "oxmat_internal.h"

#include "FloatToText.h"
#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void IoError(const std::string &what, const std::string &fileName) {
  const int err = errno;
  std::string msg = what + " \"" + fileName + "\"";
  if (err != 0) msg += ": " + std::string(std::strerror(err));
  throw vcl::EInOutError(msg);
}

// Owns a C stream; closing is checked by Close(), the destructor only releases.
class File {
public:
  File(const std::string &name, const char *mode) : f_(std::fopen(name.c_str(), mode)) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  explicit operator bool() const { return f_ != nullptr; }
  std::FILE *get() const { return f_; }
  bool Close() {
    std::FILE *f = f_;
    f_ = nullptr;
    return std::fclose(f) == 0;
  }

private:
  std::FILE *f_;
};

// Reads a file line by line in large blocks; a line is valid until the next call.
class LineReader {
public:
  LineReader(const std::string &name) : name_(name), file_(name, "rb") {
    if (!file_) IoError("Cannot open the file", name);
    // A block as large as the file, at most 1 MiB, left uninitialised: the engines read small
    // files thousands of times per run.
    size_t size = 1 << 20;
    struct stat st {};
    if (fstat(fileno(file_.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0)
      size = std::clamp<size_t>(static_cast<size_t>(st.st_size) + 1, 4096, size);
    buf_ = std::make_unique_for_overwrite<char[]>(size);
    cap_ = size;
  }

  bool Next(std::string_view &line) {
    carry_.clear();
    bool any = false;
    ended_ = true;
    while (true) {
      if (pos_ == len_ && !Fill()) {
        if (!any) return false;
        // The last line of the file without its line end.
        ended_ = false;
        line = Finish(carry_);
        return true;
      }
      any = true;
      const char *s = buf_.get() + pos_;
      const size_t avail = len_ - pos_;
      const char *nl = static_cast<const char *>(std::memchr(s, '\n', avail));
      if (nl) {
        const size_t n = static_cast<size_t>(nl - s);
        pos_ += n + 1;
        if (carry_.empty()) {
          line = Finish(std::string_view(s, n));
        } else {
          carry_.append(s, n);
          line = Finish(carry_);
        }
        return true;
      }
      carry_.append(s, avail);
      pos_ = len_;
    }
  }

  // True when no byte is left after the lines read so far.
  bool AtEnd() { return pos_ == len_ && !Fill(); }
  // Whether the line Next gave last had its line end (only the last line of a file can lack it).
  bool Ended() const { return ended_; }

private:
  bool Fill() {
    if (eof_) return false;
    errno = 0;
    len_ = std::fread(buf_.get(), 1, cap_, file_.get());
    pos_ = 0;
    if (len_ == 0) {
      if (std::ferror(file_.get())) IoError("Cannot read the file", name_);
      eof_ = true;
      return false;
    }
    return true;
  }

  std::string_view Finish(std::string_view line) {
    if (first_) {
      first_ = false;
      if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

  std::string name_;
  File file_;
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, pos_ = 0, len_ = 0;
  bool eof_ = false, first_ = true, ended_ = true;
  std::string carry_;
};

// The values of the non-empty TAB-separated fields of a line; false when one does not convert.
// With keepBad such a field gives MissingValue instead. A field that converts to a missing value
// (the marker itself, 1e304 or more) is a value: MissingValue.
bool LineValues(std::string_view line, TDataVector &v, bool keepBad) {
  v.clear();
  bool ok = true;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view field = line.substr(start, end - start);
    if (!field.empty()) {
      long double x = 0.0L;
      if (oxmat_internal::ParseNumber(field, x)) {
        v.push_back(SafeValue(static_cast<double>(x)));
      } else {
        ok = false;
        if (!keepBad) return false;
        v.push_back(MissingValue);
      }
    }
    start = end + 1;
  }
  return ok;
}

// Appends the "%25.16f" text of x and a TAB: the run-time library's fixed conversion (18
// significant digits of the value, then 16 decimals), padded to 25 characters.
void AppendValue(std::string &out, double x, char sep) {
  const size_t at = out.size();
  vcl::detail::FloatToText(out, x, vcl::TFloatFormat::ffFixed, 18, 16, sep, "");
  const size_t n = out.size() - at;
  if (n < 25) out.insert(at, 25 - n, ' ');
  out += '\t';
}

void AppendLineText(std::string &out, std::span<const double> v, char sep) {
  for (double x : v) AppendValue(out, x, sep);
  out += "\r\n";
}

// Appends whole lines to a file, creating it when absent. The appends of all processes take turns
// under a lock of the file (flock), and each piece of whole lines is one write, so that lines of
// two writers never mix. A last line without its line end is the cut end of an append that
// failed (a full disk) or was killed half-way: it is cut away before anything is appended, and an
// append that fails takes back what it wrote, so that every line of the file is whole (a lookup
// never takes a cut line for a result).
class Appender {
public:
  explicit Appender(const std::string &name) : name_(name) {
    errno = 0;
    fd_ = ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    // A file this user may only append to: no cut line can be looked for.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ < 0) IoError("Cannot open the file for appending", name);
    // A file system without locks leaves the appends to the system's order.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      whole_ = st.st_size;
      CutUnfinishedLine();
    }
  }
  ~Appender() {
    if (fd_ >= 0) ::close(fd_);
  }
  Appender(const Appender &) = delete;
  Appender &operator=(const Appender &) = delete;

  // Writes text (whole lines) and clears it.
  void Write(std::string &text) {
    if (const int err = vcl::WriteAll(fd_, text); err != 0) {
      // What this write left of its lines goes again.
      if (whole_ >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd_, whole_);
      }
      errno = err;
      IoError("Cannot write to the file", name_);
    }
    if (whole_ >= 0) whole_ += static_cast<off_t>(text.size());
    text.clear();
  }
  void Close() {
    errno = 0;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) IoError("Cannot close the file", name_);
  }

private:
  // Cuts a last line without its line end away (see above).
  void CutUnfinishedLine() {
    if (whole_ <= 0) return;
    char c = 0;
    if (::pread(fd_, &c, 1, whole_ - 1) != 1) {
      // Not readable (opened for appending only): left as it is.
      whole_ = -1;
      return;
    }
    if (c == '\n') return;
    off_t end = whole_ - 1;
    char buf[1 << 16];
    while (end > 0) {
      const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
      const ssize_t got = ::pread(fd_, buf, static_cast<size_t>(end - from), from);
      if (got != end - from) {
        whole_ = -1;
        return;
      }
      const void *nl = ::memrchr(buf, '\n', static_cast<size_t>(got));
      if (nl) {
        end = from + (static_cast<const char *>(nl) - buf) + 1;
        break;
      }
      end = from;
    }
    if (::ftruncate(fd_, end) == 0) whole_ = end;
    else whole_ = -1;
  }

  std::string name_;
  int fd_ = -1;
  off_t whole_ = -1; // the size of the whole lines of the file (-1: not known)
};

} // namespace

std::string FormatFileValue(double x) {
  std::string s;
  AppendValue(s, x, vcl::DecimalSeparator());
  s.pop_back();
  return s;
}

void AppendVectorToFile(const TDataVector &v, const std::string &fileName) {
  if (fileName.empty()) return;
  std::string text;
  AppendLineText(text, v, vcl::DecimalSeparator());
  Appender a(fileName);
  a.Write(text);
  a.Close();
}

void AppendVectorRangeToFile(const TDataVector &v, const std::string &fileName, int first, int last) {
  if (fileName.empty()) return;
  const long long lo = std::max(0, first);
  const long long hi = std::min<long long>(last, static_cast<long long>(v.size()) - 1);
  std::string text;
  if (lo <= hi) {
    AppendLineText(text, std::span<const double>(v.data() + lo, static_cast<size_t>(hi - lo + 1)), vcl::DecimalSeparator());
  } else {
    text = "\r\n";
  }
  Appender a(fileName);
  a.Write(text);
  a.Close();
}

void AppendMatrixToFile(const TDataMatrix &m, const std::string &fileName) {
  if (fileName.empty()) return;
  const char sep = vcl::DecimalSeparator();
  Appender a(fileName);
  std::string text;
  for (const TDataVector &row : m) {
    AppendLineText(text, row, sep);
    if (text.size() >= (1u << 20)) a.Write(text);
  }
  a.Write(text);
  a.Close();
}

void ReadNumericLines(const std::string &fileName, int fromLine, int toLine, int &status, TDataMatrix &m) {
  m.clear();
  LineReader reader(fileName);
  const bool window = fromLine >= 0 && toLine >= 0;
  status = 1;
  std::string_view line;
  TDataVector values;
  for (long long lineNo = 0; (!window || lineNo < toLine) && reader.Next(line); ++lineNo) {
    if (window && lineNo < fromLine) continue;
    if (LineValues(line, values, false)) {
      m.push_back(values);
      status = 0;
    } else {
      status = -1;
    }
  }
}

bool TableFitsText(long long cols, long long rows, size_t units) {
  constexpr long long kAlwaysAllowed = 1000000;
  if (cols < 0 || rows < 0) return false;
  if (cols > (1LL << 30) || rows > (1LL << 30)) return false;
  const long long cells = cols * rows;
  return cells <= std::max<long long>(kAlwaysAllowed, 4 * static_cast<long long>(std::min<size_t>(units, 1ULL << 40)));
}

bool ReadMatrixText(const std::string &fileName, TDataMatrix &m, std::string &message) {
  m.clear();
  message.clear();
  std::string bytes;
  {
    File f(fileName, "rb");
    bool ok = static_cast<bool>(f);
    if (ok) {
      // One read of the whole file when its size is known, then whatever follows.
      std::error_code ec;
      const auto size = std::filesystem::file_size(fileName, ec);
      if (!ec && size > 0) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
      }
      char buf[1 << 16];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
      ok = !std::ferror(f.get());
    }
    if (!ok) {
      message = "Грешка при четене на " + fileName;
      return false;
    }
  }
  std::string_view text(bytes);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.empty()) return true;
  const char sep = lines.back().find('\t') != std::string_view::npos ? '\t' : ' ';
  const size_t cols = static_cast<size_t>(std::count(lines.back().begin(), lines.back().end(), sep)) + 1;
  if (!TableFitsText(static_cast<long long>(cols), static_cast<long long>(lines.size()), bytes.size())) {
    message = "Грешка при четене на " + fileName + "\nпоследният ред има " + std::to_string(cols) +
              " полета, а файлът не може да запълни толкова колони във всичките си " + std::to_string(lines.size()) +
              " реда";
    return false;
  }
  m.assign(lines.size(), TDataVector(cols, MissingValue));
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    size_t pos = 0;
    for (size_t j = 0; j < cols && pos <= line.size(); ++j) {
      size_t end = line.find(sep, pos);
      if (end == std::string_view::npos) end = line.size();
      const double x = static_cast<double>(StrToFloatAny(line.substr(pos, end - pos)));
      m[i][j] = IsMissing(x) ? MissingValue : x;
      pos = end + 1;
    }
  }
  return true;
}

void LookupCachedResult(const std::string &fileName, const TDataVector &point, double &elapsed, int &status,
                        TDataVector &result) {
  if (fileName.empty()) return;
  const auto t0 = std::chrono::steady_clock::now();
  status = 0;
  result.clear();
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    status = -1;
    return;
  }
  const size_t m = point.empty() ? 0 : point.size() - 1;
  LineReader reader(fileName);
  std::string_view line;
  TDataVector values, candidate(m + 1, 0.0);
  bool found = false;
  while (!found && reader.Next(line)) {
    // A line with a field that does not convert is skipped; the lookup goes on.
    // So is a line of coordinates without results (an evaluation cut short while being logged),
    // and a last line without its line end: the cut end of an append that failed, or one being
    // written now (only whole lines count).
    if (!reader.Ended() || !LineValues(line, values, false) || values.size() <= m) continue;
    std::copy(values.begin(), values.begin() + static_cast<ptrdiff_t>(m), candidate.begin() + 1);
    if (!SamePoint(candidate, point)) continue;
    result.assign(values.begin() + static_cast<ptrdiff_t>(m), values.end());
    if (std::any_of(result.begin(), result.end(), [](double x) { return IsMissing(x); }))
      result.clear();
    else
      found = true;
  }
  status = found ? 0 : 1;
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - t0;
  elapsed = taken.count() / 86400.0;
}

void FindNearestRowInFile(const std::string &fileName, int fromLine, int toLine, const TDataVector &target,
                          const TDataVector &cols, double scaleX, double scaleY, TDataVector &row, int &atEof) {
  row.clear();
  if (target.size() < 2 || cols.size() < 2)
    throw std::out_of_range("FindNearestRowInFile: the target and the column numbers need two elements each");
  const double cx = std::round(cols[0]), cy = std::round(cols[1]);
  if (!(cx >= 0 && cy >= 0 && cx < 2147483647.0 && cy < 2147483647.0))
    throw std::out_of_range("FindNearestRowInFile: column numbers " + vcl::FloatToStr(cols[0]) + ", " +
                            vcl::FloatToStr(cols[1]) + " are not valid 0-based columns");
  const size_t jx = static_cast<size_t>(cx), jy = static_cast<size_t>(cy);
  const bool window = fromLine >= 0 && toLine >= 0;
  LineReader reader(fileName);
  std::string_view line;
  TDataVector values;
  double best = 1e34;
  long long lineNo = 0;
  for (; (!window || lineNo < toLine) && reader.Next(line); ++lineNo) {
    if (window && lineNo < fromLine) continue;
    LineValues(line, values, true);
    if (values.size() <= std::max(jx, jy)) continue;
    const double a = values[jx], b = values[jy];
    if (IsMissing(a) || IsMissing(b)) continue;
    const double dx = (a - target[0]) / scaleX, dy = (b - target[1]) / scaleY;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < best) {
      best = d;
      row = values;
    }
  }
  atEof = reader.AtEnd() ? 1 : 0;
}
