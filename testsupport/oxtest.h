#pragma once
// Shared helpers of the test suites.

// OX_TEST_SANITIZED: defined in a build with AddressSanitizer (GCC's and clang's ways of saying it).
#if defined(__SANITIZE_ADDRESS__)
#define OX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OX_TEST_SANITIZED 1
#endif
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace oxtest {

// A program that a test starts as a process of its own: the test executable started with the
// arguments "--oxtest-child" and a name runs the entry registered under that name (at static
// initialisation, RegisterChild) instead of the tests, with the arguments that follow the name
// (argv[0] stays the executable's), in the environment it was given, and ends with the entry's
// status. No QCoreApplication exists when the entry starts.
using ChildEntry = int (*)(int argc, char **argv);
bool RegisterChild(const char *name, ChildEntry entry);

// The temporary folder the running test runs in (also its HOME, XDG folders, registry store and
// current folder): a fresh one per test, removed after it; the process's own outside a test.
const std::string &TempRoot();

// A fixture file of the running test suite (<module>/tests/data/<name>). Inline, so that the
// folder is the one of the test executable that includes this header.
inline std::string DataPath(const std::string &name) {
#ifdef OX_TEST_DATA_DIR
  return std::string(OX_TEST_DATA_DIR) + "/" + name;
#else
  return name;
#endif
}

// The whole content of a file as bytes ("" when it cannot be read).
inline std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the content of a file with bytes (the folder must exist).
inline void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The fields of one line of a fixture table separated by sep (an empty field stays, a trailing
// separator adds none).
inline std::vector<std::string> Fields(const std::string &line, char sep = ';') {
  std::vector<std::string> f;
  std::stringstream ss(line);
  for (std::string item; std::getline(ss, item, sep);) f.push_back(item);
  return f;
}

// Log relative error: the number of correct significant digits of x against the certified c
// (against |x| when c is 0), capped at 15.
inline double Lre(double x, double c) {
  const double err = c == 0 ? std::fabs(x) : std::fabs(x - c) / std::fabs(c);
  if (err == 0) return 15;
  return std::min(15.0, -std::log10(err));
}

// A figure of this process's /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when absent.
inline long StatusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1L;
}

// Starts the peak mark of the resident memory (VmHWM) afresh at the present size.
inline void ResetMemoryPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The number of descriptors this process has open now.
inline size_t OpenDescriptors() {
  std::error_code ec;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  // (Less the one the listing itself held.)
  return n > 0 ? n - 1 : 0;
}

} // namespace oxtest

// actual within rel times |expected| of expected.
#define EXPECT_REL(actual, expected, rel) EXPECT_NEAR(actual, expected, (rel) * std::fabs(expected))
