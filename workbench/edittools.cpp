#include "edittools.h"

#include "GridText.h"
#include "ReferenceShift.h"
#include "outilgrid.h"
#include "referencefollow.h"

#include <algorithm>
#include <cctype>

namespace ox {

using oxgrid::GridRect;

namespace {

constexpr int kFirstRow = TDataTable::kFixedRows;
const char *const kFilteredTranspose =
    "Филтърът скрива редове от блока или от мястото, където ще легне транспонираният блок. "
    "Изключете филтъра (\"Активен\") и опитайте отново. Командата не е изпълнена.";

std::string SizeMessage() {
  return "Таблицата не може да стане по-голяма от " + std::to_string(kMaxTableRows - TDataTable::kFixedRows) +
         " реда, " + std::to_string(kMaxTableCols - TDataTable::kFixedCols) + " колони и " +
         std::to_string(kMaxTableCells) + " клетки. Командата не е изпълнена.";
}

// True when a grid of at least lastCol + 1 columns and lastRow + 1 rows stays within the limits.
bool Fits(const TDataTable &table, long long lastCol, long long lastRow) {
  const long long cols = std::max<long long>(table.Odata.ColCount(), lastCol + 1);
  const long long rows = std::max<long long>(table.Odata.RowCount(), lastRow + 1);
  return rows <= kMaxTableRows && cols <= kMaxTableCols && rows * cols <= kMaxTableCells;
}

void Grow(TDataTable &table, int lastCol, int lastRow) {
  oxgrid::GridData &g = table.Odata;
  if (lastRow >= g.RowCount()) g.SetRowCount(lastRow + 1);
  if (lastCol >= g.ColCount()) g.SetColCount(lastCol + 1);
  table.GrowDescriptors();
}

// After a command: used range, names of new columns, the document changed.
void Finish(TDataTable &table) {
  table.RefreshUsedRange();
  table.SetFixedText();
  table.Changed = true;
}

bool IsWordByte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

// Positions of what in text (non-overlapping, from the left), by the find options; whole words
// are bounded by bytes that are no letters or digits (every non-ASCII byte counts as a letter).
std::vector<size_t> Matches(const std::string &text, const std::string &what, const TFindOptions &o) {
  std::vector<size_t> at;
  if (what.empty() || text.size() < what.size()) return at;
  const std::string hay = o.MatchCase ? text : oxgrid::LowerText(text);
  const std::string key = o.MatchCase ? what : oxgrid::LowerText(what);
  // Case folding keeps the byte length of the letters it maps; a text where it does not is
  // searched as it stands.
  const std::string &h = hay.size() == text.size() ? hay : text;
  for (size_t p = h.find(key); p != std::string::npos; p = h.find(key, p + 1)) {
    if (o.WholeWords) {
      const bool before = p > 0 && IsWordByte(static_cast<unsigned char>(h[p - 1]));
      const bool after = p + key.size() < h.size() && IsWordByte(static_cast<unsigned char>(h[p + key.size()]));
      if (before || after) continue;
    }
    at.push_back(p);
    p += key.size() - 1;
  }
  return at;
}

} // namespace

bool HidesRows(const TDataTable &table, int top, int bottom) { return table.Odata.HidesRows(top, bottom); }

std::vector<int> ShownRows(const TDataTable &table, int top, int bottom) {
  std::vector<int> rows;
  for (int r = top; r <= bottom; ++r)
    if (!table.Odata.RowHidden(r)) rows.push_back(r);
  return rows;
}

GridRect TableSelection(const TDataTable &table) {
  const oxgrid::GridData &g = table.Odata;
  GridRect s = g.Selection();
  if (s.Right < s.Left || s.Bottom < s.Top || !s.Contains(table.CurrentCol, table.CurrentRow))
    s = {table.CurrentCol, table.CurrentRow, table.CurrentCol, table.CurrentRow};
  s.Left = std::clamp(s.Left, TDataTable::kFixedCols, std::max(TDataTable::kFixedCols, g.ColCount() - 1));
  s.Right = std::clamp(s.Right, s.Left, std::max(s.Left, g.ColCount() - 1));
  s.Top = std::clamp(s.Top, kFirstRow, std::max(kFirstRow, g.RowCount() - 1));
  s.Bottom = std::clamp(s.Bottom, s.Top, std::max(s.Top, g.RowCount() - 1));
  return s;
}

// ---- Clipboard ---------------------------------------------------------------------------------

std::string SelectionValuesText(const TDataTable &table, const GridRect &sel) {
  std::string out;
  for (int r = sel.Top; r <= sel.Bottom; ++r) {
    if (table.Odata.RowHidden(r)) continue; // the rows the filter hides are not copied
    for (int c = sel.Left; c <= sel.Right; ++c) {
      out += ox::GetCellValueText(table.Odata, c, r);
      if (c < sel.Right) out += '\t';
    }
    out += "\r\n";
  }
  return out;
}

namespace {

std::string WithoutCarriageReturns(const std::string &text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '\r') s += c;
  return s;
}

// The clipboard's cells (rows as split) rewritten by map where they are formulas or the lines of
// a model column (columns listed in modelCols, 0-based within the block; all when empty).
std::vector<std::vector<std::string>> RewritePasted(const std::vector<std::vector<std::string>> &rows,
                                                    const oxgrid::ReferenceMap &map, const std::vector<char> &modelCols,
                                                    bool all) {
  std::vector<std::vector<std::string>> out = rows;
  for (auto &row : out)
    for (size_t j = 0; j < row.size(); ++j) {
      const bool model = j < modelCols.size() && modelCols[j];
      if (!all && !model) continue;
      std::string cell = TrimText(row[j]);
      bool lost = false;
      if (oxgrid::IsFormulaText(cell))
        row[j] = oxgrid::RewriteFormula(cell, map, TDataTable::kFixedCols, TDataTable::kFixedRows);
      else if (model)
        row[j] = FollowModelLine(cell, map, lost);
    }
  return out;
}

// A paste of the text the last copy or cut noted (see PasteText): the texts to paste, the table's
// references rewritten for a cut's move (their old texts kept with the newest undo step). False
// when the text came from elsewhere or the origin does not apply.
bool FollowOrigin(TDataTable &table, TUndoStore &undo, const std::string &text, const GridRect &target,
                  const std::vector<std::vector<std::string>> &rows, std::vector<std::vector<std::string>> &out) {
  const TClipboardOrigin &o = ClipboardOrigin();
  if (o.keys.empty() || WithoutCarriageReturns(text) != o.text) return false;
  const oxgrid::GridData &g = table.Odata;
  const int dCol = target.Left - o.block.Left, dRow = target.Top - o.block.Top;
  if (o.cut) {
    // The block moves: only within the table it was cut from, untouched since.
    if (g.FindColumnByKey(o.keys.front()) != o.block.Left || g.Revision() != o.revision) return false;
    const oxgrid::BlockMove move(o.block, dCol, dRow, o.wholeColumns);
    TReferenceFollow follow = FollowReferences(table, move, [&target](int col, int row) { return target.Contains(col, row); });
    undo.KeepRewritten(std::move(follow.replaced));
    out = RewritePasted(rows, move, o.models, true);
    ClipboardOrigin() = TClipboardOrigin();
    return true;
  }
  if (std::find(o.models.begin(), o.models.end(), 1) == o.models.end()) return false;
  // Each model column reads its own cells at its new place.
  std::vector<std::vector<std::string>> now = rows;
  for (size_t j = 0; j < o.models.size(); ++j) {
    if (!o.models[j]) continue;
    const int col = o.block.Left + static_cast<int>(j);
    const oxgrid::BlockMove own({col, o.block.Top, col, o.block.Bottom}, dCol, dRow);
    std::vector<char> only(o.models.size(), 0);
    only[j] = 1;
    const auto rewritten = RewritePasted(rows, own, only, false);
    for (size_t i = 0; i < now.size(); ++i)
      if (j < now[i].size()) now[i][j] = rewritten[i][j];
  }
  out = std::move(now);
  return true;
}

} // namespace

