#pragma once
// System services the workbench and the uninstaller need of the desktop: the user's documents
// folder, showing an address or a file with the desktop's program for it, run-time loading of
// shared libraries, temporary files and the executable's folder.

#include "SysUtils.h"

#include <memory>
#include <string>
#include <string_view>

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

// Folder of the running executable (QCoreApplication::applicationDirPath when an application
// object exists, else the folder of /proc/self/exe), without a trailing '/'.
std::string ExecutableDir();

// Creates a new empty file with a unique name in the system's temporary folder, the name starting
// with prefix, and returns its full path; the caller deletes it. Raises vcl::EInOutError when no
// file can be created.
std::string CreateTempFile(std::string_view prefix);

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
