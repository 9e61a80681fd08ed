/*
 * Stores a grid as one vector of texts per column, with parallel vectors for colours, widths,
 * column keys, row heights and hidden flags. A column's vector may end before the grid does, and
 * the cells past its end read as empty, so edits of rows must respect each vector's own length.
 * Inserting, deleting and clearing rebuild the automatic headers and then report through
 * NotifyLayout, while single texts go through NotifyCell. Both raise the revision and, during an
 * update, hold their message back until the outermost EndUpdate.
 */
#include "GridData.h"

#include "FormulaParser.h"
#include "GridText.h"
#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <type_traits>

namespace oxgrid {

namespace {
// at must lie within 0 and the size of v; the callers clamp or test it.
template <class T>
void InsertAt(std::vector<T> &v, int at, int count, const T &value) {
  v.insert(v.begin() + at, static_cast<size_t>(count), value);
}
// The whole span must exist in v, so callers with shorter vectors cut count first.
template <class T>
void EraseAt(std::vector<T> &v, int at, int count) {
  v.erase(v.begin() + at, v.begin() + at + count);
}
// The keys columns are named by, from 1, in the whole program (grids live on the user-interface
// thread and in tests' threads alike).
std::atomic<uint64_t> lastColumnKey{0};
// The numbers of the filters applied (FilterGeneration), from 1, in the whole program.
std::atomic<uint64_t> lastFilterGeneration{0};
} // namespace

// Keys come from one counter for the whole program and are not given out twice. The counter is
// raised before use, so 0 stays free to mean "no column". Only the keys are inserted here; the
// caller changes the other column vectors.
void GridData::NewColumnKeys(int at, int count) {
  std::vector<uint64_t> keys(static_cast<size_t>(count));
  for (uint64_t &k : keys) k = ++lastColumnKey;
  colKeys_.insert(colKeys_.begin() + at, keys.begin(), keys.end());
}

uint64_t GridData::ColumnKey(int col) const {
  return col >= 0 && col < static_cast<int>(colKeys_.size()) ? colKeys_[static_cast<size_t>(col)] : 0;
}

void GridData::RestoreColumnKeys(int at, const std::vector<uint64_t> &keys) {
  for (size_t j = 0; j < keys.size(); ++j) {
    const int col = at + static_cast<int>(j);
    // A key that some column already carries is skipped, because FindColumnByKey relies on keys
    // being unique.
    if (col < 0 || col >= ColCount() || keys[j] == 0 || FindColumnByKey(keys[j]) >= 0) continue;
    colKeys_[static_cast<size_t>(col)] = keys[j];
  }
}

int GridData::FindColumnByKey(uint64_t key) const {
  if (key == 0) return -1;
  const auto it = std::find(colKeys_.begin(), colKeys_.end(), key);
  return it == colKeys_.end() ? -1 : static_cast<int>(it - colKeys_.begin());
}

GridData::GridData(int colCount, int rowCount, int fixedCols, int fixedRows) {
  // A grid has at least one column and one row, which the clamps of the current cell depend on.
  colCount = std::max(1, colCount);
  rowCount_ = std::max(1, rowCount);
  cells_.resize(static_cast<size_t>(colCount));
  colors_.resize(static_cast<size_t>(colCount));
  colWidths_.assign(static_cast<size_t>(colCount), defaultColWidth_);
  NewColumnKeys(0, colCount);
  fixedCols_ = std::clamp(fixedCols, 0, colCount);
  fixedRows_ = std::clamp(fixedRows, 0, rowCount_);
  // The first cell outside the fixed area becomes current, or the last one when everything is
  // fixed.
  currentCol_ = std::min(fixedCols_, colCount - 1);
  currentRow_ = std::min(fixedRows_, rowCount_ - 1);
  selection_ = {currentCol_, currentRow_, currentCol_, currentRow_};
}

// Copies or moves depending on how G is deduced: a reference for an lvalue, a plain type for a
// temporary. The listener, the update state and the revision are left alone, since they belong to
// this object and not to its content. A new content field has to be added here, or copies will
// lack it.
template <class G>
void GridData::TakeContent(G &&other) {
  constexpr bool move = !std::is_lvalue_reference_v<G>;
  // decltype(auto) passes the reference through; plain auto would return a copy of every vector.
  auto take = [](auto &field) -> decltype(auto) {
    if constexpr (move)
      return std::move(field);
    else
      return static_cast<const std::remove_reference_t<decltype(field)> &>(field);
  };
  cells_ = take(other.cells_);
  colors_ = take(other.colors_);
  colWidths_ = take(other.colWidths_);
  colKeys_ = take(other.colKeys_);
  rowHeights_ = take(other.rowHeights_);
  hidden_ = take(other.hidden_);
  filterGeneration_ = other.filterGeneration_;
  rowCount_ = other.rowCount_;
  fixedCols_ = other.fixedCols_;
  fixedRows_ = other.fixedRows_;
  defaultColWidth_ = other.defaultColWidth_;
  defaultRowHeight_ = other.defaultRowHeight_;
  autoHeaders_ = other.autoHeaders_;
  selection_ = other.selection_;
  currentCol_ = other.currentCol_;
  currentRow_ = other.currentRow_;
}

GridData::GridData(const GridData &other) { TakeContent(other); }
GridData::GridData(GridData &&other) noexcept { TakeContent(std::move(other)); }

GridData &GridData::operator=(const GridData &other) {
  // Assigning a grid to itself must not move its vectors into themselves, and it changes nothing
  // worth reporting.
  if (this != &other) {
    TakeContent(other);
    NotifyLayout();
  }
  return *this;
}

GridData &GridData::operator=(GridData &&other) noexcept {
  if (this != &other) {
    TakeContent(std::move(other));
    NotifyLayout();
  }
  return *this;
}

// During an update a layout change covers all single cells, so the list collected so far is
// dropped together with its memory, and NotifyCell adds no more to it.
void GridData::NotifyLayout() {
  ++revision_;
  if (updateDepth_ > 0) {
    layoutInUpdate_ = true;
    cellsInUpdate_.clear();
    cellsInUpdate_.shrink_to_fit();
  } else if (listener_) {
    listener_->LayoutChanged();
  }
}

// Within an update the cell is only noted. A cell written twice appears twice in the list.
void GridData::NotifyCell(int col, int row) {
  ++revision_;
  if (updateDepth_ > 0) {
    if (listener_ && !layoutInUpdate_) cellsInUpdate_.emplace_back(col, row);
  } else if (listener_) {
    listener_->CellChanged(col, row);
  }
}

void GridData::EndUpdate() {
  // A call without an open update is ignored, and inner levels of nested updates report nothing.
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  // The state is taken over and reset before the listener is called, so the listener may itself
  // change the grid or begin another update.
  const bool layout = layoutInUpdate_;
  std::vector<std::pair<int, int>> cells;
  cells.swap(cellsInUpdate_);
  layoutInUpdate_ = false;
  if (!listener_) return;
  if (layout)
    listener_->LayoutChanged();
  else if (!cells.empty())
    listener_->CellsChanged(cells);
}

void GridData::SetColCount(int count) {
  // The count cannot fall below the fixed columns, nor below one.
  count = std::max({1, count, fixedCols_});
  const int old = ColCount();
  if (count == old) return;
  cells_.resize(static_cast<size_t>(count));
  colors_.resize(static_cast<size_t>(count));
  colWidths_.resize(static_cast<size_t>(count), defaultColWidth_);
  // Columns added at the end get new keys, even where columns were cut off before, so an old key
  // does not come to name a different column.
  if (count > old)
    NewColumnKeys(old, count - old);
  else
    colKeys_.resize(static_cast<size_t>(count));
  if (count > old) {
    RefreshHeaders(old);
  } else {
    NotifyLayout();
  }
}

void GridData::SetRowCount(int count) {
  count = std::max({1, count, fixedRows_});
  const int old = rowCount_;
  if (count == old) return;
  rowCount_ = count;
  // Growing touches no column: the new rows read as empty.
  for (auto &c : cells_)
    if (c.size() > static_cast<size_t>(count)) c.resize(static_cast<size_t>(count));
  // A colour vector is either empty, meaning all white, or exactly as long as the grid. CellColor
  // relies on this when it indexes by row.
  for (auto &c : colors_)
    if (!c.empty()) c.resize(static_cast<size_t>(count), kColorWhite);
  if (rowHeights_.size() > static_cast<size_t>(count)) rowHeights_.resize(static_cast<size_t>(count));
  // The hidden flags follow the same rule: none at all, or one for each row. Added rows start
  // visible.
  if (!hidden_.empty()) hidden_.resize(static_cast<size_t>(count), 0);
  if (count > old) {
    // Starting at ColCount() writes no column letters, which added rows do not change. Only texts
    // stored under the row labels are dropped.
    RefreshHeaders(ColCount());
  } else {
    NotifyLayout();
  }
}

void GridData::SetFixedCols(int count) {
  ++revision_;
  // The letters count from the first column that is not fixed, so all of them are written again.
  fixedCols_ = std::clamp(count, 0, ColCount());
  RefreshHeaders(0);
}

void GridData::SetFixedRows(int count) {
  ++revision_;
  fixedRows_ = std::clamp(count, 0, rowCount_);
  RefreshHeaders(0);
}

void GridData::SetAutoHeaders(bool on) {
  if (autoHeaders_ && !on && fixedCols_ > 0) {
    // The labels, made when read until now, stay as the column's texts.
    auto &labels = ColumnCells(0, rowCount_);
    for (int r = fixedRows_; r < rowCount_; ++r) labels[r].Assign(RowLabel(r));
  }
  // Once the flag is off RefreshHeaders returns at once, and the letters and labels stored until
  // now remain as ordinary texts.
  autoHeaders_ = on;
  RefreshHeaders(0);
}

namespace {

// The text of row label `number`, in a slot of a ring kept per thread: it stays valid while
// fewer than kLabelSlots other labels are made on the same thread.
constexpr size_t kLabelSlots = 1024;
std::string_view MakeRowLabel(long long number) {
  struct Slot {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion always fits
    // and ec needs no test.
    char text[24];
  };
  thread_local std::array<Slot, kLabelSlots> ring;
  thread_local size_t next = 0;
  Slot &slot = ring[next];
  next = (next + 1) % kLabelSlots;
  const auto [end, ec] = std::to_chars(slot.text, slot.text + sizeof slot.text, number);
  return {slot.text, static_cast<size_t>(end - slot.text)};
}

} // namespace

// The first row below the fixed ones is number 1: with one fixed row, row 3 is labelled 3 - 1 + 1
// = 3.
std::string_view GridData::RowLabel(int row) const { return MakeRowLabel(static_cast<long long>(row) - fixedRows_ + 1); }

// Writes the letters of columns >= fromCol; the row labels are made when read, and a text
// stored where they stand (a file's copy of them, a block moved there) is dropped.
void GridData::RefreshHeaders(int fromCol) {
  if (!autoHeaders_) return;
  if (fixedRows_ > 0)
    for (int c = std::max(fromCol, fixedCols_); c < ColCount(); ++c) ColumnCells(c, 1)[0].Assign(ColumnLetters(c - fixedCols_));
  if (fixedCols_ > 0) {
    // The labels stand in column 0. Only its texts within the fixed rows are kept, in the corner
    // above the labels.
    auto &labels = cells_[0];
    if (labels.size() > static_cast<size_t>(fixedRows_)) {
      labels.resize(static_cast<size_t>(fixedRows_));
      labels.shrink_to_fit();
    }
  }
}

// Returns the column with at least the asked number of cells stored, or as many as the grid has
// rows. col must be valid. Growth may move the cells, so views into the column taken earlier no
// longer hold.
std::vector<CellText> &GridData::ColumnCells(int col, int rows) {
  auto &c = cells_[col];
  rows = std::min(rows, rowCount_);
  // A column written cell by cell downwards grows geometrically (the vector's own rule), never
  // to the grid's height at once: a grid of many columns and rows whose cells are mostly empty
  // costs only its cells (a reader that knows a column's height reserves it, ReserveColumn).
  if (c.size() < static_cast<size_t>(rows)) c.resize(static_cast<size_t>(rows));
  return c;
}

void GridData::ReserveColumn(int col, int rows) {
  if (col < 0 || col >= ColCount()) return;
  // Only capacity is set aside; the column's size, and with it what counts as stored, stays the
  // same.
  cells_[col].reserve(static_cast<size_t>(std::clamp(rows, 0, rowCount_)));
}

int GridData::LastTextRow(int col) const {
  if (col < 0 || col >= ColCount()) return -1;
  // Labels are not stored, yet the column reads as filled down to the last row.
  if (IsRowLabel(col, rowCount_ - 1)) return rowCount_ - 1;
  const auto &c = cells_[col];
  // Stored cells may themselves be empty, so the end of the vector is not yet the answer.
  for (int r = static_cast<int>(c.size()) - 1; r >= 0; --r)
    if (!c[r].Empty()) return r;
  return -1;
}

void GridData::SetCell(int col, int row, std::string_view text) {
  // A row label is computed from its position and cannot be overwritten.
  if (!InGrid(col, row) || IsRowLabel(col, row)) return;
  const auto &column = cells_[col];
  const bool stored = static_cast<size_t>(row) < column.size();
  // The cell reads as empty already, so the column need not grow for it.
  if (!stored && text.empty()) return;
  // The same text again is no change, except a formula: entering it computes it again.
  if (stored && column[row].View() == text && !IsFormulaText(text)) return;
  // The new cell is built before the column can grow: text may be a view of a cell of this
  // column, which the growth moves.
  CellText fresh(text);
  ColumnCells(col, row + 1)[row] = std::move(fresh);
  NotifyCell(col, row);
}

// Writes make(i) into rows firstRow + i of column col (i < n, all inside the grid): cells past
// the column's stored end are built in place, in one pass.
template <class Make>
void GridData::WriteColumn(int col, int firstRow, int n, Make make) {
  auto &c = cells_[col];
  const size_t first = static_cast<size_t>(firstRow), end = first + static_cast<size_t>(n);
  // Fills any gap between the stored end and the first row with empty cells.
  if (c.size() < first) c.resize(first);
  if (c.capacity() < end) c.reserve(end);
  int i = 0;
  // i runs on from this loop into the next. With 5 cells stored, first = 3 and n = 4, rows 3 and 4
  // are assigned and rows 5 and 6 appended.
  for (; i < n && first + i < c.size(); ++i) c[first + i].Assign(make(i));
  for (; i < n; ++i) c.emplace_back(make(i));
  // One report for the whole block instead of one for every cell.
  NotifyLayout();
}

void GridData::SetColumnTexts(int col, int firstRow, std::vector<std::string> texts) {
  if (col < 0 || col >= ColCount() || firstRow < 0 || firstRow >= rowCount_ || texts.empty()) return;
  // Texts that would fall below the last row are left out.
  const int n = std::min(static_cast<int>(texts.size()), rowCount_ - firstRow);
  // texts is this function's own copy, so its strings can be moved into the cells.
  WriteColumn(col, firstRow, n, [&](int i) { return std::move(texts[i]); });
}

void GridData::SetColumnNumbers(int col, int firstRow, const std::vector<double> &values) {
  if (col < 0 || col >= ColCount() || firstRow < 0 || firstRow >= rowCount_ || values.empty()) return;
  const int n = std::min(static_cast<int>(values.size()), rowCount_ - firstRow);
  // Numbers are stored as their texts, like any other cell.
  WriteColumn(col, firstRow, n, [&](int i) { return vcl::FloatToStr(values[i]); });
}

GridColor GridData::CellColor(int col, int row) const {
  if (!InGrid(col, row) || colors_[col].empty()) return kColorWhite;
  return colors_[col][row];
}

void GridData::SetCellColor(int col, int row, GridColor color) {
  if (!InGrid(col, row)) return;
  auto &c = colors_[col];
  if (c.empty()) {
    // White in a column without colours is what already reads there, so nothing is allocated. The
    // first other colour creates the vector for the full height.
    if (color == kColorWhite) return;
    c.assign(static_cast<size_t>(rowCount_), kColorWhite);
  }
  c[row] = color;
}

int GridData::ColWidth(int col) const {
  return col >= 0 && col < ColCount() ? colWidths_[col] : defaultColWidth_;
}
void GridData::SetColWidth(int col, int width) {
  if (col >= 0 && col < ColCount()) colWidths_[col] = std::max(0, width);
}
int GridData::RowHeight(int row) const {
  return row >= 0 && static_cast<size_t>(row) < rowHeights_.size() ? rowHeights_[row] : defaultRowHeight_;
}
void GridData::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rowCount_) return;
  height = std::max(0, height);
  // Rows of the default height below the last row of another height are not stored.
  if (static_cast<size_t>(row) >= rowHeights_.size()) {
    if (height == defaultRowHeight_) return;
    // The rows in between get the default height: setting row 10 when nothing is stored makes 11
    // entries.
    rowHeights_.resize(static_cast<size_t>(row) + 1, defaultRowHeight_);
  }
  rowHeights_[row] = height;
}
void GridData::SetDefaultColWidth(int width) {
  defaultColWidth_ = std::max(0, width);
  // Replaces the widths set for single columns as well.
  std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
}
void GridData::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = std::max(0, height);
  // Without stored heights every row reads as the new default, and heights set for single rows are
  // lost.
  rowHeights_.clear();
  rowHeights_.shrink_to_fit();
}

