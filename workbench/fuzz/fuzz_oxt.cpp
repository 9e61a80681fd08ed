// libFuzzer harness of the ".oxt" reader: a damaged file is refused with a message; an accepted
// one is written and read again with every cell and descriptor kept.
#include "datadocs.h"

#include "oxmat.h"

#include "FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid;
  std::vector<std::string> descriptors;
  std::string error;
  if (!ox::ReadOxtBytes(bytes, grid, descriptors, error)) {
    Require(!error.empty());
    return 0;
  }
  ox::TDataTable table;
  table.Assign(std::move(grid), std::move(descriptors));
  const std::string again = ox::WriteOxtBytes(table);
  oxgrid::GridData grid2;
  std::vector<std::string> descriptors2;
  Require(ox::ReadOxtBytes(again, grid2, descriptors2, error));
  for (int c = 1; c < table.Odata.ColCount(); ++c) {
    Require(descriptors2[c] == table.Descriptor(c));
    for (int r = ox::TDataTable::kFixedRows; r < table.Odata.RowCount(); ++r)
      Require(grid2.Cell(c, r) == table.Odata.Cell(c, r));
  }
  return 0;
}
