// Entry point of every test executable: a fresh temporary folder becomes HOME, the XDG folders,
// the registry store and the current folder before any test or Qt code runs.
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef OX_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {
std::string g_root;
}

namespace oxtest {

const std::string &TempRoot() { return g_root; }

} // namespace oxtest

int main(int argc, char **argv) {
  char pattern[] = "/tmp/oxtest.XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir) {
    perror("mkdtemp");
    return 2;
  }
  g_root = dir;
  namespace fs = std::filesystem;
  for (const char *sub : {"config", "data", "cache", "runtime", "Documents", "registry"})
    fs::create_directories(g_root + "/" + sub);
  fs::permissions(g_root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", g_root.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (g_root + "/Documents").c_str(), 1);
  setenv("ORVEXIA_REGISTRY_DIR", (g_root + "/registry").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (chdir(g_root.c_str()) != 0) {
    perror("chdir");
    return 2;
  }

  ::testing::InitGoogleTest(&argc, argv);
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