void GridData::SetCurrentCell(int col, int row) {
  currentCol_ = std::clamp(col, 0, ColCount() - 1);
  currentRow_ = std::clamp(row, 0, rowCount_ - 1);
  // The selection shrinks to the new current cell.
  selection_ = {currentCol_, currentRow_, currentCol_, currentRow_};
}

void GridData::InsertRows(int at, int count) {
  if (count <= 0) return;
  // at may equal the row count, which appends rows.
  at = std::clamp(at, 0, rowCount_);
  // A column that ends at or above the insertion point needs no change, because the new rows read
  // as empty there anyway.
  for (auto &c : cells_)
    if (static_cast<size_t>(at) < c.size()) InsertAt(c, at, count, CellText());
  for (auto &c : colors_)
    if (!c.empty()) InsertAt(c, at, count, kColorWhite);
  if (static_cast<size_t>(at) < rowHeights_.size()) InsertAt(rowHeights_, at, count, defaultRowHeight_);
  if (!hidden_.empty()) InsertAt(hidden_, at, count, uint8_t(0));
  rowCount_ += count;
  RefreshHeaders(ColCount());
  NotifyLayout();
}

void GridData::DeleteRows(int at, int count) {
  if (at < 0 || at >= rowCount_) return;
  count = std::min(count, rowCount_ - at);
  count = std::min(count, rowCount_ - 1); // keep at least one row
  if (count <= 0) return;
  // The stored part may end inside the deleted rows: with 5 cells stored, at = 3 and count = 4,
  // just 2 cells are erased. The row heights need the same cut.
  for (auto &c : cells_)
    if (static_cast<size_t>(at) < c.size()) EraseAt(c, at, std::min<int>(count, static_cast<int>(c.size()) - at));
  for (auto &c : colors_)
    if (!c.empty()) EraseAt(c, at, count);
  if (static_cast<size_t>(at) < rowHeights_.size())
    EraseAt(rowHeights_, at, std::min<int>(count, static_cast<int>(rowHeights_.size()) - at));
  if (!hidden_.empty()) EraseAt(hidden_, at, count);
  rowCount_ -= count;
  // The fixed rows and the current row may have pointed past the new end.
  fixedRows_ = std::min(fixedRows_, rowCount_);
  currentRow_ = std::min(currentRow_, rowCount_ - 1);
  RefreshHeaders(ColCount());
  NotifyLayout();
}

