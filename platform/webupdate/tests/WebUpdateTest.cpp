// The update component against a loopback HTTP server of the test, with an Ed25519 key pair made
// here: a good update, a tampered file, a bad signature and a dropped connection; only the first
// changes the installation folder. Also the descriptor's own checks.
#include "Cp1251.h"
#include "Registry.h"
#include "SafePath.h"
#include "UpdateDescriptor.h"
#include "WebUpdate.h"
#include "oxtest.h"
#include "updateserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace oxupdate;

namespace {

using oxtest::KeyPair;
using oxtest::Signed;
using Server = oxtest::UpdateServer;

class WebUpdateTest : public ::testing::Test {
protected:
  void SetUp() override {
    root = QString::fromStdString(oxtest::TempRoot()) + QStringLiteral("/") +
           QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    install = root + QStringLiteral("/inst");
    QDir().mkpath(install + QStringLiteral("/HTML"));
    Write(install + QStringLiteral("/orvexia"), "old program");
    Write(install + QStringLiteral("/HTML/help.html"), "old help");
    Write(root + QStringLiteral("/update.pem"), keys.PublicPem());
    newProgram = std::string(300000, 'p') + "new program";
    server.files["/rx6/orvexia"] = newProgram;
    server.files["/rx6/HTML/help.html"] = "new help";
    body = "OrvexiaUpdate 1\nversion=6.0.1.0\ndate=01/02/2020 10:00:00\n"
           "file=orvexia\t" + std::to_string(newProgram.size()) + "\t" + Sha256Hex(newProgram) + "\n"
           "file=HTML/help.html\t8\t" + Sha256Hex("new help") + "\n";
    server.files["/rx6/update.txt"] = Signed(keys, body);
    w.URL = server.Url("/rx6/update.txt");
    w.PublicKeyFile = root + QStringLiteral("/update.pem");
    w.InstallDir = install;
    w.LogFileName = root + QStringLiteral("/WUPDATE.LOG");
    w.CurrentVersion = QStringLiteral("6.0.0.0");
    w.TimeoutMs = 5000;
    w.OnStatus = [this](const QString &text, int error, int status) { statuses.push_back({text, error, status}); };
    w.OnCustomValidate = [this](bool &allow) { allow = permit; };
  }
  static void Write(const QString &path, const std::string &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), qint64(bytes.size()));
  }
  static std::string Read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
  }
  // The installation folder untouched and no staging left.
  void ExpectUnchanged() {
    EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), "old program");
    EXPECT_EQ(Read(install + QStringLiteral("/HTML/help.html")), "old help");
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/.oxupdate-staging")));
    EXPECT_EQ(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
  }
  struct Status {
    QString text;
    int error, status;
  };
  KeyPair keys;
  Server server;
  TWebUpdate w;
  QString root, install;
  std::string newProgram, body;
  std::vector<Status> statuses;
  bool permit = true;
};

} // namespace

TEST_F(WebUpdateTest, AGoodUpdateReplacesTheFilesAndRecordsTheDate) {
  std::vector<QString> downloaded;
  w.OnFileDownloaded = [&](const QString &f) { downloaded.push_back(f); };
  qint64 lastPosition = 0;
  w.OnFileProgress = [&](const QString &, qint64 size, qint64 position) {
    EXPECT_LE(position, size);
    lastPosition = position;
  };
  bool asked = false;
  w.OnAppRestart = [&](bool &allow) {
    asked = true;
    allow = true;
  };
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated) << (statuses.empty() ? "" : statuses.back().text.toStdString());
  EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), newProgram);
  EXPECT_EQ(Read(install + QStringLiteral("/HTML/help.html")), "new help");
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("/.oxupdate-staging")));
  EXPECT_EQ(downloaded, (std::vector<QString>{QStringLiteral("orvexia"), QStringLiteral("HTML/help.html")}));
  EXPECT_EQ(lastPosition, 8);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(w.RestartAllowed());
  EXPECT_EQ(statuses.back().status, StatusUpdated);
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(reg::HKEY_CURRENT_USER);
  ASSERT_TRUE(r.OpenKeyReadOnly("\\Software\\Orvexia\\RX6\\update"));
  EXPECT_EQ(r.ReadString("LastDate").size(), 10u);
  EXPECT_EQ(r.ReadString("LastTime").size(), 8u);
  EXPECT_EQ(r.ReadString("LastURL"), w.URL.toStdString());
  // The machine's product key, which a start reads as the installation, is not made.
  reg::TRegistry machine(reg::KEY_READ);
  machine.SetRootKey(reg::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.KeyExists("\\Software\\Orvexia\\RX6"));
  EXPECT_NE(Read(w.LogFileName).find("6.0.1.0"), std::string::npos);
  // The same descriptor again: the recorded update makes the present version current.
  statuses.clear();
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::NoNewVersion);
  EXPECT_TRUE(statuses.back().text.contains(QStringLiteral("No new")));
}

