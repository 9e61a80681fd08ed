// libFuzzer harness of TIniFile: the input is an ini file of any bytes. Every section and key is
// read; then a value (text taken from the input) is written under a key of its own, and every
// other key still reads as before while the new value reads back as written, under the section's
// spelling in the file where a section of that name (without case) was there with no keys.
#include "Cp1251.h"
#include "IniFiles.h"
#include "SysUtils.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace {
using Snapshot = std::map<std::pair<std::string, std::string>, std::string>;

Snapshot Read(const vcl::TIniFile &ini) {
  Snapshot s;
  for (const std::string &section : ini.ReadSections())
    for (const std::string &key : ini.ReadSection(section)) {
      // The first key of a name counts: later keys of that name are not seen by ReadString.
      s.emplace(std::make_pair(section, key), ini.ReadString(section, key, "\x01" "default"));
    }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::string path = ".fuzz.ini";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  vcl::TIniFile ini(path);
  const Snapshot before = Read(ini);
  // A value from the input (as the text it reads as), on one line, without the blanks that
  // reading trims.
  std::string value = vcl::TextFileToUtf8(bytes.substr(0, 40));
  for (char &c : value)
    if (c == '\r' || c == '\n') c = ' ';
  value = vcl::Trim(value);
  const std::string section = "Fuzz Check \xD0\x98";
  if (ini.SectionExists(section)) return 0;
  ini.WriteString(section, "Стойност", value);
  Require(ini.ReadString(section, "Стойност", "\x01" "none") == value);
  // Sections and keys match without case, as a write finds them: a section of no keys spelt
  // otherwise in the file ("[fuzz check и") takes the new key, which then reads under the
  // file's spelling. Exactly one entry is new, and it is the value written.
  Snapshot after = Read(ini);
  int added = 0;
  for (auto it = after.begin(); it != after.end();) {
    if (before.count(it->first) == 0) {
      Require(it->first.second == "Стойност" && it->second == value);
      it = after.erase(it);
      ++added;
    } else {
      ++it;
    }
  }
  Require(added == 1);
  Require(after == before);
  return 0;
}