namespace {
// Removes the entries at the given positions (ascending, unique) in one pass; positions beyond
// the vector's end are none of its entries.
template <class T>
void EraseRowSet(std::vector<T> &v, const std::vector<int> &rows) {
  // The first position is already past the end, and so are the later ones.
  if (rows.empty() || static_cast<size_t>(rows.front()) >= v.size()) return;
  size_t out = static_cast<size_t>(rows.front()), k = 0;
  for (size_t i = out; i < v.size(); ++i) {
    if (k < rows.size() && static_cast<size_t>(rows[k]) == i) {
      ++k;
      continue;
    }
    // Entries that stay move down over the removed ones, each at most once. From a, b, c, d, e the
    // positions 1 and 3 leave a, c, e.
    v[out++] = std::move(v[i]);
  }
  v.resize(out);
}
} // namespace

void GridData::DeleteRowSet(const std::vector<int> &rows) {
  // EraseRowSet needs ascending, unique positions inside the grid. A number that is not above the
  // last one accepted is passed over, so callers should hand over sorted rows.
  std::vector<int> set;
  for (int r : rows)
    if (r >= 0 && r < rowCount_ && (set.empty() || r > set.back())) set.push_back(r);
  // A set that covers every row deletes nothing, since a grid keeps at least one row.
  if (set.empty() || static_cast<int>(set.size()) >= rowCount_) return;
  for (auto &c : cells_) EraseRowSet(c, set);
  for (auto &c : colors_) EraseRowSet(c, set);
  EraseRowSet(rowHeights_, set);
  EraseRowSet(hidden_, set);
  rowCount_ -= static_cast<int>(set.size());
  fixedRows_ = std::min(fixedRows_, rowCount_);
  currentRow_ = std::min(currentRow_, rowCount_ - 1);
  RefreshHeaders(ColCount());
  NotifyLayout();
}

