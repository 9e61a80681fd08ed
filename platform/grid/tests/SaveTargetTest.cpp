// Where a save writes: a link of another user planted in a folder every user may write to is
// never followed (the rule the system applies to links there), by any writer and not for the
// previous copy either; a medium that cannot be written is named as such; what another user
// does meanwhile (a link swapped in and out, a FIFO, a lock) never gives the document away nor
// stops the save.
#include "GridStreams.h"
#include "TempFiles.h"
#include "fullfs.h"
#include "otherusers.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace savetarget_test {

namespace fs = std::filesystem;

constexpr uid_t kOther = 12345, kFolderOwner = 23456;

// Why files cannot be given to other users here ("" when they can): not the superuser, or one
// whose user namespace maps no other users.
std::string NoOtherUsers() {
  if (::geteuid() != 0) return "giving files to other users needs the superuser";
  const std::string probe = oxtest::TempRoot() + "/owner-probe";
  oxtest::WriteFile(probe, "");
  const bool given = ::lchown(probe.c_str(), kOther, kOther) == 0;
  const int err = errno;
  ::unlink(probe.c_str());
  return given ? "" : std::string("files cannot be given to other users here (") + std::strerror(err) + ")";
}

// Every writer of the grid's files that goes through ReplaceFile.
struct Writer {
  const char *name;
  std::function<bool(const std::string &path, std::string &error)> save;
};

std::vector<Writer> Writers() {
  oxgrid::GridData g;
  g.SetColCount(3);
  g.SetRowCount(3);
  g.SetCell(1, 1, "new");
  return {{"ReplaceFile", [](const std::string &p, std::string &e) { return oxgrid::ReplaceFile(p, "new", false, e); }},
          {"ReplaceFile keeping a copy", [](const std::string &p, std::string &e) { return oxgrid::ReplaceFile(p, "new", true, e); }},
          {"WriteFileSafely", [](const std::string &p, std::string &e) { return oxgrid::WriteFileSafely(p, "new", e); }},
          {".oxl", [g](const std::string &p, std::string &e) { return oxgrid::SaveOxlFile(g, p, e); }},
          {".csv", [g](const std::string &p, std::string &e) { return oxgrid::SaveCsvFile(g, p, e); }},
          {".htm", [g](const std::string &p, std::string &e) { return oxgrid::SaveHtmlFile(g, p, e); }},
          {".asc", [g](const std::string &p, std::string &e) { return oxgrid::SaveAsciiFile(g, p, e); }}};
}