bool PasteText(TDataTable &table, TUndoStore &undo, const std::string &text, std::string &error) {
  if (text.empty() || text == "\r\n") return false;
  const auto rows = oxgrid::SplitClipboardText(text);
  if (rows.empty()) return false;
  oxgrid::GridData &g = table.Odata;
  const int col0 = std::max(table.CurrentCol, TDataTable::kFixedCols), row0 = std::max(table.CurrentRow, kFirstRow);
  // The rows the filter hides take nothing: the clipboard's rows go to the rows shown, in order
  // (an empty row laid on a hidden one writes nothing).
  std::vector<std::vector<std::string>> laid;
  if (HidesRows(table, row0, g.RowCount() - 1)) {
    for (size_t i = 0; i < rows.size();) {
      if (g.RowHidden(row0 + static_cast<int>(laid.size())))
        laid.emplace_back();
      else
        laid.push_back(rows[i++]);
    }
  }
  const auto &block = laid.empty() ? rows : laid;
  size_t width = 0;
  for (const auto &r : block) width = std::max(width, r.size());
  const long long lastRow = row0 + static_cast<long long>(block.size()) - 1, lastCol = col0 + static_cast<long long>(width) - 1;
  if (!Fits(table, lastCol, lastRow)) {
    error = SizeMessage();
    return false;
  }
  undo.StoreUndoInfo(table, "нанеси от клипборда", row0, std::max<int>(g.RowCount() - 1, lastRow), col0,
                     std::max<int>(g.ColCount() - 1, lastCol));
  g.BeginUpdate();
  std::vector<std::vector<std::string>> moved;
  const GridRect target{col0, row0, static_cast<int>(lastCol), static_cast<int>(lastRow)};
  if (laid.empty() && FollowOrigin(table, undo, text, target, rows, moved)) {
    g.SetCurrentCell(col0, row0);
    oxgrid::PasteCellsToGrid(g, moved);
  } else {
    g.SetCurrentCell(col0, row0);
    oxgrid::PasteCellsToGrid(g, block);
  }
  g.EndUpdate();
  table.GrowDescriptors();
  Finish(table);
  return true;
}

