/*
 * Checks the free functions behind outil.h: copying and importing a registration script, appending
 * to logs, searching folders, editing strings, computing axis scales and making temporary files.
 * The script tests work as a chain: a template is written, its marked spans are replaced, the copy
 * is imported, and the stored values are read back through a separate registry reader. Most other
 * tests run a table of inputs and expected results through one function. Files are named relative
 * to the current folder, and the registry store is shared by whatever code uses it in the process,
 * so a test writes its own input before calling the function.
 */
#include "outil.h"

#include "Registry.h"
#include "RegistryStore.h"
#include "fullfs.h"
#include "oxtest.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cctype>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using oxtest::ReadFile;
using oxtest::WriteFile;

// Reads one value back, independently of the importer. A missing key and a missing value give
// different marker texts, so a failed comparison shows which step went wrong. The key is opened
// read-only, so a lookup cannot create the key it is testing for. An empty name asks for the key's
// default value, the one a script writes as "@=".
std::string RegString(reg::HKEY root, const std::string &key, const std::string &name) {
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(root);
  if (!r.OpenKeyReadOnly(key)) return "<no key>";
  if (!r.ValueExists(name)) return "<no value>";
  return r.ReadString(name);
}

} // namespace

// ---- Registration script ---------------------------------------------------------------------

TEST(CopyFileReplacingMarked, ReplacesTheFirstMarkedSpanOfEachLine) {
  using namespace std::string_literals;
  // The s suffix keeps the text after the embedded NUL. A plain literal converted to std::string
  // would end at "nul", and the last two lines would never reach the file.
  WriteFile("oxCOM.reg.temp", "REGEDIT4\r\n"
                                          "@=\"<<<folder>>>orvexia.exe\"\r\n"
                                          "\"a\"=\"<<<x>>> and <<<y>>>\"\r\n"
                                          "end >>> then <<<z>>>\r\n"
                                          "nul\0here\r\n"
                                          "last line without end"s);
  CopyFileReplacingMarked("oxCOM.reg.temp", "oxCOM.txt", "<<<", ">>>", "/opt/ox/");
  // Only the first span of a line is replaced, so <<<y>>> survives. The end marker is searched for
  // after the start marker, which is why the stray >>> in "end >>> then <<<z>>>" stays. CR LF
  // becomes LF, the NUL byte is dropped, and the unfinished last line gains a line end.
  EXPECT_EQ(ReadFile("oxCOM.txt"), "REGEDIT4\n"
                                   "@=\"/opt/ox/orvexia.exe\"\n"
                                   "\"a\"=\"/opt/ox/ and <<<y>>>\"\n"
                                   "end >>> then /opt/ox/\n"
                                   "nulhere\n"
                                   "last line without end\n");
}

TEST(CopyFileReplacingMarked, MissingEndMarkerIsAnErrorAndLeavesTheDestination) {
  WriteFile("src.txt", "one <<<a>>>\ntwo <<<b\nthree\n");
  WriteFile("dst.txt", "previous good copy\n");
  try {
    CopyFileReplacingMarked("src.txt", "dst.txt", "<<<", ">>>", "X");
    FAIL();
  } catch (const vcl::EInOutError &e) {
    // Lines are counted from 1, and the message quotes the source name and both markers as they
    // were passed in.
    EXPECT_EQ(e.Message(), "Line 2 of \"src.txt\" holds \"<<<\" without \">>>\"");
  }
  EXPECT_EQ(ReadFile("dst.txt"), "previous good copy\n");
  // The same failure with no earlier destination must not leave a new, empty or partial file.
  EXPECT_THROW(CopyFileReplacingMarked("src.txt", "fresh.txt", "<<<", ">>>", "X"), vcl::EInOutError);
  EXPECT_FALSE(fs::exists("fresh.txt"));
}

