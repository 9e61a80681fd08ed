#include "paretorank.h"

#include <algorithm>
#include <cmath>

namespace {

// Two objective values within kEqualTol times the objective's spread count as equal; a violation
// below kFeasibleTol times the typical violation counts as none. Both are relative, so that the
// fronts are the same in any units of the objectives and constraints (probabilities, variances).
constexpr double kEqualTol = 1e-7;
constexpr double kFeasibleTol = 1e-6;

struct Tolerances {
  TDataVector objective;  // per objective
  double violation = 0;
};

// A spread that one value far from the rest does not widen: the median less the least of the
// values (the whole range when they are mostly equal). Values that are no numbers, or the largest
// double that marks a member without a result, are left out.
double RobustSpread(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return !(std::fabs(x) < 1e300); }), v.end());
  if (v.size() < 2) return 0;
  std::sort(v.begin(), v.end());
  const double half = v[(v.size() - 1) / 2] - v.front();
  return half > 0 ? half : v.back() - v.front();
}

// The tolerances of members 0..popsize-1: per objective kEqualTol of its spread; for violations
// kFeasibleTol of the largest one.
Tolerances TolerancesOf(const population &p, bool constrained) {
  Tolerances t;
  const int n = std::min<int>(p.popsize, static_cast<int>(p.members.size()));
  size_t nobj = 0;
  for (int i = 0; i < n; ++i) nobj = std::max(nobj, p.members[i].fitness.size());
  t.objective.assign(nobj, 0.0);
  std::vector<double> values;
  for (size_t k = 0; k < nobj; ++k) {
    values.clear();
    for (int i = 0; i < n; ++i)
      if (k < p.members[i].fitness.size()) values.push_back(p.members[i].fitness[k]);
    t.objective[k] = kEqualTol * RobustSpread(values);
  }
  if (constrained) {
    double largest = 0;
    for (int i = 0; i < n; ++i)
      if (p.members[i].violation < 1e300) largest = std::max(largest, p.members[i].violation);
    t.violation = kFeasibleTol * largest;
  }
  return t;
}

// A violation within the tolerance is no violation.
double CleanViolation(double v, double tolerance) { return v <= tolerance ? 0.0 : v; }

// Outcome of comparing candidate i with member j: 1 i dominates j, 2 j dominates i, 3 neither.
int CompareMembers(const individual &a, const individual &b, bool constrained, const Tolerances &t) {
  if (constrained) {
    const double va = CleanViolation(a.violation, t.violation), vb = CleanViolation(b.violation, t.violation);
    if (va < vb) return 1;
    if (va > vb) return 2;
  }
  return CompareDominance(a.fitness, b.fitness, t.objective);
}

void Sweep(population &p, bool constrained) {
  const int n = p.popsize;
  const Tolerances tolerances = TolerancesOf(p, constrained);
  p.frontsize.assign(std::max<size_t>(p.frontsize.size(), static_cast<size_t>(n) + 1), 0);
  if (static_cast<int>(p.frontlists.size()) < n + 1) p.frontlists.resize(n + 1);
  for (int i = 0; i < n; ++i) {
    p.members[i].mark = 2;
    p.members[i].front = 0;
  }
  int r = 0;
  for (int sweep = 0; sweep < n; ++sweep) {
    bool allRanked = true;
    for (int i = 0; i < n; ++i)
      if (p.members[i].mark != 1) { allRanked = false; break; }
    if (allRanked) break;
    ++r;
    for (int i = 0; i < n; ++i)
      if (p.members[i].mark == 0) p.members[i].mark = 2;
    TMaskVector &list = p.frontlists[r - 1];
    list.clear();
    int c = 0;
    for (int i = 0; i < n; ++i) {
      individual &mi = p.members[i];
      if (mi.mark == 1 || mi.mark == 0) continue;
      bool dominated = false;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        individual &mj = p.members[j];
        if (mj.mark == 1) continue;
        const int v = CompareMembers(mi, mj, constrained, tolerances);
        if (v == 2) { mi.mark = 0; dominated = true; break; }
        if (v == 1) mj.mark = 0;
        else if (mj.mark != 0) mj.mark = 3;
      }
      if (!dominated) {
        mi.front = r;
        mi.mark = 1;
        list.push_back(i);
        ++c;
      }
    }
    p.frontsize[r - 1] = c;
  }
  int maxFront = r;
  for (int i = 0; i < n; ++i) maxFront = std::max(maxFront, p.members[i].front);
  p.frontcount = maxFront;
}