TClipboardOrigin &ClipboardOrigin() {
  static TClipboardOrigin origin;
  return origin;
}

void NoteCopiedBlock(const TDataTable &table, const GridRect &sel, const std::string &text) {
  TClipboardOrigin o;
  o.text = WithoutCarriageReturns(text);
  o.block = sel;
  const oxgrid::GridData &g = table.Odata;
  o.wholeColumns = true;
  for (int c = sel.Left; c <= sel.Right; ++c) {
    o.keys.push_back(g.ColumnKey(c));
    o.models.push_back(ModelTextColumn(table, c));
    int first = kFirstRow;
    while (first <= sel.Bottom && g.CellView(c, first).empty()) ++first;
    o.wholeColumns = o.wholeColumns && first >= sel.Top && g.LastTextRow(c) <= sel.Bottom;
  }
  ClipboardOrigin() = std::move(o);
}

void NoteCutDone(const TDataTable &table) {
  TClipboardOrigin &o = ClipboardOrigin();
  if (o.keys.empty() || table.Odata.FindColumnByKey(o.keys.front()) != o.block.Left) return;
  o.cut = true;
  o.revision = table.Odata.Revision();
}

void DeleteSelection(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "изтрий от таблицата", sel.Top, sel.Bottom, sel.Left, sel.Right);
  oxgrid::GridData &g = table.Odata;
  g.BeginUpdate();
  for (int c = sel.Left; c <= sel.Right && c < g.ColCount(); ++c)
    for (int r = sel.Top; r <= sel.Bottom && r < g.RowCount(); ++r)
      if (!g.RowHidden(r) && !g.CellView(c, r).empty()) g.SetCell(c, r, std::string());
  g.EndUpdate();
  Finish(table);
}