void GridData::InsertCols(int at, int count) {
  if (count <= 0) return;
  at = std::clamp(at, 0, ColCount());
  // New columns start without stored cells and colours, whatever the height of the grid.
  cells_.insert(cells_.begin() + at, static_cast<size_t>(count), std::vector<CellText>());
  colors_.insert(colors_.begin() + at, static_cast<size_t>(count), std::vector<GridColor>());
  InsertAt(colWidths_, at, count, defaultColWidth_);
  // Only the inserted columns get new keys; those pushed to the right keep theirs and can still be
  // found by them.
  NewColumnKeys(at, count);
  // Letters left of the insertion point have not changed.
  RefreshHeaders(at);
  NotifyLayout();
}

void GridData::DeleteCols(int at, int count) {
  if (at < 0 || at >= ColCount()) return;
  count = std::min(count, ColCount() - at);
  // At least one column stays.
  count = std::min(count, ColCount() - 1);
  if (count <= 0) return;
  cells_.erase(cells_.begin() + at, cells_.begin() + at + count);
  colors_.erase(colors_.begin() + at, colors_.begin() + at + count);
  EraseAt(colWidths_, at, count);
  // The keys go with their columns, so looking one up later gives -1.
  EraseAt(colKeys_, at, count);
  fixedCols_ = std::min(fixedCols_, ColCount());
  currentCol_ = std::min(currentCol_, ColCount() - 1);
  RefreshHeaders(at);
  NotifyLayout();
}

