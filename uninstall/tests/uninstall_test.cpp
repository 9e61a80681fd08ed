// The uninstaller against installations staged by the workbench's own installation step, in the
// test's temporary HOME, XDG folders and registry store.
#include "OuInstall.h"
#include "Registry.h"
#include "Shell.h"
#include "UninstallCore.h"
#include "oxtest.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace uninst;

namespace {

// With its defaults this gives the product key \SOFTWARE\Orvexia\RX6 and the display name
// OrvexiaRX6, the spelling the expected paths and texts below rely on.
const TIdentity kId;

std::string Root() { return oxtest::TempRoot(); }

// Makes the missing parent folders first, so a test can name a deep path directly.
void Touch(const std::string &path, const std::string &text = "x") {
  fs::create_directories(fs::path(path).parent_path());
  oxtest::WriteFile(path, text);
}

// Asks with read access only, so the probe also fits a store that may not be written.
bool KeyExists(reg::HKEY root, const std::string &key) {
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(root);
  return r.KeyExists(key);
}

// ASSERT_TRUE in a void helper leaves only the helper: a failure is recorded and the calling test
// runs on.
void CreateKey(reg::HKEY root, const std::string &key) {
  reg::TRegistry r;
  r.SetRootKey(root);
  ASSERT_TRUE(r.CreateKey(key));
}

// An installation as the run command stages it: the folder with its files, then the workbench's
// installation step. Returns the installation folder.
std::string StageInstallation(const std::string &folder, const std::string &uninstaller) {
  // Paths relative to the folder, used both to create the files and as the installer's arguments.
  // primeri/data lies two folders down, the deepest level at which RemoveInstallation takes away
  // emptied folders.
  const QStringList files{"fRX.txt", "libox_lptau.so", "primeri/README.txt", "primeri/data/cars.oxl"};
  for (const QString &f : files) Touch(folder + "/" + f.toStdString());
  fs::create_directories(Root() + "/Desktop"); // the user has a desktop: a link goes there
  QStringList args{"--install", QString::fromStdString(folder), QString::fromStdString(uninstaller)};
  args += files;
  QProcess install;
  install.start(QStringLiteral(OX_WORKBENCH_PROGRAM), args);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
  // string. After a failure the folder is still returned and the test goes on.
  EXPECT_TRUE(install.waitForFinished(120000));
  EXPECT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  return folder;
}

// The same /Orvexia/RX6 tail that RemoveShortcuts builds from the product, edition and version; a
// change of layout must be made in both places.
std::string MenuFolder() { return sys::ShellFolder("Programs") + "/Orvexia/RX6"; }
// RemoveShortcuts asks for "Common Desktop" instead, so the expectation that this link goes holds
// only where both names give the same folder.
std::string DesktopLink() { return sys::ShellFolder("Desktop") + "/OrvexiaRX6.desktop"; }

// The program and arguments of a desktop entry's Exec line, unquoted as a desktop launcher does.
QStringList ExecArguments(const std::string &entryFile) {
  // Stays empty when the entry has no Exec line; the result is then an empty list, which the
  // caller must check before taking the first element. With several Exec lines the last one
  // counts.
  std::string exec;
  for (const QString &line : QString::fromStdString(oxtest::ReadFile(entryFile)).split('\n'))
    if (line.startsWith(QLatin1String("Exec="))) exec = line.mid(5).toStdString();
  std::string value; // string-value escapes first
  // An unknown escape yields the character itself, so a doubled backslash becomes one; a lone
  // backslash at the end is kept. A literal backslash inside quotes is therefore written as four
  // in the file: this pass makes two of them, the next pass one.
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      const char c = exec[++i];
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    } else {
      value += exec[i];
    }
  }
  QStringList args;
  std::string arg;
  // inArg tells an argument that is empty from no argument at all; quoted suspends the splitting
  // at spaces.
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally, so an escaped quote does not
      // end the quoted part.
      if (c == '\\' && i + 1 < value.size()) arg += value[++i];
      else if (c == '"') quoted = false;
      else arg += c;
    } else if (c == '"') {
      // Setting inArg here lets "" count as an empty argument. A quote can also open in the middle
      // of an argument: a"b c"d gives the single argument ab cd.
      quoted = inArg = true;
    } else if (c == ' ') {
      // Only a started argument is stored, so several spaces in a row produce no empty ones.
      if (inArg) args << QString::fromStdString(arg);
      arg.clear();
      inArg = false;
    } else if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      // Outside quotes %% stands for one percent sign; a single % falls through to the last branch
      // and is kept as it is.
      arg += value[++i];
      inArg = true;
    } else {
      arg += c;
      inArg = true;
    }
  }
  // The last argument has no space after it to store it.
  if (inArg) args << QString::fromStdString(arg);
  return args;
}

} // namespace

