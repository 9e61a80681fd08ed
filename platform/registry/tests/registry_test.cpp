#include "Registry.h"
#include "RegistryStore.h"
#include "fullfs.h"
#include "otherusers.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace reg;
namespace fs = std::filesystem;

namespace {

using oxtest::ReadFile;
using oxtest::WriteFile;

QProcess *StartHelper(const QStringList &args) {
  auto *p = new QProcess;
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->start(OX_REGISTRY_HELPER, args);
  return p;
}

void FinishHelper(QProcess *p) {
  if (p->state() != QProcess::NotRunning) {
    ASSERT_TRUE(p->waitForFinished(120000));
  }
  EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p->exitCode(), 0);
  delete p;
}

std::vector<std::string> DamagedCopies(const std::string &root) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(StoreFolder()))
    if (e.path().filename().string().rfind(root + ".damaged-", 0) == 0) out.push_back(e.path().string());
  return out;
}

} // namespace

TEST(RegistryStore, FolderComesFromTheEnvironment) {
  EXPECT_EQ(StoreFolder(), oxtest::TempRoot() + "/registry");
  TRegistry r;
  EXPECT_EQ(r.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(r.StoreFile(), oxtest::TempRoot() + "/registry/HKEY_CURRENT_USER.txt");
  r.SetRootKey(0);
  EXPECT_EQ(r.StoreFile(), "");
}

TEST(Registry, KeysAndValuesAreCreatedReadAndDeleted) {
  TRegistry r;
  r.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia\\RX6", true));
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Orvexia\\RX6");
  r.WriteString("InstDir", "/opt/orvexia");
  r.WriteInteger("Count", -17);
  r.WriteString("", "default text");
  EXPECT_EQ(r.ReadString("InstDir"), "/opt/orvexia");
  EXPECT_EQ(r.ReadInteger("Count"), -17);
  EXPECT_EQ(r.ReadString(""), "default text");
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"InstDir", "Count", ""}));

  // A relative path counts from the open key.
  ASSERT_TRUE(r.OpenKey("update", true));
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Orvexia\\RX6\\update");
  r.WriteString("LastDate", "01/02/2024");
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia\\RX6", false));
  EXPECT_TRUE(r.CreateKey("MRU\\deep"));
  EXPECT_EQ(r.CurrentPath(), "SOFTWARE\\Orvexia\\RX6");
  EXPECT_TRUE(r.CreateKey("alpha"));
  EXPECT_EQ(r.GetKeyNames(), (std::vector<std::string>{"alpha", "MRU", "update"}));
  EXPECT_TRUE(r.KeyExists("MRU\\deep"));
  EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\Orvexia\\RX6\\update"));
  EXPECT_FALSE(r.KeyExists("nothing"));

  EXPECT_TRUE(r.DeleteValue("count"));
  EXPECT_FALSE(r.DeleteValue("count"));
  EXPECT_FALSE(r.ValueExists("Count"));
  EXPECT_EQ(r.ReadString("Missing"), "");

  // Deleting a key takes its sub-keys with it; a missing key and the root are refused.
  EXPECT_TRUE(r.DeleteKey("MRU"));
  EXPECT_FALSE(r.KeyExists("MRU\\deep"));
  EXPECT_FALSE(r.DeleteKey("MRU"));
  EXPECT_FALSE(r.DeleteKey("\\"));
  EXPECT_TRUE(r.DeleteKey("\\SOFTWARE"));
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\Orvexia"));
  // The open key has gone: its values have gone and writing fails.
  EXPECT_FALSE(r.ValueExists("InstDir"));
  EXPECT_THROW(r.WriteString("InstDir", "x"), ERegistryException);

  r.CloseKey();
  EXPECT_FALSE(r.HasCurrentKey());
  EXPECT_FALSE(r.OpenKey("SOFTWARE", false));
}

