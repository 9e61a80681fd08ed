#pragma once
// The read-only view of the hidden analysis grid that the process-control computations read:
// cell texts addressed (column, row) from 0, the fixed rows on top, the last fixed row holding
// the column descriptors ("name;kind;coding;level 1;level 2;..."). The windows adapt their grid
// to it; the tests use TTextTable.
#include <cstdint>
#include <string>
#include <vector>

class TSpcTable {
public:
  virtual ~TSpcTable() = default;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  // Rows 0..FixedRows() - 1 are headers; data rows start at FixedRows().
  virtual int FixedRows() const = 0;
  // The text of cell (col, row); "" outside the table.
  virtual std::string Cell(int col, int row) const = 0;
};

// A table held as texts: Rows[row][col]; a row shorter than others reads "" beyond its end.
class TTextTable : public TSpcTable {
public:
  TTextTable() = default;
  TTextTable(std::vector<std::vector<std::string>> rows, int fixedRows)
      : Rows(std::move(rows)), Fixed(fixedRows) {}
  int ColCount() const override;
  int RowCount() const override { return static_cast<int>(Rows.size()); }
  int FixedRows() const override { return Fixed; }
  std::string Cell(int col, int row) const override;

  std::vector<std::vector<std::string>> Rows;
  int Fixed = 1;
};

// Field k of the descriptor of column col (the cell of the last fixed row), fields split at
// ';' and counted from 1; k = 0 gives the number of fields as text; a field beyond the last
// reads "-1"; col = -1 reads the default descriptor "Name;p;n; ". A ';' that ends the
// descriptor does not open a further field.
std::string GetColumnProperty(int col, int k, const TSpcTable &table);

// Number of data rows of column col: data rows from FixedRows() down to the first empty cell.
int CountDataRows(const TSpcTable &table, int col);

// The levels of one attribute column for one diagram: Checked[l - 1] for level l (level l is
// descriptor field l + 3).
struct TLevelSelection {
  int Column = -1;
  std::vector<uint8_t> Checked;
  bool operator==(const TLevelSelection &) const = default;
};

// The level name of the attribute cell in (col, row): the cell text when the coding field
// (field 3) is "d", otherwise the descriptor field (number + 3) of the whole number the cell
// holds ("" when it holds none or the field does not exist).
std::string LevelNameOfCell(const TSpcTable &table, int col, int row);
// The 1-based level number of a level name: the first level field equal to it; 0 for none.
int LevelNumberOfName(const TSpcTable &table, int col, const std::string &name);
// True when the row's level of every attribute column is checked; a cell whose text names no
// level drops the row.
bool RowPassesLevels(const TSpcTable &table, const std::vector<TLevelSelection> &levels, int row);
// The level names of one attribute column read once: LevelOfRow gives what
// LevelNumberOfName(LevelNameOfCell(row)) gives, without parsing the descriptor for every row.
class TLevelIndex {
public:
  TLevelIndex(const TSpcTable &table, int col);
  int LevelOfRow(const TSpcTable &table, int row) const;

private:
  int col_;
  bool named_;                      // coding "d": the cells hold level names
  std::vector<std::string> fields_; // descriptor fields 4.. (level 1 first)
  int NumberOfName(const std::string &name) const;
};

// The names of the checked levels of one attribute column, each followed by "; ".
std::string CheckedLevelList(const TSpcTable &table, const TLevelSelection &levels);
