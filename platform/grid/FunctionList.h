#pragma once
// The table-function list: the file in the installation folder that names and describes the
// functions of the table's formula engine for the function chooser.
//
// One function a line: its name, "|", its description. The name is the text before the first
// "|", unchanged (blanks kept); the description the text after it, trimmed. A line without "|"
// gives an empty name and the whole line, trimmed, as the description. Every line, an empty one
// too, makes an entry; a final line break adds none. The file is code page 1251 (UTF-8 with a
// byte-order mark is read as UTF-8).

#include <string>
#include <string_view>
#include <vector>

namespace oxgrid {

struct TableFunctionList {
  std::vector<std::string> Names;        // UTF-8, entry k is line k + 1
  std::vector<std::string> Descriptions; // as many as Names
};

// The list from the file's bytes (never fails: any bytes give a list).
TableFunctionList ParseTableFunctionList(std::string_view fileBytes);

} // namespace oxgrid
