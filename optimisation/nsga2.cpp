// NSGA-II: crowded tournament selection, binary and simulated binary crossover, bit-flip and
// polynomial mutation, survivor selection by non-dominated fronts and crowding distance
// (Deb, Pratap, Agarwal, Meyarivan 2002).
#include "Optimization.h"

#include "SysUtils.h"
#include "outil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

// Knuth's subtractive generator as in the NSGA-II reference code.
void TOptEngine::KnuthRandom::warmup_random(double seed) {
  // The warm-up writes only every third slot; the others start from 0 so that a seed always
  // gives the same sequence, whatever ran before.
  std::fill(std::begin(values), std::end(values), 0.0);
  values[54] = seed;
  double newRandom = 1e-9, prev = seed;
  for (int j = 1; j <= 54; ++j) {
    const int k = (21 * j) % 54;
    values[k] = newRandom;
    newRandom = prev - newRandom;
    if (newRandom < 0) newRandom += 1.0;
    prev = values[k];
  }
  advance_random();
  advance_random();
  advance_random();
  position = 0;
}

void TOptEngine::KnuthRandom::advance_random() {
  for (int j = 0; j < 24; ++j) {
    double v = values[j] - values[j + 31];
    if (v < 0) v += 1.0;
    values[j] = v;
  }
  for (int j = 24; j < 55; ++j) {
    double v = values[j] - values[j - 24];
    if (v < 0) v += 1.0;
    values[j] = v;
  }
}

double TOptEngine::KnuthRandom::randomperc() {
  ++position;
  if (position > 54) {
    position = 1;
    advance_random();
  }
  return values[position];
}

void TOptEngine::InitPopulation(population &p, int n, int nreal, int nbin, int nbits, int nobj, int ncons) {
  p.popsize = n; p.nreal = nreal; p.nbin = nbin; p.nbits = nbits; p.nobj = nobj; p.ncons = ncons;
  p.pcross = OldPop.pcross; p.pmutbin = OldPop.pmutbin; p.pmutreal = OldPop.pmutreal;
  p.dicross = OldPop.dicross; p.dimut = OldPop.dimut; p.crossovertype = OldPop.crossovertype;
  p.members.assign(n + 2, individual{});
  for (auto &m : p.members) InitIndividual(m, p);
  p.frontsize.assign(n + 2, 0);
  p.frontlists.assign(n + 2, TMaskVector{});
  p.frontcount = 0;
}

TDataVector TOptEngine::MemberPoint(const individual &m) const {
  TDataVector x(work_.nvars + 1, 0.0);
  for (int k = 1; k <= work_.nvars; ++k) {
    const Coding &cd = coding_[k - 1];
    if (cd.held) x[k] = k < static_cast<int>(work_.vars.size()) ? work_.vars[k] : 0.0;
    else if (!cd.discrete) x[k] = m.realvalue[cd.slot];
    else {
      const TDataVector &levels = work_.LevelLists[k - 1];
      const long idx = std::lround(m.levelindex[cd.slot]) % static_cast<long>(levels.size());
      x[k] = levels[idx];
    }
  }
  return x;
}

void TOptEngine::chrom_decode(population &p) {
  for (int i = 0; i < p.popsize; ++i) {
    individual &m = p.members[i];
    int bit = 0;
    for (const Coding &cd : coding_) {
      if (!cd.discrete) continue;
      double v = 0;
      for (int b = 0; b < cd.bits; ++b) v = 2 * v + m.bits[bit + b];
      m.levelindex[cd.slot] = v;
      bit += cd.bits;
    }
  }
}

double TOptEngine::MixtureTotal() const {
  if (ObjectiveModels.empty() || ObjectiveModels[0].MixtureFlags.empty()) return MissingValue;
  return ObjectiveModels[0].Mixture;
}

std::vector<int> TOptEngine::RealSlots() const {
  std::vector<int> slot(coding_.size() + 1, -1);
  for (size_t k = 1; k <= coding_.size(); ++k)
    if (!coding_[k - 1].discrete) slot[k] = coding_[k - 1].slot;
  return slot;
}

