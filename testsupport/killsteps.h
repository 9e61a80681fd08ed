#pragma once
// Kill -9 at every step: runs a piece of work in a child process that is killed (SIGKILL) at its
// n-th kill point (vcl::KillPoint), for n = 1, 2, ... until a child runs to the end, and lets the
// test look after each run at what the next start makes of what was left.
//
// The work runs in the child only: it must not use the test framework's assertions (a failure
// there is an exit code, reported by the harness), nor anything that needs another thread.
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <csignal>
#include <string>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace oxtest {

// The id of a process that has ended: a child that exited at once and was reaped, so that no
// process of that id runs (until the system gives the id out again).
inline long long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// For each n: prepare() in this process, then work() in a child killed at its n-th kill point
// (returning false makes the child exit with 1: a failure), then check(n, finished) in this
// process, finished telling whether the child ran to the end. Returns the number of kill points
// the work passed (the n at which it finished, minus one); stops at limit.
inline int KillAtEveryStep(const std::function<void()> &prepare, const std::function<bool()> &work,
                           const std::function<void(int step, bool finished)> &check, int limit = 500) {
  for (int n = 1; n <= limit; ++n) {
    prepare();
    if (::testing::Test::HasFatalFailure()) return n - 1;
    const pid_t child = ::fork();
    if (child == 0) {
      vcl::ArmKillPoint(n);
      const bool ok = work();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(killed || finished) << "step " << n << ": the work failed (status " << status << ")";
    check(n, finished);
    if (!killed) return n - 1;
  }
  ADD_FAILURE() << "the work passed more than " << limit << " kill points";
  return limit;
}

// Runs work in a child process and returns what it returned ("" when everything held; the work
// must not use the test framework's assertions), or why the child did not report.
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

// Runs work() in the second process of a fresh PID namespace, whose id is 2 in every such
// namespace (as a program started afresh in a container or sandbox has the same small id at
// every start), and returns its wait status (a kill point in the work kills it: WIFSIGNALED). -1
// when the system allows no new PID namespace here (why says why: it needs the superuser).
// The namespace has its own /proc where the system allows it. The first process of the namespace
// only waits: it cannot be killed from inside.
inline int RunInFreshPidNamespace(const std::function<bool()> &work, std::string &why) {
  int fds[2];
  if (::pipe(fds) != 0) {
    why = std::strerror(errno);
    return -1;
  }
  const pid_t outer = ::fork();
  if (outer == 0) {
    ::close(fds[0]);
    int result = -1;
    if (::unshare(CLONE_NEWPID) != 0) {
      result = -2 - errno;
    } else if (const pid_t first = ::fork(); first == 0) {
      // The namespace's own /proc, as a container has it, where the system allows one.
      if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
      const pid_t second = ::fork();
      if (second == 0) ::_exit(work() ? 0 : 1);
      int status = 0;
      while (::waitpid(second, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(::write(fds[1], &status, sizeof status) == sizeof status ? 0 : 1);
    } else {
      int status = 0;
      while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    [[maybe_unused]] const ssize_t said = ::write(fds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(fds[1]);
  int status = -1;
  if (::read(fds[0], &status, sizeof status) != sizeof status) status = -1;
  ::close(fds[0]);
  int ignored = 0;
  while (::waitpid(outer, &ignored, 0) < 0 && errno == EINTR) {
  }
  if (status <= -2) {
    why = std::string("no new PID namespace here (unshare: ") + std::strerror(-2 - status) + ")";
    return -1;
  }
  if (status == -1) why = "the namespace's processes did not report";
  return status;
}

} // namespace oxtest
