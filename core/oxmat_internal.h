#pragma once
// Helpers shared by the oxmat sources (and the evaluation database store) only.

#include "FileHandle.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace oxmat_internal {

// Throws vcl::EInOutError: what, the file's name in quotes and the system's reason (errno), when
// there is one.
[[noreturn]] void IoError(const std::string &what, const std::string &fileName);

// Parses s as StrToFloatAny does. Returns false when the text does not convert; a text that
// converts to a value outside the extended range gives true and MissingValue.
bool ParseNumber(std::string_view s, long double &value);
// The same without the shortcut for plain decimal texts (ParseNumber gives bit for bit what this
// gives; the tests and the fuzz harness hold the two against each other).
bool ParseNumberGeneral(std::string_view s, long double &value);
// ParseNumber with a shortcut for the fields the numeric-file writers give (Format("%25.16f"):
// leading blanks, an optional '-', digits, '.' or ',' and digits): the same mantissa and exponent
// the general parse gathers, scaled by the same one operation, without its bookkeeping of the
// rarer forms. Bit for bit what ParseNumberGeneral gives for every text.
bool ParseFileField(std::string_view s, long double &value);

// Calls f(field) for each non-empty TAB-separated field of a line, in order, while it returns
// true; false when f stopped.
template <class F>
bool ForEachField(std::string_view line, F f) {
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start && !f(line.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The values of the non-empty TAB-separated fields of a line (ParseFileField, then SafeValue);
// false when one does not convert. With keepBad such a field gives MissingValue instead.
bool LineValues(std::string_view line, std::vector<double> &v, bool keepBad);
// Appends the line the writers give for v: each value "%25.16f" (an exponent form padded to 25
// characters where that text would not read back as the value) and a TAB, then CR LF.
void AppendLineText(std::string &out, std::span<const double> v, char sep);

// Opens a numeric text file (access: O_RDONLY, or O_RDWR / O_WRONLY with O_APPEND and O_CREAT):
// the one place where the writers, the readers and the evaluation database open their files.
// The open never waits (O_NONBLOCK, so a FIFO does not block it; O_NOCTTY) and only a regular
// file is taken: anything else raises vcl::EInOutError saying so. A file opened for writing is
// reached by vcl::OpenForWrite (SafePath.h): another user's link in a folder every user may write
// to is never followed, anywhere in the path, and raises vcl::EInOutError naming the link.
// Returns the descriptor (the caller owns it: hand it to a vcl::TFileHandle at once), or -1 with
// errno telling why when the open itself fails; reason, when given, receives that why in the
// program's words for a file opened for writing (a link swapped in under the name since the walk
// checked it is said as such).
int OpenNumericFile(const std::string &name, int access, std::string *reason = nullptr);
// Takes a lock of the file (operation LOCK_SH or LOCK_EX), waiting at most waitMs milliseconds
// (negative: NumericFileLockWait()) for another process that holds one, in the system's queue of
// waiters; then ENumericFileLocked naming the file. A file system without locks is used without
// one.
void LockNumericFile(int fd, int operation, const std::string &name, int waitMs = -1);
// Takes the lock only when no other process holds one that stands in its way: false then.
bool TryLockNumericFile(int fd, int operation);

// Whether a last line of whole written fields ended by its TAB (no CR) is a whole row of the file's
// owner that lost its line end (true) or a row cut after a TAB inside it (false); file: the file's
// status under the append's lock.
using WholeRowRule = std::function<bool(std::string_view line, const struct stat &file)>;
// Reads the file's byte at `at` from memory its owner keeps of the same file (a shared mapping):
// false when it cannot, and the file is read instead.
using ByteSource = std::function<bool(off_t at, char &c)>;

// Appends whole lines to a file, creating it when absent (see AppendVectorToFile in oxmat.h).
// The appends of all processes take turns under a lock of the file, and each piece of whole
// lines is one write. A last line without its line end that has the shape of a row of these
// writers cut short (an append that failed on a full disk, or was killed, half-way) is cut away
// before anything is appended; any other last line without its line end (a row typed by the
// user, or a whole line of ours that lost only its line end) is kept and ended with CR LF (LF
// after its CR) in the same write as the first lines appended. A write that
// fails takes back what it wrote. The descriptor is owned from the open on: a failure anywhere
// (the lock not had, a write refused) closes it.
class Appender {
public:
  // waitMs: the longest wait for another process's lock (LockNumericFile). wholeRow, when given,
  // decides on a last line of whole written fields ended by a TAB (see IsCutRow).
  explicit Appender(const std::string &name, int waitMs = -1, const WholeRowRule &wholeRow = {});
  // The same on a file already open for appending (a descriptor an earlier append kept) whose
  // lock the caller has taken (LockNumericFile, LOCK_EX); locked: the file's status under that
  // lock. The last byte of the file is taken from lastByte where it can give it.
  Appender(vcl::TFileHandle fd, const std::string &name, const struct stat &locked, const WholeRowRule &wholeRow,
           const ByteSource &lastByte);
  Appender(const Appender &) = delete;
  Appender &operator=(const Appender &) = delete;
  // Writes text (whole lines) and clears it; vcl::EInOutError when the write fails.
  void Write(std::string &text);
  // Closes the file now; vcl::EInOutError when the system reports the close failed (the
  // descriptor is let go all the same).
  void Close();
  // Lets go of the lock and hands the descriptor over, still open, for a later append.
  vcl::TFileHandle Release();
  int Fd() const { return fd_.fd(); }
  // Where the lines of the last Write began and where the file ends after it; -1 when the size
  // of the file is not known (a file this user may only append to).
  off_t LastStart() const { return lastStart_; }
  off_t End() const { return whole_; }
  // The file's status when its lock was taken, before anything of ours was written.
  const struct stat &Opened() const { return opened_; }

private:
  void Start(int waitMs, const WholeRowRule &wholeRow);
  void FinishLastLine(const WholeRowRule &wholeRow, const ByteSource &lastByte);
  std::string name_;
  vcl::TFileHandle fd_;
  off_t whole_ = -1;      // the size of the whole lines of the file (-1: not known)
  off_t lastStart_ = -1;
  struct stat opened_ {};
  std::string endLine_;   // what ends a last line kept without its line end ("\r\n", or "\n" after its CR)
};

// Whether text (the last line of a file, without line end) may be the cut start of a line the
// writers give: whole fields of theirs ("%25.16f", or the exponent form padded to 25 characters)
// each followed by TAB, then the start of such a field cut inside it. A line of whole fields that
// ends with its TAB (and maybe its CR) is a whole line that lost its line end: not cut.
bool IsCutWrittenLine(std::string_view text);
// The rule an append applies to a last line without its line end: IsCutWrittenLine, and also a
// line of whole written fields each followed by its TAB, with no CR after the last (a row that
// lost its line end, or one cut after a TAB inside it), when wholeRow says it is not a whole row
// of the file's owner (the evaluation database: a row that holds fewer results than its model
// gives). A last line ended by TAB and CR lost only its LF: never cut.
bool IsCutRow(std::string_view text, const WholeRowRule &wholeRow, const struct stat &file);

} // namespace oxmat_internal
