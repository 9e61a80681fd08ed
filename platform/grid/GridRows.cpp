// GridData's operations on many rows at once: the sort of the rows of a block (SortBlock), the
// copy or exchange of rows with another grid (CopyRowTexts, ExchangeRowTexts) and the copy or
// taking or placing of a column's cells (AppendColumnCells, TakeColumn, PutColumn).
//
// The sort orders row numbers, never rows: each key column's cells become one unsigned integer a
// row whose ascending order is the key's order, the row numbers are ordered by these integers
// with a stable radix sort, and then each row's cells move once, column by column, along the
// cycles of that order (in place, no copy of a column made). A formula in a key column may be
// compared by the value it shows (asked of the caller), not by its text.

#include "GridData.h"

#include "FormulaParser.h"
#include "GridText.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <bit>
#include <iterator>
#include <memory>
#include <numeric>
#include <utility>

namespace oxgrid {

namespace {

// The integers of a key column. Ascending: numbers (their bits ordered as their values) below
// texts (kTextsFrom + the text's rank among the column's texts) below blanks (kBlankKey).
// Descending: texts (their ranks reversed, below 2^32) below numbers (the ordered bits inverted)
// below blanks. The ordered bits of a finite number, and their inversion, lie strictly between
// those of -infinity (0x000FFFFFFFFFFFFF) and +infinity (kTextsFrom), so the ranges do not meet.
constexpr uint64_t kBlankKey = UINT64_MAX;
constexpr uint64_t kTextsFrom = 0xFFF0000000000000ULL;

uint64_t OrderedBits(double v) {
  if (v == 0) v = 0;  // -0 equals 0
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// A cell of only blanks and control characters (what TrimText leaves empty).
bool BlankText(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Appends LowerText(s) (an ASCII text lowered here, without a string of its own).
void AppendLowered(std::string &out, std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  } else {
    out += LowerText(s);
  }
}

// A key column: its direction and where its cells are read, the cells its column holds (the rows
// past them empty) or, for a column of automatic row labels or outside the grid, the grid's
// texts one by one.
struct KeySource {
  const GridData *grid;
  int col;
  bool ascending;
  const CellText *held;
  size_t heldCount;
  // The key text of a formula cell (SortBlock's formulaKey); null: formulas compare by their texts.
  const std::function<std::string(int col, int row)> *formulaKey = nullptr;
};

// The integers of the texts held in place met last, by their bytes: a key column of few distinct
// values (levels, codes, rounded measurements) is read once a value rather than once a row.
class RecentKeys {
public:
  RecentKeys() {
    for (Slot &s : slots_) s.hi = kFree;
  }
  const uint64_t *Find(uint64_t lo, uint64_t hi) const {
    const Slot &s = slots_[Index(lo, hi)];
    return s.lo == lo && s.hi == hi ? &s.key : nullptr;
  }
  void Keep(uint64_t lo, uint64_t hi, uint64_t key) { slots_[Index(lo, hi)] = {lo, hi, key}; }

private:
  static constexpr uint64_t kFree = UINT64_MAX;  // never the second word of a text in place
  static constexpr int kBits = 9;
  struct Slot {
    uint64_t lo, hi, key;
  };
  static size_t Index(uint64_t lo, uint64_t hi) {
    return static_cast<size_t>(((lo ^ (hi * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL) >> (64 - kBits));
  }
  std::array<Slot, size_t{1} << kBits> slots_;
};

// The integers of a key column for n rows, keys[i] that of row top + rows[i] (of row top + i
// without rows), by the rule above: numbers are the cells TryGridStrToFloat reads, texts compare
// as their LowerText, byte by byte.
void KeyColumn(const KeySource &source, int top, int n, const int *rows, uint64_t *keys) {
  const bool ascending = source.ascending;
  RecentKeys recent;
  std::vector<int> textRows;
  std::vector<std::pair<size_t, size_t>> spans;  // each text row's lowered text in `lowered`
  std::string lowered;
  for (int i = 0; i < n; ++i) {
    const int row = top + (rows ? rows[i] : i);
    std::string_view s;
    uint64_t lo = 0, hi = 0;
    bool inPlace = false;
    if (!source.held) {
      s = source.grid->CellView(source.col, row);
    } else if (static_cast<size_t>(row) < source.heldCount) {
      const CellText &cell = source.held[row];
      // A formula's key is its value, which its text does not tell.
      inPlace = cell.InPlaceWords(lo, hi) && !(source.formulaKey && cell.StartsWith('='));
      if (inPlace)
        if (const uint64_t *known = recent.Find(lo, hi)) {
          keys[i] = *known;
          continue;
        }
      s = cell.View();
    }
    std::string shown;
    if (source.formulaKey && !s.empty() && s[0] == '=') {
      shown = (*source.formulaKey)(source.col, row);
      s = shown;
    }
    double v = 0;
    if (BlankText(s)) {
      keys[i] = kBlankKey;
    } else if (TryGridStrToFloat(s, v)) {
      keys[i] = ascending ? OrderedBits(v) : ~OrderedBits(v);
    } else {
      const size_t at = lowered.size();
      AppendLowered(lowered, s);
      textRows.push_back(i);
      spans.emplace_back(at, lowered.size() - at);
      continue;
    }
    if (inPlace) recent.Keep(lo, hi, keys[i]);
  }
  if (textRows.empty()) return;
  const std::string_view all(lowered);
  auto text = [&](size_t t) { return all.substr(spans[t].first, spans[t].second); };
  std::vector<uint32_t> byText(textRows.size());
  std::iota(byText.begin(), byText.end(), 0u);
  std::sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return text(a) < text(b); });
  std::vector<uint64_t> rank(textRows.size());
  uint64_t r = 0;
  for (size_t k = 0; k < byText.size(); ++k) {
    if (k > 0 && text(byText[k]) != text(byText[k - 1])) ++r;
    rank[byText[k]] = r;
  }
  for (size_t t = 0; t < textRows.size(); ++t) keys[textRows[t]] = ascending ? kTextsFrom + rank[t] : r - rank[t];
}

// The row offsets 0..n-1 of the block from top in ascending order of the keys' integers (the
// first key the most significant), equal rows in their order: a least-significant-digit radix
// sort by bytes, stable, from the last key's lowest byte to the first key's highest. Each key's
// integers are made in the order the rows stand in by then and travel with their rows, so that
// every pass reads in sequence; a byte that every row shares costs no pass.
std::unique_ptr<int[]> OrderByKeys(const std::vector<KeySource> &keys, int top, int n) {
  // Written before they are read: no zeros first.
  auto order = std::make_unique_for_overwrite<int[]>(static_cast<size_t>(n));
  auto nextOrder = std::make_unique_for_overwrite<int[]>(static_cast<size_t>(n));
  auto key = std::make_unique_for_overwrite<uint64_t[]>(static_cast<size_t>(n));
  auto nextKey = std::make_unique_for_overwrite<uint64_t[]>(static_cast<size_t>(n));
  std::iota(order.get(), order.get() + n, 0);
  for (size_t k = keys.size(); k-- > 0;) {
    KeyColumn(keys[k], top, n, k + 1 < keys.size() ? order.get() : nullptr, key.get());
    std::array<std::array<uint32_t, 256>, 8> count{};
    for (int i = 0; i < n; ++i)
      for (int d = 0; d < 8; ++d) ++count[d][(key[i] >> (8 * d)) & 0xFF];
    for (int d = 0; d < 8; ++d) {
      std::array<uint32_t, 256> &at = count[d];
      if (at[(key[0] >> (8 * d)) & 0xFF] == static_cast<uint32_t>(n)) continue;
      uint32_t sum = 0;
      for (uint32_t &c : at) sum += std::exchange(c, sum);
      // Plain pointers: the stores could otherwise alias the owners' own pointers.
      const uint64_t *from = key.get();
      const int *rows = order.get();
      uint64_t *toKey = nextKey.get();
      int *toRow = nextOrder.get();
      for (int i = 0; i < n; ++i) {
        const uint32_t to = at[(from[i] >> (8 * d)) & 0xFF]++;
        toKey[to] = from[i];
        toRow[to] = rows[i];
      }
      key.swap(nextKey);
      order.swap(nextOrder);
    }
  }
  return order;
}

// A permutation of the offsets 0..n-1 kept as its cycles, to be applied to any number of columns:
// offset i receives what stood at order[i], each item moving once, by exchanges along its cycle,
// with no memory besides the cycles themselves.
class Cycles {
public:
  // order: the n offsets, taken apart (each left its own image).
  Cycles(int *order, int n) {
    steps_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (order[i] == i) continue;
      // The cycle i <- order[i] <- order[order[i]] ... back to i: its first offset marked by its
      // complement; an offset passed becomes its own image, so that it is not taken again.
      steps_.push_back(~i);
      for (int j = i; order[j] != i;) {
        const int next = std::exchange(order[j], j);
        steps_.push_back(next);
        j = next;
      }
      order[steps_.back()] = steps_.back();
    }
  }
  // items[i] receives items[order[i]] for every offset i. A cycle is kept as its first offset's
  // complement followed by its other offsets, so that the cycles take at most n integers.
  template <class T>
  void Apply(T *items) const {
    ApplyAt([items](int i) -> T & { return items[i]; });
  }
  // The same for the items item(0) .. item(n - 1), each a reference to an item of its own.
  template <class Item>
  void ApplyAt(Item item) const {
    using std::swap;
    const int *step = steps_.data();
    const size_t count = steps_.size();
    // The items are read in the cycles' sequence, far apart: each is asked for some steps ahead.
    constexpr size_t kAhead = 16;
    int at = 0;
    for (size_t s = 0; s < count; ++s) {
      if (s + kAhead < count) __builtin_prefetch(&item(step[s + kAhead] < 0 ? ~step[s + kAhead] : step[s + kAhead]));
      if (step[s] < 0) {
        at = ~step[s];
      } else {
        swap(item(at), item(step[s]));
        at = step[s];
      }
    }
  }

private:
  std::vector<int> steps_;
};

} // namespace

void GridData::SortBlock(const GridRect &block, const std::vector<SortKey> &keys,
                         const std::function<std::string(int col, int row)> &formulaKey, std::vector<int> *order) {
  const int top = std::max(block.Top, 0), bottom = std::min(block.Bottom, rowCount_ - 1);
  const int left = std::max(block.Left, 0), right = std::min(block.Right, ColCount() - 1);
  if (bottom <= top || right < left || keys.empty()) return;
  const int n = bottom - top + 1;
  std::vector<KeySource> sources;
  for (const SortKey &k : keys) {
    const bool held = k.Col >= 0 && k.Col < ColCount() && !IsRowLabel(k.Col, fixedRows_);
    sources.push_back({this, k.Col, k.Ascending, held ? cells_[k.Col].data() : nullptr, held ? cells_[k.Col].size() : 0,
                       formulaKey ? &formulaKey : nullptr});
  }
  const std::unique_ptr<int[]> sorted = OrderByKeys(sources, top, n);
  if (order) order->assign(sorted.get(), sorted.get() + n);
  const Cycles cycles(sorted.get(), n);
  for (int col = left; col <= right; ++col) {
    cycles.Apply(ColumnCells(col, bottom + 1).data() + top);
    if (!colors_[col].empty()) cycles.Apply(colors_[col].data() + top);
  }
  RefreshHeaders(ColCount());
  NotifyLayout();
}

bool GridData::MoveRowTexts(int left, int right, int top, const std::vector<int> &rows, std::vector<int> from) {
  const int n = static_cast<int>(from.size());
  if (!rows.empty() && rows.size() != from.size()) return false;
  // A permutation of 0 .. n - 1 over distinct rows of the grid, or nothing moves.
  std::vector<bool> seen(from.size());
  for (int k = 0; k < n; ++k) {
    const int f = from[k];
    if (f < 0 || f >= n || seen[f]) return false;
    seen[f] = true;
  }
  int lowest = top, highest = top + n - 1;
  if (!rows.empty()) {
    std::vector<int> sorted(rows);
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    lowest = sorted.front();
    highest = sorted.back();
  }
  if (n == 0 || lowest < 0 || highest >= rowCount_) return false;
  const Cycles cycles(from.data(), n);
  const int first = std::max(left, 0), last = std::min(right, ColCount() - 1);
  bool formulas = false;
  for (int col = first; col <= last; ++col) {
    if (IsRowLabel(col, fixedRows_)) continue;
    CellText *cells = ColumnCells(col, highest + 1).data();
    if (rows.empty()) {
      cycles.Apply(cells + top);
      formulas = formulas || CellText::AnyStartsWith(cells + top, static_cast<size_t>(n), '=');
    } else {
      const int *at = rows.data();
      cycles.ApplyAt([cells, at](int k) -> CellText & { return cells[at[k]]; });
      for (int k = 0; k < n && !formulas; ++k) formulas = cells[at[k]].StartsWith('=');
    }
  }
  if (first <= last) NotifyBlock({first, lowest, last, highest}, formulas);
  return true;
}

void GridData::CopyRowTexts(const GridData &source, int left, int right, const std::vector<int> &from, int destCol,
                            const std::vector<int> &to) {
  TransferRowTexts<false>(source, left, right, from, destCol, to);
}

void GridData::ExchangeRowTexts(GridData &source, int left, int right, const std::vector<int> &from, int destCol,
                                const std::vector<int> &to) {
  TransferRowTexts<true>(source, left, right, from, destCol, to);
}

namespace {

// a's and b's rows lo .. hi - 1 exchanged, every other row of each kept: the stored cells change
// hands as a whole and the rows outside the range are handed back. Each keeps no more cells than
// the rows it held or now receives (so never more than its grid's rows when hi lies within both).
void ExchangeStoredRows(std::vector<CellText> &a, std::vector<CellText> &b, size_t lo, size_t hi) {
  const size_t na = a.size(), nb = b.size(), end = std::max(na, nb);
  a.swap(b);
  auto handBack = [&a, &b](size_t from, size_t to) {
    if (from >= to) return;
    if (a.size() < to) a.resize(to);
    if (b.size() < to) b.resize(to);
    for (size_t r = from; r < to; ++r) swap(a[r], b[r]);
  };
  handBack(0, std::min(lo, end));
  handBack(hi, end);
  // Past these lengths both read empty.
  a.resize(std::max(na, std::min(nb, hi)));
  b.resize(std::max(nb, std::min(na, hi)));
}

} // namespace

void GridData::ExchangeRowRange(GridData &source, int left, int right, int top, int count, int destCol,
                                bool sourceFormulas) {
  if (count <= 0 || right < left) return;
  const int bottom = top + count - 1;
  bool whole = &source != this && top >= 0 && bottom < rowCount_ && bottom < source.rowCount_;
  for (int c = left; c <= right && whole; ++c) {
    const int dc = destCol + (c - left);
    whole = c >= 0 && c < source.ColCount() && dc >= 0 && dc < ColCount() && !source.IsRowLabel(c, source.FixedRows()) &&
            !IsRowLabel(dc, fixedRows_);
  }
  if (!whole) {
    std::vector<int> rows(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), top);
    ExchangeRowTexts(source, left, right, rows, destCol, rows);
    return;
  }
  bool formulas = false;
  for (int c = left; c <= right; ++c) {
    std::vector<CellText> &column = cells_[destCol + (c - left)];
    ExchangeStoredRows(column, source.cells_[c], static_cast<size_t>(top), static_cast<size_t>(bottom) + 1);
    // Whether a formula text was written, as ExchangeRowTexts reports it.
    const size_t end = std::min(column.size(), static_cast<size_t>(bottom) + 1);
    if (sourceFormulas && !formulas && end > static_cast<size_t>(top))
      formulas = CellText::AnyStartsWith(column.data() + top, end - static_cast<size_t>(top), '=');
  }
  source.NotifyLayout();
  NotifyBlock({destCol, top, destCol + (right - left), bottom}, formulas);
}

