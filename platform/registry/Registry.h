#pragma once
// TRegistry: the registry as the system uses it, over the file-backed store of RegistryStore.h.
//
// Everything lives in namespace reg: reg::TRegistry, the roots reg::HKEY_LOCAL_MACHINE,
// reg::HKEY_CURRENT_USER, reg::HKEY_CLASSES_ROOT, reg::HKEY_USERS, reg::HKEY_CURRENT_CONFIG, the
// access rights reg::KEY_READ / KEY_WRITE / KEY_ALL_ACCESS and reg::ERegistryException.
//
// Paths are written as on Windows: names joined by '\'. A path that begins with '\', or any
// path while no key is open, counts from the root; any other path counts from the open key.
// Empty names inside a path ("A\\B", a trailing '\') are passed over. Key and value names are
// compared without regard to case (Unicode case folding) and keep the case of their first
// writing. Values are strings (UTF-8) or integers (32-bit); the empty name is the key's default
// value. Every change reaches the store file at once and is seen by other processes.

#include "RegistryTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace reg {

class TRegistry {
public:
  // A registry object on HKEY_CURRENT_USER with no key open; the store folder is fixed here
  // (ORVEXIA_REGISTRY_DIR or the default, see RegistryStore.h).
  explicit TRegistry(unsigned access = KEY_ALL_ACCESS);

  HKEY RootKey() const { return root_; }
  // Changes the root; closes the open key.
  void SetRootKey(HKEY root);
  // The rights OpenKey and CreateKey ask for (KEY_READ, KEY_WRITE, KEY_ALL_ACCESS).
  unsigned Access() const { return access_; }
  void SetAccess(unsigned access) { access_ = access; }

  // Opens a key (see the path rule above), creating it and its missing parents when canCreate
  // is set. Returns false when the key is missing and not to be created, the name holds a
  // control character, the root is 0, or write access is asked for (Access() has KEY_WRITE)
  // while the store file of the root may not be changed by this process. On success the key
  // becomes the open key. Raises ERegistryException when the store cannot be read or written.
  bool OpenKey(std::string_view key, bool canCreate);
  // Opens an existing key for reading only (Access() becomes KEY_READ); values cannot be
  // written through it.
  bool OpenKeyReadOnly(std::string_view key);
  // Closes the open key (nothing open afterwards).
  void CloseKey();
  // True while a key is open.
  bool HasCurrentKey() const { return open_; }
  // Path of the open key from the root, without a leading '\' ("" for the root itself).
  std::string CurrentPath() const;

  // Creates a key (path rule above) with its parents; the open key does not change. Returns true
  // when the key exists afterwards; raises ERegistryException "Failed to create key <key>" when
  // it cannot be created (no root, a bad name, no write access, a store that cannot be written).
  bool CreateKey(std::string_view key);
  // Deletes a key with all its sub-keys. False when the key does not exist, is the root itself,
  // or write access is missing.
  bool DeleteKey(std::string_view key);
  bool KeyExists(std::string_view key);

  // Values of the open key. With no key open there are no values and writing fails.
  bool ValueExists(std::string_view name);
  // False when the value does not exist or the key is open for reading only.
  bool DeleteValue(std::string_view name);
  // A string value; "" when the value does not exist. Raises ERegistryException
  // "Invalid data type for '<name>'" when the value is an integer.
  std::string ReadString(std::string_view name);
  // Raises ERegistryException "Failed to set data for '<name>'" when no key is open, the key is
  // open for reading only, the key has been deleted meanwhile, or the store cannot be written;
  // the cause follows in parentheses (for a key that could not be opened for writing, why).
  void WriteString(std::string_view name, std::string_view value);
  // An integer value. Raises ERegistryException "Failed to get data for '<name>'" when the value
  // does not exist and "Invalid data type for '<name>'" when it is a string.
  int ReadInteger(std::string_view name);
  void WriteInteger(std::string_view name, int value);

  // Names of the open key's sub-keys (sorted without regard to case) and of its values (in order
  // of creation; the default value, when set, as ""). Empty with no key open.
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  // The store file of the current root ("" for root 0).
  std::string StoreFile() const;

private:
  // Names of the key a path leads to (relative to the open key or from the root); false for a
  // name with a control character.
  bool ResolvePath(std::string_view key, std::vector<std::string> &names) const;
  bool MayWrite() const;

  std::string folder_;
  HKEY root_ = HKEY_CURRENT_USER;
  unsigned access_ = KEY_ALL_ACCESS;
  bool open_ = false;
  bool openWritable_ = false;
  std::string notOpen_; // why the last OpenKey for writing failed ("" when it did not)
  std::vector<std::string> path_;
};

} // namespace reg
