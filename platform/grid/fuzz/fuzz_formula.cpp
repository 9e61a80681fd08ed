// libFuzzer harness of the formula parser and engine: the input's lines fill the cells of a small
// sheet (column A, then B, ...), formulas among them. Every cell is computed within the time and
// memory its text allows (ranges may name cells far beyond the sheet), and every number a cell
// or a formula evaluated on its own gives is finite (#NUM! otherwise). The sheet is then filled
// down and right from its first cells as the fill handle does (references moved, a move by
// nothing changing no text) and computed again.
#include "AutoFill.h"
#include "FormulaEngine.h"
#include "FormulaFunctions.h"
#include "FormulaParser.h"
#include "fuzzgrid.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);
  oxgrid::GridData grid(6, 12, 1, 2);
  grid.SetAutoHeaders(true);
  oxgrid::FormulaEngine engine(grid);
  int cell = 0;
  size_t start = 0;
  while (start <= text.size() && cell < 50) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    grid.SetCell(1 + cell / 10, 2 + cell % 10, text.substr(start, nl - start));
    ++cell;
    start = nl + 1;
  }
  engine.Recalculate();
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 2; r < grid.RowCount(); ++r) {
      const oxgrid::Value v = engine.CellValue(c, r);
      if (v.IsNumber()) Require(std::isfinite(v.num));
      (void)engine.DisplayText(c, r);
    }
  const oxgrid::Value direct = engine.Evaluate(grid.Cell(1, 2).empty() ? "=1" : grid.Cell(1, 2));
  if (direct.IsNumber()) Require(std::isfinite(direct.num));
  for (int r = 2; r < grid.RowCount(); ++r) Require(oxgrid::MoveFormulaReferences(grid.Cell(1, r), 0, 0) == grid.Cell(1, r));
  Require(oxgrid::AutoFill(grid, {1, 2, 2, 3}, {1, 2, 2, grid.RowCount() - 1}));
  Require(oxgrid::AutoFill(grid, {1, 2, 1, grid.RowCount() - 1}, {1, 2, grid.ColCount() - 1, grid.RowCount() - 1}));
  engine.Recalculate();
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 2; r < grid.RowCount(); ++r) {
      const oxgrid::Value v = engine.CellValue(c, r);
      if (v.IsNumber()) Require(std::isfinite(v.num));
    }
  return 0;
}
