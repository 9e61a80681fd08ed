// libFuzzer harness of the model hand-off file reader: bytes that are no model text are refused
// with a reason; a text is split into at most kHandoffFileMaxLines lines without line ends, and
// its model column goes into a small table under a name of its own.
#include "modelhandoff.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> lines;
  std::string reason;
  if (!ox::ParseModelHandoffText(bytes, lines, reason)) {
    Require(!reason.empty() && lines.empty());
    return 0;
  }
  Require(lines.size() <= ox::kHandoffFileMaxLines);
  for (const std::string &line : lines) Require(line.find_first_of("\r\n") == std::string::npos);
  ox::TDataTable table(4, 5);
  table.Odata.SetCell(1, 2, "1");
  const int col = ox::SaveToTable(table, lines);
  Require(col >= 2 && col < table.Odata.ColCount());
  Require(table.Descriptor(col) == table.Odata.Cell(col, ox::TDataTable::kNameRow) + ";m;");
  Require(table.Odata.RowCount() >= static_cast<int>(lines.size()) + 1);
  return 0;
}
