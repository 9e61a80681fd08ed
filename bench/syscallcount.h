#pragma once
// The number of system calls a piece of work makes, counted as the kernel sees them: the work
// runs in a child process (a fork of the benchmark) that this process traces, and every system
// call any thread of the child enters between the start and the end of the work is counted.
// A count does not depend on the machine's speed or load, so it shows a change of the work's
// system calls where a timing would drown it. -1 when the child cannot be traced.
// x86-64 Linux only (the machine the benchmarks run on).

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>

#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace benchsyscalls {

// The child marks the start and the end of the work with a call no program makes: getpgid of a
// process id that cannot exist.
constexpr long kMark = 0x7ffffff0;

inline void Mark() { (void)syscall(SYS_getpgid, kMark); }

inline long long CountSystemCalls(const std::function<void()> &work) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    raise(SIGSTOP);
    Mark();
    work();
    Mark();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL));
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  std::map<pid_t, bool> inCall;  // per thread: stopped at a call's entry, its exit to come
  int marks = 0;
  long long count = 0;
  for (;;) {
    const pid_t tid = waitpid(-1, &status, __WALL);
    if (tid < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      inCall.erase(tid);
      if (tid == child) break;
      continue;
    }
    int deliver = 0;
    if (WIFSTOPPED(status)) {
      const int sig = WSTOPSIG(status);
      if (sig == (SIGTRAP | 0x80)) {
        bool &entering = inCall[tid];
        entering = !entering;
        if (entering) {
          user_regs_struct regs{};
          ptrace(PTRACE_GETREGS, tid, nullptr, &regs);
          if (static_cast<long>(regs.orig_rax) == SYS_getpgid && static_cast<long>(regs.rdi) == kMark) ++marks;
          else if (marks == 1) ++count;
        }
      } else if (sig != SIGTRAP && sig != SIGSTOP) {
        deliver = sig;  // the child's own signals go through
      } else if (status >> 16 == PTRACE_EVENT_CLONE) {
        deliver = 0;
      }
    }
    ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void *>(static_cast<long>(deliver)));
  }
  waitpid(child, &status, 0);
  return marks == 2 ? count : -1;
}

}  // namespace benchsyscalls
