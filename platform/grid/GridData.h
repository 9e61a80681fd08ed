#pragma once
// GridData: the widget-free storage of a spreadsheet or string grid.
//
// Cells are texts addressed (column, row) from 0, fixed (header) rows and columns included. The
// first FixedCols columns and FixedRows rows are headers. With automatic headers on, the grid
// writes the column letters "A", "B", ... "Z", "AA", ... into row 0 of the columns from
// FixedCols on, and the row labels into column 0 of the rows from FixedRows on (grid row
// FixedRows is labelled "1"), and keeps them right through every change of the layout.
//
// Storage is one vector of compact texts per column (CellText: 16 bytes a cell, a text of more
// than 15 bytes in a block of its own), so a million short cells cost 16 MB and nothing else. A
// column holds its cells only down to the lowest one ever written (its storage growing
// geometrically as it is written downwards); the rows below read as empty, so growing the row
// count costs nothing per row. Row heights are kept down to the last row whose height is not the
// default, the automatic row labels are not stored (each is made when it is read), so a row of
// the default height costs nothing: a grid costs 52 bytes a column besides its written cells
// (and 4 bytes a row down to the last row of another height, 1 a row while a filter hides
// rows). Reading a cell outside the grid gives the empty text; writing outside the grid does
// nothing (grow the grid first). A view of a cell's text (CellView) lives until the next change
// of the grid; a view of an automatic row label, until a thousand more labels have been read on
// the same thread.
//
// A listener (the formula engine) hears of every change of a cell text and of every change of
// the layout; BeginUpdate/EndUpdate gather a bulk change into one layout notification.

#include "CellText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxgrid {

// Colours are 0x00BBGGRR values as the system's colour settings store them.
using GridColor = uint32_t;
inline constexpr GridColor kColorWhite = 0xFFFFFF;
inline constexpr GridColor kColorRed = 0x0000FF; // block copies skip cells of this colour

// A block of cells, corners included; an empty rectangle has Right < Left or Bottom < Top.
struct GridRect {
  int Left = 0, Top = 0, Right = -1, Bottom = -1;
  bool Contains(int col, int row) const { return col >= Left && col <= Right && row >= Top && row <= Bottom; }
  bool operator==(const GridRect &) const = default;
};

// One key of a block sort: a grid column and the direction.
struct SortKey {
  int Col = 0;
  bool Ascending = true;
};

struct FindOptions {
  bool MatchCase = false; // compare letters with their case
  bool WholeCell = false; // the whole cell text must match, not a part of it
};

// Hears the changes of a grid (the formula engine registers itself).
class GridListener {
public:
  virtual ~GridListener() = default;
  // The text of one cell has changed (not called for automatic header texts).
  virtual void CellChanged(int col, int row) = 0;
  // Rows or columns were inserted, deleted, moved or removed by shrinking, or the whole content
  // was replaced: everything known about cell positions is stale.
  virtual void LayoutChanged() = 0;
  // The texts of these cells (column, row) changed in one bulk update, no cell having moved
  // (a cell may be listed more than once). By default the listener takes it as a layout change.
  virtual void CellsChanged(const std::vector<std::pair<int, int>> &cells) {
    (void)cells;
    LayoutChanged();
  }
  // The texts of cells within the block were rewritten in one bulk write, no cell having moved;
  // formulas: one of those cells held or now holds a formula text. By default the listener takes
  // it as a layout change.
  virtual void BlockRewritten(const GridRect &block, bool formulas) {
    (void)block;
    (void)formulas;
    LayoutChanged();
  }
};

class GridData {
public:
  // A grid of colCount x rowCount cells with the given fixed columns and rows (clamped to the
  // counts). Counts below 1 are taken as 1.
  GridData(int colCount = 5, int rowCount = 5, int fixedCols = 1, int fixedRows = 1);
  // Copies and moves take the content (cells, colours, sizes, layout, selection), never the
  // listener: a copy starts without one, and an assigned grid keeps its own listener and tells
  // it that everything changed.
  GridData(const GridData &other);
  GridData(GridData &&other) noexcept;
  GridData &operator=(const GridData &other);
  GridData &operator=(GridData &&other) noexcept;

