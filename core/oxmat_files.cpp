// Numeric text files: appending vectors and matrices, reading them back, the evaluation
// database lookup and the nearest-row search.
#include "oxmat.h"

#include "oxmat_internal.h"

#include "FileHandle.h"
#include "FloatToText.h"
#include "SysUtils.h"
#include "SafePath.h"
#include "TempFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <pthread.h>

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void oxmat_internal::IoError(const std::string &what, const std::string &fileName) {
  const int err = errno;
  std::string msg = what + " \"" + fileName + "\"";
  if (err != 0) msg += ": " + vcl::SystemErrorReason(err);
  throw vcl::EInOutError(msg);
}

namespace {

using oxmat_internal::IoError;

std::atomic<int> lockWaitMs{10000};

// Reads a file line by line in large blocks; a line is valid until the next call.
class LineReader {
public:
  explicit LineReader(const std::string &name) : name_(name) {
    errno = 0;
    fd_ = vcl::TFileHandle(oxmat_internal::OpenNumericFile(name, O_RDONLY));
    if (!fd_.ok()) IoError("Не може да бъде отворен файлът", name);
    // A block as large as the file, at most 1 MiB, left uninitialised: the engines read small
    // files thousands of times per run.
    size_t size = 1 << 20;
    struct stat st {};
    if (fstat(fd_.fd(), &st) == 0 && st.st_size >= 0)
      size = std::clamp<size_t>(static_cast<size_t>(st.st_size) + 1, 4096, size);
    buf_ = std::make_unique_for_overwrite<char[]>(size);
    cap_ = size;
  }

  // The next line; a line longer than kLongestNumericLine is not kept: it is given empty, with
  // TooLong() set.
  bool Next(std::string_view &line) {
    carry_.clear();
    bool any = false;
    ended_ = true;
    tooLong_ = false;
    while (true) {
      if (pos_ == len_ && !Fill()) {
        if (!any) return false;
        // The last line of the file without its line end.
        ended_ = false;
        line = tooLong_ ? std::string_view() : Finish(carry_);
        return true;
      }
      any = true;
      const char *s = buf_.get() + pos_;
      const size_t avail = len_ - pos_;
      const char *nl = static_cast<const char *>(std::memchr(s, '\n', avail));
      const size_t n = nl ? static_cast<size_t>(nl - s) : avail;
      if (!tooLong_ && carry_.size() + n > kLongestNumericLine) {
        tooLong_ = true;
        std::string().swap(carry_);
      }
      if (nl) {
        pos_ += n + 1;
        if (tooLong_) {
          first_ = false;
          line = std::string_view();
        } else if (carry_.empty()) {
          line = Finish(std::string_view(s, n));
        } else {
          carry_.append(s, n);
          line = Finish(carry_);
        }
        return true;
      }
      if (!tooLong_) carry_.append(s, avail);
      pos_ = len_;
    }
  }

  // Whether the line Next gave last was beyond the bound (and given empty).
  bool TooLong() const { return tooLong_; }

