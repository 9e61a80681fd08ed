#include "outilgrid.h"

#include "GridStreams.h"
#include "Cp1251.h"
#include "GridText.h"
#include "SysUtils.h"
#include "TempFiles.h"
#include "oxmat.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <array>

namespace oxgrid {

namespace {

// A cell of TAB text: quoted when it holds a TAB or a line break, or begins with a quote.
std::string TabField(const std::string &s) {
  const bool quote = s.find_first_of("\t\r\n") != std::string::npos || (!s.empty() && s[0] == '"');
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

} // namespace

std::vector<std::vector<std::string>> SplitClipboardText(const std::string &text) {
  // A NUL character is no text: no text file of the program could keep it (their readers take a
  // NUL byte for a file that is not text), so it is left out of the cells.
  const bool nul = text.find('\0') != std::string::npos;
  std::string withoutNul;
  if (nul) {
    withoutNul = text;
    withoutNul.erase(std::remove(withoutNul.begin(), withoutNul.end(), '\0'), withoutNul.end());
  }
  const std::string &t = nul ? withoutNul : text;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool pending = false; // a cell has begun and not ended
  bool afterCR = false;
  bool cellStart = true;
  size_t i = 0;
  while (i < t.size()) {
    if (cellStart && t[i] == '"') {
      std::string q;
      size_t j = 0;
      const bool closed = ReadQuotedField(t, i, q, j);
      if (closed && (j == t.size() || t[j] == '\t' || t[j] == '\r' || t[j] == '\n')) {
        cell = std::move(q);
        pending = true;
        cellStart = false;
        afterCR = false;
        i = j;
        continue;
      }
    }
    const char c = t[i++];
    cellStart = false;
    if (c == '\t' || c == '\r') {
      if (!(afterCR && c == '\t')) {
        row.push_back(std::move(cell));
        cell.clear();
      }
      pending = false;
      afterCR = c == '\r';
      cellStart = true;
      continue;
    }
    if (c == '\n') {
      if (!afterCR) row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      pending = false;
      afterCR = false;
      cellStart = true;
      continue;
    }
    cell += c;
    pending = true;
    afterCR = false;
  }
  if (pending) row.push_back(std::move(cell));
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

int TextCellsFrom(const GridData &grid, int col, int fromRow) {
  if (col < 0 || col >= grid.ColCount()) return 0;
  int n = 0;
  for (int r = std::max(fromRow, 0); r < grid.RowCount(); ++r) {
    const std::string_view c = grid.CellView(col, r);
    n += std::any_of(c.begin(), c.end(), [](char ch) { return static_cast<unsigned char>(ch) > ' '; });
  }
  return n;
}

void GetGridUsedRange(const GridData &grid, int &lastCol, int &lastRow) {
  lastCol = -1;
  lastRow = -1;
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) {
    const int r = grid.LastTextRow(c);
    if (r >= grid.FixedRows()) {
      lastCol = c;
      lastRow = std::max(lastRow, r);
    }
  }
}

void GridToDataMatrix(const GridData &grid, TDataMatrix &matrix) {
  int lastCol = -1, lastRow = -1;
  GetGridUsedRange(grid, lastCol, lastRow);
  matrix.clear();
  if (lastCol < 0) return;
  const int rows = lastRow - grid.FixedRows() + 1, cols = lastCol - grid.FixedCols() + 1;
  matrix.assign(static_cast<size_t>(rows), TDataVector(static_cast<size_t>(cols), MissingValue));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) matrix[i][j] = GridStrToFloat(grid.CellView(grid.FixedCols() + j, grid.FixedRows() + i));
}

void GridToMatrix(const GridData &grid, std::unique_ptr<TMatrix> &matrix, bool &failed) {
  int lastCol = -1, lastRow = -1;
  GetGridUsedRange(grid, lastCol, lastRow);
  failed = true;
  if (lastCol < 0) return;
  const int cols = lastCol - grid.FixedCols() + 1, rows = lastRow - grid.FixedRows() + 1;
  TMatrix m(cols, rows);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const double v = GridStrToFloat(grid.CellView(grid.FixedCols() + c - 1, grid.FixedRows() + r - 1));
      if (IsMissing(v)) return; // the caller's matrix stays as it was
      m(c, r) = v;
    }
  if (matrix)
    *matrix = std::move(m);
  else
    matrix = std::make_unique<TMatrix>(std::move(m));
  failed = false;
}

