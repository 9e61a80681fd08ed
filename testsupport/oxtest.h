#pragma once
// Shared helpers of the test suites.
#include <string>

namespace oxtest {

// The temporary folder this test process runs in (also its HOME and current folder).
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

} // namespace oxtest