bool Replicate(TDataTable &table, TUndoStore &undo, const std::string &text, long long times, std::string &error) {
  const auto rows = oxgrid::SplitClipboardText(text);
  size_t width = 0;
  for (const auto &r : rows) width = std::max(width, r.size());
  if (width == 0) {
    error = "В клипборда няма копирани данни.";
    return false;
  }
  if (times < 1) {
    error = "Броят на повторенията трябва да е цяло число, по-голямо от 0.";
    return false;
  }
  const int col0 = std::max(table.CurrentCol, TDataTable::kFixedCols), row0 = std::max(table.CurrentRow, kFirstRow);
  const long long h = static_cast<long long>(rows.size());
  const long long lastCol = col0 + static_cast<long long>(width) - 1;
  // Checked before the product so that a huge count cannot overflow.
  if (times > kMaxTableRows) {
    error = SizeMessage();
    return false;
  }
  oxgrid::GridData &g = table.Odata;
  // The copies go to the rows shown: the rows the filter hides in their way are passed over.
  long long hidden = 0;
  if (HidesRows(table, row0, g.RowCount() - 1))
    for (long long r = row0, shown = 0; shown < times * h && r < g.RowCount(); ++r)
      g.RowHidden(static_cast<int>(r)) ? ++hidden : ++shown;
  if (!Fits(table, lastCol, row0 + times * h + hidden - 1)) {
    error = SizeMessage();
    return false;
  }
  const int lastRow = static_cast<int>(row0 + times * h + hidden - 1);
  Grow(table, static_cast<int>(lastCol), lastRow);
  undo.StoreUndoInfo(table, "размножи копираното", row0, lastRow, col0, static_cast<int>(lastCol));
  g.BeginUpdate();
  int row = row0;
  for (long long k = 0; k < times; ++k)
    for (size_t i = 0; i < rows.size(); ++i, ++row) {
      while (g.RowHidden(row)) ++row;
      for (size_t j = 0; j < rows[i].size(); ++j) g.SetCell(col0 + static_cast<int>(j), row, TrimText(rows[i][j]));
    }
  g.EndUpdate();
  table.LastUsedRow = std::max(table.LastUsedRow, lastRow);
  table.LastUsedCol = std::max(table.LastUsedCol, static_cast<int>(lastCol));
  table.SetFixedText();
  table.Changed = true;
  return true;
}

// ---- Rows and columns ------------------------------------------------------------------------

namespace {

// A change of rows or columns with the references of the table following it: the formulas and
// model texts rewritten first (as the cells are numbered before the change), then the change,
// in one bulk update; the rewritten texts go with the command's undo step (stored before).
template <class Change>
std::string ChangeLines(TDataTable &table, TUndoStore &undo, const oxgrid::LineEdit &edit, Change change) {
  oxgrid::GridData &g = table.Odata;
  g.BeginUpdate();
  auto gone = [&edit](int col, int row) { return edit.Map(edit.Rows() ? row : col) < 0; };
  TReferenceFollow follow = FollowReferences(table, edit, gone);
  change();
  g.EndUpdate();
  undo.KeepRewritten(std::move(follow.replaced));
  Finish(table);
  std::string message;
  for (const std::string &m : follow.messages) message += (message.empty() ? "" : "\n") + m;
  return message;
}

} // namespace

std::string InsertColumnsBefore(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "вмъкни колона", 0, 0, sel.Left, sel.Right);
  const int n = sel.Right - sel.Left + 1;
  return ChangeLines(table, undo, oxgrid::LineEdit::Insert(false, sel.Left, n), [&] { table.InsertColumns(sel.Left, n); });
}

std::string InsertColumnsAfter(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "вмъкни колона след", 0, 0, sel.Left, sel.Right);
  const int n = sel.Right - sel.Left + 1;
  return ChangeLines(table, undo, oxgrid::LineEdit::Insert(false, sel.Right + 1, n),
                     [&] { table.InsertColumns(sel.Right + 1, n); });
}

std::string RemoveSelectedColumns(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "изтрий колона", 0, table.Odata.RowCount() + TDataTable::kFixedRows - 1, sel.Left, sel.Right);
  const int n = std::min(sel.Right - sel.Left + 1, table.Odata.ColCount() - sel.Left);
  return ChangeLines(table, undo, oxgrid::LineEdit::Delete(false, sel.Left, n), [&] { table.RemoveColumns(sel.Left, n); });
}

