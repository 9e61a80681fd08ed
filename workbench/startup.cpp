#include "startup.h"

#include "About.h"
#include "Dlg.h"
#include "IoxTypeLib.h"
#include "Main.h"
#include "Registry.h"
#include "noisemodels.h"
#include "SetUnit.h"
#include "Shell.h"
#include "analysiswindows.h"
#include "balloonche.h"
#include "distr.h"
#include "installstep.h"
#include "msgbox.h"
#include "outil.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

void Step(const char *name) { StartupSteps().emplace_back(name); }

// A failure text that only reports success is no failure to show.
bool ReportsSuccess(const QString &text) { return text.contains(QLatin1String("succes"), Qt::CaseInsensitive); }

QString LastErrorText(const std::exception &e) {
  const QString text = QString::fromUtf8(e.what());
  return text.isEmpty() ? QString::fromUtf8(std::strerror(errno)) : text;
}

} // namespace

std::vector<std::string> &StartupSteps() {
  static std::vector<std::string> steps;
  return steps;
}

void RegisterAutomationServer(const QString &exeDir) {
  const std::string dir = QDir(exeDir).absolutePath().toStdString() + "/";
  try {
    CopyFileReplacingMarked(dir + "oxCOM.reg.temp", dir + "oxCOM.txt", "<<<", ">>>", dir);
  } catch (const std::exception &) {
    // A missing or unreadable script leaves the previous registration as it is.
  }
  try {
    TStringsVector outcome;
    ImportRegistryScript(dir + "oxCOM.txt", outcome);
  } catch (const std::exception &e) {
    const QString text = LastErrorText(e);
    if (!ReportsSuccess(text)) ShowMessage(text);
  }
  // Where other programs find the automation object: its service on the D-Bus session bus. The
  // service is found by its name without this record, so a store that cannot be written here is
  // passed over (the import above has said so already).
  try {
    reg::TRegistry registry(reg::KEY_ALL_ACCESS);
    registry.SetRootKey(reg::HKEY_CURRENT_USER);
    if (registry.OpenKey("\\SOFTWARE\\Orvexia\\RX6\\Automation", true)) {
      registry.WriteString("Bus", "session");
      registry.WriteString("Service", oxauto::kDBusService);
      registry.WriteString("ObjectPath", oxauto::kDBusPath);
      registry.WriteString("Interface", oxauto::kDBusInterface);
      registry.CloseKey();
    }
  } catch (const std::exception &) {
  }
}

bool InstallProductKey(const QString &folder) {
  try {
    reg::TRegistry registry(reg::KEY_ALL_ACCESS);
    registry.SetRootKey(reg::HKEY_CURRENT_USER);
    if (!registry.OpenKey("\\SOFTWARE\\Orvexia\\RX6", true)) {
      std::fprintf(stderr, "orvexia: the product key cannot be written\n");
      return false;
    }
    registry.WriteString("InstDir", QDir(folder).absolutePath().toStdString());
    registry.CloseKey();
    return true;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "orvexia: %s\n", e.what());
    return false;
  }
}

TMainForm *StartWorkbench(const TStartupOptions &options) {
  StartupSteps().clear();
  // 1. Dates "dd/mm/yyyy", times "hh:nn" and "hh:nn:ss" with '/' and ':' whatever the locale:
  // the run-time library's date and time texts are fixed to these formats.
  Step("formats");
  // 2-3. The executable's folder and the automation server's registration.
  const QString exeDir = options.ExeDir.isEmpty() ? QString::fromStdString(sys::ExecutableDir()) : options.ExeDir;
  Step("registration");
  RegisterAutomationServer(exeDir);
  // 4. The application title.
  Step("title");
  SetApplicationTitle(QStringLiteral("Orvexia 6 "));
  // 5. The main window and the windows that live with it.
  Step("windows");
  try {
    MainForm = new TMainForm;
    KrigProgress = new TKrigProgress;
    KrigProgress->StopFlag = &MainForm->AbortRequested;
    SetNoiseTaylorDifStepsSource([] { return MainForm ? MainForm->TaylorDifSteps : 0.01; });
    Progress = new TProgress;
    ProcessDynamics = new TProcessDynamics;
    ContPlots3d = new TContPlots3d;
    ContPlots3d->hide();
  } catch (const std::exception &e) {
    ShowMessage(LastErrorText(e));
    ShowMessage(QStringLiteral("COM Object initialization error. Insufficient privileges"));
    FinishWorkbench();
    return nullptr;
  }
  MainForm->CommandLine = options.Parameters;
  // Init makes the working folder current; the names on the command line are the user's, given
  // in the folder the program was started from.
  MainForm->CommandLineFolder = QDir::currentPath();
  // 6. Installation folder, documents folder, ini file, settings.
  Step("init");
  try {
    MainForm->Init();
  } catch (const std::exception &e) {
    ShowMessage(QString::fromUtf8(e.what()));
    FinishWorkbench();
    return nullptr;
  }
  // 7. The window stays hidden until the loop starts.
  Step("hidden");
  MainForm->hide();
  // 8. The update check.
  Step("update");
  MainForm->StartupUpdateCheck(exeDir);
  // An update was applied and the new program started in this one's place.
  if (MainForm->Replaced) {
    Step("replaced");
    FinishWorkbench();
    return nullptr;
  }
  // 9. Start tab, toolbar, script host.
  Step("formstart");
  MainForm->FormStart();
  // 10. The shared dialogs.
  Step("dialogs");
  SettingsForm = new TSettingsForm;
  Dform = new TDform;
  Dform->hide();
  Balloon = new TBalloon;
  fRandom = new TfRandom;
  CoDecoding = new TCoDecoding;
  delete Progress.data();
  Progress = new TProgress;
  Dialog = new TDialog;
  Dist = new TDist;
  // 11. The splash.
  if (options.ShowSplash) {
    Step("splash");
    AboutBox = new TAboutBox;
    AboutBox->show();
  }
  // 12. The main window shows as the loop starts.
  Step("show");
  MainForm->show();
  if (AboutBox) AboutBox->raise(); // the splash stays in front of the main window

  return MainForm;
}