// A link under a document's name, in folders of several kinds and of several owners: followed
// (the file it points to replaced) unless another user placed it in a folder other users may write
// to (every user or a group, sticky or not), the folder's owner included, or in a folder another
// user made inside such a folder.
TEST(SaveTarget, AnotherUsersLinkInASharedFolderIsNeverFollowed) {
  if (const std::string why = NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  const fs::path root = fs::path(oxtest::TempRoot()) / "shared";
  // inner: the link lies in a folder of its own inside the shared one (made by innerOwner, 0755).
  struct Case {
    const char *name;
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
    bool inner = false;
    uid_t innerOwner = 0;
  } cases[] = {{"another user's link in a sticky folder for all", 01777, kOther, false},
               {"our own link there", 01777, 0, true},
               {"the folder owner's link there", 01777, kFolderOwner, false},
               {"another user's link in a folder for all without the sticky bit", 0777, kOther, false},
               {"another user's link in a sticky folder for its group", 01775, kOther, false},
               {"another user's link in a team folder (2775)", 02775, kOther, false},
               {"our own link in a team folder", 02775, 0, true},
               {"the link of a folder's owner, a folder made in a shared one", 01777, kOther, false, true, kOther},
               {"our own link in our own folder inside a shared one", 0777, 0, true, true, 0}};
  for (const Case &c : cases) {
    for (const Writer &w : Writers()) {
      SCOPED_TRACE(std::string(c.name) + ", " + w.name);
      fs::remove_all(root);
      fs::create_directories(root / "home");
      const fs::path shared = root / "tmp", victim = root / "home" / "data.txt";
      const fs::path folder = c.inner ? shared / "proj" : shared, doc = folder / "doc";
      fs::create_directories(folder);
      ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
      if (c.inner) {
        ASSERT_EQ(::chown(folder.c_str(), c.innerOwner, c.innerOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
      }
      oxtest::WriteFile(victim.string(), "precious");
      fs::create_symlink(victim, doc);
      ASSERT_EQ(::lchown(doc.c_str(), c.linkOwner, c.linkOwner), 0);
      std::string error;
      const bool saved = w.save(doc.string(), error);
      EXPECT_EQ(saved, c.followed) << error;
      EXPECT_TRUE(fs::is_symlink(doc));
      EXPECT_EQ(oxtest::ReadFile(victim.string()) != "precious", c.followed);
      if (!c.followed) {
        EXPECT_NE(error.find("връзка на друг потребител"), std::string::npos) << error;
      }
      // Nothing is left in the shared folder but the link.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
  }
}

// The superuser saving into a user's private folder, no shared folder above it (the test's folder
// made the root of a child process): the user places what they like there, so a link of theirs
// under the document's name, or in a folder on the way, is not followed, by absolute or relative
// name; the file it points to stays as it was. The superuser's own link there leads on.
TEST(SaveTarget, TheSuperuserFollowsNoLinkOfAUsersPrivateFolder) {
  if (const std::string why = NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  const fs::path jail = fs::path(oxtest::TempRoot()) / "jail";
  fs::create_directories(jail / "home");
  fs::create_directories(jail / "alice" / "proj");
  ASSERT_EQ(::chmod(jail.c_str(), 0755), 0);
  oxtest::WriteFile((jail / "home" / "data.txt").string(), "precious");
  oxtest::WriteFile((jail / "home" / "ours.txt").string(), "ours");
  ASSERT_EQ(::chown((jail / "alice").c_str(), kFolderOwner, kFolderOwner), 0);
  ASSERT_EQ(::chmod((jail / "alice").c_str(), 0700), 0);
  fs::create_symlink("/home/data.txt", jail / "alice" / "doc");
  ASSERT_EQ(::lchown((jail / "alice" / "doc").c_str(), kFolderOwner, kFolderOwner), 0);
  fs::create_symlink("/home", jail / "alice" / "proj" / "out");
  ASSERT_EQ(::lchown((jail / "alice" / "proj" / "out").c_str(), kOther, kOther), 0);
  fs::create_symlink("/home/ours.txt", jail / "alice" / "mine");
  const std::string said = oxtest::InChild([&]() -> std::string {
    if (::chroot(jail.c_str()) != 0 || ::chdir("/") != 0) return std::string("skip: no root of its own here (") + std::strerror(errno) + ")";
    std::string failures;
    struct Case {
      const char *folder, *name;
      bool followed;
    } cases[] = {{"/", "alice/doc", false}, {"/alice", "doc", false}, {"/", "alice/proj/out/data.txt", false},
                 {"/alice/proj", "out/data.txt", false}, {"/", "alice/mine", true}};
    for (const Case &c : cases) {
      std::string error;
      const bool saved = ::chdir(c.folder) == 0 && oxgrid::ReplaceFile(c.name, "new", false, error);
      if (saved != c.followed) failures += std::string(c.folder) + " " + c.name + ": " + (saved ? "followed" : error) + "\n";
      else if (!saved && error.find("връзка на друг потребител") == std::string::npos)
        failures += std::string(c.name) + ": " + error + "\n";
    }
    return failures;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
  EXPECT_EQ(oxtest::ReadFile((jail / "home" / "data.txt").string()), "precious");
  EXPECT_EQ(oxtest::ReadFile((jail / "home" / "ours.txt").string()), "new");
  EXPECT_TRUE(fs::is_symlink(jail / "alice" / "doc"));
}

// The previous copy (".bak") of a document in a sticky folder for all, where another user planted
// a link under the copy's name: a save by a user who may not replace that link keeps no copy, and
// writes nothing through the link.
TEST(SaveTarget, ThePreviousCopyIsNeverWrittenThroughAPlantedLink) {
  if (const std::string why = NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  constexpr uid_t kUser = 65534;
  // A folder every user may enter (the test's own folder is the superuser's alone).
  char pattern[] = "/tmp/oxsticky.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{root};
  ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
  const fs::path folder = root / "tmp", home = root / "home", doc = folder / "doc.oxl", victim = home / "data.txt";
  fs::create_directories(folder);
  fs::create_directories(home);
  ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  oxtest::WriteFile(victim.string(), "precious");
  oxtest::WriteFile(doc.string(), "the last good copy");
  for (const fs::path &p : {home, victim, doc}) ASSERT_EQ(::chown(p.c_str(), kUser, kUser), 0);
  fs::create_symlink(victim, doc.string() + ".bak");
  ASSERT_EQ(::lchown((doc.string() + ".bak").c_str(), kOther, kOther), 0);
  const std::string said = oxtest::InChild([&]() -> std::string {
    if (::setgid(kUser) != 0 || ::setuid(kUser) != 0) return "skip: this process cannot become another user here";
    std::string reason;
    if (!oxgrid::ReplaceFile(doc.string(), "the new copy", true, reason)) return "the save failed: " + reason;
    return "";
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
  EXPECT_EQ(oxtest::ReadFile(victim.string()), "precious");
  EXPECT_EQ(oxtest::ReadFile(doc.string()), "the new copy");
  EXPECT_TRUE(fs::is_symlink(doc.string() + ".bak"));
}

// A save onto a medium that cannot be written says so, for a file that is there and for a new
// one; a file of its own that may not be written is read-only.
TEST(SaveTarget, AReadOnlyMediumIsNamedAsSuch) {
  const fs::path dir = fs::path(oxtest::TempRoot()) / "medium";
  fs::create_directories(dir);
  const std::string said = oxtest::InChild([&]() -> std::string {
    std::string why;
    if (!oxtest::MountPrivateTmpfs(dir.string(), 64, why)) return "skip: " + why;
    oxtest::WriteFile((dir / "doc.csv").string(), "old");
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "skip: the medium cannot be made read-only";
    std::string failures;
    for (const char *name : {"doc.csv", "new.csv"}) {
      std::string reason;
      if (oxgrid::ReplaceFile((dir / name).string(), "new", false, reason)) failures += std::string(name) + " was saved; ";
      if (reason != oxgrid::SystemErrorReason(EROFS)) failures += std::string(name) + ": " + reason + "; ";
    }
    if (oxtest::ReadFile((dir / "doc.csv").string()) != "old") failures += "doc.csv changed; ";
    return failures;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
}

std::string Octal(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode);
  return text;
}

// A name that is not a regular file (a FIFO, a link to one) is no document to replace: the save
// says so and leaves it, never replaced, never waited on.
TEST(SaveTarget, ANameThatIsNotARegularFileIsRefusedAndLeft) {
  const fs::path dir = fs::path(oxtest::TempRoot()) / "pipes";
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0644), 0);
  fs::create_symlink(dir / "fifo.csv", dir / "link.csv");
  for (const char *name : {"fifo.csv", "link.csv"}) {
    SCOPED_TRACE(name);
    std::string reason;
    EXPECT_FALSE(oxgrid::ReplaceFile((dir / name).string(), "new", true, reason));
    EXPECT_NE(reason.find("не е обикновен файл"), std::string::npos) << reason;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.csv"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A save's fresh temporary cannot be opened by another user, let alone locked, before the save
// holds its own lock on it (a lock taken first would keep the save waiting): it is private until
// then, for documents and for the ini file and the registry store alike.
TEST(SaveTarget, AFreshTemporaryIsPrivateUntilItIsLocked) {
  if (const std::string why = oxtest::NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  oxtest::TOpenRoot root;
  const std::string folder = root.path + "/shared", doc = folder + "/doc.csv";
  ASSERT_TRUE(oxtest::MakeFolder(folder, 0, 01777));
  struct Writer {
    const char *name;
    std::function<bool()> save;
  } writers[] = {{"a document", [&] {
                    std::string reason;
                    return oxgrid::ReplaceFile(doc, "new", false, reason);
                  }},
                 {"the ini file or the registry store", [&] { return vcl::ReplaceWhole(doc, "new") == 0; }}};
  for (const Writer &w : writers) {
    SCOPED_TRACE(w.name);
    ::unlink(doc.c_str());
    std::string seen, opened;
    vcl::SetKillPointHook([&](const char *step) {
      if (std::string(step) != "save: temporary made") return;
      for (const auto &e : fs::directory_iterator(folder)) seen = e.path().string();
      opened = oxtest::AsUser(oxtest::kOtherUser, [&]() -> std::string {
        const int fd = ::open(seen.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EACCES ? "" : std::string("open: ") + std::strerror(errno);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        return std::string("another user opened the temporary") + (locked ? " and locked it" : "");
      });
    });
    EXPECT_TRUE(w.save());
    vcl::SetKillPointHook({});
    if (opened.rfind("skip: ", 0) == 0) GTEST_SKIP() << opened.substr(6);
    EXPECT_FALSE(seen.empty()) << "the save made no temporary that could be seen";
    EXPECT_EQ(opened, "");
    EXPECT_EQ(oxtest::ReadFile(doc), "new");
  }
}

// Another user swaps a link in and out under the new name the superuser saves in a sticky
// folder for all: every save either refuses that user's link or writes a document of the
// superuser's with the mode a new file gets (0644 under the umask 022), never one that takes the
// owner and mode of the file the link led to.
TEST(SaveTarget, ARacedLinkNeverGivesTheDocumentAway) {
  if (const std::string why = oxtest::NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  oxtest::TOpenRoot root;
  const std::string mount = root.path + "/medium";
  fs::create_directories(mount);
  const std::string said = oxtest::InChildWithin(300, [&]() -> std::string {
    // A small file system of its own: thousands of saves sync nothing to a disk.
    std::string why;
    if (!oxtest::MountPrivateTmpfs(mount, 4096, why)) return "skip: " + why;
    const std::string folder = mount + "/tmp", theirs = mount + "/theirs.txt", doc = folder + "/report.csv";
    if (!oxtest::MakeFolder(folder, 0, 01777) || !oxtest::MakeFile(theirs, oxtest::kOtherUser, 0666, "theirs"))
      return "the folders cannot be made";
    ::umask(022);
    const pid_t swapper = ::fork();
    if (swapper == 0) {
      if (!oxtest::BecomeUser(oxtest::kOtherUser)) ::_exit(1);
      for (;;) {
        ::symlink(theirs.c_str(), doc.c_str());
        ::unlink(doc.c_str());
      }
    }
    std::string failures;
    int saved = 0, refused = 0;
    for (int i = 0; i < 3000 && failures.empty(); ++i) {
      std::string reason;
      if (oxgrid::ReplaceFile(doc, "the superuser's report", false, reason)) {
        ++saved;
        struct stat st {};
        if (::lstat(doc.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 07777) != 0644)
          failures = "save " + std::to_string(i) + " gave a document of user " + std::to_string(st.st_uid) + " with mode " +
                     Octal(st.st_mode & 07777);
        ::unlink(doc.c_str());
      } else if (reason.find("връзка на друг потребител") != std::string::npos) {
        ++refused;
      } else {
        failures = "save " + std::to_string(i) + " failed: " + reason;
      }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    if (oxtest::ReadFile(theirs) != "theirs") failures += "; the other user's file changed";
    if (failures.empty() && saved == 0) failures = "no save got through (" + std::to_string(refused) + " refused)";
    return failures;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
}

} // namespace savetarget_test