template <bool exchange, class Source>
void GridData::TransferRowTexts(Source &source, int left, int right, const std::vector<int> &from, int destCol,
                                const std::vector<int> &to) {
  const size_t n = std::min(from.size(), to.size());
  int lowest = -1, highest = rowCount_;  // the lowest and the highest row written
  for (size_t i = 0; i < n; ++i) {
    lowest = std::max(lowest, std::min(to[i], rowCount_ - 1));
    highest = std::min(highest, std::max(to[i], 0));
  }
  GridRect written{ColCount(), highest, -1, lowest};
  // Whether a formula text was written (one overwritten means the listener holds formulas anyway).
  bool formulas = false, sourceChanged = false;
  for (int c = left; c <= right; ++c) {
    const int dc = destCol + (c - left);
    if (dc < 0 || dc >= ColCount()) continue;
    // Rows from here down of this column hold automatic labels and are not written.
    const int labelsFrom = IsRowLabel(dc, fixedRows_) ? fixedRows_ : rowCount_;
    // The source's stored cells (a column of automatic row labels is read cell by cell).
    const bool labels = source.IsRowLabel(c, source.FixedRows());
    const bool inSource = c >= 0 && c < source.ColCount() && !labels;
    const int *toRow = to.data(), *fromRow = from.data();
    // The column grows once, down to the lowest row that receives a text: past its stored end an
    // empty text changes nothing.
    std::vector<CellText> &column = cells_[dc];
    if (static_cast<size_t>(lowest) >= column.size()) {
      const CellText *cells = inSource ? source.cells_[c].data() : nullptr;
      const size_t stored = inSource ? source.cells_[c].size() : 0;
      int reach = -1;
      for (size_t i = 0; i < n; ++i) {
        const int at = fromRow[i];
        const bool text = labels ? !source.CellView(c, at).empty()
                                 : at >= 0 && static_cast<size_t>(at) < stored && !cells[at].Empty();
        if (toRow[i] > reach && toRow[i] < labelsFrom && text) reach = toRow[i];
      }
      if (static_cast<size_t>(reach) + 1 > column.size()) ColumnCells(dc, reach + 1);
    }
    const size_t held = column.size();
    if constexpr (exchange) {
      // The source's column likewise, down to the lowest row that receives a text of this one
      // (looked for only when a row listed lies past its end).
      if (inSource && n > 0 && static_cast<size_t>(*std::max_element(fromRow, fromRow + n)) >= source.cells_[c].size()) {
        int reach = -1;
        for (size_t i = 0; i < n; ++i) {
          const int row = toRow[i], at = fromRow[i];
          if (at > reach && row >= 0 && row < labelsFrom && static_cast<size_t>(row) < held && !column[row].Empty())
            reach = at;
        }
        if (static_cast<size_t>(reach) + 1 > source.cells_[c].size()) source.ColumnCells(c, reach + 1);
      }
    }
    // Plain pointers held in registers: the writes of cell bytes could otherwise alias the lists
    // and the column and have them read again at every row.
    auto *cells = inSource ? source.cells_[c].data() : nullptr;
    const size_t stored = inSource ? source.cells_[c].size() : 0;
    CellText *out = column.data();
    bool wrote = false;
    for (size_t i = 0; i < n; ++i) {
      const int row = toRow[i], at = fromRow[i];
      if (row < 0 || row >= labelsFrom || static_cast<size_t>(row) >= held) continue;
      if (at >= 0 && static_cast<size_t>(at) < stored) {
        if constexpr (exchange)
          swap(out[row], cells[at]);
        else
          out[row] = cells[at];
        formulas = formulas || out[row].StartsWith('=');
      } else {
        out[row].Assign(labels ? source.CellView(c, at) : std::string_view());
      }
      wrote = true;
    }
    if (wrote) {
      written.Left = std::min(written.Left, dc);
      written.Right = std::max(written.Right, dc);
      sourceChanged = sourceChanged || inSource;
    }
  }
  if constexpr (exchange)
    if (sourceChanged) source.NotifyLayout();
  if (written.Right >= written.Left) NotifyBlock(written, formulas);
}

