#pragma once
// The rows of an analysis grid grouped by their attribute levels, with the per-chart choice of
// kept levels (TLevelFilter of leveltree.h), for windows that sum or count the rows of many
// charts: rows with the same level in every attribute form one class, and a chart's filter is
// applied once per class rather than once per row. Widget-free.
//
// A row's level follows the rule of leveltree.h (LevelOfCell). What happens to a row whose text
// names no level is the window's choice (TUnmatchedRows); an attribute whose descriptor names no
// level filters nothing. Charts are numbered from 1 without an upper limit; a chart never touched
// keeps every level.

#include "leveltree.h"

#include <string>
#include <vector>

enum class TUnmatchedRows { Skip, Keep };

class TStrataRows {
public:
  // Reads the descriptors of the attribute columns (columns of grid, row 0 the descriptors) and
  // the level of every data row 1..rows.
  void Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows, TUnmatchedRows unmatched);

  int Count() const { return static_cast<int>(attributes_.size()); }
  // Attribute a, 1-based.
  const TAttributeLevels &Attribute(int a) const { return attributes_[static_cast<size_t>(a - 1)]; }
  const std::vector<TAttributeLevels> &Attributes() const { return attributes_; }
  int Rows() const { return rows_; }
  // Level (1-based) of data row row (1-based) in attribute a; 0 when no level matches.
  int RowLevel(int a, int row) const;

  // The kept state of a level for a chart (true for a chart never changed).
  bool Kept(int chart, int a, int level) const { return marks_.Kept(chart, a, level); }
  void SetKept(int chart, int a, int level, bool kept) { marks_.SetKept(chart, a, level, kept); }

  // The class of each row (0-based, in order of first appearance) and the number of classes.
  int RowClass(int row) const { return rowClass_[static_cast<size_t>(row - 1)]; }
  int ClassCount() const { return static_cast<int>(classLevels_.size()); }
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
  TLevelFilter marks_;
  int rows_ = 0;
  TUnmatchedRows unmatched_ = TUnmatchedRows::Skip;
  std::vector<int> rowClass_;
  std::vector<std::vector<int>> classLevels_;  // per class, the level of each attribute
};
