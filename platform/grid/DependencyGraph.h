#pragma once
// DependencyGraph: which formula cells read which cells, and the order in which formulas must be
// evaluated after some cells changed.
//
// Each formula cell registers the rectangles it reads (a single cell is a 1 x 1 rectangle).
// Single cells are indexed by a hash map; ranges by the tiles of 8 columns x 64 rows they
// touch, and ranges that touch very many tiles are kept in a short list scanned on every
// query. Asking for the dependents of a cell therefore costs a few hash look-ups, whatever the
// size of the table.

#include "GridData.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace oxgrid {

using CellKey = uint64_t;
inline CellKey MakeCellKey(int col, int row) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) | static_cast<uint32_t>(row);
}
inline int KeyCol(CellKey k) { return static_cast<int>(k >> 32); }
inline int KeyRow(CellKey k) { return static_cast<int>(k & 0xFFFFFFFFu); }

class DependencyGraph {
public:
  // Sets (replaces) the rectangles the formula in `formula` reads.
  void SetPrecedents(CellKey formula, const std::vector<GridRect> &reads);
  // Forgets a formula cell.
  void Remove(CellKey formula);
  void Clear();
  bool Contains(CellKey formula) const { return formulas_.count(formula) != 0; }
  size_t FormulaCount() const { return formulas_.size(); }

  // Calls fn for every formula cell that reads (col, row) (each once).
  void ForEachDependent(int col, int row, const std::function<void(CellKey)> &fn) const;

  struct Order {
    std::vector<CellKey> sequence; // formulas to evaluate, every one after the formulas it reads
    std::vector<CellKey> circular; // formulas on a cycle or reading one: not evaluable
  };
  // The formulas affected by a change of the `changed` cells (formula cells among them
  // included), in evaluation order.
  Order AffectedBy(const std::vector<CellKey> &changed) const;
  // Every registered formula in evaluation order.
  Order All() const;
  // The given formulas and every formula they read, directly or through others, in evaluation
  // order: a formula lands in `circular` exactly when All() would put it there (it is on a cycle
  // or reads one), since whether it can be evaluated depends only on the formulas it reads.
  Order Upstream(const std::vector<CellKey> &formulas) const;

private:
  struct RangeEntry {
    GridRect rect;
    CellKey formula;
    bool alive;
  };
  struct FormulaEntry {
    std::vector<CellKey> cells; // single-cell reads
    std::vector<uint32_t> ranges; // slots in ranges_
  };
  static uint64_t TileKey(int tileCol, int tileRow) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(tileCol)) << 32) | static_cast<uint32_t>(tileRow);
  }
  template <class F>
  void ForEachTile(const GridRect &r, F fn) const;
  static bool IsBig(const GridRect &r);
  // Calls fn for every registered formula inside r: by the cells of r or by the formulas,
  // whichever are fewer.
  template <class F>
  void ForEachFormulaIn(const GridRect &r, F fn) const;
  Order Sort(std::vector<CellKey> nodes) const;

  std::unordered_map<CellKey, FormulaEntry> formulas_;
  std::unordered_map<CellKey, std::vector<CellKey>> cellReaders_;
  std::vector<RangeEntry> ranges_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> tiles_;
  std::vector<uint32_t> bigRanges_;
};

} // namespace oxgrid
