#pragma once
// The Windows-1251 code page: the texts of documents and the system's own files are written in
// it; in memory every text is UTF-8.

#include <string>
#include <string_view>

namespace vcl {

// All 256 codes to UTF-8 (0x98, which has no character, maps to U+FFFD and back to '?').
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to code page 1251; a character the code page has not is written as '?', a malformed
// byte sequence as '?' per byte.
std::string Utf8ToCp1251(std::string_view text);
// A file's bytes as UTF-8: a leading UTF-8 byte-order mark selects UTF-8 (and is dropped),
// anything else is read as code page 1251.
std::string FileBytesToUtf8(std::string_view bytes);

} // namespace vcl
