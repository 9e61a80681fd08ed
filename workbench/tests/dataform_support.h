#pragma once
// Shared helpers of the data-window tests: a whole-table snapshot to compare before and after,
// and the small data sets that several of them lay into a table.
#include "SysUtils.h"
#include "datatable.h"
#include "oxtest.h"

#include <cmath>
#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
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

// Columns 1 to 3 named x1, x2 and y: x1 in 0, 0.2 .. 1 and x2 in 0, 0.5, 1 on 18 rows, and
// y = sin(3 x1) + x2^2 - a smooth response for the kriging window and kriging models.
inline void PutKrigingData(ox::TDataTable &t) {
  t.ColumnDescriptors[1] = "x1;n;";
  t.ColumnDescriptors[2] = "x2;n;";
  t.ColumnDescriptors[3] = "y;n;";
  for (int i = 0; i < 18; ++i) {
    const double a = (i % 6) / 5.0, b = (i / 6) / 2.0;
    t.Odata.SetCell(1, 2 + i, vcl::FloatToStr(a));
    t.Odata.SetCell(2, 2 + i, vcl::FloatToStr(b));
    t.Odata.SetCell(3, 2 + i, vcl::FloatToStr(std::sin(3 * a) + b * b));
  }
  t.ShowNames();
  t.RefreshUsedRange();
}

// data/rbf_width_meaning.txt (made by make_rbf_width_meaning.py there): each line's first word
// and the values after it - "y" the twelve responses, "natural" and "range" the gaussian model's
// values at the tests' points.
inline std::map<std::string, std::vector<std::string>> RbfWidthReference() {
  std::ifstream in(oxtest::DataPath("rbf_width_meaning.txt"));
  std::map<std::string, std::vector<std::string>> ref;
  for (std::string line; std::getline(in, line);) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    for (std::string v; ss >> v;) ref[key].push_back(v);
  }
  return ref;
}

// The twelve observations of that file in columns A:C (grid columns 1 to 3, rows 2 to 13): a
// temperature of 100-220, a pressure of 20-40 and the responses y.
inline void PutRbfWidthObservations(ox::TDataTable &t, const std::vector<std::string> &y) {
  const int temperature[] = {100, 130, 160, 190, 220, 115, 145, 175, 205, 130, 190, 160};
  const int pressure[] = {20, 25, 30, 35, 40, 37, 22, 39, 24, 33, 28, 21};
  for (int i = 0; i < 12; ++i) {
    t.Odata.SetCell(1, i + 2, std::to_string(temperature[i]));
    t.Odata.SetCell(2, i + 2, std::to_string(pressure[i]));
    t.Odata.SetCell(3, i + 2, y.at(static_cast<size_t>(i)));
  }
}

} // namespace dftest
