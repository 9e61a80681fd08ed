#pragma once
// The attribute columns of an analysis window and the user's choice of their levels.
//
// An attribute column's descriptor names its levels (fields 4 onwards); its cells hold a level
// name (coding "d") or a level number 1.. (any other coding). The rule every descriptive window
// follows: a row takes part when, for each attribute column that names levels, the row's level is
// one of the names and that level is checked; a row whose level is named nowhere (or whose number
// is out of range) is left out; an attribute column that names no level filters nothing.
//
// TLevelFilter keeps the check marks per selection set, attribute and level; it grows with the
// numbers it is given (no fixed capacity).

#include "GridData.h"

#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

struct TAttributeLevels {
  int Column = 0;                   // column of the analysis grid
  std::string Name;                 // descriptor field 1
  std::string Coding;               // descriptor field 3, trimmed
  std::vector<std::string> Levels;  // level 1 at index 0
};

// The descriptor of column of grid (row 0 or the name row, as GetColumnProperty reads it).
TAttributeLevels ReadAttributeLevels(const oxgrid::GridData &grid, int column);

// The level number (1..) of a cell's text, 0 when the text names no level of a.
int LevelOfCell(const TAttributeLevels &a, const std::string &cellText);

class TLevelFilter {
public:
  // Forgets every mark; levelCounts[j] is the number of levels of attribute j + 1. Every level
  // of every set starts as kept.
  void Reset(const std::vector<int> &levelCounts, bool kept = true);
  // attribute and level are 1-based; outside the known range Kept is false (and SetKept grows
  // the table to hold it).
  bool Kept(int set, int attribute, int level) const;
  void SetKept(int set, int attribute, int level, bool kept);
  // The rule above for a row whose level numbers are levels[j] (attribute j + 1; 0 when named
  // nowhere).
  bool RowKept(int set, const std::vector<int> &levels) const;

private:
  std::vector<int> levelCounts_;
  bool initial_ = true;
  // marks_[set][attribute - 1][level - 1]
  std::vector<std::vector<std::vector<char>>> marks_;
  void Grow(int set, int attribute, int level);
};

// Fills tree with one root per attribute (its name) and one checkable child per level; each
// child carries its attribute (Qt::UserRole) and level (Qt::UserRole + 1), 1-based.
void FillLevelTree(QTreeWidget *tree, const std::vector<TAttributeLevels> &attributes,
                   const std::function<bool(int attribute, int level)> &checked);
// Sets the check marks of the children from checked.
void MarkLevelTree(QTreeWidget *tree, const std::function<bool(int attribute, int level)> &checked);
// The attribute and level of a level node; false for a root.
bool LevelOfNode(const QTreeWidgetItem *item, int &attribute, int &level);
