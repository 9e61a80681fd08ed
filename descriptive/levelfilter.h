#pragma once
// The attribute columns of an analysis grid as level filters: each column's name, coding and
// level names from its descriptor, the level of every data row, and for every chart of a window
// its own choice of kept levels. Widget-free; the windows show the choice as a tree.
//
// A row's level: when the column's coding (descriptor field 3) is "d" the cell holds the level
// text, otherwise a level number m whose text is field m + 3; the level is the first of the level
// fields (4..) equal to that text. A row whose text matches no level passes or fails as the
// window chooses (TUnmatchedRows); an attribute whose descriptor names no level filters nothing.
//
// Rows with the same levels in every attribute form one class; windows that sum or count per
// chart work per class, so a chart's filter is applied once per class rather than once per row.
// Charts are numbered from 1 without an upper limit; a chart never touched keeps every level.

#include "GridData.h"

#include <map>
#include <string>
#include <vector>

struct TAttributeLevels {
  int Column = 0;                   // column of the analysis grid
  std::string Name;                 // descriptor field 1
  std::string Coding;               // descriptor field 3 (trimmed)
  std::vector<std::string> Levels;  // descriptor fields 4.. (level 1 at index 0)
  int FieldCount = 0;               // descriptor field 0
};

enum class TUnmatchedRows { Skip, Keep };

class TLevelFilter {
public:
  // Reads the descriptors of the attribute columns (columns of grid, row 0 the descriptors) and
  // the level of every data row 1..rows. Columns outside the grid read as columns without
  // levels and cells.
  void Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows, TUnmatchedRows unmatched);

  int Count() const { return static_cast<int>(attributes_.size()); }
  // Attribute a, 1-based.
  const TAttributeLevels &Attribute(int a) const { return attributes_[static_cast<size_t>(a - 1)]; }
  int Rows() const { return rows_; }
  // The largest descriptor field count among the attribute columns (0 without attributes).
  int LargestFieldCount() const { return largestFieldCount_; }
  // Level (1-based) of data row row (1-based) in attribute a; 0 when no level matches.
  int RowLevel(int a, int row) const;

  // The kept state of a level for a chart (true for a chart never changed).
  bool Kept(int chart, int a, int level) const;
  void SetKept(int chart, int a, int level, bool kept);

  // Classes of rows with equal levels: the class of each row (0-based, in order of first
  // appearance) and the number of classes.
  int RowClass(int row) const { return rowClass_[static_cast<size_t>(row - 1)]; }
  int ClassCount() const { return static_cast<int>(classLevels_.size()); }
  // Whether the rows of class cls pass chart's filter.
  bool ClassPasses(int chart, int cls) const;
  // One flag per class (1 passes) for chart.
  std::vector<char> PassingClasses(int chart) const;
  bool RowPasses(int chart, int row) const { return ClassPasses(chart, RowClass(row)); }

  // The kept level names of chart in attribute a, each followed by "; ".
  std::string KeptNames(int chart, int a) const;
  // The same over every attribute in order.
  std::string KeptNames(int chart) const;

private:
  std::vector<TAttributeLevels> attributes_;
  std::vector<int> offsets_;  // first flag of attribute a (0-based) in a chart's flag vector
  int levelTotal_ = 0;
  int rows_ = 0;
  int largestFieldCount_ = 0;
  TUnmatchedRows unmatched_ = TUnmatchedRows::Skip;
  std::vector<int> rowClass_;
  std::vector<std::vector<int>> classLevels_;  // per class, the level of each attribute
  std::map<int, std::vector<char>> charts_;
};

// The head of a chart's text in the information pop-up: "Диаграма " and the chart, a line of 24
// dashes, "Разслояване:", one line "%20s: %s" per attribute with the chart's kept levels, the
// dashes again and "Резултати:".
std::vector<std::string> StrataInfoHead(const TLevelFilter &filter, const std::string &chart);
