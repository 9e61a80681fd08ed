// Leftovers of interrupted saves: what is stale and removed, and what is kept because a running
// process may still own it.
#include "TempFiles.h"
#include "killsteps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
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

// Only a regular file of our naming whose process has ended and that nobody holds a lock on goes.
TEST(TempFiles, OnlyStaleTemporariesAreRemoved) {
  const fs::path dir = fs::current_path() / "leftovers";
  fs::create_directories(dir);
  const std::string ended = std::to_string(oxtest::EndedProcess());
  const std::string running = std::to_string(::getppid());
  auto put = [&](const std::string &name) { std::ofstream(dir / name) << "x"; };
  put("tmp-" + ended + "-1");                 // stale
  put("tmp-" + ended + "-2");                 // stale
  put("tmp-" + running + "-3");               // its process runs
  put("tmp-" + std::to_string(::getpid()) + "-4"); // our own
  put("tmp-" + ended + "-x");                 // not our naming
  put("notes.txt");
  fs::create_directory(dir / ("tmp-" + ended + "-5"));
  fs::create_symlink(dir / "notes.txt", dir / ("tmp-" + ended + "-6"));
  // A writer elsewhere (another machine sharing the folder) holds its lock.
  const int held = vcl::CreateLockedTemporary((dir / ("tmp-" + ended + "-7")).string());
  ASSERT_GE(held, 0);
  EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0); // the lock is ours
  EXPECT_EQ(vcl::RemoveStaleTemporaries(dir.string(), Owner), 2);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"tmp-" + running + "-3", "tmp-" + std::to_string(::getpid()) + "-4",
                                               "tmp-" + ended + "-x", "notes.txt", "tmp-" + ended + "-5",
                                               "tmp-" + ended + "-6", "tmp-" + ended + "-7"}));
  ::close(held);
  // Once its lock is gone, the file of the ended process goes too.
  EXPECT_EQ(vcl::RemoveStaleTemporaries(dir.string(), Owner), 1);
  EXPECT_FALSE(fs::exists(dir / ("tmp-" + ended + "-7")));
  EXPECT_EQ(vcl::CreateLockedTemporary((dir / "notes.txt").string()), -1); // never an existing file
}
