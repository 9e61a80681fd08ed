#pragma once
// TIniFile: sections of "name=value" lines, read and written through to the file at once.
// Every read parses the file as it is on disk (a missing or unreadable file gives the defaults);
// every write rewrites it, keeping the other lines, comments and order as they were.
// Values are stored raw (no quoting or escaping) and read with the blanks around them removed;
// a line break inside a name or value is written as a blank, so it cannot start a new line.
// Section and key names compare without case (ASCII and Cyrillic letters), the first section
// and key of a name count. The file is written with CR LF line ends and replaced atomically (a
// temporary file beside it, then a rename). A file that starts with a UTF-8 byte-order mark, or
// is well-formed UTF-8 with a multi-byte character (an ini file of another program), is read as
// UTF-8 and stays UTF-8 as it was; any other file is code page 1251 and stays so, unless a
// value written needs UTF-8 to read back unchanged (then it becomes UTF-8 with a byte-order
// mark, vcl::TextFileBytes).

#include <string>
#include <vector>

namespace vcl {

class TIniFile {
public:
  explicit TIniFile(std::string fileName);

  const std::string &FileName() const { return fileName_; }

  std::string ReadString(const std::string &section, const std::string &ident,
                         const std::string &deflt) const;
  void WriteString(const std::string &section, const std::string &ident, const std::string &value);
  int ReadInteger(const std::string &section, const std::string &ident, int deflt) const;
  void WriteInteger(const std::string &section, const std::string &ident, int value);
  // Floats are written with FloatToStr and DecimalSeparator(), read with either separator.
  double ReadFloat(const std::string &section, const std::string &ident, double deflt) const;
  void WriteFloat(const std::string &section, const std::string &ident, double value);
  // Integers are read as Delphi's StrToInt reads them ("0x" and "$" hexadecimal too); a text
  // that is not an integer gives the default. Booleans are written "1"/"0"; reading takes an
  // integer (non-zero is true).
  bool ReadBool(const std::string &section, const std::string &ident, bool deflt) const;
  void WriteBool(const std::string &section, const std::string &ident, bool value);

  // As Delphi: a section exists when it holds at least one value.
  bool SectionExists(const std::string &section) const;
  bool ValueExists(const std::string &section, const std::string &ident) const;
  // The section names in file order (each name once), and the key names of one section.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string &section) const; // the names
  // EraseSection removes every section of that name; neither writes when nothing changes.
  void EraseSection(const std::string &section);
  void DeleteKey(const std::string &section, const std::string &ident);

  // The writers raise EInOutError "Unable to write to <file name>: <the system's cause>" when the
  // file cannot be written; the file on disk is then unchanged.
private:
  std::string fileName_;
};

} // namespace vcl