void TOptEngine::StoreMember(individual &m, const TDataVector &x) const {
  int bit = 0;
  for (int k = 1; k <= static_cast<int>(coding_.size()) && k < static_cast<int>(x.size()); ++k) {
    const Coding &cd = coding_[k - 1];
    if (cd.discrete) {
      // The bits of the level's position in the list, most significant first (chrom_decode).
      if (!cd.held) {
        const TDataVector &levels = work_.LevelLists[k - 1];
        size_t index = 0;
        for (size_t q = 1; q < levels.size(); ++q)
          if (std::fabs(levels[q] - x[k]) < std::fabs(levels[index] - x[k])) index = q;
        m.levelindex[cd.slot] = static_cast<double>(index);
        for (int b = cd.bits - 1; b >= 0; --b, index >>= 1) m.bits[bit + b] = static_cast<int>(index & 1);
      }
      bit += cd.bits;
    } else if (!cd.held) {
      m.realvalue[cd.slot] = x[k];
    }
  }
}

// Whether a member is a point the user can set on the mixture: its dependent component (the total
// less the others) within its bounds and, with a level list, on its levels; the dependent value is
// then stored in the member. True without an active mixture.
bool TOptEngine::MemberOnMixture(individual &m) const {
  if (!MixtureActive(work_)) return true;
  TDataVector x = MemberPoint(m);
  if (!SetDependent(x, work_) || !OnLevels(x, work_)) return false;
  StoreMember(m, x);
  return true;
}

bool TOptEngine::realinit(population &p) {
  const int d = work_.DependentVariable;
  // A mixture's moving components are drawn on the simplex (DrawOnMixture), each with the draw
  // that a component in its box would take; the other variables in their boxes. Components with
  // a level list take the level nearest to their draw, the dependent one what the others leave.
  const std::vector<int> slot = RealSlots();
  const std::vector<int> components = MixtureComponents(work_);
  std::vector<bool> onSimplex(p.nreal, false);
  std::vector<int> listed;  // moving mixture components with a level list
  for (int i : components) {
    if (Held(work_, i) && i != d) continue;
    if (slot[i] >= 0) onSimplex[slot[i]] = true;
    else listed.push_back(i);
  }
  for (int i = 0; i < p.popsize; ++i) {
    individual &m = p.members[i];
    for (int tries = 0;; ++tries) {
      std::map<int, double> unitOf;
      for (int j = 0; j < p.nreal; ++j) {
        const double u = ga_rand();
        if (!onSimplex[j]) m.realvalue[j] = RealLo[j] + u * (RealHi[j] - RealLo[j]);
        else
          for (int k : components)
            if (slot[k] == j) unitOf[k] = u;
      }
      for (int k : listed) unitOf[k] = ga_rand();
      if (components.empty()) break;
      TDataVector units;
      for (int k : components)
        if (unitOf.count(k)) units.push_back(unitOf[k]);
      TDataVector x = MemberPoint(m);
      bool inside = DrawOnMixture(x, work_, units);
      SnapToLevels(x, work_);
      inside = inside && SetDependent(x, work_) && OnLevels(x, work_);
      if (inside) {
        StoreMember(m, x);
        break;
      }
      if (tries >= MaxMixtureRedraws || Stopped()) {
        Log("*** Не е намерена точка, която удовлетворява ограниченията на смесa");
        return false;
      }
    }
  }
  return true;
}

bool TOptEngine::checkpop_mixture_ok(population &p) {
  for (int i = 0; i < p.popsize; ++i)
    if (!MemberOnMixture(p.members[i])) return false;
  return true;
}

// An offspring outside the mixture's region is brought to the region's nearest point
// (KeepOnMixture): it stays near its parents, where a redraw would throw away what the
// generations found. Listed components then take their nearest levels; a member still off them
// is not evaluated (func).
void TOptEngine::fixpop_mixture_ok(population &p) {
  if (!MixtureActive(work_)) return;
  for (int i = 0; i < p.popsize; ++i) {
    individual &m = p.members[i];
    if (MemberOnMixture(m)) continue;
    TDataVector x = MemberPoint(m);
    if (!KeepOnMixture(x, work_)) return;
    SnapToLevels(x, work_);
    SetDependent(x, work_);
    StoreMember(m, x);
  }
}