TEST(Uninstall, StagedInstallationIsRemovedCompletelyAndTheUserDataStays) {
  const std::string product = Root() + "/opt/Orvexia";
  const std::string folder = StageInstallation(product + "/RX6", Root() + "/bin/uninstall");
  // Staging only passes this path on; the file must exist so that the run-once command at the end
  // has something to delete.
  Touch(Root() + "/bin/uninstall", "#!");
  ASSERT_TRUE(fs::exists(folder + "/uninstall.log"));
  ASSERT_TRUE(fs::exists(MenuFolder() + "/Orvexia.desktop"));
  ASSERT_TRUE(fs::exists(MenuFolder() + "/uninstall.desktop"));
  ASSERT_TRUE(fs::exists(DesktopLink()));
  ASSERT_TRUE(KeyExists(reg::HKEY_CURRENT_USER, kId.UninstallEntry()));
  // What the workbench and the user add later: its logs (its own and an update's), settings under
  // the product key, a document class, the user's documents and keys of other programs.
  Touch(folder + "/oxlog.txt", "the workbench's log");
  Touch(folder + "/WUPDATE.LOG", "the log of an update");
  // A key two levels below the product key: it can go only if DeleteKey takes sub-keys along.
  CreateKey(reg::HKEY_CURRENT_USER, kId.ProductKey() + "\\MRU\\deep");
  CreateKey(reg::HKEY_CLASSES_ROOT, "\\.oxl\\shell");
  CreateKey(reg::HKEY_CURRENT_USER, "\\SOFTWARE\\Other");
  Touch(Root() + "/Documents/my.oxl", "data");
  Touch(sys::ShellFolder("Programs") + "/other.desktop", "[Desktop Entry]");

  EXPECT_EQ(CheckInstallation(kId), TInstallState::Installed);
  const TRemovalReport report = RemoveInstallation(kId, Root() + "/bin/uninstall");
  EXPECT_TRUE(report.finished);
  // Comparing the whole list also shows that no folder was left over and no log line was refused,
  // as each of these would add a message before this one.
  EXPECT_EQ(report.messages, std::vector<std::string>{"OrvexiaRX6 е деинсталиран!"});

  // Folders are removed only when empty, and the files in them only through log lines. This
  // therefore needs a log that names itself, oxlog.txt and WUPDATE.LOG, although the last two were
  // not among the files given to the installer.
  EXPECT_FALSE(fs::exists(folder));
  // The parent is tried only because the folder's name, RX6, begins with the edition RX.
  EXPECT_FALSE(fs::exists(product)) << "the product's folder above the edition's";
  EXPECT_FALSE(fs::exists(sys::ShellFolder("Programs") + "/Orvexia"));
  EXPECT_FALSE(fs::exists(DesktopLink()));
  EXPECT_FALSE(KeyExists(reg::HKEY_CURRENT_USER, kId.ProductKey()));
  EXPECT_FALSE(KeyExists(reg::HKEY_CURRENT_USER, kId.UninstallEntry()));
  EXPECT_FALSE(KeyExists(reg::HKEY_CLASSES_ROOT, "\\.oxl"));
  EXPECT_TRUE(KeyExists(reg::HKEY_CURRENT_USER, "\\SOFTWARE\\Other"));
  EXPECT_EQ(oxtest::ReadFile(Root() + "/Documents/my.oxl"), "data");
  EXPECT_TRUE(fs::exists(sys::ShellFolder("Programs") + "/other.desktop"));
  EXPECT_EQ(CheckInstallation(kId), TInstallState::NotInstalled);

  // The run-once entry deletes the uninstaller, and itself, when the desktop runs it.
  const std::string entry = sys::RunOnceEntryPath(kRunOnceName);
  ASSERT_TRUE(fs::exists(entry));
  // The removal itself leaves the uninstaller alone and only writes the entry.
  EXPECT_TRUE(fs::exists(Root() + "/bin/uninstall"));
  const QStringList command = ExecArguments(entry);
  ASSERT_FALSE(command.isEmpty());
  // Runs the program directly, without a shell, so the arguments must come out of ExecArguments
  // exactly as they were given: -f, --, the uninstaller and the entry file.
  EXPECT_EQ(QProcess::execute(command[0], command.mid(1)), 0);
  EXPECT_FALSE(fs::exists(Root() + "/bin/uninstall"));
  EXPECT_FALSE(fs::exists(entry));
}

