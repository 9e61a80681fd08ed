#pragma once
// The Windows-1251 code page: the texts of documents and the system's own files are written in
// it; in memory every text is UTF-8.

#include <string>
#include <string_view>

namespace vcl {

// All 256 codes to UTF-8 and back unchanged (0x98, which has no character, is U+0098).
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to code page 1251; a character the code page has not is written as '?', a malformed
// byte sequence as '?' per byte.
std::string Utf8ToCp1251(std::string_view text);
// A file's bytes as UTF-8: a leading UTF-8 byte-order mark selects UTF-8 (and is dropped),
// anything else is read as code page 1251.
std::string FileBytesToUtf8(std::string_view bytes);

// The text files that other programs write too (CSV, TAB text, the ini file):
// - ReadsAsUtf8: the bytes start with a UTF-8 byte-order mark, or are well-formed UTF-8 holding
//   at least one multi-byte character (a file of another program); anything else is code
//   page 1251.
// - TextFileToUtf8: the bytes as UTF-8 by that rule (a byte-order mark dropped).
// - TextFileBytes: code page 1251, unless those bytes would not read back as the same text
//   (they happen to form UTF-8, begin with the bytes of a byte-order mark, or the text holds a
//   character the code page has not): then UTF-8 with a byte-order mark. Whatever is written
//   this way reads back unchanged.
bool ReadsAsUtf8(std::string_view bytes);
std::string TextFileToUtf8(std::string_view bytes);
std::string TextFileBytes(std::string_view utf8);

// Appends the UTF-8 bytes of the character cp (at most U+10FFFF) to out.
void AppendUtf8(std::string &out, char32_t cp);

} // namespace vcl