void TOptEngine::func(population &p) {
  const int n = p.popsize;
  const std::string name = MakeTempFileName(Folder);
  // Only the members that are points the user can set go to the evaluator (a mixture's dependent
  // component within its bounds and on its levels); the others rank behind every evaluated one.
  std::vector<int> line(n, -1);
  try {
    TDataMatrix rows;
    for (int s = 0; s < n; ++s) {
      TDataVector x = MemberPoint(p.members[s]);
      if (MixtureActive(work_) && (!SetDependent(x, work_) || !OnLevels(x, work_))) continue;
      line[s] = static_cast<int>(rows.size());
      rows.emplace_back(x.begin() + 1, x.end());
    }
    AppendMatrixToFile(rows, name);
  } catch (const std::exception &e) {
    Log(std::string("*** ") + e.what());
    std::remove(name.c_str());
    Stop = true;
    return;
  }
  std::vector<TOptStruct> results;
  EvaluateFile(name, work_, &results);
  std::remove(name.c_str());
  if (Stopped()) return;
  const int nobj = p.nobj, ncons = p.ncons;
  for (int s = 0; s < n; ++s) {
    individual &m = p.members[s];
    const TOptStruct *r = line[s] >= 0 && line[s] < static_cast<int>(results.size()) ? &results[line[s]] : nullptr;
    const bool ok = r && static_cast<int>(r->ObjectiveValues.size()) >= nobj && !r->ObjectiveValues.empty();
    m.violation = 0;
    for (int k = 0; k < nobj; ++k)
      // A member whose point gave no result ranks behind every evaluated one.
      m.fitness[k] = ok ? -work_.dirctn[k] * r->ObjectiveValues[k] : std::numeric_limits<double>::max();
    for (int k = 0; k < ncons; ++k) {
      m.constraint[k] = ok ? r->ConstraintValues[k] : MissingValue;
      if (ok && r->ConstraintMargins[k] < 0) m.violation -= r->ConstraintMargins[k];
    }
  }
  if (ncons > 0) RankNonDominatedFronts(p); else RankByDominanceSweep(p);
}

void TOptEngine::nselect(const population &from, population &to) {
  const int n = from.popsize;
  // Draws a member index that is always a valid member of the population.
  auto pick = [&](int k, int fallback) {
    int d = static_cast<int>(std::floor(n * ga_rand()));
    if (d == 0) d = n - k;
    if (d >= n) d = fallback;
    d = std::clamp(d, 1, n);
    return d - 1;
  };
  for (int k = 0; k < n; ++k) {
    const int a = pick(k, (n - 2) / 2);
    const int b = pick(k, (n - 4) / 2);
    const individual &ma = from.members[a], &mb = from.members[b];
    const individual *w = &ma;
    if (mb.front < ma.front) w = &mb;
    else if (mb.front == ma.front && mb.crowding > ma.crowding) w = &mb;
    to.members[k].bits = w->bits;
    to.members[k].realvalue = w->realvalue;
  }
}

void TOptEngine::crossover(const population &from, population &to) {
  const int n = from.popsize, nbits = from.nbits;
  (void)ga_rand();
  for (int i = 0; i < n / 2; ++i) {
    const individual &p1 = from.members[2 * i], &p2 = from.members[2 * i + 1];
    individual &c1 = to.members[2 * i], &c2 = to.members[2 * i + 1];
    if (ga_rand() >= from.pcross) {
      c1.bits = p1.bits; c2.bits = p2.bits;
      continue;
    }
    int site = static_cast<int>(std::floor((nbits + 10) * ga_rand()));
    if (site >= nbits) site /= 2;
    for (int b = 0; b < nbits; ++b) {
      c1.bits[b] = b < site ? p1.bits[b] : p2.bits[b];
      c2.bits[b] = b < site ? p2.bits[b] : p1.bits[b];
    }
  }
}

