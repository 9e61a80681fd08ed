#pragma once
// The installation step of the run command: what an installer leaves behind so that the
// workbench finds its installation and the uninstaller can remove it.

#include <QString>
#include <QStringList>

// Records a staged installation folder: the product key with "InstDir" (InstallProductKey), the
// uninstall entry, the menu entries (workbench, examples folder, uninstaller) and the desktop link
// as desktop entry files, and the installation log "uninstall.log" in the folder, which lists the
// installed files (paths relative to the folder; files that are missing or lie outside are left
// out, and so is every other file of the folder), the workbench's own logs "oxlog.txt" and
// "WUPDATE.LOG" (the log of an update) and the keys written here. uninstaller: the
// uninstall program ("" for none: no uninstaller entries). Returns false (with a message on stderr)
// when the key or the log cannot be written.
bool StageInstallation(const QString &folder, const QString &uninstaller, const QStringList &installedFiles);

// The command-line form: orvexia --install <folder> [<uninstaller> [<installed file>...]].
int RunInstallStep(int argc, char **argv);
