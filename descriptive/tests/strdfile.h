#pragma once
// The data lines (61 onwards) of a NIST StRD fixture, one vector of values a line.
#include "oxtest.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<double>> ReadStrdRows(const std::string &name) {
  std::ifstream in(oxtest::DataPath(name));
  std::vector<std::vector<double>> rows;
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (++n <= 60) continue;
    std::istringstream s(line);
    std::vector<double> row;
    for (double v; s >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}
