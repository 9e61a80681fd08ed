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

} // namespace oxtest
