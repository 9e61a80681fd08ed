#pragma once
// A folder of the benchmark program's own in the system's temporary folder, for the files a
// benchmark writes and reads back; it is removed with everything in it when the program ends.
// Benchmarks never write into the working folder.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string BenchTempPath(const std::string &name) {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "oxbench.XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return (folder.path / name).string();
}