std::string DeleteSelectedRows(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  if (HidesRows(table, sel.Top, sel.Bottom)) {
    // Only the rows shown go; the step keeps the whole block with the rows the filter hides, and
    // its undo puts the rows back in their places, hidden as they were.
    const std::vector<int> rows = ShownRows(table, std::max(sel.Top, kFirstRow), std::min(sel.Bottom, table.Odata.RowCount() - 1));
    if (rows.empty()) return {};
    undo.StoreUndoInfo(table, "изтрий ред", sel.Top, sel.Bottom, 0, table.Odata.ColCount() + 1);
    undo.MarkRowsRemoved(static_cast<int>(rows.size()));
    return ChangeLines(table, undo, oxgrid::LineEdit::DeleteSet(true, rows), [&] { table.Odata.DeleteRowSet(rows); });
  }
  undo.StoreUndoInfo(table, "изтрий ред", sel.Top, sel.Bottom, 0, table.Odata.ColCount() + 1);
  const int n = std::min(sel.Bottom - sel.Top + 1, table.Odata.RowCount() - sel.Top);
  return ChangeLines(table, undo, oxgrid::LineEdit::Delete(true, sel.Top, n), [&] { table.DeleteRows(sel.Top, n); });
}

std::string InsertRowsAbove(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "вмъкни ред", sel.Top, sel.Bottom, 0, 0);
  const int n = sel.Bottom - sel.Top + 1;
  return ChangeLines(table, undo, oxgrid::LineEdit::Insert(true, sel.Top, n), [&] { table.InsertRows(sel.Top, n); });
}

std::string InsertRowsBelow(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  undo.StoreUndoInfo(table, "вмъкни ред отдолу", sel.Top, sel.Bottom, 0, 0);
  const int n = sel.Bottom - sel.Top + 1;
  return ChangeLines(table, undo, oxgrid::LineEdit::Insert(true, sel.Bottom + 1, n),
                     [&] { table.InsertRows(sel.Bottom + 1, n); });
}

void ClearSelectedColumns(TDataTable &table, TUndoStore &undo, const GridRect &sel) {
  oxgrid::GridData &g = table.Odata;
  undo.StoreUndoInfo(table, "изчисти колона", 0, g.RowCount(), sel.Left, sel.Right);
  table.GrowDescriptors();
  g.BeginUpdate();
  for (int c = sel.Left; c <= sel.Right && c < g.ColCount(); ++c) {
    // The rows the filter hides keep their cells; a column that still holds some there keeps
    // its name and settings, which those cells go on using.
    bool kept = false;
    for (int r = kFirstRow; r < g.RowCount(); ++r) {
      if (g.CellView(c, r).empty()) continue;
      if (g.RowHidden(r))
        kept = true;
      else
        g.SetCell(c, r, std::string());
    }
    if (kept) continue;
    g.SetCell(c, TDataTable::kNameRow, "Име" + std::to_string(c));
    table.ColumnDescriptors[c].clear();
  }
  g.EndUpdate();
  Finish(table);
}

// ---- Transpose -------------------------------------------------------------------------------

GridRect TransposeSource(const TDataTable &table, const GridRect &sel) {
  GridRect s;
  s.Left = sel.Left;
  s.Top = sel.Top;
  s.Bottom = std::max(sel.Top, std::min(table.LastUsedRow, sel.Bottom));
  s.Right = std::max(sel.Left, std::min(table.LastUsedCol, sel.Right));
  return s;
}

bool TransposeOverwrites(const TDataTable &table, const GridRect &s) {
  const int h = s.Bottom - s.Top + 1, w = s.Right - s.Left + 1;
  for (int r = s.Top; r < s.Top + w; ++r)
    for (int c = s.Left; c < s.Left + h; ++c)
      if (!s.Contains(c, r) && !table.Odata.Cell(c, r).empty()) return true;
  return false;
}