void GridData::ClearCells() {
  // Texts in the fixed cells go too, and the headers are then made again. Colours, sizes and
  // hidden flags stay.
  for (auto &c : cells_) c.clear();
  RefreshHeaders(0);
  NotifyLayout();
}

void GridData::AssignFrom(GridData &&other) {
  // TakeContent brings the other grid's flag along, but whether headers are automatic stays this
  // grid's own setting, so it is put back afterwards.
  const bool autoHeaders = autoHeaders_;
  TakeContent(std::move(other));
  // Another content: none of the columns named before is among its columns.
  colKeys_.clear();
  NewColumnKeys(0, ColCount());
  autoHeaders_ = autoHeaders;
  currentCol_ = std::min(currentCol_, ColCount() - 1);
  currentRow_ = std::min(currentRow_, rowCount_ - 1);
  // After the move the other grid's counts would no longer agree with its vectors. A newly made
  // grid makes it usable again.
  other = GridData();
  RefreshHeaders(0);
  NotifyLayout();
}

void GridData::ApplyRowFilter(const std::function<bool(int row)> &keep) {
  hidden_.assign(static_cast<size_t>(rowCount_), 0);
  // keep is asked only about rows below the fixed ones, which always stay visible.
  for (int r = fixedRows_; r < rowCount_; ++r) hidden_[r] = keep(r) ? 0 : 1;
  // Every application gets a new number, even one that hides the same rows as before.
  filterGeneration_ = ++lastFilterGeneration;
}

