#pragma once
// Non-dominated ranking of candidate points.
//
// Objective values handed to these routines are oriented for minimisation (-dirctn[k] times the
// objective value), so smaller is better in every objective.

#include "oxmat.h"

#include <cstdint>
#include <vector>

// One member of a population. Every array is 0-based and sized by the owner of the population
// (InitIndividual); there is no fixed limit on bits, variables, objectives or constraints.
struct individual {
  std::vector<int32_t> bits;      // binary chromosome of the discrete variables (0 or 1)
  int32_t front = 0;              // front number from 1 (0 = not ranked yet)
  int32_t mark = 0;               // 1 ranked, 0 dominated in the sweep, 2 candidate, 3 incomparable
  TDataVector realvalue;          // real-coded (continuous) variables
  TDataVector levelindex;         // decoded code of each binary-coded variable
  TDataVector fitness;            // objective values oriented for minimisation
  TDataVector constraint;         // constraint values
  double crowding = 0;            // crowding distance within its front
  double violation = 0;           // sum of the negated negative margins; 0 when feasible
};

struct population {
  int32_t frontcount = 0;
  std::vector<int32_t> frontsize;  // members of front k + 1 at index k
  std::vector<individual> members;
  TMaskMatrix frontlists;          // row k: member indices of front k + 1 in ranking order
  double pcross = 0, pmutbin = 0, pmutreal = 0, dicross = 0, dimut = 0;
  int32_t crossovertype = 1;       // 1 single-point, 2 uniform
  int32_t nbin = 0, nbits = 0, nobj = 0, nreal = 0, popsize = 0, ncons = 0;
};

// Sizes the arrays of one member for the population's counts.
void InitIndividual(individual &m, const population &p);

// 1 when a dominates b, 2 when b dominates a, 3 when neither does. Elements within 1e-7 count as
// equal; a and b have the same length.
int CompareDominance(const TDataVector &a, const TDataVector &b);
// The same with elements k within tolerance[k] (0 beyond its end) counting as equal.
int CompareDominance(const TDataVector &a, const TDataVector &b, const TDataVector &tolerance);

// Sorts members 0..popsize-1 into fronts by Pareto dominance of their fitness (repeated sweeps;
// quadratic per front). Writes front, mark, frontsize, frontlists and frontcount. Two values of an
// objective count as equal within 1e-7 of that objective's spread over the members (the median
// less the least value: one member far from the rest does not widen it; a member without a
// result, whose values are the largest double, takes no part), so that the fronts are the same in
// any units.
void RankByDominanceSweep(population &p);
// The same with constrained domination: a violation up to 1e-6 of the members' largest violation
// counts as feasible (0) on either side; feasible beats infeasible, a smaller violation
// beats a larger one, equal violations fall back to Pareto dominance.
void RankNonDominatedFronts(population &p);

// Front number (from 1) of every row of an objective matrix (one row per point, as many objectives
// as row 0 holds), with the tolerances of RankByDominanceSweep over the rows. Empty matrix: empty
// result.
TDataVector DominanceSweepRanks(const TDataMatrix &objectives);
// The same with constrained domination; margins: one row per point, negative = violated.
TDataVector ParetoFrontRanks(const TDataMatrix &objectives, const TDataMatrix &margins);

// Fast non-dominated sort (Deb et al. 2002, O(M N^2)) of the same matrices, giving the same front
// numbers as ParetoFrontRanks (margins may be empty: no constraints).
TDataVector FastParetoRanks(const TDataMatrix &objectives, const TDataMatrix &margins);
