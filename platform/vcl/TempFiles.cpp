#include "TempFiles.h"

#include "FileHandle.h"
#include "SafePath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

// Whether a flock failure says that the file system keeps no locks (rather than that another
// process holds one).
bool NoLocksKept(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS; }

// How long a lock on a file of ours is waited for before the work gives up with a message: a
// cleaner holds one for an instant, and nothing else of this user should hold it at all.
constexpr int kLockWaitMs = 10000;

long long MonotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Takes the exclusive lock on a file just created by open(create): waits (a bounded time) while
// a cleaner holds it (it took the file for a leftover in the instant before the lock), and tells
// whether the file still has its name afterwards. 0 when locked (or when the file system keeps
// no locks), -1 when the cleaner removed it (the caller makes it again), else the errno of the
// failure (EWOULDBLOCK when the lock stayed taken).
int LockCreated(int fd) {
  const long long start = MonotonicMs();
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Without locks there is nothing to wait for.
    if (errno != EWOULDBLOCK) return NoLocksKept(errno) ? 0 : errno;
    if (MonotonicMs() - start > kLockWaitMs) return EWOULDBLOCK;
    ::usleep(2000);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) return -1;
  return 0;
}

template <class Create> int CreateLocked(Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    TFileHandle fd(create());
    if (!fd.ok()) return -1;
    const int locked = LockCreated(fd.fd());
    if (locked == 0) return fd.release();
    fd.reset();
    if (locked > 0) {
      errno = locked;
      return -1;
    }
  }
  errno = EAGAIN;
  return -1;
}

// Whether this process has the file of st open through a descriptor other than except (where
// the file system keeps no locks, that is how a process tells its own running work from what
// an earlier process of its id left). Where its descriptors cannot be listed nor tried one by
// one, the answer is yes.
bool OpenInThisProcess(const struct stat &st, int except) {
  auto same = [&](int fd) {
    struct stat other {};
    return fd != except && ::fstat(fd, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
  };
  if (const TDirectory dir{::opendir("/proc/self/fd")}; dir.ok()) {
    const int own = dir.fd();
    while (const dirent *e = ::readdir(dir.get())) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != own && same(fd)) return true;
    }
    return false;
  }
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > 65536) return true;
  for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd)
    if (same(fd)) return true;
  return false;
}

} // namespace

int CreateLockedTemporary(const std::string &path) {
  return CreateLocked([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600); });
}

bool ProcessRunning(long long pid) {
  if (pid <= 0 || pid > INT_MAX) return true;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  // EPERM: it runs under another user.
  return errno != ESRCH;
}

long long TemporaryOwner(std::string_view name, std::string_view prefix, const std::function<bool(std::string_view)> &tailOk) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  size_t i = prefix.size();
  long long pid = 0;
  const size_t digits = i;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10) pid = pid * 10 + (name[i++] - '0');
  if (i == digits || i >= name.size() || name[i] != '-' || pid <= 0) return 0;
  return tailOk(name.substr(i + 1)) ? pid : 0;
}