void FinishWorkbench() {
  delete AboutBox.data();
  delete MainForm.data();
  for (QWidget *w : std::initializer_list<QWidget *>{KrigProgress, Progress, ProcessDynamics, ContPlots3d, SettingsForm, Dform,
                                                     Balloon, fRandom, CoDecoding, Dialog, Dist, DoeForm})
    delete w;
}

bool InstallQtTranslation(QCoreApplication &app) {
  auto *translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_bg"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  app.installTranslator(translator);
  return true;
}

namespace {

// The write end of the pipe the signal handler wakes the event loop through.
volatile sig_atomic_t signalPipe = -1;

void OnCloseSignal(int sig) {
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  if (signalPipe >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(signalPipe, &byte, 1);
  }
  errno = saved;
}

} // namespace

struct TCloseOnSignals::Impl {
  int fds[2] = {-1, -1};
  struct sigaction termBefore {}, hupBefore {};
  std::unique_ptr<QSocketNotifier> notifier;
  bool closing = false;
};

TCloseOnSignals::TCloseOnSignals() : d_(std::make_unique<Impl>()) {
  if (::pipe2(d_->fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalPipe = d_->fds[1];
  d_->notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(d_->fds[0]), QSocketNotifier::Read);
  Impl *d = d_.get();
  QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [d] {
    char bytes[64];
    while (::read(d->fds[0], bytes, sizeof bytes) > 0) {
    }
    // The close runs from the event loop, as the window's close button's would; it may ask
    // questions, and a signal meanwhile adds nothing.
    if (d->closing || !MainForm) return;
    QTimer::singleShot(0, MainForm.data(), [d] {
      if (d->closing || !MainForm) return;
      d->closing = true;
      MainForm->close();
      d->closing = false;
    });
  });
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &d_->termBefore);
  ::sigaction(SIGHUP, &action, &d_->hupBefore);
}

TCloseOnSignals::~TCloseOnSignals() {
  if (d_->fds[0] < 0) return;
  ::sigaction(SIGTERM, &d_->termBefore, nullptr);
  ::sigaction(SIGHUP, &d_->hupBefore, nullptr);
  signalPipe = -1;
  d_->notifier.reset();
  ::close(d_->fds[0]);
  ::close(d_->fds[1]);
}

int RunWorkbench(int argc, char **argv) {
  // Installation staging needs no window system.
  if (argc >= 3 && std::strcmp(argv[1], "--install") == 0) return RunInstallStep(argc, argv);
  QApplication app(argc, argv);
  InstallQtTranslation(app);
  QStringList parameters = QCoreApplication::arguments().mid(1);
  TStartupOptions options;
  options.Parameters = parameters;
  TMainForm *main = StartWorkbench(options);
  if (!main) return !StartupSteps().empty() && StartupSteps().back() == "replaced" ? 0 : 1;
  // The mark by which the uninstaller of this installation finds a running workbench.
  const sys::TWindowMark windowMark("TApplication", "OrvexiaRX6 v.6", main->InstallDir.toStdString());
  // The session's end and other programs' requests to end close the window as its close button.
  const TCloseOnSignals closeOnSignals;
  const int rc = app.exec();
  FinishWorkbench();
  return rc;
}
