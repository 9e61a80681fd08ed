#pragma once
// Contour tracer: the boundaries of the part of a rectangular grid of values that lies above one
// level, as rings of level-crossing points.
//
// Method: a mask samples every grid node twice in each direction (node (r, c) owns mask cells
// 2r+2..2r+3 x 2c+2..2c+3) and surrounds the grid with two rows and columns of border cells that
// stand for virtual nodes at index -1 and R (or C). A walker moves over the mask cells that are
// not above the level, keeping the region above the level on its right-hand side, and records
// every grid edge it passes between its (outside) node and an inside node. The doubled sampling
// leaves room for the walker between inside nodes that touch only at a corner, so such nodes end
// up in one ring. A node is inside when its value is strictly greater than the level (a NaN never
// is; a missing value is compared as the number it is).
//
// Properties of the rings (relied on by the drawings):
// - the walker passes two mask cells along every grid edge, so a ring holds each crossing point
//   twice in a row;
// - a boundary edge is recorded in one ring only; a ring is closed by the segment from its last
//   point back to its first;
// - a region reaching the grid's edge is closed along the virtual border nodes, whose points lie
//   one grid step outside the grid (t = 0 there);
// - a walk that finds no open neighbour after five edges in a row at one cell ends (safety bound).
//
// Grid coordinates: M[r][c] is node (r, c), r = 0..R-1 (rows; the callers put the plot's X
// along r), c = 0..C-1 with C the length of row 1 (row 0 when there is one row). Rows shorter
// than C read missing entries as not inside. Cost: proportional to the mask size (2R+4)(2C+4).
// No state is kept between calls.

#include "oxmat.h"

#include <cstdint>
#include <memory>
#include <vector>

// One boundary edge between the walker's node (mx, my) and the inside node in direction Dir
// (0: row - 1, 1: column + 1, 2: row + 1, 3: column - 1). fm <= level < ft.
struct TMoveRecord {
  uint8_t Dir = 0;
  int32_t mx = 0, my = 0;  // may be -1, R or C for a virtual border node
  double fm = 0;           // value at (mx, my); the level itself for a virtual node
  double ft = 0;           // value at the inside node
  // The crossing point in grid coordinates (row, column) by linear interpolation from the walker's
  // node towards the inside node, t = (level - fm) / (ft - fm).
  double CrossX(double level) const;
  double CrossY(double level) const;
};

// The moves of one ring in the order of the walk, counted from 1.
class TContourRing {
public:
  void Add(const TMoveRecord &m) { moves_.push_back(m); }
  const TMoveRecord &GetMove(int i) const { return moves_.at(static_cast<std::size_t>(i - 1)); }
  int Count() const { return static_cast<int>(moves_.size()); }

private:
  std::vector<TMoveRecord> moves_;
};

// The rings of one level, counted from 1. Made once by a caller and reused level after level.
class TContour {
public:
  double Level = 0;
  void Add(std::unique_ptr<TContourRing> ring) { rings_.push_back(std::move(ring)); }
  TContourRing &GetRing(int i) { return *rings_.at(static_cast<std::size_t>(i - 1)); }
  const TContourRing &GetRing(int i) const { return *rings_.at(static_cast<std::size_t>(i - 1)); }
  int Count() const { return static_cast<int>(rings_.size()); }
  // Frees every ring; the level stays.
  void Clear() { rings_.clear(); }

private:
  std::vector<std::unique_ptr<TContourRing>> rings_;
};

// Traces the boundaries of the region M > level and appends one ring per boundary to contour
// (rings already there stay); sets contour.Level. An empty grid (no rows) changes nothing.
void TraceContour(const TDataMatrix &M, TContour &contour, double level);
