#include "installstep.h"

#include "Cp1251.h"
#include "Registry.h"
#include "Shell.h"
#include "TempFiles.h"
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char *const kDisplayName = "OrvexiaRX6";

// A file of the installation: a relative path without "..", naming a regular file in the folder.
bool InstalledFile(const QDir &root, const QString &relative, QString &absolute) {
  if (relative.isEmpty() || QDir::isAbsolutePath(relative)) return false;
  for (const QString &part : relative.split('/'))
    if (part == QLatin1String("..")) return false;
  absolute = QDir::cleanPath(root.absoluteFilePath(relative));
  const QFileInfo info(absolute);
  return info.isFile() && !info.isSymLink();
}

bool WriteUninstallEntry(const QString &folder, const QString &uninstaller) {
  reg::TRegistry registry(reg::KEY_ALL_ACCESS);
  registry.SetRootKey(reg::HKEY_CURRENT_USER);
  if (!registry.OpenKey(std::string("\\") + kUninstallKey + "\\" + kDisplayName, true)) return false;
  registry.WriteString("DisplayName", "Orvexia 6");
  registry.WriteString("InstallLocation", folder.toStdString());
  if (!uninstaller.isEmpty()) registry.WriteString("UninstallString", uninstaller.toStdString());
  registry.CloseKey();
  return true;
}

// Menu entries in <programs>/Orvexia/RX6 and the desktop link (when the user has a desktop folder).
void WriteShortcuts(const QString &folder, const QString &uninstaller) {
  const std::string workbench = QCoreApplication::applicationFilePath().toStdString();
  const std::string programs = sys::ShellFolder("Programs");
  if (!programs.empty()) {
    const std::string menu = programs + "/Orvexia/RX6/";
    sys::WriteDesktopEntry(menu + "Orvexia.desktop", "Orvexia 6", workbench, {}, {"Categories=Science;Math;"});
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
      sys::WriteDesktopEntry(menu + "primeri.desktop", "Orvexia 6 - примери", opener.toStdString(),
                             {QDir(folder).absoluteFilePath(QStringLiteral("primeri")).toStdString()});
    if (!uninstaller.isEmpty())
      sys::WriteDesktopEntry(menu + "uninstall.desktop", "Orvexia 6 - деинсталиране", uninstaller.toStdString(), {});
  }
  const std::string desktop = sys::ShellFolder("Desktop");
  if (!desktop.empty() && QFileInfo(QString::fromStdString(desktop)).isDir())
    sys::WriteDesktopEntry(desktop + "/" + kDisplayName + ".desktop", "Orvexia 6", workbench, {});
}

bool WriteLog(const QString &folder, const QStringList &installedFiles) {
  const QDir root(folder);
  const QString logPath = root.absoluteFilePath(QStringLiteral("uninstall.log"));
  // The uninstaller works from the last line to the first: keys first, the log itself last.
  std::string text = logPath.toStdString() + "\r\n";
  // The workbench's own logs, written into the folder as it runs: its log and the log of an
  // update that ran.
  for (const char *log : {"oxlog.txt", "WUPDATE.LOG"}) text += root.absoluteFilePath(QLatin1String(log)).toStdString() + "\r\n";
  for (const QString &relative : installedFiles) {
    QString absolute;
    if (InstalledFile(root, relative, absolute) && absolute != logPath) text += absolute.toStdString() + "\r\n";
  }
  text += "Reg:OK:HKEY_CURRENT_USER\\SOFTWARE\\Orvexia<>SOFTWARE\\Orvexia\\RX6<>\r\n";
  text += std::string("Reg:OK:HKEY_CURRENT_USER\\") + kUninstallKey + "<>" + kUninstallKey + "\\" + kDisplayName + "<>\r\n";
  const std::string bytes = vcl::TextFileBytes(text);
  std::string reason;
  return vcl::ReplaceFile(logPath.toStdString(), bytes, false, reason);
}

} // namespace

bool StageInstallation(const QString &folder, const QString &uninstaller, const QStringList &installedFiles) {
  if (!InstallProductKey(folder)) return false;
  const QString absolute = QDir(folder).absolutePath();
  try {
    if (!WriteUninstallEntry(absolute, uninstaller)) {
      std::fprintf(stderr, "orvexia: the uninstall entry cannot be written\n");
      return false;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "orvexia: %s\n", e.what());
    return false;
  }
  WriteShortcuts(absolute, uninstaller);
  if (!WriteLog(absolute, installedFiles)) {
    std::fprintf(stderr, "orvexia: the installation log cannot be written in %s\n", absolute.toLocal8Bit().constData());
    return false;
  }
  return true;
}

int RunInstallStep(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const QString folder = args.value(2);
  const QString uninstaller = args.size() > 3 ? QFileInfo(args[3]).absoluteFilePath() : QString();
  return StageInstallation(folder, uninstaller, args.mid(4)) ? 0 : 1;
}
