// Entry point of every test executable: a fresh temporary folder becomes HOME, the XDG folders,
// the registry store and the current folder before any test or Qt code runs, and every test gets
// a fresh one of its own below it (removed after the test), so that the tests of one process
// leave nothing to each other, in any order.
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef OX_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
std::string g_root;     // the process's folder
std::string g_current;  // the running test's folder (the process's outside a test)

// Makes dir (which must exist) HOME, the XDG folders, the registry store and the current folder.
bool EnterFolder(const std::string &dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char *sub : {"config", "data", "cache", "runtime", "Documents", "registry"})
    fs::create_directories(dir + "/" + sub, ec);
  fs::permissions(dir + "/runtime", fs::perms::owner_all, fs::perm_options::replace, ec);
  setenv("HOME", dir.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/runtime").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir + "/Documents").c_str(), 1);
  setenv("ORVEXIA_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  g_current = dir;
  if (chdir(dir.c_str()) != 0) {
    perror("chdir");
    return false;
  }
  return true;
}

// A fresh folder per test, entered before the fixture is made and removed after it is gone.
class FreshFolderPerTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    const std::string dir = g_root + "/test" + std::to_string(++count_);
    std::filesystem::create_directories(dir);
    if (!EnterFolder(dir)) std::abort();
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    ClearQuitRequest();
    const std::string dir = g_current;
    EnterFolder(g_root);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A test whose window ended the application (QCoreApplication::exit, as the uninstaller's
  // last step does) outside the application's loop leaves the request standing: every later
  // modal loop would return at once. One turn of the application's loop clears it.
  static void ClearQuitRequest() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) return;
    bool turned = false;
    QEventLoop probe;
    QTimer::singleShot(0, &probe, [&] {
      turned = true;
      probe.quit();
    });
    probe.exec();
    if (turned) return;
    QTimer::singleShot(0, app, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
  int count_ = 0;
};
}  // namespace

namespace oxtest {

const std::string &TempRoot() { return g_current; }

namespace {
std::map<std::string, ChildEntry> &Children() {
  static std::map<std::string, ChildEntry> children;
  return children;
}
} // namespace

bool RegisterChild(const char *name, ChildEntry entry) { return Children().emplace(name, entry).second; }

} // namespace oxtest

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--oxtest-child") == 0) {
    const auto found = oxtest::Children().find(argv[2]);
    if (found == oxtest::Children().end()) {
      std::fprintf(stderr, "no child entry %s\n", argv[2]);
      return 2;
    }
    std::vector<char *> args{argv[0]};
    args.insert(args.end(), argv + 3, argv + argc);
    args.push_back(nullptr);
    return found->second(argc - 2, args.data());
  }
  char pattern[] = "/tmp/oxtest.XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir) {
    perror("mkdtemp");
    return 2;
  }
  g_root = dir;
  namespace fs = std::filesystem;
  if (!EnterFolder(g_root)) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderPerTest);
#ifdef OX_TEST_GUI
  QApplication app(argc, argv);
#else
  QCoreApplication app(argc, argv);
#endif
  const int rc = RUN_ALL_TESTS();
  std::error_code ec;
  fs::remove_all(g_root, ec);
  return rc;
}
