#include "Optimization.h"
#include "opttestmodels.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <deque>
#include <fstream>
#include <sstream>

TEST(KnuthRandom, MatchesTheReferenceGenerator) {
  // Expected values: knuth_reference.py (transcription of the NSGA-II reference code's rand.c),
  // printed with repr (17 significant digits); tolerance 1e-15 absolute on values in [0, 1).
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("knuth_reference.txt")));
  std::string line;
  int seeds = 0;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    double seed = 0;
    ls >> seed;
    TOptEngine::KnuthRandom r;
    r.warmup_random(seed);
    double expected = 0;
    int count = 0;
    while (ls >> expected) {
      EXPECT_NEAR(r.randomperc(), expected, 1e-15) << "seed " << seed << " draw " << count;
      ++count;
    }
    EXPECT_EQ(count, 120);
    ++seeds;
  }
  EXPECT_EQ(seeds, 3);
}

namespace {

// Engine whose genetic operators draw from a scripted list.
struct Scripted {
  TOptEngine e;
  std::deque<double> draws;
  Scripted() {
    e.GaRandom = [this] {
      EXPECT_FALSE(draws.empty());
      if (draws.empty()) return 0.5;
      const double v = draws.front();
      draws.pop_front();
      return v;
    };
  }
};

population Pop(int n, int nreal, int nbits) {
  population p;
  p.popsize = n; p.nreal = nreal; p.nbits = nbits; p.nobj = 1;
  p.pcross = 0.9; p.pmutreal = 1.0; p.pmutbin = 1.0; p.dicross = 10; p.dimut = 100;
  p.members.resize(n + 2);
  for (auto &m : p.members) InitIndividual(m, p);
  return p;
}

}  // namespace

TEST(NsgaOperators, TournamentStaysInRangeForEverySize) {
  // Draws 0 and the largest value below 1 hit both fallbacks; every population size from 2 to
  // 150 must pick members 0..N-1.
  for (int n = 2; n <= 150; ++n) {
    Scripted s;
    population from = Pop(n, 1, 0), to = Pop(n, 1, 0);
    for (int i = 0; i < n; ++i) { from.members[i].realvalue[0] = i; from.members[i].front = 1; }
    for (int k = 0; k < n; ++k) { s.draws.push_back(0.0); s.draws.push_back(0.999999); }
    s.e.nselect(from, to);
    for (int k = 0; k < n; ++k) {
      EXPECT_GE(to.members[k].realvalue[0], 0);
      EXPECT_LT(to.members[k].realvalue[0], n);
    }
  }
}

TEST(NsgaOperators, TournamentPrefersLowerFrontThenCrowding) {
  Scripted s;
  population from = Pop(4, 1, 0), to = Pop(4, 1, 0);
  const int fronts[] = {2, 1, 1, 3};
  const double crowd[] = {9, 0.5, 0.7, 9};
  for (int i = 0; i < 4; ++i) { from.members[i].realvalue[0] = i; from.members[i].front = fronts[i]; from.members[i].crowding = crowd[i]; }
  // floor(4r): 0.3 -> 1 (member 0), 0.6 -> 2 (member 1): lower front wins -> member 1.
  // 0.6 -> member 1, 0.8 -> 3 (member 2): same front, larger crowding -> member 2.
  s.draws = {0.3, 0.6, 0.6, 0.8, 0.8, 0.3, 0.3, 0.3};
  s.e.nselect(from, to);
  EXPECT_EQ(to.members[0].realvalue[0], 1);
  EXPECT_EQ(to.members[1].realvalue[0], 2);
  EXPECT_EQ(to.members[2].realvalue[0], 2);
  EXPECT_EQ(to.members[3].realvalue[0], 0);
}

TEST(NsgaOperators, SimulatedBinaryCrossoverAndPolynomialMutation) {
  // Expected children computed by hand from the formulas (SBX, Deb and Agrawal 1995; polynomial
  // mutation, Deb and Goyal 1996) with eta_c = 10, eta_m = 100; tolerance 1e-12.
  Scripted s;
  s.e.RealLo = {0}; s.e.RealHi = {1};
  population from = Pop(2, 1, 0), to = Pop(2, 1, 0);
  from.members[0].realvalue[0] = 0.2;
  from.members[1].realvalue[0] = 0.6;
  s.draws = {0.1 /*cross*/, 0.2 /*< 0.5: variable crosses*/, 0.25 /*spread*/};
  s.e.realcross(from, to);
  const double beta = 1 + 2 * (0.2 - 0) / 0.4;           // y1 - yl < yu - y2
  const double alpha = 2 - std::pow(beta, -11.0);
  const double betas = std::pow(alpha * 0.25, 1.0 / 11);  // r <= 1/alpha
  EXPECT_NEAR(to.members[0].realvalue[0], 0.5 * (0.8 - betas * 0.4), 1e-12);
  EXPECT_NEAR(to.members[1].realvalue[0], 0.5 * (0.8 + betas * 0.4), 1e-12);

  population p = Pop(1, 1, 0);
  p.members[0].realvalue[0] = 0.3;
  s.draws = {0.5 /*mutate*/, 0.75};
  s.e.real_mutate(p);
  const double x = 1 - 0.3;
  const double ds = 1 - std::pow(2 * 0.25 + 2 * 0.25 * std::pow(x, 101.0), 1.0 / 101);
  EXPECT_NEAR(p.members[0].realvalue[0], 0.3 + ds, 1e-12);
}

