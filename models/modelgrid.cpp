#include "modelgrid.h"

#include "GridText.h"

std::string ColumnLetterOf(int col) { return oxgrid::ColumnLetters(col - 1); }

TMemoryModelGrid::TMemoryModelGrid(int cols, int rows, int fixedRows)
    : cols_(cols < 1 ? 1 : cols), rows_(rows < 1 ? 1 : rows),
      fixedRows_(fixedRows < 1 ? 1 : fixedRows),
      cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_)) {
  for (int c = 1; c < cols_; ++c) cells_[static_cast<size_t>(c)] = ColumnLetterOf(c);
}

std::string TMemoryModelGrid::CellText(int col, int row) const {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return {};
  return cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
}

std::string TMemoryModelGrid::CellValueText(int col, int row) const {
  std::string text = CellText(col, row);
  if (text.empty() || text[0] != '=') return text;
  auto it = values_.find({col, row});
  return it == values_.end() ? std::string("0") : it->second;
}

void TMemoryModelGrid::SetCell(int col, int row, std::string text) {
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return;
  cells_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)] =
      std::move(text);
}

void TMemoryModelGrid::SetFormulaValue(int col, int row, std::string value) {
  values_[{col, row}] = std::move(value);
}

void TMemoryModelGrid::SetColumn(int col, const std::string &name,
                                 const std::vector<std::string> &lines) {
  SetCell(col, fixedRows_ - 1, name);
  for (size_t i = 0; i < lines.size(); ++i)
    SetCell(col, fixedRows_ + static_cast<int>(i), lines[i]);
}