void DataMatrixToGrid(const TDataMatrix &matrix, int firstRow, int firstCol, const std::vector<std::string> &names,
                      GridData &grid) {
  if (matrix.empty() || matrix[0].empty()) return;
  const int rows = static_cast<int>(matrix.size()), cols = static_cast<int>(matrix[0].size());
  grid.SetColCount(std::max(grid.ColCount(), firstCol + cols));
  grid.SetRowCount(std::max(grid.RowCount(), firstRow + rows));
  if (grid.FixedRows() > 0) {
    const int nameRow = grid.FixedRows() - 1;
    for (int c = grid.FixedCols(); c < grid.FixedCols() + cols && c < grid.ColCount(); ++c) {
      std::string blank = grid.Cell(c, nameRow);
      blank.erase(std::remove(blank.begin(), blank.end(), ' '), blank.end());
      if (!blank.empty()) continue;
      const size_t k = static_cast<size_t>(c - grid.FixedCols());
      grid.SetCell(c, nameRow, k < names.size() ? names[k] : std::string("x").append(std::to_string(k + 1)));
    }
  }
  for (int i = 0; i < rows; ++i) {
    const int row = firstRow + i;
    // A grid with automatic headers makes its row labels itself.
    if (grid.FixedCols() > 0 && !grid.AutoHeaders()) grid.SetCell(0, row, std::to_string(row - grid.FixedRows() + 1));
    for (int j = 0; j < cols && j < static_cast<int>(matrix[i].size()); ++j) {
      const double v = matrix[i][j];
      grid.SetCell(firstCol + j, row, IsMissing(v) ? std::string() : FloatToStrExact(v));
    }
  }
}

void CopyGridBlock(const GridData &source, int c1, int r1, int c2, int r2, int destCol, int destRow, GridData &dest) {
  int dr = destRow;
  for (int r = r1; r <= r2; ++r) {
    if (dest.RowCount() <= dr) dest.SetRowCount(dr + 1);
    int dc = destCol;
    bool copied = false;
    for (int c = c1; c <= c2; ++c) {
      if (dest.ColCount() <= dc) dest.SetColCount(dc + 1);
      if (source.CellColor(c, r) != kColorRed) {
        dest.SetCell(dc, dr, source.Cell(c, r));
        ++dc;
        copied = true;
      }
    }
    if (copied) ++dr;
  }
}

void CopyGridBlock(const GridData *source, int c1, int r1, int c2, int r2, int destCol, int destRow,
                   std::unique_ptr<GridData> &dest) {
  if (!source) {
    dest.reset();
    return;
  }
  if (!dest) dest = std::make_unique<GridData>();
  CopyGridBlock(*source, c1, r1, c2, r2, destCol, destRow, *dest);
}

void PasteTextToGrid(GridData &grid, const std::string &text) {
  if (text.empty() || text == "\r\n") return;
  PasteCellsToGrid(grid, SplitClipboardText(text));
}

void PasteCellsToGrid(GridData &grid, const std::vector<std::vector<std::string>> &rows) {
  if (rows.empty()) return;
  const int col0 = grid.CurrentCol(), row0 = grid.CurrentRow();
  grid.BeginUpdate();
  // First pass: room for every cell, the grid grown once.
  size_t width = 0;
  for (const auto &r : rows) width = std::max(width, r.size());
  const int lastRow = row0 + static_cast<int>(rows.size()) - 1, end = col0 + static_cast<int>(width) - 1;
  if (lastRow >= grid.RowCount()) grid.SetRowCount(lastRow + 1);
  if (end >= grid.ColCount()) grid.SetColCount(end + 1);
  const int lastCol = col0 + static_cast<int>(rows.back().size()) - 1;
  if (grid.FixedRows() > 0) {
    const int nameRow = grid.FixedRows() - 1;
    for (int c = grid.FixedCols(); c <= lastCol; ++c) {
      std::string blank = grid.Cell(c, nameRow);
      blank.erase(std::remove(blank.begin(), blank.end(), ' '), blank.end());
      if (blank.empty()) grid.SetCell(c, nameRow, std::string("x").append(std::to_string(c)));
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = row0 + static_cast<int>(i);
    for (size_t k = 0; k < rows[i].size(); ++k) grid.SetCell(col0 + static_cast<int>(k), row, TrimText(rows[i][k]));
    if (grid.FixedCols() > 0) grid.SetCell(grid.FixedCols() - 1, row, std::to_string(row - 1));
  }
  grid.EndUpdate();
}

void PasteClipboardToGrid(GridData &grid) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
  PasteTextToGrid(grid, QGuiApplication::clipboard()->text().toStdString());
}

std::string SelectionToText(const GridData &grid) {
  const GridRect s = grid.Selection();
  std::string out;
  for (int r = s.Top; r <= s.Bottom; ++r) {
    if (grid.RowHidden(r)) continue; // the rows the filter hides are not copied
    for (int c = s.Left; c <= s.Right; ++c) {
      if (c > s.Left) out += '\t';
      out += TabField(TrimText(grid.Cell(c, r)));
    }
    out += "\r\n";
  }
  return out;
}

