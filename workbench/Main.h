#pragma once
// The main window TMainForm: the frame of the workbench. One page control whose tabs carry every
// open window (a hidden start tab with the start page, one tab per data window, one per analysis
// window), the main toolbar that the active window binds, the menu toolbar into which the active
// tab's menu is merged, the pointer to the current data window, the settings, the log file and
// the help page. Timers defer the menu merge after a tab change and the closing of a tab, so that
// a window never destroys itself inside its own event handler.

#include "datawindow.h"
#include "shellhost.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QSplitter;
class TScriptEditor;
class TSharedMem;
class Tox;
namespace oxauto {
class TDBusService;
}
namespace oxscript {
class TawScriptControl;
}
class QProgressBar;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TInitialForm;
class TRecentFiles;
namespace oxupdate {
class TWebUpdate;
}
namespace vcl {
class TIniFile;
}

class TMainForm : public QMainWindow, public IShellHost {
  Q_OBJECT
public:
  explicit TMainForm(QWidget *parent = nullptr);
  ~TMainForm() override;

  // ---- IShellHost: what analysis windows ask of the main window --------------------------------
  void DisableAllButtons() override;
  void BindButton(TShellButton button, const QString &hint, QObject *context, std::function<void()> handler) override;
  void SetHelpPage(const QString &pageName) override;
  void CloseActiveTab(int delayMs) override;
  void RunCommand(TShellCommand command) override;
  vcl::TIniFile *IniFile() override { return OIniFile.get(); }
  IDataWriteTarget *CurrentDataWindow() override;
  bool HandOffModel(const std::vector<std::string> &lines) override;
  QWidget *AddOwnTab(const QString &caption) override;
  void ShowTab(QWidget *page) override;
  QString InstallFolder() override { return InstallDir; }
  QString DefaultFolder() override { return WorkDir; }
  void PrepareModelParse(TModelParseContext &ctx) override;
  void SetEvaluationDatabaseName(const std::string &name) override;

  // ---- Product and installation (filled by Init) -------------------------------------------
  QString ProductName = QStringLiteral("Orvexia");
  QString EditionCode = QStringLiteral("RX");
  QString FileVersionText; // "6.0.0.0"
  QString MajorVersion;    // "6"
  QString BuildStamp;      // "yyyymmdd.hhmmss": when the program file was built
  QString BuildYear;       // the year of BuildStamp
  QString DisplayName;     // "OrvexiaRX6"
  QString ProductKeyPath;  // "Orvexia\RX6"
  // The installation folder, always ending in '/'; the current folder while the product key or
  // its "InstDir" value is missing.
  QString InstallDir;
  QString LogFileName; // InstallDir + "oxlog.txt"
  QString WorkDir;     // working folder, ending in '/'
  // The page the Help button opens: InstallDir, "HTML", EditionCode, "/" and the page name of the
  // window last activated; empty while that window has no page.
  QString HelpPage;
  // The ";"-separated folders searched for files named in model texts ("Path"); always holds
  // InstallDir + "primeri".
  QString PathList;
  // The settings file, null when the documents folder is not writable.
  std::unique_ptr<vcl::TIniFile> OIniFile;

  // ---- Settings ------------------------------------------------------------------------------
  bool UpdateOnStartup = true;
  double TaylorDifSteps = 0.01;
  int ParallelJobs = 1;

  // ---- State ---------------------------------------------------------------------------------
  int TabCounter = 0;
  bool FirstActivation = true;
  bool LastDataTabClosing = false;
  bool ClosingDown = false;
  bool ManualUpdateCheck = false;
  bool NoUpdateOffered = false;
  // Set while the grid function MODEL evaluates a model (a MODEL met meanwhile is an error): the
  // evaluation's own scope sets and clears it, and the data window's recalculation command clears
  // it. An activation of the main window leaves it alone. MODEL does not evaluate while a
  // document is in transition either (TDocumentTransition).
  bool ModelEvalBusy = false;
  bool LoadModelData = false;
  bool ModelEditorOpen = false;
  // The main stop flag, polled by long computations.
  bool AbortRequested = false;
  // The automation object "ox" and its state (vectors, queue, file names, the regression model
  // store): one object for the script host, the optimiser's script models and the D-Bus service.
  std::shared_ptr<Tox> Ox;
  std::shared_ptr<TSharedMem> SharedModels;
  // The script host (language, code, the object "ox") and the function its last run called.
  std::shared_ptr<oxscript::TawScriptControl> script;
  QString ScriptFunctionName;
  // The automation object on the D-Bus session bus (null when there is no bus).
  std::unique_ptr<oxauto::TDBusService> OxService;
  // The table-function list (0-based here: entry i is function i + 1 of the list file).
  QStringList FunctionNames, FunctionDescriptions;
  // The command-line parameters (without the program name), and the folder the program was
  // started from: a relative document name on the command line is taken from there (the start
  // makes the working folder current before the document is opened).
  QStringList CommandLine;
  QString CommandLineFolder;
  // The program's own file (its name gives the ini file's name).
  QString ExeFileName;

