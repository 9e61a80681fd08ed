#pragma once
// Auto-fill: dragging the fill handle of a selection down or right fills the new cells from the
// selection, line by line (a column when filling down, a row when filling right):
// - a line of two or more numbers that step evenly (each the previous plus the same step, to
//   15 significant digits of the numbers) continues its series: the k-th new cell is first + (n + k) * step, written as the general
//   value-to-text conversion writes numbers (NumberToText);
// - any other line (one number, texts, formulas, empty cells, uneven numbers) repeats its cells
//   in order; a formula is copied with its relative references moved by the distance from the
//   cell it comes from (MoveFormulaReferences), every other text as it stands.
// Rows hidden by the row filter are skipped, filling down or right: no hidden cell is written.

#include "GridData.h"

#include <string>
#include <vector>

namespace oxgrid {

// The block that a drag of the fill handle of `source` to the cell (col, row) selects: source
// extended down to row when the drag reaches further below it than to its right, otherwise
// right to col; source itself when the drag goes neither down nor right.
GridRect FillTarget(const GridRect &source, int col, int row);

// The texts that continue a line of cells (its stored texts, first to last) into new cells at
// the given distances from the line's first cell (ascending, each past the line's end; rows
// skipped leave gaps). The k-th new cell takes the k-th value of the series, or the line's cell
// k modulo its length; a formula from there moves by the distance between the two cells, down
// or right as the line runs.
std::vector<std::string> FillLine(const std::vector<std::string> &line, const std::vector<int> &distances, bool down);

// True when target is source (a block inside the grid) extended down or right, inside the grid.
bool CanFill(const GridData &grid, const GridRect &source, const GridRect &target);
// Fills the cells of target outside source as one bulk update of the grid. Returns false,
// changing nothing, unless CanFill.
bool AutoFill(GridData &grid, const GridRect &source, const GridRect &target);

} // namespace oxgrid
