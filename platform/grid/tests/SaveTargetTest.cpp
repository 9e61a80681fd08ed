// Where a save writes: a link of another user planted in a folder every user may write to is
// never followed (the rule the system applies to links there), by any writer and not for the
// previous copy either; a medium that cannot be written is named as such.
#include "GridStreams.h"
#include "fullfs.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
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
// (the file it points to replaced) unless it is another user's in a sticky folder every user may
// write to, whose owner is not the link's either.
TEST(SaveTarget, AnotherUsersLinkInAStickyFolderIsNeverFollowed) {
  if (const std::string why = NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  const fs::path root = fs::path(oxtest::TempRoot()) / "shared";
  struct Case {
    const char *name;
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
  } cases[] = {{"another user's link in a sticky folder for all", 01777, kOther, false},
               {"our own link there", 01777, 0, true},
               {"the folder owner's link there", 01777, kFolderOwner, true},
               {"another user's link in a folder for all without the sticky bit", 0777, kOther, true},
               {"another user's link in a sticky folder for its group", 01775, kOther, true}};
  for (const Case &c : cases) {
    for (const Writer &w : Writers()) {
      SCOPED_TRACE(std::string(c.name) + ", " + w.name);
      fs::remove_all(root);
      fs::create_directories(root / "home");
      const fs::path folder = root / "tmp", victim = root / "home" / "data.txt", doc = folder / "doc";
      fs::create_directories(folder);
      ASSERT_EQ(::chown(folder.c_str(), kFolderOwner, kFolderOwner), 0);
      ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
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

} // namespace savetarget_test