bool Transpose(TDataTable &table, TUndoStore &undo, const GridRect &s, std::string &error) {
  const int h = s.Bottom - s.Top + 1, w = s.Right - s.Left + 1;
  if (HidesRows(table, s.Top, std::max(s.Bottom, s.Top + w - 1))) {
    error = kFilteredTranspose;
    return false;
  }
  if (!Fits(table, static_cast<long long>(s.Left) + h - 1, static_cast<long long>(s.Top) + w - 1)) {
    error = SizeMessage();
    return false;
  }
  const GridRect block = TransposeUndoBlock(table, s);
  undo.StoreUndoInfo(table, "транспониране", block.Top, block.Bottom, block.Left, block.Right);
  oxgrid::GridData &g = table.Odata;
  std::vector<std::string> copy(static_cast<size_t>(h) * w);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) copy[static_cast<size_t>(i) * w + j] = g.Cell(s.Left + j, s.Top + i);
  Grow(table, s.Left + h - 1, s.Top + w - 1);
  g.BeginUpdate();
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) g.SetCell(s.Left + j, s.Top + i, std::string());
  // Source cell (left + j, top + i) goes to (left + i, top + j); formulas are copied as typed.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) g.SetCell(s.Left + i, s.Top + j, std::move(copy[static_cast<size_t>(i) * w + j]));
  g.EndUpdate();
  Finish(table);
  return true;
}

// ---- Find and replace ------------------------------------------------------------------------

namespace {

// The cells a search covers: columns left..right of the rows, in order, of the name row (when
// the options take it) and the data rows top..bottom.
struct SearchArea {
  int left = 1, right = 0;
  bool names = false;
  int top = 0, bottom = -1;
  long long Rows() const { return (names ? 1 : 0) + std::max(0, bottom - top + 1); }
  long long Cells() const { return Rows() * std::max(0, right - left + 1); }
  int RowAt(long long i) const { return names ? (i == 0 ? TDataTable::kNameRow : top + static_cast<int>(i - 1)) : top + static_cast<int>(i); }
  // The position of a cell in the order of the search; -1 outside the area.
  long long PositionOf(int col, int row) const {
    if (col < left || col > right) return -1;
    long long i = -1;
    if (names && row == TDataTable::kNameRow) i = 0;
    else if (row >= top && row <= bottom) i = row - top + (names ? 1 : 0);
    return i < 0 ? -1 : i * (right - left + 1) + (col - left);
  }
};

SearchArea AreaOf(const TDataTable &table, const TFindOptions &o) {
  const oxgrid::GridData &g = table.Odata;
  SearchArea a;
  a.left = 1;
  a.right = g.ColCount() - 1;
  a.top = kFirstRow;
  a.bottom = g.RowCount() - 1;
  a.names = o.InHeaders;
  const GridRect &s = o.Scope;
  if (s.Right >= s.Left && s.Bottom >= s.Top) {
    a.left = std::max(a.left, s.Left);
    a.right = std::min(a.right, s.Right);
    a.top = std::max(a.top, s.Top);
    a.bottom = std::min(a.bottom, s.Bottom);
  }
  return a;
}

} // namespace

bool FindInTable(const TDataTable &table, const std::string &what, const TFindOptions &options, int &col,
                 int &row, bool &wrapped, bool fromCurrent) {
  wrapped = false;
  if (what.empty()) return false;
  const oxgrid::GridData &g = table.Odata;
  const SearchArea area = AreaOf(table, options);
  const long long total = area.Cells();
  if (total <= 0) return false;
  const long long width = area.right - area.left + 1, dir = options.Up ? -1 : 1;
  const long long at = area.PositionOf(col, row);
  // The first position looked at, counted from the start in the direction.
  long long start = at < 0 ? (options.Up ? total - 1 : 0) : at + (fromCurrent ? 0 : dir);
  for (long long k = 0; k < total; ++k) {
    long long pos = start + dir * k;
    const bool past = pos >= total || pos < 0;
    pos = ((pos % total) + total) % total;
    const int r = area.RowAt(pos / width), c = area.left + static_cast<int>(pos % width);
    if (g.RowHidden(r)) continue; // the rows the filter hides are not searched
    const std::string s = g.Cell(c, r);
    if (s.size() < what.size() || Matches(s, what, options).empty()) continue;
    wrapped = past;
    col = c;
    row = r;
    return true;
  }
  return false;
}