int RemoveStaleTemporariesAt(int dfd, const TTemporaryOwner &owner) {
  const TDirectory dir = TDirectory::Of(TFileHandle(::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!dir.ok()) return 0;
  std::vector<std::pair<std::string, long long>> candidates;
  while (const dirent *e = ::readdir(dir.get()))
    if (const long long pid = owner(e->d_name); pid > 0) candidates.emplace_back(e->d_name, pid);
  int removed = 0;
  for (const auto &[name, pid] : candidates) {
    // Nothing of an interrupted save is worth keeping: the target still holds the last good copy.
    const TFileHandle leftover(OpenLeftover(dfd, name, pid));
    if (!leftover.ok()) continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

int RemoveStaleTemporaries(const std::string &folder, const TTemporaryOwner &owner) {
  const TFileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.ok() ? RemoveStaleTemporariesAt(dir.fd(), owner) : 0;
}

std::string UniqueTag() {
  unsigned long long random = 0;
  // getrandom never fails for 8 bytes once the pool is ready; the clock and the address of a
  // stack variable stand in before that.
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    random = (static_cast<unsigned long long>(now.tv_sec) << 32) ^ static_cast<unsigned long long>(now.tv_nsec) ^
             reinterpret_cast<unsigned long long>(&now);
  }
  char text[40];
  std::snprintf(text, sizeof text, "%lld-%016llx", static_cast<long long>(::getpid()), random);
  return text;
}

long long TaggedOwner(std::string_view name, std::string_view prefix, const std::function<bool(std::string_view)> &tailOk) {
  return TemporaryOwner(name, prefix, [&](std::string_view tail) {
    if (tail.size() < 16) return false;
    for (char c : tail.substr(0, 16))
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return tailOk(tail.substr(16));
  });
}

int OpenLeftover(int dfd, const std::string &name, long long pid) {
  struct stat st {};
  if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return -1;
  TFileHandle fd(::openat(dfd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok() && (errno == EACCES || errno == EROFS))
    fd = TFileHandle(::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return -1;
  struct stat opened {};
  if (::fstat(fd.fd(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) return -1;
  // The lock decides: one held elsewhere (a process of this machine or of another one sharing the
  // folder, this process included) keeps the file, whatever runs under the id in its name. Only
  // where no locks are kept does the id count.
  bool leftover = false;
  if (::flock(fd.fd(), LOCK_EX | LOCK_NB) == 0)
    leftover = true;
  else if (NoLocksKept(errno))
    // The id of this very process in the name is an earlier process's (one of another PID
    // namespace, or before a reboot) unless this process has the file open itself.
    leftover = pid > 0 && (pid == ::getpid() ? !OpenInThisProcess(opened, fd.fd()) : !ProcessRunning(pid));
  // Removed meanwhile by another process that found it first: nothing is left to recover.
  if (leftover && (::fstat(fd.fd(), &opened) != 0 || opened.st_nlink == 0)) leftover = false;
  return leftover ? fd.release() : -1;
}

int CreateLockedTemporaryAt(int dfd, const std::string &name) {
  return CreateLocked([&] { return ::openat(dfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600); });
}

bool SyncFolder(int dfd) {
  if (::fsync(dfd) == 0) return true;
  // Folders that cannot be synced (some network and special file systems) are as durable as
  // they get.
  return errno == EINVAL || errno == EROFS || errno == EBADF || errno == ENOTSUP;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool SyncFolderOf(const std::string &path) {
  TFileHandle fd(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok()) return false;
  const bool ok = SyncFolder(fd.fd());
  const int err = errno;
  fd.reset();
  errno = err;
  return ok;
}

int WriteAll(int fd, std::string_view bytes) {
  const char *p = bytes.data();
  size_t n = bytes.size();
  while (n > 0) {
    const ssize_t written = ::write(fd, p, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    p += written;
    n -= static_cast<size_t>(written);
  }
  return 0;
}

std::string SaveTemporaryName(const std::string &fileName) {
  static std::atomic<unsigned> counter{0};
  return fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

namespace {

constexpr char kShortTempChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The owner of a document's temporary: ".ox", the writer's process id, "-", six characters of
// kShortTempChars and ".tmp".
long long ShortTemporaryOwner(std::string_view name) {
  return TemporaryOwner(name, ".ox", [](std::string_view tail) {
    return tail.size() == 10 && tail.substr(6) == ".tmp" && tail.substr(0, 6).find_first_not_of(kShortTempChars) == std::string_view::npos;
  });
}

// A fresh short name for a temporary (see ShortTemporaryOwner), so that a target name of up to
// the system's limit can still be saved.
std::string ShortTemporaryName() {
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 20);
    for (unsigned char &c : random) c = static_cast<unsigned char>(mix >>= 5);
  }
  std::string name = ".ox" + std::to_string(::getpid()) + "-";
  for (unsigned char c : random) name += kShortTempChars[c % 36];
  return name + ".tmp";
}

// The owner of a temporary "<name>.tmp<process id>-<n>" of a save of name.
long long SuffixedTemporaryOwner(std::string_view entry, std::string_view name) {
  if (entry.size() <= name.size() || entry.substr(0, name.size()) != name) return 0;
  return TemporaryOwner(entry.substr(name.size()), ".tmp", [](std::string_view tail) {
    return !tail.empty() && tail.find_first_not_of("0123456789") == std::string_view::npos;
  });
}

// Removes the leftovers of interrupted saves of the file of place in its folder, once per file
// in this run.
void RemoveSuffixedLeftoversOnce(const TWritePlace &place) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  struct stat folder {};
  if (::fstat(place.Folder.fd(), &folder) != 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino) + ":" + place.Path).second) return;
  }
  RemoveStaleTemporariesAt(place.Folder.fd(), [&place](std::string_view entry) { return SuffixedTemporaryOwner(entry, place.Name); });
}

// A fresh temporary for a save into place, named as naming says, made private (0600) and
// locked; the leftovers of interrupted saves there go first. The descriptor, or -1 with errno.
int CreateSaveTemporary(const TWritePlace &place, TTemporaryNaming naming, std::string &temp) {
  const int dfd = place.Folder.fd();
  if (naming == TTemporaryNaming::Short)
    RemoveStaleTemporariesAt(dfd, ShortTemporaryOwner);
  else
    RemoveSuffixedLeftoversOnce(place);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = naming == TTemporaryNaming::Short ? ShortTemporaryName() : SaveTemporaryName(place.Name);
    const int fd = CreateLockedTemporaryAt(dfd, temp);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether this process may write the entry of place (its write permission, on a medium that
// can be written): 0, or EACCES, EROFS and the like.
int WriteAccess(const TWritePlace &place) {
  if ((place.Stat.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  if (::faccessat(place.Entry.fd(), "", W_OK, AT_EMPTY_PATH) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A system that cannot ask through the descriptor: the entry's mode decides.
  const uid_t uid = ::geteuid();
  if (uid == 0) return 0;
  if (place.Stat.st_uid == uid) return (place.Stat.st_mode & S_IWUSR) ? 0 : EACCES;
  if (place.Stat.st_gid == ::getegid()) return (place.Stat.st_mode & S_IWGRP) ? 0 : EACCES;
  return (place.Stat.st_mode & S_IWOTH) ? 0 : EACCES;
}

// Keeps the file of place (a regular file, checked: place.Stat) as its name + ".bak" in the same
// folder, replacing what had that name; never through a link. A second name of the file when the
// system allows one, else a copy; either is made under a temporary name and renamed into place,
// and held locked meanwhile so that no other save takes it for a leftover. False when no copy
// could be made (the save goes on: the file itself is still replaced only by a whole new one).
bool KeepPreviousCopy(const TWritePlace &place) {
  const int dfd = place.Folder.fd();
  const std::string bak = place.Name + ".bak";
  const TFileHandle old(::openat(dfd, place.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (!old.ok() || ::fstat(old.fd(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != place.Stat.st_dev ||
      opened.st_ino != place.Stat.st_ino)
    return false;
  // The lock covers the second name from the moment it exists; a file that another save holds
  // locked right now (for its own copy) is copied instead.
  const bool mayLink = ::flock(old.fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
  for (int attempt = 0; mayLink && attempt < 100; ++attempt) {
    const std::string temp = ShortTemporaryName();
    if (::linkat(dfd, place.Name.c_str(), dfd, temp.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    struct stat named {};
    const bool kept = ::fstatat(dfd, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
                      named.st_ino == opened.st_ino && ::renameat(dfd, temp.c_str(), dfd, bak.c_str()) == 0;
    if (!kept) ::unlinkat(dfd, temp.c_str(), 0);
    return kept;
  }
  // No second name (a file system without them, or a file the system does not let this user
  // link): a copy.
  std::string temp;
  const TFileHandle copy(CreateSaveTemporary(place, TTemporaryNaming::Short, temp));
  if (!copy.ok()) return false;
  bool ok = ::fchmod(copy.fd(), opened.st_mode & 07777) == 0;
  char buf[1 << 16];
  while (ok) {
    const ssize_t n = ::read(old.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(copy.fd(), std::string_view(buf, static_cast<size_t>(n))) == 0;
  }
  const bool kept = ok && ::fsync(copy.fd()) == 0 && ::renameat(dfd, temp.c_str(), dfd, bak.c_str()) == 0;
  if (!kept) ::unlinkat(dfd, temp.c_str(), 0);
  return kept;
}

} // namespace

int SaveWhole(const std::string &path, std::string_view bytes, const TSaveOptions &options, std::string &reason) {
  if (path.empty()) {
    reason = "не е зададено име на файл";
    return ENOENT;
  }
  TWritePlace place;
  if (const int err = ResolveForWrite(path, place); err != 0) {
    reason = WriteRefusalReason(err, place);
    return err;
  }
  const bool exists = place.Entry.ok();
  const struct stat &st = place.Stat;
  if (exists && S_ISDIR(st.st_mode)) {
    reason = SystemErrorReason(EISDIR);
    return EISDIR;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    reason = kNotRegularFile;
    return EINVAL;
  }
  if (exists && options.RefuseReadOnly) {
    if (const int err = WriteAccess(place); err != 0) {
      // A file on a medium that cannot be written is not a read-only file.
      reason = err == EACCES ? "файлът е само за четене" : SystemErrorReason(err);
      return err;
    }
  }
  std::string temp;
  TFileHandle fd(CreateSaveTemporary(place, options.Naming, temp));
  if (!fd.ok()) {
    const int err = errno;
    reason = err == EWOULDBLOCK ? "временният файл " + place.Path.substr(0, place.Path.size() - place.Name.size()) + temp +
                                        " е заключен от друг процес"
                                : SystemErrorReason(err);
    return err;
  }
  KillPoint("save: temporary made");
  // Private until locked; now the mode (and, where allowed, the owner and group) of the file it
  // replaces, as checked, or a new file's.
  int err = 0;
  if (exists) {
    [[maybe_unused]] const int owned = ::fchown(fd.fd(), st.st_uid, st.st_gid);
    if (::fchmod(fd.fd(), st.st_mode & 07777) != 0) err = errno;
  } else if (::fchmod(fd.fd(), DefaultFileMode()) != 0) {
    err = errno;
  }
  if (err == 0) err = WriteAll(fd.fd(), bytes);
  if (err == 0 && ::fsync(fd.fd()) != 0) err = errno;
  KillPoint("save: temporary written");
  if (err == 0 && exists && options.KeepBackup) {
    // The previous good copy stays as .bak; the target is never missing meanwhile.
    KeepPreviousCopy(place);
    KillPoint("save: previous copy kept");
  }
  // The temporary stays locked until it has the target's name: unlocked, another process's save
  // into this folder would take it for a leftover.
  if (err == 0 && ::renameat(place.Folder.fd(), temp.c_str(), place.Folder.fd(), place.Name.c_str()) != 0) err = errno;
  if (err == 0) {
    // The new name is durable before the save counts as done.
    SyncFolder(place.Folder.fd());
    KillPoint("save: renamed");
    // The file as it is under its name (the rename changed its change time): what a later save
    // compares with to tell another program's change.
    struct stat written {};
    if (options.Written) *options.Written = ::fstat(fd.fd(), &written) == 0 ? TFileIdentity::Of(written) : TFileIdentity();
  }
  // The bytes are on the disk (fsync): closing can report nothing more.
  fd.reset();
  if (err != 0) {
    ::unlinkat(place.Folder.fd(), temp.c_str(), 0);
    reason = SystemErrorReason(err);
  }
  return err;
}

bool ReplaceFile(const std::string &path, std::string_view bytes, bool keepBackup, std::string &reason,
                 TFileIdentity *written) {
  TSaveOptions options;
  options.KeepBackup = keepBackup;
  options.Written = written;
  return SaveWhole(path, bytes, options, reason) == 0;
}

void RemoveSaveLeftoversOnce(const std::string &fileName) {
  TWritePlace place;
  if (ResolveForWrite(fileName, place) == 0) RemoveSuffixedLeftoversOnce(place);
}

int ReplaceWhole(const std::string &fileName, std::string_view bytes, std::string *refusal) {
  TSaveOptions options;
  options.Naming = TTemporaryNaming::Suffixed;
  options.RefuseReadOnly = false;
  std::string why;
  const int err = SaveWhole(fileName, bytes, options, why);
  if (refusal) *refusal = err != 0 && why != SystemErrorReason(err) ? why : std::string();
  return err;
}

namespace {
int killCountdown = 0;
std::function<void(const char *)> &KillPointHook() {
  static std::function<void(const char *)> hook;
  return hook;
}
} // namespace

void KillPoint(const char *step) {
  if (KillPointHook()) KillPointHook()(step);
  if (killCountdown > 0 && --killCountdown == 0) ::raise(SIGKILL);
}

void SetKillPointHook(std::function<void(const char *step)> hook) { KillPointHook() = std::move(hook); }

void ArmKillPoint(int n) { killCountdown = n > 0 ? n : 0; }

} // namespace vcl
