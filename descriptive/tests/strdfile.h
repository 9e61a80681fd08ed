#pragma once
// Readers of the test fixtures: the data lines (61 onwards) of a NIST StRD file, one vector of
// values a line; the lines of a golden text.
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

inline std::vector<std::string> ReadFixtureLines(const std::string &name) {
  std::ifstream in(oxtest::DataPath(name));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}
