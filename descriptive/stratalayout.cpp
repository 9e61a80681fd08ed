#include "stratalayout.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>
#include <cmath>

TStrataLayout ComputeStrataLayout(int pageWidth, int pageHeight, bool automatic, int &typedColumns,
                                  int &typedRows) {
  TStrataLayout l = ComputeStrataGrid(pageWidth, pageHeight, 380, 250, automatic, typedColumns, typedRows);
  // Every small chart has a level set of its own.
  l.Columns = std::min(l.Columns, kMaxLevelSets - 1);
  l.Rows = std::min(l.Rows, (kMaxLevelSets - 1) / l.Columns);
  l.CellWidth = std::max(1, (pageWidth - 8) / l.Columns);
  l.CellHeight = std::max(1, (pageHeight - 30) / l.Rows);
  typedColumns = l.Columns;
  typedRows = l.Rows;
  return l;
}

int StrataSetAt(const TStrataLayout &l, int x, int y, int &selectedColumn, int &selectedRow) {
  if (x < 0 || y < 0) return 0;
  selectedColumn = x / l.CellWidth + 1;
  selectedRow = y / l.CellHeight + 1;
  if (selectedColumn > l.Columns || selectedRow > l.Rows) return 0;
  return (selectedRow - 1) * l.Columns + selectedColumn + 1;
}

TStrataLayout ComputeStrataGrid(int pageWidth, int pageHeight, int cellWidth, int cellHeight, bool automatic,
                                int &typedColumns, int &typedRows) {
  const int width = pageWidth - 8, height = pageHeight - 30;
  int cols = std::max(0, width) / std::max(1, cellWidth);
  int rows = std::max(0, height) / std::max(1, cellHeight);
  if (!automatic) {
    if (typedColumns > cols) typedColumns = cols;
    if (cols > 0) cols = typedColumns;
    if (typedRows > rows) typedRows = rows;
    if (rows > 0) rows = typedRows;
  }
  TStrataLayout l;
  l.Columns = std::max(1, cols);
  l.Rows = std::max(1, rows);
  l.CellWidth = std::max(1, width / l.Columns);
  l.CellHeight = std::max(1, height / l.Rows);
  typedColumns = l.Columns;
  typedRows = l.Rows;
  return l;
}

std::string LimitSuggestion(const std::string &text, bool upper) {
  const long double v = StrToFloatAny(text);
  if (IsMissing(static_cast<double>(v))) return {};
  const std::string t = vcl::Trim(text);
  const size_t pos = t.find_first_of(".,");
  const int d = pos == std::string::npos ? 0 : static_cast<int>(t.size() - pos - 1);
  const long double step = std::pow(10.0L, -(d + 1));
  std::string s = vcl::FloatToStr(static_cast<double>(upper ? v + step : v - step));
  if (const size_t c = s.find(','); c != std::string::npos) s[c] = '.';
  return s;
}