  // True when no byte is left after the lines read so far.
  bool AtEnd() { return pos_ == len_ && !Fill(); }
  // Whether the line Next gave last had its line end (only the last line of a file can lack it).
  bool Ended() const { return ended_; }

private:
  bool Fill() {
    if (eof_) return false;
    ssize_t got;
    do {
      errno = 0;
      got = ::read(fd_.fd(), buf_.get(), cap_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) IoError("Не може да бъде прочетен файлът", name_);
    len_ = static_cast<size_t>(got);
    pos_ = 0;
    if (len_ == 0) {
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
  vcl::TFileHandle fd_;
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, pos_ = 0, len_ = 0;
  bool eof_ = false, first_ = true, ended_ = true, tooLong_ = false;
  std::string carry_;
};

using oxmat_internal::AppendLineText;
using oxmat_internal::LineValues;

// Whether text reads back (as the readers convert a field) as exactly x.
bool ReadsBackAs(std::string_view text, double x) {
  long double v = 0.0L;
  return oxmat_internal::ParseFileField(text, v) && static_cast<double>(v) == x;
}

// Appends the field of x and a TAB: the "%25.16f" text (the run-time library's fixed conversion,
// 18 significant digits of the value, then 16 decimals, padded to 25 characters) when it reads
// back as x, else the shortest exponent form "d.ddd...E-xx" that reads back as x, padded to 25
// characters (values below about 0.01, whose 16 decimals keep too few digits, and the few of
// other sizes whose 16 decimals or 18 digits do not tell them from their neighbours).
void AppendValue(std::string &out, double x, char sep) {
  const size_t at = out.size();
  vcl::detail::FloatToText(out, x, vcl::TFloatFormat::ffFixed, 18, 16, sep, "");
  if (std::isfinite(x) && !ReadsBackAs(std::string_view(out).substr(at), x)) {
    // The shortest correctly rounded digits first (std::to_chars), then more: the conversion
    // rounds twice (to 18 digits, then to fewer) and the reader through extended precision.
    char digits[64];
    const auto made = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific);
    const std::string_view mantissa(digits, static_cast<size_t>(std::find(digits, made.ptr, 'e') - digits));
    // (At least two digits: "1.0E-20", not "1.E-20".)
    int precision = std::max<int>(2, static_cast<int>(std::count_if(mantissa.begin(), mantissa.end(), [](char c) { return c >= '0' && c <= '9'; })));
    for (;; ++precision) {
      out.resize(at);
      vcl::detail::FloatToText(out, x, vcl::TFloatFormat::ffExponent, precision, 0, sep, "");
      if (precision >= vcl::detail::kMaxPrecision || ReadsBackAs(std::string_view(out).substr(at), x)) break;
    }
  }
  const size_t n = out.size() - at;
  if (n < 25) out.insert(at, 25 - n, ' ');
  out += '\t';
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// How much of v (a field without its padding blanks) has the shape of an exponent form the
// writers give: an optional '-', a digit, optionally '.' or ',' and digits, 'E', and the exponent:
// a sign and one to three digits (the exponent form of the values whose fixed text does not read
// back, "1.0E-20"), or four digits without a sign (the fixed conversion's own form from 10^18 up,
// "1E0020", "-1.00000000000000009E0025"). Returns 2 when v is such a text whole, 1 when it is the
// start of one (or empty), 0 otherwise.
int ExponentShape(std::string_view v) {
  size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  if (i == v.size()) return 1;
  if (!IsDigit(v[i])) return 0;
  ++i;
  if (i < v.size() && (v[i] == '.' || v[i] == ',')) {
    ++i;
    while (i < v.size() && IsDigit(v[i])) ++i;
  }
  if (i == v.size()) return 1;
  if (v[i++] != 'E') return 0;
  const bool signed_ = i < v.size() && (v[i] == '-' || v[i] == '+');
  if (signed_) ++i;
  size_t digits = 0;
  for (; i < v.size(); ++i, ++digits)
    if (!IsDigit(v[i])) return 0;
  if (signed_) return digits == 0 ? 1 : digits <= 3 ? 2 : 0;
  return digits < 4 ? 1 : digits == 4 ? 2 : 0;
}

// The length of every exponent field: padded with blanks to 25 characters (only a negative value
// with 18 digits fills all 25).
constexpr size_t kFieldWidth = 25;

// Whether f is a whole field of the writers: "%25.16f" of a number (blanks only to pad it to 25
// characters, digits, the point, 16 decimals), an exponent form of 25 characters, or the text of
// a value that is no number.
bool IsWrittenField(std::string_view f) {
  if (f.size() < kFieldWidth) return false;
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i > 0 && f.size() != kFieldWidth) return false;
  std::string_view v = f.substr(i);
  if (v == "NAN" || v == "INF" || v == "-INF") return true;
  if (f.size() == kFieldWidth && ExponentShape(v) == 2) return true;
  if (!v.empty() && v[0] == '-') v.remove_prefix(1);
  const size_t point = v.find_first_of(".,");
  if (point == 0 || point == std::string_view::npos || v.size() - point - 1 != 16) return false;
  for (size_t k = 0; k < v.size(); ++k)
    if (k != point && !IsDigit(v[k])) return false;
  return true;
}

// Whether p is the start of such a field.
bool IsWrittenFieldStart(std::string_view p) {
  size_t blanks = 0;
  while (blanks < p.size() && p[blanks] == ' ') ++blanks;
  if (blanks >= kFieldWidth) return false;
  std::string_view v = p.substr(blanks);
  // With blanks the field is 25 characters long: the text after them is 25 - blanks long.
  const int length = static_cast<int>(kFieldWidth - blanks);
  if (blanks > 0 && static_cast<int>(v.size()) > length) return false;
  for (const std::string_view word : {"NAN", "INF", "-INF"})
    if (word.substr(0, v.size()) == v && (blanks == 0 || length == static_cast<int>(word.size()))) return true;
  // An exponent form: padded, or 25 characters of a negative value without blanks.
  if (ExponentShape(v) != 0 && (blanks > 0 || (!v.empty() && v[0] == '-' && v.size() <= kFieldWidth))) return true;
  if (v.empty()) return blanks == 0 || length >= 18;
  const int negative = v[0] == '-' ? 1 : 0;
  v.remove_prefix(static_cast<size_t>(negative));
  const size_t point = v.find_first_of(".,");
  const int whole = static_cast<int>(point == std::string_view::npos ? v.size() : point);
  for (size_t k = 0; k < v.size(); ++k)
    if (k != point && !IsDigit(v[k])) return false;
  const bool decimals = point == std::string_view::npos || v.size() - point - 1 <= 16;
  if (blanks > 0) {
    // As many digits before the point as the length leaves, at least one.
    const int wholeDigits = length - 17 - negative;
    if (wholeDigits < 1) return false;
    return point == std::string_view::npos ? whole <= wholeDigits : whole == wholeDigits && decimals;
  }
  // Unpadded: at least 25 characters, so at least 8 - negative digits before the point.
  return point == std::string_view::npos || (whole >= 8 - negative && decimals);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared with the evaluation database store

bool oxmat_internal::LineValues(std::string_view line, std::vector<double> &v, bool keepBad) {
  v.clear();
  bool ok = true;
  ForEachField(line, [&](std::string_view field) {
    long double x = 0.0L;
    if (ParseFileField(field, x)) {
      v.push_back(SafeValue(static_cast<double>(x)));
      return true;
    }
    ok = false;
    v.push_back(MissingValue);
    return keepBad;
  });
  if (!ok && !keepBad) v.pop_back();
  return ok;
}

void oxmat_internal::AppendLineText(std::string &out, std::span<const double> v, char sep) {
  for (double x : v) AppendValue(out, x, sep);
  out += "\r\n";
}

bool oxmat_internal::IsCutWrittenLine(std::string_view text) {
  // A whole line that lost only its line end (every field whole, the last one's TAB there) is
  // kept and ended: it is no line cut short.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty() || text.back() == '\t') return false;
  size_t start = 0;
  while (true) {
    const size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) return IsWrittenFieldStart(text.substr(start));
    if (!IsWrittenField(text.substr(start, tab - start))) return false;
    start = tab + 1;
  }
}

bool oxmat_internal::IsCutRow(std::string_view text, const WholeRowRule &wholeRow, const struct stat &file) {
  if (IsCutWrittenLine(text)) return true;
  // Whole fields ended by their TAB and nothing after (no CR): the row may have lost only its line
  // end, or it may be cut after a TAB inside it; the owner of the rows tells.
  if (!wholeRow || text.empty() || text.back() != '\t') return false;
  for (size_t start = 0; start < text.size();) {
    const size_t tab = text.find('\t', start);
    if (!IsWrittenField(text.substr(start, tab - start))) return false;
    start = tab + 1;
  }
  return !wholeRow(text, file);
}

int NumericFileLockWait() { return lockWaitMs.load(); }

void SetNumericFileLockWait(int milliseconds) { lockWaitMs.store(std::max(0, milliseconds)); }

int oxmat_internal::OpenNumericFile(const std::string &name, int access, std::string *reason) {
  if ((access & O_ACCMODE) != O_RDONLY) {
    // Written files are reached part by part, never through another user's link in a folder
    // every user may write to (SafePath.h); only regular files are opened, without waiting.
    std::string why;
    const int fd = vcl::OpenForWrite(name, access, 0666, why);
    if (fd >= 0) return fd;
    const int err = errno;
    if (err == EINVAL) throw vcl::EInOutError("Файлът " + name + " " + vcl::kNotRegularFile);
    if (err == EPERM) throw vcl::EInOutError("Файлът " + name + " не може да бъде записан: " + why);
    if (reason) *reason = why;
    errno = err;
    return -1;
  }
  vcl::TFileHandle fd(::open(name.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.ok()) return -1;
  struct stat st {};
  const bool stated = ::fstat(fd.fd(), &st) == 0;
  const int err = errno;
  if (!stated || !S_ISREG(st.st_mode)) {
    fd.reset();
    errno = err;
    if (!stated) IoError("Не може да бъде отворен файлът", name);
    throw vcl::EInOutError("Файлът " + name + " " + vcl::kNotRegularFile);
  }
  // O_NONBLOCK stays: reads and writes of a regular file never wait in any case.
  return fd.release();
}

namespace {

void WakeUp(int) {}

// The signal that ends a wait for a lock: handled without SA_RESTART, so that a flock waiting
// in the system returns EINTR.
int WakeSignal() {
  static const int signal = [] {
    const int sig = SIGRTMIN + 5;
    struct sigaction action {};
    action.sa_handler = WakeUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(sig, &action, nullptr);
    return sig;
  }();
  return signal;
}

// Waits for the lock in the system (flock without LOCK_NB: the waiters are woken when the holder
// lets go) until waitMs have passed: a watchdog thread then interrupts the wait, and keeps doing
// so every few milliseconds until the waiter has seen it (a signal sent just before the waiter
// entered flock would otherwise be lost). True with the lock (or without locks on this file
// system).
bool WaitForLock(int fd, int operation, int waitMs) {
  const int sig = WakeSignal();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  const pthread_t waiter = ::pthread_self();
  sigset_t wake, saved;
  sigemptyset(&wake);
  sigaddset(&wake, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &wake, &saved);
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_until(lock, deadline, [&] { return done; })) return;
    while (!done) {
      ::pthread_kill(waiter, sig);
      cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return done; });
    }
  });
  bool got = false;
  while (true) {
    if (::flock(fd, operation) == 0) {
      got = true;
      break;
    }
    if (errno != EINTR) {
      got = errno != EWOULDBLOCK;  // a file system without locks
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return got;
}

} // namespace

bool oxmat_internal::TryLockNumericFile(int fd, int operation) {
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks leaves the turns to the system's order.
    return errno != EWOULDBLOCK;
  }
  return true;
}

