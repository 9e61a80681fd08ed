/*
 * Gives keyed access to the store: a cursor (root, open key's path, write flag) on which the value
 * methods act. The open key is held as names and not as a pointer, so value reads, writes and
 * deletions fetch the root's store again and walk down from its top inside a Read or Modify
 * callback; a key deleted meanwhile is then found missing instead of dangling. OpenKey has to
 * succeed before values can be reached, and SetRootKey drops the open key. Key paths go through
 * ResolvePath first, which turns the caller's text into checked names.
 */
#include "Registry.h"

#include "RegistryStore.h"

#include <QString>

#include <algorithm>

namespace reg {

namespace {

struct RootName {
  HKEY key;
  const char *name;
};
constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},   {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// Texts reach the store file as UTF-8: a malformed byte sequence becomes U+FFFD.
std::string CleanUtf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// An empty list yields the root itself, which is how the root can be opened like another key. The
// pointer leads into the store's tree, so it is used only inside the callback that received the
// root.
const RegKey *Walk(const RegKey &root, const std::vector<std::string> &names) {
  const RegKey *k = &root;
  for (const std::string &n : names) {
    k = k->FindSubkey(n);
    if (!k) return nullptr;
  }
  return k;
}

// Casting const away is allowed here because the caller's root was not const to begin with.
RegKey *Walk(RegKey &root, const std::vector<std::string> &names) {
  return const_cast<RegKey *>(Walk(static_cast<const RegKey &>(root), names));
}

// Testing s for emptiness works as the separator rule because ResolvePath lets no empty name
// through: {"Software", "App"} gives Software\App.
std::string JoinPath(const std::vector<std::string> &names) {
  std::string s;
  for (const std::string &n : names) {
    if (!s.empty()) s += '\\';
    s += n;
  }
  return s;
}

} // namespace

// The empty result doubles as the test for an unknown root, made by the methods below before they
// ask for a store.
std::string RootKeyName(HKEY root) {
  for (const RootName &r : kRoots)
    if (r.key == root) return r.name;
  return "";
}

// The comparison is exact, so unlike key names a root name in another case gives 0.
HKEY RootKeyByName(std::string_view name) {
  for (const RootName &r : kRoots)
    if (name == r.name) return r.key;
  return 0;
}

TRegistry::TRegistry(unsigned access) : folder_(StoreFolder()), access_(access) {}

void TRegistry::SetRootKey(HKEY root) {
  // The names in path_ belong to the old root and would point at unrelated keys under the new one.
  CloseKey();
  root_ = root;
}

std::string TRegistry::CurrentPath() const { return open_ ? JoinPath(path_) : std::string(); }

std::string TRegistry::StoreFile() const { return StoreFilePath(folder_, root_); }

void TRegistry::CloseKey() {
  open_ = false;
  openWritable_ = false;
  notOpen_.clear();
  path_.clear();
}

// With Software open, "App\Main" gives {Software, App, Main} and "\App" gives {App}; an empty key
// gives the open key itself. After a false return, names may hold the part before the bad name.
bool TRegistry::ResolvePath(std::string_view key, std::vector<std::string> &names) const {
  const bool fromRoot = (!key.empty() && key.front() == '\\') || !open_;
  names = fromRoot ? std::vector<std::string>() : path_;
  size_t start = 0;
  // start may equal the size, as after the final separator of "A\": the last piece is then empty
  // and is passed over. For "A" start becomes 2, past the size of 1, and the loop ends.
  while (start <= key.size()) {
    size_t sep = key.find('\\', start);
    if (sep == std::string_view::npos) sep = key.size();
    std::string_view raw = key.substr(start, sep - start);
    start = sep + 1;
    if (raw.empty()) continue;
    // The name is checked as it will be stored: cleaning drops a leading byte-order mark, so a
    // name made only of U+FEFF would become an empty name.
    std::string name = CleanUtf8(raw);
    if (!ValidKeyName(name)) return false;
    names.push_back(std::move(name));
  }
  return true;
}

bool TRegistry::MayWrite() const {
  // The root is tested before StoreFor, so that no store is set up for a root that has no file.
  return (access_ & KEY_WRITE) != 0 && RootKeyName(root_) != "" && StoreFor(folder_, root_).Writable();
}

// A false return leaves a previously open key open, with its path and write flag unchanged.
bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  if (RootKeyName(root_).empty()) return false;
  std::vector<std::string> names;
  if (!ResolvePath(key, names)) return false;
  const bool wantWrite = (access_ & KEY_WRITE) != 0;
  if (wantWrite && !MayWrite()) {
    // Kept for WriteValue, which adds it to its message when no key is open. The file is examined
    // a second time here and may have become writable since, hence the fallback text.
    notOpen_ = StoreFor(folder_, root_).WhyReadOnly();
    if (notOpen_.empty()) notOpen_ = "the key cannot be opened for writing";
    return false;
  }
  RootStore &store = StoreFor(folder_, root_);
  bool exists = store.Read([&](const RegKey &root) { return Walk(root, names) != nullptr; });
  if (!exists) {
    // Without the write right a missing key is not made, even when canCreate is set.
    if (!canCreate || !wantWrite) return false;
    store.Modify([&](RegKey &root) {
      RegKey *k = &root;
      // AddSubkey hands back a key that is already there, so a key made by another process since
      // the check does no harm.
      for (const std::string &n : names) k = &k->AddSubkey(n);
      return true;
    });
  }
  // Keep the names as first written.
  std::vector<std::string> stored = store.Read([&](const RegKey &root) {
    std::vector<std::string> out;
    const RegKey *k = &root;
    for (const std::string &n : names) {
      // Once a name is not found, k stays null and the remaining names keep the caller's spelling.
      k = k ? k->FindSubkey(n) : nullptr;
      out.push_back(k ? k->name : n);
    }
    return out;
  });
  path_ = std::move(stored);
  open_ = true;
  // Fixed at opening: a later SetAccess does not change what the open key allows.
  openWritable_ = wantWrite;
  notOpen_.clear();
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  // Stays in force after the call, even a failed one, so later OpenKey calls are read-only too
  // until SetAccess.
  access_ = KEY_READ;
  return OpenKey(key, false);
}

