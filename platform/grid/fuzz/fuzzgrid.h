#pragma once
// Shared by the grid's fuzz harnesses: a failed check aborts (libFuzzer keeps the input), and the
// grid that a refused file must leave as it was.
#include "GridData.h"

#include <cstdlib>

inline void Require(bool ok) {
  if (!ok) std::abort();
}

inline oxgrid::GridData TargetGrid() {
  oxgrid::GridData g(3, 4, 1, 2);
  g.SetCell(1, 2, "keep");
  g.SetColWidth(1, 77);
  return g;
}

inline void RequireSameGrid(const oxgrid::GridData &a, const oxgrid::GridData &b) {
  Require(a.ColCount() == b.ColCount() && a.RowCount() == b.RowCount());
  for (int c = 0; c < a.ColCount(); ++c) {
    Require(a.ColWidth(c) == b.ColWidth(c));
    for (int r = 0; r < a.RowCount(); ++r) Require(a.Cell(c, r) == b.Cell(c, r) && a.CellColor(c, r) == b.CellColor(c, r));
  }
  for (int r = 0; r < a.RowCount(); ++r) Require(a.RowHeight(r) == b.RowHeight(r));
}