  // ---- Seams ---------------------------------------------------------------------------------
  // The web update check (manual flag in ManualUpdateCheck). This build has none: the default
  // raises "the check is not available", which start-up logs and the menu command shows.
  std::function<void()> UpdateCheck;
  // Sets up the script host with the automation object "ox" (SetupScriptHost unless replaced).
  // Null: the program runs without script support. A throw is reported and logged.
  static std::function<void(TMainForm &)> &ScriptHostSetup();
  // Makes the data window of a new data tab (CreateDataWindow unless replaced).
  static std::function<IDataWindow *(QWidget *)> &DataWindowFactory();

  // ---- Controls ------------------------------------------------------------------------------
  QToolBar *AdvToolBar1;
  QMenuBar *tmm;
  QWidget *MainPanel;
  QWidget *ScriptPanel;
  QSplitter *ScriptSplitter;
  // The script editor inside ScriptPanel (null without script support).
  TScriptEditor *ScriptEditor = nullptr;
  QTabWidget *MainPageControl;
  QWidget *AdvTabSheet1;
  QProgressBar *dfprogress;
  QMenu *StatPopMenu;
  QTimer *TimerMenuUpdate, *TabCloseTimer, *CloseTimer;
  TInitialForm *InitialForm = nullptr;
  // A toolbar button by its name ("SaveButton", ...); null for an unknown name.
  QToolButton *Button(const QString &name) const;

  // ---- Start-up ------------------------------------------------------------------------------
  // Product fields, installation folder from the registry, documents folder, ini file, "Path",
  // working folder and settings. Shows the installation message and stops early when the product
  // key or "InstDir" is missing.
  void Init();
  // Start tab with the start page, toolbar hints, table-function list, dropped files, script host.
  void FormStart();
  // The start-up update check (UpdateOnStartup): runs UpdateCheck from the executable's folder
  // and logs a failure in two lines; the current folder is restored.
  void StartupUpdateCheck(const QString &exeDir);
  // Activation of the main window; the first one opens the command-line document or an empty
  // data tab.
  void FormActivate();

  // ---- Script editor and automation ------------------------------------------------------------
  // Creates the automation object, the script host with "ox" (members as global names), the
  // script editor and the D-Bus service (a missing bus is logged, the program goes on).
  void SetupScriptHost();
  // Shows the script editor exactly while ScriptButton is down.
  void ScriptButtonClick();
  // The new-script template.
  void DeleteScriptButtonClick();

  // ---- Settings ------------------------------------------------------------------------------
  void ReadFromOIniFile();
  void WriteToOIniFile();

  // ---- Tabs ----------------------------------------------------------------------------------
  // A new closable tab named "Page" + TabCounter, made active. owner: MainPageControl for a data
  // tab, or the data window that launched an analysis (the tab is freed with it).
  QWidget *AddNewTab(const QString &caption, QObject *owner);
  // A new data tab "Таблица - " + n with a new data window; returns the window (null on failure).
  IDataWindow *OpenNewClick();
  // Opens a document in a new data tab (the command line, a dropped file, a recent file): a
  // document that cannot be opened leaves no tab behind, and the tab the user was on stays the
  // current one. The whole open, the new tab included, is one document transition
  // (TDocumentTransition); its message (why it failed, or what an opened document left out) is
  // shown once it is over. Returns the window, null when the document was not opened.
  IDataWindow *OpenDocumentInNewTab(const QString &fileName);
  // The current data window: that of the most recently merged data tab; null when none.
  IDataWindow *CurrentDataform() const;
  // The highest number after " - " in the captions of tabs holding a component that matches.
  int FindMaxPageComponent(const std::function<bool(QObject *)> &matches) const;
  // Close query of a data tab: asks its data window; true when the tab may close.
  bool AdvTabSheet1CanClose(QWidget *tab);
  // Closes the active tab and activates its neighbour (TabCloseTimer).
  void TabCloseTimerTimer();