TEST(Registry, NamesAreFoundWithoutRegardToCaseAndKeepTheirFirstCase) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\Software\\Orvexia\\Ключ", true));
  r.WriteString("LastURL", "one");
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\ORVEXIA\\КЛЮЧ", true));
  EXPECT_EQ(r.CurrentPath(), "Software\\Orvexia\\Ключ");
  EXPECT_EQ(r.ReadString("lasturl"), "one");
  r.WriteString("LASTURL", "two");
  EXPECT_EQ(r.GetValueNames(), (std::vector<std::string>{"LastURL"}));
  EXPECT_EQ(r.ReadString("LastURL"), "two");
  ASSERT_TRUE(r.OpenKey("\\software", false));
  EXPECT_EQ(r.GetKeyNames(), (std::vector<std::string>{"Orvexia"}));
}

TEST(Registry, ReadingTheWrongTypeRaises) {
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\Software\\T", true));
  r.WriteInteger("Number", 5);
  r.WriteString("Text", "5");
  try {
    r.ReadString("Number");
    FAIL();
  } catch (const ERegistryException &e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Number'");
  }
  try {
    r.ReadInteger("Text");
    FAIL();
  } catch (const ERegistryException &e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Text'");
  }
  try {
    r.ReadInteger("Absent");
    FAIL();
  } catch (const ERegistryException &e) {
    EXPECT_EQ(e.Message(), "Failed to get data for 'Absent'");
  }
  // A value changes its type when written with the other kind.
  r.WriteString("Number", "now text");
  EXPECT_EQ(r.ReadString("Number"), "now text");
}

TEST(Registry, ReadOnlyKeysAndTheNoneRootRefuseChanges) {
  {
    TRegistry w;
    ASSERT_TRUE(w.OpenKey("\\Software\\RO", true));
    w.WriteString("v", "kept");
  }
  TRegistry r;
  EXPECT_FALSE(r.OpenKeyReadOnly("\\Software\\Absent"));
  EXPECT_FALSE(r.KeyExists("\\Software\\Absent"));
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\RO"));
  EXPECT_EQ(r.ReadString("v"), "kept");
  EXPECT_THROW(r.WriteString("v", "changed"), ERegistryException);
  EXPECT_FALSE(r.DeleteValue("v"));
  EXPECT_FALSE(r.DeleteKey("\\Software\\RO"));
  EXPECT_THROW(r.CreateKey("\\Software\\New"), ERegistryException);
  EXPECT_FALSE(r.OpenKey("\\Software\\New", true));
  EXPECT_EQ(r.ReadString("v"), "kept");

  TRegistry none;
  none.SetRootKey(0);
  EXPECT_FALSE(none.OpenKey("Software", true));
  EXPECT_FALSE(none.KeyExists("Software"));
  EXPECT_THROW(none.CreateKey("Software"), ERegistryException);
  EXPECT_THROW(none.WriteString("v", "x"), ERegistryException);
  // A name with a control character is refused.
  TRegistry bad;
  EXPECT_FALSE(bad.OpenKey("\\Software\\a\tb", true));
}

TEST(Registry, WriteAccessNeedsAWritableStoreFile) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  TRegistry w;
  w.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(w.OpenKey("\\SOFTWARE\\Orvexia\\RX6", true));
  w.WriteString("InstDir", "/opt/ox");
  ASSERT_EQ(chmod(w.StoreFile().c_str(), 0444), 0);
  TRegistry r;
  r.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\Orvexia\\RX6", false));
  ASSERT_TRUE(r.OpenKeyReadOnly("\\SOFTWARE\\Orvexia\\RX6"));
  EXPECT_EQ(r.ReadString("InstDir"), "/opt/ox");
}

