// libFuzzer harness of the XML table reader: a refused text leaves the target grid as it was and
// says why; an accepted one gives a table no larger than its text can fill and reads the same
// twice.
#include "GridStreams.h"
#include "fuzzgrid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid = TargetGrid();
  std::string error;
  if (!oxgrid::ReadXmlText(bytes, grid, error)) {
    Require(!error.empty());
    RequireSameGrid(grid, TargetGrid());
    return 0;
  }
  Require(static_cast<long long>(grid.ColCount()) * grid.RowCount() <= std::max<long long>(1000000, size));
  oxgrid::GridData again = TargetGrid();
  Require(oxgrid::ReadXmlText(bytes, again, error));
  Require(again.ColCount() == grid.ColCount() && again.RowCount() == grid.RowCount());
  for (int c = 0; c < grid.ColCount(); ++c)
    for (int r = 0; r < grid.RowCount(); ++r) Require(again.Cell(c, r) == grid.Cell(c, r));
  return 0;
}