  int ColCount() const { return static_cast<int>(cells_.size()); }
  // A number that names a column for as long as it exists, wherever columns are inserted or
  // deleted (unique in the program; a copy of a grid keeps its columns' keys, a grid whose content
  // is replaced has new ones). 0 outside the grid. FindColumnByKey gives the column's number
  // now, -1 once it is gone: whoever keeps a column number across edits finds the column again.
  uint64_t ColumnKey(int col) const;
  int FindColumnByKey(uint64_t key) const;
  // Gives columns at, at + 1, ... the keys they had before they were removed (the undo of a
  // removal puts the very columns back). A key that names a column of the grid still, or 0, is
  // not given again (that column keeps the key it has).
  void RestoreColumnKeys(int at, const std::vector<uint64_t> &keys);
  int RowCount() const { return rowCount_; }
  // Grows or shrinks the grid (at least 1 x 1; never below the fixed counts + 0). New cells are
  // empty with the default colour; texts of removed cells are lost.
  void SetColCount(int count);
  void SetRowCount(int count);
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  void SetFixedCols(int count);
  void SetFixedRows(int count);

  // Automatic column letters and row labels (off by default). A row label reads as a cell of
  // column 0 and cannot be written; switching the headers off leaves the labels as texts.
  bool AutoHeaders() const { return autoHeaders_; }
  void SetAutoHeaders(bool on);
  // True for the cells that hold automatic row labels.
  bool IsRowLabel(int col, int row) const { return autoHeaders_ && col == 0 && fixedCols_ > 0 && row >= fixedRows_; }

  // The stored text (a formula cell holds its formula text); empty outside the grid.
  std::string Cell(int col, int row) const { return std::string(CellView(col, row)); }
  // The same without a copy, valid until the next change of the grid. In line: the scans of
  // whole columns (formulas, undo, sort keys) read every cell through it.
  std::string_view CellView(int col, int row) const {
    if (!InGrid(col, row)) return {};
    if (IsRowLabel(col, row)) [[unlikely]]
      return RowLabel(row);
    const auto &c = cells_[static_cast<size_t>(col)];
    return static_cast<size_t>(row) < c.size() ? c[static_cast<size_t>(row)].View() : std::string_view();
  }
  // Sets the stored text; does nothing outside the grid. text may be a view of any cell of this
  // grid (CellView). Writing a cell's own text again changes nothing and is not reported,
  // except a formula text (one that begins with "="): that is reported as a change, so that the
  // listener enters the formula again (computes it).
  void SetCell(int col, int row, std::string_view text);
  // Room for the cells of column col down to row rows - 1 (clamped to the grid), so that writing
  // them moves nothing: a reader that knows a column's height calls it before filling it.
  void ReserveColumn(int col, int rows);
  // Bulk writes: the texts go into column col from row firstRow down (clipped to the grid),
  // as SetCell would put them, with one change notification for the whole block instead of one
  // per cell. SetColumnNumbers writes each value as FloatToStr formats it (general format, 15
  // significant digits, the process-wide decimal separator).
  void SetColumnTexts(int col, int firstRow, std::vector<std::string> texts);
  void SetColumnNumbers(int col, int firstRow, const std::vector<double> &values);
  // The lowest row of column col whose text is not empty (an automatic row label counts); -1
  // for none (or outside the grid).
  int LastTextRow(int col) const;
  bool InGrid(int col, int row) const { return col >= 0 && row >= 0 && col < ColCount() && row < rowCount_; }

  // Background colour, white unless set; white outside the grid.
  GridColor CellColor(int col, int row) const;
  void SetCellColor(int col, int row, GridColor color);

