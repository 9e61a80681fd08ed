#include "TempFiles.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

int CreateLockedTemporary(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // A fresh file that nobody else has opened yet: the lock is free.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
  }
  return fd;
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
  std::vector<std::string> candidates;
  while (const dirent *e = ::readdir(dir)) {
    const long long pid = owner(e->d_name);
    if (pid > 0 && pid != ::getpid() && !ProcessRunning(pid)) candidates.emplace_back(e->d_name);
  }
  int removed = 0;
  for (const std::string &name : candidates) {
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A lock held elsewhere (a writer on another machine sharing the folder) keeps the file.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dfd, name.c_str(), 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

} // namespace vcl
