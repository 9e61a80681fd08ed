#pragma once
// A help page shipped with the installation (install/HTMLRX/<name>), for the tests that check
// its worked example against the engines.
#include "oxtest.h"

#include <string>

namespace oxtest {

inline std::string HelpPage(const std::string &name) {
  return ReadFile(std::string(OX_SOURCE_DIR) + "/install/HTMLRX/" + name);
}

}  // namespace oxtest
