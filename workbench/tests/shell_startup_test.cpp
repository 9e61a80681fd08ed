// Start-up: the order of the steps, the installation messages, the ini file, the registration
// script and the failures that start-up logs and survives.
#include "shell_fixture.h"

#include "About.h"
#include "IniFiles.h"
#include "Registry.h"
#include "SetUnit.h"
#include "UpdateDescriptor.h"
#include "WebUpdate.h"
#include "analysiswindows.h"
#include "distr.h"
#include "balloonche.h"
#include "dataformunit.h"
#include "updateserver.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

const QString kReinstall = QStringLiteral(" не е инсталиран правилно. Решение: Преинсталирай OrvexiaRX");

int DataTabCount(TMainForm *main) {
  int n = 0;
  for (int i = 0; i < main->MainPageControl->count(); ++i)
    if (main->MainPageControl->widget(i)->findChild<TDataform *>()) ++n;
  return n;
}

// The maker's key in the installation inst, a server with a newer version of one file
// ("primeri/new.txt") and the ini file naming it, the check at start on or off.
struct OfferedUpdate {
  oxtest::KeyPair keys;
  oxtest::UpdateServer server;
  std::string ini;
  OfferedUpdate(const QString &inst, bool atStart) {
    const QString docs = QString::fromStdString(std::getenv("XDG_DOCUMENTS_DIR"));
    ini = (docs + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini").toStdString();
    oxtest::WriteFile((inst + QStringLiteral("/oxupdate.pem")).toStdString(), keys.PublicPem());
    server.files["/rx6/primeri/new.txt"] = "new";
    server.files["/rx6/oxupdate.txt"] =
        oxtest::Signed(keys, "OrvexiaUpdate 1\nversion=99.0.0.0\ndate=01/02/2099 10:00:00\nfile=primeri/new.txt\t3\t" +
                                 oxupdate::Sha256Hex("new") + "\n");
    vcl::TIniFile(ini).WriteString("General", "UpdateURL", server.Url("/rx6/oxupdate.txt").toStdString());
    vcl::TIniFile(ini).WriteInteger("General", "UpdateOnStartup", atStart ? 1 : 0);
  }
};

} // namespace

TEST_F(ShellTest, StartupRunsItsStepsInOrderAndEndsWithAnEmptyDataTab) {
  Install();
  TStartupOptions options;
  options.ExeDir = root + QStringLiteral("/bin");
  QDir().mkpath(options.ExeDir);
  TMainForm *main = StartWorkbench(options);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(StartupSteps(), (std::vector<std::string>{"formats", "registration", "title", "windows", "init", "hidden",
                                                      "update", "formstart", "dialogs", "splash", "show"}));
  // The shared windows exist; the splash runs its 4 s timer.
  EXPECT_TRUE(KrigProgress && Progress && ProcessDynamics && ContPlots3d && SettingsForm && Dform && Balloon && fRandom &&
              CoDecoding && Dialog && Dist);
  ASSERT_TRUE(AboutBox);
  EXPECT_TRUE(AboutBox->Timer1->isActive());
  EXPECT_EQ(AboutBox->Timer1->interval(), 4000);
  // The first activation opens one empty data tab.
  ASSERT_TRUE(WaitUntil([&] { return DataTabCount(main) == 1; }));
  EXPECT_EQ(main->MainPageControl->tabText(1), QStringLiteral("Таблица - 1"));
  EXPECT_EQ(main->MainPageControl->currentIndex(), 1);
  EXPECT_FALSE(main->MainPageControl->isTabVisible(0));
  EXPECT_NE(main->CurrentDataform(), nullptr);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(main->InstallDir, root + QStringLiteral("/inst/"));
  EXPECT_EQ(main->LogFileName, root + QStringLiteral("/inst/oxlog.txt"));
  EXPECT_EQ(main->HelpPage, root + QStringLiteral("/inst/HTMLRX/dataform1.html"));
  // The title follows the merged tab.
  EXPECT_TRUE(WaitUntil([] { return ApplicationTitle() == QStringLiteral("Таблица - 1 - Orvexia"); }))
      << ApplicationTitle().toStdString();
}