TEST(RegistryStore, ValuesPersistAcrossProcesses) {
  TRegistry cached;
  ASSERT_TRUE(cached.OpenKey("\\Software\\Orvexia\\RX6\\MRU", true));
  cached.WriteString("1", "first");
  EXPECT_EQ(cached.ReadString("2"), "");

  FinishHelper(StartHelper({"string", "HKEY_CURRENT_USER", "\\SOFTWARE\\orvexia\\rx6\\mru", "2",
                            "second with blanks and ; = \\ \t signs"}));
  FinishHelper(StartHelper({"int", "HKEY_LOCAL_MACHINE", "\\SOFTWARE\\Orvexia\\RX6", "Major", "6"}));

  // An object that already read the file sees the other process's change ...
  EXPECT_EQ(cached.ReadString("2"), "second with blanks and ; = \\ \t signs");
  EXPECT_EQ(cached.ReadString("1"), "first");
  // ... and so does a fresh one.
  TRegistry fresh;
  fresh.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(fresh.OpenKeyReadOnly("\\Software\\Orvexia\\RX6"));
  EXPECT_EQ(fresh.ReadInteger("Major"), 6);
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
  QProcess *a = StartHelper({"fill", "HKEY_CURRENT_USER", "\\Software\\Shared", "a", "150"});
  QProcess *b = StartHelper({"fill", "HKEY_CURRENT_USER", "\\Software\\Shared", "b", "150"});
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\Software\\Shared", true));
  for (int i = 0; i < 150; ++i) r.WriteInteger("c" + std::to_string(i), i);
  FinishHelper(a);
  FinishHelper(b);
  EXPECT_EQ(r.GetValueNames().size(), 450u);
  for (const char *prefix : {"a", "b", "c"})
    for (int i = 0; i < 150; i += 37) EXPECT_EQ(r.ReadInteger(prefix + std::to_string(i)), i) << prefix << i;
}

TEST(RegistryStore, ReadersNeverSeeAHalfWrittenFile) {
  constexpr int kLen = 1000000;
  QProcess *writer = StartHelper({"churn", "HKEY_CURRENT_USER", "\\Software\\Big", "blob", "100", QString::number(kLen)});
  int seen = 0;
  // Read while the writer runs, and at least twice whatever the two processes' pace.
  while (writer->state() != QProcess::NotRunning || seen < 2) {
    TRegistry r;
    if (r.OpenKeyReadOnly("\\Software\\Big")) {
      const std::string v = r.ReadString("blob");
      if (!v.empty()) {
        ASSERT_EQ(v.size(), static_cast<size_t>(kLen));
        ASSERT_EQ(v.find_first_not_of(v[0]), std::string::npos);
        ++seen;
      }
    }
    writer->waitForFinished(1);
  }
  FinishHelper(writer);
  EXPECT_GT(seen, 1);
  EXPECT_TRUE(TakeStoreReports().empty());
  // Nothing but the store file and its lock file is left in the folder.
  for (const auto &e : fs::directory_iterator(StoreFolder())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "HKEY_CURRENT_USER.txt" || name == "HKEY_CURRENT_USER.txt.lock") << name;
  }
}

TEST(RegistryStore, FileFormatIsReadableTextAndRoundTrips) {
  RegKey root;
  root.SetValue("AtRoot") = {"AtRoot", ValueType::Integer, "", 1};
  RegKey &k = root.AddSubkey("SOFTWARE").AddSubkey("Orvexia");
  k.SetValue("") = {"", ValueType::String, "default", 0};
  k.SetValue("Odd\tname\\") = {"Odd\tname\\", ValueType::String, "line1\nline2\r\\end", 0};
  k.SetValue("Min") = {"Min", ValueType::Integer, "", -2147483647 - 1};
  root.AddSubkey("Empty");
  const std::string text = SerializeStoreText(root);
  EXPECT_EQ(text, "OrvexiaRegistry 1\n"
                  "K\t\n"
                  "I\tAtRoot\t1\n"
                  "K\tEmpty\n"
                  "K\tSOFTWARE\n"
                  "K\tSOFTWARE\\Orvexia\n"
                  "S\t\tdefault\n"
                  "S\tOdd\\tname\\\\\tline1\\nline2\\r\\\\end\n"
                  "I\tMin\t-2147483648\n");
  RegKey back;
  std::string error;
  ASSERT_TRUE(ParseStoreText(text, back, error)) << error;
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(SerializeStoreText(back), text);
  ASSERT_NE(back.FindSubkey("software"), nullptr);
  const RegValue *odd = back.FindSubkey("software")->FindSubkey("ORVEXIA")->FindValue("odd\tNAME\\");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->text, "line1\nline2\r\\end");
}

struct DamagedCase {
  const char *what;
  std::string bytes;
};

void PrintTo(const DamagedCase &c, std::ostream *os) { *os << c.what; }

