#include "modelhandoff.h"

#include "Cp1251.h"
#include "FileHandle.h"
#include "GridStreams.h"
#include "TempFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <set>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <stdio.h>
#include <time.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ox {

TModelHandoffQueue &TModelHandoffQueue::Instance() {
  static TModelHandoffQueue queue;
  return queue;
}

void TModelHandoffQueue::Post(std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(lines));
}

std::vector<std::vector<std::string>> TModelHandoffQueue::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<std::string>> out(std::make_move_iterator(pending_.begin()),
                                            std::make_move_iterator(pending_.end()));
  pending_.clear();
  return out;
}

bool TModelHandoffQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.empty();
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool NameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

} // namespace

std::string ReplaceVariableX(const std::string &formula, const std::string &address) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"') quoted = !quoted;
    const bool isX = !quoted && (c == 'x' || c == 'X') && (i == 0 || !NameChar(formula[i - 1])) &&
                     (i + 1 == formula.size() || !NameChar(formula[i + 1]));
    if (isX)
      out += address;
    else
      out += c;
  }
  return out;
}

namespace {

// The first column >= 1 whose data cells are all empty or a single blank; ColCount when none.
int FirstFreeColumn(const oxgrid::GridData &g) {
  for (int c = 1; c < g.ColCount(); ++c) {
    bool empty = true;
    for (int r = TDataTable::kFixedRows; r < g.RowCount() && empty; ++r) empty = g.Cell(c, r).empty() || g.Cell(c, r) == " ";
    if (empty) return c;
  }
  return g.ColCount();
}

} // namespace

int SaveToTable(TDataTable &table, const std::vector<std::string> &lines) {
  oxgrid::GridData &g = table.Odata;
  std::string stem;
  if (lines.size() > 1) {
    // The text after the first "=", or the whole line without one; a ";" would end the name
    // field of the descriptor, so it goes with the blanks.
    const size_t eq = lines[0].find('=');
    for (char c : lines[0].substr(eq == std::string::npos ? 0 : eq + 1))
      if (c != ' ' && c != ';') stem += c;
    stem = Lower(stem);
  }
  const int target = FirstFreeColumn(g);
  if (target == g.ColCount()) g.SetColCount(target + 1);
  int n = 1;
  for (;; ++n) {
    const std::string name = stem + std::to_string(n);
    bool used = false;
    for (int c = 1; c < g.ColCount() && !used; ++c) used = Lower(g.Cell(c, TDataTable::kNameRow)) == name;
    if (!used) break;
  }
  const std::string name = stem + std::to_string(n);
  table.GrowDescriptors();
  table.ColumnDescriptors[target] = name + ";m;";
  g.SetCell(target, TDataTable::kNameRow, name);
  if (static_cast<int>(lines.size()) + 1 > g.RowCount()) g.SetRowCount(static_cast<int>(lines.size()) + 1);
  const std::string letter = g.Cell(target, 0);
  for (size_t a = 1; a < lines.size(); ++a) {
    std::string line = lines[a];
    if (Lower(lines[a - 1]).rfind("result", 0) == 0)
      line = "=" + ReplaceVariableX(line, letter + std::to_string(static_cast<int>(a) - 2));
    g.SetCell(target, static_cast<int>(a) + 1, TrimText(line));
  }
  return target;
}

int ImportPendingModels(TDataTable &table, TModelHandoffQueue &queue) {
  int n = 0;
  for (const auto &lines : queue.TakeAll()) {
    SaveToTable(table, lines);
    ++n;
  }
  return n;
}

// ---- Hand-off files ---------------------------------------------------------------------------

bool ParseModelHandoffText(std::string_view bytes, std::vector<std::string> &lines, std::string &reason) {
  lines.clear();
  if (bytes.size() > kHandoffFileMaxBytes) {
    reason = "файлът е по-голям от 1 MiB";
    return false;
  }
  for (unsigned char c : bytes)
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') {
      reason = "файлът не е текстов (съдържа управляващи знаци)";
      return false;
    }
  const std::string text = vcl::TextFileToUtf8(bytes);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (lines.size() == kHandoffFileMaxLines) {
      reason = "файлът има повече от " + std::to_string(kHandoffFileMaxLines) + " реда";
      lines.clear();
      return false;
    }
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    // CR LF ends one line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

