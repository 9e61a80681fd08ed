#pragma once
// Shared helpers of the regression tests: a table from columns of cell texts, and a run.
#include <string>
#include <vector>

#include "RegrEngine.h"
#include "RegrReport.h"
#include "RegrTable.h"

namespace regrtest {

// A table with one fixed row of descriptors "name;n;n;" and the fixed column 0; column c (1-based)
// holds cols[c-1]. Column 1 is meant to be the response.
inline VectorRegrTable MakeTable(const std::vector<std::string> &names,
                                 const std::vector<std::vector<std::string>> &cols) {
  size_t rows = 0;
  for (const auto &c : cols) rows = std::max(rows, c.size());
  std::vector<std::vector<std::string>> cells(rows + 1, std::vector<std::string>(cols.size() + 1));
  for (size_t c = 0; c < cols.size(); ++c) {
    cells[0][c + 1] = names[c] + ";n;n;";
    for (size_t r = 0; r < cols[c].size(); ++r) cells[r + 1][c + 1] = cols[c][r];
  }
  return VectorRegrTable(cells, 1);
}

// Selection: response in column 1, inputs in columns 2..k+1.
inline RegrSelection FirstColumnResponse(int k) {
  RegrSelection s;
  s.responseColumn = 1;
  for (int v = 0; v < k; ++v) s.inputColumns.push_back(v + 2);
  return s;
}

inline RegrRunResult Run(const IRegrTable &t, const RegrSelection &sel, const std::vector<std::string> &terms,
                         const RegrSettings &settings = RegrSettings()) {
  RegressionEngine e;
  return e.Regression(RegressionEngine::ExtractData(t, sel, settings), terms, settings);
}

} // namespace regrtest
