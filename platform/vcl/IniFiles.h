#pragma once
// TIniFile: sections of "name=value" lines, read and written through to the file at once.
// Values are stored raw (no quoting or escaping); the file is written in code page 1251 and
// replaced atomically (a temporary file beside it, then a rename).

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
  // Booleans are written "1"/"0"; reading takes an integer (non-zero is true).
  bool ReadBool(const std::string &section, const std::string &ident, bool deflt) const;
  void WriteBool(const std::string &section, const std::string &ident, bool value);

  bool SectionExists(const std::string &section) const;
  bool ValueExists(const std::string &section, const std::string &ident) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string &section) const; // the names
  void EraseSection(const std::string &section);
  void DeleteKey(const std::string &section, const std::string &ident);

  // Raised (EInOutError) by the writers when the file cannot be written.
private:
  std::string fileName_;
};

} // namespace vcl