TEST_F(WebUpdateTest, ATamperedFileIsDiscardedAndReported) {
  server.files["/rx6/HTML/help.html"] = "bad help"; // same size, other bytes
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
  EXPECT_NE(statuses.back().error, 0);
  EXPECT_TRUE(statuses.back().text.contains(QStringLiteral("HTML/help.html"))) << statuses.back().text.toStdString();
  // A longer file than the descriptor says is cut off and refused as well.
  server.files["/rx6/HTML/help.html"] = "new help and more";
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
}

TEST_F(WebUpdateTest, ABadSignatureChangesNothing) {
  KeyPair other;
  server.files["/rx6/update.txt"] = Signed(other, body);
  bool asked = false;
  w.OnCustomValidate = [&](bool &) { asked = true; };
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  EXPECT_FALSE(asked);
  ExpectUnchanged();
  EXPECT_EQ(statuses.back().text.toStdString(), "Подписът на описанието на обновяването е невалиден.");
  // A signed text changed afterwards fails the same way.
  std::string changed = Signed(keys, body);
  changed.replace(changed.find("6.0.1.0"), 7, "9.9.9.9");
  server.files["/rx6/update.txt"] = changed;
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
}

TEST_F(WebUpdateTest, ADroppedConnectionChangesNothing) {
  server.drop.insert("/rx6/orvexia");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  ExpectUnchanged();
  EXPECT_NE(statuses.back().error, 0);
  // The log names the failure.
  EXPECT_NE(Read(w.LogFileName).find("orvexia"), std::string::npos);
}

TEST_F(WebUpdateTest, DeclinedOrOldVersionsAreNotDownloaded) {
  permit = false;
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Declined);
  ExpectUnchanged();
  permit = true;
  w.CurrentVersion = QStringLiteral("6.0.1.0");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::NoNewVersion);
  EXPECT_EQ(statuses.back().status, StatusNoNewVersion);
  ExpectUnchanged();
  // A server that does not answer the descriptor.
  w.URL = server.Url("/missing.txt");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  EXPECT_EQ(statuses.back().error, ErrorConnection);
  // Without the key nothing is fetched.
  w.PublicKeyFile = root + QStringLiteral("/missing.pem");
  EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
  EXPECT_EQ(statuses.back().error, ErrorNoKey);
  // Checks that end without an update leave no log behind.
  EXPECT_FALSE(QFileInfo::exists(w.LogFileName));
}

