#pragma once
// Shared helpers of the test suites.
#include <string>

namespace oxtest {

// The temporary folder this test process runs in (also its HOME and current folder).
const std::string &TempRoot();

// Folder of the fixture files of the running test suite (<module>/tests/data).
std::string DataPath(const std::string &name);

} // namespace oxtest