bool TRegistry::CreateKey(std::string_view key) {
  std::vector<std::string> names;
  if (RootKeyName(root_).empty() || !ResolvePath(key, names) || !MayWrite())
    throw ERegistryException("Failed to create key " + std::string(key));
  RootStore &store = StoreFor(folder_, root_);
  // A key that exists needs no change to the store, though write access has been required by then.
  if (store.Read([&](const RegKey &root) { return Walk(root, names) != nullptr; })) return true;
  try {
    store.Modify([&](RegKey &root) {
      RegKey *k = &root;
      for (const std::string &n : names) k = &k->AddSubkey(n);
      return true;
    });
  } catch (const ERegistryException &e) {
    throw ERegistryException("Failed to create key " + std::string(key) + " (" + e.Message() + ")");
  }
  return true;
}

bool TRegistry::DeleteKey(std::string_view key) {
  std::vector<std::string> names;
  // Empty names mean the root, which has no parent to be erased from. An empty key while a sub-key
  // is open means that open key.
  if (RootKeyName(root_).empty() || !ResolvePath(key, names) || names.empty() || !MayWrite()) return false;
  const std::string last = names.back();
  names.pop_back();
  return StoreFor(folder_, root_).Modify([&](RegKey &root) {
    RegKey *parent = Walk(root, names);
    // Sub-keys are filed under their folded names, so the last name is folded before erasing; the
    // sub-tree goes with its entry.
    return parent && parent->subkeys.erase(FoldName(last)) > 0;
  });
}

bool TRegistry::KeyExists(std::string_view key) {
  std::vector<std::string> names;
  if (RootKeyName(root_).empty() || !ResolvePath(key, names)) return false;
  return StoreFor(folder_, root_).Read([&](const RegKey &root) { return Walk(root, names) != nullptr; });
}

bool TRegistry::ValueExists(std::string_view name) {
  if (!open_) return false;
  return StoreFor(folder_, root_).Read([&](const RegKey &root) {
    const RegKey *k = Walk(root, path_);
    return k && k->FindValue(name) != nullptr;
  });
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (!open_ || !openWritable_) return false;
  return StoreFor(folder_, root_).Modify([&](RegKey &root) {
    RegKey *k = Walk(root, path_);
    if (!k) return false;
    return k->EraseValue(name);
  });
}