void TOptEngine::unicross(const population &from, population &to) {
  const int n = from.popsize;
  for (int i = 0; i < n / 2; ++i) {
    const individual &p1 = from.members[2 * i], &p2 = from.members[2 * i + 1];
    individual &c1 = to.members[2 * i], &c2 = to.members[2 * i + 1];
    for (int b = 0; b < from.nbits; ++b) {
      if (ga_rand() <= from.pcross) { c1.bits[b] = p2.bits[b]; c2.bits[b] = p1.bits[b]; }
      else { c1.bits[b] = p1.bits[b]; c2.bits[b] = p2.bits[b]; }
    }
  }
}

void TOptEngine::realcross(const population &from, population &to) {
  const int n = from.popsize;
  const double eta = from.dicross;
  for (int i = 0; i < n / 2; ++i) {
    const individual &p1 = from.members[2 * i], &p2 = from.members[2 * i + 1];
    individual &c1 = to.members[2 * i], &c2 = to.members[2 * i + 1];
    if (ga_rand() > from.pcross) {
      c1.realvalue = p1.realvalue; c2.realvalue = p2.realvalue;
      continue;
    }
    for (int j = 0; j < from.nreal; ++j) {
      const double a = p1.realvalue[j], b = p2.realvalue[j];
      const double yl = RealLo[j], yu = RealHi[j];
      // Parents closer than a millionth of the variable's range count as equal (in any unit).
      if (ga_rand() >= 0.5 || std::fabs(a - b) <= 1e-6 * (yu - yl)) {
        c1.realvalue[j] = a; c2.realvalue[j] = b;
        continue;
      }
      const double y1 = std::min(a, b), y2 = std::max(a, b);
      const double beta = (yu - y2) >= (y1 - yl) ? 1 + 2 * (y1 - yl) / (y2 - y1) : 1 + 2 * (yu - y2) / (y2 - y1);
      const double alpha = 2 - std::pow(beta, -(eta + 1));
      const double r = ga_rand();
      const double betas = r <= 1 / alpha ? std::pow(alpha * r, 1 / (eta + 1)) : std::pow(1 / (2 - alpha * r), 1 / (eta + 1));
      c1.realvalue[j] = std::clamp(0.5 * ((y1 + y2) - betas * (y2 - y1)), yl, yu);
      c2.realvalue[j] = std::clamp(0.5 * ((y1 + y2) + betas * (y2 - y1)), yl, yu);
    }
  }
}

void TOptEngine::mutate(population &p) {
  for (int i = 0; i < p.popsize; ++i)
    for (int b = 0; b < p.nbits; ++b)
      if (ga_rand() <= p.pmutbin) p.members[i].bits[b] = 1 - p.members[i].bits[b];
}

void TOptEngine::real_mutate(population &p) {
  const double etam = p.dimut;
  for (int i = 0; i < p.popsize; ++i)
    for (int j = 0; j < p.nreal; ++j) {
      if (ga_rand() > p.pmutreal) continue;
      double y = p.members[i].realvalue[j];
      const double yl = RealLo[j], yu = RealHi[j];
      if (y > yl) {
        const double delta = (yu - y) > (y - yl) ? (y - yl) / (yu - yl) : (yu - y) / (yu - yl);
        const double r = ga_rand();
        const double x = 1 - delta;
        double deltas;
        if (r <= 0.5) deltas = std::pow(2 * r + (1 - 2 * r) * std::pow(x, etam + 1), 1 / (etam + 1)) - 1;
        else deltas = 1 - std::pow(2 * (1 - r) + 2 * (r - 0.5) * std::pow(x, etam + 1), 1 / (etam + 1));
        y = std::clamp(y + deltas * (yu - yl), yl, yu);
      } else {
        y = yl + (yu - yl) * SystemRandom();
      }
      p.members[i].realvalue[j] = y;
    }
}

