#pragma once
// What the uninstaller does apart from its window: the product's identity, the installation check,
// the installation log and the removal. GUI-free.
//
// The installation log "uninstall.log" in the installation folder: one action a line, processed
// from the last line to the first. A line "Reg:OK:<ROOT>\<parent><><key><>" deletes the key <key>
// (with its sub-keys) under the root named by <ROOT> (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG); any other line holding "Reg:" is a note
// and is passed over; any other line that is not empty names a file to delete. The file is code
// page 1251, or UTF-8 when it begins with a byte-order mark.
//
// Nothing outside the installation is touched: a file line is carried out only for a file inside
// the installation folder (no ".." in it, no folder on its way that leads out of the installation
// through a link), a key line only for a key at or under one of the product's own keys (the
// product key and the uninstall entry under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, the
// document class ".oxl" under HKEY_CLASSES_ROOT). Every other line is passed over and reported.

#include "RegistryTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace uninst {

struct TIdentity {
  std::string product = "Orvexia";
  std::string edition = "RX";
  std::string version = "6";

  // Orvexia\RX6
  std::string KeyPath() const { return product + "\\" + edition + version; }
  // OrvexiaRX6
  std::string DisplayName() const { return product + edition + version; }
  // "primeri" for the editions with examples, "" otherwise.
  std::string ExamplesShortcut() const { return edition.find("RX") != std::string::npos ? "primeri" : ""; }
  // \SOFTWARE\Orvexia\RX6
  std::string ProductKey() const { return "\\SOFTWARE\\" + KeyPath(); }
  // \SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OrvexiaRX6
  std::string UninstallEntry() const { return "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + DisplayName(); }
};

inline constexpr const char *kLogName = "uninstall.log";
// The self-removal's run-once name.
inline constexpr const char *kRunOnceName = "delete uninstall";

// One action of the log.
struct TLogAction {
  bool isKey = false;
  std::string file;   // a file line: the file
  reg::HKEY root = 0; // a key line: the root and the key (names joined by '\')
  std::string key;
  std::string line; // "N: text" of the log line, for the report
};

struct TLogPlan {
  std::vector<TLogAction> actions; // in the order they are carried out (the last line first)
  std::vector<std::string> refused; // the lines passed over because they reach outside, as "N: text"
};

// The actions of a log text (UTF-8). instDirs: the installation folder as the product key names
// it and as it resolves (absolute, without a trailing '/'); a file line must lie below one of them.
TLogPlan ParseUninstallLog(std::string_view text, const std::vector<std::string> &instDirs, const TIdentity &id);

// Whether a key (root and path) is at or under one of the product's own keys.
bool IsProductKey(reg::HKEY root, std::string_view key, const TIdentity &id);

// The installation folder the product key names ("InstDir" under HKEY_LOCAL_MACHINE, else
// HKEY_CURRENT_USER, read without changing anything); "" when neither names one.
std::string InstalledFolder(const TIdentity &id);

enum class TInstallState { Installed, NoRights, NotInstalled };
// Where the product key is: found with full access under HKEY_LOCAL_MACHINE, else under
// HKEY_CURRENT_USER (Installed, root set); found under either but not with full access
// (NoRights); found nowhere (NotInstalled). A store that cannot be read counts as not found.
TInstallState CheckInstallation(const TIdentity &id, reg::HKEY *root = nullptr);

// The outcome of a removal: the messages to show, in order, and whether the removal ran to its
// end (the window then closes).
struct TRemovalReport {
  std::vector<std::string> messages;
  bool finished = false;
};

// Removes the installation: reads the product key and the log (a log that cannot be read stops
// everything before the first change), then the menu entries and desktop link, the product's
// keys, the log's files and keys, the installation's empty folders, and writes the run-once entry
// that deletes uninstallerFile at the next log-on ("" writes none).
TRemovalReport RemoveInstallation(const TIdentity &id, const std::string &uninstallerFile);

// The uninstaller needs no session bus. When the environment names none
// (DBUS_SESSION_BUS_ADDRESS unset or empty), it is set to kNoSessionBus, an address no library
// can reach, so that nothing in the process (the window system's accessibility bridge above all)
// starts a bus daemon for it through X11, which would outlive the uninstaller. Called before the
// application object is made.
inline constexpr const char *kNoSessionBus = "disabled:";
void StayOffTheSessionBus();

// The Bulgarian messages.
std::string NotInstalledMessage(const TIdentity &id);
extern const char *const kNoRightsMessage;
extern const char *const kRemovalRightsMessage;
extern const char *const kRunningCopyMessage;

} // namespace uninst
