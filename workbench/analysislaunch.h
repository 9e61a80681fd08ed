#pragma once
// The hidden analysis grid that every analysis launch hands to its window.
//
// Column 0 is empty; columns 1, 2, ... hold the chosen columns in the order attribute list,
// data list, defect/subgroup list. Row 0 holds each column's descriptor, rows 1.. the trimmed
// cell texts from the data window's first data row down to, not including, the first cell
// whose trimmed stored text is empty. Attribute columns copy the stored texts, data and
// defect/subgroup columns the values (formula cells give their computed values). The grid has
// 1 fixed column and 1 fixed row (so GetColumnProperty reads row 0) and at least two more
// columns and rows than it uses.
//
// Stacked columns: a listed column whose name holds "$" stands for the group of columns whose
// names begin with the same stem (the name up to and including its first "$") followed by a
// whole number, or by nothing (number 0). The members are appended one below the other in the
// order of their numbers (ties: the leftmost first); a member is taken once per launch, so a
// second entry with the same stem gives a column with its descriptor row only. Row 0 of a
// stacked data or defect column is the listed descriptor with the text between "$" and the
// first ";" removed; of a stacked attribute column the stem, kind and coding and every member's
// level names once, in order of first appearance.

#include "datatable.h"

#include <memory>
#include <string>
#include <vector>

namespace ox {

// Whether a column name belongs to the stacked group of stem (a name's text up to and including
// its first "$"): it begins with the stem, followed by nothing (number 0) or by digits only.
bool IsStackMember(const std::string &name, const std::string &stem, long long *number = nullptr);

// The three column lists of a launch (data-window column numbers in, hidden-grid column
// numbers out), each as long as its count.
struct TColumnLists {
  std::vector<int> Attribute;
  std::vector<int> Data;
  std::vector<int> Subgroup;
  // Out: for each hidden-grid column (index = its number), the cells below the source column's
  // first empty cell that hold a text, which the hidden grid leaves out (summed over the members
  // of a stacked column).
  std::vector<int> BelowBlank;
};

// Refreshes the level names of every column (CollectAttributeLevels), builds the hidden grid
// and rewrites each list entry in place to the hidden-grid column that holds it. Entries that
// name no column of the table (0, negative, beyond the grid) give an empty hidden column.
std::unique_ptr<oxgrid::GridData> BuildAnalysisGrid(TDataTable &table, TColumnLists &lists);

// The tab title of a launch: the document's file name up to its first "." (the whole name
// without one) and " : " (left out with withPrefix false), the title (without the blanks that
// end it, so no double blank comes before the dash), " - " and the counter.
std::string AnalysisTabTitle(const std::string &documentName, const std::string &title, int counter,
                             bool withPrefix = true);

// One running number per kind of analysis window, 1 at creation; the normal-plot and the
// time-series windows share one.
class TAnalysisCounters {
public:
  int Value(const std::string &kind) const;
  void Increment(const std::string &kind);

private:
  static std::string Key(const std::string &kind);
  std::vector<std::pair<std::string, int>> counters_;
};

} // namespace ox
