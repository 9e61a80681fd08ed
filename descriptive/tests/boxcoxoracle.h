#pragma once
// Reader of boxcox_offset_oracle.txt (make_boxcox_offset_oracle.py): data sets far from 0 with the
// Anderson-Darling p-values of their Box-Cox transforms computed with mpmath far beyond the
// cancellation of the transform.

#include "oxtest.h"

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace oxtest {

struct TBoxCoxOracleSet {
  std::string Name;
  double Bound = 0;                               // the search bound for shift 0
  std::vector<double> Values;
  double BestLambda = 0, BestP = 0;               // the largest p over [-Bound, Bound]
  std::vector<std::pair<double, double>> Points;  // (lambda, p)
};

inline std::vector<TBoxCoxOracleSet> ReadBoxCoxOracle() {
  std::vector<TBoxCoxOracleSet> sets;
  std::ifstream in(DataPath("boxcox_offset_oracle.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "set") {
      TBoxCoxOracleSet s;
      size_t n = 0;
      ls >> s.Name >> n >> s.Bound;
      std::getline(in, line);
      std::istringstream vs(line);
      for (double v; vs >> v;) s.Values.push_back(v);
      if (s.Values.size() != n) return {};
      sets.push_back(s);
    } else if (tag == "max" && !sets.empty()) {
      ls >> sets.back().BestLambda >> sets.back().BestP;
    } else if (tag == "p" && !sets.empty()) {
      double l, p;
      ls >> l >> p;
      sets.back().Points.emplace_back(l, p);
    }
  }
  return sets;
}

}  // namespace oxtest