TEST_F(ShellTest, CommandLineDocumentOpensWholeInTheFirstDataTab) {
  Install();
  // The box and the window are captioned after the program, not after the tab just dropped, nor
  // with the empty caption of the start page (": Orvexia 6 - ...").
  QStringList captions, windowTitles;
  SetMessageHandler([&](const TMessageRequest &r) {
    messages << r.Text;
    captions << r.Caption;
    windowTitles << (MainForm ? MainForm->windowTitle() : QString());
    // The box's own event loop, past the menu merge.
    QCoreApplication::processEvents();
    WaitUntil([] { return !MainForm || !MainForm->TimerMenuUpdate->isActive(); });
    windowTitles << (MainForm ? MainForm->windowTitle() : QString());
    return int(mrOk);
  });
  TMainForm *main = Start({QStringLiteral("my"), QStringLiteral("doc.oxl")});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(DataTabCount(main), 1);
  // The missing document is reported with the whole path (the parameters joined) and the reason.
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("my doc.oxl: "))) << messages[0].toStdString();
  EXPECT_EQ(captions, QStringList{QStringLiteral("Orvexia")});
  const QString program = QStringLiteral("Orvexia- 6 - ") + main->BuildYear;
  EXPECT_EQ(windowTitles, (QStringList{program, program}));
  // Then the new table's.
  EXPECT_TRUE(WaitUntil([&] { return main->windowTitle() == QStringLiteral("Таблица - 1 : Orvexia 6 - ") + main->BuildYear; }))
      << main->windowTitle().toStdString();
}

TEST_F(ShellTest, MissingInstallationShowsItsMessageAndStillOpensADataTab) {
  struct Case {
    const char *name;
    bool emptyKey;
    bool brokenStore;
    QString expected;
  };
  const Case cases[] = {
      {"no key: created empty under HKCU", false, false, QStringLiteral("OrvexiaRX") + kReinstall},
      {"key without InstDir", true, false, QStringLiteral("OrvexiaRX") + kReinstall},
      {"key can be neither opened nor created", false, true, QStringLiteral("OrvexiaRX6") + kReinstall},
  };
  const std::string storeDir = std::getenv("ORVEXIA_REGISTRY_DIR");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString caseDir = root + QStringLiteral("/") + QString::fromLatin1(c.name).left(6).replace(' ', '_');
    QDir().mkpath(caseDir);
    if (c.brokenStore) {
      // The store folder lies below a plain file: nothing can be read or created there.
      std::ofstream(caseDir.toStdString() + "/file") << "x";
      setenv("ORVEXIA_REGISTRY_DIR", (caseDir.toStdString() + "/file/registry").c_str(), 1);
    } else {
      setenv("ORVEXIA_REGISTRY_DIR", (caseDir.toStdString() + "/registry").c_str(), 1);
    }
    if (c.emptyKey) {
      reg::TRegistry r;
      r.SetRootKey(reg::HKEY_CURRENT_USER);
      ASSERT_TRUE(r.CreateKey("\\SOFTWARE\\Orvexia\\RX6"));
    }
    QDir::setCurrent(caseDir);
    messages.clear();
    TMainForm *main = Start();
    ASSERT_NE(main, nullptr);
    // With no registry at all the recent-files list cannot be read either.
    QStringList expected{c.expected};
    if (c.brokenStore) expected << QStringLiteral("Грешка при четене от регистъра .. ");
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(main->InstallDir, caseDir + QLatin1Char('/'));
    EXPECT_EQ(main->OIniFile, nullptr);
    EXPECT_EQ(DataTabCount(main), 1);
    if (!c.brokenStore) {
      reg::TRegistry r(reg::KEY_READ);
      r.SetRootKey(reg::HKEY_CURRENT_USER);
      EXPECT_TRUE(r.KeyExists("\\SOFTWARE\\Orvexia\\RX6"));
    }
    FinishWorkbench();
  }
  setenv("ORVEXIA_REGISTRY_DIR", storeDir.c_str(), 1);
}

