#include "ReferenceShift.h"

#include "FormulaParser.h"
#include "GridText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>

namespace oxgrid {

namespace {

// The last row number and column letters a reference may name (the parser's limits).
constexpr long long kLastRowNumber = 50000000;
constexpr long long kLastLetterIndex = 26LL + 26 * 26 + 26 * 26 * 26 - 1; // ZZZ

// A cell is nameable when its row number and column letters lie within the limits.
bool Nameable(long long col, long long row, int fixedCols, int fixedRows) {
  const long long letters = col - fixedCols, number = row - fixedRows + 1;
  return letters >= 0 && letters <= kLastLetterIndex && number >= 1 && number <= kLastRowNumber;
}

bool NameableColumn(long long col, int fixedCols) {
  const long long letters = col - fixedCols;
  return letters >= 0 && letters <= kLastLetterIndex;
}

// ($)letters($)digits of a cell; the parts that did not change keep their spelling.
void AppendCell(std::string &out, std::string_view text, const ReferenceSpan &s, int col, int row, int fixedCols,
                int fixedRows) {
  const std::string_view was = text.substr(s.start, s.end - s.start);
  size_t i = s.absCol ? 1 : 0;
  const size_t letters = i;
  while (i < was.size() && std::isalpha(static_cast<unsigned char>(was[i]))) ++i;
  const size_t digits = i + (s.absRow ? 1 : 0);
  if (s.absCol) out += '$';
  out += col == s.col ? std::string(was.substr(letters, i - letters)) : ColumnLetters(col - fixedCols);
  if (s.absRow) out += '$';
  out += row == s.row ? std::string(was.substr(digits)) : std::to_string(row - fixedRows + 1);
}

std::string Rewrite(std::string_view text, size_t offset, const std::vector<FormulaReference> &refs,
                    const ReferenceMap &map, int fixedCols, int fixedRows, bool *lost) {
  std::string out;
  size_t copied = 0;
  bool changed = false;
  // A span's place in text (the references were found in text with `offset` characters before it).
  auto inText = [offset](ReferenceSpan s) {
    s.start -= offset;
    s.end -= offset;
    return s;
  };
  for (const FormulaReference &r : refs) {
    const ReferenceSpan &a = r.first, &b = r.range ? r.second : r.first;
    if (a.bad || b.bad) continue; // #REF! already
    const size_t start = a.start - offset, end = b.end - offset;
    std::string with;
    bool gone = false;
    if (r.modelColumn) {
      int col = a.col;
      if (map.Column(col) && NameableColumn(col, fixedCols)) {
        if (col == a.col) continue;
        with = "\"" + ColumnLetters(col - fixedCols) + "\"";
      } else {
        gone = true;
      }
    } else if (r.range) {
      int c1 = a.col, r1 = a.row, c2 = b.col, r2 = b.row;
      if (map.Range(c1, r1, a.absCol, a.absRow, c2, r2, b.absCol, b.absRow) &&
          Nameable(c1, r1, fixedCols, fixedRows) && Nameable(c2, r2, fixedCols, fixedRows)) {
        if (c1 == a.col && r1 == a.row && c2 == b.col && r2 == b.row) continue;
        AppendCell(with, text, inText(a), c1, r1, fixedCols, fixedRows);
        // What stands between the corners (":" and blanks) is kept.
        with.append(text.substr(a.end - offset, b.start - a.end));
        AppendCell(with, text, inText(b), c2, r2, fixedCols, fixedRows);
      } else {
        gone = true;
      }
    } else {
      int col = a.col, row = a.row;
      if (map.Cell(col, row, a.absCol, a.absRow) && Nameable(col, row, fixedCols, fixedRows)) {
        if (col == a.col && row == a.row) continue;
        AppendCell(with, text, inText(a), col, row, fixedCols, fixedRows);
      } else {
        gone = true;
      }
    }
    if (gone) {
      with = "#REF!";
      if (lost) *lost = true;
    }
    if (!changed) out.reserve(text.size() + 8);
    changed = true;
    out.append(text.substr(copied, start - copied));
    out += with;
    copied = end;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

} // namespace

// ---- LineEdit ---------------------------------------------------------------------------------

LineEdit LineEdit::Insert(bool rows, int at, int count) {
  LineEdit e;
  e.rows_ = rows;
  e.insertAt_ = at;
  e.insertCount_ = std::max(count, 0);
  return e;
}

LineEdit LineEdit::Delete(bool rows, int at, int count) {
  LineEdit e;
  e.rows_ = rows;
  if (count > 0) e.deleted_.emplace_back(at, at + count - 1);
  e.CountDeleted();
  return e;
}

LineEdit LineEdit::DeleteSet(bool rows, std::vector<int> lines) {
  LineEdit e;
  e.rows_ = rows;
  std::sort(lines.begin(), lines.end());
  for (int line : lines) {
    if (!e.deleted_.empty() && line <= e.deleted_.back().second + 1)
      e.deleted_.back().second = std::max(e.deleted_.back().second, line);
    else
      e.deleted_.emplace_back(line, line);
  }
  e.CountDeleted();
  return e;
}

void LineEdit::CountDeleted() {
  deletedThrough_.clear();
  long long n = 0;
  for (const auto &[from, to] : deleted_) deletedThrough_.push_back(n += to - from + 1);
}

int LineEdit::Map(int line) const {
  if (deleted_.empty()) return line >= insertAt_ ? line + insertCount_ : line;
  // The last run that begins at or before the line may hold it; the runs before it were deleted
  // before the line.
  const size_t k = static_cast<size_t>(
      std::upper_bound(deleted_.begin(), deleted_.end(), std::pair<int, int>{line, INT_MAX}) - deleted_.begin());
  if (k == 0) return line;
  if (line <= deleted_[k - 1].second) return -1;
  return static_cast<int>(line - deletedThrough_[k - 1]);
}

bool LineEdit::MapSpan(int &first, int &last) const {
  if (deleted_.empty()) {
    first = Map(first);
    last = Map(last);
    return true;
  }
  // The first line at or after `first` that remains, and the last at or before `last` (runs are
  // apart by at least one line that remains).
  auto runOf = [this](int line) -> const std::pair<int, int> * {
    const auto it = std::upper_bound(deleted_.begin(), deleted_.end(), std::pair<int, int>{line, INT_MAX});
    return it != deleted_.begin() && line <= std::prev(it)->second ? &*std::prev(it) : nullptr;
  };
  int lo = first, hi = last;
  if (const auto *run = runOf(lo)) lo = run->second + 1;
  if (const auto *run = runOf(hi)) hi = run->first - 1;
  if (lo > hi) return false;
  first = Map(lo);
  last = Map(hi);
  return true;
}

bool LineEdit::Cell(int &col, int &row, bool, bool) const {
  int &line = rows_ ? row : col;
  line = Map(line);
  return line >= 0;
}

bool LineEdit::Range(int &col1, int &row1, bool, bool, int &col2, int &row2, bool, bool) const {
  int &a = rows_ ? row1 : col1, &b = rows_ ? row2 : col2;
  int lo = std::min(a, b), hi = std::max(a, b);
  const bool aLow = a <= b;
  if (!MapSpan(lo, hi)) return false;
  a = aLow ? lo : hi;
  b = aLow ? hi : lo;
  return true;
}

bool LineEdit::Column(int &col) const {
  if (rows_) return true;
  col = Map(col);
  return col >= 0;
}

// ---- BlockMove --------------------------------------------------------------------------------

bool BlockMove::Cell(int &col, int &row, bool, bool) const {
  if (from_.Contains(col, row)) {
    col += dCol_;
    row += dRow_;
  }
  return true;
}

bool BlockMove::Range(int &col1, int &row1, bool, bool, int &col2, int &row2, bool, bool) const {
  if (from_.Contains(col1, row1) && from_.Contains(col2, row2)) {
    col1 += dCol_;
    row1 += dRow_;
    col2 += dCol_;
    row2 += dRow_;
  }
  return true;
}

bool BlockMove::Column(int &col) const {
  if (columnsFollow_ && col >= from_.Left && col <= from_.Right) col += dCol_;
  return true;
}

// ---- Relocation -------------------------------------------------------------------------------

bool Relocation::Cell(int &col, int &row, bool absCol, bool absRow) const {
  if (!absCol) col += dCol_;
  if (!absRow) row += dRow_;
  return true;
}

bool Relocation::Range(int &col1, int &row1, bool abs1Col, bool abs1Row, int &col2, int &row2, bool abs2Col,
                       bool abs2Row) const {
  return Cell(col1, row1, abs1Col, abs1Row) && Cell(col2, row2, abs2Col, abs2Row);
}

bool Relocation::Column(int &) const { return true; }

// ---- Texts ------------------------------------------------------------------------------------

std::string RewriteFormula(std::string_view formula, const ReferenceMap &map, int fixedCols, int fixedRows, bool *lost) {
  if (!IsFormulaText(formula)) return std::string(formula);
  const std::vector<FormulaReference> refs = ListFormulaReferences(formula, fixedCols, fixedRows);
  if (refs.empty()) return std::string(formula);
  return Rewrite(formula, 0, refs, map, fixedCols, fixedRows, lost);
}

std::string RewriteReferenceText(std::string_view text, const ReferenceMap &map, int fixedCols, int fixedRows,
                                 bool *lost) {
  const std::string formula = "=" + std::string(text);
  std::vector<FormulaReference> refs = ListFormulaReferences(formula, fixedCols, fixedRows);
  refs.erase(std::remove_if(refs.begin(), refs.end(), [](const FormulaReference &r) { return r.modelColumn; }),
             refs.end());
  if (refs.empty()) return std::string(text);
  return Rewrite(std::string_view(formula).substr(1), 1, refs, map, fixedCols, fixedRows, lost);
}

std::string RewriteModelColumnNames(std::string_view text, const ReferenceMap &map, int fixedCols, bool *lost) {
  std::string out;
  size_t copied = 0;
  bool changed = false;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (size_t p = 0; p + 6 <= text.size(); ++p) {
    static constexpr std::string_view kModel = "model(";
    bool match = true;
    for (size_t k = 0; k < kModel.size() && match; ++k) match = lower(text[p + k]) == kModel[k];
    if (!match) continue;
    size_t i = p + kModel.size();
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t from = i;
    int col = 0;
    while (i < text.size() && i - from < 4 && std::isalpha(static_cast<unsigned char>(text[i])))
      col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
    const size_t to = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (to == from || to - from > 3 || i >= text.size() || text[i] != ')') continue;
    const int was = fixedCols + col - 1;
    int now = was;
    std::string with;
    if (map.Column(now) && NameableColumn(now, fixedCols)) {
      if (now == was) continue;
      with = ColumnLetters(now - fixedCols);
    } else {
      with = "#REF!";
      if (lost) *lost = true;
    }
    changed = true;
    out.append(text.substr(copied, from - copied));
    out += with;
    copied = to;
    p = to;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

} // namespace oxgrid
