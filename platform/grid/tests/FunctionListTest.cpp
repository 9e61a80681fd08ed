// The table-function list of the installation folder names exactly the functions the formula
// engine offers: the built-in libraries and the data window's own library.
#include "FormulaFunctions.h"
#include "GridText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace oxgrid;

TEST(FunctionList, ListAndEngineAreInStep) {
  const std::string path = std::string(OX_SOURCE_DIR) + "/install/fRX.txt";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  // The file is code page 1251, not UTF-8.
  EXPECT_EQ(Utf8ToCp1251Text(Cp1251ToUtf8Text(bytes)), bytes);
  EXPECT_EQ(bytes.find("\xD0\xB0"), std::string::npos); // no UTF-8 Cyrillic "а"

  const std::string text = Cp1251ToUtf8Text(bytes);
  std::set<std::string> listed;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t bar = line.find('|');
    ASSERT_NE(bar, std::string::npos) << line;
    const std::string name = line.substr(0, bar), desc = TrimText(line.substr(bar + 1));
    EXPECT_EQ(name, TrimText(name)) << line;
    EXPECT_FALSE(desc.empty()) << line;
    EXPECT_EQ(desc.rfind(name + "(", 0), 0u) << "a description starts with its call: " << line;
    EXPECT_TRUE(listed.insert(name).second) << "listed twice: " << name;
  }
  // The data window's own library (CODE ... OX_SETRESULT) adds these names to the engine.
  const std::set<std::string> ownLibrary = {"CODE", "DECODE", "GCODE", "OX_GETRESULT", "OX_SETRESULT", "MODEL",
                                            "STN1", "STN2", "STN3", "LOSS1", "LOSS2", "LOSS3", "POWER"};
  for (const FunctionInfo *f : BuiltinFunctions()) EXPECT_TRUE(listed.count(f->name)) << "not listed: " << f->name;
  for (const std::string &name : listed)
    EXPECT_TRUE(FindBuiltin(name) || ownLibrary.count(name)) << "listed but not offered: " << name;
}
