#pragma once
// System services the workbench and the uninstaller need of the desktop: the user's documents
// folder, showing an address or a file with the desktop's program for it, run-time loading of
// shared libraries, temporary files, the executable's folder, the shell folders of menu entries
// and desktop links, commands run once at the next log-on, and the marks by which the programs
// find each other's windows.

#include "SysUtils.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

// The user's documents folder (QStandardPaths::DocumentsLocation), created when missing, without
// a trailing '/'. Raises vcl::Exception "Could not find MyDocuments folder location." when the
// desktop names no such folder or it cannot be created.
std::string GetMyDocumentsDir();

// Shows an address ("http://...", "https://...", "file:...", "mailto:...") or a local file with
// the program the desktop has for it (QDesktopServices). A local file given with '\' separators
// that does not exist as written is tried with '/' instead. Returns false when there is no
// graphical session (no QGuiApplication) or the desktop refused; nothing is run through a shell.
bool OpenUrl(std::string_view target);

// Shows a local file (a help page) with the desktop's opener, xdg-open, and tells through failed,
// called later from the event loop, when the opener ends without success (no program for web
// pages, a broken association); an opener that keeps running while the page is shown counts as
// success. Without xdg-open on the PATH this is OpenUrl. Returns false, without calling failed,
// when nothing could be started (no graphical session, an empty path, OpenUrl refused).
bool OpenFileReported(std::string_view path, std::function<void()> failed);

// Folder of the running executable (QCoreApplication::applicationDirPath when an application
// object exists, else the folder of /proc/self/exe), without a trailing '/'.
std::string ExecutableDir();

// A helper program (or script) the product runs, by its file name. An installed program looks
// for it in its own folder (ExecutableDir), then in the installation's folder for helper
// programs, "<ExecutableDir>/../libexec/orvexia". A program that runs from inside the build tree
// it was built in (the tests, the development build) also takes buildPath, where that build put
// the helper; an installed program never looks into a build tree. Returns the first of these
// paths that is a file, else "" with tried listing every path looked at, for the message.
std::string FindHelperProgram(std::string_view name, std::string_view buildPath, std::vector<std::string> &tried);

// Creates a new empty file with a unique name in the system's temporary folder, the name starting
// with prefix, and returns its full path; the caller deletes it. Raises vcl::EInOutError when no
// file can be created.
std::string CreateTempFile(std::string_view prefix);

// The folder a shell-folder name stands for on this desktop, without a trailing '/', "" for a
// name it does not know or a folder the desktop does not name:
//   "Programs", "Common Programs"  the user's menu entries (XDG applications folder)
//   "Desktop", "Common Desktop"    the user's desktop (XDG desktop folder)
//   "Startup"                      the user's autostart folder (XDG config folder + "/autostart")
// The folders "for all users" are the user's own: programs are installed for one user here.
std::string ShellFolder(std::string_view name);

// The Exec line of a desktop entry that runs program with args, as the desktop-entry rules quote
// it (no shell reads it: every argument reaches the program as it is). "" when a text holds a
// control character, which an Exec line cannot carry.
std::string DesktopExecLine(const std::string &program, const std::vector<std::string> &args);

// Writes a desktop entry file (Type=Application, Name, Exec of program and args, Terminal=false,
// and the extra "key=value" lines) through a temporary file and a rename. False when the folder
// cannot be made, the file cannot be written or the Exec line cannot be formed.
bool WriteDesktopEntry(const std::string &file, const std::string &name, const std::string &program,
                       const std::vector<std::string> &args, const std::vector<std::string> &extraLines = {});

// The command to run once at the user's next log-on: an autostart entry "orvexia-<name>.desktop"
// (spaces of the name become '-') in the autostart folder. The entry is not removed by the desktop
// after it ran: a command meant to run once removes RunOnceEntryPath(name) itself.
std::string RunOnceEntryPath(std::string_view name);
bool SetRunOnce(std::string_view name, const std::string &program, const std::vector<std::string> &args);

// A top-level window other processes of the product can find, as window enumeration finds a
// window by its title and class on Windows: a lock file held while the object lives, in the
// folder WindowMarkFolder(installation). A process that ended leaves a stale lock, which the next
// enumeration removes.
//
// Marks are kept apart per user and per installation (its folder): a workbench of another
// installation, or of another user sharing the runtime folder, is not found.
class TWindowMark {
public:
  // installation: the installation folder the window belongs to (any spelling of it: it is
  // resolved to its canonical path; "" for none).
  TWindowMark(std::string_view className, std::string_view title, std::string_view installation);
  ~TWindowMark();
  TWindowMark(const TWindowMark &) = delete;
  TWindowMark &operator=(const TWindowMark &) = delete;
  // False when the mark could not be made (no runtime folder).
  bool Held() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TMarkedWindow {
  std::string className;
  std::string title;
};
// The marked windows of running processes (this one's included) of this user and installation.
std::vector<TMarkedWindow> EnumMarkedWindows(std::string_view installation);

// The folder of the marks of this user and installation: QStandardPaths::RuntimeLocation +
// "/orvexia-windows/u<user id>-<the first 16 hexadecimal digits of the SHA-256 of the
// installation's canonical path>"; "" when there is no runtime folder.
std::string WindowMarkFolder(std::string_view installation);

// A shared library loaded at run time, as LoadLibrary / GetProcAddress / FreeLibrary do on
// Windows. The library is unloaded by Free() or when the object is destroyed.
class TLibrary {
public:
  TLibrary();
  ~TLibrary();
  TLibrary(const TLibrary &) = delete;
  TLibrary &operator=(const TLibrary &) = delete;

  // Loads the library file (a path, or a name the dynamic loader searches). False on failure,
  // ErrorString() then says why. A library already loaded by this object is freed first.
  bool Load(const std::string &fileName);
  // Address of an exported symbol; nullptr when the library is not loaded or has no such symbol.
  void *GetProcAddress(const std::string &symbol);
  // Unloads the library; harmless when nothing is loaded.
  void Free();
  bool IsLoaded() const;
  std::string ErrorString() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace sys