  // ---- Commands ------------------------------------------------------------------------------
  void FileNewClick();
  void OpenFileToolbarClick();
  void FileExitItemClick();
  void HelpAboutItemClick();
  void PrintSetup1Click();
  void NewVersionclick();
  void SettingsButtonClick();
  void DOEButtonClick();
  // Opens HelpPage in the desktop's browser; a window without a page, a page missing from the
  // installation and a page that cannot be shown each get a message.
  void HelpButtonClick();
  // Dropped files: one file of a known type opens in a new data tab.
  void HandleDroppedFiles(const QStringList &files);

  // ---- Menus and toolbar ---------------------------------------------------------------------
  // Arms TimerMenuUpdate with 150 ms (a new change restarts it).
  void MainPageControlChange();
  // Merges the active tab's window: its menu, its activation, captions and the current data
  // window. Each step's failure is logged and the others go on.
  void MenuUpdate();
  // The main window's title and the application title for the tab shown: "<document or tab> :
  // <product> <major> - <year>", the program's own title on the start tab.
  void ShowTitleOf(QWidget *tab);
  // Disables the toolbar buttons that depend on the active window ("Reset" buttons).
  // Points a toolbar button at a window's handler: enabled state, hint and click handler. The
  // binding ends with the window (context).
  void BindButton(QToolButton *button, bool enabled, const QString &hint, QObject *context,
                  std::function<void()> handler);

  // ---- Question dialog (older entry) ---------------------------------------------------------
  void ODialog_old(const QString &caption, const QString &line1, const QString &line2, const QString &button1,
                   const QString &button2, const QString &button3, const QString &line3, QString &editText,
                   QString &answer);

  // ---- Log -----------------------------------------------------------------------------------
  // Appends "dd/mm/yyyy hh:nn:ss:" + text to LogFileName.
  void LogLine(const QString &text);
  // A failure in two lines: the step's text, then the error's own text.
  void LogFailure(const QString &text, const QString &detail);

  // Loads the table-function list "f" + EditionCode + ".txt" of the installation folder.
  void LoadTableFuncDescriptions();

  // ---- Web update and recent files (webupdate.cpp) ------------------------------------------
  // The update component and its settings: "UpdateURL", "UpdatePublicKey" (a PEM file; by
  // default "oxupdate.pem" in the installation folder) and "UpdateCheckSeconds" (how long the
  // check may take as a whole, 10 by default) of the ini file's section "General".
  oxupdate::TWebUpdate *WebUpdate2 = nullptr;
  QString UpdateURL, UpdatePublicKeyFile;
  // Applies the settings to the component and binds its events (before every check).
  void SetupWebUpdate();
  // The update's state (the last-update entry "update") lives under HKEY_CURRENT_USER. An earlier
  // version kept it below the product key under HKEY_LOCAL_MACHINE, where a start takes the key
  // for a machine-wide installation: such a key that holds nothing but that entry goes, its
  // values moved to the user's entry (those the user's entry lacks). Quiet; any other key stays.
  static void MoveUpdateStateOutOfMachineKey();
  void WebUpdate1Status(const QString &text, int errorCode, int statusCode);
  void WebUpdate1CustomValidate(bool &allow);
  void WebUpdate1FileProgress(const QString &file, qint64 size, qint64 position);
  void WebUpdate1FileDownloaded(const QString &file);
  void WebUpdate1ProgressCancel(bool &cancel);
  void WebUpdate1AppRestart(bool &allow);
  // The update's progress window with text in Label1, in front of the main window; hidden once
  // the check or the update has ended, whatever its outcome.
  void ShowUpdateProgress(const QString &text);
  void HideUpdateProgress();
  // Ends the program after an update and starts the new one; the data windows are asked about
  // unsaved changes as at any close (computations waited for), and a refusal keeps the program
  // running (the new version starts next time). Once the window has closed (its settings written)
  // the new program is started (ProgramStarter) and Replaced is set: a start that is still under
  // way ends there instead of showing the window, so that one program runs; from the event loop
  // the program ends with status 0. The check the user asks for calls it once the menu's handler
  // has returned. Replaced in tests.
  std::function<void()> RestartProgram;
  bool Replaced = false;
  // Starts the program file exe on its own (false when it could not be started). Replaced in tests.
  static std::function<bool(const QString &exe)> &ProgramStarter();
  // The recent-files list (at most 8 entries) and its commands.
  std::unique_ptr<TRecentFiles> adpMRU1;
  void adpMRU1Click(const QString &fileName);
  void PruneRecentFiles();
  // Fills a window's "Reopen" submenu with the list (and again whenever it opens).
  void BindRecentFilesMenu(QMenu *reopen);