std::string TRegistry::ReadString(std::string_view name) {
  if (!open_) return "";
  return StoreFor(folder_, root_).Read([&](const RegKey &root) {
    const RegKey *k = Walk(root, path_);
    const RegValue *v = k ? k->FindValue(name) : nullptr;
    // A missing value and a stored empty string look alike to the caller; ValueExists tells them
    // apart.
    if (!v) return std::string();
    if (v->type != ValueType::String)
      throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
    return v->text;
  });
}

int TRegistry::ReadInteger(std::string_view name) {
  const std::string quoted = "'" + std::string(name) + "'";
  if (!open_) throw ERegistryException("Failed to get data for " + quoted);
  return StoreFor(folder_, root_).Read([&](const RegKey &root) {
    const RegKey *k = Walk(root, path_);
    const RegValue *v = k ? k->FindValue(name) : nullptr;
    // Unlike ReadString, a missing value raises, since no integer could stand for "not there".
    if (!v) throw ERegistryException("Failed to get data for " + quoted);
    if (v->type != ValueType::Integer) throw ERegistryException("Invalid data type for " + quoted);
    return static_cast<int>(v->number);
  });
}

namespace {

// notOpen: why no key is open ("" when one is, or when no key was asked for).
template <class Set>
void WriteValue(const std::string &folder, HKEY rootKey, bool open, bool writable, const std::string &notOpen,
                const std::vector<std::string> &path, std::string_view rawName, Set set) {
  const std::string name = CleanUtf8(rawName);
  const std::string failed = "Failed to set data for '" + name + "'";
  if (!open) throw ERegistryException(failed + " (no key is open" + (notOpen.empty() ? "" : ": " + notOpen) + ")");
  if (!writable) throw ERegistryException(failed + " (the key is open for reading only)");
  // A name that cleaning empties (only U+FEFF) is not the default value.
  if (name.empty() && !rawName.empty()) throw ERegistryException(failed + " (the name holds no character)");
  // Stays false when the callback finds the key gone, which sets a deleted key apart from a store
  // that failed with an exception.
  bool written = false;
  try {
    written = StoreFor(folder, rootKey).Modify([&](RegKey &root) {
      RegKey *k = Walk(root, path);
      if (!k) return false;
      set(k->SetValue(name));
      return true;
    });
  } catch (const ERegistryException &e) {
    throw ERegistryException(failed + " (" + e.Message() + ")");
  }
  if (!written) throw ERegistryException(failed + " (the key has been deleted)");
}

} // namespace

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  // SetValue may return an existing value of the other type, so type, text and number are all set
  // and nothing of the old value remains.
  WriteValue(folder_, root_, open_, openWritable_, notOpen_, path_, name, [&](RegValue &v) {
    v.type = ValueType::String;
    v.text = CleanUtf8(value);
    v.number = 0;
  });
}

void TRegistry::WriteInteger(std::string_view name, int value) {
  WriteValue(folder_, root_, open_, openWritable_, notOpen_, path_, name, [&](RegValue &v) {
    v.type = ValueType::Integer;
    v.text.clear();
    v.number = value;
  });
}

std::vector<std::string> TRegistry::GetKeyNames() {
  if (!open_) return {};
  return StoreFor(folder_, root_).Read([&](const RegKey &root) {
    std::vector<std::string> out;
    // A key deleted since it was opened gives an empty list, not an error.
    if (const RegKey *k = Walk(root, path_))
      for (const auto &[folded, sub] : k->subkeys) out.push_back(sub->name);
    return out;
  });
}

std::vector<std::string> TRegistry::GetValueNames() {
  if (!open_) return {};
  return StoreFor(folder_, root_).Read([&](const RegKey &root) {
    std::vector<std::string> out;
    // Overwriting a value keeps its place in this order; deleting and writing it again moves it to
    // the end.
    if (const RegKey *k = Walk(root, path_))
      for (const RegValue &v : k->values) out.push_back(v.name);
    return out;
  });
}

} // namespace reg