TEST_F(ShellTest, IniFileIsUsedOnlyWhenWritableAndItsValuesSurviveARestart) {
  Install();
  const QString docs = QString::fromStdString(std::getenv("XDG_DOCUMENTS_DIR"));
  const QString ini = docs + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini";
  {
    TMainForm *main = Start();
    ASSERT_NE(main->OIniFile, nullptr);
    EXPECT_EQ(QString::fromStdString(main->OIniFile->FileName()), ini);
    EXPECT_EQ(main->WorkDir, docs + QLatin1Char('/'));
    EXPECT_EQ(QDir::currentPath(), docs);
    // Written at start.
    vcl::TIniFile file(ini.toStdString());
    EXPECT_EQ(file.ReadString("General", "Version", ""), main->FileVersionText.toStdString());
    EXPECT_EQ(file.ReadString("General", "Path", ""), (root + "/inst/primeri").toStdString());
    EXPECT_FALSE(QFileInfo::exists(docs + "/" + QFileInfo(ini).completeBaseName() + ".ttt"));
    // Changed in the settings dialog, written back at close.
    SettingsForm->FormShow();
    SettingsForm->TDifSteps->setText("0.25");
    SettingsForm->MaxEvSize->setText("4");
    SettingsForm->UpdateCheckBox->setChecked(false);
    SettingsForm->AcceptButtonClick();
    EXPECT_TRUE(main->close());
    EXPECT_EQ(file.ReadString("Computational", "TaylorDifSteps", ""), "0,25");
    EXPECT_EQ(file.ReadInteger("General", "ChangeDefDirOnFileOpen", -1), 1);
    FinishWorkbench();
  }
  {
    TMainForm *main = Start();
    EXPECT_DOUBLE_EQ(main->TaylorDifSteps, 0.25);
    EXPECT_EQ(main->ParallelJobs, 4);
    EXPECT_FALSE(main->UpdateOnStartup);
    FinishWorkbench();
  }
  // A documents folder where the probe file cannot be written: defaults, nothing saved.
  QFile::remove(ini);
  QDir().mkpath(docs + "/" + QFileInfo(ini).completeBaseName() + ".ttt");
  {
    TMainForm *main = Start();
    EXPECT_EQ(main->OIniFile, nullptr);
    EXPECT_DOUBLE_EQ(main->TaylorDifSteps, 0.01);
    EXPECT_EQ(main->ParallelJobs, 1);
    EXPECT_TRUE(main->UpdateOnStartup);
    EXPECT_TRUE(main->close());
    EXPECT_FALSE(QFileInfo::exists(ini));
  }
}

TEST_F(ShellTest, PathListAlwaysHoldsTheExamplesFolder) {
  Install();
  const QString ex = root + "/inst/primeri";
  const QString docs = QString::fromStdString(std::getenv("XDG_DOCUMENTS_DIR"));
  const QString ini = docs + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini";
  const std::pair<QString, QString> cases[] = {
      {"/a;" + ex + ";/b", "/a;" + ex + ";/b"},
      {"", ex},
      {"/a;/b", "/a;/b;" + ex},
      {"/a;", "/a;" + ex},
  };
  for (const auto &[stored, expected] : cases) {
    SCOPED_TRACE(stored.toStdString());
    vcl::TIniFile(ini.toStdString()).WriteString("General", "Path", stored.toStdString());
    TMainForm *main = Start();
    EXPECT_EQ(main->PathList, expected);
    EXPECT_EQ(vcl::TIniFile(ini.toStdString()).ReadString("General", "Path", ""), expected.toStdString());
    FinishWorkbench();
  }
}