  // Column widths and row heights in pixels; new columns and rows take the defaults.
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  int RowHeight(int row) const;
  void SetRowHeight(int row, int height);
  // The rows down to the last one whose height is not the default (those below have the default).
  int SizedRows() const { return static_cast<int>(rowHeights_.size()); }
  int DefaultColWidth() const { return defaultColWidth_; }
  int DefaultRowHeight() const { return defaultRowHeight_; }
  // Sets the defaults and gives every column / row that default.
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);

  // The selected block and the current cell (the cell the user is on).
  GridRect Selection() const { return selection_; }
  void SetSelection(const GridRect &rect) { selection_ = rect; }
  int CurrentCol() const { return currentCol_; }
  int CurrentRow() const { return currentRow_; }
  // Sets the current cell and selects it alone.
  void SetCurrentCell(int col, int row);

  // Inserts count empty rows before row `at` (at == RowCount appends); deletes count rows from
  // `at` (clamped to the grid). Columns likewise. Colours, heights/widths and hidden marks move
  // with their rows/columns.
  void InsertRows(int at, int count = 1);
  void DeleteRows(int at, int count = 1);
  // Deletes the rows listed (ascending; others are skipped, as are rows outside the grid) in one
  // pass, as DeleteRows would one by one from the bottom; at least one row stays.
  void DeleteRowSet(const std::vector<int> &rows);
  void InsertCols(int at, int count = 1);
  void DeleteCols(int at, int count = 1);

  // Empties every cell (fixed ones included, automatic headers then rewritten); colours stay.
  void ClearCells();
  // Replaces the whole content with another grid's (used by the file readers, which build into
  // a scratch grid and swap it in only when the file was read completely). Listener and update
  // state of this grid are kept.
  void AssignFrom(GridData &&other);

  // Sorts the rows top..bottom of the block by the keys, moving the cells of the columns
  // left..right (and their colours) with their rows. Numbers (the cells TryGridStrToFloat reads)
  // compare by value and come before texts (after them descending); texts compare as their
  // LowerText, byte by byte; cells of blanks only come last in either direction; equal rows keep
  // their order (stable). The rows are ordered by number, and each row's cells move once.
  // formulaKey (when given): the text a key cell holding a formula (its text begins with "=") is
  // compared by, asked with the cell's column and row before the sort (the value the formula
  // shows); without it a formula compares by its text. order (when given): for each row offset i
  // of the block (from its top), the offset of the row that row i now holds.
  void SortBlock(const GridRect &block, const std::vector<SortKey> &keys,
                 const std::function<std::string(int col, int row)> &formulaKey = nullptr,
                 std::vector<int> *order = nullptr);
  // Moves the texts of columns left..right along an order of rows, each text once, none copied:
  // row at(k) receives the text that stood in row at(from[k]), at(k) being rows[k], or top + k
  // when rows is empty. One change reported (BlockRewritten; inside BeginUpdate/EndUpdate a layout
  // change); automatic row labels and colours stay. False, nothing moved, unless from is an order
  // of 0 .. n - 1 (n its size, the size of rows when given) over distinct rows of the grid.
  bool MoveRowTexts(int left, int right, int top, const std::vector<int> &rows, std::vector<int> from);
  // Writes the texts of columns left..right of source's rows from[i] into row to[i] of this grid,
  // from column destCol on, for every i below the shorter list: a pass a column and one change
  // reported (BlockRewritten; inside BeginUpdate/EndUpdate a layout change), where SetCell would
  // report every cell. Cells outside source read as empty; cells outside this grid and automatic
  // row labels are not written; colours stay as they are. source is another grid.
  void CopyRowTexts(const GridData &source, int left, int right, const std::vector<int> &from, int destCol,
                    const std::vector<int> &to);
  // As CopyRowTexts, the texts exchanged instead of copied, no text copied: row to[i] of this grid
  // receives source's row from[i], and that row of source this grid's text of row to[i] (source
  // grows as needed; a change of its layout reported). from and to each list distinct rows; a
  // source column of automatic row labels is copied.
  void ExchangeRowTexts(GridData &source, int left, int right, const std::vector<int> &from, int destCol,
                        const std::vector<int> &to);
  // As ExchangeRowTexts with from and to both the rows top .. top + count - 1, each row keeping its
  // number: each column's stored cells change hands as a whole and the cells of the other rows
  // are handed back, so that the rows exchanged cost nothing. (Row by row, as ExchangeRowTexts,
  // where a column of automatic row labels or one outside either grid takes part, or the rows
  // reach past either grid.) sourceFormulas false: the caller knows that none of source's texts
  // in those rows is a formula, and the texts are not looked at for the report.
  void ExchangeRowRange(GridData &source, int left, int right, int top, int count, int destCol,
                        bool sourceFormulas = true);
  // Whether a row from top to bottom is hidden.
  bool HidesRows(int top, int bottom) const;
  // Appends copies of the cells of rows top .. top + count - 1 of column col to out, in row
  // order: what CellView reads, the cells held in their column copied as they are.
  void AppendColumnCells(int col, int top, int count, std::vector<CellText> &out) const;
  // The cells column col holds (index the row, down to its lowest stored cell), moved out: the
  // column then reads empty (a change of the layout reported). Automatic row labels are not
  // stored: none for their column.
  std::vector<CellText> TakeColumn(int col);
  // The cells of column col become these (index the row; those past the row count are dropped), as
  // TakeColumn handed them out: a change of the layout reported. Nothing for a column of
  // automatic row labels or outside the grid.
  void PutColumn(int col, std::vector<CellText> cells);

  // Row filter: hides every non-fixed row for which keep(row) is false; RemoveFilter shows all.
  void ApplyRowFilter(const std::function<bool(int row)> &keep);
  void RemoveFilter();
  // Names the filter applied last (each ApplyRowFilter and RemoveFilter gives a new number, unique
  // in the program; 0 before any): rows hidden under one number are hidden by that filter, so
  // whoever keeps which rows were hidden knows whether the same filter holds now.
  uint64_t FilterGeneration() const { return filterGeneration_; }
  bool RowHidden(int row) const;
  void SetRowHidden(int row, bool hidden);

  // Looks for text in the non-fixed cells row by row, starting after (col, row) and wrapping
  // round once; on success sets col and row to the cell found.
  bool FindText(const std::string &what, const FindOptions &options, int &col, int &row) const;
  // Replaces what by with in one cell (every occurrence; the whole text with WholeCell);
  // returns the number of replacements.
  int ReplaceInCell(int col, int row, const std::string &what, const std::string &with, const FindOptions &options);
  // Replaces in every non-fixed cell; returns the number of cells changed.
  int ReplaceAll(const std::string &what, const std::string &with, const FindOptions &options);

  // Goes up with every change of a cell text, of the layout or of the fixed counts (never down),
  // listener or not: whoever keeps something derived from the texts compares it to know whether
  // they may have changed since.
  uint64_t Revision() const { return revision_; }

  // Change notifications (nullptr for none; the listener outlives its registration).
  void SetListener(GridListener *listener) { listener_ = listener; }
  GridListener *Listener() const { return listener_; }
  // Bulk changes: while an update is open, changes are not reported one by one; the outermost
  // EndUpdate reports one LayoutChanged when the layout changed, otherwise one CellsChanged
  // with the cells whose texts changed.
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();

