#include "TempFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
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
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

// Whether a flock failure says that the file system keeps no locks (rather than that another
// process holds one).
bool NoLocksKept(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == ENOSYS; }

// Takes the exclusive lock on a file just created by open(create): waits while a cleaner holds it
// (it took the file for a leftover in the instant before the lock), and tells whether the file
// still has its name afterwards. False (errno EAGAIN) when the cleaner removed it: the caller
// makes it again.
bool LockCreated(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // Without locks there is nothing to wait for.
    return NoLocksKept(errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
    errno = EAGAIN;
    return false;
  }
  return true;
}

template <class Create> int CreateLocked(Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = create();
    if (fd < 0) return -1;
    if (LockCreated(fd)) return fd;
    const int err = errno;
    ::close(fd);
    if (err != EAGAIN) {
      errno = err;
      return -1;
    }
  }
  errno = EAGAIN;
  return -1;
}

} // namespace

int CreateLockedTemporary(const std::string &path) {
  return CreateLocked([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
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

int RemoveStaleTemporaries(const std::string &folder, const TTemporaryOwner &owner) {
  DIR *dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const int dfd = ::dirfd(dir);
  std::vector<std::pair<std::string, long long>> candidates;
  while (const dirent *e = ::readdir(dir))
    if (const long long pid = owner(e->d_name); pid > 0) candidates.emplace_back(e->d_name, pid);
  int removed = 0;
  for (const auto &[name, pid] : candidates) {
    // Nothing of an interrupted save is worth keeping: the target still holds the last good copy.
    const int fd = OpenLeftover(dfd, name, pid);
    if (fd < 0) continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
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
  int fd = ::openat(dfd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  // The lock decides: one held elsewhere (a process of this machine or of another one sharing the
  // folder, this process included) keeps the file, whatever runs under the id in its name. Only
  // where no locks are kept does the id count.
  bool leftover = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
    leftover = true;
  else if (NoLocksKept(errno))
    leftover = pid > 0 && pid != ::getpid() && !ProcessRunning(pid);
  // Removed meanwhile by another process that found it first: nothing is left to recover.
  if (leftover && (::fstat(fd, &opened) != 0 || opened.st_nlink == 0)) leftover = false;
  if (!leftover) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int CreateLockedTemporaryAt(int dfd, const std::string &name) {
  return CreateLocked([&] { return ::openat(dfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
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
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = SyncFolder(fd);
  const int err = errno;
  ::close(fd);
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

void RemoveSaveLeftoversOnce(const std::string &fileName) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(fileName).second) return;
  }
  const size_t slash = fileName.rfind('/');
  const std::string prefix = (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + ".tmp";
  RemoveStaleTemporaries(FolderOf(fileName), [&prefix](std::string_view name) {
    return TemporaryOwner(name, prefix, [](std::string_view tail) {
      return !tail.empty() && tail.find_first_not_of("0123456789") == std::string_view::npos;
    });
  });
}

int ReplaceWhole(const std::string &fileName, std::string_view bytes) {
  RemoveSaveLeftoversOnce(fileName);
  const std::string temp = SaveTemporaryName(fileName);
  const int fd = CreateLockedTemporary(temp);
  if (fd < 0) return errno;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  int err = WriteAll(fd, bytes);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), fileName.c_str()) != 0) err = errno;
  if (err == 0) SyncFolderOf(fileName);
  // The bytes are on the disk (fsync): closing can report nothing more.
  ::close(fd);
  if (err != 0) ::unlink(temp.c_str());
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
