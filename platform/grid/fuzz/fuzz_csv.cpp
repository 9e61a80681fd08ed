// libFuzzer harness of the CSV reader: a refused text leaves the target grid as it was and says
// why; an accepted one is written as CSV and read again with every cell kept, and the table is
// never far larger than its text nor wider than the widest table.
#include "GridStreams.h"
#include "oxmat.h"
#include "fuzzgrid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid = TargetGrid();
  std::string error;
  if (!oxgrid::ReadCsvText(bytes, grid, error)) {
    Require(!error.empty());
    RequireSameGrid(grid, TargetGrid());
    return 0;
  }
  oxgrid::GridData plain(1, 1, 0, 0);
  std::string notice;
  Require(oxgrid::ReadCsvText(bytes, plain, error, &notice));
  Require(TableFitsText(plain.ColCount(), plain.RowCount(), size));
  Require(static_cast<size_t>(plain.ColCount()) <= std::max<size_t>(1, oxgrid::kMaxTextColumns));
  oxgrid::GridData back(1, 1, 0, 0);
  Require(oxgrid::ReadCsvText(oxgrid::WriteCsvText(plain), back, error));
  Require(back.ColCount() == plain.ColCount() && back.RowCount() == plain.RowCount());
  for (int c = 0; c < plain.ColCount(); ++c)
    for (int r = 0; r < plain.RowCount(); ++r) Require(back.Cell(c, r) == plain.Cell(c, r));
  return 0;
}
