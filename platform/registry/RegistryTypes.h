#pragma once
// Root keys, access rights and the exception of the registry store.

#include "SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace reg {

// A root key. 0 is "no root": every key operation under it fails.
using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights of a TRegistry: reading, changing (values, creating and deleting keys), both.
inline constexpr unsigned KEY_READ = 1u;
inline constexpr unsigned KEY_WRITE = 2u;
inline constexpr unsigned KEY_ALL_ACCESS = KEY_READ | KEY_WRITE;

// "HKEY_CURRENT_USER" and so on; "" for 0 or any other number.
std::string RootKeyName(HKEY root);
// The root named exactly (case-sensitive) "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT",
// "HKEY_LOCAL_MACHINE", "HKEY_USERS" or "HKEY_CURRENT_CONFIG"; 0 for any other text.
HKEY RootKeyByName(std::string_view name);

// Raised by the registry: a value of another type or a missing value read as an integer, a
// value that cannot be written, a key that cannot be created, a store file that cannot be read,
// locked or written.
class ERegistryException : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

} // namespace reg