void CopySelectionToClipboard(const GridData &grid) {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(SelectionToText(grid)));
}

void ClearGridSelection(GridData &grid) {
  const GridRect s = grid.Selection();
  grid.BeginUpdate();
  for (int r = s.Top; r <= s.Bottom; ++r)
    for (int c = s.Left; c <= s.Right; ++c) grid.SetCell(c, r, std::string());
  grid.EndUpdate();
}

void ClearGrid(GridData &grid) {
  grid.ClearCells();
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) grid.SetCellColor(c, r, kColorWhite);
}

namespace {

// The length of a code page 1251 text as UTF-8.
size_t Utf8LengthOf1251(std::string_view bytes) {
  static const auto lengths = [] {
    std::array<unsigned char, 256> l{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      l[static_cast<size_t>(b)] = static_cast<unsigned char>(b < 0x80 ? 1 : vcl::Cp1251ToUtf8(std::string_view(&c, 1)).size());
    }
    return l;
  }();
  size_t n = 0;
  for (char c : bytes) n += lengths[static_cast<unsigned char>(c)];
  return n;
}

} // namespace

void LoadTextToGrid(const std::string &fileName, char separator, int firstRow, int firstCol, GridData &grid,
                    int &status) {
  // Read straight from the file into the grid, the file's memory given back as the grid fills,
  // so that the two are never held whole at once: a first scan counts the lines and fields, the
  // second writes the cells.
  FileBytes file;
  std::string reason;
  if (!ReadRegularFile(fileName, file, reason)) {
    status = -2;
    return;
  }
  status = 1;
  DelimitedText text;
  const std::string_view bytes = file.View();
  text.utf8 = vcl::ReadsAsUtf8(bytes);
  text.text = bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  size_t lines = 0, widest = 0, fields = 0;
  bool ragged = false;
  auto endLine = [&] {
    if (lines > 0 && fields != text.cols) ragged = true;
    text.cols = fields;
    widest = std::max(widest, fields);
    ++lines;
  };
  ScanDelimitedText(text.text, separator, [&](size_t row, size_t col, std::string_view, size_t) {
    if (col == 0 && row > 0) endLine();
    fields = col + 1;
    return true;
  });
  if (fields > 0) endLine();
  const size_t utf8Length = text.utf8 ? text.text.size() : Utf8LengthOf1251(text.text);
  const long long cols = std::max<long long>(grid.ColCount(), firstCol + static_cast<long long>(widest));
  const long long rows = std::max<long long>(grid.RowCount(), firstRow + static_cast<long long>(lines) + 1);
  if (cols * rows > static_cast<long long>(grid.ColCount()) * grid.RowCount() && !TableFitsText(cols, rows, utf8Length)) {
    status = -4;
    return;
  }
  if (lines == 0) return;
  grid.BeginUpdate();
  if (grid.RowCount() < rows) grid.SetRowCount(static_cast<int>(rows));
  if (grid.ColCount() < cols) grid.SetColCount(static_cast<int>(cols));
  for (size_t k = 0; k < widest; ++k) grid.ReserveColumn(firstCol + static_cast<int>(k), firstRow + static_cast<int>(lines));
  const size_t base = static_cast<size_t>(text.text.data() - bytes.data());
  ScanDelimitedText(text.text, separator, [&](size_t row, size_t col, std::string_view field, size_t at) {
    if (col == 0) file.ReleaseBefore(base + at);
    grid.SetCell(firstCol + static_cast<int>(col), firstRow + static_cast<int>(row), text.Field(field));
    return true;
  });
  grid.EndUpdate();
  if (ragged) status = -3;
}

int SaveGridAsText(const GridData &grid, const std::string &fileName) {
  std::string out;
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      out += TabField(TrimText(grid.Cell(c, r)));
      out += '\t';
    }
    out += "\r\n";
  }
  std::string reason;
  return vcl::ReplaceFile(fileName, TextToFileBytes(out), false, reason) ? 1 : -2;
}

void LocalizeGridDecimalSeparators(GridData &grid) {
  const char mine = vcl::DecimalSeparator();
  const char other = mine == ',' ? '.' : ',';
  grid.BeginUpdate();
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
    for (int r = grid.FixedRows(), last = grid.LastTextRow(c); r <= last; ++r) {
      const std::string_view s = grid.CellView(c, r);
      if (s.empty() || s.find(other) == std::string::npos || !IsPlainNumber(s)) continue;
      std::string t(s);
      std::replace(t.begin(), t.end(), other, mine);
      grid.SetCell(c, r, std::move(t));
    }
  grid.EndUpdate();
}

} // namespace oxgrid