// Links in the installation folder: the update refuses to write or delete through them, before
// anything is downloaded, and leaves the link and what it points to as they were.
TEST_F(WebUpdateTest, LinksInTheInstallationAreNeverFollowed) {
  const QString outside = root + QStringLiteral("/outside");
  const QString staging = install + QStringLiteral("/.oxupdate-staging");
  struct Case {
    const char *name;
    std::function<void()> plant;
    const char *says; // part of the failure's text
  } cases[] = {
      {"staging folder is a link to a folder outside",
       [&] { ASSERT_TRUE(QFile::link(outside, staging)); }, "връзка"},
      {"staging folder is a file", [&] { Write(staging, "a file of the user's"); }, "не е обикновена папка"},
      {"a folder of a target is a link leading out",
       [&] {
         QDir(install + QStringLiteral("/HTML")).removeRecursively();
         ASSERT_TRUE(QFile::link(outside, install + QStringLiteral("/HTML")));
       },
       "HTML/help.html е в папка, която е връзка"},
      {"a target is a link to a file outside",
       [&] {
         QFile::remove(install + QStringLiteral("/orvexia"));
         ASSERT_TRUE(QFile::link(outside + QStringLiteral("/help.html"), install + QStringLiteral("/orvexia")));
       },
       "orvexia е връзка"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(install).removeRecursively();
    QDir(outside).removeRecursively();
    QDir().mkpath(install + QStringLiteral("/HTML"));
    QDir().mkpath(outside);
    Write(install + QStringLiteral("/orvexia"), "old program");
    Write(install + QStringLiteral("/HTML/help.html"), "old help");
    Write(outside + QStringLiteral("/help.html"), "outside help");
    Write(outside + QStringLiteral("/keep.txt"), "keep");
    c.plant();
    const QStringList before = QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    bool downloaded = false;
    w.OnFileProgress = [&](const QString &, qint64, qint64) { downloaded = true; };
    EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
    EXPECT_EQ(statuses.back().error, ErrorFolder);
    EXPECT_TRUE(statuses.back().text.contains(QString::fromUtf8(c.says))) << statuses.back().text.toStdString();
    EXPECT_FALSE(downloaded);
    // Outside: as it was; inside: the same entries, the old program where it was a file.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), (QStringList{QStringLiteral("help.html"), QStringLiteral("keep.txt")}));
    EXPECT_EQ(Read(outside + QStringLiteral("/help.html")), "outside help");
    EXPECT_EQ(QDir(install).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), before);
    if (!QFileInfo(install + QStringLiteral("/orvexia")).isSymLink()) {
      EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), "old program");
    }
  }
}

// Paths of the update's own folders and files: a file named into the staging folder, its backup
// folder or its journal would take the place of another file's old content (or of the journal)
// and is refused with the descriptor, before anything is downloaded.
TEST_F(WebUpdateTest, PathsIntoTheUpdatesOwnFoldersAreRefused) {
  for (const std::string path : {".oxupdate-staging/x", ".backup/HTML/help.html", ".backup", ".oxupdate-journal-1-0123456789abcdef"}) {
    SCOPED_TRACE(path);
    server.files["/rx6/" + path] = "new help";
    server.files["/rx6/update.txt"] = Signed(keys, body + "file=" + path + "\t8\t" + Sha256Hex("new help") + "\n");
    bool downloaded = false;
    w.OnFileProgress = [&](const QString &, qint64, qint64) { downloaded = true; };
    EXPECT_EQ(w.DoUpdate(), TWebUpdate::Result::Failed);
    EXPECT_EQ(statuses.back().error, ErrorDescriptor);
    EXPECT_TRUE(statuses.back().text.contains(QString::fromStdString(path))) << statuses.back().text.toStdString();
    EXPECT_FALSE(downloaded);
    ExpectUnchanged();
  }
}

// Each installed file keeps the mode of the file it replaces; a new one gets 0644, or 0755 when
// the descriptor marks it a program. The modes hold whatever the umask and the staging folder's.
TEST_F(WebUpdateTest, InstalledFilesKeepTheModeOfTheFilesTheyReplace) {
  ::chmod(QFile::encodeName(install + QStringLiteral("/orvexia")).constData(), 0755);
  ::chmod(QFile::encodeName(install + QStringLiteral("/HTML/help.html")).constData(), 0640);
  server.files["/rx6/bin/tool"] = "#!/bin/sh\n";
  server.files["/rx6/notes.txt"] = "notes";
  server.files["/rx6/update.txt"] = Signed(keys, body + "file=bin/tool\t10\t" + Sha256Hex("#!/bin/sh\n") + "\tx\n" +
                                                     "file=notes.txt\t5\t" + Sha256Hex("notes") + "\n");
  const mode_t mask = ::umask(077);
  const TWebUpdate::Result result = w.DoUpdate();
  ::umask(mask);
  ASSERT_EQ(result, TWebUpdate::Result::Updated) << statuses.back().text.toStdString();
  const struct {
    const char *path;
    mode_t mode;
  } cases[] = {{"orvexia", 0755}, {"HTML/help.html", 0640}, {"bin/tool", 0755}, {"notes.txt", 0644}};
  for (const auto &c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(install + QLatin1Char('/') + QLatin1String(c.path)).constData(), &st), 0) << c.path;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
  EXPECT_EQ(Read(install + QStringLiteral("/bin/tool")), "#!/bin/sh\n");
}

