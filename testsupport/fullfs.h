#pragma once
// A full disk for a test: work runs in a child process in which writes fail the way they fail on
// a full file system, after writing what fits. Two ways: a small tmpfs mounted in a mount
// namespace of the child's own (needs the superuser; nothing of it is seen outside the child or
// outlives it), and a limit of the file size (RLIMIT_FSIZE with SIGXFSZ ignored: a write beyond it
// fails with EFBIG; needs nothing).
//
// The work runs in the child only: it must not use the test framework's assertions; it returns
// what went wrong ("" when everything held), for the test to report.
#include <functional>
#include <string>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oxtest {

enum class FullDisk { FileSizeLimit, Tmpfs };

inline const char *FullDiskName(FullDisk kind) { return kind == FullDisk::Tmpfs ? "a full tmpfs" : "a file-size limit"; }

// Runs work in a child and returns what it returned (or why the child did not report).
inline std::string InChild(const std::function<std::string()> &work) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string said = work();
    for (size_t done = 0; done < said.size();) {
      const ssize_t n = ::write(fds[1], said.data() + done, said.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child ended with status " + std::to_string(status) + ")";
  return said;
}

// In the child: makes dir (empty) the place of the full disk. Tmpfs: a tmpfs of 256 KiB is
// mounted there, in a mount namespace of the child's own; false with the reason when the system
// does not allow it.
inline bool PrepareFullDisk(FullDisk kind, const std::string &dir, std::string &why) {
  if (kind == FullDisk::FileSizeLimit) return true;
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
    why = std::string("no tmpfs of our own here (") + std::strerror(errno) + "; it needs the superuser)";
    return false;
  }
  return true;
}

// In the child: from now on no file grows beyond `bytes` bytes (FileSizeLimit), or the file
// system of dir has no free block left (Tmpfs: a file there takes them all; a file keeps the
// room left in its last block, so one of `bytes` bytes, a multiple of 4096 plus less, may grow
// to the next multiple of 4096).
inline void FillDisk(FullDisk kind, const std::string &dir, off_t bytes) {
  if (kind == FullDisk::FileSizeLimit) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return;
  }
  const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// In the child: room again (the limit raised as far as allowed, the filler gone).
inline void FreeDisk(FullDisk kind, const std::string &dir) {
  if (kind == FullDisk::FileSizeLimit) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return;
  }
  ::unlink((dir + "/filler").c_str());
}

} // namespace oxtest
