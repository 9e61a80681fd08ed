// The Windows-1251 codec against Python's cp1251 codec.
#include "Cp1251.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace vcl;

namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fixture folder of this suite (oxtest::DataPath does not see the suite's folder: the
// definition is given to the test executable, not to the shared test entry point).
std::string Fixture(const std::string &name) { return std::string(OX_TEST_DATA_DIR) + "/" + name; }

std::string AllCodes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// data/cp1251_all.utf8 holds the 256 codes decoded by Python, made with
//   /usr/bin/python3 -c "open('cp1251_all.utf8','wb').write(bytes(range(256)).decode('cp1251',
//     errors='replace').encode('utf-8'))"
// (0x98, which has no character, decodes there to U+FFFD; the system takes it as the control
// code U+0098, so that every byte comes back unchanged).
TEST(Cp1251, AllCodesBothDirections) {
  std::string expected = ReadFile(Fixture("cp1251_all.utf8"));
  ASSERT_FALSE(expected.empty());
  const size_t replacement = expected.find("\xEF\xBF\xBD");
  ASSERT_NE(replacement, std::string::npos);
  expected.replace(replacement, 3, "\xC2\x98");
  EXPECT_EQ(Cp1251ToUtf8(AllCodes()), expected);
  EXPECT_EQ(Utf8ToCp1251(expected), AllCodes());
}

// Texts written as files read back unchanged, also where their 1251 bytes happen to form UTF-8
// ("Г—" is C3 97, the UTF-8 of "×") or begin with the bytes of a byte-order mark ("п»ї"), and
// where the code page has not the character; other programs' UTF-8 still reads as UTF-8.
TEST(Cp1251, TextFilesReadBackWhatWasWritten) {
  for (const std::string text : {"Име и тегло", "Г—", "п»їначало", "a日b", "", "plain", "x\xC2\x98y"}) {
    const std::string bytes = TextFileBytes(text);
    EXPECT_EQ(TextFileToUtf8(bytes), text) << text;
  }
  EXPECT_EQ(TextFileBytes("Име"), "\xC8\xEC\xE5"); // still code page 1251 where it can be
  EXPECT_EQ(TextFileBytes("Г—"), "\xEF\xBB\xBFГ—");
  EXPECT_EQ(TextFileToUtf8("Име,2\n"), "Име,2\n"); // UTF-8 without a mark
  EXPECT_EQ(TextFileToUtf8("\xC8\xEC\xE5"), "Име");
  EXPECT_TRUE(ReadsAsUtf8("\xEF\xBB\xBF"));
  EXPECT_FALSE(ReadsAsUtf8("abc"));
  EXPECT_FALSE(ReadsAsUtf8("\xC0\xAF")); // overlong: not UTF-8
}

TEST(Cp1251, BulgarianText) {
  // Python: "Парето диаграма, Ниво на значимост (алфа) ЁёЪъ".encode("cp1251").hex()
  const std::string utf8 = "Парето диаграма, Ниво на значимост (алфа) ЁёЪъ";
  const std::string cp1251 =
      "\xcf\xe0\xf0\xe5\xf2\xee\x20\xe4\xe8\xe0\xe3\xf0\xe0\xec\xe0\x2c\x20\xcd\xe8\xe2\xee\x20\xed\xe0"
      "\x20\xe7\xed\xe0\xf7\xe8\xec\xee\xf1\xf2\x20\x28\xe0\xeb\xf4\xe0\x29\x20\xa8\xb8\xda\xfa";
  EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
  EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

TEST(Cp1251, CharactersOutsideTheCodePageAndMalformedUtf8) {
  EXPECT_EQ(Utf8ToCp1251("€ №"), "\x88 \xb9");
  EXPECT_EQ(Utf8ToCp1251("a日b"), "a?b");           // no such character: one '?'
  EXPECT_EQ(Utf8ToCp1251("😀"), "?");
  EXPECT_EQ(Utf8ToCp1251("\xEF\xBF\xBD"), "?");      // U+FFFD
  EXPECT_EQ(Utf8ToCp1251("a\xE2\x82" "b"), "a??b");  // truncated sequence: '?' per byte
  EXPECT_EQ(Utf8ToCp1251("\xC3"), "?");
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF"), "??");         // overlong '/'
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80"), "???");    // surrogate
  EXPECT_EQ(Utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Cp1251, FileBytesBomSelectsUtf8) {
  EXPECT_EQ(FileBytesToUtf8("\xEF\xBB\xBF" "Дата"), "Дата");
  EXPECT_EQ(FileBytesToUtf8("\xC4\xE0\xF2\xE0"), "Дата");
  EXPECT_EQ(FileBytesToUtf8(""), "");
  EXPECT_EQ(FileBytesToUtf8("\xEF\xBB"), Cp1251ToUtf8("\xEF\xBB")); // no full mark: code page
}

} // namespace
