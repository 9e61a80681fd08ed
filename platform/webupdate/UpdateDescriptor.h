#pragma once
// The update descriptor: the file on the update server that names the new version and its
// files, signed with Ed25519 by the maker. Its text (UTF-8, lines ended by LF or CR LF):
//
//   OrvexiaUpdate 1
//   version=6.0.1.0
//   date=15/01/2027 10:30:00
//   file=<path>\t<size in bytes>\t<SHA-256, 64 hexadecimal digits>[\tx]   (one line per file)
//   signature=<base64 of the 64-byte Ed25519 signature>
//
// The signature covers every byte before the "signature=" line and is the descriptor's last
// line. A path is relative to the installation folder: parts joined by "/", none empty, "." or
// "..", no "\" ":" or control character, at most 255 bytes; its first part is not one of the
// update's own names (".backup", or a name beginning ".oxupdate-"). The optional fourth field "x"
// marks a program: installed as a new file it gets mode 0755 (other new files 0644; a file that
// replaces one keeps the mode of the file it replaces). Descriptors without the mark read as
// before. Nothing of a descriptor is used before its signature has been checked with the public
// key (a PEM file of the settings).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace oxupdate {

inline constexpr int kMaxFiles = 10000;
inline constexpr uint64_t kMaxFileSize = 1ULL << 32;

struct UpdateFile {
  std::string Path;
  uint64_t Size = 0;
  std::string Sha256; // lower-case hexadecimal
  bool Executable = false; // the "x" mark: a new file is installed with mode 0755
};

struct UpdateDescriptor {
  std::string Version; // numbers joined by "."
  std::string Date;    // "dd/mm/yyyy hh:nn:ss"
  std::vector<UpdateFile> Files;
};

// Reads a descriptor and checks its signature with the public key (PEM text of an Ed25519 key).
// False with a message (Bulgarian) when the text is malformed, the key cannot be read or the
// signature does not hold; out is then untouched.
bool ReadSignedDescriptor(std::string_view bytes, std::string_view publicKeyPem, UpdateDescriptor &out,
                          std::string &error);

// True when the Ed25519 signature of message holds for the public key (PEM).
bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message, std::string_view signature,
                   std::string &error);

// Compares dotted version numbers ("6.0.10.0" > "6.0.9.1"; missing parts count as 0): -1, 0, 1.
int CompareVersions(std::string_view a, std::string_view b);

// The path rule above, but for the update's own names.
bool IsSafeRelativePath(std::string_view path);

// Whether the first part of path is one of the update's own names in the installation or its
// staging folder (".backup", or a name beginning ".oxupdate-").
bool IsUpdateOwnPath(std::string_view path);

// SHA-256 of bytes as lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);

} // namespace oxupdate