void TOptEngine::keepalive(population &p, population &c, population &m) {
  const int n = p.popsize;
  population all;
  all.popsize = 2 * n; all.nobj = p.nobj; all.ncons = p.ncons;
  all.members.reserve(2 * n);
  for (int i = 0; i < n; ++i) all.members.push_back(p.members[i]);
  for (int i = 0; i < n; ++i) all.members.push_back(c.members[i]);
  for (auto &x : all.members) x.crowding = 0;
  if (p.ncons > 0) RankNonDominatedFronts(all); else RankByDominanceSweep(all);
  // Crowding distance per front; the boundary members of each objective get an infinite
  // distance so that the extremes of a front always survive.
  for (int f = 0; f < all.frontcount; ++f) {
    std::vector<int> idx = all.frontlists[f];
    if (idx.empty()) continue;
    for (int k = 0; k < all.nobj; ++k) {
      std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return all.members[a].fitness[k] < all.members[b].fitness[k]; });
      double span = all.members[idx.back()].fitness[k] - all.members[idx.front()].fitness[k];
      if (span <= 0) span = 1e-8;
      all.members[idx.front()].crowding = std::numeric_limits<double>::infinity();
      all.members[idx.back()].crowding = std::numeric_limits<double>::infinity();
      for (size_t q = 1; q + 1 < idx.size(); ++q)
        all.members[idx[q]].crowding += std::fabs(all.members[idx[q + 1]].fitness[k] - all.members[idx[q - 1]].fitness[k]) / span;
    }
  }
  for (auto &x : all.members) x.mark = 0;
  int taken = 0;
  m.frontsize.assign(n + 2, 0);
  m.frontcount = 0;
  for (int f = 0; f < all.frontcount && taken < n; ++f) {
    std::vector<int> idx = all.frontlists[f];
    if (taken + static_cast<int>(idx.size()) <= n) {
      for (int i : idx) all.members[i].mark = 1;
      m.frontsize[f] = static_cast<int>(idx.size());
      taken += static_cast<int>(idx.size());
      m.frontcount = f + 1;
    } else {
      std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return all.members[a].crowding > all.members[b].crowding; });
      const int need = n - taken;
      for (int q = 0; q < need; ++q) all.members[idx[q]].mark = 1;
      m.frontsize[f] = need;
      taken = n;
      m.frontcount = f + 1;
    }
  }
  int k = 0;
  for (auto &x : all.members)
    if (x.mark == 1 && k < n) m.members[k++] = x;
}

