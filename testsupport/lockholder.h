#pragma once
// Another process that holds a lock of a file (flock, LOCK_EX) for as long as the object lives,
// as a second program working on the same file does.
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oxtest {

class TLockHolder {
public:
  // Starts the process and returns once it holds the lock of path (an existing file); Held()
  // tells whether it does.
  explicit TLockHolder(const std::string &path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Goes with the test, whatever ends it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = ::open(path.c_str(), O_RDWR);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      [[maybe_unused]] const ssize_t said = ::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~TLockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  TLockHolder(const TLockHolder &) = delete;
  TLockHolder &operator=(const TLockHolder &) = delete;

  bool Held() const { return held_; }

private:
  pid_t pid_ = -1;
  bool held_ = false;
};

} // namespace oxtest