TEST_F(WebUpdateTest, AStagingFolderLeftBehindIsRemovedWithoutFollowingItsLinks) {
  // An interrupted update left its folder, with a link to a folder outside inside it.
  const QString outside = root + QStringLiteral("/outside");
  const QString staging = install + QStringLiteral("/.oxupdate-staging");
  QDir().mkpath(outside);
  Write(outside + QStringLiteral("/keep.txt"), "keep");
  QDir().mkpath(staging + QStringLiteral("/HTML"));
  Write(staging + QStringLiteral("/HTML/help.html"), "half");
  ASSERT_TRUE(QFile::link(outside, staging + QStringLiteral("/HTML/out")));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), staging + QStringLiteral("/orvexia")));
  ::chmod(QFile::encodeName(staging).constData(), 0755);
  // While the files come in, the fresh staging folder is the user's alone.
  mode_t mode = 0;
  w.OnFileProgress = [&](const QString &, qint64, qint64) {
    struct stat st {};
    if (::lstat(QFile::encodeName(staging).constData(), &st) == 0) mode = st.st_mode;
  };
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated) << statuses.back().text.toStdString();
  EXPECT_TRUE(S_ISDIR(mode));
  EXPECT_EQ(mode & 07777, 0700u);
  EXPECT_EQ(Read(install + QStringLiteral("/orvexia")), newProgram);
  EXPECT_EQ(Read(outside + QStringLiteral("/keep.txt")), "keep");
  EXPECT_FALSE(QFileInfo::exists(staging));
}

