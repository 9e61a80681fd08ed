#pragma once
// Read-only view of a spreadsheet grid as the model-column parser sees it.
//
// The data window's grid, the model editor's preview grid and the tests all feed the parser through
// this interface. Columns and rows are the grid's own indices, from 0: row 0 holds the column
// letters ("A" for column 1), rows 0..FixedRows()-1 are fixed (the last of them is the name row),
// data start in row FixedRows(); column 0 holds the row labels.

#include <map>
#include <string>
#include <utility>
#include <vector>

class IModelGrid {
public:
  virtual ~IModelGrid() = default;
  // Number of columns, row labels included (so the last column is ColCount() - 1).
  virtual int ColCount() const = 0;
  // Number of rows, fixed rows included.
  virtual int RowCount() const = 0;
  // Number of fixed rows; the name row is FixedRows() - 1.
  virtual int FixedRows() const = 0;
  // Stored (raw) text of a cell; "" for a cell outside the grid.
  virtual std::string CellText(int col, int row) const = 0;
  // The text the cell shows as a value: for a formula cell (stored text beginning with "=") the
  // value its formula last computed, as text ("0" when none); for any other cell its stored text.
  virtual std::string CellValueText(int col, int row) const = 0;
  // The column's letter: the text of row 0 in that column.
  virtual std::string ColumnLetter(int col) const { return CellText(col, 0); }
};

// Spreadsheet column letters: 1 -> "A", 26 -> "Z", 27 -> "AA"; "" for col < 1.
std::string ColumnLetterOf(int col);

// A grid held in memory: string cells, a value per formula cell, row 0 filled with the column
// letters. Used by the tests, the benchmarks and the fuzzing harness; the model editor may use it
// for its preview.
class TMemoryModelGrid : public IModelGrid {
public:
  // cols and rows count the fixed column and the fixedRows fixed rows as well.
  TMemoryModelGrid(int cols, int rows, int fixedRows = 2);

  int ColCount() const override { return cols_; }
  int RowCount() const override { return rows_; }
  int FixedRows() const override { return fixedRows_; }
  std::string CellText(int col, int row) const override;
  std::string CellValueText(int col, int row) const override;

  // Stores a cell's text; a cell outside the grid is ignored.
  void SetCell(int col, int row, std::string text);
  // The value a formula cell shows (its stored text must begin with "=").
  void SetFormulaValue(int col, int row, std::string value);
  // Writes a model column: name into the name row, lines into the data rows from the first one on.
  void SetColumn(int col, const std::string &name, const std::vector<std::string> &lines);

private:
  int cols_, rows_, fixedRows_;
  std::vector<std::string> cells_;  // row-major
  std::map<std::pair<int, int>, std::string> values_;
};
