// libFuzzer harness: the input is a table-function list file. Any bytes give a list whose names
// and descriptions pair up, one entry per line, and no description keeps blanks at its ends.
#include "ClipboardText.h"
#include "FunctionList.h"
#include "GridText.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const oxgrid::TableFunctionList list = oxgrid::ParseTableFunctionList(bytes);
  if (list.Names.size() != list.Descriptions.size()) __builtin_trap();
  if (list.Names.size() != oxgrid::SplitTextLines(oxgrid::FileTextToUtf8(bytes)).size()) __builtin_trap();
  for (const std::string &d : list.Descriptions)
    if (d != oxgrid::TrimText(d)) __builtin_trap();
  return 0;
}
