#include "Shell.h"
#include "oxtest.h"

#include <gtest/gtest.h>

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
