#include "Shell.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Shell, DocumentsFolderIsCreatedWhenMissing) {
  const std::string expected = oxtest::TempRoot() + "/Documents";
  fs::remove_all(expected);
  EXPECT_EQ(sys::GetMyDocumentsDir(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST(Shell, DocumentsFolderThatCannotBeMadeRaises) {
  // A home folder that is a plain file: no documents folder can exist below it.
  const std::string home = oxtest::TempRoot() + "/plainfile";
  std::ofstream(home) << "x";
  setenv("HOME", home.c_str(), 1);
  try {
    sys::GetMyDocumentsDir();
    FAIL();
  } catch (const vcl::Exception &e) {
    EXPECT_EQ(e.Message(), "Could not find MyDocuments folder location.");
  }
}

TEST(Shell, LibraryIsLoadedAndItsFunctionsFound) {
  sys::TLibrary lib;
  EXPECT_EQ(lib.GetProcAddress("cos"), nullptr);
  ASSERT_TRUE(lib.Load("libm.so.6")) << lib.ErrorString();
  auto cosine = reinterpret_cast<double (*)(double)>(lib.GetProcAddress("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.GetProcAddress("no_such_symbol_here"), nullptr);
  lib.Free();
  EXPECT_FALSE(lib.IsLoaded());

  sys::TLibrary missing;
  EXPECT_FALSE(missing.Load(oxtest::TempRoot() + "/ox_lptau_absent.so"));
  EXPECT_FALSE(missing.ErrorString().empty());
  EXPECT_EQ(missing.GetProcAddress("lptau"), nullptr);
}

TEST(Shell, ExecutableFolderAndTemporaryFiles) {
  EXPECT_EQ(sys::ExecutableDir(), fs::canonical("/proc/self/exe").parent_path().string());
  const std::string a = sys::CreateTempFile("ox");
  const std::string b = sys::CreateTempFile("ox");
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::is_regular_file(a));
  EXPECT_EQ(fs::path(a).filename().string().rfind("ox", 0), 0u);
  fs::remove(a);
  fs::remove(b);
}

TEST(Shell, OpenUrlWithoutAGraphicalSessionReportsFalse) {
  EXPECT_FALSE(sys::OpenUrl("https://example.org/"));
  EXPECT_FALSE(sys::OpenUrl(""));
}

TEST(Shell, ShellFoldersAreTheUsersXdgFolders) {
  const std::string root = oxtest::TempRoot();
  EXPECT_EQ(sys::ShellFolder("Programs"), root + "/data/applications");
  EXPECT_EQ(sys::ShellFolder("Common Programs"), root + "/data/applications");
  EXPECT_EQ(sys::ShellFolder("Desktop"), root + "/Desktop");
  EXPECT_EQ(sys::ShellFolder("Common Desktop"), root + "/Desktop");
  EXPECT_EQ(sys::ShellFolder("Startup"), root + "/config/autostart");
  EXPECT_EQ(sys::ShellFolder("Fonts"), "");
}

TEST(Shell, ExecLinesQuoteWhatTheLauncherWouldReadOtherwise) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"/usr/bin/rm", {"-f", "--", "/tmp/a"}, "/usr/bin/rm -f -- /tmp/a"},
      {"/opt/my dir/run", {""}, "\"/opt/my dir/run\" \"\""},
      {"/bin/x", {"a\"b", "$HOME", "`id`", "c\\d"}, "/bin/x \"a\\\\\"b\" \"\\\\$HOME\" \"\\\\`id\\\\`\" \"c\\\\\\\\d\""},
      {"/bin/x", {"100%", "a;b"}, "/bin/x 100%% \"a;b\""},
      {"/bin/x", {"line\nbreak"}, ""},
      {"", {}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(sys::DesktopExecLine(c.program, c.args), c.line) << c.program;
}

TEST(Shell, RunOnceEntryIsAnAutostartEntry) {
  ASSERT_TRUE(sys::SetRunOnce("delete uninstall", "/usr/bin/rm", {"-f", "/tmp/x y"}));
  const std::string path = sys::RunOnceEntryPath("delete uninstall");
  EXPECT_EQ(path, oxtest::TempRoot() + "/config/autostart/orvexia-delete-uninstall.desktop");
  const std::string text = oxtest::ReadFile(path);
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=/usr/bin/rm -f \"/tmp/x y\"\n"), std::string::npos);
}

TEST(Shell, MarkedWindowsAreFoundWhileTheirHolderLives) {
  const std::string inst = oxtest::TempRoot() + "/inst";
  fs::create_directories(inst);
  auto titles = [](const std::string &installation) {
    std::vector<std::string> list;
    for (const sys::TMarkedWindow &w : sys::EnumMarkedWindows(installation)) list.push_back(w.className + "|" + w.title);
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_TRUE(titles(inst).empty());
  {
    sys::TWindowMark a("TForm1", "OVRX-uninstall", inst);
    sys::TWindowMark b("TApplication", "Данни_1 v.6", inst + "/");
    ASSERT_TRUE(a.Held() && b.Held());
    EXPECT_EQ(titles(inst), (std::vector<std::string>{"TApplication|Данни_1 v.6", "TForm1|OVRX-uninstall"}));
  }
  EXPECT_TRUE(titles(inst).empty());
  // A mark left by a process that ended is stale: not listed, and removed.
  const std::string folder = sys::WindowMarkFolder(inst);
  ASSERT_EQ(folder.rfind(oxtest::TempRoot() + "/runtime/orvexia-windows/u", 0), 0u) << folder;
  fs::create_directories(folder);
  const std::string stale = folder + "/" + QByteArray("TForm1").toHex().toStdString() + "_" +
                            QByteArray("OVRX-uninstall").toHex().toStdString() + "_999999.lock";
  std::ofstream(stale) << "999999\nuninstall\n\n";
  EXPECT_TRUE(titles(inst).empty());
  EXPECT_FALSE(fs::exists(stale));
}

TEST(Shell, MarksAreKeptApartPerInstallation) {
  const std::string a = oxtest::TempRoot() + "/a", b = oxtest::TempRoot() + "/b", link = oxtest::TempRoot() + "/a-link";
  fs::create_directories(a);
  fs::create_directories(b);
  fs::create_directory_symlink(a, link);
  sys::TWindowMark mark("TApplication", "OrvexiaRX6 v.6", a);
  ASSERT_TRUE(mark.Held());
  // The same installation however it is spelt; another installation, or none, sees nothing.
  for (const std::string &same : {a, a + "/", a + "/./", link})
    EXPECT_EQ(sys::EnumMarkedWindows(same).size(), 1u) << same;
  for (const std::string &other : {b, std::string(), oxtest::TempRoot() + "/missing"})
    EXPECT_TRUE(sys::EnumMarkedWindows(other).empty()) << other;
  EXPECT_NE(sys::WindowMarkFolder(a), sys::WindowMarkFolder(b));
}
