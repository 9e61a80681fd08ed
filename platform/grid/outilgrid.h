#pragma once
// Grid, clipboard and text-file utilities shared by every window: moving numeric matrices into
// grids and back, copying blocks between grids, clipboard paste and copy, TAB-separated text
// files, the used range, clearing and decimal-separator localisation.
//
// Grids are GridData, addressed (column, row) from 0 with FixedCols/FixedRows header columns
// and rows. TAB text and clipboard text quote a cell that holds a TAB, CR or LF, or begins
// with a quote (quotes doubled), and the readers accept that quoting, so a round trip keeps
// rows and columns.

#include "GridData.h"
#include "oxmat.h"

#include <memory>
#include <string>
#include <vector>

namespace oxgrid {

// A matrix of doubles addressed (column, row) from 1, as the chart library uses it.
class TMatrix {
public:
  TMatrix(int cols = 0, int rows = 0) { Resize(cols, rows); }
  void Resize(int cols, int rows) {
    cols_ = cols < 0 ? 0 : cols;
    rows_ = rows < 0 ? 0 : rows;
    v_.assign(static_cast<size_t>(cols_) * rows_, 0.0);
  }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  double &operator()(int col, int row) { return v_[static_cast<size_t>(row - 1) * cols_ + (col - 1)]; }
  double operator()(int col, int row) const { return v_[static_cast<size_t>(row - 1) * cols_ + (col - 1)]; }

private:
  int cols_ = 0, rows_ = 0;
  std::vector<double> v_;
};

// The largest column and row index, among the non-fixed cells, of a cell whose text is not
// empty (blanks count); -1 and -1 when there is none.
void GetGridUsedRange(const GridData &grid, int &lastCol, int &lastRow);

// The cells of column col from row fromRow down that hold a text: a character other than a blank
// or a control character (a cell of blanks is empty to an analysis). 0 for a column the grid
// does not have.
int TextCellsFrom(const GridData &grid, int col, int fromRow);

// The cells from the first non-fixed row and column through the used range as numbers
// (GridStrToFloat of the stored text; MissingValue when a cell does not convert); row-major,
// 0-based. An empty used range gives an empty matrix.
void GridToDataMatrix(const GridData &grid, TDataMatrix &matrix);

// Fills a TMatrix with the used range: element (column - FixedCols + 1, row - FixedRows + 1).
// The matrix is created when the pointer is empty, otherwise resized. When the used range is
// empty or a cell does not convert, `failed` is set and the caller's matrix (or empty
// pointer) is left exactly as it was.
void GridToMatrix(const GridData &grid, std::unique_ptr<TMatrix> &matrix, bool &failed);

// Writes the matrix into the grid from (firstCol, firstRow), growing the grid as needed (never
// shrinking). With fixed rows, the blank header cells of the last fixed row over the matrix
// columns get names[k] (or "x" followed by k + 1 when names is shorter). With fixed columns,
// column 0 gets the 1-based data row number. Values are written as their shortest decimal text
// with the process-wide decimal separator; a missing value (IsMissing) as an empty cell.
// Nothing happens for an empty matrix.
void DataMatrixToGrid(const TDataMatrix &matrix, int firstRow, int firstCol, const std::vector<std::string> &names,
                      GridData &grid);

// Copies the block (c1..c2, r1..r2) of the source to (destCol, destRow) of the destination,
// leaving out cells whose colour is red (kColorRed) and closing the gaps: a destination row
// advances only when a cell of its source row was copied. The destination grows as needed.
// With a null source the destination pointer is reset; a null destination is created (the
// caller owns it).
void CopyGridBlock(const GridData *source, int c1, int r1, int c2, int r2, int destCol, int destRow,
                   std::unique_ptr<GridData> &dest);
void CopyGridBlock(const GridData &source, int c1, int r1, int c2, int r2, int destCol, int destRow, GridData &dest);

// Clipboard-style text as rows of cells, by the rules of PasteTextToGrid below (cells untrimmed).
// NUL characters are left out (no text file of the program can hold one).
std::vector<std::vector<std::string>> SplitClipboardText(const std::string &text);

// Pastes clipboard-style text at the grid's current cell: lines end at LF, cells at TAB, LF or
// CR (a separator right after a CR ends no cell); quoted cells as described above. The grid
// grows as needed; blank header cells of the last fixed row over the pasted columns become
// "x" and the column index; cell texts are trimmed; with fixed columns, the last fixed column
// of each written row gets the row index - 1. Empty text or a lone CR LF does nothing.
void PasteTextToGrid(GridData &grid, const std::string &text);
// The same with text already split into rows of cells (SplitClipboardText).
void PasteCellsToGrid(GridData &grid, const std::vector<std::vector<std::string>> &rows);
// The same with the system clipboard's text (nothing without a GUI application).
void PasteClipboardToGrid(GridData &grid);

// The selected block as text: per row the trimmed cell texts joined by TAB (quoted where
// needed), each row followed by CR LF; rows the row filter hides are left out.
std::string SelectionToText(const GridData &grid);
// Puts SelectionToText on the system clipboard.
void CopySelectionToClipboard(const GridData &grid);

// Empties the cells of the selected block.
void ClearGridSelection(GridData &grid);
// Empties every cell, fixed ones included, then makes every non-fixed cell white.
void ClearGrid(GridData &grid);

// Reads a delimited text file into the grid from (firstCol, firstRow), one line a row; a
// line is split at every separator (empty fields kept; quoted fields as described above). The
// grid grows to at least one row more than the last row written and firstCol + field count
// columns. status: 1 success, -2 the file cannot be opened, -3 some line has another number
// of fields than the line before it (the whole file is still loaded), -4 the grid would grow
// far beyond what the file fills (TableFitsText in core/oxmat.h; the grid is left as it was).
// The file is read straight into the grid, its memory given back as the grid fills.
void LoadTextToGrid(const std::string &fileName, char separator, int firstRow, int firstCol, GridData &grid,
                    int &status);

// Writes every cell, fixed ones included, row by row: each cell's trimmed text (quoted where
// needed) followed by a TAB, each row ended by CR LF; code page 1251, written whole beside the
// file and renamed over it (vcl::ReplaceFile). Returns 1 on success, -2 when the file cannot be
// written; the previous file is kept on failure.
int SaveGridAsText(const GridData &grid, const std::string &fileName);

// Makes decimal separators agree with the process-wide one: in the non-fixed cells whose whole
// text (blanks around it aside) is a plain number written with the other separator ("3.5" with
// a decimal comma), that separator becomes the process-wide one. Every other text - names,
// levels, dates, file names, formulas, model coefficient lines - is left as it stands.
void LocalizeGridDecimalSeparators(GridData &grid);

} // namespace oxgrid
