#pragma once
// What an analysis window may ask of the main window: the shared toolbar, the help page, the tab
// close, the main window's own commands, the program's ini file and the current data window.
// The main window installs itself as the host when it is built; without a host (a window made
// in a test, or the program closing down) every request is ignored and CurrentDataWindow and
// IniFile give nullptr.

#include <QObject>
#include <QString>

class QWidget;

#include <functional>
#include <string>
#include <vector>

namespace vcl {
class TIniFile;
}

namespace ox {
class TDataTable;
}
struct TModelParseContext;

// The toolbar buttons an analysis window points at its own commands.
enum class TShellButton { Save, Print, Copy };

// The main window's commands that analysis windows repeat in their menus.
enum class TShellCommand { New, Open, PrinterSetup, About, Update, Exit };

// The current data window as a target of write-backs. Every change goes through SaveUndo first;
// afterwards the window is marked changed and its view refreshed.
class IDataWriteTarget {
public:
  virtual ~IDataWriteTarget() = default;
  // The table (grid, descriptors) of the data window.
  virtual ox::TDataTable &Table() = 0;
  // Stores an undo step named action for rows a..b, columns c..d (grid coordinates, fixed rows
  // and columns counted) before they are changed.
  virtual void SaveUndo(const std::string &action, int a, int b, int c, int d) = 0;
  // Names the unnamed columns (after the grid grew).
  virtual void SetFixedText() = 0;
  // Marks the table changed ("променен") and redisplays it after direct writes into the table.
  virtual void MarkChangedAndRefresh() = 0;
};

class IShellHost {
public:
  virtual ~IShellHost() = default;
  // Disables the toolbar buttons that belong to the active window.
  virtual void DisableAllButtons() = 0;
  // Enables a toolbar button and points it at handler (with hint) until context is destroyed
  // or another window binds it.
  virtual void BindButton(TShellButton button, const QString &hint, QObject *context,
                          std::function<void()> handler) = 0;
  // The page the Help button opens: pageName in the installation's help folder; an empty name
  // leaves no page (Help then says so).
  virtual void SetHelpPage(const QString &pageName) = 0;
  // Closes the active tab after delayMs milliseconds (the window must not delete itself).
  virtual void CloseActiveTab(int delayMs) = 0;
  virtual void RunCommand(TShellCommand command) = 0;
  // The program's ini file; nullptr when there is none.
  virtual vcl::TIniFile *IniFile() = 0;
  // The data window of the active data tab (the last one activated); nullptr when none.
  virtual IDataWriteTarget *CurrentDataWindow() = 0;
  // Hands a fitted model to the data windows: lines (line 0 the kind line "... = kind", then the
  // model column's cells) become a new model column of the next data window that is activated.
  // False when the host takes no models (nothing is kept then).
  virtual bool HandOffModel(const std::vector<std::string> &lines) {
    (void)lines;
    return false;
  }
  // A new tab of the main window, owned by the main window itself (it lives until closed),
  // made the active tab; the caller puts its form into the tab's layout. nullptr when there is
  // no main window to hold it.
  virtual QWidget *AddOwnTab(const QString &caption) {
    (void)caption;
    return nullptr;
  }
  // Makes the tab holding page the active one and runs the tab change.
  virtual void ShowTab(QWidget *page) { (void)page; }
  // The installation folder (ending in '/') and the working folder ("DefaultDir"); empty when
  // the host knows none.
  virtual QString InstallFolder() { return {}; }
  virtual QString DefaultFolder() { return {}; }
  // Gives a model-column parse the main window's services: the settings' folder list "Path"
  // for the files a model names, the script host and editor, the conversion of mixture models
  // coded in pseudo-components, and whether the model editor is open.
  virtual void PrepareModelParse(TModelParseContext &ctx) { (void)ctx; }
  // The main window's evaluation database name (the automation property ox_scriptdb), which
  // every parse of a model column sets from the model's "dbfile" or clears.
  virtual void SetEvaluationDatabaseName(const std::string &name) { (void)name; }
};

// The installed host, or nullptr.
IShellHost *ShellHost();
// Installs host (nullptr removes it); returns the previous one.
IShellHost *SetShellHost(IShellHost *host);