TEST(CopyFileReplacingMarked, UnreadableSourceOrUnwritableDestinationRaises) {
  EXPECT_THROW(CopyFileReplacingMarked("absent.reg", "out.txt", "<<<", ">>>", "X"), vcl::EInOutError);
  EXPECT_FALSE(fs::exists("out.txt"));
  WriteFile("src.txt", "line\n");
  // The source is readable here, so the error can only come from the destination; missing parent
  // folders are not created.
  EXPECT_THROW(CopyFileReplacingMarked("src.txt", "no/such/folder/out.txt", "<<<", ">>>", "X"), vcl::EInOutError);
}

TEST(ImportRegistryScript, WritesValuesAndLogsEachOutcome) {
  WriteFile("oxCOM.txt", "REGEDIT4\r\n"
                         "\r\n"
                         "\"Early\"=\"before any section\"\r\n"
                         "[HKEY_CLASSES_ROOT\\Orvexia.Application]\r\n"
                         "@=\"Orvexia Application\"\r\n"
                         "[HKEY_CLASSES_ROOT\\CLSID\\{6A1B}\\LocalServer32]\r\n"
                         "@=\"C:\\\\Program Files\\\\Orvexia\\\\orvexia.exe /automation\"\r\n"
                         "  \"Threading Model\" = \"Apartment\"  \r\n"
                         "; a comment\r\n"
                         "[HKEY_NOWHERE\\Other Key\\Sub]\r\n"
                         "\"Kept\"=\"under the previous root\"\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Orvexia]\r\n"
                         "\"Path\"=\"/opt/ox\\\\\"\r\n"
                         "\"Quote\"=\"say \\\"hi there\\\"\"\r\n"
                         "\"Count\"=dword:00000001\r\n");
  TStringsVector log;
  ImportRegistryScript("oxCOM.txt", log);
  // Only value lines are logged; the header, blank lines, comments and section lines leave no
  // entry. Blanks vanish from key names ("Other Key" becomes "OtherKey") but stay in value names
  // and data. A doubled backslash becomes one, while \" keeps its backslash. The data loses its
  // first and last character whatever they are, so dword:00000001 is stored as the text
  // word:0000000.
  const TStringsVector expected = {
      "Error writting to \\:Early=before any section",
      "OK: HKEY_CLASSES_ROOT\\<>Orvexia.Application<><<::>>=Orvexia Application",
      "OK: HKEY_CLASSES_ROOT\\<>CLSID\\{6A1B}\\LocalServer32<><<::>>=C:\\Program Files\\Orvexia\\orvexia.exe "
      "/automation",
      "OK: HKEY_CLASSES_ROOT\\<>CLSID\\{6A1B}\\LocalServer32<><<:Threading Model:>>=Apartment",
      "OK: HKEY_NOWHERE\\<>OtherKey\\Sub<><<:Kept:>>=under the previous root",
      "OK: HKEY_CURRENT_USER\\<>Software\\Orvexia<><<:Path:>>=/opt/ox\\",
      "OK: HKEY_CURRENT_USER\\<>Software\\Orvexia<><<:Quote:>>=say \\\"hi there\\\"",
      "OK: HKEY_CURRENT_USER\\<>Software\\Orvexia<><<:Count:>>=word:0000000",
  };
  EXPECT_EQ(log, expected);

  using namespace reg;
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "\\Orvexia.Application", ""), "Orvexia Application");
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "\\CLSID\\{6A1B}\\LocalServer32", ""),
            "C:\\Program Files\\Orvexia\\orvexia.exe /automation");
  // The script wrote "Threading Model"; finding it in lower case shows that value names are
  // matched without regard to case.
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "\\CLSID\\{6A1B}\\LocalServer32", "threading model"), "Apartment");
  // HKEY_NOWHERE is not a known root, so the root of the section before it stays in force and the
  // value lands under HKEY_CLASSES_ROOT, although the log prints the name from the script.
  EXPECT_EQ(RegString(HKEY_CLASSES_ROOT, "\\OtherKey\\Sub", "Kept"), "under the previous root");
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, "\\Software\\Orvexia", "Path"), "/opt/ox\\");
  EXPECT_EQ(RegString(HKEY_CURRENT_USER, "\\Software\\Orvexia", "Count"), "word:0000000");
  // "Early" came before any section and so had no key to go to. Each root is checked to make sure
  // it did not fall into one of them; "<no value>" also proves that the root itself could be
  // opened.
  for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG})
    EXPECT_EQ(RegString(root, "\\", "Early"), "<no value>");
}

