// An update killed (SIGKILL) at every step of moving its files in, and then its recovery killed
// at every step too: after the next start the installation is wholly the old one or wholly the
// new one, never a mix, and no old file is lost.
#include "TempFiles.h"
#include "UpdateDescriptor.h"
#include "WebUpdate.h"
#include "killsteps.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace updaterecovery_test {

// A file system that refuses to remove a file while a descriptor of this process holds it open,
// as FUSE file systems may (NFS keeps such a file under a hidden name in its folder until it is
// closed, which keeps the folder from going just the same). Armed by a test.
std::atomic<bool> refuseRemovingOpenFiles{false};

// Whether a descriptor of this process holds the regular file `file` open.
bool HeldOpen(const struct stat &file) {
  DIR *fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const dirent *e = ::readdir(fds)) {
    struct stat st {};
    if (e->d_name[0] != '.' && ::fstat(std::atoi(e->d_name), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino)
      held = true;
  }
  ::closedir(fds);
  return held;
}

} // namespace updaterecovery_test

// The update removes files with unlinkat: this one stands for the system's in this program.
extern "C" int unlinkat(int dirfd, const char *path, int flags) noexcept {
  using Real = int (*)(int, const char *, int);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "unlinkat"));
  struct stat st {};
  if (updaterecovery_test::refuseRemovingOpenFiles && (flags & AT_REMOVEDIR) == 0 &&
      ::fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0 && updaterecovery_test::HeldOpen(st)) {
    errno = EBUSY;
    return -1;
  }
  return real(dirfd, path, flags);
}

namespace updaterecovery_test {

namespace fs = std::filesystem;

// The regular files of a folder (below it, by relative path) with their content and mode.
using Tree = std::map<std::string, std::pair<std::string, unsigned>>;

Tree Files(const fs::path &root, bool withStaging = false) {
  Tree t;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (!withStaging && rel == ".oxupdate-staging") {
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) t[rel] = {oxtest::ReadFile(it->path().string()), st.st_mode & 07777u};
  }
  return t;
}

void Put(const fs::path &path, const std::string &bytes, unsigned mode) {
  fs::create_directories(path.parent_path());
  oxtest::WriteFile(path.string(), bytes);
  ::chmod(path.c_str(), mode);
}

struct Installation {
  fs::path root = fs::path(oxtest::TempRoot()) / "inst";
  fs::path staging = root / ".oxupdate-staging";
  oxupdate::UpdateDescriptor d;
  Tree before, after;

  Installation() {
    // Two files replaced (one a program), one new in a new folder, one left alone.
    const struct {
      const char *path, *old, *fresh;
      unsigned mode;
      bool program;
    } files[] = {{"orvexia", "old program", "new program", 0755, true},
                 {"HTML/help.html", "old help", "new help", 0644, false},
                 {"tools/convert", nullptr, "new tool", 0755, true}};
    for (const auto &f : files) {
      d.Files.push_back({f.path, std::string(f.fresh).size(), oxupdate::Sha256Hex(f.fresh), f.program});
      if (f.old) before[f.path] = {f.old, f.mode};
      after[f.path] = {f.fresh, f.mode};
    }
    before["readme.txt"] = after["readme.txt"] = {"stays", 0644};
    d.Version = "6.0.1.0";
    d.Date = "01/02/2020 10:00:00";
  }
  // The old installation, with the new files downloaded and verified into the staging folder.
  void Stage() {
    fs::remove_all(root);
    for (const auto &[path, file] : before) Put(root / path, file.first, file.second);
    fs::create_directories(staging);
    ::chmod(staging.c_str(), 0700);
    for (const auto &[path, file] : after)
      if (path != "readme.txt") Put(staging / path, file.first, 0600);
  }
  QString Dir() const { return QString::fromStdString(root.string()); }
};