// Earlier versions' web update made a product key of the machine that holds only its state (the
// subkey "update"); the user's installation, recorded under HKEY_CURRENT_USER, is still the one
// found and removed.
TEST(Uninstall, AMachineKeyOfTheUpdatesStateAloneHidesNoInstallation) {
  const std::string folder = StageInstallation(Root() + "/opt/Orvexia/RX6", Root() + "/bin/uninstall");
  Touch(Root() + "/bin/uninstall", "#!");
  {
    reg::TRegistry r;
    r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    // Passing true creates the path, so the product key now exists under HKEY_LOCAL_MACHINE too,
    // but without "InstDir". ProductKeyRoots then finds "InstDir" only at the second root and
    // moves HKEY_CURRENT_USER to the front.
    ASSERT_TRUE(r.OpenKey(kId.ProductKey() + "\\update", true));
    r.WriteString("LastDate", "01/12/2026");
  }
  // Starts with the wrong root, so the check below passes only if CheckInstallation really sets
  // it.
  reg::HKEY root = reg::HKEY_LOCAL_MACHINE;
  EXPECT_EQ(CheckInstallation(kId, &root), TInstallState::Installed);
  EXPECT_EQ(root, reg::HKEY_CURRENT_USER);
  const TRemovalReport report = RemoveInstallation(kId, Root() + "/bin/uninstall");
  EXPECT_TRUE(report.finished);
  EXPECT_EQ(report.messages, std::vector<std::string>{"OrvexiaRX6 е деинсталиран!"});
  EXPECT_FALSE(fs::exists(folder));
  // Only the user's key is checked: the product key is deleted under the one root where it was
  // opened, not under both.
  EXPECT_FALSE(KeyExists(reg::HKEY_CURRENT_USER, kId.ProductKey()));
}

