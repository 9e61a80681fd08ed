#include "undo.h"

#include <algorithm>
#include <iterator>

namespace ox {

namespace {
const char *const kModelInput = "въвеждане на модел";
const char *const kEdit = "въвеждане ";
} // namespace

TUndoStore::Step TUndoStore::NewStep(const TDataTable &table, const std::string &action, int a, int b, int c, int d,
                                     int &h, int &w) const {
  const oxgrid::GridData &g = table.Odata;
  Step s;
  s.action = action;
  s.a = std::max(a, 0);
  s.b = b;
  s.c = std::max(c, 0);
  s.d = d;
  if (s.b < s.a || s.d < s.c) {
    s.b = s.a - 1;
    s.d = s.c - 1;
  }
  // Only the part inside the grid is kept: cells beyond it are empty.
  const int rb = std::min(s.b, g.RowCount() - 1), cd = std::min(s.d, g.ColCount() - 1);
  h = std::max(0, rb - s.a + 1);
  w = std::max(0, cd - s.c + 1);
  const bool model = action == kModelInput;
  // A block that holds the name row changes what names the column: its descriptor (the
  // authority for the name and the kind) goes with the step.
  if (s.a <= TDataTable::kNameRow || model) {
    s.hasDescriptors = true;
    for (int col = s.c; col <= s.d; ++col) s.descriptors.push_back(table.Descriptor(col));
  }
  if (model) s.belowFrom = s.b + 1;
  // Removed columns come back as the very columns: windows that follow a column by its key find
  // it again.
  if (action == "изтрий колона")
    for (int col = s.c; col <= cd; ++col) s.keys.push_back(g.ColumnKey(col));
  s.w = w;
  return s;
}

void TUndoStore::Push(const oxgrid::GridData &g, Step &&s) {
  // The rows of the block the row filter hides go with the step: undoing it shows and hides
  // the block's rows as they were.
  if (g.HidesRows(s.a, s.b))
    for (int r = s.a; r <= std::min(s.b, g.RowCount() - 1); ++r)
      if (g.RowHidden(r)) s.hiddenRows.push_back(r);
  s.filterGeneration = g.FilterGeneration();
  s.id = ++lastId_;
  steps_.push_back(std::move(s));
}

void TUndoStore::StoreUndoInfo(const TDataTable &table, const std::string &action, int a, int b, int c, int d,
                               const std::string &editStartText,
                               const std::vector<std::vector<std::string>> &fillSnapshot) {
  const oxgrid::GridData &g = table.Odata;
  int h = 0, w = 0;
  Step s = NewStep(table, action, a, b, c, d, h, w);
  // Copied from the grid, the rows below the block's last text are not kept: they come back
  // empty, as cells beyond the grid do (a free block about to be filled costs nothing).
  int kept = h;
  if (action != kEdit && fillSnapshot.empty()) {
    kept = 0;
    for (int j = 0; j < w && kept < h; ++j) {
      int r = std::min(g.LastTextRow(s.c + j), s.a + h - 1);
      while (r >= s.a + kept && g.CellView(s.c + j, r).empty()) --r;
      kept = std::max(kept, r - s.a + 1);
    }
  }
  // Column by column, the grid's cells copied as they are held.
  s.cells.resize(static_cast<size_t>(w));
  for (int j = 0; j < w; ++j) {
    std::vector<oxgrid::CellText> &column = s.cells[static_cast<size_t>(j)];
    column.reserve(static_cast<size_t>(kept));
    if (action != kEdit && fillSnapshot.empty()) {
      g.AppendColumnCells(s.c + j, s.a, kept, column);
      continue;
    }
    for (int i = 0; i < kept; ++i)
      column.emplace_back(action == kEdit ? std::string_view(editStartText)
                          : j < static_cast<int>(fillSnapshot.size()) && i < static_cast<int>(fillSnapshot[j].size())
                              ? std::string_view(fillSnapshot[j][i])
                              : std::string_view());
  }
  s.h = kept;
  Push(g, std::move(s));
}

void TUndoStore::StoreUndoRowMoves(const TDataTable &table, const std::string &action, int a, int b, int c, int d,
                                   std::vector<int> rows, const std::vector<int> &from,
                                   std::vector<TOldCellText> rewritten) {
  int h = 0, w = 0;
  Step s = NewStep(table, action, a, b, c, d, h, w);
  s.movedRowsStep = true;
  s.movedRows = std::move(rows);
  // The inverse order: what row at(from[k]) held stands in row at(k).
  s.back.assign(from.size(), 0);
  for (size_t k = 0; k < from.size(); ++k)
    if (from[k] >= 0 && static_cast<size_t>(from[k]) < from.size()) s.back[static_cast<size_t>(from[k])] = static_cast<int>(k);
  s.rewritten = std::move(rewritten);
  Push(table.Odata, std::move(s));
}

void TUndoStore::MarkRowsRemoved(int count) {
  if (!steps_.empty()) steps_.back().removedRows = count;
}

void TUndoStore::KeepRewritten(std::vector<TOldCellText> texts) {
  if (steps_.empty()) return;
  auto &kept = steps_.back().rewritten;
  kept.insert(kept.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

bool TUndoStore::Undo(TDataTable &table) {
  if (steps_.empty()) return false;
  const Step s = std::move(steps_.back());
  const int w = s.w, h = s.h;
  steps_.pop_back();

  UndoReplaying = true;
  const std::string &act = s.action;
  if (act == "изтрий колона") {
    table.InsertColumns(s.c, s.d - s.c + 1);
    table.Odata.RestoreColumnKeys(s.c, s.keys);
  } else if (act == "вмъкни колона")
    table.RemoveColumns(s.c, s.d - s.c + 1);
  else if (act == "вмъкни колона след")
    table.RemoveColumns(s.d + 1, s.d - s.c + 1);
  else if (act == "изтрий ред")
    table.InsertRows(s.a, s.removedRows >= 0 ? s.removedRows : s.b - s.a + 1);
  else if (act == "вмъкни ред")
    table.DeleteRows(s.a, s.b - s.a + 1);
  else if (act == "вмъкни ред отдолу")
    table.DeleteRows(s.b + 1, s.b - s.a + 1);
  UndoReplaying = false;

  oxgrid::GridData &g = table.Odata;
  table.GrowDescriptors();
  g.BeginUpdate();
  // The descriptors come back with the name row: the name row's old text when the block holds
  // that row, otherwise the name of the old descriptor.
  const bool nameRowInBlock = s.a <= TDataTable::kNameRow && TDataTable::kNameRow <= s.b;
  if (s.hasDescriptors)
    for (int col = s.c; col <= s.d && col < g.ColCount(); ++col) {
      table.ColumnDescriptors[col] = s.descriptors[col - s.c];
      if (!nameRowInBlock) g.SetCell(col, TDataTable::kNameRow, GetDescriptorField(s.descriptors[col - s.c], 1));
    }
  const int lastRow = std::min(s.b, g.RowCount() - 1), lastCol = std::min(s.d, g.ColCount() - 1);
  if (s.movedRowsStep) {
    g.MoveRowTexts(std::max(s.c, 1), lastCol, s.a, s.movedRows, s.back);
  } else {
    for (int r = std::max(s.a, 1); r <= lastRow; ++r)
      for (int col = std::max(s.c, 1); col <= lastCol; ++col) {
        // Row 0 (letters) and column 0 (row labels) are the grid's own.
        const int i = r - s.a, j = col - s.c;
        const size_t at = static_cast<size_t>(i);
        const std::string_view text = i < h && j < w && at < s.cells[static_cast<size_t>(j)].size()
                                          ? s.cells[static_cast<size_t>(j)][at].View()
                                          : std::string_view();
        if (g.CellView(col, r) != text) g.SetCell(col, r, text);
      }
  }
  for (const TOldCellText &t : s.rewritten)
    if (g.InGrid(t.col, t.row)) g.SetCell(t.col, t.row, t.text);
  if (s.belowFrom >= 0)
    for (int col = std::max(s.c, 1); col <= lastCol; ++col)
      for (int r = s.belowFrom; r < g.RowCount(); ++r)
        if (!g.Cell(col, r).empty()) g.SetCell(col, r, std::string());
  // The rows the filter hid when the step was taken are hidden again only under that very filter:
  // once it was removed or another one applied, the filter of now decides (its owner applies it
  // again), and a row is never hidden by a filter that is no longer there.
  undoneUnderOtherFilter_ = s.filterGeneration != g.FilterGeneration();
  if (undoneUnderOtherFilter_) {
    for (int r = s.a; r <= lastRow; ++r)
      if (g.RowHidden(r)) g.SetRowHidden(r, false);
  } else if (!s.hiddenRows.empty()) {
    size_t k = 0;
    for (int r = s.a; r <= lastRow; ++r) {
      while (k < s.hiddenRows.size() && s.hiddenRows[k] < r) ++k;
      g.SetRowHidden(r, k < s.hiddenRows.size() && s.hiddenRows[k] == r);
    }
  }
  g.EndUpdate();
  table.SetFixedText();
  table.RefreshUsedRange();
  table.Changed = true;
  return true;
}

void TUndoStore::StepUndo(TDataTable &table, int number) {
  if (number < 1) number = 1;
  bool other = false;
  while (UndoCount() >= number && Undo(table)) other = other || undoneUnderOtherFilter_;
  undoneUnderOtherFilter_ = other;
}

void TUndoStore::DropNewest() {
  if (steps_.empty()) return;
  steps_.pop_back();
}

uint64_t TUndoStore::NewestId() const { return steps_.empty() ? 0 : steps_.back().id; }

bool TUndoStore::Drop(uint64_t id) {
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->id == id) {
      steps_.erase(std::next(it).base());
      return true;
    }
  return false;
}

std::string TUndoStore::Action(int number) const {
  return number >= 1 && number <= UndoCount() ? steps_[number - 1].action : std::string();
}

std::string TUndoStore::Caption(int number) const {
  return "Undo: " + std::to_string(number) + " : " + Action(number);
}

oxgrid::GridRect TransposeUndoBlock(const TDataTable &table, const oxgrid::GridRect &sel) {
  const int top = sel.Top, left = sel.Left;
  const int bottom = std::max(top, std::min(table.LastUsedRow, sel.Bottom));
  const int right = std::max(left, std::min(table.LastUsedCol, sel.Right));
  // Source cell (left + j, top + i) goes to (left + i, top + j).
  oxgrid::GridRect r;
  r.Left = left;
  r.Top = top;
  r.Right = std::max(right, left + (bottom - top));
  r.Bottom = std::max(bottom, top + (right - left));
  return r;
}

oxgrid::GridRect ModelInputUndoBlock(const TDataTable &table, int col) {
  const oxgrid::GridData &g = table.Odata;
  int firstEmpty = TDataTable::kFixedRows, lastFilled = TDataTable::kFixedRows - 1;
  while (firstEmpty < g.RowCount() && !g.Cell(col, firstEmpty).empty()) ++firstEmpty;
  for (int r = g.RowCount() - 1; r >= TDataTable::kFixedRows; --r)
    if (!g.Cell(col, r).empty()) {
      lastFilled = r;
      break;
    }
  oxgrid::GridRect rect;
  rect.Left = rect.Right = col;
  rect.Top = TDataTable::kFixedRows;
  rect.Bottom = std::max({firstEmpty, 100, lastFilled});
  return rect;
}

} // namespace ox
