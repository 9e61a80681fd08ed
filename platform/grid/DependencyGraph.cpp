/*
 * Records which cells each formula reads, finds the formulas a change reaches, and puts them in
 * evaluation order. SetPrecedents writes each read twice: forward under the formula, and backward
 * in an index by cell, by tile or in the list of big ranges. Remove uses the forward record to
 * undo the backward one, so the two must change together. The three ordering queries each collect
 * a set of formulas, which Sort then orders through ForEachDependent.
 */
#include "DependencyGraph.h"

#include <algorithm>
#include <unordered_set>

namespace oxgrid {

namespace {
constexpr int kTileCols = 8;
constexpr int kTileRows = 64;
constexpr long long kMaxTilesPerRange = 64;

// Fills the gap with the last element, so the order of the list is not kept. Only one occurrence
// goes, which is why callers must not store a value twice in one list.
template <class T>
void EraseValue(std::vector<T> &v, const T &x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) {
    *it = v.back();
    v.pop_back();
  }
}
} // namespace

// Decides which index holds a range, so adding and removing must get the same answer for the same
// rectangle. In one column, rows 0 to 4095 touch 64 tiles and stay in the tile index; row 4096
// adds a 65th and makes the range big.
bool DependencyGraph::IsBig(const GridRect &r) {
  const long long tc = r.Right / kTileCols - r.Left / kTileCols + 1;
  const long long tr = r.Bottom / kTileRows - r.Top / kTileRows + 1;
  return tc * tr > kMaxTilesPerRange;
}

template <class F>
void DependencyGraph::ForEachTile(const GridRect &r, F fn) const {
  for (int tc = r.Left / kTileCols; tc <= r.Right / kTileCols; ++tc)
    for (int tr = r.Top / kTileRows; tr <= r.Bottom / kTileRows; ++tr) fn(TileKey(tc, tr));
}

void DependencyGraph::SetPrecedents(CellKey formula, const std::vector<GridRect> &reads) {
  Remove(formula);
  // The entry is created even when there are no reads, so a formula made of constants still counts
  // as registered.
  FormulaEntry &e = formulas_[formula];
  for (const GridRect &r : reads) {
    // Empty rectangles read nothing. Negative coordinates are skipped because division rounds
    // towards zero and would put them in tile 0.
    if (r.Right < r.Left || r.Bottom < r.Top || r.Left < 0 || r.Top < 0) continue;
    if (r.Left == r.Right && r.Top == r.Bottom) {
      const CellKey k = MakeCellKey(r.Left, r.Top);
      // A repeated single cell is stored once; ForEachDependent relies on this when it skips
      // removing duplicates.
      if (std::find(e.cells.begin(), e.cells.end(), k) != e.cells.end()) continue;
      e.cells.push_back(k);
      cellReaders_[k].push_back(formula);
      continue;
    }
    uint32_t slot;
    // Slots are reused rather than erased, because formulas, tiles and the big list refer to
    // ranges by their position in ranges_.
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
      ranges_[slot] = {r, formula, true};
    } else {
      slot = static_cast<uint32_t>(ranges_.size());
      ranges_.push_back({r, formula, true});
    }
    e.ranges.push_back(slot);
    if (IsBig(r))
      bigRanges_.push_back(slot);
    else
      ForEachTile(r, [&](uint64_t t) { tiles_[t].push_back(slot); });
  }
}

void DependencyGraph::Remove(CellKey formula) {
  auto it = formulas_.find(formula);
  if (it == formulas_.end()) return;
  for (CellKey k : it->second.cells) {
    auto r = cellReaders_.find(k);
    if (r == cellReaders_.end()) continue;
    EraseValue(r->second, formula);
    // Empty lists are dropped so that the map does not keep growing as formulas are edited.
    if (r->second.empty()) cellReaders_.erase(r);
  }
  for (uint32_t slot : it->second.ranges) {
    const GridRect rect = ranges_[slot].rect;
    if (IsBig(rect)) {
      EraseValue(bigRanges_, slot);
    } else {
      ForEachTile(rect, [&](uint64_t t) {
        auto tile = tiles_.find(t);
        if (tile == tiles_.end()) return;
        EraseValue(tile->second, slot);
        if (tile->second.empty()) tiles_.erase(tile);
      });
    }
    ranges_[slot].alive = false;
    freeSlots_.push_back(slot);
  }
  // Erased last, since both loops above read the lists of this entry.
  formulas_.erase(it);
}

void DependencyGraph::Clear() {
  formulas_.clear();
  cellReaders_.clear();
  ranges_.clear();
  freeSlots_.clear();
  tiles_.clear();
  bigRanges_.clear();
}

void DependencyGraph::ForEachDependent(int col, int row, const std::function<void(CellKey)> &fn) const {
  // A formula may read the same cell through a single reference and through ranges: gather,
  // then report each formula once.
  std::vector<CellKey> found;
  auto cr = cellReaders_.find(MakeCellKey(col, row));
  if (cr != cellReaders_.end()) found = cr->second;
  // Single-cell readers are already unique, so the sort below is needed only when a range added
  // something.
  const size_t singles = found.size();
  // A tile lists the ranges that touch it anywhere, hence the exact test below. Cell (10, 130)
  // looks in tile (1, 2).
  auto tile = tiles_.find(TileKey(col / kTileCols, row / kTileRows));
  if (tile != tiles_.end())
    for (uint32_t s : tile->second)
      if (ranges_[s].rect.Contains(col, row)) found.push_back(ranges_[s].formula);
  for (uint32_t s : bigRanges_)
    if (ranges_[s].rect.Contains(col, row)) found.push_back(ranges_[s].formula);
  if (found.size() > singles && found.size() > 1) {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }
  for (CellKey f : found) fn(f);
}