private:
  template <class G>
  void TakeContent(G &&other);
  template <bool exchange, class Source>
  void TransferRowTexts(Source &source, int left, int right, const std::vector<int> &from, int destCol,
                        const std::vector<int> &to);
  // Writes the letters of columns >= fromCol and drops texts stored where the row labels stand.
  void RefreshHeaders(int fromCol);
  // The automatic label of a row (see MakeRowLabel in the source for how long the view lives).
  std::string_view RowLabel(int row) const;
  // The stored cells of a column reach at least `rows` rows (at most the row count).
  std::vector<CellText> &ColumnCells(int col, int rows);
  template <class Make>
  void WriteColumn(int col, int firstRow, int n, Make make);
  void NotifyLayout();
  void NotifyCell(int col, int row);
  // Inserts count new column keys at `at`.
  void NewColumnKeys(int at, int count);
  void NotifyBlock(const GridRect &block, bool formulas);

  std::vector<std::vector<CellText>> cells_;   // [col][row]; rows past a column's end are empty
  std::vector<std::vector<GridColor>> colors_;  // [col][row]; an empty column means all white
  std::vector<int> colWidths_;
  std::vector<uint64_t> colKeys_;               // per column (ColumnKey)
  std::vector<int> rowHeights_;                 // down to the last row not of the default height
  std::vector<uint8_t> hidden_;                 // per row; empty when no row is hidden
  uint64_t filterGeneration_ = 0;               // FilterGeneration
  int rowCount_ = 0;
  int fixedCols_ = 0, fixedRows_ = 0;
  int defaultColWidth_ = 64, defaultRowHeight_ = 24;
  bool autoHeaders_ = false;
  GridRect selection_;
  int currentCol_ = 0, currentRow_ = 0;
  GridListener *listener_ = nullptr;
  int updateDepth_ = 0;
  bool layoutInUpdate_ = false;
  std::vector<std::pair<int, int>> cellsInUpdate_; // with a listener, until the layout changes
  uint64_t revision_ = 0;
};

} // namespace oxgrid