class RegistryDamagedStore : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(RegistryDamagedStore, IsKeptAsideReportedAndTheRootStartsEmpty) {
  {
    TRegistry w;
    ASSERT_TRUE(w.OpenKey("\\Software\\Other", true));
    w.WriteString("x", "y");
  }
  fs::create_directories(StoreFolder());
  const std::string path = StoreFolder() + "/HKEY_LOCAL_MACHINE.txt";
  WriteFile(path, GetParam().bytes);
  TakeStoreReports();

  TRegistry r;
  r.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(r.KeyExists("\\SOFTWARE\\Orvexia"));
  const std::vector<std::string> reports = TakeStoreReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("is damaged"), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("HKEY_LOCAL_MACHINE starts empty"), std::string::npos) << reports[0];
  const auto copies = DamagedCopies("HKEY_LOCAL_MACHINE");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFile(copies[0]), GetParam().bytes);
  EXPECT_NE(reports[0].find(copies[0]), std::string::npos);

  // The root works again; the kept copy stays; other roots are untouched.
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia", true));
  r.WriteString("InstDir", "/opt");
  TRegistry again;
  again.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\Orvexia", false));
  EXPECT_EQ(again.ReadString("InstDir"), "/opt");
  EXPECT_EQ(DamagedCopies("HKEY_LOCAL_MACHINE").size(), 1u);
  EXPECT_TRUE(TakeStoreReports().empty());
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\Software\\Other", false));
  EXPECT_EQ(other.ReadString("x"), "y");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamagedStore,
    ::testing::Values(DamagedCase{"foreign", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"a\"=\"b\"\n"},
                      DamagedCase{"truncated", "OrvexiaRegis"}),
    [](const ::testing::TestParamInfo<DamagedCase> &i) { return std::string(i.param.what); });

class RegistryDamagedLine : public ::testing::TestWithParam<DamagedCase> {};

