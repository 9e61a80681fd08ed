/*
 * Moves experimental designs between grids, numeric matrices, files and a data window's table, and
 * keeps the cell colours that mark rows and columns as not used. Runs lie below a grid's fixed
 * rows, variable names in the last fixed row and run numbers in column 0. A transfer into a data
 * window takes two steps: FindFreeColumn finds and makes the room, then TransferDesign writes at
 * the column it returned. Reading, loading and converting build or check their result before
 * touching the caller's data, so a refused input leaves the earlier design in place. The functions
 * keep no state between calls.
 */
#include "DoeGrids.h"

#include "GridStreams.h"
#include "GridText.h"
#include "SysUtils.h"
#include "datatable.h"
#include "outilgrid.h"
#include "shellhost.h"

#include <algorithm>
#include <cmath>

const char *const DoeEmptyPreviewMessage =
    "Таблицата в раздела \"Преглед\" трябва да съдържа плана, който желаете да анализирате";
const char *const DoeNonNumericMessage = "Има клетки с нечислена информация. Корегирайте и опитайте отново";

namespace {
// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool EndsWith(const std::string &s, const std::string &tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

// Takes the used block of the grid as the design and the last fixed row as its names, one trimmed
// name per data column. On false only message has changed; design and names still hold what the
// caller had.
bool ReadDesign(const oxgrid::GridData &grid, TDataMatrix &design, TStringsVector &names, std::string &message) {
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(grid, lastCol, lastRow);
  if (lastCol < grid.FixedCols() || lastRow < grid.FixedRows()) {
    message = DoeEmptyPreviewMessage;
    return false;
  }
  TDataMatrix d;
  oxgrid::GridToDataMatrix(grid, d);
  // The check runs on the local matrix, so one missing value anywhere in the block refuses the
  // whole design before anything is handed over.
  for (const auto &row : d)
    for (double v : row)
      if (IsMissing(v)) {
        message = DoeNonNumericMessage;
        return false;
      }
  design = std::move(d);
  names.clear();
  for (int c = grid.FixedCols(); c <= lastCol; ++c) names.push_back(vcl::Trim(grid.Cell(c, grid.FixedRows() - 1)));
  return true;
}

// The first run sets the width. The grid is only ever enlarged, so rows and columns beyond the
// design keep their old contents; a caller that wants the design alone has to clear the grid
// beforehand. An empty design changes nothing.
void WriteDesign(const TDataMatrix &design, const TStringsVector &names, oxgrid::GridData &grid) {
  if (design.empty()) return;
  const int first = grid.FixedRows(), fixedCols = grid.FixedCols();
  const int width = static_cast<int>(design[0].size()), rows = static_cast<int>(design.size());
  grid.BeginUpdate();
  grid.SetColCount(std::max(grid.ColCount(), fixedCols + width));
  grid.SetRowCount(std::max(grid.RowCount(), first + rows));
  std::vector<std::string> texts;
  std::vector<double> column(static_cast<size_t>(rows));
  for (int j = 0; j < width; ++j) {
    if (first > 0)
      grid.SetCell(fixedCols + j, first - 1, j < static_cast<int>(names.size()) ? names[j] : "x" + std::to_string(j + 1));
    // A column goes in as numbers only when each run has a value for it, since the numeric buffer
    // has no way to say that a cell is empty.
    bool full = true;
    for (int r = 0; r < rows && full; ++r) full = j < static_cast<int>(design[r].size());
    if (full) {
      for (int r = 0; r < rows; ++r) column[r] = design[r][j];
      grid.SetColumnNumbers(fixedCols + j, first, column);
      continue;
    }
    // A short run leaves its cell empty.
    texts.resize(static_cast<size_t>(rows));
    // The list was moved from if an earlier column took this path, so it is resized above and each
    // element is assigned anew here.
    for (int r = 0; r < rows; ++r)
      texts[r] = j < static_cast<int>(design[r].size()) ? vcl::FloatToStr(design[r][j]) : std::string();
    grid.SetColumnTexts(fixedCols + j, first, std::move(texts));
  }
  if (fixedCols > 0) {
    texts.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) texts[r] = std::to_string(r + 1);
    grid.SetColumnTexts(0, first, std::move(texts));
  }
  grid.EndUpdate();
}

