#include "paretorank.h"

#include <cmath>

namespace {

constexpr double kEqualTol = 1e-7;
constexpr double kFeasibleTol = 1e-6;

// A violation below the tolerance is no violation.
double CleanViolation(double v) { return v < kFeasibleTol ? 0.0 : v; }

// Outcome of comparing candidate i with member j: 1 i dominates j, 2 j dominates i, 3 neither.
int CompareMembers(const individual &a, const individual &b, bool constrained) {
  if (constrained) {
    const double va = CleanViolation(a.violation), vb = CleanViolation(b.violation);
    if (va < vb) return 1;
    if (va > vb) return 2;
  }
  return CompareDominance(a.fitness, b.fitness);
}

void Sweep(population &p, bool constrained) {
  const int n = p.popsize;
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
        const int v = CompareMembers(mi, mj, constrained);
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

int CompareDominance(const TDataVector &a, const TDataVector &b) {
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0, equal = 0;
  while (i < n && a[i] <= b[i]) {
    if (std::fabs(b[i] - a[i]) < kEqualTol) ++equal;
    ++i;
  }
  if (i == n) return equal == n ? 3 : 1;
  size_t j = 0;
  equal = 0;
  while (j < n && a[j] >= b[j]) {
    if (std::fabs(b[j] - a[j]) < kEqualTol) ++equal;
    ++j;
  }
  if (j == n && equal != n) return 2;
  return 3;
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
  std::vector<std::vector<int>> dominates(n);
  std::vector<int> count(n, 0);
  TDataVector rank(n, 0.0);
  std::vector<int> current;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const int v = CompareMembers(p.members[i], p.members[j], true);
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