TEST(NsgaOperators, SinglePointCrossoverAndBitFlip) {
  Scripted s;
  population from = Pop(2, 0, 4), to = Pop(2, 0, 4);
  from.members[0].bits = {1, 1, 1, 1};
  from.members[1].bits = {0, 0, 0, 0};
  // Discarded draw, then r = 0.5 < 0.9 crosses, site floor(14 * 0.2) = 2.
  s.draws = {0.99, 0.5, 0.2};
  s.e.crossover(from, to);
  EXPECT_EQ(to.members[0].bits, (std::vector<int32_t>{1, 1, 0, 0}));
  EXPECT_EQ(to.members[1].bits, (std::vector<int32_t>{0, 0, 1, 1}));
  to.pmutbin = 0.5;
  to.popsize = 1;
  s.draws = {0.4, 0.6, 0.5, 0.9};  // flips bits 0 and 2
  s.e.mutate(to);
  EXPECT_EQ(to.members[0].bits, (std::vector<int32_t>{0, 1, 1, 0}));
}

TEST(NsgaOperators, KeepaliveGivesBoundaryMembersInfiniteCrowding) {
  TOptEngine e;
  population p = Pop(3, 1, 0), c = Pop(3, 1, 0), m = Pop(3, 1, 0);
  p.nobj = c.nobj = m.nobj = 2;
  for (auto *q : {&p, &c, &m})
    for (auto &x : q->members) x.fitness.assign(2, 0.0);
  // Six points on one front; the survivors must include both extremes.
  const double f1[] = {0.0, 0.5, 0.52, 0.55, 0.6, 1.0};
  for (int i = 0; i < 3; ++i) { p.members[i].fitness = {f1[i], 1 - f1[i]}; p.members[i].realvalue[0] = f1[i]; }
  for (int i = 0; i < 3; ++i) { c.members[i].fitness = {f1[3 + i], 1 - f1[3 + i]}; c.members[i].realvalue[0] = f1[3 + i]; }
  e.keepalive(p, c, m);
  std::vector<double> kept;
  for (int i = 0; i < 3; ++i) kept.push_back(m.members[i].realvalue[0]);
  EXPECT_NE(std::find(kept.begin(), kept.end(), 0.0), kept.end());
  EXPECT_NE(std::find(kept.begin(), kept.end(), 1.0), kept.end());
  EXPECT_TRUE(std::isinf(m.members[0].crowding) || std::isinf(m.members[1].crowding));
}

namespace {

TDataMatrix ReadFront() {
  std::istringstream in(oxtest::ReadFile(oxtest::DataPath("zdt1_front.csv")));
  std::string line;
  TDataMatrix f;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t c = line.find(',');
    f.push_back({std::stod(line.substr(0, c)), std::stod(line.substr(c + 1))});
  }
  return f;
}

}  // namespace

TEST(NsgaSearch, Zdt1ReachesTheTrueFront) {
  TOptEngine e;
  opttest::RegisterZdt1(e);
  e.ObjectiveModels = {opttest::Model("zdt1_f1", 30), opttest::Model("zdt1_f2", 30)};
  TOptStruct job = opttest::Job(30, 0, 1, 0.5, omGA, 0);
  job.ObjectiveCount = 2;
  job.ga_popsize = 100;
  job.ga_gen = 250;
  job.GaSeed = 0.123456;
  e.NSGASearch(job);
  const TDataMatrix front = ReadFront();
  ASSERT_EQ(front.size(), 101u);
  ASSERT_GE(e.FrontTable.size(), 50u);
  // Inverted generational distance: mean distance from each reference point to the nearest
  // point found. Columns of the front table: 30 variables, feasibility, f1, f2.
  double igd = 0;
  for (const auto &r : front) {
    double best = 1e300;
    for (const auto &row : e.FrontTable) {
      const double d1 = row[31] - r[0], d2 = row[32] - r[1];
      best = std::min(best, std::sqrt(d1 * d1 + d2 * d2));
    }
    igd += best;
  }
  igd /= front.size();
  RecordProperty("IGD", std::to_string(igd));
  std::printf("ZDT1 IGD = %.6f\n", igd);
  // Bound: NSGA-II with SBX/polynomial mutation (eta 10/100, pc 0.9, pm 1 per variable as this
  // engine's defaults) on ZDT1, N = 100 and 250 generations, reaches IGD of order 1e-2; the bound
  // 0.05 fails for a run that has not converged onto the front.
  EXPECT_LT(igd, 0.05);
  EXPECT_EQ(job.PointHistory.size(), 100u * 251u + 1u);
}

