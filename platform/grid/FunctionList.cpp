/*
 * Converts the bytes to UTF-8, splits them into lines and cuts each at its first bar, adding to
 * both vectors every time so that their indexes stay paired.
 */
#include "FunctionList.h"

#include "ClipboardText.h"
#include "GridText.h"

namespace oxgrid {

TableFunctionList ParseTableFunctionList(std::string_view fileBytes) {
  TableFunctionList list;
  for (const std::string &line : SplitTextLines(FileTextToUtf8(fileBytes))) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) {
      list.Names.emplace_back();
      list.Descriptions.push_back(TrimText(line));
    } else {
      list.Names.push_back(line.substr(0, bar));
      list.Descriptions.push_back(TrimText(std::string_view(line).substr(bar + 1)));
    }
  }
  return list;
}

} // namespace oxgrid