TEST(Uninstall, LogLinesReachingOutsideTheInstallationDeleteNothing) {
  // A file of the user's in the folder before the installation step: it is not the installation's.
  Touch(Root() + "/inst/my notes.txt", "mine");
  const std::string folder = StageInstallation(Root() + "/inst", "");
  // Files and keys that are not the installation's, and a folder link leading out of it.
  Touch(Root() + "/outside.txt");
  // By its text folder/link/secret.txt lies inside the installation, so ParseUninstallLog accepts
  // it. DeleteInstalledFile refuses it later, when the parent folder resolves to victim.
  Touch(Root() + "/victim/secret.txt");
  fs::create_directory_symlink(Root() + "/victim", folder + "/link");
  // An unrelated key, a sibling edition and the parent of the product key: IsProductKey compares
  // whole names from the start, so none of them counts as the product's own.
  for (const char *key : {"\\SOFTWARE\\Other", "\\SOFTWARE\\Orvexia\\RX5", "\\SOFTWARE\\Orvexia"})
    CreateKey(reg::HKEY_CURRENT_USER, key);
  // The product key's path under the wrong root: below HKEY_CLASSES_ROOT only .oxl belongs to the
  // product.
  CreateKey(reg::HKEY_CLASSES_ROOT, "\\SOFTWARE\\Orvexia\\RX6\\Under");
  std::string log = oxtest::ReadFile(folder + "/uninstall.log");
  log += Root() + "/outside.txt\r\n";
  log += folder + "/../outside.txt\r\n";
  log += folder + "/link/secret.txt\r\n";
  // The root is the name before the first backslash and the key is the text between the two <>
  // marks; the parent path between them plays no part in the decision.
  log += "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE<>SOFTWARE\\Other<>\r\n";
  log += "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE<>SOFTWARE\\Orvexia\\RX5<>\r\n";
  log += "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE<>SOFTWARE\\Orvexia<>\r\n";
  // Begins with the product key's own names, so a comparison of prefixes alone would accept it;
  // the ".." step is what gets it refused.
  log += "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE<>SOFTWARE\\Orvexia\\RX6\\..\\..\\Other<>\r\n";
  // No root of its own: it does not borrow HKEY_CURRENT_USER from the line below it.
  log += "Reg:OK:X\\Y<>SOFTWARE\\Orvexia\\RX6\\Under<>\r\n";
  // Accepted, unlike the lines above: the root is known and the key lies under the product key.
  // The A is not compared with anything.
  log += "Reg:OK:HKEY_CURRENT_USER\\A<>SOFTWARE\\Orvexia\\RX6\\Sub<>\r\n";
  oxtest::WriteFile(folder + "/uninstall.log", log);

  const TRemovalReport report = RemoveInstallation(kId, "");
  ASSERT_TRUE(report.finished);
  EXPECT_TRUE(fs::exists(Root() + "/outside.txt"));
  EXPECT_TRUE(fs::exists(Root() + "/victim/secret.txt"));
  // No log line names this file, so it stays, and like the link it keeps the folder from being
  // empty.
  EXPECT_EQ(oxtest::ReadFile(folder + "/my notes.txt"), "mine");
  // Refused lines do not stop the others: the installation's own files still go.
  EXPECT_FALSE(fs::exists(folder + "/fRX.txt"));
  for (const char *key : {"\\SOFTWARE\\Other", "\\SOFTWARE\\Orvexia\\RX5", "\\SOFTWARE\\Orvexia"})
    EXPECT_TRUE(KeyExists(reg::HKEY_CURRENT_USER, key)) << key;
  EXPECT_TRUE(KeyExists(reg::HKEY_CLASSES_ROOT, "\\SOFTWARE\\Orvexia\\RX6\\Under"));
  EXPECT_FALSE(KeyExists(reg::HKEY_CURRENT_USER, kId.ProductKey()));
  // The link stays in the folder, so the folder stays and the message names it; the refused
  // lines are listed.
  EXPECT_TRUE(fs::exists(folder + "/link"));
  // The leftover folder, the refused lines and the closing message, in this order. Neither of the
  // first two keeps the removal from finishing.
  ASSERT_EQ(report.messages.size(), 3u);
  EXPECT_EQ(report.messages[0], folder + " съдържа файлове, които не могат да бъдат изтрити автоматично.");
  // This line joins the refused list only while the actions are carried out, after those the
  // parser refused. The message lists at most 20 lines, so both lines looked for here must be
  // among the first 20.
  EXPECT_NE(report.messages[1].find("/link/secret.txt"), std::string::npos);
  EXPECT_NE(report.messages[1].find("Reg:OK:X\\Y<>SOFTWARE\\Orvexia\\RX6\\Under<>"), std::string::npos);
  EXPECT_EQ(report.messages[2], "OrvexiaRX6 е деинсталиран!");
  EXPECT_FALSE(fs::exists(sys::RunOnceEntryPath(kRunOnceName))) << "no uninstaller file was named";
}

TEST(Uninstall, WithoutASessionBusNoneIsStarted) {
  // No bus named, an X display set: libdbus on its own would start a bus daemon through X11
  // ("autolaunch", running dbus-launch) as soon as anything in the process asks for the session
  // bus, as the window system's accessibility bridge does. (libdbus reads the environment once
  // a process, so the uninstaller keeps off the bus before anything asks.)
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("DISPLAY", ":4717", 1);
  StayOffTheSessionBus();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), kNoSessionBus);
  const QDBusConnection bus = QDBusConnection::sessionBus();
  EXPECT_FALSE(bus.isConnected());
  const QString why = bus.lastError().message();
  // The wording of the failure is left open; it only must not show that libdbus tried to launch a
  // bus.
  EXPECT_FALSE(why.contains(QLatin1String("autolaunch"), Qt::CaseInsensitive) || why.contains(QLatin1String("dbus-launch")))
      << why.toStdString();
  // A bus the environment names is left as it is.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  StayOffTheSessionBus();
  // Any address that is not empty is kept, even one where nothing listens.
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nonexistent/bus");
}