  // A computation of a window or a script has returned: a close of the program that waits for it
  // is made again (from the event loop), when nothing else is running by then.
  void WorkEnded();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  // FormCloseQuery: closes the tabs from the last to the first; false when a data window refused.
  bool FormCloseQuery();
  // Opens fileName into window, the data window of a new tab (null: one is made), as one
  // document transition. On failure the new tab goes and returnTo becomes the current tab again.
  // The open's message goes to message, for the caller to show once the transition is over.
  IDataWindow *OpenDocumentIn(IDataWindow *window, const QString &fileName, QWidget *returnTo, QString &message);
  // Takes away the tab of a data window whose document could not be opened (its window, still
  // unchanged, asks nothing) and makes returnTo current again (and, when it holds one, its data
  // window the current data window), so that nothing waiting for the open reaches a table that
  // is gone.
  void DropDataTab(IDataWindow *window, QWidget *returnTo);
  void TabCloseRequested(int index);
  // The tab that becomes active when the tab at index closes: the next visible one to its right,
  // else the nearest visible one to its left; -1 when there is none.
  int NeighbourTab(int index) const;
  // The close of the program waits for what was computing (StopWorkForClose stopped it): it is
  // made again once the last work has returned (WorkEnded).
  bool closeAfterWork_ = false;
  // The close is an update's restart: once the window has closed the new version starts.
  bool restartAfterClose_ = false;
  // The update check the user asked for runs from the event loop (NewVersionclick).
  bool updateCheckDue_ = false;
  // Stops what computes before the program closes: the script, the windows marked "Busy" (asked to
  // close, which stops them; the design window's build too), an update's check or download
  // (cancelled), the main stop flag for the fits and searches; the data windows whose tables are
  // read, saved or computed are waited for. True when anything was running.
  bool StopWorkForClose();
  // Starts the new version after an update's close (RestartProgram) and ends the program.
  void StartNewVersion();
  std::map<QString, QToolButton *> buttons_;
  std::map<QToolButton *, QMetaObject::Connection> bindings_;
  // The latest binding of each button (BindButton), numbered so that a window going away
  // disables only the buttons still bound to it.
  std::map<QToolButton *, quint64> bindingSerials_;
  quint64 bindingSerial_ = 0;
  QPointer<QWidget> currentDataform_;
  // Tabs of busy windows asked to close (each closes its tab itself once its work has returned,
  // showing it first), and the tab that was current when one of them was shown for that.
  std::vector<QPointer<QWidget>> busyTabsClosing_;
  QPointer<QWidget> tabBeforeBusyClose_;
};

// The application's main window.
extern QPointer<TMainForm> MainForm;

// Holds the automation calls of other programs for the life of an operation that lets events
// through while the table they would write to may be replaced (a document loading, models being
// imported): they are answered after it, in the table it leaves (TDBusService::Hold).
class TAutomationHold {
public:
  TAutomationHold();
  ~TAutomationHold();
  TAutomationHold(const TAutomationHold &) = delete;
  TAutomationHold &operator=(const TAutomationHold &) = delete;

private:
  QPointer<oxauto::TDBusService> service_;
};

// A document in transition: from the first step of an open to its last (the new table in place,
// the document's folder followed, the recent files and captions set), nothing may run against the
// table being replaced or in the folder being left. While at least one TDocumentTransition lives:
//  - the grid function MODEL does not evaluate (its table is recalculated once the open is over);
//  - the automation calls of other programs wait (TAutomationHold) and are answered afterwards,
//    from the event loop, in the table the open leaves current;
//  - a model import that comes due waits (AfterTransition) and then goes into the current data
//    window, the opened document's after an open that succeeded.
// It is a count of holders, each a scope: only a holder's own end gives its hold back, so nothing
// that runs in a nested event loop meanwhile (an activation, a timer, a progress window) releases
// it. The messages of an open are shown after its transition.
class TDocumentTransition {
public:
  TDocumentTransition();
  ~TDocumentTransition();
  TDocumentTransition(const TDocumentTransition &) = delete;
  TDocumentTransition &operator=(const TDocumentTransition &) = delete;

  // Whether a document is in transition.
  static bool Held();
  // Runs work once no document is in transition: at once when none is, otherwise from the event
  // loop after the last holder has gone (again later when another transition has begun by then).
  // Work whose context is gone by then is dropped.
  static void AfterTransition(QObject *context, std::function<void()> work);

private:
  TAutomationHold calls_;
};
