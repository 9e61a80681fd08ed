#pragma once
// Another process that holds a lock of a file (flock, LOCK_EX) for as long as the object lives,
// as a second program working on the same file does; and a watch of this process's waits for
// such a lock.
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// Counts the waits of this process for the lock of a file (an existing one) while it lives, as
// the system lists them: a process blocked in flock is listed in /proc/locks under the lock's
// holder ("->"). A call that took no wait adds none, however long the machine made it take.
class TLockWaits {
public:
  explicit TLockWaits(const std::string &path) {
    struct stat st {};
    const std::string inode = ::stat(path.c_str(), &st) == 0 ? ":" + std::to_string(st.st_ino) + " " : std::string("?");
    const std::string waiter = " " + std::to_string(::getpid()) + " ";
    watcher_ = std::thread([this, inode, waiter] {
      bool waiting = false;
      while (!stop_) {
        std::ifstream in("/proc/locks");
        bool now = false;
        for (std::string line; std::getline(in, line);)
          now = now || (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos &&
                        line.find(waiter) != std::string::npos);
        if (now && !waiting) ++seen_;
        waiting = now;
        ++looks_;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~TLockWaits() {
    stop_ = true;
    watcher_.join();
  }
  TLockWaits(const TLockWaits &) = delete;
  TLockWaits &operator=(const TLockWaits &) = delete;

  // The waits seen, once the list has been looked at wholly since the call: a wait that ended
  // before the call is counted by then.
  int Seen() const {
    const long from = looks_;
    while (looks_ < from + 2) std::this_thread::yield();
    return seen_;
  }

private:
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::atomic<long> looks_{0};
  std::thread watcher_;
};

} // namespace oxtest