TEST(Uninstall, LogThatCannotBeReadChangesNothing) {
  // spoil is a plain function pointer, so the lambdas in the table cannot capture anything; the
  // log's path is handed in. why is a part of the expected error text.
  struct Case {
    const char *name;
    void (*spoil)(const std::string &log);
    const char *why;
  };
  const Case cases[] = {
      {"missing", [](const std::string &log) { fs::remove(log); }, "No such file"},
      {"a folder", [](const std::string &log) { fs::remove(log); fs::create_directory(log); }, "Not a file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, since a refused removal leaves the earlier one in place; staging
    // again makes the product key name the new folder.
    const std::string folder = StageInstallation(Root() + "/inst-" + c.name, Root() + "/bin/uninstall");
    {
      reg::TRegistry r;
      // No root is set, so this relies on the registry object's default root being the one the
      // installation was staged under; false means the key must already exist.
      ASSERT_TRUE(r.OpenKey(kId.ProductKey(), false));
      // This value is the first thing RemoveInstallation deletes once the log is read. Finding it
      // again below shows that the stop came before any change.
      r.WriteString("ORVEXRELEASE", "6.0");
    }
    c.spoil(folder + "/uninstall.log");
    const TRemovalReport report = RemoveInstallation(kId, Root() + "/bin/uninstall");
    EXPECT_FALSE(report.finished);
    ASSERT_EQ(report.messages.size(), 1u);
    // rfind with position 0 tests for a prefix: the message must begin with this text.
    EXPECT_EQ(report.messages[0].rfind("Cannot open file \"" + folder + "/uninstall.log\". ", 0), 0u) << report.messages[0];
    EXPECT_NE(report.messages[0].find(c.why), std::string::npos) << report.messages[0];
    EXPECT_TRUE(fs::exists(folder + "/fRX.txt"));
    EXPECT_TRUE(fs::exists(MenuFolder() + "/Orvexia.desktop"));
    EXPECT_TRUE(fs::exists(DesktopLink()));
    EXPECT_TRUE(KeyExists(reg::HKEY_CURRENT_USER, kId.UninstallEntry()));
    reg::TRegistry r(reg::KEY_READ);
    ASSERT_TRUE(r.OpenKeyReadOnly(kId.ProductKey()));
    EXPECT_EQ(r.ReadString("ORVEXRELEASE"), "6.0");
    EXPECT_FALSE(fs::exists(sys::RunOnceEntryPath(kRunOnceName)));
  }
}

TEST(Uninstall, InstallationFolderThatHoldsTheUsersHomeIsRefused) {
  // A product key naming a folder above the user's files: nothing of it is removed.
  for (const std::string &dir : {std::string("/"), Root(), std::string()}) {
    SCOPED_TRACE(dir);
    // Were Root() taken for the installation folder, this line would lie inside it and the user's
    // document would be deleted.
    Touch(Root() + "/uninstall.log", Root() + "/Documents/my.oxl\r\n");
    Touch(Root() + "/Documents/my.oxl", "data");
    // An empty folder, which the sweep of empty sub-folders would remove if it ever ran here.
    fs::create_directories(Root() + "/Templates");
    {
      reg::TRegistry r;
      ASSERT_TRUE(r.OpenKey(kId.ProductKey(), true));
      r.WriteString("InstDir", dir);
    }
    const TRemovalReport report = RemoveInstallation(kId, "");
    EXPECT_FALSE(report.finished);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_TRUE(fs::exists(Root() + "/Documents/my.oxl"));
    EXPECT_TRUE(fs::exists(Root() + "/Templates"));
    EXPECT_TRUE(KeyExists(reg::HKEY_CURRENT_USER, kId.ProductKey()));
  }
}

TEST(UninstallLog, LinesAreTakenFromTheLastAndEachKeyLineNamesItsOwnRoot) {
  const std::vector<std::string> dirs{"/opt/Orvexia/RX6"};
  const std::string text = "//opt/Orvexia/RX6/./help//c.htm\r\n"
                           "/opt/Orvexia/RX6/a.txt\r\n"
                           "\r\n"
                           "  /opt/Orvexia/RX6/help/b.htm  \r\n"
                           "Reg:FAIL:HKEY_CURRENT_USER\\x<>SOFTWARE\\Orvexia\\RX6<>\r\n"
                           "Reg:OK:HKEY_CURRENT_USER\\x<><>\r\n"
                           "Reg:OK:HKEY_CURRENT_USER\\x<>SOFTWARE\\Orvexia\\RX6\\Settings\r\n"
                           "Reg:OK:HKEY_CLASSES_ROOT\\x<>.OXL\\shell<>\r\n"
                           "Reg:OK:HKEY_LOCAL_MACHINE\\SOFTWARE<>software\\microsoft\\windows\\currentversion\\uninstall\\OrvexiaRX6<>\r\n"
                           "Reg:OK:HKEY_CURRENT_USER\\A<>B\\C<>\r\n"
                           "/opt/Orvexia/RX6\r\n"
                           "/opt/Orvexia/RX60/c.txt\r\n"
                           "help/d.htm\r\n"
                           "Reg:OK:HKEY_USERS\\x<>SOFTWARE\\Orvexia\\RX6<>";
  const TLogPlan plan = ParseUninstallLog(text, dirs, kId);
  ASSERT_EQ(plan.actions.size(), 5u);
  EXPECT_TRUE(plan.actions[0].isKey);
  EXPECT_EQ(plan.actions[0].root, reg::HKEY_LOCAL_MACHINE);
  // The key keeps the spelling of the log; only the comparison with the product's own keys ignores
  // case.
  EXPECT_EQ(plan.actions[0].key, "software\\microsoft\\windows\\currentversion\\uninstall\\OrvexiaRX6");
  EXPECT_EQ(plan.actions[1].root, reg::HKEY_CLASSES_ROOT);
  EXPECT_EQ(plan.actions[1].key, ".OXL\\shell");
  EXPECT_EQ(plan.actions[2].file, "/opt/Orvexia/RX6/help/b.htm");
  EXPECT_EQ(plan.actions[3].file, "/opt/Orvexia/RX6/a.txt");
  EXPECT_EQ(plan.actions[4].file, "/opt/Orvexia/RX6/help/c.htm");
  const std::vector<std::string> refused{"14: Reg:OK:HKEY_USERS\\x<>SOFTWARE\\Orvexia\\RX6<>", "13: help/d.htm",
                                         "12: /opt/Orvexia/RX60/c.txt", "11: /opt/Orvexia/RX6",
                                         "10: Reg:OK:HKEY_CURRENT_USER\\A<>B\\C<>"};
  EXPECT_EQ(plan.refused, refused);
}

namespace {

struct Shown {
  QString text, caption;
};

// A window whose messages are collected instead of shown.
struct FormUnderTest {
  // Must stay declared before form: the window's constructor may already report a message into it,
  // and members are destroyed in reverse order, so it also outlives the window.
  std::vector<Shown> shown;
  std::unique_ptr<TForm1> form;
  FormUnderTest() {
    // The hook holds this, so the object must stay where it was made; after a move the window
    // would write into the old one.
    form = std::make_unique<TForm1>([this](const QString &text, const QString &caption) { shown.push_back({text, caption}); });
  }
  // Gives null when no child of that type has the name, and the tests use the result unchecked, so
  // the object names are part of what they rely on.
  template <class T> T *Find(const char *name) { return form->findChild<T *>(QString::fromLatin1(name)); }
};

} // namespace

TEST(UninstallWindow, ARunningCopyEndsTheProgramWithTheMessage) {
  struct Case {
    const char *className, *title;
    bool refused;
  };
  // Both the class name and the title must fit. The right title under QWidget does not count, nor
  // does a title one letter short, while "OrvexiaRX6 v.6" is also recognised in the middle of a
  // longer title.
  const Case cases[] = {
      {"TForm1", "OVRX-uninstall", true},
      {"TApplication", "OVRX-uninstall", true},
      {"TApplication", "OrvexiaRX6 v.6", true},
      {"TForm1", "Данни - OrvexiaRX6 v.6 - 2026", true},
      {"QWidget", "OVRX-uninstall", false},
      {"TForm1", "OrvexiaRX6 - деинсталиране", false},
      {"TApplication", "OVRX-uninstal", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.className) + " / " + c.title);
    sys::TWindowMark other(c.className, c.title, InstalledFolder(kId));
    // Without a mark actually held, the cases that expect no refusal would pass without testing
    // anything.
    ASSERT_TRUE(other.Held());
    // The check runs in the constructor, so the window is never shown here.
    FormUnderTest t;
    EXPECT_EQ(t.form->EndRequested(), c.refused);
    if (c.refused) {
      ASSERT_EQ(t.shown.size(), 1u);
      EXPECT_EQ(t.shown[0].text, QString::fromUtf8(kRunningCopyMessage));
      EXPECT_EQ(t.shown[0].caption, QStringLiteral("Информация"));
    } else {
      EXPECT_TRUE(t.shown.empty());
    }
  }
}