void GridData::RemoveFilter() {
  // No flags at all means that no row is hidden.
  hidden_.clear();
  filterGeneration_ = ++lastFilterGeneration;
}

bool GridData::HidesRows(int top, int bottom) const {
  top = std::max(top, 0);
  // Without flags bottom becomes -1, so the span is empty and the answer false. A span partly
  // outside the grid is cut to it.
  bottom = std::min(bottom, static_cast<int>(hidden_.size()) - 1);
  return top <= bottom && std::any_of(hidden_.begin() + top, hidden_.begin() + bottom + 1, [](uint8_t h) { return h != 0; });
}

bool GridData::RowHidden(int row) const {
  return !hidden_.empty() && row >= 0 && row < rowCount_ && hidden_[row] != 0;
}

void GridData::SetRowHidden(int row, bool hidden) {
  if (row < 0 || row >= rowCount_) return;
  if (hidden_.empty()) {
    // All rows are visible already, so no flags are needed.
    if (!hidden) return;
    hidden_.assign(static_cast<size_t>(rowCount_), 0);
  }
  hidden_[row] = hidden ? 1 : 0;
}

namespace {
// Position of what in text from pos, npos when absent; texts already case-folded as needed.
size_t FindIn(std::string_view text, const std::string &what, bool whole) {
  if (whole) return text == what ? 0 : std::string::npos;
  return text.find(what);
}
} // namespace

