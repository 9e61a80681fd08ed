// TIniFile on real files in the test's temporary folder.
#include "IniFiles.h"
#include "TempFiles.h"

#include "Cp1251.h"
#include "SysUtils.h"
#include "otherusers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vcl;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class IniFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    path_ = (dir_ / "orvexia.ini").string();
    SetDecimalSeparator('.');
  }
  void TearDown() override { SetDecimalSeparator('.'); }
  fs::path dir_;
  std::string path_;
};

TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated) {
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("General", "Path", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("General", "ParallelJobs", 1), 1);
  EXPECT_EQ(ini.ReadFloat("Computational", "TaylorDifSteps", 0.25), 0.25);
  EXPECT_TRUE(ini.ReadBool("General", "UpdateOnStartup", true));
  EXPECT_FALSE(ini.SectionExists("General"));
  EXPECT_FALSE(ini.ValueExists("General", "Path"));
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_TRUE(ini.ReadSection("General").empty());
  ini.DeleteKey("General", "Path");
  ini.EraseSection("General");
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniFileTest, BulgarianTextRoundTripStoredInCp1251) {
  TIniFile ini(path_);
  ini.WriteString("Общи", "Папка", "C:\\Документи\\Примери; a=b [x]");
  ini.WriteInteger("Общи", "Брой", -42);
  ini.WriteBool("General", "UpdateOnStartup", false);
  EXPECT_EQ(ini.ReadString("Общи", "Папка", ""), "C:\\Документи\\Примери; a=b [x]");
  EXPECT_EQ(ini.ReadInteger("Общи", "Брой", 0), -42);
  EXPECT_FALSE(ini.ReadBool("General", "UpdateOnStartup", true));
  // A second object on the same file sees every write at once.
  EXPECT_EQ(TIniFile(path_).ReadString("ОБЩИ", "папка", ""), "C:\\Документи\\Примери; a=b [x]");
  EXPECT_EQ(ReadBytes(path_), Utf8ToCp1251("[Общи]\r\nПапка=C:\\Документи\\Примери; a=b [x]\r\nБрой=-42\r\n"
                                           "[General]\r\nUpdateOnStartup=0\r\n"));
}

TEST_F(IniFileTest, FloatsReadWithEitherSeparator) {
  WriteBytes(path_, "[Computational]\r\nA=0,01\r\nB=0.01\r\nC= -1.5E-3 \r\nD=abc\r\nE=1,5.0\r\nF=\r\nG=inf\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadFloat("Computational", "A", 9), 0.01);
  EXPECT_EQ(ini.ReadFloat("Computational", "B", 9), 0.01);
  EXPECT_EQ(ini.ReadFloat("Computational", "C", 9), -1.5e-3);
  for (const char *bad : {"D", "E", "F", "G", "Missing"}) EXPECT_EQ(ini.ReadFloat("Computational", bad, 9), 9) << bad;

  SetDecimalSeparator(',');
  ini.WriteFloat("Computational", "TaylorDifSteps", 0.01);
  EXPECT_EQ(ini.ReadString("Computational", "TaylorDifSteps", ""), "0,01");
  EXPECT_EQ(ini.ReadFloat("Computational", "TaylorDifSteps", 9), 0.01);
  SetDecimalSeparator('.');
  ini.WriteFloat("Computational", "TaylorDifSteps", 1.0 / 3);
  EXPECT_EQ(ini.ReadString("Computational", "TaylorDifSteps", ""), "0.333333333333333");
}

TEST_F(IniFileTest, IntegersAndBooleansAsDelphiReadsThem) {
  WriteBytes(path_, "[S]\r\nHex=0x10\r\nDollar=$1F\r\nBad=12abc\r\nTwo=2\r\nZero=0\r\nBig=99999999999\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 16);
  EXPECT_EQ(ini.ReadInteger("S", "Dollar", 0), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "Big", 7), 7);
  EXPECT_TRUE(ini.ReadBool("S", "Two", false));
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "Bad", true)); // not a number: the default
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
  WriteBytes(path_, "; settings\r\n[General]\r\nPath=a;b\r\nBuild=1\r\n\r\n[histograms]\r\nColor=5\r\n");
  TIniFile ini(path_);
  ini.WriteString("general", "path", "c");       // replaced in place, names without case
  ini.WriteString("General", "Version", "6.0");  // appended after the section's last entry
  ini.WriteString("New", "Key", " v ");
  EXPECT_EQ(ReadBytes(path_), "; settings\r\n[General]\r\npath=c\r\nBuild=1\r\nVersion=6.0\r\n\r\n"
                              "[histograms]\r\nColor=5\r\n[New]\r\nKey= v \r\n");
  EXPECT_EQ(ini.ReadString("New", "Key", ""), "v"); // values are read trimmed
}

TEST_F(IniFileTest, SectionsKeysAndDeletion) {
  WriteBytes(path_, "[A]\r\nx=1\r\ny=2\r\n[Empty]\r\n[b]\r\nz=3\r\n[a]\r\nw=4\r\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "Empty", "b"}));
  EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(ini.SectionExists("B"));
  EXPECT_FALSE(ini.SectionExists("Empty")); // as Delphi: a section with no values
  EXPECT_TRUE(ini.ValueExists("A", "Y"));
  EXPECT_FALSE(ini.ValueExists("A", "z"));

  ini.DeleteKey("A", "x");
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"y"}));
  ini.EraseSection("a"); // both sections of that name
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Empty", "b"}));
  EXPECT_EQ(ReadBytes(path_), "[Empty]\r\n[b]\r\nz=3\r\n");
}