TEST(UninstallWindow, OnlyCopiesOfThisInstallationEndTheProgram) {
  const std::string folder = StageInstallation(Root() + "/inst", "");
  fs::create_directories(Root() + "/other");
  fs::create_directory_symlink(folder, Root() + "/inst-link");
  // The workbench of another installation (the runtime folder shared, as without
  // XDG_RUNTIME_DIR) does not block this uninstaller; one of this installation does, however its
  // folder was spelt.
  {
    // The block matters: at its end the mark and the window are gone. A window left alive would
    // itself count as a running copy in the next block.
    sys::TWindowMark other("TApplication", "OrvexiaRX6 v.6", Root() + "/other");
    FormUnderTest t;
    EXPECT_FALSE(t.form->EndRequested());
    EXPECT_TRUE(t.shown.empty());
  }
  {
    // The same folder through a link and with a trailing slash, so a plain comparison of the texts
    // would miss it.
    sys::TWindowMark same("TApplication", "OrvexiaRX6 v.6", Root() + "/inst-link/");
    FormUnderTest t;
    EXPECT_TRUE(t.form->EndRequested());
  }
}

TEST(UninstallWindow, AnUninstallerRunningMarksItsWindowForTheNextStart) {
  FormUnderTest first;
  ASSERT_FALSE(first.form->EndRequested());
  FormUnderTest second;
  EXPECT_TRUE(second.form->EndRequested());
  first.form.reset(); // the first copy ended: a new start goes ahead
  // The second window is still alive here, so a start that was turned away must not leave a mark
  // that blocks later ones.
  FormUnderTest third;
  EXPECT_FALSE(third.form->EndRequested());
}

