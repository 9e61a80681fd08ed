#pragma once
// The data window's editing commands on its table, without widgets: clipboard transfer,
// deletion, replication, insertion and removal of rows and columns, clearing of columns,
// transposition, find and replace, and the sort hand-over's block copies.
//
// Every command that changes cells stores its undo step in the store first (its action name as
// the undo list shows it), keeps LastUsedRow/LastUsedCol and the descriptors up to date and sets
// Changed. Grid coordinates (column, row) from 0, fixed rows and column included; a selection is
// a GridRect of non-fixed cells. A command that finds nothing to do stores no step and changes
// nothing.

#include "GridData.h"
#include "datatable.h"
#include "undo.h"

#include <functional>
#include <string>
#include <vector>

namespace ox {

// The largest table the editing commands grow the grid to (rows and columns, fixed ones
// included, and cells in all): beyond them a command is refused with a message.
inline constexpr int kMaxTableRows = 1048576 + TDataTable::kFixedRows;
inline constexpr int kMaxTableCols = 16384 + TDataTable::kFixedCols;
inline constexpr long long kMaxTableCells = 50'000'000;

// The selection cut to the grid (at least the current cell when the grid has none).
oxgrid::GridRect TableSelection(const TDataTable &table);
// The row filter: whether it hides a row of top..bottom, and the rows of top..bottom it shows.
// The commands below act only on the rows shown: Del empties their cells, Ctrl+Del deletes them,
// a paste and a replication lay the clipboard's rows on them in order, a copy leaves the hidden
// rows out, and a transpose over hidden rows is refused with a message.
bool HidesRows(const TDataTable &table, int top, int bottom);
std::vector<int> ShownRows(const TDataTable &table, int top, int bottom);

// ---- Clipboard -----------------------------------------------------------------------------
// The selection's value texts (a formula gives its value): per row the cells joined by TAB,
// each row ended by CR LF; rows the row filter hides are left out.
std::string SelectionValuesText(const TDataTable &table, const oxgrid::GridRect &sel);
// Pastes clipboard text at the current cell (undo "нанеси от клипборда" from the current cell
// to the last row and column of the grid or of the pasted block, whichever is further). False
// (nothing changed) for empty text or when the block would pass the table's maximum size
// (message in error).
// The texts are written as they stand, formulas too, except when the text is the one the last
// copy with formulas or cut of this program put on the clipboard (ClipboardOrigin) and no row is
// hidden where it lands:
// - after a cut, with the table unchanged since, the cells move as the spreadsheets move them:
//   every reference of the table's formulas and model texts into the cut block follows it to the
//   pasted place, and the pasted formulas' references into the block go with them (the other
//   references stay); a model column named by MODEL follows when the block held all of its
//   column. The texts rewritten outside the block go with the paste's undo step;
// - after a copy, a pasted model column (one whose column was a model column when copied) reads
//   its own cells: its formula's and its ranges' references into the copied part of its column
//   follow to the new place, as the model editor re-addresses a model's formula. Everything else
//   is written as copied.
bool PasteText(TDataTable &table, TUndoStore &undo, const std::string &text, std::string &error);

// Where the clipboard's text came from: the block the last copy with formulas (or cut) of this
// program copied, with the text it put on the clipboard.
struct TClipboardOrigin {
  std::string text;                // as put on the clipboard (CR removed)
  oxgrid::GridRect block;          // the cells copied, as numbered then
  std::vector<uint64_t> keys;      // the keys of its columns (GridData::ColumnKey)
  std::vector<char> models;        // per column of the block: a model column (descriptor kind "m")
  bool wholeColumns = false;       // the block held every text of its columns' data rows
  bool cut = false;                // the block was emptied by a cut
  uint64_t revision = 0;           // cut: the table's revision once emptied
};
TClipboardOrigin &ClipboardOrigin();
// Notes a copy with formulas of sel whose clipboard text is text (SelectionToText).
void NoteCopiedBlock(const TDataTable &table, const oxgrid::GridRect &sel, const std::string &text);
// Notes that the block just noted was emptied by a cut (DeleteSelection) of the table.
void NoteCutDone(const TDataTable &table);
// Empties the selection's cells (undo "изтрий от таблицата").
void DeleteSelection(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
// Lays the clipboard block down `times` times, one copy below the other, from the current cell
// (undo "размножи копираното" for everything it reaches). False with a message when the text
// holds no cell, times is below 1, or the copies would pass the table's maximum size.
bool Replicate(TDataTable &table, TUndoStore &undo, const std::string &text, long long times, std::string &error);

// ---- Rows and columns (n = the selection's rows or columns) ---------------------------------
// The references of every formula and model text follow their cells (referencefollow.h); the
// texts rewritten go with the command's undo step. Each returns the messages for model texts
// whose cells were deleted (lines joined by LF), empty when there is none.
std::string InsertColumnsBefore(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
std::string InsertColumnsAfter(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
std::string RemoveSelectedColumns(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
std::string DeleteSelectedRows(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
std::string InsertRowsAbove(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
std::string InsertRowsBelow(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);
// Empties the selected columns (name row included), names them "Име" and their number and
// resets their descriptors (undo "изчисти колона"). Under the row filter only the rows shown are
// emptied, and a column that still holds something in a hidden row keeps its name and descriptor.
void ClearSelectedColumns(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &sel);

// ---- Transpose -------------------------------------------------------------------------------
// The block the command transposes: the selection cut to the used range (never empty).
oxgrid::GridRect TransposeSource(const TDataTable &table, const oxgrid::GridRect &sel);
// True when a cell the transposed block lands on, outside the source block, holds a text.
bool TransposeOverwrites(const TDataTable &table, const oxgrid::GridRect &source);
// Transposes the source block in place (its top left corner stays), growing the grid; one undo
// step "транспониране" covers the source and its image. False with a message when the image
// would pass the table's maximum size, or when the row filter hides a row of the source or of
// its image.
bool Transpose(TDataTable &table, TUndoStore &undo, const oxgrid::GridRect &source, std::string &error);

// ---- Find and replace --------------------------------------------------------------------------
struct TFindOptions {
  bool MatchCase = false;  // letters compare with their case ("&ГлАвНи/МаЛкИ")
  bool WholeWords = false; // the text must stand as a whole word ("&Само цели думи")
  bool Up = false;         // "Посока": upwards, from the current cell towards the table's start
  bool InHeaders = false;  // "&В сините клетки": the name row is searched too
  // "Обхват": the block searched (grid coordinates; its data rows, and with InHeaders the name
  // row of its columns); an empty block stands for the whole table.
  oxgrid::GridRect Scope = {};
};
// Searches the columns from 1 (the scope's), row by row, each row left to right (downwards;
// upwards the reverse), with the name row before the data rows when the options take it (the
// rows the row filter hides are passed over), from
// the cell after (col, row) (the cell itself with fromCurrent), wrapping round once. A start
// outside the searched cells starts at the first of them in the direction. True with col and
// row set to the cell found; wrapped tells whether the search passed the end to get there.
bool FindInTable(const TDataTable &table, const std::string &what, const TFindOptions &options, int &col,
                 int &row, bool &wrapped, bool fromCurrent = false);
// Replaces in one cell (undo step named old text, " -> ", new text). In the name row the first
// occurrence of the old name in the column's descriptor becomes the new name as well. False when
// the cell does not hold the text or lies in a row the filter hides.
bool ReplaceCell(TDataTable &table, TUndoStore &undo, int col, int row, const std::string &what,
                 const std::string &with, const TFindOptions &options);
// ReplaceCell over every cell the options search, as one undo step named what, " -> ", with
// (over the block from the first to the last cell changed); returns the number of cells changed.
int ReplaceEverywhere(TDataTable &table, TUndoStore &undo, const std::string &what, const std::string &with,
                      const TFindOptions &options);

// ---- Copy settings ---------------------------------------------------------------------------
// Column target takes the descriptor of column source (undo "копирай настройките" for row 0 of
// target); its name row shows the new name.
void CopyColumnSettings(TDataTable &table, TUndoStore &undo, int source, int target);

} // namespace ox
