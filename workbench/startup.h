#pragma once
// The start-up sequence of the workbench (the program's main block calls RunWorkbench).
//
// In this order: the date and time formats; the automation server's registration script
// "oxCOM.reg.temp" of the executable's folder copied to "oxCOM.txt" with the folder filled in and
// imported into the registry store; the application title "Orvexia 6 "; the main window and the
// shared windows; TMainForm::Init; the start-up update check; TMainForm::FormStart; the shared
// dialogs; the about box as a splash; the message loop. The first activation of the main window
// then opens the command-line document or an empty data tab.

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class QCoreApplication;
class TMainForm;

struct TStartupOptions {
  // Folder of the executable (holds "oxCOM.reg.temp"); sys::ExecutableDir() when empty.
  QString ExeDir;
  // The command-line parameters, without the program name.
  QStringList Parameters;
  // Show the about box as a 4 s splash.
  bool ShowSplash = true;
};

// The names of the start-up steps in the order they ran (for tests and diagnostics):
// "formats", "registration", "title", "windows", "init", "hidden", "update", "formstart",
// "dialogs", "splash", "show"; a start that an update ended (the new program started in its
// place) ends with "replaced" after "update", and StartWorkbench returns nullptr.
std::vector<std::string> &StartupSteps();

// Runs the start-up sequence up to (not including) the message loop and shows the main window.
// Returns the main window, or null when the program must end (a message was shown).
TMainForm *StartWorkbench(const TStartupOptions &options);

// Frees the main window and the shared windows created by StartWorkbench.
void FinishWorkbench();

// Registration of the automation server: copies exeDir/oxCOM.reg.temp to exeDir/oxCOM.txt with
// the marked text replaced by exeDir + "/" (a failed copy is passed over) and imports it into the
// registry store; then records the automation object's D-Bus service (bus, service name, object
// path, interface) under HKEY_CURRENT_USER "\SOFTWARE\Orvexia\RX6\Automation". A failing
// import shows its error text unless it reports success.
void RegisterAutomationServer(const QString &exeDir);

// Installation staging: writes the product key "\SOFTWARE\Orvexia\RX6" with "InstDir" = folder
// under HKEY_CURRENT_USER of the registry store. Returns false (with a message on stderr) when
// the key cannot be written.
bool InstallProductKey(const QString &folder);

// Makes Qt's own standard dialogs and buttons (file, colour, font, print, message buttons)
// speak Bulgarian: installs Qt's Bulgarian translation from Qt's translations folder into app.
// Returns false, changing nothing, when the translation is not installed on the machine.
bool InstallQtTranslation(QCoreApplication &app);

// SIGTERM and SIGHUP (the session ending, another program asking the workbench to end) close the
// main window as its close button does, for as long as the object lives: whatever computes is
// stopped or waited for, each table with unsaved changes is asked about, and the rows kept for
// databases that another process keeps locked are stored or named. A close that is refused (a
// table kept) leaves the program running; a signal that comes while a close is under way adds
// nothing. The handlers in place before are put back when the object goes. One at a time.
class TCloseOnSignals {
public:
  TCloseOnSignals();
  ~TCloseOnSignals();
  TCloseOnSignals(const TCloseOnSignals &) = delete;
  TCloseOnSignals &operator=(const TCloseOnSignals &) = delete;

private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The whole program: start-up, message loop, clean-up. Returns the exit code.
int RunWorkbench(int argc, char **argv);