// The runs are counted down to the first blank cell of the first data column; rows from there on
// stay where they are. Fewer than two runs leave nothing to shuffle. The seed is passed straight
// to RandomPermutation, which alone decides the order.
void ShuffleRuns(oxgrid::GridData &grid, uint32_t seed) {
  const int first = grid.FixedRows(), dataCol = grid.FixedCols();
  int m = 0;
  while (first + m < grid.RowCount() && !vcl::Trim(grid.Cell(dataCol, first + m)).empty()) ++m;
  if (m < 2) return;
  const TMaskVector p = RandomPermutation(m, seed);
  std::vector<std::vector<std::string>> rows(m, std::vector<std::string>(grid.ColCount()));
  // All runs are copied out first, because writing in place would overwrite rows still to be read.
  // Column 0 travels along, so each run keeps its original number after the shuffle.
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < grid.ColCount(); ++c) rows[r][c] = grid.Cell(c, first + r);
  // The permutation counts from 1, hence the subtraction: with p = {3, 1, 2} the first place gets
  // run 3, the second run 1 and the third run 2.
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < grid.ColCount(); ++c) grid.SetCell(c, first + r, rows[p[r] - 1][c]);
}

// The extension is added, not exchanged: "plan.txt" with filter 1 becomes "plan.txt.csv", while
// "plan.csv" stays as it is. A filter outside 1 to 3 counts as 1.
std::string DesignFileName(const std::string &fileName, int filterIndex) {
  static const char *const ext[] = {".csv", ".oxl", ".txt"};
  if (filterIndex < 1 || filterIndex > 3) filterIndex = 1;
  return EndsWith(fileName, ext[filterIndex - 1]) ? fileName : fileName + ext[filterIndex - 1];
}

// savedAs receives the name with its extension before writing starts, so it is set even when the
// write fails; only an empty file name leaves it alone. Each failure comes back with a non-empty
// error.
bool SaveDesignFile(const oxgrid::GridData &grid, std::string fileName, int filterIndex, std::string &savedAs,
                    std::string &error) {
  if (fileName.empty()) {
    error = "Не е зададено име на файла.";
    return false;
  }
  // The same correction as in DesignFileName is needed here too, because the choice of writer
  // below must agree with the extension.
  if (filterIndex < 1 || filterIndex > 3) filterIndex = 1;
  fileName = DesignFileName(fileName, filterIndex);
  savedAs = fileName;
  bool ok = false;
  if (filterIndex == 1) ok = oxgrid::SaveCsvFile(grid, fileName, error);
  else if (filterIndex == 2) ok = oxgrid::SaveOxlFile(grid, fileName, error);
  else {
    ok = oxgrid::SaveGridAsText(grid, fileName) == 1;
    if (!ok) error = "Файлът " + fileName + " не може да бъде записан.";
  }
  if (!ok && error.empty()) error = "Файлът " + fileName + " не може да бъде записан.";
  return ok;
}

// The extension, compared in lower case, selects the reader. An empty name returns false without
// setting error, so the caller must not count on a message in that case.
bool LoadDesignFile(const std::string &fileName, oxgrid::GridData &grid, std::string &error) {
  if (fileName.empty()) return false;
  const std::string lower = LowerCaseText(fileName);
  const auto dot = lower.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : lower.substr(dot);
  // Reading goes into a scratch grid of the same shape, and grid is replaced only at the very end;
  // a file that fails halfway cannot damage the design on screen.
  oxgrid::GridData scratch(grid.ColCount(), grid.RowCount(), grid.FixedCols(), grid.FixedRows());
  bool ok = false;
  if (extension.find("oxl") != std::string::npos) {
    ok = oxgrid::LoadOxlFile(fileName, scratch, error);
  } else if (extension.find("csv") != std::string::npos) {
    ok = oxgrid::LoadCsvFile(fileName, scratch, error);
  } else if (extension.find("txt") != std::string::npos) {
    int status = 0;
    oxgrid::LoadTextToGrid(fileName, '\t', scratch.FixedRows(), scratch.FixedCols(), scratch, status);
    ok = status == 1 || status == -3;
    if (!ok) error = "Файлът " + fileName + " не може да бъде прочетен.";
  } else {
    error = "Непознат вид на файла " + fileName + ".";
  }
  if (!ok) {
    if (error.empty()) error = "Файлът " + fileName + " не може да бъде прочетен.";
    return false;
  }
  // Headers may carry descriptor fields after the name, in the form TransferDesign writes to the
  // column descriptors: "Temp;n" is cut to "Temp".
  if (scratch.FixedRows() >= 1) {
    const int nameRow = scratch.FixedRows() - 1;
    for (int c = 0; c < scratch.ColCount(); ++c) {
      const std::string_view t = scratch.CellView(c, nameRow);
      const auto semi = t.find(';');
      if (semi != std::string::npos) scratch.SetCell(c, nameRow, t.substr(0, semi));
    }
  }
  // A run without its number in the fixed column (a data window's document keeps its row labels
  // to itself) gets the number of its place; numbers the file has (a shuffled design's) stay.
  if (scratch.FixedCols() > 0) {
    // Starting just above the first data row makes the numbering loop do nothing when no data
    // column has text. With two fixed rows, row 2 gets "1" and row 3 gets "2".
    int last = scratch.FixedRows() - 1;
    for (int c = scratch.FixedCols(); c < scratch.ColCount(); ++c) last = std::max(last, scratch.LastTextRow(c));
    for (int r = scratch.FixedRows(); r <= last; ++r)
      if (vcl::Trim(scratch.Cell(0, r)).empty()) scratch.SetCell(0, r, std::to_string(r - scratch.FixedRows() + 1));
  }
  grid.AssignFrom(std::move(scratch));
  return true;
}

