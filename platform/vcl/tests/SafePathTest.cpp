// Where a writer's walk of a path ends: the folder and the name a file is written as, through the
// user's own links, "..", chains and dangling links, and the errors of names that lead nowhere.
// (Links of other users: the writers' tests, which need a second user.)
#include "SafePath.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace safepath_test {

namespace fs = std::filesystem;

TEST(SafePath, TheWalkEndsAtTheFileALinkLeadsToOrSaysWhyNot) {
  const fs::path root = fs::current_path();
  fs::create_directories(root / "real" / "sub");
  oxtest::WriteFile((root / "real" / "doc.csv").string(), "x");
  fs::create_directory_symlink("real", root / "via");
  fs::create_symlink("real/doc.csv", root / "l2");
  fs::create_symlink("l2", root / "l1");
  fs::create_symlink("nowhere/doc.csv", root / "dangling");
  fs::create_symlink("real/new.csv", root / "pointing");
  fs::create_symlink("loop", root / "loop");
  const std::string real = (root / "real").string();
  struct Case {
    std::string path;
    vcl::TDanglingLink dangling;
    int err;
    std::string place; // the Path of the place reached
    bool entry;        // whether a file is there
  } cases[] = {
      {"real/new.csv", vcl::TDanglingLink::Replace, 0, "real/new.csv", false},
      {"real/doc.csv", vcl::TDanglingLink::Replace, 0, "real/doc.csv", true},
      {"via/doc.csv", vcl::TDanglingLink::Replace, 0, "real/doc.csv", true},
      {"real/sub/../doc.csv", vcl::TDanglingLink::Replace, 0, "real/sub/../doc.csv", true},
      {"l1", vcl::TDanglingLink::Replace, 0, "real/doc.csv", true},
      {real + "/sub/../doc.csv", vcl::TDanglingLink::Replace, 0, real + "/sub/../doc.csv", true},
      // A link that leads nowhere is itself what a save replaces; an append makes its target
      // where the target's folder is there.
      {"dangling", vcl::TDanglingLink::Replace, 0, "dangling", false},
      {"dangling", vcl::TDanglingLink::CreateTarget, ENOENT, "", false},
      {"pointing", vcl::TDanglingLink::Replace, 0, "pointing", false},
      {"pointing", vcl::TDanglingLink::CreateTarget, 0, "real/new.csv", false},
      {"loop", vcl::TDanglingLink::Replace, ELOOP, "", false},
      {"real/doc.csv/x", vcl::TDanglingLink::Replace, ENOTDIR, "", false},
      {"real/", vcl::TDanglingLink::Replace, EISDIR, "", false},
      {"real/..", vcl::TDanglingLink::Replace, EISDIR, "", false},
      {"missing/doc.csv", vcl::TDanglingLink::Replace, ENOENT, "", false},
      {"", vcl::TDanglingLink::Replace, ENOENT, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + (c.dangling == vcl::TDanglingLink::Replace ? " (replace)" : " (create the target)"));
    vcl::TWritePlace place;
    EXPECT_EQ(vcl::ResolveForWrite(c.path, place, c.dangling), c.err);
    if (c.err != 0) continue;
    EXPECT_EQ(place.Path, c.place);
    EXPECT_EQ(place.Entry.ok(), c.entry);
    // The folder open is the folder of the file reached.
    struct stat folder {}, expected {};
    ASSERT_EQ(::fstat(place.Folder.fd(), &folder), 0);
    ASSERT_EQ(::stat(fs::path(c.place).parent_path().empty() ? "." : fs::path(c.place).parent_path().c_str(), &expected), 0);
    EXPECT_EQ(folder.st_ino, expected.st_ino);
    EXPECT_EQ(place.Name, fs::path(c.place).filename().string());
  }
}

// Who may have placed a link decides whether it is followed: in a folder its group or every user
// may write to (sticky or not), or in any folder below one, only the user's own links and the
// superuser's lead on; so for the superuser in any folder of another user; elsewhere every link
// does.
TEST(SafePath, OnlyLinksNoOtherUserCouldHavePlacedAreFollowedInSharedFolders) {
  const uid_t me = 1000, other = me + 4242, owner = me + 4343;
  struct Case {
    const char *name;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool insideShared, followed;
    uid_t user = me;
  } cases[] = {
      {"another user's link in a sticky folder for all", 01777, owner, other, false, false},
      {"the shared folder owner's link", 01777, owner, owner, false, false},
      {"another user's link in a folder for all without the sticky bit", 0777, owner, other, false, false},
      {"another user's link in a team folder", 02775, owner, other, false, false},
      {"another user's link in a folder its group may write to, sticky", 01770, owner, other, false, false},
      {"our own link in a team folder", 02775, owner, me, false, true},
      {"the superuser's link in a folder for all", 01777, 0, 0, false, true},
      {"a folder's owner's link, the folder made inside a shared one", 0755, other, other, true, false},
      {"our own link in our folder inside a shared one", 0700, me, me, true, true},
      {"another user's link in a folder only its owner writes", 0755, owner, owner, false, true},
      {"another user's link in a folder only its owner writes, read by its group", 0750, owner, other, false, true},
      {"the superuser saving: a user's link in that user's private folder", 0700, owner, owner, false, false, 0},
      {"the superuser saving: another user's link in a user's folder", 0755, owner, other, false, false, 0},
      {"the superuser saving: its own link in a user's folder", 0700, owner, 0, false, true, 0},
      {"the superuser saving: a user's link in the superuser's folder", 0755, 0, owner, false, true, 0},
      {"the superuser saving: a user's link below a user's folder", 0755, 0, owner, true, false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    struct stat link {}, folder {};
    link.st_mode = S_IFLNK | 0777;
    link.st_uid = c.linkOwner;
    folder.st_mode = S_IFDIR | c.folderMode;
    folder.st_uid = c.folderOwner;
    EXPECT_EQ(vcl::MayFollowLink(link, folder, c.insideShared, c.user), c.followed);
  }
}

// Opens through a link that leads nowhere: an append makes the file the link points to, a file
// made only where no name is (O_EXCL) is refused, as the system refuses it, and makes nothing.
TEST(SafePath, AnOpenThroughALinkThatLeadsNowhereMakesItsTargetOnlyForAnAppend) {
  fs::create_directory("real");
  struct Case {
    int flags;
    int err;  // 0: opened
  } cases[] = {
      {O_WRONLY | O_CREAT | O_APPEND, 0},
      {O_WRONLY | O_CREAT | O_EXCL, EEXIST},
      {O_RDWR | O_CREAT | O_EXCL, EEXIST},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    fs::remove("real/target.txt");
    fs::remove("link");
    fs::create_symlink("real/target.txt", "link");
    std::string reason;
    errno = 0;
    const vcl::TFileHandle fd(vcl::OpenForWrite("link", c.flags, 0600, reason));
    EXPECT_EQ(fd.ok() ? 0 : errno, c.err) << reason;
    EXPECT_EQ(fs::exists("real/target.txt"), c.err == 0);
    EXPECT_TRUE(fs::is_symlink("link"));
  }
}

} // namespace safepath_test