namespace {

// A file as it was when read: a change of its content, size, rights or names (the status change
// time) makes it another file.
using TFileIdentity = std::tuple<dev_t, ino_t, off_t, long long, long long>;

TFileIdentity IdentityOf(const struct stat &st) {
  return {st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_ctim.tv_sec), static_cast<long long>(st.st_ctim.tv_nsec)};
}

// The files of this run that were named in a message (refused, or imported but not deleted):
// while unchanged they are neither read nor named again.
std::set<TFileIdentity> &PassedFiles() {
  static std::set<TFileIdentity> passed;
  return passed;
}

// Renames an entry of a folder unless the new name is taken (EEXIST then). Where the file system
// has no such rename, a second name made and the first removed does the same.
int RenameNoReplace(int dfd, const char *from, const char *to) {
  if (::renameat2(dfd, from, dfd, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::linkat(dfd, from, dfd, to, 0) != 0) return -1;
  if (::unlinkat(dfd, from, 0) != 0) {
    const int err = errno;
    ::unlinkat(dfd, to, 0);
    errno = err;
    return -1;
  }
  return 0;
}

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Changed within the last second: a producer may still be writing it.
bool RecentlyChanged(const struct stat &st) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const long long age = (static_cast<long long>(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
  return age >= 0 && age < 1'000'000'000LL;
}

const char *const kSwapped = "файлът е подменен по време на внасянето";

// How long an import waits for the lock of a file another process holds locked (an importer
// holds one under its old name only for an instant).
constexpr long long kClaimLockWaitMs = 1000;

// The claims: ".orvexia-import-" + a tag of the import (process id and random part) + "-" + the
// claim's number + "-" + the name the file came under (left out when the whole would be too long
// for a name) + ".tmp".
constexpr std::string_view kClaimPrefix = ".orvexia-import-";
constexpr std::string_view kClaimSuffix = ".tmp";
constexpr size_t kMaxName = 255;

// The name a claim of a dead importer came under ("" when the claim does not hold it), or the
// owner's process id 0 when name is no claim. Claims of earlier versions (".orvexia-import-<process
// id>-<n>.tmp") count too.
long long ClaimOwner(std::string_view name, std::string &came) {
  came.clear();
  auto tail = [&came](std::string_view t) {
    // "-<n>[-<name>].tmp"
    if (t.size() < 2 + kClaimSuffix.size() || t.front() != '-' || t.substr(t.size() - kClaimSuffix.size()) != kClaimSuffix) return false;
    t = t.substr(1, t.size() - 1 - kClaimSuffix.size());
    const size_t digits = t.find_first_not_of("0123456789");
    if (digits == 0) return false;
    if (digits == std::string_view::npos) return true;
    if (t[digits] != '-') return false;
    const std::string_view original = t.substr(digits + 1);
    if (original.size() <= kHandoffFileSuffix.size() || original.substr(original.size() - kHandoffFileSuffix.size()) != kHandoffFileSuffix ||
        original.find('/') != std::string_view::npos)
      return false;
    came = original;
    return true;
  };
  if (const long long pid = vcl::TaggedOwner(name, kClaimPrefix, tail)) return pid;
  came.clear();
  return vcl::TemporaryOwner(name, kClaimPrefix, [](std::string_view t) {
    return t.size() > kClaimSuffix.size() && t.substr(t.size() - kClaimSuffix.size()) == kClaimSuffix &&
           t.substr(0, t.size() - kClaimSuffix.size()).find_first_not_of("0123456789") == std::string_view::npos;
  });
}

// Natural order: runs of digits compare by their value, so "m2" comes before "m10"; other bytes
// compare as they are; a tie (leading zeros) is broken by the plain order.
bool NaturalLess(const std::string &a, const std::string &b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;
}

// The lock by which an import holds a file it claimed (vcl::OpenLeftover): taken before the file
// gets its private name and kept until the file is deleted or has its name back, so that another
// importer leaves the claim alone exactly as long as this one holds it, whatever process runs
// under the id in the claim's name.
using TClaimLock = vcl::TFileHandle;

// Claims of files imported but not deleted: held for the rest of the run, so that they are not
// imported again before the program ends.
std::vector<TClaimLock> &KeptClaims() {
  static std::vector<TClaimLock> kept;
  return kept;
}

struct THandoffFile {
  std::string Name;    // the name it came under
  std::string Claimed; // the private name it has while the import holds it ("" when not claimed)
  std::vector<std::string> Lines;
  struct stat Stat {};
  TClaimLock Lock;
};

// What one pass over the folder found.
struct THandoffScan {
  std::vector<THandoffFile> Files;    // read and claimed, in the order of their names
  std::vector<std::string> Problems;  // "name: reason" of each file refused and left in place
  size_t Left = 0;                    // files left for the next activation (bounds, stop)
  size_t Writing = 0;                 // files left because they are still being written
  bool Stopped = false;
};

// A folder open for the import: its entries are found, claimed, read and deleted through one
// descriptor, so that each step acts on the same folder.
class THandoffFolder {
public:
  explicit THandoffFolder(const std::string &folder)
      : dir_(::opendir(folder.empty() ? "." : folder.c_str())), tag_(vcl::UniqueTag()) {}
  THandoffFolder(const THandoffFolder &) = delete;
  THandoffFolder &operator=(const THandoffFolder &) = delete;

  // Takes back the claims of importers that died (this user's claims that nobody holds locked,
  // whatever runs under the id in their names): each gets back the name it came under (a claim
  // that does not hold it, or whose name was taken meanwhile, gets a hand-off name made from the
  // claim's), so that this scan imports it. A claim that cannot be renamed is named in problems.
  void TakeBackClaims(std::vector<std::string> &problems) {
    if (!dir_.ok()) return;
    const int dfd = dir_.fd();
    std::vector<std::pair<std::string, long long>> claims;
    std::string came;
    ::rewinddir(dir_.get());
    while (const dirent *e = ::readdir(dir_.get()))
      if (const long long pid = ClaimOwner(e->d_name, came); pid > 0) claims.emplace_back(e->d_name, pid);
    for (const auto &[claim, pid] : claims) {
      const TClaimLock held(vcl::OpenLeftover(dfd, claim, pid));
      if (!held.ok()) continue;
      ClaimOwner(claim, came);
      const std::string fallback = claim.substr(1, claim.size() - 1 - kClaimSuffix.size()) + std::string(kHandoffFileSuffix);
      if ((came.empty() || RenameNoReplace(dfd, claim.c_str(), came.c_str()) != 0) &&
          (fallback.size() > kMaxName || RenameNoReplace(dfd, claim.c_str(), fallback.c_str()) != 0))
        problems.push_back(claim + ": файлът остана от прекъснато внасяне и не може да бъде преименуван (" +
                           oxgrid::SystemErrorReason(errno) + ")");
    }
  }

  // The names of the folder's hand-off files, in natural order (see NaturalLess).
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    if (!dir_.ok()) return names;
    ::rewinddir(dir_.get());
    while (const dirent *e = ::readdir(dir_.get())) {
      const std::string_view name(e->d_name);
      if (name.size() >= kHandoffFileSuffix.size() && name.substr(name.size() - kHandoffFileSuffix.size()) == kHandoffFileSuffix)
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
  }

  // The hand-off files of one activation in the order of names, at most options.MaxFiles files
  // and options.MaxBytes bytes (a first file is taken whatever its size). Each file taken is
  // claimed first: renamed to a private name in the folder, so that neither another importer nor
  // a late writer under the old name reaches what is read here.
  THandoffScan Take(const std::vector<std::string> &names, const THandoffOptions &options, size_t &done, size_t total) {
    THandoffScan scan;
    size_t bytes = 0;
    for (const std::string &name : names) {
      THandoffFile f;
      f.Name = name;
      struct stat &st = f.Stat;
      if (::fstatat(dir_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone meanwhile: nothing to import, nothing to report.
        if (errno != ENOENT) scan.Problems.push_back(name + ": " + oxgrid::SystemErrorReason(errno));
        continue;
      }
      if (PassedFiles().count(IdentityOf(st))) continue;
      std::string reason;
      if (!Check(st, reason)) {
        Refuse(scan, f, reason);
        continue;
      }
      const size_t size = static_cast<size_t>(st.st_size);
      if (scan.Stopped || scan.Files.size() >= options.MaxFiles || (!scan.Files.empty() && bytes + size > options.MaxBytes)) {
        ++scan.Left;
        continue;
      }
      if (RecentlyChanged(st)) {
        ++scan.Writing;
        continue;
      }
      bool writing = false;
      if (!Claim(f, reason, writing)) {
        if (!reason.empty())
          Refuse(scan, f, reason);
        else if (writing)
          ++scan.Writing;
        continue;
      }
      bytes += size;
      scan.Files.push_back(std::move(f));
      if (options.Progress && !options.Progress(++done, total)) scan.Stopped = true;
    }
    return scan;
  }

  // Deletes a file claimed and imported (by its private name, when it still leads to the file
  // read).
  bool Remove(const THandoffFile &f, std::string &reason) {
    const std::string &name = f.Claimed.empty() ? f.Name : f.Claimed;
    struct stat st {};
    if (::fstatat(dir_.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      reason = oxgrid::SystemErrorReason(err);
      return err == ENOENT;
    }
    if (!SameFile(st, f.Stat)) {
      reason = kSwapped;
      return false;
    }
    if (::unlinkat(dir_.fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
      reason = oxgrid::SystemErrorReason(errno);
      return false;
    }
    return true;
  }


  // Gives a claimed file its name back (a file that was not imported). An entry that took the
  // old name meanwhile is kept: the file then stays under its private name, which the reason
  // gives.
  void GiveBack(THandoffFile &f, std::string &reason) {
    if (f.Claimed.empty()) return;
    if (RenameNoReplace(dir_.fd(), f.Claimed.c_str(), f.Name.c_str()) == 0) {
      f.Claimed.clear();
    } else {
      reason = "файлът остава като " + f.Claimed + " (" + oxgrid::SystemErrorReason(errno) + ")";
    }
    // Renamed, the file has a new status change time: remember it as it is now.
    ::fstatat(dir_.fd(), f.Claimed.empty() ? f.Name.c_str() : f.Claimed.c_str(), &f.Stat, AT_SYMLINK_NOFOLLOW);
  }

private:
  void Refuse(THandoffScan &scan, const THandoffFile &f, const std::string &reason) {
    scan.Problems.push_back(f.Name + ": " + reason);
    PassedFiles().insert(IdentityOf(f.Stat));
  }

  static bool Check(const struct stat &st, std::string &reason) {
    if (S_ISLNK(st.st_mode)) {
      reason = "това е връзка към друг файл";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      reason = "не е обикновен файл";
      return false;
    }
    if (st.st_nlink != 1) {
      reason = "файлът има и друго име (твърда връзка)";
      return false;
    }
    // Another user's file (in a folder several users write to) is not taken into this user's
    // table, nor deleted.
    if (st.st_uid != ::geteuid()) {
      reason = "файлът е на друг потребител";
      return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kHandoffFileMaxBytes) {
      reason = "файлът е по-голям от 1 MiB";
      return false;
    }
    return true;
  }

  // Opens, claims and reads one file. False with a reason for a refused file, with writing for
  // a file that changed while it was read (given back for the next activation), or with
  // neither for a file that went away.
  bool Claim(THandoffFile &f, std::string &reason, bool &writing) {
    const int dfd = dir_.fd();
    // O_NOFOLLOW and O_NONBLOCK: an entry swapped for a link or a FIFO after the check is
    // refused, never followed or waited on. Open for writing where the file allows it: on a
    // network file system an exclusive lock needs a descriptor open for writing.
    f.Lock = TClaimLock(::openat(dfd, f.Name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f.Lock.ok() && (errno == EACCES || errno == EROFS))
      f.Lock = TClaimLock(::openat(dfd, f.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!f.Lock.ok()) {
      if (errno != ENOENT) reason = errno == ELOOP ? "това е връзка към друг файл" : oxgrid::SystemErrorReason(errno);
      return false;
    }
    const int fd = f.Lock.fd();
    // The claim's lock comes before the private name. Another importer holds a file locked only
    // for the instant before it gives the file its own private name; a file still under its name
    // and locked after a while is held by someone else, and is named.
    if (!LockForClaim(f, reason)) {
      f.Lock.reset();
      return false;
    }
    bool ok = ReadClaimed(fd, f, reason, writing);
    if (!ok) {
      std::string kept;
      GiveBack(f, kept);
      if (!kept.empty()) reason += reason.empty() ? kept : "; " + kept;
      f.Lock.reset();
    }
    return ok;
  }

  // Takes the claim's lock on f.Lock, waiting a bounded time for another importer to claim the
  // file. False with a reason for a file that stays locked under its name, without one for a
  // file another importer claimed meanwhile. Where the file system keeps no locks, the claim
  // goes on without one.
  bool LockForClaim(const THandoffFile &f, std::string &reason) {
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      if (::flock(f.Lock.fd(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return true;
      struct stat named {};
      if (::fstatat(dir_.fd(), f.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(named, f.Stat)) return false;
      struct timespec now {};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 > kClaimLockWaitMs) {
        reason = "файлът е заключен от друг процес";
        return false;
      }
      ::usleep(2000);
    }
  }

  bool ReadClaimed(int fd, THandoffFile &f, std::string &reason, bool &writing) {
    const int dfd = dir_.fd();
    // The descriptor decides: the file opened is the one checked, and it is this user's.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      reason = oxgrid::SystemErrorReason(errno);
      return false;
    }
    if (!SameFile(st, f.Stat)) {
      reason = kSwapped;
      return false;
    }
    // No name left: another importer took it and is done with it.
    if (st.st_nlink == 0) return false;
    if (!Check(st, reason)) return false;
    // The claim: a private name in the same folder, unique to this import (see ClaimOwner). A
    // folder that lets nobody rename its files cannot be written to either; its files are read
    // where they are, once.
    std::string claimed = std::string(kClaimPrefix) + tag_ + "-" + std::to_string(++claims_);
    if (claimed.size() + 1 + f.Name.size() + kClaimSuffix.size() <= kMaxName) claimed += "-" + f.Name;
    claimed += kClaimSuffix;
    if (RenameNoReplace(dfd, f.Name.c_str(), claimed.c_str()) == 0) {
      vcl::KillPoint("hand-off: a file claimed");
      f.Claimed = claimed;
      struct stat now {};
      if (::fstatat(dfd, claimed.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, st)) {
        reason = kSwapped;
        return false;
      }
    } else if (errno == ENOENT) {
      return false;
    } else if (errno != EACCES && errno != EPERM && errno != EROFS) {
      reason = oxgrid::SystemErrorReason(errno);
      return false;
    }
    std::string bytes;
    for (;;) {
      char buf[1 << 16];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > kHandoffFileMaxBytes) {
          reason = "файлът е по-голям от 1 MiB";
          return false;
        }
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        reason = oxgrid::SystemErrorReason(errno);
        return false;
      }
    }
    // A file that grew or was written while it was read is still being written.
    struct stat after {};
    if (::fstat(fd, &after) != 0 || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec || static_cast<size_t>(after.st_size) != bytes.size()) {
      writing = true;
      return false;
    }
    f.Stat = after;
    return ParseModelHandoffText(bytes, f.Lines, reason);
  }

  vcl::TDirectory dir_;
  std::string tag_;
  unsigned long claims_ = 0;
};

std::string CountText(size_t n) { return n == 1 ? std::string("1 файл") : std::to_string(n) + " файла"; }

// A list of files in a message: the first kHandoffMessageNames lines, then how many more.
std::string BoundedList(const std::vector<std::string> &lines) {
  std::string text;
  for (size_t k = 0; k < lines.size() && k < kHandoffMessageNames; ++k) text += "\n" + lines[k];
  if (lines.size() > kHandoffMessageNames) text += "\n... и още " + CountText(lines.size() - kHandoffMessageNames) + ".";
  return text;
}

// An import of this process is running (its progress may let events through, and an activation
// meanwhile must not start another).
std::atomic<bool> importRunning{false};

} // namespace

bool ImportRunning() { return importRunning.load(); }

THandoffImport ImportModels(TDataTable &table, TUndoStore &undo, const std::string &folder, TModelHandoffQueue &queue,
                            const THandoffOptions &options) {
  THandoffImport result;
  if (importRunning.exchange(true)) {
    result.Busy = true;
    return result;
  }
  struct Running {
    ~Running() { importRunning.store(false); }
  } running;
  THandoffFolder dir(folder);
  std::vector<std::string> takenBack;
  dir.TakeBackClaims(takenBack);
  std::vector<std::vector<std::string>> models = queue.TakeAll();
  const size_t queued = models.size();
  const std::vector<std::string> names = dir.Names();
  // Steps: each file read, then each column inserted.
  const size_t total = 2 * std::min(names.size(), options.MaxFiles);
  size_t done = 0;
  THandoffScan scan = dir.Take(names, options, done, total);
  scan.Problems.insert(scan.Problems.begin(), takenBack.begin(), takenBack.end());
  std::vector<THandoffFile> &files = scan.Files;
  for (THandoffFile &f : files) models.push_back(std::move(f.Lines));

  // Inserts every queued model and, unless the user stops it, every file read; a file whose
  // column is not inserted gets its name back.
  size_t inserted = 0;
  if (!models.empty()) {
    // One step for the whole import: every column from the first free one to the last one the
    // import may append, down to the longest model (rows 0 and 1 with the descriptors).
    size_t longest = 0;
    for (const auto &m : models) longest = std::max(longest, m.size());
    const oxgrid::GridData &g = table.Odata;
    const int first = FirstFreeColumn(g);
    undo.StoreUndoInfo(table, kHandoffUndoAction, 0, static_cast<int>(longest), first,
                       g.ColCount() - 1 + static_cast<int>(models.size()));
    for (const auto &m : models) {
      if (inserted >= queued && scan.Stopped) break;
      SaveToTable(table, m);
      ++inserted;
      if (inserted > queued && options.Progress && !options.Progress(++done, total)) scan.Stopped = true;
    }
    result.Columns = static_cast<int>(inserted);
  }

  std::vector<std::string> kept;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string reason;
    if (queued + i >= inserted) {
      dir.GiveBack(files[i], reason);
      ++scan.Left;
      if (!reason.empty()) scan.Problems.push_back(files[i].Name + ": " + reason);
    } else if (dir.Remove(files[i], reason)) {
      vcl::KillPoint("hand-off: an imported file deleted");
      result.Deleted.push_back(files[i].Name);
    } else {
      kept.push_back((files[i].Claimed.empty() ? files[i].Name : files[i].Claimed) + ": " + reason);
      PassedFiles().insert(IdentityOf(files[i].Stat));
      KeptClaims().push_back(std::move(files[i].Lock));
    }
  }
  const std::string where = folder.empty() ? std::string(".") : folder;
  auto paragraph = [&](const std::string &text) {
    if (!result.Message.empty()) result.Message += "\n\n";
    result.Message += text;
  };
  if (!scan.Problems.empty()) {
    paragraph("Следните файлове с модели не са внесени в таблицата и остават в папката " + where + ":" + BoundedList(scan.Problems));
  }
  if (!kept.empty()) {
    paragraph("Моделите от следните файлове са внесени, но файловете не могат да бъдат изтрити"
              " и няма да бъдат внесени отново:" + BoundedList(kept));
  }
  if (scan.Left + scan.Writing > 0) {
    std::string text = scan.Stopped ? "Внасянето на модели е спряно. " : "";
    text += "Още " + CountText(scan.Left + scan.Writing) + " с модели остава" + (scan.Left + scan.Writing == 1 ? "" : "т") +
            " в папката " + where + " и ще бъде" + (scan.Left + scan.Writing == 1 ? "" : "т") +
            " внесен" + (scan.Left + scan.Writing == 1 ? "" : "и") + " при следващото активиране на таблицата";
    if (scan.Left > 0 && !scan.Stopped)
      text += " (едно внасяне взема до " + std::to_string(options.MaxFiles) + " файла и до " +
              std::to_string(options.MaxBytes >> 20) + " MiB)";
    if (scan.Writing > 0) text += "; " + CountText(scan.Writing) + " още се записва" + (scan.Writing == 1 ? "" : "т");
    paragraph(text + ".");
  }
  return result;
}

} // namespace ox
