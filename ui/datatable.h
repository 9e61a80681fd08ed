#pragma once
// TDataTable: the widget-free content of a data window - the spreadsheet grid `Odata` with its
// formula engine, the column descriptors and the window's table state.
//
// Grid layout: 1 fixed column (row labels, grid row 2 is labelled "1"), 2 fixed rows (row 0 the
// column letters, row 1 the name row), data from row 2. Cells are addressed (column, row) from
// 0, fixed ones included.
//
// A column descriptor is one text of ";"-separated fields: name; kind ("n" data, "d" defect or
// subgroup counts, "p" attribute, "m" model); coding ("d" by default); then the attribute's
// level names. `ColumnDescriptors` is indexed by column number and has at least ColCount + 2
// entries (entry 0 belongs to no column); it, not the name row, is the authority.

#include "FileIdentity.h"
#include "FormulaEngine.h"
#include "GridData.h"
#include "modelgrid.h"
#include "tablework.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ox {

class TDataTable {
public:
  static constexpr int kInitialCols = 31;
  static constexpr int kInitialRows = 402;
  static constexpr int kFixedCols = 1;
  static constexpr int kFixedRows = 2;
  static constexpr int kNameRow = kFixedRows - 1;

  // A new table of cols x rows cells (fixed ones included), every column named by SetFixedText.
  explicit TDataTable(int cols = kInitialCols, int rows = kInitialRows);
  ~TDataTable();
  TDataTable(const TDataTable &) = delete;
  TDataTable &operator=(const TDataTable &) = delete;

  oxgrid::GridData &Grid() { return Odata; }
  const oxgrid::GridData &Grid() const { return Odata; }
  oxgrid::FormulaEngine &Engine() { return *engine_; }
  const oxgrid::FormulaEngine &Engine() const { return *engine_; }

  // Replaces grid content and descriptors in one step (a document just read); the engine
  // re-reads every formula.
  void Assign(oxgrid::GridData &&grid, std::vector<std::string> descriptors);

  // Grows ColumnDescriptors to at least ColCount + 2 entries.
  void GrowDescriptors();
  // Names every column 1..ColCount-1 whose descriptor is empty or whose name is a default one
  // (IsDefaultColumnName): the name row gets "Име" and the column number, the descriptor that
  // name and ";n;d;". A name of the user's that begins with "Име" keeps its column's kind.
  void SetFixedText();
  // Refreshes the level names of column col's descriptor from its data cells: nothing without
  // ";d"; the descriptor is cut after its first ";d"; an attribute column (";p") gets ";" and
  // each distinct non-empty cell text (trimmed), in order of first appearance.
  void CollectAttributeLevels(int col);
  // Writes field 1 of every descriptor into the name row (the names shown between saves).
  void ShowNames();
  // Writes the full descriptors into the name row (while a document is being written).
  void ShowDescriptors();
  // LastUsedCol / LastUsedRow := the grid's used range.
  void RefreshUsedRange();
  // Structural changes: the descriptors move with their columns, new columns get empty
  // descriptors (SetFixedText names them), counts are clamped to the grid.
  void InsertColumns(int at, int count);
  void RemoveColumns(int at, int count);
  void InsertRows(int at, int count);
  void DeleteRows(int at, int count);

  // The descriptor of column col ("" outside the array).
  const std::string &Descriptor(int col) const;

  // Whether a computation of the table runs (TTableWork): one that lets events through while it
  // works on the table, so that whatever would free the table meanwhile must wait for it.
  bool Working() const { return work_->running > 0; }
  // Hears when the first computation of the table begins (true) and when the last one has ended
  // (false); empty for none. Called on the thread of the computations.
  void SetWorkListener(std::function<void(bool working)> listener) { work_->listener = std::move(listener); }
  // Where the table counts its computations, for a window launched from it (TTableWorkHandle).
  TTableWorkHandle WorkHandle() const { return TTableWorkHandle(work_); }
  // Stops every computation of the table that runs now (TTableWork::Stop): those given a stop
  // are asked to end at their next step; the others are waited for.
  void StopWork();

  oxgrid::GridData Odata;
  std::vector<std::string> ColumnDescriptors;
  int CurrentRow = kFixedRows, CurrentCol = 1;
  int LastUsedRow = -1, LastUsedCol = -1;
  bool Changed = false;       // the table differs from its file
  bool SaveSucceeded = false; // set by the last save
  bool Loaded = false;        // set when the last open succeeded
  std::string DocumentName;   // the document's path, or "Таблица - " and a number for a new table
  // The document's folder (absolute, no trailing '/'): that of its file once the table was opened
  // or saved to a native format; for a new table the process's current folder when the table was
  // made. What computes for this table (the grid function MODEL, the windows launched from it)
  // resolves its relative file names here, whatever document is opened meanwhile.
  std::string DocumentFolder;
  // The file the table was last read from or saved to in a native format (its path from the
  // root, as bytes; for a text import the text file), and that file as it was then (empty and not Known for a new
  // table): a save over it first looks whether another program changed it since, and an open
  // looks whether the document is open already.
  std::string DocumentFilePath;
  vcl::TFileIdentity DocumentFile;

private:
  friend class TTableWork;
  std::unique_ptr<oxgrid::FormulaEngine> engine_;
  std::shared_ptr<TTableWorkCount> work_ = std::make_shared<TTableWorkCount>();
};

// The absolute folder of a file (the current folder for a bare name), without a trailing '/'.
std::string FolderOfFile(const std::string &path);

// Field k of a descriptor text: the text is split at every ";" (the text after the last ";" is
// the final field, possibly empty); k = 0 gives the field count in decimal, 1..count the field,
// a larger k "-1" (and a negative k "-1").
std::string GetDescriptorField(const std::string &descriptor, int k);

// Field k of column col's descriptor as the grid's name row (row FixedRows - 1) holds it.
// Column 0 gives ""; column -1 is the pseudo attribute column "Name;p;n; ".
std::string GetColumnProperty(int col, int k, const oxgrid::GridData &grid);

// The text a cell shows as a value: for a formula cell (its text begins with "=") the value its
// engine computed, with up to 15 significant digits and the process-wide decimal separator; a
// formula not computed yet is computed now (never read as 0). Any other cell gives its stored
// text. A grid without an engine (a hidden analysis grid) gives every cell's stored text.
std::string GetCellValueText(const oxgrid::GridData &grid, int col, int row);

// The table as the model parser reads it (stored texts and value texts of its grid).
class TTableModelGrid : public IModelGrid {
public:
  explicit TTableModelGrid(const TDataTable &table) : table_(table) {}
  int ColCount() const override { return table_.Odata.ColCount(); }
  int RowCount() const override { return table_.Odata.RowCount(); }
  int FixedRows() const override { return table_.Odata.FixedRows(); }
  std::string CellText(int col, int row) const override { return table_.Odata.Cell(col, row); }
  std::string CellValueText(int col, int row) const override { return ox::GetCellValueText(table_.Odata, col, row); }

private:
  const TDataTable &table_;
};

// Trims blanks (and other control characters up to ' ') at both ends, like Delphi's Trim.
std::string TrimText(const std::string &s);

// Whether name is a column's default name: "Име" followed by digits only ("Име12"). "Име" alone,
// and a name of the user's that begins with "Име" ("Име на оператора"), are not one.
bool IsDefaultColumnName(std::string_view name);

} // namespace ox
