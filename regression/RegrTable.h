#pragma once
// The read-only view of the analysis grid that the regression engine reads its observations from.
// The data window's grid is adapted to it; tests fill a VectorRegrTable.

#include <string>
#include <vector>

// A table of cell texts addressed (column, row), both 0-based as in the grid: row 0 .. FixedRows()-1
// are the fixed rows, and the last fixed row holds the column descriptors ("name;kind;coding;level1;..").
// Column 0 is the grid's fixed column. Cells outside the table read as the empty text.
class IRegrTable {
 public:
  virtual ~IRegrTable() = default;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  virtual int FixedRows() const = 0;
  virtual std::string Cell(int col, int row) const = 0;
};

// An in-memory table: cells[row][col]; rows may be ragged.
class VectorRegrTable : public IRegrTable {
 public:
  VectorRegrTable(std::vector<std::vector<std::string>> cells, int fixedRows)
      : cells_(std::move(cells)), fixedRows_(fixedRows) {}
  int ColCount() const override {
    size_t c = 0;
    for (const auto &r : cells_) c = std::max(c, r.size());
    return static_cast<int>(c);
  }
  int RowCount() const override { return static_cast<int>(cells_.size()); }
  int FixedRows() const override { return fixedRows_; }
  std::string Cell(int col, int row) const override {
    if (row < 0 || row >= RowCount() || col < 0) return {};
    const auto &r = cells_[static_cast<size_t>(row)];
    return col < static_cast<int>(r.size()) ? r[static_cast<size_t>(col)] : std::string();
  }
  void SetCell(int col, int row, const std::string &text) {
    if (row < 0 || col < 0) return;
    if (row >= RowCount()) cells_.resize(static_cast<size_t>(row) + 1);
    auto &r = cells_[static_cast<size_t>(row)];
    if (col >= static_cast<int>(r.size())) r.resize(static_cast<size_t>(col) + 1);
    r[static_cast<size_t>(col)] = text;
  }

 private:
  std::vector<std::vector<std::string>> cells_;
  int fixedRows_;
};

// Field k (1-based) of the descriptor of a column (the text of the table's last fixed row split
// at ";"); k = 0 gives the number of fields as text (the part after the last ";" counts even when
// empty); a k above the number of fields gives "-1"; column -1 reads the default descriptor
// "Name;p;n; "; column 0 gives the empty text.
std::string RegrColumnProperty(const IRegrTable &t, int col, int k);