void oxmat_internal::LockNumericFile(int fd, int operation, const std::string &name, int waitMs) {
  if (TryLockNumericFile(fd, operation)) return;
  if (waitMs < 0) waitMs = NumericFileLockWait();
  if (waitMs > 0 && WaitForLock(fd, operation, waitMs)) return;
  errno = 0;
  throw ENumericFileLocked("Файлът " + name + " е заключен от друг процес (изчакани " + vcl::FloatToStr(waitMs / 1000.0) +
                           " s)");
}

oxmat_internal::Appender::Appender(const std::string &name, int waitMs, const WholeRowRule &wholeRow)
    : name_(name) {
  errno = 0;
  std::string reason;
  fd_ = vcl::TFileHandle(OpenNumericFile(name, O_RDWR | O_APPEND | O_CREAT, &reason));
  // A file this user may only append to: no unfinished line can be looked at.
  if (!fd_.ok() && errno == EACCES) fd_ = vcl::TFileHandle(OpenNumericFile(name, O_WRONLY | O_APPEND | O_CREAT, &reason));
  // The reason in the words of the walk that reached the file (a link swapped in under the name
  // since it was checked is said as such, not as a path of too many links).
  if (!fd_.ok()) throw vcl::EInOutError("Не може да бъде отворен за добавяне файлът \"" + name + "\": " + reason);
  Start(waitMs, wholeRow);
}