// Returns the leftmost column, from 1 on, where width neighbouring columns are blank in the rows
// the design will fill. Names and lower rows are not looked at. With columns 1 and 2 filled and
// width 3, p = 1 and p = 2 fail and 3 is returned, with the grid at least 6 columns wide.
int FindFreeColumn(IDataWriteTarget &target, int rows, int width) {
  ox::TDataTable &table = target.Table();
  oxgrid::GridData &g = table.Grid();
  const int fixedRows = g.FixedRows();
  if (g.RowCount() < rows + fixedRows) g.SetRowCount(rows + fixedRows);
  for (int p = 1;; ++p) {
    // The grid is widened before the test so that the cells read below exist; the descriptors and
    // fixed texts have to follow each change of the column count.
    if (g.ColCount() < p + width) {
      g.SetColCount(p + width);
      table.GrowDescriptors();
      target.SetFixedText();
    }
    bool free = true;
    for (int c = p; c < p + width && free; ++c)
      for (int r = fixedRows; r < fixedRows + rows && free; ++r)
        free = g.Cell(c, r).find_first_not_of(' ') == std::string::npos;
    if (free) return p;
  }
}

// Expects runs of equal width, since the first one sets it for all. If source is given, it must
// show the same design in the same run and column order: its number texts are taken without being
// compared with the values.
bool TransferDesign(const TDataMatrix &design, const TStringsVector &names, IDataWriteTarget &target, int p,
                    const oxgrid::GridData *source) {
  if (p < 1 || design.empty()) return false;
  ox::TDataTable &table = target.Table();
  oxgrid::GridData &g = table.Grid();
  const int rows = static_cast<int>(design.size()), width = static_cast<int>(design[0].size());
  const int fixedRows = g.FixedRows();
  if (g.RowCount() < rows + fixedRows) g.SetRowCount(rows + fixedRows);
  if (g.ColCount() < p + width) {
    g.SetColCount(p + width);
    table.GrowDescriptors();
    target.SetFixedText();
  }
  // From row 0: the undo brings back the names row and the column descriptors as well.
  target.SaveUndo("План на експеримента", 0, fixedRows + rows - 1, p, p + width - 1);
  // The branch above runs only when columns are added, so this call makes sure that the
  // descriptors indexed below exist in the other case too.
  table.GrowDescriptors();
  g.BeginUpdate();
  static const std::string kNoText;
  std::vector<std::string> texts;
  for (int j = 0; j < width; ++j) {
    std::string name = j < static_cast<int>(names.size()) && !names[j].empty() ? names[j] : "x" + std::to_string(j + 1);
    // A ";" would start a field of the descriptor (the column properties refuse it in a name): it
    // becomes ",", as in a column named by another program's file.
    std::replace(name.begin(), name.end(), ';', ',');
    g.SetCell(p + j, fixedRows - 1, name);
    table.ColumnDescriptors[p + j] = name + ";n";
    texts.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      // A source cell that already reads as the value's text is copied, not converted again.
      const std::string &t = source ? source->Cell(source->FixedCols() + j, source->FixedRows() + r) : kNoText;
      texts[r] = oxgrid::IsNumberText(t) ? t : FloatToStrExact(design[r][j]);
    }
    g.SetColumnTexts(p + j, fixedRows, std::move(texts));
  }
  g.EndUpdate();
  target.MarkChangedAndRefresh();
  return true;
}