TEST(UpdateRecovery, AnUpdateKilledAtAnyStepIsWholeAfterTheNextStart) {
  Installation inst;
  int rolledBack = 0, completed = 0;
  const int steps = oxtest::KillAtEveryStep(
      [&] { inst.Stage(); },
      [&] {
        QString error;
        return oxupdate::ApplyStagedUpdate(inst.d, inst.Dir(), error);
      },
      [&](int step, bool finished) {
        SCOPED_TRACE("the update killed at step " + std::to_string(step));
        if (finished) {
          EXPECT_EQ(Files(inst.root, true), inst.after);
          return;
        }
        // Killed at any step, the installation lacks none of its files (the program above all,
        // which the recovery at the next start needs): each is the old one or the new one.
        const Tree kept = Files(inst.root);
        for (const auto &[path, file] : inst.before)
          EXPECT_TRUE(kept.count(path) && (kept.at(path) == file || kept.at(path) == inst.after.at(path))) << path;
        // What the kill left, to start from again for each step of the recovery.
        const fs::path left = fs::path(oxtest::TempRoot()) / "left";
        fs::remove_all(left);
        fs::copy(inst.root, left, fs::copy_options::recursive);
        oxtest::KillAtEveryStep(
            [&] {
              fs::remove_all(inst.root);
              fs::copy(left, inst.root, fs::copy_options::recursive);
            },
            [&] {
              QString message;
              return oxupdate::RecoverInterruptedUpdate(inst.Dir(), message);
            },
            [&](int again, bool) {
              SCOPED_TRACE("its recovery killed at step " + std::to_string(again));
              QString message;
              EXPECT_TRUE(oxupdate::RecoverInterruptedUpdate(inst.Dir(), message)) << message.toStdString();
              const Tree now = Files(inst.root, true);
              EXPECT_TRUE(now == inst.before || now == inst.after);
              if (now == inst.before) ++rolledBack;
              if (now == inst.after) ++completed;
            });
      });
  // A journal, two files set aside, three moved in, the commit.
  EXPECT_EQ(steps, 7);
  EXPECT_GT(rolledBack, 0);
  EXPECT_GT(completed, 0);
}