oxmat_internal::Appender::Appender(vcl::TFileHandle fd, const std::string &name, const struct stat &locked,
                                   const WholeRowRule &wholeRow, const ByteSource &lastByte)
    : name_(name), fd_(std::move(fd)), opened_(locked) {
  whole_ = opened_.st_size;
  FinishLastLine(wholeRow, lastByte);
}

void oxmat_internal::Appender::Start(int waitMs, const WholeRowRule &wholeRow) {
  LockNumericFile(fd_.fd(), LOCK_EX, name_, waitMs);
  if (::fstat(fd_.fd(), &opened_) == 0) {
    whole_ = opened_.st_size;
    FinishLastLine(wholeRow, {});
  }
}

vcl::TFileHandle oxmat_internal::Appender::Release() {
  // Another process's append may take its turn now.
  while (::flock(fd_.fd(), LOCK_UN) != 0 && errno == EINTR) {
  }
  return std::move(fd_);
}

void oxmat_internal::Appender::Write(std::string &text) {
  if (!endLine_.empty()) text.insert(0, endLine_);
  if (const int err = vcl::WriteAll(fd_.fd(), text); err != 0) {
    // What this write left of its lines goes again.
    if (whole_ >= 0) {
      [[maybe_unused]] const int cut = ::ftruncate(fd_.fd(), whole_);
    }
    errno = err;
    IoError("Не може да бъде записан файлът", name_);
  }
  if (whole_ >= 0) {
    lastStart_ = whole_ + static_cast<off_t>(endLine_.size());
    whole_ += static_cast<off_t>(text.size());
  }
  endLine_.clear();
  text.clear();
}

