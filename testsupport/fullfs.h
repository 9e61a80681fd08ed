#pragma once
// A full disk for a test: work runs in a child process in which writes fail the way they fail on
// a full file system, after writing what fits. Two ways: a small tmpfs mounted in a mount
// namespace of the child's own (needs the superuser; nothing of it is seen outside the child or
// outlives it), and a limit of the file size (RLIMIT_FSIZE with SIGXFSZ ignored: a write beyond it
// fails with EFBIG; needs nothing).
//
// The work runs in the child only (oxtest::InChild): it must not use the test framework's
// assertions; it returns what went wrong ("" when everything held), for the test to report.
#include "killsteps.h"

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

// In a child only: mounts a tmpfs of `kib` KiB at dir (an existing folder, whose content it then
// hides) in a mount namespace of the process's own, so that nothing of it is seen outside the
// process or outlives it. False with the reason when the system does not allow it.
inline bool MountPrivateTmpfs(const std::string &dir, int kib, std::string &why) {
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why = std::string("no file system of our own here (") + std::strerror(errno) + "; mounting one needs the superuser)";
    return false;
  }
  return true;
}

// In the child: makes dir (empty) the place of the full disk (Tmpfs: a tmpfs of 256 KiB mounted
// there); false with the reason when the system does not allow it.
inline bool PrepareFullDisk(FullDisk kind, const std::string &dir, std::string &why) {
  return kind == FullDisk::FileSizeLimit || MountPrivateTmpfs(dir, 256, why);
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
