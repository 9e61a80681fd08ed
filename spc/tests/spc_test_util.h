#pragma once
// Helpers of the process-control tests: CSV fixtures and analysis tables built from them.
#include "SpcTable.h"
#include "oxtest.h"

#include <sstream>
#include <string>
#include <vector>

namespace spctest {

// The rows of a CSV fixture (header row included), fields split at ','.
inline std::vector<std::vector<std::string>> ReadCsv(const std::string &name) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath(name)));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
      if (c == ',') {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    f.push_back(cur);
    rows.push_back(f);
  }
  return rows;
}

// A table with one descriptor row and the given columns of data (texts), column by column.
inline TTextTable MakeTable(const std::vector<std::string> &descriptors,
                            const std::vector<std::vector<std::string>> &columns) {
  TTextTable t;
  t.Fixed = 1;
  t.Rows.push_back(descriptors);
  size_t n = 0;
  for (const auto &c : columns) n = std::max(n, c.size());
  for (size_t r = 0; r < n; ++r) {
    std::vector<std::string> row;
    for (const auto &c : columns) row.push_back(r < c.size() ? c[r] : "");
    t.Rows.push_back(row);
  }
  return t;
}

} // namespace spctest
