#pragma once
// Shared helpers of the data-window tests: a whole-table snapshot to compare before and after.
#include "datatable.h"

#include <string>
#include <vector>

namespace dftest {

struct Snapshot {
  int cols = 0, rows = 0;
  std::vector<std::string> cells; // column-major, fixed cells included
  std::vector<std::string> descriptors;
  bool operator==(const Snapshot &) const = default;
};

inline Snapshot Take(const ox::TDataTable &t) {
  Snapshot s;
  s.cols = t.Odata.ColCount();
  s.rows = t.Odata.RowCount();
  s.cells.reserve(static_cast<size_t>(s.cols) * static_cast<size_t>(s.rows));
  for (int c = 0; c < s.cols; ++c)
    for (int r = 0; r < s.rows; ++r) s.cells.push_back(t.Odata.Cell(c, r));
  for (int c = 1; c < s.cols; ++c) s.descriptors.push_back(t.Descriptor(c));
  return s;
}

} // namespace dftest