TEST_F(ShellTest, ShellFailuresAreLoggedInTwoLinesAndStartupGoesOn) {
  Install();
  // The script host's set-up fails.
  const auto setup = TMainForm::ScriptHostSetup();
  TMainForm::ScriptHostSetup() = [](TMainForm &) { throw std::runtime_error("no engine"); };
  TMainForm *main = Start();
  TMainForm::ScriptHostSetup() = setup;
  ASSERT_NE(main, nullptr);
  // The update check runs silently: without the maker's public key in the installation folder
  // it contacts no server and logs nothing; the update's own log is written only when an update
  // runs, so a start leaves no file behind in the installation folder.
  const QString log = ReadText(main->LogFileName);
  EXPECT_FALSE(QFileInfo::exists(main->InstallDir + QStringLiteral("WUPDATE.LOG")));
  EXPECT_FALSE(log.contains(QStringLiteral("ключ")));
  EXPECT_TRUE(log.contains(": error: ShowMessage(Възникна грешка при инициализиране на поддръжката за скриптове);\n"));
  EXPECT_TRUE(log.contains(":no engine\n"));
  EXPECT_EQ(messages, QStringList{QStringLiteral("Възникна грешка при инициализиране на поддръжката за скриптове")});
  // The current folder is the working folder again after the check, and the program runs on.
  EXPECT_EQ(QDir::currentPath() + "/", main->WorkDir);
  EXPECT_EQ(DataTabCount(main), 1);
}

TEST_F(ShellTest, AFailedStartupUpdateCheckIsLoggedInTheMainLogOnly) {
  const QString inst = Install();
  // The maker's key is there, the server does not answer.
  QFile key(inst + QStringLiteral("/oxupdate.pem"));
  ASSERT_TRUE(key.open(QIODevice::WriteOnly));
  key.write("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n");
  key.close();
  const QString docs = QString::fromStdString(std::getenv("XDG_DOCUMENTS_DIR"));
  const QString ini = docs + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ini";
  vcl::TIniFile(ini.toStdString()).WriteString("General", "UpdateURL", "http://127.0.0.1:1/RX6/oxupdate.txt");
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_TRUE(ReadText(main->LogFileName).contains(QStringLiteral(": error: Mainform.WebUpdate2.DoUpdate;\n")));
  EXPECT_FALSE(QFileInfo::exists(main->InstallDir + QStringLiteral("WUPDATE.LOG")));
}

// An update server that answers slowly at start: one that sends a byte of its reply now and then
// (never idle long enough for the idle limit) and one that never answers. The check ends at its
// time limit (the setting "UpdateCheckSeconds", 1 s here) and the window appears; while it waits,
// the progress window says that it is checking. A guard ends the server's replies should the check
// outlast two minutes: it must not be needed.
TEST_F(ShellTest, ASlowUpdateServerAtStartHoldsTheWindowNoLongerThanTheLimit) {
  const QString inst = Install();
  for (const char *kind : {"trickle", "silent"}) {
    SCOPED_TRACE(kind);
    OfferedUpdate offered(inst, true);
    vcl::TIniFile(offered.ini).WriteInteger("General", "UpdateCheckSeconds", 1);
    if (std::string(kind) == "trickle")
      offered.server.trickle.insert("/rx6/oxupdate.txt");
    else
      offered.server.silent.insert("/rx6/oxupdate.txt");
    bool shownWhileChecking = false, guarded = false;
    offered.server.requested = [&](const QByteArray &) {
      shownWhileChecking = Progress && Progress->isVisible() &&
                           Progress->Label1->text() == QStringLiteral("Проверка за нова версия ...");
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
      guarded = true;
      offered.server.Quiet();
    });
    guard.start(120000);
    TMainForm *main = Start();
    guard.stop();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(guarded);
    EXPECT_TRUE(shownWhileChecking);
    EXPECT_TRUE(Progress.isNull() || !Progress->isVisible());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(ReadText(main->LogFileName).contains(QStringLiteral("Сървърът за обновяване не отговори за 1 s")))
        << ReadText(main->LogFileName).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    FinishWorkbench();
  }
}