bool PseudoToNatural(const TDataMatrix &vertices, const TDataMatrix &pseudo, TDataMatrix &natural, std::string &message) {
  if (pseudo.empty() || vertices.empty()) {
    message = "Натиснете Старт за генериране на плана и след това изберете конвертиране в натурални";
    return false;
  }
  const size_t n = pseudo[0].size();
  if (vertices[0].size() != n) {
    message = "Върховете на симплекса имат различен брой координати от броя на променливите";
    return false;
  }
  // Each pseudo-component weights one vertex: as many vertices as components.
  if (vertices.size() != n) {
    message = "Броят на върховете на симплекса (" + std::to_string(vertices.size()) +
              ") е различен от броя на компонентите (" + std::to_string(n) + ")";
    return false;
  }
  // Vertices that sum to 1 keep the sum of each run unchanged by the conversion; the tolerance
  // allows for rounded decimals.
  for (const auto &v : vertices) {
    double s = 0;
    for (double x : v) s += x;
    if (std::fabs(s - 1) > 1e-6) {
      message = "Сумата от координатите на върховете на зададения симплекс е различна от 1";
      return false;
    }
  }
  // This clears natural before the inputs are read, so it must not be the same matrix as pseudo or
  // vertices. Components lacking in a short run add nothing.
  natural.assign(pseudo.size(), TDataVector(n, 0.0));
  for (size_t r = 0; r < pseudo.size(); ++r)
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n && j < pseudo[r].size(); ++j) natural[r][i] += vertices[j][i] * pseudo[r][j];
  return true;
}

// Only data cells are counted but the divisor includes the fixed columns, so a full row stays
// below 1: with one fixed and four data columns, all red gives 4/5 = 0.8.
double RowColourShare(const oxgrid::GridData &grid, int row, oxgrid::GridColor colour) {
  int count = 0;
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c) count += grid.CellColor(c, row) == colour;
  return grid.ColCount() > 0 ? static_cast<double>(count) / grid.ColCount() : 0.0;
}

double ColumnColourShare(const oxgrid::GridData &grid, int col, oxgrid::GridColor colour) {
  int count = 0;
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) count += grid.CellColor(col, r) == colour;
  return grid.RowCount() > 0 ? static_cast<double>(count) / grid.RowCount() : 0.0;
}

// Clearing a column keeps a cell red where its row counts as not used, so row marks survive. With
// one fixed and four data columns, three red cells (3/5) keep the row marked and two (2/5) do not.
// The cell being cleared still counts, as its share is taken before it is recoloured.
void MarkColumnNotUsed(oxgrid::GridData &grid, int col, bool on) {
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
    grid.SetCellColor(col, r,
                      on || RowColourShare(grid, r, oxgrid::kColorRed) >= 0.5 ? oxgrid::kColorRed : oxgrid::kColorWhite);
}

// The mirror of MarkColumnNotUsed: clearing a row leaves red the cells whose column is at least
// half red, and turns the others white whatever colour they had.
void MarkRowNotUsed(oxgrid::GridData &grid, int row, bool on) {
  for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
    grid.SetCellColor(c, row,
                      on || ColumnColourShare(grid, c, oxgrid::kColorRed) >= 0.5 ? oxgrid::kColorRed : oxgrid::kColorWhite);
}

void FollowCandidates(const oxgrid::GridData &candidates, oxgrid::GridData &initial) {
  // The runs the user entered stay whole: the grid never becomes smaller than its used block.
  int lastCol = -1, lastRow = -1;
  oxgrid::GetGridUsedRange(initial, lastCol, lastRow);
  initial.SetColCount(std::max(candidates.ColCount(), lastCol + 1));
  initial.SetRowCount(std::max(candidates.RowCount(), lastRow + 1));
  // Red means not used and concerns the candidates only, so it is not passed on; under a red
  // candidate cell the initial design keeps its own colour.
  for (int r = candidates.FixedRows(); r < candidates.RowCount(); ++r)
    for (int c = candidates.FixedCols(); c < candidates.ColCount(); ++c) {
      const oxgrid::GridColor colour = candidates.CellColor(c, r);
      if (colour != oxgrid::kColorRed) initial.SetCellColor(c, r, colour);
    }
}