TEST(UninstallWindow, NotInstalledOffersOnlyClose) {
  FormUnderTest t;
  // No event loop runs before the texts are read, so the installation check must be done by the
  // time show() returns.
  t.form->show();
  EXPECT_EQ(t.form->windowTitle(), QStringLiteral("OrvexiaRX - деинсталиране"));
  EXPECT_EQ(t.Find<QLabel>("Label1")->text(), QStringLiteral("OrvexiaRX6 - деинсталиране"));
  EXPECT_EQ(t.Find<QLabel>("Label6")->text(), QStringLiteral("OrvexiaRX6 не е инсталиран на този компютър"));
  EXPECT_TRUE(t.Find<QPushButton>("Button1")->isVisible());
  EXPECT_FALSE(t.Find<QPushButton>("Button2")->isVisible());
  EXPECT_FALSE(t.Find<QPushButton>("Button3")->isVisible());
  // The texts are centred and whole.
  for (const char *name : {"Label1", "Label6"}) {
    QLabel *label = t.Find<QLabel>(name);
    const int parentWidth = label->parentWidget()->width();
    EXPECT_GE(label->x(), 0) << name;
    EXPECT_LE(label->x() + label->width(), parentWidth) << name;
    // The tolerance takes up the rounding of the two integer halves: a width of 101 gives 50.
    EXPECT_NEAR(label->x() + label->width() / 2, parentWidth / 2, 2) << name;
  }
  t.Find<QPushButton>("Button1")->click();
  EXPECT_FALSE(t.form->isVisible());
}