void TOptEngine::NSGASearch(TOptStruct &job) {
  CopyOptStruct(job, work_);
  const int nobj = static_cast<int>(ObjectiveModels.size());
  const int ncons = static_cast<int>(ConstraintModels.size());
  const int n = job.ga_popsize > 0 ? job.ga_popsize : 50;
  const int gens = job.ga_gen > 0 ? job.ga_gen : 50;
  OldPop.pcross = job.ga_pcross != 0 ? job.ga_pcross : 0.9;
  OldPop.pmutreal = job.ga_pmut != 0 ? job.ga_pmut : 1.0;
  OldPop.dicross = job.ga_dicross != 0 ? job.ga_dicross : 10.0;
  OldPop.dimut = job.ga_dimut != 0 ? job.ga_dimut : 100.0;
  OldPop.crossovertype = job.ga_crossovertype != 0 ? job.ga_crossovertype : 1;
  // The operators' generator starts from the job's seed as it stands (0 when nothing set it: the
  // subtractive generator spreads its stream from any seed), so the same job gives the same run.
  // Only the system generator, which redraws a variable found at its lower bound, follows the clock.
  SeedUsed = job.GaSeed;
  sysRng_.seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  coding_.clear();
  RealLo.clear(); RealHi.clear();
  int nreal = 0, nbin = 0, nbits = 0;
  for (int k = 1; k <= job.nvars; ++k) {
    const bool held = k < static_cast<int>(job.constants.size()) && job.constants[k];
    const bool discrete = k - 1 < static_cast<int>(job.LevelLists.size()) && !job.LevelLists[k - 1].empty();
    const double lo = held ? job.vars[k] : job.lvars[k], hi = held ? job.vars[k] : job.uvars[k];
    if (discrete) {
      const int bits = std::max(1, CeilLog2(static_cast<int64_t>(job.LevelLists[k - 1].size())));
      coding_.push_back({true, held, nbin++, bits});
      nbits += bits;
    } else {
      coding_.push_back({false, held, nreal++, 0});
      RealLo.push_back(lo);
      RealHi.push_back(hi);
    }
  }
  // A bit flips with the job's probability, by default with 1/(number of bits): one bit of a
  // child on average, so that a child stays near its parents (flipping every bit would turn each
  // level index into its complement).
  OldPop.pmutbin = job.GaBinaryMutation != 0 ? job.GaBinaryMutation : 1.0 / std::max(nbits, 1);
  if (work_.dirctn.empty())
    for (int j = 0; j < nobj; ++j) work_.dirctn.push_back(ObjectiveModels[j].Minimise ? -1 : 1);
  // Init
  Rng.warmup_random(SeedUsed);
  InitPopulation(OldPop, n, nreal, nbin, nbits, nobj, ncons);
  InitPopulation(ChildPop, n, nreal, nbin, nbits, nobj, ncons);
  InitPopulation(MatePop, n, nreal, nbin, nbits, nobj, ncons);
  bool ok = true;
  if (nbits > 0)
    for (int i = 0; i < n; ++i)
      for (int b = 0; b < nbits; ++b) OldPop.members[i].bits[b] = ga_rand() >= 0.5 ? 1 : 0;
  if (nbits > 0) chrom_decode(OldPop);  // the levels of the drawn bits, which realinit reads
  if (nreal > 0 || MixtureActive(work_)) ok = realinit(OldPop);
  if (ok) {
    chrom_decode(OldPop);
    func(OldPop);
    // Crowding of the first population, so the first tournament has distances to compare.
    for (int gen = 0; gen < gens && !Stopped(); ++gen) {
      Pump();
      nselect(OldPop, MatePop);
      if (nbits > 0) {
        if (OldPop.crossovertype == 2) unicross(MatePop, ChildPop); else crossover(MatePop, ChildPop);
      }
      for (int attempt = 1; attempt <= 21; ++attempt) {
        if (nreal > 0) realcross(MatePop, ChildPop);
        if (nbits > 0) mutate(ChildPop);
        if (nreal > 0) real_mutate(ChildPop);
        if (nbits > 0) chrom_decode(ChildPop);
        if (checkpop_mixture_ok(ChildPop)) break;
        if (attempt == 21) fixpop_mixture_ok(ChildPop);
      }
      if (n % 2 == 1) {
        // An odd population: the last offspring is a copy of the last mating member.
        ChildPop.members[n - 1].bits = MatePop.members[n - 1].bits;
        ChildPop.members[n - 1].realvalue = MatePop.members[n - 1].realvalue;
      }
      func(ChildPop);
      if (Stopped()) break;
      keepalive(OldPop, ChildPop, MatePop);
      if (nbits > 0) chrom_decode(MatePop);
      std::swap(OldPop, MatePop);
    }
  }
  LastSearchEnd = Stopped() ? SearchEnd::Stopped : SearchEnd::Budget;
  CopyOptStruct(work_, job);
  job.BestValue = work_.BestValue;
  // Listing of the final first front.
  FrontTable.clear();
  if (HasLogView() && nobj > 1) {
    Log("Намерен Парето-Фронт:");
    Log("------------------------------");
    Log(ResultHeader);
  }
  for (int i = 0; i < n; ++i) {
    const individual &m = OldPop.members[i];
    if (m.front != 1 || m.violation > 0) continue;
    const TDataVector x = MemberPoint(m);
    TDataVector row;
    std::string line = vcl::Format("%5d", i + 1);
    for (int k = 1; k <= job.nvars; ++k) { row.push_back(x[k]); AppendLogFigure(line, x[k]); }
    for (int k = 0; k < ncons; ++k) { row.push_back(m.constraint[k]); AppendLogFigure(line, m.constraint[k]); }
    row.push_back(1.0);
    line += vcl::Format("%5d", 1);
    for (int k = 0; k < nobj; ++k) {
      const double v = -work_.dirctn[k] * m.fitness[k];
      row.push_back(v);
      AppendLogFigure(line, v);
    }
    FrontTable.push_back(std::move(row));
    if (HasLogView() && nobj > 1) Log(line);
  }
  ClosingReportNoEval(job);
  EvaluateBestPointUnstopped(job);
}
