#pragma once
// Layout arithmetic of the histogram window's strata page and the limit suggestions of its
// settings checks. Widget-free.

#include <string>

// Number of level sets of the window: set 1 the general chart, sets 2..kMaxLevelSets the small
// charts.
inline constexpr int kMaxLevelSets = 200;

// The grid of small charts on a page.
struct TStrataLayout {
  int Columns = 1, Rows = 1;          // at least 1 each, Columns * Rows + 1 <= kMaxLevelSets
  int CellWidth = 1, CellHeight = 1;  // pixels, at least 1
};

// From the page control's size: usable width pageWidth - 8 and height pageHeight - 30; columns
// trunc(width / 380), rows trunc(height / 250). Not automatic: a typed count larger than the
// computed one is replaced by it (typedColumns / typedRows are updated), and the typed count is
// used when the computed one is positive. A count below 1 becomes 1, and the rows are cut so that
// every small chart has a level set of its own (at most kMaxLevelSets - 1 charts).
TStrataLayout ComputeStrataLayout(int pageWidth, int pageHeight, bool automatic, int &typedColumns,
                                  int &typedRows);

// The grid of small charts of cellWidth x cellHeight pixels on a page of windows whose number of
// charts is not limited: usable width pageWidth - 8 and height pageHeight - 30, columns
// trunc(width / cellWidth), rows trunc(height / cellHeight); not automatic, a typed count larger
// than the computed one is replaced by it and the typed count is used when the computed one is
// positive. Every count below 1 (a page too small for one cell, a typed 0) becomes 1; typedColumns
// and typedRows receive the counts used.
TStrataLayout ComputeStrataGrid(int pageWidth, int pageHeight, int cellWidth, int cellHeight, bool automatic,
                                int &typedColumns, int &typedRows);

// The set number of the small chart in row i, column j (both from 0): i Columns + j + 2.
inline int StrataSetNumber(const TStrataLayout &l, int row0, int col0) { return row0 * l.Columns + col0 + 2; }

// The set number of the small chart under the pixel (x, y) of the strata image; 0 outside the grid.
// selectedColumn / selectedRow receive the cell (1-based).
int StrataSetAt(const TStrataLayout &l, int x, int y, int &selectedColumn, int &selectedRow);

// The limit proposed when a limit meets the data: the limit plus (upper) or minus (lower)
// 10^-(d + 1), d the count of characters after the decimal separator ("." or ",") of text (0
// without one); written by FloatToStr with its first "," replaced by ".". Empty when text is not
// a number.
std::string LimitSuggestion(const std::string &text, bool upper);