void oxmat_internal::Appender::Close() {
  errno = 0;
  // Let go whatever the close says: a failed close still frees the descriptor.
  const int fd = fd_.release();
  if (::close(fd) != 0) IoError("Не може да бъде затворен файлът", name_);
}

void oxmat_internal::Appender::FinishLastLine(const WholeRowRule &wholeRow, const ByteSource &lastByte) {
  if (whole_ <= 0) return;
  char c = 0;
  if (!(lastByte && lastByte(whole_ - 1, c)) && ::pread(fd_.fd(), &c, 1, whole_ - 1) != 1) {
    // Not readable (opened for appending only): left as it is.
    whole_ = -1;
    return;
  }
  if (c == '\n') return;
  // The last line, from the byte after the last LF.
  off_t end = whole_ - 1;
  std::string tail(1, c);
  char buf[1 << 16];
  bool found = false;
  // A last line beyond the bound is no row of ours: it is ended without being read to its start.
  while (end > 0 && !found && whole_ - end <= static_cast<off_t>(kLongestNumericLine)) {
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
    const ssize_t got = ::pread(fd_.fd(), buf, static_cast<size_t>(end - from), from);
    if (got != end - from) {
      whole_ = -1;
      return;
    }
    const char *nl = static_cast<const char *>(::memrchr(buf, '\n', static_cast<size_t>(got)));
    const char *from_ = nl ? nl + 1 : buf;
    // Only as much of the line as decides its shape is kept.
    if (tail.size() < (1 << 20)) tail.insert(0, from_, static_cast<size_t>(buf + got - from_));
    found = nl != nullptr;
    end = nl ? from + (nl - buf) + 1 : from;
  }
  if ((!found && end > 0) || tail.size() >= (1 << 20) || !IsCutRow(tail, wholeRow, opened_)) {
    // A line that has its CR still takes only the LF.
    endLine_ = c == '\r' ? "\n" : "\r\n";
    return;
  }
  if (::ftruncate(fd_.fd(), end) == 0) whole_ = end;
  else whole_ = -1;
}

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
  oxmat_internal::Appender a(fileName);
  a.Write(text);
  a.Close();
}