TEST_F(IniFileTest, Utf8FileWithByteOrderMarkStaysUtf8) {
  WriteBytes(path_, "\xEF\xBB\xBF[Общи]\nИме=日本\n");
  TIniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Общи", "Име", ""), "日本");
  ini.WriteString("Общи", "Друго", "ж");
  EXPECT_EQ(ReadBytes(path_), "\xEF\xBB\xBF[Общи]\r\nИме=日本\r\nДруго=ж\r\n");
}

// Every other key and value of a file keeps its bytes through a write: a UTF-8 file of another
// program without a byte-order mark ("И" is D0 98), a 1251 file with the byte 0x98, and values
// whose 1251 bytes would read as UTF-8 ("Г—") or that 1251 cannot hold.
TEST_F(IniFileTest, WritesChangeNoOtherText) {
  WriteBytes(path_, "[Общи]\r\nИме=Иван\r\n");
  TIniFile(path_).WriteString("Общи", "Друго", "x");
  EXPECT_EQ(ReadBytes(path_), "[Общи]\r\nИме=Иван\r\nДруго=x\r\n");
  EXPECT_EQ(TIniFile(path_).ReadString("общи", "име", ""), "Иван");

  WriteBytes(path_, "[A]\r\nb=\x98\xC8\r\n");
  TIniFile(path_).WriteString("A", "c", "1");
  EXPECT_EQ(ReadBytes(path_), "[A]\r\nb=\x98\xC8\r\nc=1\r\n");

  fs::remove(path_);
  for (const std::string value : {"Г—", "п»їначало", "日本"}) {
    TIniFile ini(path_);
    ini.WriteString("A", "v", value);
    ini.WriteString("A", "w", "Име");
    EXPECT_EQ(TIniFile(path_).ReadString("A", "v", ""), value);
    EXPECT_EQ(TIniFile(path_).ReadString("A", "w", ""), "Име");
  }
}

TEST_F(IniFileTest, LineBreaksInAValueCannotAddSections) {
  TIniFile ini(path_);
  ini.WriteString("A", "k", "one\r\n[B]\nx=1");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(ini.ReadString("A", "k", ""), "one  [B] x=1");
}

// The message names the file and the cause the system gave.
TEST_F(IniFileTest, UnwritableFileRaisesAndLeavesNoTemporaryFile) {
  const auto failure = [](TIniFile &ini) {
    try {
      ini.WriteInteger("A", "k", 1);
    } catch (const EInOutError &e) {
      return e.Message();
    }
    return std::string("no error");
  };
  TIniFile missingDir((dir_ / "no such folder" / "x.ini").string());
  EXPECT_THROW(missingDir.WriteString("A", "k", "v"), EInOutError);
  EXPECT_EQ(failure(missingDir), "Unable to write to " + missingDir.FileName() + ": " + std::strerror(ENOENT));

  // The target is a folder: the rename fails, the temporary file is removed.
  fs::create_directories(path_);
  TIniFile onFolder(path_);
  EXPECT_THROW(onFolder.WriteString("A", "k", "v"), EInOutError);
  EXPECT_THROW(onFolder.WriteBool("A", "k", true), EInOutError);
  EXPECT_EQ(failure(onFolder), "Unable to write to " + onFolder.FileName() + ": " + std::strerror(EISDIR));
  size_t entries = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(IniFileTest, RewriteKeepsPermissionsAndLeavesOnlyTheFile) {
  TIniFile ini(path_);
  ini.WriteString("A", "k", "1");
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ini.WriteString("A", "k", "2");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"orvexia.ini"}));
}

// A save killed half-way leaves "<ini>.tmp<pid>-<n>" beside the file; the first save of the file
// in a later run removes those that nobody holds locked (whatever process has the id in their
// names now), and nothing else.
TEST_F(IniFileTest, FirstSaveRemovesTemporariesOfEndedSaves) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string ended = std::to_string(child), running = std::to_string(::getppid());
  const std::vector<std::string> stale = {"orvexia.ini.tmp" + ended + "-0", "orvexia.ini.tmp" + ended + "-3",
                                          "orvexia.ini.tmp" + running + "-1"};
  const std::vector<std::string> kept = {"orvexia.ini.tmp" + running + "-2", "orvexia.ini.tmp" + ended + "-x",
                                         "other.ini.tmp" + ended + "-0", "orvexia.ini.bak"};
  for (const auto &name : stale) WriteBytes((dir_ / name).string(), "[A]\r\nk=old\r\n");
  for (const auto &name : kept)
    if (name != kept[0]) WriteBytes((dir_ / name).string(), "x");
  // A save that runs holds its temporary locked.
  const int held = vcl::CreateLockedTemporary((dir_ / kept[0]).string());
  ASSERT_GE(held, 0);
  TIniFile ini(path_);
  ini.WriteString("A", "k", "new");
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("orvexia.ini");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ini.ReadString("A", "k", ""), "new");
  ::close(held);
}

// A FIFO or a device put under the ini file's name reads as an empty file, never waited on nor
// read without end; a write refuses it (it is no ini file to replace) and leaves it.
TEST_F(IniFileTest, AFifoOrADeviceUnderTheNameNeverStopsTheProgram) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.ini");
  const std::string said = oxtest::InChildWithin(20, [&]() -> std::string {
    std::string failures;
    for (const char *name : {"fifo.ini", "zero.ini"}) {
      TIniFile ini((dir_ / name).string());
      if (ini.ReadString("General", "Key", "none") != "none") failures += std::string(name) + " was read; ";
      try {
        ini.WriteString("General", "Key", "value");
        failures += std::string(name) + " was written; ";
      } catch (const EInOutError &) {
      }
    }
    return failures;
  });
  EXPECT_EQ(said, "");
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.ini"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "zero.ini"));
}

} // namespace
