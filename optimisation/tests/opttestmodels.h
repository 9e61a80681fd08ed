#pragma once
// Small models and jobs shared by the optimisation engine's tests.
#include "Optimization.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace opttest {

// A model record of the given type with n variables in natural units.
inline Tinput_structure Model(const std::string &type, int n, bool minimise = true, const std::string &name = "m") {
  Tinput_structure m;
  m.ModelType = type;
  m.NVars = n;
  m.Coded = "2";
  m.Minimise = minimise;
  m.ModelName = name;
  return m;
}

// Quadratic bowl sum_k a_k (x_k - c_k)^2 + b0 as a polynomial ("regression") model:
// b0' + sum(-2 a c) x + sum a x^2.
inline Tinput_structure Bowl(const TDataVector &centre, const TDataVector &weight, double b0, bool minimise = true) {
  const int n = static_cast<int>(centre.size());
  Tinput_structure m = Model("regression", n, minimise, "bowl");
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  double c0 = b0;
  for (int k = 0; k < n; ++k) c0 += weight[k] * centre[k] * centre[k];
  TMaskVector t(7, 0);
  m.Terms.push_back(t);
  m.Coefficients.push_back(c0);
  for (int k = 1; k <= n; ++k) {
    t.assign(7, 0); t[1] = k;
    m.Terms.push_back(t); m.Coefficients.push_back(-2 * weight[k - 1] * centre[k - 1]);
    t[2] = k;
    m.Terms.push_back(t); m.Coefficients.push_back(weight[k - 1]);
  }
  return m;
}

// A linear model b0 + sum b_k x_k as a polynomial ("regression") model.
inline Tinput_structure Linear(const TDataVector &b, const std::string &name) {
  const int n = static_cast<int>(b.size()) - 1;
  Tinput_structure m = Model("regression", n, true, name);
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  for (int k = 0; k <= n; ++k) {
    TMaskVector t(7, 0);
    t[1] = k;
    m.Terms.push_back(t);
    m.Coefficients.push_back(b[k]);
  }
  return m;
}

// The genetic algorithm's settings as the window starts them (crossover 0.9, real mutation 1.0,
// single-point crossover, distribution indices 10 and 100, per-bit mutation 1/bits), with the
// population, generations and seed given.
inline void WindowGaSettings(TOptStruct &job, int popsize, int generations, double seed) {
  job.ga_popsize = popsize;
  job.ga_gen = generations;
  job.GaSeed = seed;
  job.ga_pcross = 0.9;
  job.ga_pmut = 1.0;
  job.GaBinaryMutation = 0;
  job.ga_crossovertype = 1;
  job.ga_dicross = 10;
  job.ga_dimut = 100;
}

// A fixed uniform generator on [0, 1) (a 64-bit LCG), so that the random searches repeat.
inline std::function<double()> FixedUniform(uint64_t seed) {
  return [s = seed]() mutable {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  };
}

// A job of n variables on [lo, hi] starting at start.
inline TOptStruct Job(int n, double lo, double hi, double start, int method, int niters) {
  TOptStruct j;
  j.nvars = n;
  j.vars.assign(n + 1, start); j.vars[0] = 0;
  j.lvars.assign(n + 1, lo);
  j.uvars.assign(n + 1, hi);
  j.constants.assign(n + 1, 0);
  j.LevelLists.assign(n, TDataVector{});
  j.omethd = method;
  j.niters = niters;
  j.ObjectiveCount = 1;
  j.BestValue = kNoBestValue;  // as a step sets it when it starts
  j.BestObjective = kNoBestValue;
  return j;
}

// ZDT1 objectives (Zitzler, Deb, Thiele 2000) as in-process model kinds "zdt1_f1", "zdt1_f2".
inline void RegisterZdt1(TOptEngine &e) {
  e.RegisterModelKind("zdt1_f1", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                    const TDataVector &x, const TDataVector &) { return x[1]; });
  e.RegisterModelKind("zdt1_f2", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                    const TDataVector &x, const TDataVector &) {
    const int n = static_cast<int>(x.size()) - 1;
    double s = 0;
    for (int i = 2; i <= n; ++i) s += x[i];
    const double g = 1 + 9 * s / (n - 1);
    return g * (1 - std::sqrt(x[1] / g));
  });
}

// Rosenbrock's function of two variables as model kind "rosenbrock".
inline void RegisterRosenbrock(TOptEngine &e) {
  e.RegisterModelKind("rosenbrock", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                       const TDataVector &x, const TDataVector &) {
    return 100 * (x[2] - x[1] * x[1]) * (x[2] - x[1] * x[1]) + (1 - x[1]) * (1 - x[1]);
  });
}

}  // namespace opttest