// Another process that may rename entries of the installation folder swaps the staging folder
// with a link to a folder outside, atomically and again and again, while thirty files come in.
// Whatever moment the swaps hit, nothing outside the installation changes, and the installation
// is either wholly new (and the update says so) or wholly as it was.
TEST_F(WebUpdateTest, AStagingFolderSwappedForALinkMidUpdateWritesNothingOutside) {
  constexpr int kFiles = 30;
  auto name = [](int k) { return (k % 3 == 2 ? std::string("sub/f") : std::string("f")) + std::to_string(k); };
  auto fresh = [](int k) { return "new content of file " + std::to_string(k) + std::string(size_t(4000 + 97 * k), 'n'); };
  auto old = [](int k) { return "old " + std::to_string(k); };
  std::string many = "OrvexiaUpdate 1\nversion=6.0.1.0\ndate=01/02/2020 10:00:00\n";
  for (int k = 0; k < kFiles; ++k) {
    server.files["/rx6/" + name(k)] = fresh(k);
    many += "file=" + name(k) + "\t" + std::to_string(fresh(k).size()) + "\t" + Sha256Hex(fresh(k)) + "\n";
  }
  server.files["/rx6/update.txt"] = Signed(keys, many);
  const QString outside = root + QStringLiteral("/outside");
  const std::string staging = (install + QStringLiteral("/.oxupdate-staging")).toStdString();
  const std::string link = (install + QStringLiteral("/swap")).toStdString();
  auto outsideFile = [&](int k) { return outside + QLatin1Char('/') + QString::fromStdString(name(k)); };
  auto installFile = [&](int k) { return install + QLatin1Char('/') + QString::fromStdString(name(k)); };
  std::mt19937 random(4848);
  int trials = 0, changedOutside = 0, updated = 0;
  // A fixed number of trials, however long each takes on this machine.
  while (trials < 60) {
    ++trials;
    QDir(install).removeRecursively();
    QDir(outside).removeRecursively();
    QDir().mkpath(install + QStringLiteral("/sub"));
    QDir().mkpath(outside + QStringLiteral("/sub"));
    for (int k = 0; k < kFiles; ++k) {
      Write(installFile(k), old(k));
      Write(outsideFile(k), "outside " + std::to_string(k));
    }
    ASSERT_TRUE(QFile::link(outside, QString::fromStdString(link)));
    {
      // No update recorded: each trial offers it anew.
      reg::TRegistry r(reg::KEY_ALL_ACCESS);
      r.SetRootKey(reg::HKEY_CURRENT_USER);
      r.DeleteKey("\\Software\\Orvexia\\RX6\\update");
    }
    // The swapper: one exchange of the two names, then (in half of the trials) a pause of up to
    // half a millisecond.
    std::atomic<bool> stop{false};
    const auto pause = std::chrono::microseconds(trials % 2 ? random() % 500 : 0);
    std::thread swapper([&] {
      while (!stop.load()) {
        ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        if (pause.count()) std::this_thread::sleep_for(pause);
      }
    });
    const TWebUpdate::Result result = w.DoUpdate();
    stop.store(true);
    swapper.join();
    bool outsideKept = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 21 &&
                       QDir(outside + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 10;
    for (int k = 0; k < kFiles; ++k) outsideKept = outsideKept && Read(outsideFile(k)) == "outside " + std::to_string(k);
    if (!outsideKept) ++changedOutside;
    if (result == TWebUpdate::Result::Updated) ++updated;
    for (int k = 0; k < kFiles; ++k)
      EXPECT_EQ(Read(installFile(k)), result == TWebUpdate::Result::Updated ? fresh(k) : old(k)) << "trial " << trials << ", " << name(k);
  }
  std::printf("[          ] %d trials, %d updated, %d wrote outside the installation\n", trials, updated, changedOutside);
  EXPECT_EQ(changedOutside, 0) << "of " << trials << " trials";
}

TEST_F(WebUpdateTest, TheLogIsWrittenOnlyForAnUpdateAndNeverThroughALink) {
  // The log's name is a link to a file of the user's: an update runs, the file stays as it was.
  const QString mine = root + QStringLiteral("/mine.txt");
  Write(mine, "mine");
  ASSERT_TRUE(QFile::link(mine, w.LogFileName));
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated);
  EXPECT_EQ(Read(mine), "mine");
  // Without the link the log of the update holds the check's lines too.
  QFile::remove(w.LogFileName);
  Write(install + QStringLiteral("/orvexia"), "old program");
  reg::TRegistry r(reg::KEY_ALL_ACCESS);
  r.SetRootKey(reg::HKEY_CURRENT_USER);
  r.DeleteKey("\\Software\\Orvexia\\RX6\\update");
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated);
  const std::string log = Read(w.LogFileName);
  EXPECT_NE(log.find(vcl::Utf8ToCp1251("Проверка за нова версия: ")), std::string::npos) << log;
  EXPECT_NE(log.find("6.0.1.0"), std::string::npos);
}

TEST(UpdateDescriptor, ReadsOnlySignedWellFormedDescriptors) {
  KeyPair k;
  const std::string pem = k.PublicPem();
  const std::string good = "OrvexiaUpdate 1\r\nversion=6.1\r\ndate=01/02/2027 10:00:00\r\nfile=a/b.txt\t3\t" + Sha256Hex("abc") + "\r\n";
  UpdateDescriptor d;
  std::string error;
  ASSERT_TRUE(ReadSignedDescriptor(Signed(k, good), pem, d, error)) << error;
  EXPECT_EQ(d.Version, "6.1");
  ASSERT_EQ(d.Files.size(), 1u);
  EXPECT_EQ(d.Files[0].Path, "a/b.txt");
  EXPECT_EQ(d.Files[0].Size, 3u);
  // Paths that leave the installation folder, and other malformed lines, are refused even when
  // signed.
  for (const std::string &line :
       {std::string("file=../evil\t3\t") + Sha256Hex("abc"), std::string("file=/etc/passwd\t3\t") + Sha256Hex("abc"),
        std::string("file=a\\b\t3\t") + Sha256Hex("abc"), std::string("file=a//b\t3\t") + Sha256Hex("abc"),
        std::string("file=a\t-3\t") + Sha256Hex("abc"), std::string("file=a\t3\tXYZ"), std::string("color=red")}) {
    UpdateDescriptor keep;
    keep.Version = "keep";
    EXPECT_FALSE(ReadSignedDescriptor(Signed(k, good + line + "\n"), pem, keep, error)) << line;
    EXPECT_EQ(keep.Version, "keep");
    EXPECT_FALSE(error.empty());
  }
  // The program mark: an optional fourth field "x", nothing else.
  ASSERT_TRUE(ReadSignedDescriptor(Signed(k, good + "file=bin/run\t3\t" + Sha256Hex("abc") + "\tx\n"), pem, d, error)) << error;
  ASSERT_EQ(d.Files.size(), 2u);
  EXPECT_FALSE(d.Files[0].Executable);
  EXPECT_TRUE(d.Files[1].Executable);
  EXPECT_EQ(d.Files[1].Sha256, Sha256Hex("abc"));
  for (const char *mark : {"\ty", "\t", "\tx\tx", "\tX"})
    EXPECT_FALSE(ReadSignedDescriptor(Signed(k, good + "file=bin/run\t3\t" + Sha256Hex("abc") + mark + "\n"), pem, d, error)) << mark;
  EXPECT_FALSE(ReadSignedDescriptor(good, pem, d, error)); // no signature
  EXPECT_FALSE(ReadSignedDescriptor(Signed(k, good), "not a key", d, error));
  EXPECT_EQ(CompareVersions("6.0.10.0", "6.0.9.1"), 1);
  EXPECT_EQ(CompareVersions("6.1", "6.1.0.0"), 0);
  EXPECT_EQ(CompareVersions("6.01", "6.1"), 0);
  EXPECT_EQ(CompareVersions("5.9", "6"), -1);
}

