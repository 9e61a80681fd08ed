// Every writer of a file in a folder others may write to reaches it part by part: another user's
// link in the middle of the path, in a sticky folder every user may write to, is never followed
// (the file it would lead to stays as it was, and the message names the link), the shared
// folder owner's neither, while the user's own links and the superuser's lead where they point.
#include "IniFiles.h"
#include "Registry.h"
#include "datadocs.h"
#include "otherusers.h"
#include "outil.h"
#include "oxmat.h"
#include "oxtest.h"
#include "reportfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <unistd.h>

namespace safe_writers_test {

namespace fs = std::filesystem;

// A writer: writes the file `name` in folder (the path through the link) and says what went
// wrong ("" when it wrote); `message` receives the text the user would read.
struct TWriter {
  const char *kind;
  std::string name; // the file it writes
  std::function<bool(const std::string &folder, const std::string &name, std::string &message)> write;
  bool names = true; // whether it gives a message that names a link it refuses
};

std::vector<TWriter> Writers() {
  auto document = [](const std::string &folder, const std::string &name, std::string &message) {
    ox::TDataTable t;
    t.Odata.SetCell(1, 2, "new");
    std::vector<std::string> notices;
    return ox::SaveDataFile(t, folder + "/" + name, false, notices, message);
  };
  std::vector<TWriter> writers;
  for (const char *ext : {".oxl", ".oxt", ".csv", ".txt", ".xls", ".htm", ".asc"})
    writers.push_back({ext, std::string("data") + ext, document});
  writers.push_back({"ini file", "orvexia.ini", [](const std::string &folder, const std::string &name, std::string &message) {
                       try {
                         vcl::TIniFile(folder + "/" + name).WriteString("General", "Key", "new");
                         return true;
                       } catch (const std::exception &e) {
                         message = e.what();
                         return false;
                       }
                     }});
  writers.push_back({"registry store", "HKEY_CURRENT_USER.txt", [](const std::string &folder, const std::string &, std::string &message) {
                       ::setenv("ORVEXIA_REGISTRY_DIR", folder.c_str(), 1);
                       try {
                         reg::TRegistry r;
                         r.OpenKey("\\Software\\Written", true);
                         r.WriteString("v", "new");
                         return true;
                       } catch (const std::exception &e) {
                         message = e.what();
                         return false;
                       }
                     }});
  writers.push_back({"model file", "m.model.txt", [](const std::string &folder, const std::string &name, std::string &) {
                       return SaveReportLines(QString::fromStdString(folder + "/" + name), {QStringLiteral("Type = Regression")});
                     },
                     false});
  writers.push_back({"log", "oxlog.txt", [](const std::string &folder, const std::string &name, std::string &) {
                       return AppendLine(folder + "/" + name, "new");
                     },
                     false});
  writers.push_back({"evaluation database", "runs.db", [](const std::string &folder, const std::string &name, std::string &message) {
                       try {
                         AppendVectorToFile({1.0, 2.0}, folder + "/" + name);
                         return true;
                       } catch (const std::exception &e) {
                         message = e.what();
                         return false;
                       }
                     }});
  return writers;
}

TEST(SafeWriters, AnotherUsersLinkInTheMiddleOfThePathIsNeverFollowed) {
  if (const std::string why = oxtest::NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  oxtest::TOpenRoot root;
  const std::string shared = root.path + "/shared", victim = root.path + "/victim", link = shared + "/proj";
  // Who owns the link "shared/proj -> victim/" that the saving user's path passes.
  struct Owner {
    const char *name;
    uid_t uid;
    bool followed;
  } owners[] = {{"the saving user's own link", oxtest::kSavingUser, true},
                {"the superuser's link", 0, true},
                {"the shared folder owner's link", oxtest::kFolderOwner, false},
                {"another user's link", oxtest::kOtherUser, false}};
  const std::string precious = "OrvexiaRegistry 1\nK\tSoftware\\Precious\n";
  for (const Owner &o : owners) {
    for (const TWriter &w : Writers()) {
      SCOPED_TRACE(std::string(o.name) + ", " + w.kind);
      fs::remove_all(shared);
      fs::remove_all(victim);
      ASSERT_TRUE(oxtest::MakeFolder(shared, oxtest::kFolderOwner, 01777));
      ASSERT_TRUE(oxtest::MakeFolder(victim, oxtest::kSavingUser, 0755));
      ASSERT_TRUE(oxtest::MakeFile(victim + "/" + w.name, oxtest::kSavingUser, 0644, precious));
      ASSERT_TRUE(oxtest::MakeLink(victim, link, o.uid));
      std::string message;
      const std::string said = oxtest::AsUser(oxtest::kSavingUser, [&]() -> std::string {
        std::string text;
        const bool written = w.write(link, w.name, text);
        return (written ? "written" : "refused") + std::string("\n") + text;
      });
      if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
      const bool written = said.rfind("written\n", 0) == 0;
      EXPECT_EQ(written, o.followed) << said;
      EXPECT_EQ(oxtest::ReadFile(victim + "/" + w.name) != precious, o.followed);
      std::set<std::string> left;
      for (const auto &e : fs::directory_iterator(victim)) left.insert(e.path().filename().string());
      if (!o.followed) {
        EXPECT_EQ(left, std::set<std::string>{w.name});
        if (w.names) {
          EXPECT_NE(said.find(link + " е връзка на друг потребител"), std::string::npos) << said;
        }
      }
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

// The evaluation database under another user's link in a shared sticky folder ("runs.db ->
// victim/notes.txt"): the append neither follows it nor cuts the unfinished last line of the file
// it leads to; the message names the link. The user's own link there is followed.
TEST(SafeWriters, AnotherUsersLinkAtTheNameOfTheEvaluationDatabaseIsNeverFollowed) {
  if (const std::string why = oxtest::NoOtherUsers(); !why.empty()) GTEST_SKIP() << why;
  oxtest::TOpenRoot root;
  const std::string shared = root.path + "/shared", victim = root.path + "/victim";
  const std::string notes = victim + "/notes.txt", link = shared + "/runs.db";
  const std::string precious = "first line\nan unfinished last line";
  for (const auto &[owner, followed] : {std::pair{oxtest::kOtherUser, false}, std::pair{oxtest::kSavingUser, true}}) {
    SCOPED_TRACE(followed ? "own link" : "another user's link");
    fs::remove_all(shared);
    fs::remove_all(victim);
    ASSERT_TRUE(oxtest::MakeFolder(shared, oxtest::kFolderOwner, 01777));
    ASSERT_TRUE(oxtest::MakeFolder(victim, oxtest::kSavingUser, 0755));
    ASSERT_TRUE(oxtest::MakeFile(notes, oxtest::kSavingUser, 0644, precious));
    ASSERT_TRUE(oxtest::MakeLink(notes, link, owner));
    const std::string said = oxtest::AsUser(oxtest::kSavingUser, [&]() -> std::string {
      try {
        AppendVectorToFile({1.0, 2.0}, link);
        return "written\n";
      } catch (const std::exception &e) {
        return std::string("refused\n") + e.what();
      }
    });
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
    EXPECT_EQ(said.rfind("written\n", 0) == 0, followed) << said;
    const std::string now = oxtest::ReadFile(notes);
    if (followed) {
      // The typed line is kept and ended before the row.
      EXPECT_EQ(now.rfind(precious + "\r\n", 0), 0u) << now;
    } else {
      EXPECT_EQ(now, precious);
      EXPECT_NE(said.find(link + " е връзка на друг потребител"), std::string::npos) << said;
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

} // namespace safe_writers_test