// A damaged line costs that line (and the values of a damaged key line), never the root: the
// product key before and after it stays, the file is kept aside once and written back clean.
TEST_P(RegistryDamagedLine, CostsThatLineOnly) {
  fs::create_directories(StoreFolder());
  const std::string path = StoreFolder() + "/HKEY_LOCAL_MACHINE.txt";
  const std::string bytes = "OrvexiaRegistry 1\n" + GetParam().bytes +
                            "K\tSOFTWARE\\Orvexia\nS\tInstDir\t/opt/orvexia\nK\tAfter\nI\tn\t7\n";
  WriteFile(path, bytes);
  TakeStoreReports();

  TRegistry r;
  r.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia", false));
  EXPECT_EQ(r.ReadString("InstDir"), "/opt/orvexia");
  ASSERT_TRUE(r.OpenKey("\\After", false));
  EXPECT_EQ(r.ReadInteger("n"), 7);
  const std::vector<std::string> reports = TakeStoreReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("line "), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("its other lines were kept"), std::string::npos) << reports[0];
  const auto copies = DamagedCopies("HKEY_LOCAL_MACHINE");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadFile(copies[0]), bytes);
  RegKey back;
  std::string damaged;
  ASSERT_TRUE(ParseStoreText(ReadFile(path), back, damaged));
  EXPECT_TRUE(damaged.empty()) << damaged;
  ASSERT_NE(back.FindSubkey("software"), nullptr);
  EXPECT_EQ(back.FindSubkey("software")->FindSubkey("orvexia")->FindValue("instdir")->text, "/opt/orvexia");
  EXPECT_EQ(back.FindValue("lost"), nullptr);
  if (const RegKey *a = back.FindSubkey("A")) {
    EXPECT_EQ(a->FindValue("lost"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryDamagedLine,
    ::testing::Values(DamagedCase{"unknown_record", "X\tb\tc\n"},
                      DamagedCase{"value_before_key", "S\tlost\tb\n"},
                      DamagedCase{"bad_escape", "K\tA\nS\ta\tb\\q\n"},
                      DamagedCase{"integer_range", "K\tA\nI\ta\t4294967296\n"},
                      DamagedCase{"not_utf8", "K\tA\nS\ta\t\xcf\xf0\xe8\n"},
                      DamagedCase{"empty_key_name", "K\tA\\\\B\nS\tlost\tx\n"},
                      // what the writer once made of a key named only U+FEFF
                      DamagedCase{"trailing_separator", "K\tA\\\nS\tlost\tx\n"},
                      DamagedCase{"byte_order_mark_name", "K\t\xEF\xBB\xBF\nS\tlost\tx\n"}),
    [](const ::testing::TestParamInfo<DamagedCase> &i) { return std::string(i.param.what); });

// A key or value name made only of U+FEFF is empty once its text is cleaned: refused, and the
// store file stays readable with everything else in it.
TEST(Registry, NamesEmptyAfterCleaningAreRefused) {
  TRegistry r;
  r.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia", true));
  r.WriteString("InstDir", "/opt/orvexia");
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_THROW(r.CreateKey("\\SOFTWARE\\Orvexia\\" + bom), ERegistryException);
  EXPECT_FALSE(r.OpenKey("\\SOFTWARE\\" + bom + "\\X", true));
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia", false));
  EXPECT_THROW(r.WriteString(bom, "v"), ERegistryException);
  EXPECT_EQ(r.ReadString(""), "");
  EXPECT_TRUE(r.CreateKey("\\SOFTWARE\\" + bom + "Named")); // a leading mark alone is dropped
  EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\Named"));
  RegKey back;
  std::string damaged;
  ASSERT_TRUE(ParseStoreText(ReadFile(r.StoreFile()), back, damaged));
  EXPECT_TRUE(damaged.empty()) << damaged;
  EXPECT_EQ(back.FindSubkey("SOFTWARE")->FindSubkey("Orvexia")->FindValue("InstDir")->text, "/opt/orvexia");
  TakeStoreReports();
}

// Many values in one key: each found through the index, in the order written, after a re-read.
TEST(Registry, KeyWithManyValues) {
  std::string text = "OrvexiaRegistry 1\nK\tBig\n";
  for (int i = 0; i < 16000; ++i) text += "I\tv" + std::to_string(i) + "\t" + std::to_string(i) + "\n";
  text += "I\tV7\t-7\n"; // the same name in another case replaces the value
  RegKey root;
  std::string damaged;
  ASSERT_TRUE(ParseStoreText(text, root, damaged));
  const RegKey *big = root.FindSubkey("big");
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->values.size(), 16000u);
  EXPECT_EQ(big->FindValue("v7")->number, -7);
  EXPECT_EQ(big->values[15999].name, "v15999");
  RegKey copy;
  ASSERT_TRUE(ParseStoreText(SerializeStoreText(root), copy, damaged));
  EXPECT_EQ(SerializeStoreText(copy), SerializeStoreText(root));
  ASSERT_TRUE(copy.FindSubkey("Big")->EraseValue("V100"));
  EXPECT_EQ(copy.FindSubkey("Big")->FindValue("v100"), nullptr);
  EXPECT_EQ(copy.FindSubkey("Big")->FindValue("v15999")->number, 15999);
}

// A writer killed while it held the store's lock leaves the lock file; the next process that
// uses the store removes it, even one that only reads. A lock that a running process holds stays.
TEST(RegistryStore, StaleLockOfAKilledWriterIsRemovedAndALiveOneStays) {
  FinishHelper(StartHelper({"string", "HKEY_CURRENT_USER", "\\Software\\Kept", "v", "x"}));
  const std::string store = StoreFilePath(StoreFolder(), HKEY_CURRENT_USER);
  const std::string lock = store + ".lock";
  QProcess holder;
  holder.start(OX_REGISTRY_HELPER, {"hold", "HKEY_CURRENT_USER"});
  ASSERT_TRUE(holder.waitForReadyRead(120000));
  ASSERT_EQ(holder.readAll(), QByteArray("held\n"));
  ASSERT_TRUE(fs::exists(lock));
  EXPECT_FALSE(RemoveStaleStoreLock(store));
  EXPECT_TRUE(fs::exists(lock));
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(120000));
  EXPECT_TRUE(fs::exists(lock)); // what the killed writer left
  QProcess reader;
  reader.start(OX_REGISTRY_HELPER, {"read", "HKEY_CURRENT_USER", "\\Software\\Kept", "v"});
  ASSERT_TRUE(reader.waitForFinished(120000));
  EXPECT_EQ(reader.exitCode(), 0);
  EXPECT_EQ(reader.readAllStandardOutput(), QByteArray("x\n"));
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(RemoveStaleStoreLock(store)); // nothing left to remove
}

