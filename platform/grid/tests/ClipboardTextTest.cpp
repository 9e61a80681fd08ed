// The clipboard viewer's reshaping and the table-function list file.
#include "ClipboardText.h"
#include "FunctionList.h"
#include "GridText.h"

#include <gtest/gtest.h>

using namespace oxgrid;

TEST(ClipboardText, ColumnTableIsRebuilt) {
  const std::string copied = "a\r\nb\r\n \r\nc\r\nd";
  EXPECT_TRUE(LooksLikeColumnTable(copied));
  EXPECT_EQ(RebuildColumnTable(copied), "a\tb\r\nc\td");
  // Text that holds a TAB already is a table; a blank line alone is needed to ask.
  EXPECT_FALSE(LooksLikeColumnTable("a\tb\r\n \r\nc"));
  EXPECT_FALSE(LooksLikeColumnTable("a\r\nb\r\nc"));
  // Three rows of one value each end as one row per blank line.
  EXPECT_EQ(RebuildColumnTable("1\r\n \r\n2\r\n \r\n3"), "1\r\n2\r\n3");
}

TEST(ClipboardText, SeparatorsBecomeTabs) {
  const std::vector<std::string> lines = {" 1;;2; 3 ", "x", ";a;"};
  EXPECT_EQ(FormatWithSeparator(lines, ";"), (std::vector<std::string>{"1\t2\t 3", "x", "\ta\t"}));
  EXPECT_EQ(FormatWithSeparator({"1 2   3"}, " "), (std::vector<std::string>{"1\t2\t3"}));
  // A multi-byte separator is one character; only its first character counts.
  EXPECT_EQ(FormatWithSeparator({"1ж2жж3"}, "жz"), (std::vector<std::string>{"1\t2\t3"}));
  // An empty separator, CR or LF change nothing.
  for (const char *sep : {"", "\r", "\n"}) EXPECT_EQ(FormatWithSeparator(lines, sep), lines) << int(sep[0]);
}

TEST(FunctionListFile, NamesAndDescriptions) {
  // Code page 1251: "ПИ" is "\xCF\xC8".
  const std::string bytes = "SIN|  sine of param  \r\n  PI  |\xCF\xC8\r\n"
                            "EMPTY|\r\n"
                            "no bar here  \r\n"
                            "\r\n"
                            "A|b|c\r\n";
  const TableFunctionList list = ParseTableFunctionList(bytes);
  const std::vector<std::string> names = {"SIN", "  PI  ", "EMPTY", "", "", "A"};
  const std::vector<std::string> descs = {"sine of param", "ПИ", "", "no bar here", "", "b|c"};
  EXPECT_EQ(list.Names, names);
  EXPECT_EQ(list.Descriptions, descs);
  EXPECT_TRUE(ParseTableFunctionList("").Names.empty());
  // Without a final line break the last line still counts once.
  EXPECT_EQ(ParseTableFunctionList("X|y").Names, std::vector<std::string>{"X"});
}