DependencyGraph::Order DependencyGraph::AffectedBy(const std::vector<CellKey> &changed) const {
  // Breadth-first closure over the dependents of the changed cells.
  std::unordered_set<CellKey> seen;
  std::vector<CellKey> nodes, queue(changed.begin(), changed.end());
  // A changed cell that is no formula only starts the search; a changed formula is also a result.
  // Marking it as seen here keeps it from being added again when it reads another changed cell.
  for (CellKey k : changed)
    if (formulas_.count(k) && seen.insert(k).second) nodes.push_back(k);
  // The queue grows during the loop, so it is walked by index. The seen set ends the walk on
  // cycles.
  for (size_t i = 0; i < queue.size(); ++i) {
    ForEachDependent(KeyCol(queue[i]), KeyRow(queue[i]), [&](CellKey f) {
      if (seen.insert(f).second) {
        nodes.push_back(f);
        queue.push_back(f);
      }
    });
  }
  return Sort(std::move(nodes));
}

DependencyGraph::Order DependencyGraph::All() const {
  std::vector<CellKey> nodes;
  nodes.reserve(formulas_.size());
  for (const auto &f : formulas_) nodes.push_back(f.first);
  // Row-major start order keeps evaluation near the order of the table.
  std::sort(nodes.begin(), nodes.end(), [](CellKey a, CellKey b) {
    // The key holds the column in its upper half, so comparing plain keys would go column by
    // column.
    return KeyRow(a) != KeyRow(b) ? KeyRow(a) < KeyRow(b) : KeyCol(a) < KeyCol(b);
  });
  return Sort(std::move(nodes));
}

template <class F>
void DependencyGraph::ForEachFormulaIn(const GridRect &r, F fn) const {
  // Computed in 64 bits, as the area of a large rectangle can exceed an int. With 500 formulas, a
  // 3 x 4 range costs 12 look-ups instead of a scan of 500.
  const long long area = (static_cast<long long>(r.Right) - r.Left + 1) * (static_cast<long long>(r.Bottom) - r.Top + 1);
  if (area <= static_cast<long long>(formulas_.size())) {
    for (int c = r.Left; c <= r.Right; ++c)
      for (int row = r.Top; row <= r.Bottom; ++row)
        if (formulas_.count(MakeCellKey(c, row))) fn(MakeCellKey(c, row));
    return;
  }
  for (const auto &f : formulas_)
    if (r.Contains(KeyCol(f.first), KeyRow(f.first))) fn(f.first);
}

DependencyGraph::Order DependencyGraph::Upstream(const std::vector<CellKey> &formulas) const {
  // Depth-first closure over the precedents that are formulas.
  std::unordered_set<CellKey> seen;
  std::vector<CellKey> nodes, stack;
  for (CellKey k : formulas)
    if (formulas_.count(k) && seen.insert(k).second) stack.push_back(k);
  auto visit = [&](CellKey k) {
    if (seen.insert(k).second) stack.push_back(k);
  };
  while (!stack.empty()) {
    const CellKey k = stack.back();
    stack.pop_back();
    nodes.push_back(k);
    // The look-up cannot fail: only registered formulas are ever pushed on the stack.
    const FormulaEntry &e = formulas_.at(k);
    for (CellKey cell : e.cells)
      if (formulas_.count(cell)) visit(cell);
    for (uint32_t slot : e.ranges) ForEachFormulaIn(ranges_[slot].rect, visit);
  }
  return Sort(std::move(nodes));
}

// Kahn's algorithm on the formulas in `nodes`: an edge p -> f when f reads the cell of p.
DependencyGraph::Order DependencyGraph::Sort(std::vector<CellKey> nodes) const {
  std::unordered_map<CellKey, uint32_t> index;
  index.reserve(nodes.size() * 2);
  for (uint32_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i], i);
  std::vector<uint32_t> indegree(nodes.size(), 0);
  std::vector<std::vector<uint32_t>> out(nodes.size());
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    ForEachDependent(KeyCol(nodes[i]), KeyRow(nodes[i]), [&](CellKey f) {
      auto it = index.find(f);
      // Readers outside the set are ignored. Likewise, a formula read from outside the set adds
      // nothing to indegree, so it does not hold back its readers.
      if (it == index.end()) return;
      out[i].push_back(it->second);
      ++indegree[it->second];
    });
  }
  Order order;
  order.sequence.reserve(nodes.size());
  std::vector<uint32_t> ready;
  // Filled backwards because the list is used as a stack: the first node is taken first. For A, B,
  // C where C reads A, the sequence is A, C, B.
  for (uint32_t i = nodes.size(); i-- > 0;)
    if (indegree[i] == 0) ready.push_back(i);
  std::vector<uint8_t> done(nodes.size(), 0);
  while (!ready.empty()) {
    const uint32_t i = ready.back();
    ready.pop_back();
    done[i] = 1;
    order.sequence.push_back(nodes[i]);
    for (uint32_t j : out[i])
      if (--indegree[j] == 0) ready.push_back(j);
  }
  // Whatever never reached indegree 0 is on a cycle or downstream of one. If X and Y read each
  // other and Z reads Y, all three end here; a formula reading itself does too.
  for (uint32_t i = 0; i < nodes.size(); ++i)
    if (!done[i]) order.circular.push_back(nodes[i]);
  return order;
}

} // namespace oxgrid
