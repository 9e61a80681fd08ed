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

// The message that ends the search on a set: failure below p = 0.05; success only where the
// transformed values can be drawn and written. At the best exponents of "squares" (-15.3) and
// "gamma" (-90.6) the transformed values of data near 1000 differ by less than 1e-40 of their
// size and are one and the same number in double, so the chart and the cells cannot show them
// although the p-value (computed on numbers that keep their spread) passes; at +30.2
// ("leftgamma") they keep their spread. lambdaText is the exponent field's text.
inline std::string BoxCoxSearchMessage(const TBoxCoxOracleSet &set, const std::string &lambdaText) {
  if (set.BestP < 0.05) return " Трансформацията на Box-Cox не успя да достигне нормално разпределение (p<0.05)";
  if (set.Name == "squares" || set.Name == "gamma")
    return " Трансформацията на Box-Cox достига нормално разпределение (p>=0.05) при ламбда = " + lambdaText +
           ", но трансформираните стойности не могат да бъдат изобразени и записани: те са практически равни или "
           "извън обхвата на числата.";
  return " Трансформацията приключи успешно.";
}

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
