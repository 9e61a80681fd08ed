/*
 * Keeps a list of document paths as numbered registry values and offers it as menu actions. No
 * copy is held in memory: each change reads the list through Files, edits it and hands it whole to
 * Store, which numbers it again from 1. Key must be set before the first call.
 */
#include "recentfiles.h"

#include "Registry.h"
#include "datadocs.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

QStringList TRecentFiles::Files() const {
  QStringList files;
  try {
    reg::TRegistry r(reg::KEY_READ);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    if (!r.OpenKeyReadOnly(Key)) return files;
    for (int i = 1; i <= kMaxEntries; ++i) {
      const std::string name = std::to_string(i);
      // A missing number is a gap, not the end of the list: values "1" and "3" give two entries in
      // that order.
      if (!r.ValueExists(name)) continue;
      const QString path = QString::fromStdString(r.ReadString(name));
      if (!path.isEmpty()) files << path;
    }
  } catch (const std::exception &) {
    // An unreadable store gives an empty list.
  }
  return files;
}

bool TRecentFiles::Store(const QStringList &files) const {
  try {
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    if (!r.OpenKey(Key, true)) return false;
    // Old values go first, or a list shrinking from five entries to three would keep its former
    // "4" and "5".
    for (const std::string &name : r.GetValueNames()) r.DeleteValue(name);
    for (int i = 0; i < files.size() && i < kMaxEntries; ++i) r.WriteString(std::to_string(i + 1), files[i].toStdString());
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

namespace {
bool Listable(const QString &path) { return ox::IsReadableDocument(path.toStdString()); }
} // namespace

void TRecentFiles::Add(const QString &path) {
  if (path.isEmpty() || !Listable(path)) return;
  QStringList files = Files();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kMaxEntries) files.removeLast();
  Store(files);
}

void TRecentFiles::Remove(const QString &path) {
  QStringList files = Files();
  if (files.removeAll(path) > 0) Store(files);
}

bool TRecentFiles::Prune(const std::function<bool(const QString &)> &canOpen) {
  try {
    // Files returns an empty list for an unreadable key too, so the key is opened here first to
    // tell failure from a list with no entries.
    reg::TRegistry r(reg::KEY_ALL_ACCESS);
    r.SetRootKey(reg::HKEY_CURRENT_USER);
    if (!r.OpenKey(Key, true)) return false;
  } catch (const std::exception &) {
    return false;
  }
  const QStringList files = Files();
  QStringList kept;
  for (const QString &f : files)
    if (Listable(f) && canOpen(f)) kept << f;
  if (kept.size() != files.size()) Store(kept);
  return true;
}

void TRecentFiles::FillMenu(QMenu *menu, const std::function<void(const QString &)> &open) const {
  if (!menu) return;
  menu->clear();
  for (const QString &f : Files()) {
    QAction *a = menu->addAction(f);
    // The path and the callback are captured by value, since the action is triggered after this
    // loop has ended.
    QObject::connect(a, &QAction::triggered, menu, [open, f] { open(f); });
  }
  menu->setEnabled(!menu->actions().isEmpty());
  if (menu->menuAction()) menu->menuAction()->setEnabled(!menu->actions().isEmpty());
}