TEST(UninstallWindow, ConfirmingRemovesTheInstallationAndCloses) {
  const std::string folder = StageInstallation(Root() + "/inst", Root() + "/bin/uninstall");
  Touch(Root() + "/bin/uninstall", "#!");
  FormUnderTest t;
  t.form->SetUninstallerFile(Root() + "/bin/uninstall");
  t.form->show();
  EXPECT_EQ(t.Find<QLabel>("Label6")->text(), QStringLiteral("Сигурни ли сте, че желаете да деинсталирате Orvexia ?"));
  EXPECT_FALSE(t.Find<QPushButton>("Button1")->isVisible());
  ASSERT_TRUE(t.Find<QPushButton>("Button3")->isVisible());
  // "НЕ ! (NE!)" closes and changes nothing.
  t.Find<QPushButton>("Button2")->click();
  EXPECT_FALSE(t.form->isVisible());
  EXPECT_TRUE(fs::exists(folder + "/fRX.txt"));
  // Shows the same window again after it was closed; the question and its buttons must still work.
  t.form->show();
  t.Find<QPushButton>("Button3")->click();
  // One message over both clicks, so the earlier "no" reported nothing.
  ASSERT_EQ(t.shown.size(), 1u);
  EXPECT_EQ(t.shown[0].text, QStringLiteral("OrvexiaRX6 е деинсталиран!"));
  EXPECT_EQ(t.shown[0].caption, QStringLiteral("OrvexiaRX6 - деинсталиране"));
  EXPECT_FALSE(t.form->isVisible());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(KeyExists(reg::HKEY_CURRENT_USER, kId.ProductKey()));
  EXPECT_TRUE(fs::exists(sys::RunOnceEntryPath(kRunOnceName)));
}

TEST(UninstallWindow, KeyWithoutFullAccessIsReportedAsMissingRights) {
  if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  reg::TRegistry w;
  w.SetRootKey(reg::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(w.OpenKey(kId.ProductKey(), true));
  // "InstDir" makes this root the first one tried.
  w.WriteString("InstDir", Root() + "/inst");
  // Read-only for everyone: the key can still be found, but opening it with full access fails,
  // which is what separates NoRights from NotInstalled.
  ASSERT_EQ(chmod(w.StoreFile().c_str(), 0444), 0);
  EXPECT_EQ(CheckInstallation(kId), TInstallState::NoRights);
  FormUnderTest t;
  t.form->show();
  EXPECT_EQ(t.Find<QLabel>("Label6")->text(), QString::fromUtf8(kNoRightsMessage));
  EXPECT_TRUE(t.Find<QPushButton>("Button1")->isVisible());
  EXPECT_FALSE(t.Find<QPushButton>("Button3")->isVisible());
}

// The last message of a removal ("... е деинсталиран!") is short, its caption long: the box is
// wide enough for its title bar to show the caption whole.
TEST(UninstallWindow, MessageBoxWideEnoughForItsCaption) {
  const QString caption = QStringLiteral("OrvexiaRX6 - деинсталиране");
  // Stays 0 if the timer finds no box, and the last expectation then fails.
  int width = 0;
  // Has to be set up before ShowInformation, which waits until the box is closed; the timer fires
  // inside that wait.
  QTimer::singleShot(0, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
        width = box->width();
        // Ends the wait; without it the test would hang. The width is read first, while the box is
        // still showing.
        box->accept();
      }
  });
  ShowInformation(QStringLiteral("OrvexiaRX6 е деинсталиран!"), caption, nullptr);
  QFont bold = QApplication::font();
  bold.setBold(true);
  // Measured in the bold application font, with 160 pixels to spare beyond the caption itself.
  EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + 160);
}