std::string VectorRangeLine(const TDataVector &v, int first, int last) {
  const long long lo = std::max(0, first);
  const long long hi = std::min<long long>(last, static_cast<long long>(v.size()) - 1);
  std::string text;
  if (lo <= hi) {
    AppendLineText(text, std::span<const double>(v.data() + lo, static_cast<size_t>(hi - lo + 1)), vcl::DecimalSeparator());
  } else {
    text = "\r\n";
  }
  return text;
}

void AppendVectorRangeToFile(const TDataVector &v, const std::string &fileName, int first, int last) {
  if (fileName.empty()) return;
  std::string text = VectorRangeLine(v, first, last);
  oxmat_internal::Appender a(fileName);
  a.Write(text);
  a.Close();
}

void AppendMatrixToFile(const TDataMatrix &m, const std::string &fileName) {
  if (fileName.empty()) return;
  const char sep = vcl::DecimalSeparator();
  oxmat_internal::Appender a(fileName);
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
    if (!reader.TooLong() && LineValues(line, values, false)) {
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

bool ForEachNumericLine(const std::string &fileName, const std::function<bool(std::string_view, bool)> &f) {
  LineReader reader(fileName);
  std::string_view line;
  while (reader.Next(line))
    if (!f(line, reader.TooLong())) return reader.AtEnd();
  return true;
}

bool ReadMatrixText(const std::string &fileName, TDataMatrix &m, std::string &message) {
  m.clear();
  message.clear();
  // Two readings of the file line by line (a line beyond kLongestNumericLine is not kept, and
  // gives a row of missing values): the lines and the last one first, then the cells.
  long long lineCount = 0;
  std::string last;
  uint64_t bytes = 0;
  if (struct stat st {}; ::stat(fileName.c_str(), &st) != 0) {
    message = "Грешка при четене на " + fileName;
    return false;
  } else {
    bytes = static_cast<uint64_t>(std::max<off_t>(0, st.st_size));
  }
  try {
    errno = 0;
    ForEachNumericLine(fileName, [&](std::string_view line, bool) {
      ++lineCount;
      last.assign(line);
      return true;
    });
  } catch (const vcl::EInOutError &e) {
    // Not a regular file, or not readable: the reason goes with the message.
    message = "Грешка при четене на " + fileName + "\n" + e.what();
    return false;
  }
  // A last line ended by its line end is followed by no line of its own.
  if (lineCount == 0) return true;
  const char sep = last.find('\t') != std::string::npos ? '\t' : ' ';
  const size_t cols = static_cast<size_t>(std::count(last.begin(), last.end(), sep)) + 1;
  if (!TableFitsText(static_cast<long long>(cols), lineCount, static_cast<size_t>(bytes))) {
    message = "Грешка при четене на " + fileName + "\nпоследният ред има " + vcl::IntToStr(static_cast<long long>(cols)) +
              " полета, а файлът не може да запълни толкова колони във всичките си " + vcl::IntToStr(lineCount) + " реда";
    return false;
  }
  m.assign(static_cast<size_t>(lineCount), TDataVector(cols, MissingValue));
  size_t i = 0;
  try {
    ForEachNumericLine(fileName, [&](std::string_view line, bool tooLong) {
      if (i >= m.size()) return false;  // grown since the first reading
      if (!tooLong) {
        size_t pos = 0;
        for (size_t j = 0; j < cols && pos <= line.size(); ++j) {
          size_t end = line.find(sep, pos);
          if (end == std::string_view::npos) end = line.size();
          const double x = static_cast<double>(StrToFloatAny(line.substr(pos, end - pos)));
          m[i][j] = IsMissing(x) ? MissingValue : x;
          pos = end + 1;
        }
      }
      ++i;
      return true;
    });
  } catch (const vcl::EInOutError &e) {
    m.clear();
    message = "Грешка при четене на " + fileName + "\n" + e.what();
    return false;
  }
  m.resize(i);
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
    if (!reader.Ended() || reader.TooLong() || !LineValues(line, values, false) || values.size() <= m) continue;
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
    if (reader.TooLong()) continue;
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