TEST(ImportRegistryScript, UnreadableScriptIsOnlyLogged) {
  // The entry already in the log must survive: the importer appends to the caller's list and does
  // not clear it. A script that cannot be read gives one more entry and no exception.
  TStringsVector log = {"earlier"};
  ImportRegistryScript("missing.txt", log);
  EXPECT_EQ(log, (TStringsVector{"earlier", "Error opening missing.txt"}));
}

// Runs both steps in the order they depend on: the markers must be replaced before the import, or
// the stored command would still contain <<<folder>>>. The folder has a blank in its name to show
// that the value data keeps it.
TEST(ImportRegistryScript, CopiedScriptCarriesTheFolderIntoTheRegistry) {
  WriteFile("oxCOM.reg.temp", "[HKEY_CLASSES_ROOT\\CLSID\\{6A1B}\\LocalServer32]\n"
                              "@=\"<<<folder>>>orvexia /automation\"\n");
  CopyFileReplacingMarked("oxCOM.reg.temp", "oxCOM.txt", "<<<", ">>>", "/opt/Orvexia 6/");
  TStringsVector log;
  ImportRegistryScript("oxCOM.txt", log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(RegString(reg::HKEY_CLASSES_ROOT, "\\CLSID\\{6A1B}\\LocalServer32", ""),
            "/opt/Orvexia 6/orvexia /automation");
}

TEST(ImportRegistryScript, ReadsCodePage1251Scripts) {
  // "Проба" in code page 1251.
  WriteFile("bg.txt", "[HKEY_CURRENT_USER\\Software\\Orvexia]\n\"Caption\"=\"\xCF\xF0\xEE\xE1\xE0\"\n");
  TStringsVector log;
  ImportRegistryScript("bg.txt", log);
  ASSERT_EQ(log.size(), 1u);
  // The script holds one byte per letter, while the registry returns UTF-8 text, so the importer
  // must convert and not pass the bytes through.
  EXPECT_EQ(RegString(reg::HKEY_CURRENT_USER, "\\Software\\Orvexia", "Caption"), "Проба");
}

// A script naming a key made only of U+FEFF (its text cleaned, an empty name) is refused for
// that line: the product key written before stays, and the store stays readable.
TEST(ImportRegistryScript, KeyNamedOnlyByAByteOrderMarkCostsItsLineOnly) {
  WriteFile("bom.reg", "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\Orvexia\\RX6]\r\n"
                       "\"InstDir\"=\"/opt/orvexia\"\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvexia\\\xEF\xBB\xBF]\r\n"
                       "\"Lost\"=\"x\"\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Orvexia\\RX6]\r\n"
                       "\"After\"=\"y\"\r\n");
  TStringsVector log;
  ImportRegistryScript("bom.reg", log);
  // One entry for each value line: InstDir, Lost and After. The mark at the start of the file must
  // not hide the first section, or InstDir would have no key.
  ASSERT_EQ(log.size(), 3u);
  // rfind with position 0 tests for a prefix only. The rest of the entry is left open and is
  // printed if the check fails.
  EXPECT_EQ(log[1].rfind("Error writting to HKEY_CURRENT_USER\\Software\\Orvexia\\", 0), 0u) << log[1];
  EXPECT_EQ(RegString(reg::HKEY_CURRENT_USER, "\\Software\\Orvexia\\RX6", "InstDir"), "/opt/orvexia");
  EXPECT_EQ(RegString(reg::HKEY_CURRENT_USER, "\\Software\\Orvexia\\RX6", "After"), "y");
  reg::RegKey tree;
  std::string damaged;
  // Parses the store file from disk instead of asking the registry, so an entry that could be
  // written but not read again would show up as damage.
  ASSERT_TRUE(reg::ParseStoreText(ReadFile(reg::StoreFolder() + "/HKEY_CURRENT_USER.txt"), tree, damaged));
  EXPECT_TRUE(damaged.empty()) << damaged;
  EXPECT_TRUE(reg::TakeStoreReports().empty());
}

TEST(AppendLine, WritesCodePage1251) {
  // The reverse of the script import: UTF-8 text from the program is written with one byte per
  // letter, here six letters and a line end.
  EXPECT_TRUE(AppendLine("bg.log", "Грешка"));
  EXPECT_EQ(ReadFile("bg.log"), "\xC3\xF0\xE5\xF8\xEA\xE0\n");
}

// ---- Log and files ---------------------------------------------------------------------------

TEST(AppendLine, AppendsWithoutEverTruncating) {
  EXPECT_TRUE(AppendLine("oxlog.txt", "first"));
  EXPECT_TRUE(AppendLine("oxlog.txt", "second"));
  EXPECT_EQ(ReadFile("oxlog.txt"), "first\nsecond\n");

  WriteFile("kept.txt", "line 1\nno line break at the end");
  EXPECT_TRUE(AppendLine("kept.txt", "added"));
  // The line end goes after the added text and never before it, so an unfinished last line is
  // continued: "end" and "added" become "endadded".
  EXPECT_EQ(ReadFile("kept.txt"), "line 1\nno line break at the end" "added\n");

  fs::create_directory("folder");
  // A folder, a missing parent folder and an empty name are reported by the return value, not by
  // an exception, so a caller that ignores the result loses the line silently.
  EXPECT_FALSE(AppendLine("folder", "x"));
  EXPECT_FALSE(AppendLine("no/such/folder/log.txt", "x"));
  EXPECT_FALSE(AppendLine("", "x"));
}

TEST(FileCanBeOpened, OnlyReadableFiles) {
  WriteFile("here.txt", "x");
  fs::create_directory("folder");
  EXPECT_TRUE(FileCanBeOpened("here.txt"));
  EXPECT_FALSE(FileCanBeOpened("absent.txt"));
  // Linux lets a folder be opened for reading, so a successful open alone would not be enough to
  // give this answer.
  EXPECT_FALSE(FileCanBeOpened("folder"));
  EXPECT_FALSE(FileCanBeOpened(""));
}

TEST(FindFileInDirList, SearchesTheListUpToTheFirstEmptyItem) {
  fs::create_directories("dirA");
  fs::create_directories("dirB/inner");
  WriteFile("dirB/inner/data.txt", "x");
  WriteFile("dirB/only.txt", "x");
  WriteFile("local.txt", "x");
  // List items are trimmed and backslashes become slashes. An empty or blank item ends the search:
  // in "dirA; ;dirB" the folder dirB is never reached, so only.txt comes back bare although
  // dirB/only.txt exists. A name that is not found is returned unchanged, so the result alone does
  // not tell the caller whether the file exists.
  struct Case {
    const char *list;
    const char *file;
    const char *expected;
  } cases[] = {
      {"dirA;dirB", "local.txt", "local.txt"},
      {"  dirA ; dirB ", "only.txt", "dirB/only.txt"},
      {"dirA;dirB\\inner", "data.txt", "dirB/inner/data.txt"},
      {"dirA; ;dirB", "only.txt", "only.txt"},
      {";dirB", "only.txt", "only.txt"},
      {"dirA;dirB", "absent.txt", "absent.txt"},
      {"dirA;dirB", "dirB", "dirB"},
  };
  for (const Case &c : cases) EXPECT_EQ(FindFileInDirList(c.list, c.file), c.expected) << c.list << " " << c.file;
}

TEST(TrimTrailingBackslash, TrimsBlanksAndOneSeparator) {
  const std::pair<const char *, const char *> cases[] = {
      {"  C:\\data\\  ", "C:\\data"}, {"/home/x/", "/home/x"}, {"a\\\\", "a\\"},
      {"plain", "plain"},              {"/", "/"},               {"\\", ""},
      {"", ""},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(TrimTrailingBackslash(in), out) << in;
}

TEST(OpenUrl, NeverRunsACommandFromTheRegistry) {
  reg::TRegistry r;
  r.SetRootKey(reg::HKEY_CLASSES_ROOT);
  // Plants a command where a browser could be registered. If OpenUrl ran it, touch would create
  // the marker file whose absence is checked at the end.
  ASSERT_TRUE(r.OpenKey("\\htmlfile\\shell\\open\\command", true));
  const std::string marker = oxtest::TempRoot() + "/ran";
  r.WriteString("", "\"/usr/bin/touch\" " + marker);
  // No graphical session in this test: nothing can show the page, and nothing else is started.
  EXPECT_FALSE(OpenUrl("https://example.org/"));
  EXPECT_FALSE(fs::exists(marker));
}

// ---- Strings and objects ---------------------------------------------------------------------

TEST(SemicolonLists, JoinAndSplit) {
  EXPECT_EQ(StringsToSemicolonList({}), "");
  // Each item is followed by "; ", the last one too. The splitter depends on this, because it
  // takes only items that are closed by a semicolon.
  EXPECT_EQ(StringsToSemicolonList({"a", "b c"}), "a; b c; ");
  // Text after the last semicolon is dropped, so "a; b;c" loses c and a text without a semicolon
  // gives no items. Empty items between semicolons are kept. All blanks are removed, inside items
  // too, so an item such as "b c" would not survive a round trip.
  const std::pair<const char *, TStringsVector> cases[] = {
      {"a; b;c", {"a", "b"}},
      {"a;;b;", {"a", "", "b"}},
      {"no separator", {}},
      {" x y ;", {"xy"}},
      {"", {}},
  };
  for (const auto &[text, items] : cases) EXPECT_EQ(SemicolonListToStrings(text), items) << text;
  EXPECT_EQ(SemicolonListToStrings(StringsToSemicolonList({"p", "q"})), (TStringsVector{"p", "q"}));
}

TEST(CutAtDelimiter, HeadAndRest) {
  // The head is returned and the text is edited in place only when remove is true. Without a match
  // the whole text is the head, and removal leaves the text empty. An empty delimiter counts as no
  // match.
  struct Case {
    const char *text, *delimiter;
    bool remove;
    const char *head, *rest;
  } cases[] = {
      {"key = value", " = ", true, "key", "value"},
      {"key = value", " = ", false, "key", "key = value"},
      {"a;b;c", ";", true, "a", "b;c"},
      {"no delimiter", ";", true, "no delimiter", ""},
      {"no delimiter", ";", false, "no delimiter", "no delimiter"},
      {";lead", ";", true, "", "lead"},
      {"text", "", true, "text", ""},
  };
  for (const Case &c : cases) {
    std::string text = c.text;
    EXPECT_EQ(CutAtDelimiter(text, c.delimiter, c.remove), c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(PadString, PadsToTheWidthInCharacters) {
  // Width counts characters, not bytes: "Име" is three letters in six bytes and still gets two
  // blanks to reach 5. A text already at or over the width, or a negative width, is returned
  // unchanged and never cut.
  struct Case {
    const char *text;
    int width;
    bool left;
    const char *expected;
  } cases[] = {
      {"ab", 5, true, "   ab"}, {"ab", 5, false, "ab   "}, {"abcdef", 3, true, "abcdef"},
      {"abc", 3, false, "abc"}, {"", 2, false, "  "},     {"Име", 5, true, "  Име"},
      {"x", -1, true, "x"},
  };
  for (const Case &c : cases) EXPECT_EQ(PadString(c.text, c.width, c.left), c.expected) << c.text;
}

namespace {
struct FakePage {
  QString name;
  QString objectName() const { return name; }
};
// Stands in for a tab widget with just the members the search uses, so the test needs no real
// widgets. widget() does not check its index; the search must stay within 0 to count() - 1.
struct FakeTabs {
  std::vector<FakePage> pages;
  int count() const { return static_cast<int>(pages.size()); }
  const FakePage *widget(int i) const { return &pages[static_cast<size_t>(i)]; }
};
} // namespace

TEST(IndexOfTabSheetByName, SearchesFromTheLastPageAndMatchesCase) {
  const FakeTabs tabs{{{"Data1"}, {"Histogram"}, {"Data1"}}};
  // Two pages are called Data1, at 0 and 2; the answer 2 fixes the direction of the search.
  EXPECT_EQ(IndexOfTabSheetByName(&tabs, "Data1"), 2);
  EXPECT_EQ(IndexOfTabSheetByName(&tabs, "Histogram"), 1);
  EXPECT_EQ(IndexOfTabSheetByName(&tabs, "histogram"), -1);
  // The cast gives the null pointer a type from which the page container can be deduced; a bare
  // nullptr would not.
  EXPECT_EQ(IndexOfTabSheetByName(static_cast<const FakeTabs *>(nullptr), "Data1"), -1);
}

namespace {
// Its destructor looks at the variable that pointed to it and records whether that was already
// null. This makes the order visible: code run by a destructor must not find a pointer to the
// object being destroyed.
struct Probe {
  Probe **holder;
  bool *holderWasNull;
  ~Probe() { *holderWasNull = (*holder == nullptr); }
};
} // namespace

TEST(FreeObjectAndNil, ClearsTheVariableBeforeDestroying) {
  bool wasNull = false;
  Probe *p = nullptr;
  p = new Probe{&p, &wasNull};
  FreeObjectAndNil(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_TRUE(wasNull);
  FreeObjectAndNil(p); // null is allowed

  std::unique_ptr<int> u = std::make_unique<int>(3);
  FreeObjectAndNil(u);
  EXPECT_EQ(u, nullptr);
}

// ---- Numbers ---------------------------------------------------------------------------------

TEST(FloorValue, FloorWithATolerance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The tolerance lies between the two near-3 cases: 5e-12 below 3 counts as 3, but 1e-8 below
  // gives 2. NaN, both infinities and 1e305 give MissingValue, while -1e305 is still returned as
  // it is.
  const std::pair<double, double> cases[] = {
      {2.7, 2},        {2.999999999995, 3}, {-2.3, -3}, {3.0, 3},   {-3.0, -3},       {0.0, 0},
      {2.99999999, 2}, {1e20, 1e20},        {-1e305, -1e305},       {nan, MissingValue}, {inf, MissingValue},
      {-inf, MissingValue}, {MissingValue, MissingValue},          {1e305, MissingValue},
  };
  for (const auto &[x, expected] : cases) EXPECT_EQ(FloorValue(x), expected) << x;
}

TEST(NiceScale, StepFirstTickAndWidenedRange) {
  // Expected values worked out by hand from the rule: d, e, p = 10^e, b = d/p, the step factor,
  // then the multiples of the step nearest to the ends.
  struct Case {
    // An end of the range only ever moves outwards. For -3 to 17 the step is 2.5: the multiple
    // nearest to -3 is -2.5, which lies inside, so the minimum stays -3; the one nearest to 17 is
    // 17.5, which lies outside, so the maximum becomes 17.5. The first tick is the multiple
    // itself, even when the minimum does not move.
    double min, max;
    double newMin, newMax, first, step;
  } cases[] = {
      {0, 7.3, 0, 7.3, 0, 1.75},       // b = 7.3; nearest multiple to 7.3 is 7.0 < 7.3
      {0.2, 9.7, 0, 10, 0, 2},         // b = 9.5; ends widened to 0 and 10
      {5, 5, 5, 5, 5, 0.25},           // d = 0: e = 0, b = 0
      {0, 1, 0, 1, 0, 0.25},           // b = 1
      {0, 100, 0, 100, 0, 25},         // e = 2, b = 1
      {-3, 17, -3, 17.5, -2.5, 2.5},   // d = 20, b = 2; first tick -2.5 lies above -3
      {0.1, 0.35, 0.1, 0.35, 0.1, 0.05},  // d = 0.25: e = -1, b = 2.5, step 0.5 * 0.1
      {0, 9.9999999999999991, 0, 10, 0, 2.5}, // 15 digits write d as 1.00000000000000E+001
      {1e300, 1e300, 1e300, 1e300, 1e300, 0.25},
  };
  for (const Case &c : cases) {
    double mn = c.min, mx = c.max, first = 0, step = 0;
    NiceScale(mn, mx, first, step);
    EXPECT_NEAR(step, c.step, 1e-12 * std::fabs(c.step)) << c.min << " " << c.max;
    // The floor of 1.0 gives an absolute tolerance where the expected value is 0, since a purely
    // relative one would then demand an exact match. No expected step is 0, so the step check
    // above does without it.
    EXPECT_NEAR(first, c.first, 1e-12 * std::max(1.0, std::fabs(c.first))) << c.min << " " << c.max;
    EXPECT_NEAR(mn, c.newMin, 1e-12 * std::max(1.0, std::fabs(c.newMin))) << c.min << " " << c.max;
    EXPECT_NEAR(mx, c.newMax, 1e-12 * std::max(1.0, std::fabs(c.newMax))) << c.min << " " << c.max;
  }
}

TEST(NiceScale, UndefinedRangesLeaveTheEndsAndGiveMissing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Finite ends are not enough: -1.7e308 to 1.7e308 has a width that overflows to infinity, and
  // -1e304 to 9e303 is refused as well.
  const std::pair<double, double> cases[] = {
      {nan, 1}, {0, nan}, {MissingValue, 5}, {0, 1e305}, {-inf, 0}, {-1.7e308, 1.7e308}, {-1e304, 9e303},
  };
  for (const auto &[lo, hi] : cases) {
    double mn = lo, mx = hi, first = 0, step = 0;
    NiceScale(mn, mx, first, step);
    EXPECT_EQ(first, MissingValue) << lo << " " << hi;
    EXPECT_EQ(step, MissingValue) << lo << " " << hi;
    // NaN never equals itself, so an untouched NaN end needs its own test.
    EXPECT_TRUE(mn == lo || (std::isnan(mn) && std::isnan(lo)));
    EXPECT_TRUE(mx == hi || (std::isnan(mx) && std::isnan(hi)));
  }
}

namespace {
// "o", twelve digits, "-", the process id, "-", sixteen hexadecimal digits, ".tmp".
bool IsTempFileName(const std::string &name, pid_t pid) {
  const std::string tag = "-" + std::to_string(pid) + "-";
  // The length is checked first, which keeps the later substr calls and iterator ranges inside the
  // name. With process id 4321 the tag is "-4321-", 6 characters, and the whole name has 13 + 6 +
  // 16 + 4 = 39.
  if (name.size() != 13 + tag.size() + 16 + 4 || name[0] != 'o' || name.substr(13, tag.size()) != tag ||
      name.substr(name.size() - 4) != ".tmp")
    return false;
  return std::all_of(name.begin() + 1, name.begin() + 13, [](char c) { return c >= '0' && c <= '9'; }) &&
         std::all_of(name.begin() + 13 + tag.size(), name.end() - 4, [](char c) { return std::isxdigit(c) != 0; });
}
} // namespace

// Two programs making temporary files in one folder within the same second: every name is new,
// made as an empty file of its maker (so it is never handed out again), and the names of the two
// never meet.
TEST(MakeTempFileName, NewFileOfThisProcessWhateverTheClock) {
  const std::string folder = fs::current_path().string();
  const std::string childList = "child_names.txt";
  // The child starts with a copy of the parent's memory, including any counter or random state,
  // and runs under the same clock. Names that depended on those alone could repeat between the
  // two.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream out(childList);
    for (int i = 0; i < 50; ++i) out << MakeTempFileName(folder) << "\n";
    // The list must be closed by hand, because _exit runs no destructors and would lose buffered
    // names. _exit also keeps the child from going on into the test framework's own shutdown.
    out.close();
    _exit(0);
  }
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back(MakeTempFileName(folder));
  int status = 0;
  // Waiting comes before reading the list; otherwise the parent could see only some of the 50
  // names.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::ifstream in(childList);
  std::vector<std::string> theirs;
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  ASSERT_EQ(theirs.size(), 50u);
  for (const auto &[list, pid] : {std::pair{&names, getpid()}, std::pair{&theirs, child}})
    for (const std::string &path : *list) {
      EXPECT_EQ(fs::path(path).parent_path().string(), folder) << path;
      EXPECT_TRUE(IsTempFileName(fs::path(path).filename().string(), pid)) << path;
      EXPECT_TRUE(fs::is_regular_file(path)) << path;
      EXPECT_EQ(fs::file_size(path), 0u) << path;
    }
  // Sorting the joined lists puts equal names side by side, so one pass finds a repeat within
  // either process or between them.
  std::vector<std::string> all = names;
  all.insert(all.end(), theirs.begin(), theirs.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  // Without a folder the name is bare, in the current folder.
  const std::string bare = MakeTempFileName();
  EXPECT_TRUE(IsTempFileName(bare, getpid())) << bare;
  EXPECT_TRUE(fs::is_regular_file(bare));
}

// A temporary file made with its text holds that text; where the text does not fit (a full disk,
// either kind), nothing is left in the folder and the caller hears of it.
TEST(MakeTempFileName, WithTextWholeOrNotAtAll) {
  const std::string folder = fs::current_path().string();
  std::string name;
  const std::string text = "0.25\t0.75\t\r\n";
  ASSERT_TRUE(MakeTempFileWith(folder, text, name));
  EXPECT_TRUE(IsTempFileName(fs::path(name).filename().string(), getpid())) << name;
  // Opened as binary and compared whole, so the tabs and the CR LF must come back byte for byte.
  std::ifstream in(name, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  for (const oxtest::FullDisk kind : {oxtest::FullDisk::FileSizeLimit, oxtest::FullDisk::Tmpfs}) {
    const std::string dir = oxtest::TempRoot() + "/disk" + std::to_string(static_cast<int>(kind));
    fs::create_directories(dir);
    // The body reports through its returned text: empty means success, "skip: " means that this
    // kind of full disk could not be set up, and anything else lists the failures.
    const std::string said = oxtest::InChild([&]() -> std::string {
      std::string why;
      if (!oxtest::PrepareFullDisk(kind, dir, why)) return "skip: " + why;
      oxtest::FillDisk(kind, dir, 4);
      std::string made;
      std::string failures;
      if (MakeTempFileWith(dir, std::string(8192, '1'), made)) failures += "the write on a full disk succeeded; ";
      // The filler file takes up the space and is expected; any other entry is a remnant of the
      // failed write.
      for (const auto &entry : fs::directory_iterator(dir))
        if (entry.path().filename() != "filler") failures += "left behind: " + entry.path().filename().string() + "; ";
      return failures;
    });
    // Moves on to the next kind instead of skipping the test, so the checks already made still
    // count.
    if (said.rfind("skip: ", 0) == 0) continue;  // no tmpfs of our own without the superuser
    EXPECT_EQ(said, "") << oxtest::FullDiskName(kind);
  }
}