// Searches row by row from the cell after (col, row), wraps round at the end and tries the given
// cell last. Fixed cells are left out, hidden rows are not. When nothing is found col and row keep
// their values.
bool GridData::FindText(const std::string &what, const FindOptions &options, int &col, int &row) const {
  if (what.empty()) return false;
  const std::string key = options.MatchCase ? what : LowerText(what);
  const int cols = ColCount() - fixedCols_, rows = rowCount_ - fixedRows_;
  if (cols <= 0 || rows <= 0) return false;
  const long long total = static_cast<long long>(cols) * rows;
  long long start = 0;
  // A position outside the searched cells leaves start at 0, the first cell. With 3 searched
  // columns, one fixed column and one fixed row, cell (2, 2) gives 1 * 3 + 1 + 1 = 5, which is
  // column 3 of the same row.
  if (col >= fixedCols_ && row >= fixedRows_ && InGrid(col, row))
    start = static_cast<long long>(row - fixedRows_) * cols + (col - fixedCols_) + 1;
  for (long long k = 0; k < total; ++k) {
    const long long pos = (start + k) % total;
    const int r = fixedRows_ + static_cast<int>(pos / cols), c = fixedCols_ + static_cast<int>(pos % cols);
    const std::string_view s = CellView(c, r);
    if (s.empty()) continue;
    const size_t at = options.MatchCase ? FindIn(s, key, options.WholeCell) : FindIn(LowerText(s), key, options.WholeCell);
    if (at != std::string::npos) {
      col = c;
      row = r;
      return true;
    }
  }
  return false;
}

int GridData::ReplaceInCell(int col, int row, const std::string &what, const std::string &with,
                            const FindOptions &options) {
  if (!InGrid(col, row) || what.empty()) return 0;
  // s is a copy, since SetCell replaces the cell it was read from.
  const std::string s = Cell(col, row);
  const std::string folded = options.MatchCase ? s : LowerText(s);
  const std::string key = options.MatchCase ? what : LowerText(what);
  if (options.WholeCell) {
    if (folded != key) return 0;
    SetCell(col, row, with);
    return 1;
  }
  // Case folding keeps byte lengths for the letters it maps, so positions carry over.
  if (folded.size() != s.size()) return 0;
  std::string out;
  int n = 0;
  size_t from = 0;
  // Matches are found in the folded text but the pieces are cut from s, so the rest keeps its
  // case. Inserted text is not searched again: "Abab" with "ab" replaced by "x", case ignored,
  // gives "xx" and 2.
  for (size_t p = folded.find(key); p != std::string::npos; p = folded.find(key, from)) {
    out.append(s, from, p - from);
    out += with;
    from = p + key.size();
    ++n;
  }
  if (n == 0) return 0;
  out.append(s, from, std::string::npos);
  // The cell is written once, after all replacements, so it is reported once.
  SetCell(col, row, std::move(out));
  return n;
}

// Counts the cells changed, not the single replacements. Only stored cells outside the fixed area
// are visited, as the others have no text to match.
int GridData::ReplaceAll(const std::string &what, const std::string &with, const FindOptions &options) {
  int cellsChanged = 0;
  for (int c = fixedCols_; c < ColCount(); ++c)
    for (int r = fixedRows_; r < static_cast<int>(cells_[c].size()); ++r)
      if (!cells_[c][r].Empty() && ReplaceInCell(c, r, what, with, options) > 0) ++cellsChanged;
  return cellsChanged;
}

} // namespace oxgrid