// The update's progress window stays up from the first file to the last, "Откажи" within reach,
// and goes when the update has ended, also when it failed: the next update shows it again in
// front. A file the server lacks is named in the program's words.
TEST_F(ShellTest, TheUpdatesProgressWindowLastsTheWholeUpdateAndGoesAfterAFailure) {
  const QString inst = Install();
  OfferedUpdate offered(inst, false);
  offered.server.files["/rx6/primeri/second.txt"] = "second";
  offered.server.files["/rx6/oxupdate.txt"] = oxtest::Signed(
      offered.keys, "OrvexiaUpdate 1\nversion=99.0.0.0\ndate=01/02/2099 10:00:00\nfile=primeri/new.txt\t3\t" +
                        oxupdate::Sha256Hex("new") + "\nfile=primeri/second.txt\t6\t" + oxupdate::Sha256Hex("second") + "\n");
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  main->RestartProgram = [] {};
  std::vector<bool> shownAtEachFile;
  offered.server.requested = [&](const QByteArray &path) {
    if (path.endsWith(".txt") && !path.endsWith("oxupdate.txt")) shownAtEachFile.push_back(Progress && Progress->isVisible());
  };
  answers = {QStringLiteral("Да")};
  main->NewVersionclick();
  ASSERT_TRUE(WaitUntil([&] { return shownAtEachFile.size() == 2 && main->WebUpdate2 && !main->WebUpdate2->Busy(); }));
  EXPECT_EQ(shownAtEachFile, (std::vector<bool>{true, true}));
  EXPECT_TRUE(QFileInfo::exists(inst + QStringLiteral("/primeri/second.txt")));
  EXPECT_FALSE(Progress->isVisible());
  // A newer version whose file is missing on the server: the update fails, named in Bulgarian,
  // and the progress window goes.
  offered.server.files["/rx6/oxupdate.txt"] = oxtest::Signed(
      offered.keys, "OrvexiaUpdate 1\nversion=99.1.0.0\ndate=01/03/2099 10:00:00\nfile=primeri/gone.txt\t4\t" +
                        oxupdate::Sha256Hex("gone") + "\n");
  messages.clear();
  answers = {QStringLiteral("Да")};
  main->NewVersionclick();
  ASSERT_TRUE(WaitUntil([&] { return !messages.isEmpty(); }));
  EXPECT_FALSE(Progress->isVisible());
  ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("primeri/gone.txt не е изтеглен"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("файлът липсва на сървъра (HTTP 404)"))) << messages[0].toStdString();
  EXPECT_FALSE(messages[0].contains(QStringLiteral("server replied"))) << messages[0].toStdString();
}

// An interrupted update whose recovery cannot finish at start (its journal is damaged: the old
// files stay in the staging folder): the program starts on the installation as it is, and says so
// to the user, not only in its log.
TEST_F(ShellTest, AnUpdateThatCannotBeRecoveredAtStartIsShown) {
  const QString inst = Install();
  QDir().mkpath(inst + QStringLiteral("/.oxupdate-staging/.backup"));
  oxtest::WriteFile((inst + QStringLiteral("/.oxupdate-staging/.oxupdate-journal-1-00112233445566ff")).toStdString(), "damaged\n");
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Папката за обновяване ") + inst)) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("повреден дневник"))) << messages[0].toStdString();
  EXPECT_TRUE(messages[0].contains(QStringLiteral("следващото стартиране"))) << messages[0].toStdString();
  EXPECT_TRUE(ReadText(main->LogFileName).contains(QStringLiteral(": error: RecoverInterruptedUpdate;\n")));
  EXPECT_EQ(DataTabCount(main), 1);
}

