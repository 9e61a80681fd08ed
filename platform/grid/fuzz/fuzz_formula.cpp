// libFuzzer harness of the formula parser and engine: the input's lines fill the cells of a small
// sheet (column A, then B, ...), formulas among them. Every cell is computed within the time and
// memory its text allows (ranges may name cells far beyond the sheet), and every number a cell
// or a formula evaluated on its own gives is finite (#NUM! otherwise). The sheet is then filled
// down and right from its first cells as the fill handle does (references moved, a move by
// nothing changing no text) and computed again. Each cell's references are also made to follow
// an insert of rows and columns, a delete and a move (ReferenceShift): a formula that parsed still
// parses, and rows inserted and then deleted again give back the cells it named.
#include "AutoFill.h"
#include "FormulaEngine.h"
#include "FormulaFunctions.h"
#include "FormulaParser.h"
#include "ReferenceShift.h"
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
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 2; r < grid.RowCount(); ++r) {
      const std::string f = grid.Cell(c, r);
      if (!oxgrid::IsFormulaText(f)) continue;
      const bool parses = oxgrid::ParseFormula(f, 1, 2).tree != nullptr;
      const oxgrid::LineEdit edits[] = {oxgrid::LineEdit::Insert(true, 3, 2), oxgrid::LineEdit::Delete(false, 2, 1),
                                        oxgrid::LineEdit::DeleteSet(true, {2, 4, 5, 9})};
      for (const oxgrid::LineEdit &e : edits) {
        const std::string g = oxgrid::RewriteFormula(f, e, 1, 2);
        if (parses) Require(oxgrid::ParseFormula(g, 1, 2).tree != nullptr);
      }
      const std::string moved = oxgrid::RewriteFormula(f, oxgrid::BlockMove({1, 2, 3, 5}, 2, 3, true), 1, 2);
      const std::string copied = oxgrid::RewriteFormula(f, oxgrid::Relocation(-1, -2), 1, 2);
      if (parses) Require(oxgrid::ParseFormula(moved, 1, 2).tree != nullptr && oxgrid::ParseFormula(copied, 1, 2).tree != nullptr);
      bool lost = false;
      const std::string there = oxgrid::RewriteFormula(f, oxgrid::LineEdit::Insert(true, 4, 3), 1, 2, &lost);
      const std::string back = oxgrid::RewriteFormula(there, oxgrid::LineEdit::Delete(true, 4, 3), 1, 2, &lost);
      const auto was = oxgrid::ListFormulaReferences(f, 1, 2), now = oxgrid::ListFormulaReferences(back, 1, 2);
      // A reference pushed past the last row a reference may name is lost on the way.
      if (lost) continue;
      Require(was.size() == now.size());
      for (size_t k = 0; k < was.size(); ++k)
        Require(was[k].first.bad || (was[k].first.col == now[k].first.col && was[k].first.row == now[k].first.row));
    }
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
