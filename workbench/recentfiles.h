#pragma once
// TRecentFiles: the list of recently opened documents (at most 8, the most recent first), kept in
// the registry under HKEY_CURRENT_USER, one string value per entry ("1" .. "8"), and shown as the
// "Reopen" submenu of the active window's File menu. Only documents the program can open are
// listed (ox::IsReadableDocument): an export such as ".htm" or ".asc" is not.

#include <QStringList>

#include <functional>
#include <string>

class QMenu;

class TRecentFiles {
public:
  static constexpr int kMaxEntries = 8;

  // The registry key ("\software\Orvexia\" + edition code + "\MRU").
  std::string Key;

  // The entries, the most recent first ([] when the key cannot be read).
  QStringList Files() const;
  // Puts a document at the top (an entry of the same file moves there); the oldest beyond 8 go.
  // A file of a kind the program does not open is left out.
  void Add(const QString &path);
  void Remove(const QString &path);
  // Removes the entries whose files cannot be opened for reading, and those of a kind the
  // program does not open. False (with nothing removed) when the key can be neither opened nor
  // created.
  bool Prune(const std::function<bool(const QString &)> &canOpen);
  // Fills a submenu with the entries; a chosen one goes to open.
  void FillMenu(QMenu *menu, const std::function<void(const QString &)> &open) const;

private:
  bool Store(const QStringList &files) const;
};
