#include "UninstallCore.h"

#include "Cp1251.h"
#include "Registry.h"
#include "RegistryStore.h"
#include "Shell.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace uninst {

const char *const kNoRightsMessage = "Необходимо е да имате Администраторски права зада деинсталирате Orvexia";
const char *const kRemovalRightsMessage = "Програмата може да се инсталира от потребител с Администраторски права";
const char *const kRunningCopyMessage =
    "Вече има активно копие на Orvex или деинсталационната програма. Моля, затворете ги и опитайте отново.";

std::string NotInstalledMessage(const TIdentity &id) { return id.DisplayName() + " не е инсталиран на този компютър"; }

namespace {

// A log larger than this is no installation log.
constexpr qint64 kMaxLogBytes = 16 * 1024 * 1024;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::vector<std::string> SplitKey(std::string_view key) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find('\\', start);
    if (end == std::string_view::npos) end = key.size();
    if (end > start) names.emplace_back(key.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

bool IsUnder(const std::string &path, const std::string &folder) {
  return folder.size() > 1 && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

bool HasParentStep(const std::vector<std::string> &names) {
  for (const std::string &n : names)
    if (n == "..") return true;
  return false;
}

// Whether a file line may be carried out: an absolute path without "..", below an installation
// folder; clean receives the path without repeated or trailing '/' and "." steps.
bool FileLineAllowed(const std::string &path, const std::vector<std::string> &instDirs, std::string &clean) {
  if (path.empty() || path[0] != '/') return false;
  for (const QString &part : Q(path).split('/'))
    if (part == QLatin1String("..")) return false;
  clean = QDir::cleanPath(Q(path)).toStdString();
  for (const std::string &dir : instDirs)
    if (IsUnder(clean, dir)) return true;
  return false;
}

// The canonical folder of a path's parent, "" when it does not resolve.
std::string CanonicalParent(const std::string &path) {
  return QFileInfo(QFileInfo(Q(path)).absolutePath()).canonicalFilePath().toStdString();
}

// Deletes a file of the installation: only when the folder it is in resolves inside the
// installation folder (no link on the way leads out) and it is not a folder; a link is deleted
// itself, never what it points to. False when the path leads out; a failed deletion is passed over.
bool DeleteInstalledFile(const std::string &path, const std::string &canonicalInstDir) {
  const std::string parent = CanonicalParent(path);
  if (parent.empty()) return true; // nothing there to delete
  if (parent != canonicalInstDir && !IsUnder(parent, canonicalInstDir)) return false;
  const std::string target = parent + "/" + QFileInfo(Q(path)).fileName().toStdString();
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(target.c_str());
  return true;
}

bool RemoveEmptyFolder(const QString &path) { return !path.isEmpty() && QDir().rmdir(path); }

// GetSubDirs: the names of the plain sub-folders of a folder (no links to folders, no hidden ones).
QStringList GetSubDirs(const QString &folder) {
  return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

std::string ReadError(const QString &path, const QString &why) {
  return "Cannot open file \"" + path.toStdString() + "\". " + why.toStdString();
}

// Reads the log; false with the file system's error.
bool ReadLogText(const QString &path, std::string &text, std::string &error) {
  QFile file(path);
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    error = ReadError(path, QStringLiteral("Not a file."));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    error = ReadError(path, file.errorString());
    return false;
  }
  if (file.size() > kMaxLogBytes) {
    error = ReadError(path, QStringLiteral("File too large."));
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    error = ReadError(path, file.errorString());
    return false;
  }
  text = vcl::FileBytesToUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  return true;
}

// Whether a folder may be the installation folder whose contents are removed: an existing
// absolute folder, not the file system's root and neither the user's home folder nor a folder
// that holds it.
bool SafeInstallationFolder(const std::string &canonical) {
  if (canonical.empty() || canonical == "/") return false;
  const std::string home = QFileInfo(QDir::homePath()).canonicalFilePath().toStdString();
  if (!home.empty() && (home == canonical || IsUnder(home, canonical))) return false;
  return QFileInfo(Q(canonical)).isDir();
}

// The roots that may hold the product key, in the order they are taken: HKEY_LOCAL_MACHINE, then
// HKEY_CURRENT_USER, except that a root whose key records the installation ("InstDir") comes
// first. (Earlier versions of the workbench left a product key of the machine that held only the
// state of the web update; it records no installation and must not hide the user's.)
std::vector<reg::HKEY> ProductKeyRoots(const TIdentity &id) {
  std::vector<reg::HKEY> roots{reg::HKEY_LOCAL_MACHINE, reg::HKEY_CURRENT_USER};
  for (size_t i = 0; i < roots.size(); ++i) {
    try {
      reg::TRegistry reader(reg::KEY_READ);
      reader.SetRootKey(roots[i]);
      if (reader.OpenKeyReadOnly(id.ProductKey()) && reader.ValueExists("InstDir")) {
        std::rotate(roots.begin(), roots.begin() + static_cast<std::ptrdiff_t>(i), roots.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
    } catch (const std::exception &) {
      // A store that cannot be read records nothing.
    }
  }
  return roots;
}

// Opens the product key with full access, under the roots in the order ProductKeyRoots gives.
bool OpenProductKey(reg::TRegistry &registry, const TIdentity &id) {
  for (reg::HKEY root : ProductKeyRoots(id)) {
    registry.SetRootKey(root);
    if (registry.OpenKey(id.ProductKey(), false)) return true;
  }
  return false;
}

// The menu entries and the desktop link of the installation (desktop entry files).
void RemoveShortcuts(const TIdentity &id) {
  const std::string keyFolder = "/" + id.product + "/" + id.edition + id.version;
  auto removeMenuFolder = [&](const std::string &programs, const std::vector<std::string> &names) {
    if (programs.empty()) return; // no path is built from an empty folder name
    const QString g = Q(programs + keyFolder);
    for (const std::string &name : names)
      if (!name.empty()) QFile::remove(g + '/' + Q(name) + QStringLiteral(".desktop"));
    RemoveEmptyFolder(g);
    RemoveEmptyFolder(QFileInfo(g).absolutePath()); // the product's folder above it
  };
  removeMenuFolder(sys::ShellFolder("Common Programs"), {id.product, id.ExamplesShortcut(), "uninstall"});
  const std::string desktop = sys::ShellFolder("Common Desktop");
  if (!desktop.empty()) QFile::remove(Q(desktop + "/" + id.DisplayName() + ".desktop"));
  removeMenuFolder(sys::ShellFolder("Programs"), {"uninstall"});
}

} // namespace

bool IsProductKey(reg::HKEY root, std::string_view key, const TIdentity &id) {
  const std::vector<std::string> names = SplitKey(key);
  if (names.empty() || HasParentStep(names)) return false;
  std::vector<std::vector<std::string>> own;
  if (root == reg::HKEY_CURRENT_USER || root == reg::HKEY_LOCAL_MACHINE) {
    own.push_back(SplitKey(id.ProductKey()));
    own.push_back(SplitKey(id.UninstallEntry()));
  } else if (root == reg::HKEY_CLASSES_ROOT) {
    own.push_back({".oxl"});
  }
  for (const auto &prefix : own) {
    if (names.size() < prefix.size()) continue;
    bool match = true;
    for (size_t i = 0; i < prefix.size() && match; ++i) match = reg::FoldName(names[i]) == reg::FoldName(prefix[i]);
    if (match) return true;
  }
  return false;
}

TLogPlan ParseUninstallLog(std::string_view text, const std::vector<std::string> &instDirs, const TIdentity &id) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  TLogPlan plan;
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string line = vcl::Trim(lines[i]);
    if (line.empty()) continue;
    const std::string source = std::to_string(i + 1) + ": " + line;
    auto refuse = [&] { plan.refused.push_back(source); };
    if (line.rfind("Reg:OK:", 0) == 0) {
      const std::string rest = vcl::Trim(std::string_view(line).substr(7));
      const size_t slash = rest.find('\\');
      const reg::HKEY root = slash == std::string::npos ? 0 : reg::RootKeyByName(rest.substr(0, slash));
      const size_t first = rest.find("<>");
      const size_t second = first == std::string::npos ? std::string::npos : rest.find("<>", first + 2);
      if (second == std::string::npos) continue; // no key named: nothing to delete
      const std::string key = rest.substr(first + 2, second - first - 2);
      if (key.empty()) continue;
      if (root == 0 || !IsProductKey(root, key, id)) {
        refuse();
        continue;
      }
      TLogAction action;
      action.isKey = true;
      action.root = root;
      action.key = key;
      action.line = source;
      plan.actions.push_back(std::move(action));
    } else if (line.find("Reg:") != std::string::npos) {
      continue; // the installer's notes
    } else if (std::string clean; FileLineAllowed(line, instDirs, clean)) {
      TLogAction action;
      action.file = clean;
      action.line = source;
      plan.actions.push_back(std::move(action));
    } else {
      refuse();
    }
  }
  return plan;
}

void StayOffTheSessionBus() {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBus, 1);
}

std::string InstalledFolder(const TIdentity &id) {
  for (reg::HKEY r : {reg::HKEY_LOCAL_MACHINE, reg::HKEY_CURRENT_USER}) {
    try {
      reg::TRegistry reader(reg::KEY_READ);
      reader.SetRootKey(r);
      if (reader.OpenKeyReadOnly(id.ProductKey()) && reader.ValueExists("InstDir")) return reader.ReadString("InstDir");
    } catch (const std::exception &) {
      // A store that cannot be read names no folder.
    }
  }
  return {};
}

TInstallState CheckInstallation(const TIdentity &id, reg::HKEY *root) {
  bool found = false;
  for (reg::HKEY r : ProductKeyRoots(id)) {
    try {
      reg::TRegistry reader(reg::KEY_READ);
      reader.SetRootKey(r);
      if (!reader.KeyExists(id.ProductKey())) continue;
      found = true;
      reg::TRegistry full(reg::KEY_ALL_ACCESS);
      full.SetRootKey(r);
      if (full.OpenKey(id.ProductKey(), false)) {
        if (root) *root = r;
        return TInstallState::Installed;
      }
    } catch (const std::exception &) {
      // A store that cannot be read holds no installation for us.
    }
  }
  return found ? TInstallState::NoRights : TInstallState::NotInstalled;
}

TRemovalReport RemoveInstallation(const TIdentity &id, const std::string &uninstallerFile) {
  TRemovalReport report;
  reg::TRegistry registry(reg::KEY_ALL_ACCESS);
  // 1. The product key and the installation folder; nothing changes before the log is read.
  std::string instDir;
  try {
    if (!OpenProductKey(registry, id)) {
      report.messages.emplace_back(kRemovalRightsMessage);
      return report;
    }
    instDir = registry.ReadString("InstDir");
  } catch (const std::exception &) {
    report.messages.emplace_back(kRemovalRightsMessage);
    return report;
  }
  const reg::HKEY root = registry.RootKey();
  const QString cleanDir = instDir.empty() ? QString() : QDir::cleanPath(Q(instDir));
  const std::string canonical = cleanDir.isEmpty() ? std::string() : QFileInfo(cleanDir).canonicalFilePath().toStdString();
  const QString logPath = QDir(cleanDir).filePath(QLatin1String(kLogName));
  if (cleanDir.isEmpty() || !cleanDir.startsWith('/') || !SafeInstallationFolder(canonical)) {
    report.messages.push_back(ReadError(logPath, QStringLiteral("No such installation folder.")));
    return report;
  }
  std::string logText, error;
  if (!ReadLogText(logPath, logText, error)) {
    report.messages.push_back(error);
    return report;
  }
  std::vector<std::string> dirs{cleanDir.toStdString()};
  if (canonical != dirs[0]) dirs.push_back(canonical);
  TLogPlan plan = ParseUninstallLog(logText, dirs, id);

  try {
    registry.DeleteValue("ORVEXRELEASE");
  } catch (const std::exception &) {
  }
  registry.CloseKey();

  // 2. Menu entries and the desktop link.
  RemoveShortcuts(id);

  // 3. The product's keys.
  try {
    registry.SetRootKey(root);
    registry.DeleteKey(id.ProductKey());
    registry.DeleteKey(id.UninstallEntry());
    registry.SetRootKey(reg::HKEY_CLASSES_ROOT);
    registry.DeleteKey("\\.oxl");
  } catch (const std::exception &) {
  }

  // 4. The log's files and keys, the last line first.
  for (const TLogAction &action : plan.actions) {
    if (action.isKey) {
      try {
        registry.SetRootKey(action.root);
        registry.DeleteKey("\\" + action.key);
      } catch (const std::exception &) {
      }
    } else if (!DeleteInstalledFile(action.file, canonical)) {
      plan.refused.push_back(action.line);
    }
  }

  // 5. Out of the installation folder, so that it is not in use.
  QDir::setCurrent(QStringLiteral("/"));

  // 6. The installation's folders, two levels deep, when empty.
  const QString f = Q(canonical);
  bool ok = true;
  for (const QString &s : GetSubDirs(f)) {
    const QString sub = f + '/' + s;
    for (const QString &t : GetSubDirs(sub)) RemoveEmptyFolder(sub + '/' + t);
    ok = RemoveEmptyFolder(sub) && ok;
  }
  ok = RemoveEmptyFolder(f) && ok;
  if (!ok) report.messages.push_back(cleanDir.toStdString() + " съдържа файлове, които не могат да бъдат изтрити автоматично.");
  if (!plan.refused.empty()) {
    std::string text = "Следните редове на " + std::string(kLogName) +
                       " не са изпълнени, защото сочат извън инсталацията:";
    const size_t shown = std::min<size_t>(plan.refused.size(), 20);
    for (size_t i = 0; i < shown; ++i) text += "\n" + plan.refused[i];
    if (shown < plan.refused.size()) text += "\n...";
    report.messages.push_back(text);
  }

  // 7. The uninstaller's own file goes at the next log-on.
  if (!uninstallerFile.empty()) {
    const std::string entry = sys::RunOnceEntryPath(kRunOnceName);
    const QString rm = QStandardPaths::findExecutable(QStringLiteral("rm"));
    if (!entry.empty() && !rm.isEmpty())
      sys::SetRunOnce(kRunOnceName, rm.toStdString(), {"-f", "--", uninstallerFile, entry});
  }

  // 8. The product's folder above the installation folder, when the installation folder is the
  // edition's own (…/Orvexia/RX6) and the product's folder is empty.
  const QFileInfo folderInfo(cleanDir);
  if (folderInfo.fileName().startsWith(Q(id.edition))) RemoveEmptyFolder(folderInfo.absolutePath());

  report.messages.push_back(id.DisplayName() + " е деинсталиран!");
  report.finished = true;
  return report;
}

} // namespace uninst