TEST(NsgaSearch, SphereReachesItsOptimum) {
  TOptEngine e;
  e.ObjectiveModels = {opttest::Bowl({0.3, -0.2, 0.1}, {1, 1, 1}, 2.0)};
  TOptStruct job = opttest::Job(3, -1, 1, 0, omGA, 0);
  job.ga_popsize = 41;  // odd: the last offspring must be filled
  job.ga_gen = 100;
  e.NSGASearch(job);
  // Optimum 2.0 at (0.3, -0.2, 0.1); tolerance from the mutation's final spread.
  EXPECT_NEAR(job.BestObjective, 2.0, 1e-3);
  EXPECT_NEAR(job.vars[1], 0.3, 0.03);
  EXPECT_NEAR(job.vars[2], -0.2, 0.03);
  EXPECT_NEAR(job.vars[3], 0.1, 0.03);
}

// The genetic operators draw from the job's seed as it stands: a job that sets no seed (0) runs
// alike every time, on separate engines and at different times, for one and for two objectives,
// with real and discrete variables. The system generator (the clock's) is counted: none of these
// runs redraws a variable at its lower bound, so nothing else could make two runs differ.
TEST(NsgaSearch, TheSameJobGivesTheSamePointsEveryRun) {
  struct Case {
    const char *name;
    bool twoObjectives, discrete;
    double seed;
  };
  const Case cases[] = {{"default seed, one objective", false, false, 0.0},
                        {"default seed, two objectives", true, false, 0.0},
                        {"default seed, a discrete variable", false, true, 0.0},
                        {"seed 0.37", false, false, 0.37}};
  for (const Case &c : cases) {
    std::vector<TDataMatrix> histories;
    for (int run = 0; run < 2; ++run) {
      if (run == 1) std::this_thread::sleep_for(std::chrono::milliseconds(3));  // another clock reading
      TOptEngine e;
      int systemDraws = 0;
      e.SystemRandom = [&systemDraws] {
        ++systemDraws;
        return 0.5;
      };
      e.ObjectiveModels = {opttest::Bowl({0.3, -0.2, 0.1}, {1, 1, 1}, 2.0)};
      if (c.twoObjectives) e.ObjectiveModels.push_back(opttest::Bowl({-0.3, 0.2, 0.4}, {1, 2, 1}, 0.0));
      TOptStruct job = opttest::Job(3, -5, 5, 0, omGA, 0);
      if (c.twoObjectives) job.ObjectiveCount = 2;
      if (c.discrete) job.LevelLists[2] = {-1, -0.5, 0, 0.5, 1};
      job.GaSeed = c.seed;
      job.ga_popsize = 20;
      job.ga_gen = 15;
      e.NSGASearch(job);
      EXPECT_EQ(e.SeedUsed, c.seed) << c.name;
      EXPECT_EQ(systemDraws, 0) << c.name << ": a lower-bound redraw happened, pick other bounds";
      ASSERT_EQ(job.PointHistory.size(), 20u * 16u + 1u) << c.name;
      histories.push_back(job.PointHistory);
    }
    // Bit-identical: the same draws in the same order give the same arithmetic.
    EXPECT_TRUE(histories[0] == histories[1]) << c.name;
  }
}

TEST(NsgaSearch, HeldAndDiscreteVariablesKeepTheirValues) {
  TOptEngine e;
  e.ObjectiveModels = {opttest::Bowl({0.5, 2, 0.5}, {1, 1, 1}, 0)};
  TOptStruct job = opttest::Job(3, 0, 4, 0.25, omGA, 0);
  job.LevelLists[0] = {1, 2, 3};   // discrete, held
  job.vars[1] = 2;
  job.constants[1] = 1;
  job.LevelLists[1] = {0, 1, 2, 3};  // discrete, free
  job.ga_popsize = 20;
  job.ga_gen = 30;
  job.GaSeed = 0.5;
  e.NSGASearch(job);
  for (const auto &row : job.PointHistory) EXPECT_EQ(row[1], 2);
  for (const auto &row : job.PointHistory) EXPECT_TRUE(row[2] == 0 || row[2] == 1 || row[2] == 2 || row[2] == 3);
  EXPECT_EQ(job.vars[2], 2);
  EXPECT_NEAR(job.vars[3], 0.5, 0.05);
}

TEST(NsgaSearch, StopFlagEndsTheRunAndBestPointIsStillEvaluated) {
  TOptEngine e;
  bool mainStop = false;
  e.MainStop = &mainStop;
  int generations = 0;
  e.ProcessMessages = [&] { if (++generations == 3) mainStop = true; };
  e.ObjectiveModels = {opttest::Bowl({0.1}, {1}, 0)};
  TOptStruct job = opttest::Job(1, -1, 1, 0, omGA, 0);
  job.ga_popsize = 10; job.ga_gen = 300; job.GaSeed = 0.5;
  e.NSGASearch(job);
  EXPECT_TRUE(mainStop);  // restored after the final evaluation
  EXPECT_LT(job.PointHistory.size(), 10u * 5u);
  EXPECT_EQ(job.PointHistory.back(), job.BestPoint);
}