// What the update keeps never changes what a start reads as the installation: after an update
// was offered (declined with "Не сега" or "Не, току-що я свалих") and after one ran, the next
// start finds the installation the installation step recorded. So does a start with the store an
// earlier version left (the machine's product key holding nothing but the update's state): that
// state moves to the user's entry and the key goes; a machine key that holds more stays and is
// read past.
TEST_F(ShellTest, WhatTheUpdateKeepsNeverHidesTheInstallation) {
  const QString inst = Install();
  const OfferedUpdate offered(inst, false);
  const std::string product = "\\Software\\Orvexia\\RX6", update = product + "\\update";
  auto machineKey = [&] {
    reg::TRegistry r(reg::KEY_READ);
    r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    return r.KeyExists(product);
  };
  auto userValue = [&](const char *name) {
    reg::TRegistry r(reg::KEY_READ);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    return r.OpenKeyReadOnly(update) && r.ValueExists(name) ? r.ReadString(name) : std::string("<none>");
  };
  // Ends the running workbench and starts it again: on the recorded installation, without a word.
  auto restart = [&] {
    FinishWorkbench();
    messages.clear();
    TMainForm *main = Start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(main ? main->InstallDir : QString(), inst + QLatin1Char('/'));
    EXPECT_TRUE(main && main->OIniFile);
    return main;
  };
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  for (const char *answer : {"Не сега", "Не, току-що я свалих", "Да"}) {
    SCOPED_TRACE(answer);
    bool restarted = false;
    main->RestartProgram = [&] { restarted = true; };
    answers = {QString::fromUtf8(answer)};
    questions.clear();
    main->NewVersionclick();
    // The check runs once the command has returned, and the restart after the check.
    EXPECT_FALSE(restarted);
    EXPECT_TRUE(WaitUntil([&] {
      return !questions.isEmpty() && main->WebUpdate2 && !main->WebUpdate2->Busy() && (restarted || std::string(answer) != "Да");
    }));
    EXPECT_EQ(questions, QStringList{QStringLiteral("Желаете ли да обновите Orvexia с нова версия?")});
    EXPECT_EQ(restarted, std::string(answer) == "Да");
    EXPECT_EQ(QFileInfo::exists(inst + QStringLiteral("/primeri/new.txt")), restarted);
    EXPECT_EQ(userValue("LastDate") != "<none>", std::string(answer) != "Не сега");
    EXPECT_FALSE(machineKey());
    // The date of the last update is of the past day: the next check offers the update again.
    if (std::string(answer) == "Не, току-що я свалих") {
      reg::TRegistry r(reg::KEY_ALL_ACCESS);
      r.SetRootKey(reg::HKEY_CURRENT_USER);
      ASSERT_TRUE(r.OpenKey(update, false));
      r.WriteString("LastDate", "01/01/2021");
    }
    main = restart();
    ASSERT_NE(main, nullptr);
  }
  // The store an earlier version left: its update's state under the machine's product key.
  {
    reg::TRegistry user(reg::KEY_ALL_ACCESS);
    user.SetRootKey(reg::HKEY_CURRENT_USER);
    ASSERT_TRUE(user.DeleteKey(update));
    reg::TRegistry machine(reg::KEY_ALL_ACCESS);
    machine.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(update, true));
    machine.WriteString("LastDate", "05/06/2024");
    machine.WriteString("LastTime", "07:08:09");
  }
  main = restart();
  EXPECT_FALSE(machineKey());
  EXPECT_EQ(userValue("LastDate"), "05/06/2024");
  EXPECT_EQ(userValue("LastTime"), "07:08:09");
  // A machine key with more in it is not the update's to remove: it stays, and is read past.
  {
    reg::TRegistry machine(reg::KEY_ALL_ACCESS);
    machine.SetRootKey(reg::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(update, true));
    machine.WriteString("LastDate", "05/06/2024");
    ASSERT_TRUE(machine.OpenKey(product, false));
    machine.WriteString("Edition", "site");
  }
  main = restart();
  EXPECT_TRUE(machineKey());
}

