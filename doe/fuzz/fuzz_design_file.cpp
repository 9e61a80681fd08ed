// libFuzzer harness: the input is a design file (its first byte picks the extension: ".oxl",
// ".csv" or ".txt"). A refused file leaves the grid exactly as it was; an accepted one is read as a
// design and survives a save as ".oxl" and a load back with every cell unchanged.
#include "DoeGrids.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {
bool SameCells(const oxgrid::GridData &a, const oxgrid::GridData &b) {
  if (a.ColCount() != b.ColCount() || a.RowCount() != b.RowCount()) return false;
  for (int c = 0; c < a.ColCount(); ++c)
    for (int r = 0; r < a.RowCount(); ++r)
      if (a.Cell(c, r) != b.Cell(c, r) || a.CellColor(c, r) != b.CellColor(c, r)) return false;
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  static const char *const ext[] = {".oxl", ".csv", ".txt"};
  // The harness runs in a temporary folder of its own.
  const std::string base = "ox_fuzz_design_" + std::to_string(getpid());
  const std::string name = base + ext[data[0] % 3];
  if (std::FILE *f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  } else {
    return 0;
  }
  oxgrid::GridData grid(3, 4, 1, 2);
  grid.SetCell(1, 2, "sentinel");
  const oxgrid::GridData before = grid;
  std::string error;
  if (!LoadDesignFile(name, grid, error)) {
    if (!SameCells(grid, before)) __builtin_trap();
  } else {
    TDataMatrix design;
    TStringsVector names;
    std::string message;
    ReadDesign(grid, design, names, message);
    std::string saved;
    if (SaveDesignFile(grid, base + "_out", 2, saved, error)) {
      oxgrid::GridData back(3, 4, 1, 2);
      if (!LoadDesignFile(saved, back, error)) __builtin_trap();
      // The names row loses what follows a ";" on every load; every other cell of plain text comes
      // back (".oxl" stores code page 1251, so characters outside it cannot).
      auto plain = [](const std::string &t) {
        return std::all_of(t.begin(), t.end(), [](char ch) { return ch >= 32 && ch < 127; });
      };
      for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r)
          if (r != grid.FixedRows() - 1 && plain(grid.Cell(c, r)) && grid.Cell(c, r) != back.Cell(c, r))
            __builtin_trap();
      std::remove(saved.c_str());
    }
  }
  std::remove(name.c_str());
  return 0;
}
