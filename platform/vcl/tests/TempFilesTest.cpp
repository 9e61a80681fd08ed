// Leftovers of interrupted saves: what is stale and removed, and what is kept because a running
// process may still own it.
#include "TempFiles.h"
#include "killsteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <csignal>

#include <cstddef>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// "tmp-<pid>-<n>" with a number after the "-".
long long Owner(std::string_view name) {
  return vcl::TemporaryOwner(name, "tmp-", [](std::string_view tail) { return !tail.empty() && tail.find_first_not_of("0123456789") == std::string_view::npos; });
}

} // namespace

TEST(TempFiles, OwnerIsReadFromOurNamingOnly) {
  struct Case {
    const char *name;
    long long pid;
  };
  const Case cases[] = {{"tmp-123-4", 123}, {"tmp-123-", 0}, {"tmp--4", 0}, {"tmp-12a-4", 0}, {"tmp-123-4x", 0},
                        {"xtmp-123-4", 0},  {"tmp-0-4", 0},  {"tmp-", 0},   {"tmp-99999999999-1", 0}};
  for (const Case &c : cases) EXPECT_EQ(Owner(c.name), c.pid) << c.name;
}

// Names made with UniqueTag: the process id, "-", 16 hexadecimal digits, then the tail.
TEST(TempFiles, TaggedNamesCarryTheirOwner) {
  const std::string tag = vcl::UniqueTag(), again = vcl::UniqueTag();
  EXPECT_NE(tag, again);
  auto owner = [](std::string_view name) {
    return vcl::TaggedOwner(name, "job-", [](std::string_view tail) { return tail == ".tmp"; });
  };
  EXPECT_EQ(owner("job-" + tag + ".tmp"), ::getpid());
  struct Case {
    const char *name;
    long long pid;
  };
  const Case cases[] = {{"job-42-0123456789abcdef.tmp", 42}, {"job-42-0123456789abcde.tmp", 0}, {"job-42-0123456789ABCDEF.tmp", 0},
                        {"job-42-0123456789abcdef.txt", 0},  {"job-42-0123456789abcdef", 0},    {"job--0123456789abcdef.tmp", 0},
                        {"job-42-7.tmp", 0}};
  for (const Case &c : cases) EXPECT_EQ(owner(c.name), c.pid) << c.name;
}

TEST(TempFiles, ProcessesThatRunAreKnown) {
  EXPECT_TRUE(vcl::ProcessRunning(::getpid()));
  EXPECT_TRUE(vcl::ProcessRunning(::getppid()));
  EXPECT_FALSE(vcl::ProcessRunning(oxtest::EndedProcess()));
  // Ids that name no single process are never taken for ended ones.
  for (long long pid : {0LL, -1LL, 1LL << 40}) EXPECT_TRUE(vcl::ProcessRunning(pid)) << pid;
}

// Only a regular file of our naming that nobody holds a lock on goes: the lock alone tells a
// temporary being written from a leftover, whatever process has the id in its name (an ended
// one, an unrelated one that was given the id again, this process).
TEST(TempFiles, OnlyStaleTemporariesAreRemoved) {
  const fs::path dir = fs::current_path() / "leftovers";
  fs::create_directories(dir);
  const std::string ended = std::to_string(oxtest::EndedProcess());
  const std::string running = std::to_string(::getppid()), self = std::to_string(::getpid());
  auto put = [&](const std::string &name) { std::ofstream(dir / name) << "x"; };
  put("tmp-" + ended + "-1");   // its process ended
  put("tmp-" + running + "-2"); // an unrelated process runs under the id
  put("tmp-" + self + "-3");    // this process has the id
  put("tmp-" + ended + "-x");   // not our naming
  put("notes.txt");
  fs::create_directory(dir / ("tmp-" + ended + "-5"));
  fs::create_symlink(dir / "notes.txt", dir / ("tmp-" + ended + "-6"));
  // Writers that run hold their locks: one of another process (elsewhere, or another machine
  // sharing the folder), and one of this process.
  const int held = vcl::CreateLockedTemporary((dir / ("tmp-" + ended + "-7")).string());
  const int ours = vcl::CreateLockedTemporary((dir / ("tmp-" + self + "-8")).string());
  ASSERT_GE(held, 0);
  ASSERT_GE(ours, 0);
  EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0); // the lock is ours
  EXPECT_EQ(vcl::RemoveStaleTemporaries(dir.string(), Owner), 3);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"tmp-" + ended + "-x", "notes.txt", "tmp-" + ended + "-5", "tmp-" + ended + "-6",
                                               "tmp-" + ended + "-7", "tmp-" + self + "-8"}));
  ::close(held);
  // Once its lock is gone, the file goes too.
  EXPECT_EQ(vcl::RemoveStaleTemporaries(dir.string(), Owner), 1);
  EXPECT_FALSE(fs::exists(dir / ("tmp-" + ended + "-7")));
  EXPECT_TRUE(fs::exists(dir / ("tmp-" + self + "-8")));
  ::close(ours);
  EXPECT_EQ(vcl::CreateLockedTemporary((dir / "notes.txt").string()), -1); // never an existing file
}