// "Да" to the update offered at start: the update is applied, the starting program closes (its
// settings written, so the new one reads them) and starts the new one, and then ends instead of
// showing its window: one program runs. Through the program's own restart; only the start of the
// process is recorded. "Не сега" at start keeps the program starting as usual.
TEST_F(ShellTest, YesToTheUpdateOfferedAtStartLeavesOneProgram) {
  const QString inst = Install();
  const OfferedUpdate offered(inst, true);
  const std::string &ini = offered.ini;
  const auto kept = TMainForm::ProgramStarter();
  QStringList started;
  QString settingsWhenStarted;
  TMainForm::ProgramStarter() = [&](const QString &exe) {
    started << exe;
    settingsWhenStarted = ReadText(QString::fromStdString(ini));
    return true;
  };
  // Not now: the program starts as usual and nothing else is started.
  answers = {QStringLiteral("Не сега")};
  TMainForm *main = Start();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Желаете ли да обновите Orvexia с нова версия?")});
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(StartupSteps().back(), "show");
  FinishWorkbench();
  // Yes: the update is applied, the new program is started once, this start ends.
  questions.clear();
  answers = {QStringLiteral("Да")};
  main = Start();
  TMainForm::ProgramStarter() = kept;
  EXPECT_EQ(main, nullptr);
  EXPECT_TRUE(MainForm.isNull());
  EXPECT_EQ(questions, QStringList{QStringLiteral("Желаете ли да обновите Orvexia с нова версия?")});
  EXPECT_TRUE(QFileInfo::exists(inst + QStringLiteral("/primeri/new.txt")));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started[0], QCoreApplication::applicationFilePath());
  // The settings were written before the new program started.
  EXPECT_TRUE(settingsWhenStarted.contains(QStringLiteral("DefaultDir="))) << settingsWhenStarted.toStdString();
  const std::vector<std::string> &steps = StartupSteps();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2], "update");
  EXPECT_EQ(steps.back(), "replaced");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

namespace {

// The workbench as its program runs it (RunWorkbench: the start, the event loop, the end), in a
// process of its own, answering "Да" to the update's question, its messages written to the
// standard error. OX_NEW_VERSION names the program the update's restart starts.
int WorkbenchAnsweringYes(int argc, char **argv, void (*drive)()) {
  SetDlgOptionsHandler([](TDlgOptions &o) { o.Result = QStringLiteral("Да"); });
  SetMessageHandler([](const TMessageRequest &r) {
    std::fprintf(stderr, "message: %s\n", r.Text.toUtf8().constData());
    return int(mrOk);
  });
  if (drive) qAddPreRoutine(drive);
  return RunWorkbench(argc, argv);
}

// Chooses "Обновяване ... " in the menu the first data window merges into the main window, with
// the mouse, as the user does (a click on the menu's title, then one on the item, through the
// window system), once the window is up. The new version is the program OX_NEW_VERSION names.
void ChooseUpdateFromTheMenu() {
  auto *poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    if (!MainForm || MainForm->FirstActivation || MainForm->MainPageControl->count() < 2 || MainForm->TimerMenuUpdate->isActive())
      return;
    QMenuBar *bar = MainForm->tmm;
    QAction *title = nullptr, *update = nullptr;
    for (QAction *a : bar->actions())
      if (a->menu())
        for (QAction *item : a->menu()->actions())
          if (item->objectName() == QLatin1String("NewVersion")) title = a, update = item;
    if (!update) return;
    QMenu *menu = title->menu();
    if (!menu->isVisible()) {
      MainForm->ExeFileName = qEnvironmentVariable("OX_NEW_VERSION");
      QTest::mouseClick(MainForm->windowHandle(), Qt::LeftButton, {}, bar->mapTo(MainForm, bar->actionGeometry(title).center()));
      return;
    }
    poll->stop();
    // The item and its menu must outlive the item's handler (the window's own handler runs first,
    // this one after it has returned): freed under it, Qt goes on writing into the freed menu.
    auto returned = std::make_shared<bool>(false);
    QObject::connect(update, &QAction::triggered, [returned] { *returned = true; });
    QObject::connect(update, &QObject::destroyed, [returned] {
      if (!*returned) std::fprintf(stderr, "the menu was freed while it handled the choice\n");
    });
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(update).center());
  });
  poll->start(50);
}

