// libFuzzer harness of the ".oxl" component-stream reader: a refused stream leaves the target
// grid as it was and says why; an accepted one is written and read again with every cell text,
// colour, width and height kept.
#include "GridStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

oxgrid::GridData Target() {
  oxgrid::GridData g(3, 4, 1, 2);
  g.SetCell(1, 2, "keep");
  g.SetColWidth(1, 77);
  return g;
}

void Require(bool ok) {
  if (!ok) std::abort();
}

void RequireSameGrid(const oxgrid::GridData &a, const oxgrid::GridData &b) {
  Require(a.ColCount() == b.ColCount() && a.RowCount() == b.RowCount());
  for (int c = 0; c < a.ColCount(); ++c) {
    Require(a.ColWidth(c) == b.ColWidth(c));
    for (int r = 0; r < a.RowCount(); ++r) Require(a.Cell(c, r) == b.Cell(c, r) && a.CellColor(c, r) == b.CellColor(c, r));
  }
  for (int r = 0; r < a.RowCount(); ++r) Require(a.RowHeight(r) == b.RowHeight(r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid = Target();
  std::string error;
  if (!oxgrid::ReadOxlStream(bytes, grid, error)) {
    Require(!error.empty());
    RequireSameGrid(grid, Target());
    return 0;
  }
  // Texts are stored in code page 1251: a character it has not comes back as '?'. What is
  // written once reads back exactly.
  const std::string written = oxgrid::WriteOxlStream(grid);
  oxgrid::GridData once(1, 1, 1, 2), twice(1, 1, 1, 2);
  Require(oxgrid::ReadOxlStream(written, once, error));
  Require(oxgrid::ReadOxlStream(oxgrid::WriteOxlStream(once), twice, error));
  RequireSameGrid(once, twice);
  Require(once.ColCount() == grid.ColCount() && once.RowCount() == grid.RowCount());
  return 0;
}
