#pragma once
// The file-backed registry store behind TRegistry (Registry.h).
//
// Each root key lives in one UTF-8 text file in the store folder, named after the root
// ("HKEY_CURRENT_USER.txt", ...). The store folder is the environment variable
// ORVEXIA_REGISTRY_DIR when it is set and not empty, else "orvexia-registry" under the generic
// data folder (QStandardPaths::GenericDataLocation, ~/.local/share on Linux).
//
// File format (version 1), one record a line, lines ended by LF:
//
//   OrvexiaRegistry 1                 first line, exactly
//   K<TAB>SOFTWARE\Orvexia\RX6         a key: its path from the root, names joined by '\'
//   S<TAB>InstDir<TAB>/opt/orvexia     a string value of the key above: name, text
//   I<TAB>Count<TAB>-12                an integer (DWORD) value: name, signed 32-bit decimal
//   S<TAB><TAB>text                    the key's default value has the empty name
//
// Every key has its own K line (a parent before its children), so empty keys persist; value
// lines belong to the nearest K line above them. A K line with an empty path is the root itself.
// In names and texts of S and I lines, '\' is written "\\", TAB "\t", LF "\n" and CR "\r"; key
// names never hold control characters (TRegistry refuses such names). Empty lines are ignored.
// A file whose first line is not the header is damaged as a whole: it is renamed to
// "<root>.damaged-<yyyyMMdd-hhmmss>[-n].txt" beside it, reported (qWarning and
// TakeStoreReports()) and the root starts empty. A damaged line (an unknown record, a bad
// escape, a value before any key, an integer out of range, text that is not UTF-8, a key name
// that is empty or holds a control character) costs that line only, and the values under a
// damaged key line with it: the file is kept aside as above, the other lines stay and are
// written back at once.
//
// Every change is written to a temporary file beside the store file ("<root>.txt.tmp<process
// id>-<n>", locked until it is renamed, vcl/TempFiles.h) and renamed over it, under a lock file
// "<root>.txt.lock" held for the read-modify-write, so concurrent processes never lose each
// other's changes. A store file that is a link stays one: the file it leads to is written (a
// settings file kept in a synced folder), unless it is another user's link in a folder every
// user may write to (vcl/SafePath.h). The lock file is made new (O_EXCL, mode 0600) and held
// with a lock of the system (flock) that goes with its holder; it holds the holder's process id,
// program name and machine name, one a line, and is removed when the change is written. A lock
// that stays taken is waited for 30 s at most; a FIFO, a device or a link under the name of the
// lock file or of the store file is refused with a message, never waited on. A process re-reads
// a store file whenever its identity (inode, size, times) differs from the copy it holds.

#include "RegistryTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace reg {

enum class ValueType { String, Integer };

struct RegValue {
  std::string name;  // as first written
  ValueType type = ValueType::String;
  std::string text;  // String values
  int32_t number = 0; // Integer values
};

struct RegKey {
  std::string name; // as first written
  std::map<std::string, std::unique_ptr<RegKey>> subkeys; // by folded name
  std::vector<RegValue> values; // in order of creation; change only through the members below

  RegKey *FindSubkey(std::string_view name) const;
  RegKey &AddSubkey(std::string_view name);
  // Values are found through an index by folded name, so a key of many values is read and
  // written in linear time.
  RegValue *FindValue(std::string_view name);
  const RegValue *FindValue(std::string_view name) const;
  // The value of that name, appended (a string value, empty) when the key has none.
  RegValue &SetValue(std::string_view name);
  bool EraseValue(std::string_view name);

private:
  std::map<std::string, size_t> valueIndex_; // folded name -> position in values
};

// Whether a key name can be stored: not empty and without control characters (the names a
// path is split into, after their text was made valid UTF-8). The store's writer and reader and
// TRegistry all apply this one rule, so nothing is written that would not be read back.
bool ValidKeyName(std::string_view name);

// Case-insensitive key of a key or value name (Unicode case folding, as the Windows registry
// compares names).
std::string FoldName(std::string_view name);

// The text of a store file for a root tree, and the tree of a store file's text. ParseStoreText
// returns false and a message when the text is not a store file; otherwise true, with the
// damaged lines it passed over described in `damaged` ("line N: ...; ..."), empty when none.
std::string SerializeStoreText(const RegKey &root);
bool ParseStoreText(std::string_view text, RegKey &root, std::string &damaged);

// The store folder now in force (see above); not created here.
std::string StoreFolder();
// Path of the store file of a root in a folder ("" for an unknown root).
std::string StoreFilePath(const std::string &folder, HKEY root);

// Removes the lock file of a store file when no process holds it (its writer was killed while
// writing: the system's lock on the file went with it, whatever process now has the id written
// in it); a lock that a running process holds, also one on another machine sharing the folder,
// stays. Where the file system keeps no locks, the process id in the file decides. An empty lock
// file that nobody holds (its writer was killed before it wrote its id) is stale once it is 10 s
// old. Each store file a process uses is looked at once, before its first use, and again while a
// writer waits for the lock. Returns true when a stale lock was removed.
bool RemoveStaleStoreLock(const std::string &storeFilePath);

// Reports about damaged or unreadable store files since the last call, oldest first.
std::vector<std::string> TakeStoreReports();

// One root's store file and the tree read from it. All members are thread-safe.
class RootStore {
public:
  RootStore(std::string filePath, std::string rootName);

  // Calls f(const RegKey &root) with the tree brought up to date with the file and returns its
  // result. Raises ERegistryException when the file exists but cannot be read.
  template <class F> auto Read(F &&f) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh(false);
    return f(static_cast<const RegKey &>(tree_));
  }

  // Under the store's lock file: brings the tree up to date, calls change(RegKey &root), and
  // when it returns true writes the file (temporary file + rename). Returns change's result.
  // Raises ERegistryException when the lock cannot be taken within 30 s or the file cannot be
  // written; the tree is then read back from the file, so a failed change leaves no trace.
  template <class F> bool Modify(F &&change) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    LockHolder lock(*this);
    Refresh(true);
    bool changed = false;
    try {
      changed = change(tree_);
      if (changed) Save();
    } catch (...) {
      loaded_ = false;
      Refresh(true);
      throw;
    }
    return changed;
  }

  // True when this process may change the file (its folder, and the file when it exists, are
  // writable, or the folder does not exist yet; for a store file that is a link, the file it
  // leads to and that file's folder).
  bool Writable() const;
  // Why it may not: the message, "" when it may.
  std::string WhyReadOnly() const;

  const std::string &FilePath() const { return path_; }

private:
  struct Signature {
    bool exists = false;
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Signature &) const = default;
  };
  class LockHolder {
  public:
    explicit LockHolder(RootStore &store);
    ~LockHolder();
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
  };

  static Signature StatPath(const std::string &path);
  // The signature of a file from its status.
  static Signature SignatureOf(const struct stat &st);
  void Refresh(bool locked);
  // Renames a damaged file aside; the root then holds salvaged (the lines that could be read,
  // written back to the file) or nothing.
  void SetDamagedAside(const std::string &error, const Signature &seen, bool locked, RegKey *salvaged);
  void Save();

  std::string path_;
  std::string rootName_;
  std::recursive_mutex mutex_;
  RegKey tree_;
  Signature signature_;
  bool loaded_ = false;
};

// The store of a root in a folder, one object per file for the whole process.
RootStore &StoreFor(const std::string &folder, HKEY root);

} // namespace reg