int UpdateFromTheMenu(int argc, char **argv) { return WorkbenchAnsweringYes(argc, argv, &ChooseUpdateFromTheMenu); }
// At start the check runs before the event loop: the new version is recorded by the starter.
int UpdateAtStart(int argc, char **argv) {
  TMainForm::ProgramStarter() = [](const QString &exe) {
    oxtest::WriteFile(qEnvironmentVariable("OX_NEW_VERSION").toStdString() + ".started", exe.toStdString());
    return true;
  };
  return WorkbenchAnsweringYes(argc, argv, nullptr);
}
const bool kChildren = oxtest::RegisterChild("update-from-menu", &UpdateFromTheMenu) &&
                       oxtest::RegisterChild("update-at-start", &UpdateAtStart);

} // namespace

// "Да" to the update, chosen from a data window's menu and offered at start: the workbench runs as
// its program does, in a process of its own; the update is applied, the new version is started
// once, and the old program ends cleanly with status 0 (from the menu, its close used to free the
// menu that was still handling the choice: heap corruption, the process aborted).
TEST_F(ShellTest, YesToTheUpdateEndsTheOldProgramWithStatusZero) {
  ASSERT_TRUE(kChildren);
  const QString inst = Install();
  const QString newVersion = root + QStringLiteral("/new-version.sh");
  const QString marker = newVersion + QStringLiteral(".started");
  oxtest::WriteFile(newVersion.toStdString(), "#!/bin/sh\necho started > '" + marker.toStdString() + "'\n");
  QFile::setPermissions(newVersion, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (const char *child : {"update-from-menu", "update-at-start"}) {
    SCOPED_TRACE(child);
    QFile::remove(inst + QStringLiteral("/primeri/new.txt"));
    QFile::remove(marker);
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    r.DeleteKey("\\Software\\Orvexia\\RX6\\update");
    const OfferedUpdate offered(inst, std::string(child) == "update-at-start");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OX_NEW_VERSION"), newVersion);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--oxtest-child"), QString::fromLatin1(child)});
    ASSERT_TRUE(program.waitForStarted(120000));
    // The update server answers from this process meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return program.state() == QProcess::NotRunning; }, 180000));
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("freed while"))) << errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(inst + QStringLiteral("/primeri/new.txt")));
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(marker); })) << errors.toStdString();
  }
}

TEST_F(ShellTest, RegistrationScriptIsFilledInAndImportedIntoOurStoreOnly) {
  const QString bin = root + "/bin";
  QDir().mkpath(bin);
  QFile script(bin + "/oxCOM.reg.temp");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvexia\\Automation]\r\n\"Server\"=\"<<<x>>>orvexia\"\r\n");
  script.close();
  RegisterAutomationServer(bin);
  EXPECT_TRUE(ReadText(bin + "/oxCOM.txt").contains("\"Server\"=\"" + bin + "/orvexia\""));
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(reg::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia\\Automation", false));
  EXPECT_EQ(r.ReadString("Server"), (bin + "/orvexia").toStdString());
  EXPECT_TRUE(QString::fromStdString(r.StoreFile()).startsWith(QString::fromStdString(std::getenv("ORVEXIA_REGISTRY_DIR"))));
  EXPECT_TRUE(messages.isEmpty());
  // No script: nothing happens, nothing is shown.
  QFile::remove(bin + "/oxCOM.reg.temp");
  QFile::remove(bin + "/oxCOM.txt");
  RegisterAutomationServer(bin);
  EXPECT_TRUE(messages.isEmpty());
}