// The liveness of an update is its journal's lock alone: a staging folder whose journal a process
// holds locked belongs to an update in progress and is left alone (the next update is refused);
// one whose journal nobody holds is recovered and removed, whatever process has the id in the
// journal's name (ids are given out again after a reboot: an unrelated process, or this one), and
// so is one without a journal (left by an earlier version of the program), whose old files go
// back to their places.
TEST(UpdateRecovery, OnlyTheStagingFolderOfAnUpdateThatHoldsNoLockIsRecovered) {
  Installation inst;
  struct Case {
    const char *name;
    long long pid; // 0: no journal
    bool locked, recovered;
  } cases[] = {{"its process ended", oxtest::EndedProcess(), false, true},
               {"no journal", 0, false, true},
               {"an unrelated process runs under its id", ::getppid(), false, true},
               {"this process has its id", ::getpid(), false, true},
               {"held locked by an update that runs", oxtest::EndedProcess(), true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    inst.Stage();
    // Killed after its first file was set aside: the program is missing from the installation.
    fs::create_directories(inst.staging / ".backup");
    fs::rename(inst.root / "orvexia", inst.staging / ".backup" / "orvexia");
    const fs::path journal = inst.staging / (".oxupdate-journal-" + std::to_string(c.pid) + "-00112233445566ff");
    if (c.pid != 0)
      oxtest::WriteFile(journal.string(), "OrvexiaUpdateJournal 1\nmove=1\torvexia\nmove=1\tHTML/help.html\nmove=0\ttools/convert\nready\n");
    const int held = c.locked ? ::open(journal.c_str(), O_RDONLY) : -1;
    if (held >= 0) ::flock(held, LOCK_EX);
    QString message;
    EXPECT_EQ(oxupdate::RecoverInterruptedUpdate(inst.Dir(), message), c.recovered) << message.toStdString();
    if (held >= 0) ::close(held);
    if (c.recovered) {
      EXPECT_EQ(Files(inst.root, true), inst.before);
      EXPECT_TRUE(message.contains(QStringLiteral("върнато"))) << message.toStdString();
    } else {
      EXPECT_TRUE(fs::exists(inst.staging / ".backup" / "orvexia"));
      EXPECT_TRUE(message.contains(QStringLiteral("друго обновяване"))) << message.toStdString();
    }
  }
}

// An update killed in a fresh PID namespace (a container or sandbox, where the program has the
// same small id at every start) is rolled back by the next start in another fresh one, which has
// the very id in the journal's name.
TEST(UpdateRecovery, AnUpdateKilledInASandboxIsRecoveredByTheNextStartThere) {
  Installation inst;
  inst.Stage();
  std::string why;
  const int killed = oxtest::RunInFreshPidNamespace(
      [&] {
        // Killed once the old program is set aside and the new one moved in, the rest not yet.
        vcl::ArmKillPoint(3);
        QString error;
        return oxupdate::ApplyStagedUpdate(inst.d, inst.Dir(), error);
      },
      why);
  if (killed == -1) GTEST_SKIP() << why;
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
  ASSERT_TRUE(fs::exists(inst.staging));
  const int started = oxtest::RunInFreshPidNamespace(
      [&] {
        QString message;
        return ::getpid() == 2 && oxupdate::RecoverInterruptedUpdate(inst.Dir(), message);
      },
      why);
  EXPECT_TRUE(WIFEXITED(started) && WEXITSTATUS(started) == 0) << started;
  EXPECT_EQ(Files(inst.root, true), inst.before);
}

// The folders an update makes in the installation get the mode of its programs, 0755, whatever
// the umask (a folder of 0700 under umask 077 would hide the files in it, 0644 and 0755, from
// every other user).
TEST(UpdateRecovery, FoldersAnUpdateMakesAreOpenToAllLikeItsFiles) {
  Installation inst;
  inst.Stage();
  const mode_t umask = ::umask(077);
  QString error;
  const bool applied = oxupdate::ApplyStagedUpdate(inst.d, inst.Dir(), error);
  ::umask(umask);
  ASSERT_TRUE(applied) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat((inst.root / "tools").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Files(inst.root, true), inst.after);
}

// An update whose move fails and whose undo fails too (the new program moved in was replaced by a
// folder, so the old one cannot go back over it) keeps its staging folder: the old program stays
// there, and the next start (after the process ended) puts it back.
TEST(UpdateRecovery, OldFilesThatCannotGoBackWaitForTheNextStart) {
  Installation inst;
  inst.Stage();
  const pid_t child = ::fork();
  if (child == 0) {
    bool first = true;
    vcl::SetKillPointHook([&](const char *step) {
      if (!first || std::string(step) != "update: a new file moved in") return;
      first = false;
      fs::remove(inst.root / "orvexia");
      Put(inst.root / "orvexia" / "x", "in the way", 0644);
      Put(inst.root / "tools", "in the way", 0644);  // the new tool's folder cannot be made
    });
    QString error;
    const bool applied = oxupdate::ApplyStagedUpdate(inst.d, inst.Dir(), error);
    ::_exit(!applied && error.contains(QStringLiteral("Старите файлове остават в папката за обновяване")) ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(oxtest::ReadFile((inst.staging / ".backup" / "orvexia").string()), "old program");
  // What was in the way is gone; the next start puts the old files back.
  fs::remove_all(inst.root / "orvexia");
  fs::remove(inst.root / "tools");
  QString message;
  EXPECT_TRUE(oxupdate::RecoverInterruptedUpdate(inst.Dir(), message)) << message.toStdString();
  EXPECT_EQ(Files(inst.root, true), inst.before);
}

// On a file system that cannot remove a file while it is open, the update and the recovery at
// the next start still remove their staging folder, journal and all: an update that ran, and the
// recovery of one killed before its commit (rolled back) and after it (complete).
TEST(UpdateRecovery, TheStagingFolderGoesWhereOpenFilesCannotBeRemoved) {
  Installation inst;
  const std::string ready = "OrvexiaUpdateJournal 1\nmove=1\torvexia\nmove=1\tHTML/help.html\nmove=0\ttools/convert\nready\n";
  struct Case {
    const char *name;
    std::function<bool(QString &)> run;
    bool updated; // the installation is the new one afterwards, else the old one
  } cases[] = {
      {"an update", [&](QString &said) { return oxupdate::ApplyStagedUpdate(inst.d, inst.Dir(), said); }, true},
      {"the recovery of an update killed before its commit",
       [&](QString &said) {
         fs::create_directories(inst.staging / ".backup");
         fs::rename(inst.root / "orvexia", inst.staging / ".backup" / "orvexia");
         oxtest::WriteFile((inst.staging / ".oxupdate-journal-1-00112233445566ff").string(), ready);
         return oxupdate::RecoverInterruptedUpdate(inst.Dir(), said);
       },
       false},
      {"the recovery of an update killed after its commit",
       [&](QString &said) {
         fs::create_directories(inst.staging / ".backup" / "HTML");
         for (const char *old : {"orvexia", "HTML/help.html"}) fs::rename(inst.root / old, inst.staging / ".backup" / old);
         for (const auto &[path, file] : inst.after) Put(inst.root / path, file.first, file.second);
         fs::remove_all(inst.staging / "tools");
         fs::remove(inst.staging / "orvexia");
         fs::remove(inst.staging / "HTML" / "help.html");
         oxtest::WriteFile((inst.staging / ".oxupdate-journal-1-00112233445566ff").string(), ready + "commit\n");
         return oxupdate::RecoverInterruptedUpdate(inst.Dir(), said);
       },
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    inst.Stage();
    refuseRemovingOpenFiles = true;
    QString said;
    const bool done = c.run(said);
    refuseRemovingOpenFiles = false;
    EXPECT_TRUE(done) << said.toStdString();
    EXPECT_FALSE(fs::exists(inst.staging));
    EXPECT_EQ(Files(inst.root, true), c.updated ? inst.after : inst.before);
  }
}

} // namespace updaterecovery_test