namespace {

// old with every match of what replaced by with (false when there is none).
bool ReplacedText(const std::string &old, const std::string &what, const std::string &with, const TFindOptions &options,
                  std::string &text) {
  const std::vector<size_t> at = Matches(old, what, options);
  if (at.empty()) return false;
  text.clear();
  size_t from = 0;
  for (size_t p : at) {
    text.append(old, from, p - from);
    text += with;
    from = p + what.size();
  }
  text.append(old, from, std::string::npos);
  return true;
}

// Writes a replaced text; in the name row the column's descriptor takes the new name too.
void WriteReplacement(TDataTable &table, int col, int row, const std::string &old, const std::string &text) {
  table.Odata.SetCell(col, row, text);
  if (row == TDataTable::kNameRow) {
    table.GrowDescriptors();
    std::string &d = table.ColumnDescriptors[col];
    const size_t p = old.empty() ? std::string::npos : d.find(old);
    if (p != std::string::npos) d.replace(p, old.size(), text);
  }
  table.LastUsedCol = std::max(table.LastUsedCol, col);
  if (row >= kFirstRow) table.LastUsedRow = std::max(table.LastUsedRow, row);
  table.Changed = true;
}

} // namespace

bool ReplaceCell(TDataTable &table, TUndoStore &undo, int col, int row, const std::string &what, const std::string &with,
                 const TFindOptions &options) {
  oxgrid::GridData &g = table.Odata;
  if (col < 1 || row < TDataTable::kNameRow || !g.InGrid(col, row) || g.RowHidden(row)) return false;
  const std::string old = g.Cell(col, row);
  std::string text;
  if (!ReplacedText(old, what, with, options, text)) return false;
  // A step of the name row keeps the column's descriptor (it starts at row 0).
  undo.StoreUndoInfo(table, old + " -> " + text, row == TDataTable::kNameRow ? 0 : row, row, col, col);
  WriteReplacement(table, col, row, old, text);
  return true;
}

int ReplaceEverywhere(TDataTable &table, TUndoStore &undo, const std::string &what, const std::string &with,
                      const TFindOptions &options) {
  if (what.empty()) return 0;
  oxgrid::GridData &g = table.Odata;
  const SearchArea area = AreaOf(table, options);
  // The new texts first, then one step over the block they span, then the writes.
  struct Change {
    int col, row;
    std::string text;
  };
  std::vector<Change> changes;
  GridRect block{g.ColCount(), g.RowCount(), -1, -1};
  for (long long i = 0; i < area.Rows(); ++i) {
    const int r = area.RowAt(i);
    if (g.RowHidden(r)) continue; // the rows the filter hides stay as they are
    for (int c = area.left; c <= area.right; ++c) {
      std::string text;
      if (g.CellView(c, r).size() < what.size() || !ReplacedText(g.Cell(c, r), what, with, options, text)) continue;
      changes.push_back({c, r, std::move(text)});
      block = {std::min(block.Left, c), std::min(block.Top, r), std::max(block.Right, c), std::max(block.Bottom, r)};
    }
  }
  if (changes.empty()) return 0;
  // A block from the name row starts at row 0, so that the step keeps the descriptors.
  undo.StoreUndoInfo(table, what + " -> " + with, block.Top == TDataTable::kNameRow ? 0 : block.Top, block.Bottom,
                     block.Left, block.Right);
  g.BeginUpdate();
  for (const Change &ch : changes) WriteReplacement(table, ch.col, ch.row, g.Cell(ch.col, ch.row), ch.text);
  g.EndUpdate();
  return static_cast<int>(changes.size());
}

// ---- Copy settings ---------------------------------------------------------------------------

void CopyColumnSettings(TDataTable &table, TUndoStore &undo, int source, int target) {
  table.GrowDescriptors();
  undo.StoreUndoInfo(table, "копирай настройките", 0, 0, target, target);
  table.ColumnDescriptors[target] = table.ColumnDescriptors[source];
  table.Odata.SetCell(target, TDataTable::kNameRow, GetDescriptorField(table.ColumnDescriptors[target], 1));
  table.Changed = true;
}

} // namespace ox
