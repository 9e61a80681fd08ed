#pragma once
// Models and setups shared by the response-surface tests.
#include "SurfaceGrid.h"

#include <string>
#include <vector>

namespace surftest {

// Polynomial ("regression") model in natural units: b0 + sum_k b_k x_k + sum_k q_k x_k^2 +
// cross * x1 x2. Term rows hold the variable numbers of the term's factors.
inline Tinput_structure Quadratic(int n, double b0, const TDataVector &b, const TDataVector &q, double cross,
                                  const std::string &name = "y") {
  Tinput_structure m;
  m.ModelType = "regression";
  m.NVars = n;
  m.Coded = "2";
  m.ModelName = name;
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  auto add = [&](int a, int c, double coef) {
    TMaskVector t(7, 0);
    t[1] = a;
    t[2] = c;
    m.Terms.push_back(t);
    m.Coefficients.push_back(coef);
  };
  m.Terms.push_back(TMaskVector(7, 0));
  m.Coefficients.push_back(b0);
  for (int k = 1; k <= n; ++k) {
    add(k, 0, b[k - 1]);
    add(k, k, q[k - 1]);
  }
  add(1, 2, cross);
  return m;
}

// Ordinary setup of n variables on [lo, hi] with nominal (lo + hi) / 2, variables x and y checked.
inline TSurfaceSetup MakeSetup(const Tinput_structure &f, int n, double lo, double hi, int x = 1, int y = 2) {
  TSurfaceSetup s;
  s.PlotFunctions = {f};
  s.VarNominal.assign(n + 1, (lo + hi) / 2);
  s.VarLower.assign(n + 1, lo);
  s.VarUpper.assign(n + 1, hi);
  s.VarLevels.assign(n, TDataVector{});
  s.PlotAsContinuous.assign(n, 0);
  s.VarNames.assign(n + 1, "");
  for (int k = 1; k <= n; ++k) s.VarNames[k] = "x" + std::to_string(k);
  s.Checked.assign(n, 0);
  s.Checked[x - 1] = s.Checked[y - 1] = 1;
  s.GridX = s.GridY = 40;
  return s;
}

} // namespace surftest
