// libFuzzer harness of the delimited-text loader of the grid utilities: a refused file leaves the
// grid as it was; a loaded grid is saved as TAB text and loaded again with every cell kept
// (trimmed, as the saver writes cells).
#include "GridText.h"
#include "outilgrid.h"
#include "fuzzgrid.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const char separator = "\t;, "[data[0] & 3];
  std::ofstream(".fuzz-input.txt", std::ios::binary).write(reinterpret_cast<const char *>(data + 1),
                                                            static_cast<std::streamsize>(size - 1));
  oxgrid::GridData grid(2, 2, 0, 0);
  grid.SetCell(1, 1, "keep");
  int status = 0;
  oxgrid::LoadTextToGrid(".fuzz-input.txt", separator, 0, 0, grid, status);
  if (status == -4) {
    Require(grid.ColCount() == 2 && grid.RowCount() == 2 && grid.Cell(1, 1) == "keep");
    return 0;
  }
  Require(status == 1 || status == -3);
  Require(oxgrid::SaveGridAsText(grid, ".fuzz-saved.txt") == 1);
  oxgrid::GridData back(1, 1, 0, 0);
  oxgrid::LoadTextToGrid(".fuzz-saved.txt", '\t', 0, 0, back, status);
  Require(status == 1 || status == -3);
  Require(back.ColCount() >= grid.ColCount() && back.RowCount() >= grid.RowCount());
  for (int c = 0; c < grid.ColCount(); ++c)
    for (int r = 0; r < grid.RowCount(); ++r) Require(back.Cell(c, r) == oxgrid::TrimText(grid.Cell(c, r)));
  return 0;
}
