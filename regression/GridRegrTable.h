#pragma once
// The analysis grid (GridData) seen through the regression engine's read-only table.

#include "GridData.h"
#include "RegrTable.h"

class GridRegrTable : public IRegrTable {
 public:
  explicit GridRegrTable(const oxgrid::GridData &grid) : grid_(grid) {}
  int ColCount() const override { return grid_.ColCount(); }
  int RowCount() const override { return grid_.RowCount(); }
  int FixedRows() const override { return grid_.FixedRows(); }
  std::string Cell(int col, int row) const override { return grid_.Cell(col, row); }

 private:
  const oxgrid::GridData &grid_;
};
