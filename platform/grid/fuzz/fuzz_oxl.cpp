// libFuzzer harness of the ".oxl" component-stream reader: a refused stream leaves the target
// grid as it was and says why; an accepted one is written and read again with every cell text,
// colour, width and height kept. The check alone (CheckOxlStream) answers as the reader does.
#include "GridStreams.h"
#include "fuzzgrid.h"

#include <cstddef>
#include <cstdint>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid = TargetGrid();
  std::string error, checked;
  const bool check = oxgrid::CheckOxlStream(bytes, TargetGrid(), checked);
  if (!oxgrid::ReadOxlStream(bytes, grid, error)) {
    Require(!error.empty());
    Require(!check && checked == error);
    RequireSameGrid(grid, TargetGrid());
    return 0;
  }
  Require(check);
  // Texts are stored in code page 1251, or as UTF-8 where it lacks a character (malformed
  // UTF-8 as its bytes). What is written once reads back exactly.
  const std::string written = oxgrid::WriteOxlStream(grid);
  oxgrid::GridData once(1, 1, 1, 2), twice(1, 1, 1, 2);
  Require(oxgrid::ReadOxlStream(written, once, error));
  Require(oxgrid::ReadOxlStream(oxgrid::WriteOxlStream(once), twice, error));
  RequireSameGrid(once, twice);
  Require(once.ColCount() == grid.ColCount() && once.RowCount() == grid.RowCount());
  return 0;
}