// A program in a container or sandbox has the same small process id at every start: a writer
// killed there while it held the store's lock leaves a lock file with the very id (and program
// name) of the next start, in another fresh PID namespace, which still removes it.
TEST(RegistryStore, ALockOfAWriterKilledInASandboxIsRemovedByTheNextStartThere) {
  const std::string store = StoreFilePath(StoreFolder(), HKEY_CURRENT_USER);
  fs::create_directories(StoreFolder());
  std::string why;
  const int killed = oxtest::RunInFreshPidNamespace(
      [&] {
        QLockFile lock(QString::fromStdString(store + ".lock"));
        if (!lock.tryLock(0)) return false;
        ::raise(SIGKILL);
        return false;
      },
      why);
  if (killed == -1) GTEST_SKIP() << why;
  ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
  ASSERT_TRUE(fs::exists(store + ".lock"));
  const int started = oxtest::RunInFreshPidNamespace([&] { return RemoveStaleStoreLock(store); }, why);
  EXPECT_TRUE(WIFEXITED(started) && WEXITSTATUS(started) == 0) << started;
  EXPECT_FALSE(fs::exists(store + ".lock"));
}

// A change that cannot be written for want of room fails with the system's reason (not an
// unknown error), and the store keeps what it held.
class RegistryOnAFullDisk : public testing::TestWithParam<oxtest::FullDisk> {};

TEST_P(RegistryOnAFullDisk, AChangeFailsWithItsCauseAndTheStoreKeepsItsValues) {
  const oxtest::FullDisk kind = GetParam();
  const std::string dir = oxtest::TempRoot() + "/fullstore";
  fs::create_directories(dir);
  const std::string said = oxtest::InChild([&]() -> std::string {
    std::string why;
    if (!oxtest::PrepareFullDisk(kind, dir, why)) return "skip: " + why;
    ::setenv("ORVEXIA_REGISTRY_DIR", dir.c_str(), 1);
    std::string failures;
    try {
      TRegistry r;
      r.SetRootKey(HKEY_CURRENT_USER);
      if (!r.OpenKey("\\Software\\Full", true)) return "the key cannot be made";
      r.WriteString("kept", "value");
      oxtest::FillDisk(kind, dir, 4096);
      try {
        r.WriteString("big", std::string(20000, 'b'));
        failures += "the change was written; ";
      } catch (const ERegistryException &e) {
        const std::string text = e.what();
        const std::string cause = std::strerror(kind == oxtest::FullDisk::Tmpfs ? ENOSPC : EFBIG);
        if (text.find(cause) == std::string::npos || text.find("Unknown error") != std::string::npos)
          failures += "the message is \"" + text + "\"; ";
      }
      oxtest::FreeDisk(kind, dir);
      TRegistry back(KEY_READ);
      back.SetRootKey(HKEY_CURRENT_USER);
      if (!back.OpenKeyReadOnly("\\Software\\Full") || back.ReadString("kept") != "value" || back.ValueExists("big"))
        failures += "the store lost what it held; ";
    } catch (const std::exception &e) {
      failures += std::string("raised: ") + e.what();
    }
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".tmp") != std::string::npos) failures += "left " + e.path().filename().string() + "; ";
    return failures;
  });
  if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said.substr(6);
  EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegistryOnAFullDisk, testing::Values(oxtest::FullDisk::FileSizeLimit, oxtest::FullDisk::Tmpfs),
                         [](const testing::TestParamInfo<oxtest::FullDisk> &info) {
                           return std::string(info.param == oxtest::FullDisk::Tmpfs ? "Tmpfs" : "FileSizeLimit");
                         });