population MatrixPopulation(const TDataMatrix &objectives, const TDataMatrix *margins) {
  population p;
  p.popsize = static_cast<int32_t>(objectives.size());
  p.nobj = objectives.empty() ? 0 : static_cast<int32_t>(objectives[0].size());
  p.members.resize(objectives.size());
  for (size_t i = 0; i < objectives.size(); ++i) {
    individual &m = p.members[i];
    m.fitness.assign(p.nobj, 0.0);
    for (int k = 0; k < p.nobj && k < static_cast<int>(objectives[i].size()); ++k) m.fitness[k] = objectives[i][k];
    if (margins && i < margins->size()) {
      const size_t ncons = margins->empty() ? 0 : (*margins)[0].size();
      for (size_t k = 0; k < ncons && k < (*margins)[i].size(); ++k)
        if ((*margins)[i][k] < 0) m.violation -= (*margins)[i][k];
    }
  }
  return p;
}

}  // namespace

void InitIndividual(individual &m, const population &p) {
  m.bits.assign(std::max(p.nbits, 0), 0);
  m.realvalue.assign(std::max(p.nreal, 0), 0.0);
  m.levelindex.assign(std::max(p.nbin, 0), 0.0);
  m.fitness.assign(std::max(p.nobj, 0), 0.0);
  m.constraint.assign(std::max(p.ncons, 0), 0.0);
  m.front = 0; m.mark = 0; m.crowding = 0; m.violation = 0;
}

namespace {

// The dominance walk of CompareDominance with a test of equality per element.
template <class Equal>
int DominanceWalk(const TDataVector &a, const TDataVector &b, Equal equal) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0, same = 0;
  while (i < n && a[i] <= b[i]) {
    if (equal(i)) ++same;
    ++i;
  }
  if (i == n) return same == n ? 3 : 1;
  size_t j = 0;
  same = 0;
  while (j < n && a[j] >= b[j]) {
    if (equal(j)) ++same;
    ++j;
  }
  if (j == n && same != n) return 2;
  return 3;
}

}  // namespace

int CompareDominance(const TDataVector &a, const TDataVector &b) {
  return DominanceWalk(a, b, [&](size_t k) { return std::fabs(b[k] - a[k]) < kEqualTol; });
}

int CompareDominance(const TDataVector &a, const TDataVector &b, const TDataVector &tolerance) {
  return DominanceWalk(a, b, [&](size_t k) {
    return std::fabs(b[k] - a[k]) <= (k < tolerance.size() ? tolerance[k] : 0.0);
  });
}

void RankByDominanceSweep(population &p) { Sweep(p, false); }
void RankNonDominatedFronts(population &p) { Sweep(p, true); }

static TDataVector Fronts(const population &p) {
  TDataVector r(p.members.size());
  for (size_t i = 0; i < p.members.size(); ++i) r[i] = p.members[i].front;
  return r;
}

TDataVector DominanceSweepRanks(const TDataMatrix &objectives) {
  if (objectives.empty()) return {};
  population p = MatrixPopulation(objectives, nullptr);
  RankByDominanceSweep(p);
  return Fronts(p);
}

TDataVector ParetoFrontRanks(const TDataMatrix &objectives, const TDataMatrix &margins) {
  if (objectives.empty()) return {};
  population p = MatrixPopulation(objectives, &margins);
  RankNonDominatedFronts(p);
  return Fronts(p);
}

TDataVector FastParetoRanks(const TDataMatrix &objectives, const TDataMatrix &margins) {
  const size_t n = objectives.size();
  if (n == 0) return {};
  population p = MatrixPopulation(objectives, &margins);
  const Tolerances tolerances = TolerancesOf(p, true);
  std::vector<std::vector<int>> dominates(n);
  std::vector<int> count(n, 0);
  TDataVector rank(n, 0.0);
  std::vector<int> current;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const int v = CompareMembers(p.members[i], p.members[j], true, tolerances);
      if (v == 1) { dominates[i].push_back(static_cast<int>(j)); ++count[j]; }
      else if (v == 2) { dominates[j].push_back(static_cast<int>(i)); ++count[i]; }
    }
  for (size_t i = 0; i < n; ++i)
    if (count[i] == 0) { rank[i] = 1; current.push_back(static_cast<int>(i)); }
  for (int front = 1; !current.empty(); ++front) {
    std::vector<int> next;
    for (int i : current)
      for (int j : dominates[i])
        if (--count[j] == 0) { rank[j] = front + 1; next.push_back(j); }
    current.swap(next);
  }
  return rank;
}