// A program in a container or sandbox has the same small process id at every start: a leftover
// of a run killed in one fresh PID namespace carries the very id of the next run, in another
// fresh one, which still recovers it.
TEST(TempFiles, ALeftoverOfTheSameIdInAFreshPidNamespaceIsRecovered) {
  const fs::path dir = fs::current_path() / "sandbox";
  fs::create_directories(dir);
  std::string why;
  const int killed = oxtest::RunInFreshPidNamespace(
      [&] {
        const int fd = vcl::CreateLockedTemporary((dir / ("tmp-" + std::to_string(::getpid()) + "-1")).string());
        if (fd < 0) return false;
        ::raise(SIGKILL);
        return false;
      },
      why);
  if (killed == -1) GTEST_SKIP() << why;
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  ASSERT_EQ(Names(dir), std::set<std::string>{"tmp-2-1"});
  const int next = oxtest::RunInFreshPidNamespace(
      [&] {
        if (::getpid() != 2) return false;
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        const int fd = vcl::OpenLeftover(dfd, "tmp-2-1", 2);
        return fd >= 0 && vcl::RemoveStaleTemporaries(dir.string(), Owner) == 0 && ::close(fd) == 0 &&
               vcl::RemoveStaleTemporaries(dir.string(), Owner) == 1;
      },
      why);
  EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_TRUE(fs::is_empty(dir));
}

namespace tempfiles_test {

// In a child: from now on every flock fails with ENOLCK, as on a file system that keeps no
// locks (a network file system mounted without them). False when the system refuses the filter.
bool WithoutLocks() {
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the file system keeps no locks, the process id in a leftover's name decides - and a
// start in a fresh PID namespace has the very id of the process that died in another one: its
// leftover is still recovered, while a file this process has open itself stays its own.
TEST(TempFiles, WithoutLocksALeftoverOfThisVeryIdIsRecoveredUnlessThisProcessHasItOpen) {
  const fs::path dir = fs::current_path() / "nolocks";
  fs::create_directories(dir);
  std::string why;
  const int killed = oxtest::RunInFreshPidNamespace(
      [&] {
        if (!WithoutLocks() || ::flock(0, LOCK_SH) == 0 || errno != ENOLCK) return false;
        if (vcl::CreateLockedTemporary((dir / ("tmp-" + std::to_string(::getpid()) + "-1")).string()) < 0) return false;
        ::raise(SIGKILL);
        return false;
      },
      why);
  if (killed == -1) GTEST_SKIP() << why;
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "the filter or the temporary failed: " << killed;
  ASSERT_EQ(Names(dir), std::set<std::string>{"tmp-2-1"});
  const int next = oxtest::RunInFreshPidNamespace(
      [&] {
        if (::getpid() != 2 || !WithoutLocks()) return false;
        const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        // Work of this process's own, under the same id.
        const int own = vcl::CreateLockedTemporary((dir / "tmp-2-2").string());
        const bool ownKept = own >= 0 && vcl::OpenLeftover(dfd, "tmp-2-2", 2) < 0;
        // The dead process's leftover is recovered (opened, then removed), and whatever holds it
        // now, this process's own work stays.
        const int left = vcl::OpenLeftover(dfd, "tmp-2-1", 2);
        return ownKept && left >= 0 && ::unlinkat(dfd, "tmp-2-1", 0) == 0 && ::close(left) == 0 &&
               vcl::RemoveStaleTemporaries(dir.string(), Owner) == 0;
      },
      why);
  EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
  EXPECT_EQ(Names(dir), std::set<std::string>{"tmp-2-2"});
}

} // namespace tempfiles_test