namespace registrylinks_test {

// A store file that is the user's own link to a settings file kept elsewhere (a synced folder)
// stays a link: a change goes into the file it leads to, where another process reads it.
TEST(RegistryStore, AStoreFileThatIsALinkOfTheUsersIsWrittenThrough) {
  fs::create_directories(StoreFolder());
  const std::string synced = oxtest::TempRoot() + "/synced/HKCU.txt";
  fs::create_directories(fs::path(synced).parent_path());
  WriteFile(synced, "OrvexiaRegistry 1\nK\tSoftware\\Old\nS\told\tvalue\n");
  const std::string store = StoreFilePath(StoreFolder(), HKEY_CURRENT_USER);
  fs::create_symlink(synced, store);
  {
    TRegistry w;
    ASSERT_TRUE(w.OpenKey("\\Software\\Synced", true));
    w.WriteString("v", "kept");
  }
  EXPECT_TRUE(fs::is_symlink(store));
  const std::string text = ReadFile(synced);
  EXPECT_NE(text.find("S\tv\tkept"), std::string::npos) << text;
  EXPECT_NE(text.find("S\told\tvalue"), std::string::npos) << text;
  QProcess reader;
  reader.start(OX_REGISTRY_HELPER, {"read", "HKEY_CURRENT_USER", "\\Software\\Synced", "v"});
  ASSERT_TRUE(reader.waitForFinished(120000));
  EXPECT_EQ(reader.readAllStandardOutput(), QByteArray("kept\n"));
}

// A FIFO, or a link to a device, under the name of the store file or of its lock file is
// refused with a message that names what it is; the program never waits on it for a writer nor
// reads it without end.
TEST(RegistryStore, AFifoOrADeviceUnderTheStoreOrItsLockIsRefusedNotWaitedOn) {
  struct Case {
    const char *name;
    const char *suffix; // "" for the store file, ".lock" for its lock file
    bool fifo;          // a FIFO, else a link to /dev/zero
    const char *said;
  } cases[] = {{"a FIFO as the store file", "", true, "not a regular file"},
               {"a link to a device as the store file", "", false, "not a regular file"},
               {"a FIFO as the lock file", ".lock", true, "is not a regular file"},
               {"a link to a device as the lock file", ".lock", false, "is a symbolic link"}};
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = oxtest::TempRoot() + "/store" + std::to_string(++n);
    fs::create_directories(dir);
    const std::string entry = StoreFilePath(dir, HKEY_CURRENT_USER) + c.suffix;
    if (c.fifo)
      ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
    else
      fs::create_symlink("/dev/zero", entry);
    const std::string said = oxtest::InChildWithin(20, [&]() -> std::string {
      ::setenv("ORVEXIA_REGISTRY_DIR", dir.c_str(), 1);
      try {
        TRegistry w;
        if (w.OpenKey("\\Software\\Pipe", true)) w.WriteString("v", "x");
        return "the value was written";
      } catch (const ERegistryException &e) {
        const std::string text = e.what();
        return text.find(c.said) != std::string::npos && text.find(entry) != std::string::npos ? "" : "the message is \"" + text + "\"";
      }
    });
    EXPECT_EQ(said, "");
    EXPECT_TRUE(c.fifo ? fs::is_fifo(entry) : fs::is_symlink(entry));
  }
}

// A value that cannot be set says why.
TEST(Registry, AValueThatCannotBeSetSaysWhy) {
  {
    TRegistry w;
    ASSERT_TRUE(w.OpenKey("\\Software\\Why", true));
    w.WriteString("v", "x");
  }
  TRegistry closed, reading, deleted;
  ASSERT_TRUE(reading.OpenKeyReadOnly("\\Software\\Why"));
  ASSERT_TRUE(deleted.OpenKey("\\Software\\Why", true));
  ASSERT_TRUE(TRegistry().DeleteKey("\\Software\\Why"));
  struct Case {
    TRegistry *registry;
    const char *cause;
  } cases[] = {{&closed, "(no key is open)"}, {&reading, "(the key is open for reading only)"}, {&deleted, "(the key has been deleted)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cause);
    try {
      c.registry->WriteString("v", "y");
      ADD_FAILURE() << "the value was set";
    } catch (const ERegistryException &e) {
      EXPECT_EQ(std::string(e.what()), std::string("Failed to set data for 'v' ") + c.cause);
    }
  }
}

} // namespace registrylinks_test