namespace webupdate_write_test {

// A download that cannot be written (the disk full, a file beyond the allowed size) fails with
// the cause the system gave, and changes nothing.
TEST_F(WebUpdateTest, AFileThatCannotBeWrittenIsNamedWithItsCause) {
  // Writes beyond 100 kB fail with EFBIG while the update runs (the program is 300 kB).
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const TWebUpdate::Result result = w.DoUpdate();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(result, TWebUpdate::Result::Failed);
  ExpectUnchanged();
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(statuses.back().text.contains(QStringLiteral("Грешка при запис на orvexia: ") +
                                            QString::fromStdString(vcl::SystemErrorReason(EFBIG))))
      << statuses.back().text.toStdString();
}

} // namespace webupdate_write_test

// The files an update adds to the installation go into the uninstaller's log, in the log's own
// encoding, as absolute paths the uninstaller takes for files of the installation; files it
// replaces are there already and are not added again, nor is a file listed twice when the same
// update runs again. Without a log (no installer wrote one) none is made.
TEST_F(WebUpdateTest, FilesAnUpdateAddsGoIntoTheUninstallLog) {
  server.files["/rx6/primeri/added.txt"] = "added";
  body += "file=primeri/added.txt\t5\t" + Sha256Hex("added") + "\n";
  server.files["/rx6/update.txt"] = Signed(keys, body);
  const QString log = install + QStringLiteral("/uninstall.log");
  const std::string before = vcl::Utf8ToCp1251(install.toStdString() + "/uninstall.log\r\n" + install.toStdString() +
                                                "/orvexia\r\n" + install.toStdString() + "/HTML/help.html\r\n"
                                                "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE\\Orvexia<>SOFTWARE\\Orvexia\\RX6<>\r\n");
  Write(log, before);
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated) << (statuses.empty() ? "" : statuses.back().text.toStdString());
  const std::string added = vcl::Utf8ToCp1251(QDir::cleanPath(install + QStringLiteral("/primeri/added.txt")).toStdString() + "\r\n");
  EXPECT_EQ(Read(log), before + added);
  // The same update again (the date forgotten): nothing is listed twice.
  reg::TRegistry r(reg::KEY_ALL_ACCESS);
  r.SetRootKey(reg::HKEY_CURRENT_USER);
  r.DeleteKey("\\Software\\Orvexia\\RX6\\update");
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated);
  EXPECT_EQ(Read(log), before + added);
  // An installation without the log gets none.
  QFile::remove(log);
  QFile::remove(install + QStringLiteral("/primeri/added.txt"));
  r.DeleteKey("\\Software\\Orvexia\\RX6\\update");
  ASSERT_EQ(w.DoUpdate(), TWebUpdate::Result::Updated);
  EXPECT_FALSE(QFileInfo::exists(log));
}