void GridData::AppendColumnCells(int col, int top, int count, std::vector<CellText> &out) const {
  const int end = top + std::max(count, 0);
  if (col < 0 || col >= ColCount() || IsRowLabel(col, fixedRows_)) {
    for (int r = top; r < end; ++r) out.emplace_back(CellView(col, r));
    return;
  }
  const std::vector<CellText> &cells = cells_[col];
  const int held = std::min({end, static_cast<int>(cells.size()), rowCount_});
  int r = top;
  for (; r < end && r < 0; ++r) out.emplace_back();
  if (r < held) {
    out.insert(out.end(), cells.begin() + r, cells.begin() + held);
    r = held;
  }
  for (; r < end; ++r) out.emplace_back();
}

std::vector<CellText> GridData::TakeColumn(int col) {
  std::vector<CellText> taken;
  if (col < 0 || col >= ColCount() || cells_[col].empty()) return taken;
  taken.swap(cells_[col]);
  NotifyLayout();
  return taken;
}

void GridData::PutColumn(int col, std::vector<CellText> cells) {
  if (col < 0 || col >= ColCount() || IsRowLabel(col, fixedRows_)) return;
  if (cells.size() > static_cast<size_t>(rowCount_)) cells.resize(static_cast<size_t>(rowCount_));
  cells_[col] = std::move(cells);
  RefreshHeaders(col);
  NotifyLayout();
}

void GridData::NotifyBlock(const GridRect &block, bool formulas) {
  if (updateDepth_ > 0 || !listener_) {
    NotifyLayout();
    return;
  }
  ++revision_;
  listener_->BlockRewritten(block, formulas);
}

} // namespace oxgrid
