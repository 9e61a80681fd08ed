// D-optimal designs: the set-up rules (with the terms that the levels cannot estimate), model rows
// against the core's model matrix, the information matrix kept by rank-one updates against the
// core's inverse and determinant, growth and exchange never lowering the determinant, both
// criteria growing the same design, the exchange reaching the best design known on a 5^3 grid
// and the brute-force optimum on small candidate sets, the designs of rank-one updates equal to
// those of fresh factorisations, the initial runs surviving the exchange, the final design's
// figures, the searches of the optimisation engine, designs that do not depend on the units of
// the variables (scan, candidates, engine searches, a mixture model), and the model of the
// prediction-variance plot with its padded ranges, in any units.
#include "DOptimal.h"

#include "DesignCriteria.h"
#include "Optimization.h"
#include "modelterms.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>

namespace {

TMaskMatrix Terms(const TStringsVector &names) {
  TMaskMatrix t;
  EXPECT_TRUE(ParseTermIndexMatrix(names, t));
  return t;
}

TDoptProblem Problem(int n, const TStringsVector &terms, TDoptSearch search, TDoptCriterion criterion) {
  TDoptProblem p;
  p.NVars = n;
  p.Terms = Terms(terms);
  p.Lower.assign(n, -1);
  p.Upper.assign(n, 1);
  p.Levels.assign(n, {});
  p.Search = search;
  p.Criterion = criterion;
  p.Seed = 11;
  return p;
}

// A build of `runs` runs followed by at most maxExchanges exchange cycles.
TDoptRunOptions WithExchange(int runs, int maxExchanges) {
  TDoptRunOptions o;
  o.NRuns = runs;
  o.Exchange = true;
  o.MaxExchanges = maxExchanges;
  return o;
}

// det(X'X) by the core's model matrix and ALGLIB's LU determinant.
double DetOf(const TDataMatrix &design, const TMaskMatrix &terms) {
  const Matrix d = Matrix::FromDataMatrix(design);
  Matrix x, m;
  BuildModelMatrix(&d, terms, nullptr, x);
  InformationMatrix(x, m);
  return m.Determinant();
}

// Every combination of the levels, the first variable changing fastest.
TDataMatrix Grid(int n, const TDataVector &levels) {
  int64_t count = 0;
  return LevelCombinations(TDataMatrix(n, levels), 1000000, count);
}

// The full quadratic model in n variables: b0, the linear, the two-factor and the square terms.
TStringsVector Quadratic(int n) {
  TStringsVector names;
  ListModelTermNames(n, {}, names);
  names.resize(QuadraticTermCount(n));
  return names;
}

TEST(Doptimal, SetUpRulesChooseTheSearch) {
  TDoptProblem p = Problem(3, {"b0", "b1", "b2", "b3"}, TDoptSearch::Random, TDoptCriterion::Recursive);
  p.Levels.assign(3, {-1, 0, 1});
  TDoptInit init = DoptimalInitRules(p, 0);
  EXPECT_TRUE(init.Ok);
  EXPECT_EQ(init.Search, TDoptSearch::Scan);
  EXPECT_EQ(init.ProgressMaximum, 27);
  ASSERT_EQ(init.Messages.size(), 1u);

  p.Levels.assign(3, TDataVector(20, 0.0));
  for (auto &levels : p.Levels)
    for (int k = 0; k < 20; ++k) levels[k] = k;
  p.Search = TDoptSearch::Scan;
  init = DoptimalInitRules(p, 0);
  EXPECT_EQ(init.Search, TDoptSearch::Random);
  EXPECT_EQ(init.ProgressMaximum, 2500);

  p.Levels[1].clear();
  init = DoptimalInitRules(p, 0);
  EXPECT_EQ(init.Search, TDoptSearch::Genetic);

  p.Search = TDoptSearch::Candidates;
  init = DoptimalInitRules(p, 2);
  EXPECT_FALSE(init.Ok);
  EXPECT_EQ(init.Messages, (std::vector<std::string>{"Недостатъчно кандидат точки."}));

  p.Terms.clear();
  EXPECT_FALSE(DoptimalInitRules(p, 10).Ok);
}

// A power k of a variable needs k + 1 distinct levels: the full quadratic on a 2-level grid cannot
// be estimated (x^2 is the constant), so the build is refused with the terms named, whatever the
// search; continuous variables and enough levels pass. The values of the initial design, whose runs
// stay in the design, count as levels too.
TEST(Doptimal, TermsTheLevelsCannotEstimateAreRefused) {
  struct Case {
    TStringsVector terms;
    TDataVector levels;          // of every variable (empty: continuous)
    TDoptSearch search;
    std::string named;           // expected in the message ("" for no refusal)
    TDataMatrix initial = {};    // the runs the design starts from
  };
  const TStringsVector cubic = {"b0", "b1", "b1,1", "b1,1,1", "b2"};
  // A face-centred design: three levels of every variable, which stay in the design.
  TDataMatrix faceCentred = Grid(3, {-1, 1});
  faceCentred.push_back({0, 0, 0});
  for (int i = 0; i < 3; ++i)
    for (const double v : {-1.0, 1.0}) {
      faceCentred.push_back({0, 0, 0});
      faceCentred.back()[i] = v;
    }
  const std::vector<Case> cases = {
      {Quadratic(3), {-1, 1}, TDoptSearch::Random,
       "членовете b1,1, b2,2, b3,3 изискват поне 3 нива на съответната променлива"},
      {Quadratic(3), {-1, 1}, TDoptSearch::Candidates, "членовете b1,1, b2,2, b3,3 изискват поне 3 нива"},
      {cubic, {-1, 0, 1}, TDoptSearch::Scan, "членовете b1,1,1 изискват поне 4 нива"},
      {cubic, {-1, 1}, TDoptSearch::Scan, "членовете b1,1 изискват поне 3 нива, а членовете b1,1,1 изискват поне 4 нива"},
      {Quadratic(3), {-1, 0, 1}, TDoptSearch::Scan, ""},
      {Quadratic(3), {}, TDoptSearch::Genetic, ""},
      {{"b0", "b1", "b2", "b3", "b1,2", "b1,2,3"}, {-1, 1}, TDoptSearch::Scan, ""},
      {Quadratic(3), {-1, 1}, TDoptSearch::Random, "", faceCentred},
      {Quadratic(3), {-1, 1}, TDoptSearch::Scan, "", faceCentred},
      {Quadratic(3), {-1, 1}, TDoptSearch::Candidates, "", faceCentred},
      {Quadratic(3), {-1, 1}, TDoptSearch::Random, "членовете b1,1, b2,2, b3,3 изискват поне 3 нива", Grid(3, {-1, 1})},
      {Quadratic(3), {-1, 1}, TDoptSearch::Random, "членовете b3,3 изискват поне 3 нива",
       TDataMatrix{{0, 0, 1}, {0.5, -0.5, 1}}},
      {Quadratic(3), {-1, 1}, TDoptSearch::Random, "членовете b1,1, b2,2, b3,3 изискват поне 3 нива",
       TDataMatrix{{0, 0}, {0.5, 0.5}}}, // rows narrower than the variables count nothing
      {cubic, {-1, 1}, TDoptSearch::Scan, "членовете b1,1,1 изискват поне 4 нива", faceCentred},
  };
  for (const Case &c : cases) {
    TDoptProblem p = Problem(3, c.terms, c.search, TDoptCriterion::Direct);
    if (c.search == TDoptSearch::Candidates) p.Candidates = Grid(3, c.levels);
    else p.Levels.assign(3, c.levels);
    const TDoptInit init = DoptimalInitRules(p, static_cast<int>(p.Candidates.size()), c.initial);
    EXPECT_EQ(init.Ok, c.named.empty()) << c.named;
    const std::string text = TermsNeedingMoreLevels(p, c.initial);
    EXPECT_EQ(text.find(c.named), c.named.empty() ? 0u : text.find("членовете")) << text;
    if (!c.named.empty()) {
      ASSERT_EQ(init.Messages.size(), 1u);
      EXPECT_NE(init.Messages[0].find(c.named), std::string::npos) << init.Messages[0];
    }
  }
}

// The information matrix kept by rank-one updates against the core's own routines (ALGLIB's LU
// inverse and determinant, PredictionVariance) while runs are added, dropped and exchanged: ridged
// by 1e-6 while the design has fewer runs than terms, exact afterwards, over enough changes to
// pass several refactorisations.
TEST(DoptInformation, RankOneUpdatesAgreeWithTheCoreInverse) {
  const TMaskMatrix terms = Terms(Quadratic(2));
  const int p = 6;
  const TDataMatrix grid = Grid(2, {-1, -0.5, 0, 0.5, 1});
  auto rowOf = [&](const TDataVector &x) {
    TDataVector f;
    ModelRow(terms, x.data(), f);
    return f;
  };
  std::vector<double> cand;
  for (const auto &x : grid) {
    const TDataVector f = rowOf(x);
    cand.insert(cand.end(), f.begin(), f.end());
  }
  TDoptInformation info(p);
  info.SetCandidates(cand, static_cast<int>(grid.size()));
  ASSERT_TRUE(info.SetRows({}, 0));
  TDataMatrix design;
  auto check = [&](const char *what) {
    SCOPED_TRACE(what + std::string(", runs ") + std::to_string(design.size()));
    const bool singular = static_cast<int>(design.size()) < p;
    ASSERT_EQ(info.Regularised(), singular);
    Matrix x, m(p, p);
    if (!design.empty()) {
      const Matrix d = Matrix::FromDataMatrix(design);
      BuildModelMatrix(&d, terms, nullptr, x);
      InformationMatrix(x, m);
    }
    if (singular)
      for (int a = 0; a < p; ++a) m.At0(a, a) += TDoptInformation::Ridge;
    EXPECT_NEAR(info.LogDeterminant(), std::log(m.Determinant()), 1e-9 * std::max(1.0, std::fabs(info.LogDeterminant())));
    ASSERT_TRUE(m.Invert());
    for (int a = 0; a < p; ++a)
      for (int b = 0; b < p; ++b)
        EXPECT_NEAR(info.Inverse()[a * p + b], m.At0(a, b), 1e-8 * std::fabs(m.At0(a, a)));
    for (size_t j = 0; j < grid.size(); ++j) {
      const TDataVector point{0, grid[j][0], grid[j][1]};
      const double v = PredictionVariance(m, terms, point);
      EXPECT_NEAR(info.CandidateVariances()[j], v, 1e-8 * v) << j;
    }
  };
  std::mt19937_64 rng(5);
  auto pick = [&] { return grid[std::uniform_int_distribution<size_t>(0, grid.size() - 1)(rng)]; };
  for (int k = 0; k < 4; ++k) {
    design.push_back(pick());
    ASSERT_TRUE(info.Add(rowOf(design.back()).data()));
  }
  check("ridged");
  for (int k = 0; k < 8; ++k) {
    design.push_back(pick());
    ASSERT_TRUE(info.Add(rowOf(design.back()).data()));
  }
  check("exact");
  for (int k = 0; k < 150; ++k) {
    const size_t run = std::uniform_int_distribution<size_t>(0, design.size() - 1)(rng);
    const TDataVector x = pick();
    switch (k % 3) {
    case 0:
      design.push_back(x);
      ASSERT_TRUE(info.Add(rowOf(x).data()));
      break;
    case 1:
      if (design.size() > 9) {
        design.erase(design.begin() + static_cast<std::ptrdiff_t>(run));
        ASSERT_TRUE(info.Remove(static_cast<int>(run)));
      }
      break;
    default:
      design[run] = x;
      ASSERT_TRUE(info.Replace(static_cast<int>(run), rowOf(x).data()));
    }
  }
  check("after 150 changes");
  // Dropping to fewer runs than terms returns to the ridged matrix.
  while (design.size() > 3) {
    design.pop_back();
    ASSERT_TRUE(info.Remove(static_cast<int>(design.size())));
  }
  check("dropped");
}

TEST(Doptimal, ModelRowsAgreeWithTheCoreModelMatrix) {
  const TMaskMatrix terms = Terms({"b0", "b1", "b2", "b1,2", "b1,1", "b2,2,2"});
  const double x[] = {0.5, -2};
  TDataVector row;
  ModelRow(terms, x, row);
  Matrix f;
  TDataVector point{0, 0.5, -2};
  BuildModelMatrix(nullptr, terms, &point, f);
  ASSERT_EQ(static_cast<int>(row.size()), f.NrOfColumns());
  for (int c = 0; c < f.NrOfColumns(); ++c) EXPECT_DOUBLE_EQ(row[c], f.At0(0, c));
}

// The candidates span [-1, 1] in both variables, so their coded values are the values given.
TEST(Doptimal, FirstRecursiveStepOnAnEmptyDesignMaximisesTheSquaredTerms) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2", "b1,2"}, TDoptSearch::Candidates, TDoptCriterion::Recursive);
  p.Candidates = {{0, 0}, {1, 0}, {1, 1}, {0.5, 0.5}, {-1, -0.5}};
  TDoptDesigner d(p);
  TDoptStepRecord rec;
  std::string message;
  ASSERT_TRUE(d.Grow(rec, message)) << message;
  EXPECT_EQ(rec.Point, (TDataVector{1, 1}));
  EXPECT_DOUBLE_EQ(rec.Variance, 4e6);
  EXPECT_EQ(rec.Determinant, 0);
  EXPECT_EQ(rec.LogLine(TDoptCriterion::Recursive).rfind("0:  Дисперсия = ", 0), 0u);
}

// Growth and exchange on the engine's searches and on a scan, both criteria: the determinant after
// each growth step and after each exchange cycle is never below the one before. One variable is
// continuous for the engine's searches, which evaluate 300 points a step; the model has 4 terms,
// grown to 6 runs and exchanged 3 times.
TEST(Doptimal, GrowthAndExchangeNeverLowerTheDeterminant) {
  const TStringsVector model = {"b0", "b1", "b2", "b1,1"};
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const auto search : {TDoptSearch::Random, TDoptSearch::Genetic, TDoptSearch::Scan}) {
      SCOPED_TRACE(static_cast<int>(criterion) * 10 + static_cast<int>(search));
      TDoptProblem p = Problem(2, model, search, criterion);
      p.SearchBudget = 300;
      if (search == TDoptSearch::Scan) p.Levels.assign(2, {-1, -0.5, 0, 0.5, 1});
      else p.Levels[1] = {-1, 0, 1};
      TDoptDesigner d(p);
      std::string message;
      double before = 0;
      for (int k = 0; k < 6; ++k) {
        TDoptStepRecord rec;
        ASSERT_TRUE(d.Grow(rec, message)) << message;
        const double now = d.Determinant();
        EXPECT_GE(now, before * (1 - 1e-9) - 1e-12);
        before = now;
      }
      EXPECT_GT(before, 0.0);
      for (int cycle = 0; cycle < 3; ++cycle) {
        TDoptStepRecord rec;
        ASSERT_TRUE(d.Grow(rec, message));
        ASSERT_TRUE(d.Drop(1, message));
        ASSERT_EQ(d.Design.size(), 6u);
        const double now = d.Determinant();
        EXPECT_GE(now, before * (1 - 1e-9));
        before = now;
      }
    }
  }
}

// Both criteria choose the same runs: det(M + ff') = det M (1 + f'M^-1 f), and while the design has
// fewer runs than terms both work on M + 1e-6 I, so the direct criterion does not pick runs by the
// rounding noise of determinants that are 0.
TEST(Doptimal, DirectAndRecursiveCriteriaGrowTheSameDesign) {
  TDataMatrix designs[2];
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    TDoptProblem p = Problem(3, Quadratic(3), TDoptSearch::Scan, criterion);
    p.Levels.assign(3, {-1, -0.5, 0, 0.5, 1});
    TDoptDesigner d(p);
    TDoptRunOptions o;
    o.NRuns = 15;
    ASSERT_FALSE(RunDoptimal(d, o).Failed);
    designs[static_cast<int>(criterion)] = d.Design;
  }
  EXPECT_EQ(designs[0], designs[1]);
}

// The quadratic model in 3 factors over the 5^3 grid with 15 runs: both criteria with the exchange
// (at most 20 cycles, the window's default) reach 97 % of the best determinant that 300 exchanges
// from random starts found (doptimal_best.py); and where the exchange ended on its own, no single
// swap of a run for a grid point raises the determinant.
TEST(Doptimal, ExchangeReachesTheBestKnownDesignOfAFiveLevelGrid) {
  std::ifstream in(oxtest::DataPath("doptimal_best.csv"));
  ASSERT_TRUE(in.good());
  double best = 0;
  for (std::string line; std::getline(in, line);) {
    const auto f = oxtest::Fields(line, ',');
    if (f[0] == "det") best = std::stod(f[1]);
  }
  ASSERT_NEAR(best, 2.4192e8, 1e3);
  const TMaskMatrix terms = Terms(Quadratic(3));
  const TDataMatrix grid = Grid(3, {-1, -0.5, 0, 0.5, 1});
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    SCOPED_TRACE(static_cast<int>(criterion));
    TDoptProblem p = Problem(3, Quadratic(3), TDoptSearch::Scan, criterion);
    p.Levels.assign(3, {-1, -0.5, 0, 0.5, 1});
    TDoptDesigner d(p);
    const TDoptRunOptions o = WithExchange(15, 20);
    const TDoptRunResult r = RunDoptimal(d, o);
    ASSERT_FALSE(r.Failed) << r.Message;
    ASSERT_EQ(d.Design.size(), 15u);
    const double det = DetOf(d.Design, terms);
    EXPECT_GE(det, 0.97 * best);
    EXPECT_NEAR(r.FinalDeterminant, det, 1e-9 * det);
    if (r.Message == DoptEqualDeterminantsMessage) {
      for (size_t i = 0; i < d.Design.size(); ++i)
        for (const auto &x : grid) {
          TDataMatrix swapped = d.Design;
          swapped[i] = x;
          EXPECT_LE(DetOf(swapped, terms), det * (1 + 1e-9));
        }
    }
  }
}

// The best determinant over every multiset of `runs` candidates.
double BruteForceBest(const TDataMatrix &candidates, int runs, const TMaskMatrix &terms) {
  double best = 0;
  TDataMatrix design;
  std::function<void(size_t)> choose = [&](size_t from) {
    if (static_cast<int>(design.size()) == runs) {
      best = std::max(best, DetOf(design, terms));
      return;
    }
    for (size_t i = from; i < candidates.size(); ++i) {
      design.push_back(candidates[i]);
      choose(i);
      design.pop_back();
    }
  };
  choose(0);
  return best;
}

TEST(Doptimal, ExchangeReachesTheBruteForceOptimumOnSmallCandidateSets) {
  struct Case {
    int n;
    TStringsVector terms;
    TDataMatrix candidates;
    int runs;
  };
  TDataMatrix grid3;
  for (double b : {-1.0, 0.0, 1.0})
    for (double a : {-1.0, 0.0, 1.0}) grid3.push_back({a, b});
  const std::vector<Case> cases = {
      {1, {"b0", "b1", "b1,1"}, {{-1}, {-0.5}, {0}, {0.5}, {1}}, 3},
      {1, {"b0", "b1", "b1,1"}, {{-1}, {-0.5}, {0}, {0.5}, {1}}, 5},
      {2, {"b0", "b1", "b2", "b1,2"}, grid3, 4},
      {2, {"b0", "b1", "b2", "b1,2"}, grid3, 6},
      {2, {"b0", "b1", "b2", "b1,1", "b2,2"}, grid3, 6},
      {2, {"b0", "b1", "b2"}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.2}, {0.3, 0.9}, {0.9, 0.4}, {0.2, 0.6},
                               {0.7, 0.7}, {0.1, 0.3}, {0.6, 0.1}, {0.4, 0.5}}, 5},
  };
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const auto &c : cases) {
      TDoptProblem p = Problem(c.n, c.terms, TDoptSearch::Candidates, criterion);
      p.Candidates = c.candidates;
      TDoptDesigner d(p);
      const TDoptRunOptions o = WithExchange(c.runs, 50);
      const TDoptRunResult r = RunDoptimal(d, o);
      ASSERT_FALSE(r.Failed) << r.Message;
      ASSERT_EQ(static_cast<int>(d.Design.size()), c.runs);
      const double best = BruteForceBest(c.candidates, c.runs, p.Terms);
      EXPECT_NEAR(DetOf(d.Design, p.Terms), best, 1e-9 * best) << c.terms.size() << " terms, " << c.runs << " runs";
    }
  }
}

// Natural bounds of three variables: a design built in them, coded back to [-1, 1] by them, is the
// design built in [-1, 1].
struct UnitsCase {
  const char *name;
  TDataVector lower, upper;
};
const UnitsCase kUnits[] = {
    {"[-1, 1]", {-1, -1, -1}, {1, 1, 1}},
    {"[0, 0.02]", {0, 0, 0}, {0.02, 0.02, 0.02}},
    {"[1000, 1000.02]", {1000, 1000, 1000}, {1000.02, 1000.02, 1000.02}},
    {"[-1e-6, 1e-6]", {-1e-6, -1e-6, -1e-6}, {1e-6, 1e-6, 1e-6}},
    {"[0, 1e6]", {0, 0, 0}, {1e6, 1e6, 1e6}},
    {"one range per variable", {0, 1000, -1e-6}, {0.02, 1000.02, 1e-6}},
};

// The design coded to [-1, 1] by the bounds, in extended precision.
TDataMatrix CodedBy(const TDataMatrix &design, const TDataVector &lower, const TDataVector &upper) {
  TDataMatrix coded = design;
  for (auto &run : coded)
    for (size_t i = 0; i < run.size(); ++i)
      run[i] = static_cast<double>((2.0L * run[i] - lower[i] - static_cast<long double>(upper[i])) /
                                   (static_cast<long double>(upper[i]) - lower[i]));
  return coded;
}

int DistinctRuns(TDataMatrix design) {
  std::sort(design.begin(), design.end());
  return static_cast<int>(std::unique(design.begin(), design.end()) - design.begin());
}

// The full quadratic model in 3 variables, 15 runs, exchange on, for every row of bounds, both
// criteria, the scan of three levels per variable (the bounds and their middle, spaced as the
// level table spaces them) and the candidate search over the same 27 points: the coded design's
// determinant is the [-1, 1] run's, which is 241920000 (exact arithmetic on that design:
// data/doptimal_units.py; the design window shows it as 241919999.99999955); the runs are as
// many distinct points as in [-1, 1] (at least the 10 the model needs), each made of the levels
// as given; the build reports the coded determinant and ends as the [-1, 1] build does.
TEST(Doptimal, DesignsDoNotDependOnTheUnits) {
  const TStringsVector model = Quadratic(3);
  const TMaskMatrix terms = Terms(model);
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const auto search : {TDoptSearch::Scan, TDoptSearch::Candidates}) {
      double reference = 0;
      int referenceDistinct = 0, referenceCycles = 0;
      std::string referenceMessage;
      for (const UnitsCase &u : kUnits) {
        SCOPED_TRACE(std::string(u.name) + (criterion == TDoptCriterion::Direct ? ", direct" : ", recursive") +
                     (search == TDoptSearch::Scan ? ", scan" : ", candidates"));
        TDataMatrix levels(3);
        for (int i = 0; i < 3; ++i) {
          const double step = std::fabs(u.lower[i] - u.upper[i]) / 2;
          levels[i] = {u.lower[i], u.lower[i] + step, u.lower[i] + 2 * step};
        }
        TDoptProblem p = Problem(3, model, search, criterion);
        p.Lower = u.lower;
        p.Upper = u.upper;
        if (search == TDoptSearch::Scan) {
          p.Levels = levels;
        } else {
          int64_t count = 0;
          p.Candidates = LevelCombinations(levels, 1000, count);
        }
        TDoptDesigner d(p);
        const TDoptRunResult r = RunDoptimal(d, WithExchange(15, 20));
        ASSERT_FALSE(r.Failed) << r.Message;
        ASSERT_EQ(d.Design.size(), 15u);
        for (const auto &run : d.Design)
          for (int i = 0; i < 3; ++i)
            EXPECT_NE(std::find(levels[i].begin(), levels[i].end(), run[i]), levels[i].end()) << run[i];
        const double det = DetOf(CodedBy(d.Design, u.lower, u.upper), terms);
        const int distinct = DistinctRuns(d.Design);
        EXPECT_GE(distinct, 10);
        EXPECT_NEAR(r.FinalDeterminant, det, 1e-9 * det);
        if (&u == &kUnits[0]) {
          EXPECT_NEAR(det, 241920000.0, 1e-9 * 241920000.0);
          reference = det;
          referenceDistinct = distinct;
          referenceCycles = r.Cycles;
          referenceMessage = r.Message;
        } else {
          EXPECT_NEAR(det, reference, 1e-9 * reference);
          EXPECT_EQ(distinct, referenceDistinct);
          EXPECT_EQ(r.Cycles, referenceCycles);
          EXPECT_EQ(r.Message, referenceMessage);
        }
      }
    }
  }
}

// The searches of the optimisation engine over continuous variables (300 evaluations a step, the
// same seed): for every row of bounds and both criteria the design grown to 12 runs and exchanged
// 3 times is, coded by the bounds, the [-1, 1] design, and every run lies within the bounds.
TEST(Doptimal, EngineSearchesDoNotDependOnTheUnits) {
  const TStringsVector model = Quadratic(3);
  const TMaskMatrix terms = Terms(model);
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const auto search : {TDoptSearch::Random, TDoptSearch::Genetic}) {
      TDataMatrix reference;
      for (const UnitsCase &u : kUnits) {
        SCOPED_TRACE(std::string(u.name) + (criterion == TDoptCriterion::Direct ? ", direct" : ", recursive") +
                     (search == TDoptSearch::Random ? ", random" : ", genetic"));
        TDoptProblem p = Problem(3, model, search, criterion);
        p.Lower = u.lower;
        p.Upper = u.upper;
        p.SearchBudget = 300;
        TDoptDesigner d(p);
        const TDoptRunResult r = RunDoptimal(d, WithExchange(12, 3));
        ASSERT_FALSE(r.Failed) << r.Message;
        ASSERT_EQ(d.Design.size(), 12u);
        for (const auto &run : d.Design)
          for (int i = 0; i < 3; ++i) {
            EXPECT_GE(run[i], u.lower[i]);
            EXPECT_LE(run[i], u.upper[i]);
          }
        const TDataMatrix coded = CodedBy(d.Design, u.lower, u.upper);
        const double det = DetOf(coded, terms);
        EXPECT_NEAR(r.FinalDeterminant, det, 1e-9 * det);
        if (&u == &kUnits[0]) {
          reference = coded;
          EXPECT_GT(det, 0.0);
        } else {
          ASSERT_EQ(coded.size(), reference.size());
          for (size_t k = 0; k < coded.size(); ++k)
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(coded[k][i], reference[k][i], 1e-9) << "run " << k + 1;
        }
      }
    }
  }
}

// A mixture of two components (proportions summing to 1) with a process variable, the design
// window's quadratic mixture model b1, b2, b1,2, b1,3, b2,3, b3,3 (no b0, so the components and the
// process variable are scaled without a shift, which would change the model: coded to [-1, 1] the
// two components would be z2 = -z1), candidate search over 5 mixtures x 3 process levels, 8 runs,
// both criteria: for the process variable in [0, 1], [0, 0.02], [0, 1e-6] and [0, 1e6] the design
// is the same, scaled, as the mixture columns are, and its determinant in coded units is
// positive and the same.
TEST(Doptimal, MixtureDesignsDoNotDependOnTheUnitsOfTheProcessVariable) {
  TStringsVector model;
  ListModelTermNames(3, {0, 1}, model);
  model.resize(6);
  ASSERT_EQ(model, (TStringsVector{"b1", "b2", "b1,2", "b1,3", "b2,3", "b3,3"}));
  const double scales[] = {1, 0.02, 1e-6, 1e6};
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    TDataMatrix reference;
    double referenceDet = 0;
    for (const double scale : scales) {
      SCOPED_TRACE(std::to_string(scale) + (criterion == TDoptCriterion::Direct ? ", direct" : ", recursive"));
      TDoptProblem p = Problem(3, model, TDoptSearch::Candidates, criterion);
      p.Lower = {0, 0, 0};
      p.Upper = {1, 1, scale};
      for (const double x1 : {0.0, 0.25, 0.5, 0.75, 1.0})
        for (const double x3 : {0.0, scale / 2, scale}) p.Candidates.push_back({x1, 1 - x1, x3});
      TDoptDesigner d(p);
      const TDoptRunResult r = RunDoptimal(d, WithExchange(8, 20));
      ASSERT_FALSE(r.Failed) << r.Message;
      ASSERT_EQ(d.Design.size(), 8u);
      TDataMatrix scaled = d.Design;
      for (auto &run : scaled) run[2] /= scale;
      const double det = DetOf(scaled, Terms(model));
      EXPECT_GT(det, 0.0);
      EXPECT_NEAR(r.FinalDeterminant, det, 1e-9 * det);
      if (scale == 1) {
        reference = scaled;
        referenceDet = det;
      } else {
        EXPECT_EQ(scaled, reference);
        EXPECT_NEAR(det, referenceDet, 1e-9 * referenceDet);
      }
    }
  }
}

// det(X'X) in exact arithmetic for a design whose model rows are multiples of 1/16 (components in
// quarters, a process variable coded to -1, 0, 1): Bareiss's fraction-free elimination on the
// integer matrix 256 X'X, then divided by 256^p.
double ExactDet(const TDataMatrix &design, const TMaskMatrix &terms) {
  const size_t p = terms.size() - 1;
  std::vector<std::vector<__int128>> a(p, std::vector<__int128>(p, 0));
  TDataVector row;
  for (const auto &run : design) {
    ModelRow(terms, run.data(), row);
    std::vector<__int128> f(p);
    for (size_t j = 0; j < p; ++j) {
      const double scaled = row[j] * 16;
      EXPECT_EQ(scaled, std::round(scaled)) << "a model row off the grid of 1/16";
      f[j] = static_cast<__int128>(std::llround(scaled));
    }
    for (size_t i = 0; i < p; ++i)
      for (size_t j = 0; j < p; ++j) a[i][j] += f[i] * f[j];
  }
  __int128 previous = 1;
  int sign = 1;
  for (size_t k = 0; k + 1 < p; ++k) {
    if (a[k][k] == 0) {
      size_t r = k + 1;
      while (r < p && a[r][k] == 0) ++r;
      if (r == p) return 0;
      std::swap(a[k], a[r]);
      sign = -sign;
    }
    for (size_t i = k + 1; i < p; ++i)
      for (size_t j = k + 1; j < p; ++j) a[i][j] = (a[i][j] * a[k][k] - a[i][k] * a[k][j]) / previous;
    previous = a[k][k];
  }
  return sign * static_cast<double>(a[p - 1][p - 1]) / std::pow(256.0, static_cast<double>(p));
}

// The design window's mixture model with a process variable z (components x1 and x2 marked as
// mixture variables, x1 + x2 = 1 on every candidate): b1, b2, b1,2, b1,3, b2,3, b3,3, alone and
// with b1,3,3. Since z = x1 z + x2 z and 1 = x1 + x2, a shift of z keeps the model, and z is coded
// to [-1, 1] like any other variable: for z over [0, 1], [-1, 1], [7, 7.2], [20, 21], [150, 180],
// [1000, 1001] and [1e6, 1e6 + 1] (candidates 5 blends x 3 levels, 8 runs, both criteria) every
// design uses the three levels of z, its determinant in coded units ("Детерминанта") equals that
// of the [0, 1] design computed exactly, and the prediction variance of the plot's model at three
// blends and levels equals the [0, 1] design's (relative 1e-9).
TEST(Doptimal, MixtureProcessDesignsDoNotDependOnTheShiftOfTheProcessVariable) {
  const std::pair<double, double> ranges[] = {{0, 1},      {-1, 1},       {7, 7.2},        {20, 21},
                                              {150, 180},  {1000, 1001},  {1e6, 1e6 + 1}};
  const TStringsVector quadratic = {"b1", "b2", "b1,2", "b1,3", "b2,3", "b3,3"};
  TStringsVector cubic = quadratic;
  cubic.push_back("b1,3,3");
  // Points of the plot: (x1, share of z's range).
  const std::pair<double, double> points[] = {{0.3, 0.1}, {0.5, 0.5}, {0.9, 0.75}};
  TOptEngine engine;
  for (const TStringsVector *model : {&quadratic, static_cast<const TStringsVector *>(&cubic)}) {
    const TMaskMatrix terms = Terms(*model);
    for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
      double referenceDet = 0;
      std::vector<double> referenceVariance;
      for (const auto &[lo, hi] : ranges) {
        SCOPED_TRACE(std::to_string(model->size()) + " terms, z in " + std::to_string(lo) + ".." + std::to_string(hi) +
                     (criterion == TDoptCriterion::Direct ? ", direct" : ", recursive"));
        TDoptProblem p = Problem(3, *model, TDoptSearch::Candidates, criterion);
        p.Lower = {0, 0, lo};
        p.Upper = {1, 1, hi};
        p.Mixture = {1, 2};
        const double mid = lo + (hi - lo) / 2;
        for (const double x1 : {0.0, 0.25, 0.5, 0.75, 1.0})
          for (const double z : {lo, mid, hi}) p.Candidates.push_back({x1, 1 - x1, z});
        TDoptDesigner d(p);
        const TDoptRunResult r = RunDoptimal(d, WithExchange(8, 20));
        ASSERT_FALSE(r.Failed) << r.Message;
        ASSERT_EQ(d.Design.size(), 8u);
        std::vector<double> levels;
        TDataMatrix coded = d.Design;
        for (auto &run : coded) {
          levels.push_back(run[2]);
          run[2] = run[2] == lo ? -1 : run[2] == hi ? 1 : 0;
        }
        std::sort(levels.begin(), levels.end());
        EXPECT_EQ(std::unique(levels.begin(), levels.end()) - levels.begin(), 3);
        const double det = ExactDet(coded, terms);
        EXPECT_GT(det, 0.0);
        EXPECT_NEAR(r.FinalDeterminant, det, 1e-9 * det);
        if (referenceDet == 0) referenceDet = det;
        EXPECT_EQ(det, referenceDet);

        Tinput_structure m;
        std::string message;
        ASSERT_TRUE(PredictionVarianceModel(d.Design, terms, 3, {}, {0, 0, 0, lo}, {0, 1, 1, hi}, m, message, p.Mixture))
            << message;
        std::vector<double> variance;
        for (const auto &[x1, share] : points)
          variance.push_back(engine.EvaluateModel(m, {}, {0, x1, 1 - x1, lo + share * (hi - lo)}));
        if (referenceVariance.empty()) referenceVariance = variance;
        for (size_t i = 0; i < variance.size(); ++i) {
          EXPECT_GT(variance[i], 0.0);
          EXPECT_NEAR(variance[i], referenceVariance[i], 1e-9 * referenceVariance[i]) << "point " << i;
        }
      }
    }
  }
}

// The rank-one updates of the information matrix give the designs that a fresh factorisation at
// every change gives (growth, drops and swaps alike), on a scan of the 3^4 grid for the quadratic
// model in 4 factors and on candidate points after a protected initial design.
TEST(Doptimal, RankOneUpdatesGiveTheDesignsOfFreshFactorisations) {
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const bool candidates : {false, true}) {
      SCOPED_TRACE(static_cast<int>(criterion) * 10 + candidates);
      TDataMatrix designs[2];
      double dets[2] = {0, 0};
      for (const int refresh : {1, 64}) {
        TDoptProblem p = Problem(candidates ? 2 : 4, Quadratic(candidates ? 2 : 4),
                                 candidates ? TDoptSearch::Candidates : TDoptSearch::Scan, criterion);
        if (candidates) p.Candidates = Grid(2, {-1, -0.6, -0.2, 0.3, 0.7, 1});
        else p.Levels.assign(4, {-1, 0, 1});
        p.RefreshEvery = refresh;
        TDoptDesigner d(p);
        if (candidates) d.AddRows({{0, 0}, {0.3, 0.3}}, true);
        const TDoptRunOptions o = WithExchange(candidates ? 9 : 20, 20);
        ASSERT_FALSE(RunDoptimal(d, o).Failed);
        designs[refresh == 1 ? 0 : 1] = d.Design;
        dets[refresh == 1 ? 0 : 1] = d.Determinant();
      }
      EXPECT_EQ(designs[0], designs[1]);
      EXPECT_NEAR(dets[1], dets[0], 1e-9 * dets[0]);
    }
  }
}

// The status fields show the final design: its determinant, its largest prediction variance over
// the candidate points (against the core's inverse and PredictionVariance) and its runs.
TEST(Doptimal, TheBuildReportsTheFinalDesign) {
  const TDataMatrix grid = Grid(2, {-1, 0, 1});
  TDoptProblem p = Problem(2, Quadratic(2), TDoptSearch::Candidates, TDoptCriterion::Direct);
  p.Candidates = grid;
  TDoptDesigner d(p);
  const TDoptRunResult r = RunDoptimal(d, WithExchange(8, 20));
  ASSERT_FALSE(r.Failed) << r.Message;
  EXPECT_EQ(r.FinalRuns, 8);
  const Matrix design = Matrix::FromDataMatrix(d.Design);
  Matrix x, m;
  BuildModelMatrix(&design, p.Terms, nullptr, x);
  InformationMatrix(x, m);
  EXPECT_NEAR(r.FinalDeterminant, m.Determinant(), 1e-9 * m.Determinant());
  ASSERT_TRUE(m.Invert());
  double largest = 0;
  for (const auto &g : grid) largest = std::max(largest, PredictionVariance(m, p.Terms, {0, g[0], g[1]}));
  EXPECT_NEAR(r.FinalVariance, largest, 1e-9 * largest);
}

TEST(Doptimal, InitialRunsSurviveEveryExchangeCycle) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2", "b1,2"}, TDoptSearch::Random, TDoptCriterion::Recursive);
  p.SearchBudget = 300;
  TDoptDesigner d(p);
  const TDataMatrix initial = {{0, 0}, {0.1, 0.1}, {0, 0.05}, {0.02, 0}}; // poor runs the exchange would drop first
  d.AddRows(initial, true);
  const TDoptRunOptions o = WithExchange(8, 3);
  const TDoptRunResult r = RunDoptimal(d, o);
  ASSERT_FALSE(r.Failed) << r.Message;
  EXPECT_EQ(r.Cycles, 3);
  EXPECT_EQ(r.Message, DoptMaxExchangesMessage);
  for (const auto &row : initial) {
    const auto it = std::find(d.Design.begin(), d.Design.end(), row);
    ASSERT_NE(it, d.Design.end());
    EXPECT_TRUE(d.Protected[static_cast<size_t>(it - d.Design.begin())]);
  }
  EXPECT_EQ(std::count(d.Protected.begin(), d.Protected.end(), 1), 4);
}

TEST(Doptimal, AFailedStepEndsTheBuildWithOneMessage) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2"}, TDoptSearch::Candidates, TDoptCriterion::Recursive);
  p.Candidates = {{1, 1}, {1, 1}, {1, 1}};
  TDoptDesigner d(p);
  int steps = 0;
  TDoptRunOptions o;
  o.NRuns = 10;
  o.StepDone = [&](const TDoptStepRecord &) { ++steps; };
  // The same point over and over: the information matrix stays singular but the ridge keeps the
  // inverse, so growth goes on; a stop request ends it.
  int polls = 0;
  d.StopRequested = [&] { return ++polls > 3; };
  const TDoptRunResult r = RunDoptimal(d, o);
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(steps, 3);

  TDoptProblem none = Problem(2, {}, TDoptSearch::Random, TDoptCriterion::Recursive);
  none.Terms.clear();
  TDoptDesigner e(none);
  const TDoptRunResult failed = RunDoptimal(e, o);
  EXPECT_TRUE(failed.Failed);
  EXPECT_EQ(failed.Message, "Липсващ или неправилно избран модел.");
  EXPECT_TRUE(e.Design.empty());
}

// The random and the genetic search run in the optimisation engine (1000 evaluations a step here,
// DoptSearchBudget in the window): the first recursive step on
// an empty design finds a corner of the square (largest sum of squared terms, 4e6 under the
// starting inverse 1e6 I), a discrete variable keeps to its levels, and both criteria stay within
// the bounds.
TEST(Doptimal, EngineSearchesFindTheCornerAndKeepTheLevels) {
  for (const auto search : {TDoptSearch::Random, TDoptSearch::Genetic}) {
    for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
      SCOPED_TRACE(static_cast<int>(search) * 10 + static_cast<int>(criterion));
      TDoptProblem p = Problem(2, {"b0", "b1", "b2", "b1,2"}, search, criterion);
      p.Levels[1] = {-1, 0, 0.5};
      p.SearchBudget = 1000;
      TDoptDesigner d(p);
      int pumps = 0;
      d.ProcessMessages = [&] { ++pumps; };
      TDoptStepRecord rec;
      std::string message;
      ASSERT_TRUE(d.Grow(rec, message)) << message;
      EXPECT_GT(pumps, 1);
      EXPECT_GE(d.Evaluations, search == TDoptSearch::Genetic ? 800 : 1000);
      if (criterion == TDoptCriterion::Recursive) {
        EXPECT_GT(rec.Variance, 0.97 * 4e6);
        EXPECT_NEAR(std::fabs(rec.Point[0]), 1, 0.02);
        EXPECT_EQ(rec.Point[1], -1);
      }
      for (int k = 0; k < 5; ++k) ASSERT_TRUE(d.Grow(rec, message)) << message;
      for (const auto &run : d.Design) {
        EXPECT_LE(std::fabs(run[0]), 1.0);
        EXPECT_NE(std::find(p.Levels[1].begin(), p.Levels[1].end(), run[1]), p.Levels[1].end()) << run[1];
      }
      EXPECT_GT(d.Determinant(), 0.0);
    }
  }
}

// A stop request ends the engine's search early; the step still adds the best point found.
TEST(Doptimal, StoppedEngineSearchKeepsItsBestPoint) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2"}, TDoptSearch::Genetic, TDoptCriterion::Recursive);
  TDoptDesigner d(p);
  d.StopRequested = [&] { return d.Evaluations > 0; };
  TDoptStepRecord rec;
  std::string message;
  ASSERT_TRUE(d.Grow(rec, message)) << message;
  EXPECT_LT(d.Evaluations, DoptSearchBudget);
  EXPECT_EQ(d.Design.size(), 1u);
}

// The design (rows "D") and the points with their variances (the other rows) of
// prediction_variance.csv; false when the file cannot be read.
bool ReadPredictionVarianceFixture(TDataMatrix &design, TDataMatrix &points) {
  std::ifstream in(oxtest::DataPath("prediction_variance.csv"));
  if (!in.good()) return false;
  for (std::string line; std::getline(in, line);) {
    const auto f = oxtest::Fields(line);
    TDataVector v;
    for (size_t k = 1; k < f.size(); ++k) v.push_back(std::stod(f[k]));
    (f[0] == "D" ? design : points).push_back(v);
  }
  return true;
}

// The prediction variance of the plotted model against numpy (prediction_variance.py): the
// model's inverse information matrix evaluated by the optimisation engine's "DoptRecursive" kind.
TEST(VariancePlotModel, PredictionVarianceAgreesWithNumpy) {
  TDataMatrix design, points;
  ASSERT_TRUE(ReadPredictionVarianceFixture(design, points));
  ASSERT_EQ(design.size(), 15u);
  ASSERT_EQ(points.size(), 6u);
  // A fourth column beyond the model's three variables is carried but not used.
  for (auto &row : design) row.push_back(42);
  const TMaskMatrix terms = Terms({"b0", "b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,1", "b2,2", "b3,3"});
  Tinput_structure m;
  std::string message;
  ASSERT_TRUE(PredictionVarianceModel(design, terms, 3, {"", "a", "b", "c"}, {0, -1, -1, -1}, {0, 1, 1, 1}, m, message))
      << message;
  EXPECT_EQ(m.ModelType, "DoptRecursive");
  EXPECT_EQ(m.ModelName, "Дисперсия на предсказанието");
  EXPECT_EQ(m.VarNames, (TStringsVector{"", "a", "b", "c"}));
  EXPECT_TRUE(IsMissing(m.Mixture));
  TOptEngine engine;
  for (const auto &p : points) {
    const double v = engine.EvaluateModel(m, {}, {0, p[0], p[1], p[2]});
    EXPECT_NEAR(v, p[3], 1e-12 * p[3]) << p[0] << " " << p[1] << " " << p[2];
  }
  // A design with too few distinct runs for the terms is refused only when even the ridge fails;
  // an empty term list is no model.
  EXPECT_FALSE(PredictionVarianceModel(design, {}, 3, {}, {}, {}, m, message));
  EXPECT_EQ(message, "Изродена матрица ... ");
}

// The same design and points in the units of every row of bounds (decoded from [-1, 1]), with
// those bounds or with the default bounds -1 and 1 whatever the units: the variance the engine
// evaluates at a point is numpy's for the coded design (relative 1e-9), and the design keeps its
// units as the model's data.
TEST(VariancePlotModel, PredictionVarianceDoesNotDependOnTheUnits) {
  TDataMatrix design, points;
  ASSERT_TRUE(ReadPredictionVarianceFixture(design, points));
  ASSERT_EQ(points.size(), 6u);
  const TMaskMatrix terms = Terms(Quadratic(3));
  auto decode = [](double z, double lo, double hi) { return lo + (z + 1) / 2 * (hi - lo); };
  TOptEngine engine;
  for (const UnitsCase &u : kUnits) {
    for (const bool defaultBounds : {false, true}) {
      SCOPED_TRACE(std::string(u.name) + (defaultBounds ? ", bounds -1 and 1" : ""));
      TDataMatrix natural = design;
      for (auto &run : natural)
        for (int i = 0; i < 3; ++i) run[i] = decode(run[i], u.lower[i], u.upper[i]);
      TDataVector lower = {0}, upper = {0};
      for (int i = 0; i < 3; ++i) {
        lower.push_back(defaultBounds ? -1.0 : u.lower[i]);
        upper.push_back(defaultBounds ? 1.0 : u.upper[i]);
      }
      Tinput_structure m;
      std::string message;
      ASSERT_TRUE(PredictionVarianceModel(natural, terms, 3, {}, lower, upper, m, message)) << message;
      EXPECT_EQ(*m.DataIn, natural);
      for (const auto &p : points) {
        const TDataVector x = {0, decode(p[0], u.lower[0], u.upper[0]), decode(p[1], u.lower[1], u.upper[1]),
                               decode(p[2], u.lower[2], u.upper[2])};
        EXPECT_NEAR(engine.EvaluateModel(m, {}, x), p[3], 1e-9 * p[3]) << p[0] << " " << p[1] << " " << p[2];
      }
    }
  }
}

// The plotted range: a share of the span on each side, for bounds of every sign and a zero span,
// the nominal value in the middle; bounds that do not hold the design are widened to it first.
TEST(VariancePlotModel, RangesArePaddedForEverySign) {
  struct Case {
    double lo, hi, padLo, padHi;
  } cases[] = {{-1, 1, -1.1, 1.1}, {0, 10, -0.5, 10.5}, {-3, -1, -3.1, -0.9},
               {0, 0, -0.05, 0.05}, {5, 5, 4.75, 5.25}, {-2, -2, -2.1, -1.9}};
  for (const Case &c : cases) {
    double lo = c.lo, hi = c.hi;
    PadPlotRange(lo, hi);
    EXPECT_NEAR(lo, c.padLo, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_NEAR(hi, c.padHi, 1e-12) << c.lo << ".." << c.hi;
    EXPECT_LT(lo, std::min(c.lo, c.hi));
    EXPECT_GT(hi, std::max(c.lo, c.hi));
  }
  Tinput_structure m;
  std::string message;
  const TDataMatrix design = {{-1, 0}, {1, 0}, {0, -1}, {0, 4}, {0.5, 0.5}};
  ASSERT_TRUE(PredictionVarianceModel(design, Terms({"b0", "b1", "b2"}), 2, {}, {0, -1, -3}, {0, 1, -1}, m, message));
  EXPECT_FALSE(ModelRangesOverlapData(m));
  ClampModelRangesToData(m);
  EXPECT_TRUE(ModelRangesOverlapData(m));
  EXPECT_EQ(m.LVars, (TDataVector{0, -1, -3}));
  EXPECT_EQ(m.UVars, (TDataVector{0, 1, 4}));
  PadModelRanges(m);
  EXPECT_NEAR(m.LVars[2], -3.35, 1e-12);
  EXPECT_NEAR(m.UVars[2], 4.35, 1e-12);
  EXPECT_NEAR(m.Vars[2], 0.5, 1e-12);
  EXPECT_NEAR(m.Vars[1], 0, 1e-12);
}

// The history chart shows the last eleven values: with 15 steps those of steps 5 to 15.
TEST(Doptimal, HistoryChartShowsTheLastValues) {
  TDataVector v;
  for (int i = 1; i <= 15; ++i) v.push_back(i * 10.0);
  const THistoryWindow w = ValueHistoryWindow(v, 15 - 10, 15, false);
  EXPECT_EQ(w.First, 4);
  EXPECT_EQ(w.Last, 14);
  EXPECT_EQ(w.XLow, 4);
  EXPECT_EQ(w.XHigh, 15);
  EXPECT_DOUBLE_EQ(w.YLow, 50 - 0.15 * 150);
  EXPECT_DOUBLE_EQ(w.YHigh, 1.15 * 150);
  const THistoryWindow lg = ValueHistoryWindow(v, 5, 15, true);
  EXPECT_TRUE(lg.Logarithmic);
  EXPECT_DOUBLE_EQ(lg.YLow, 50 / 1.15);
  v[6] = 0; // a zero cannot stand on a logarithmic axis
  EXPECT_FALSE(ValueHistoryWindow(v, 5, 15, true).Logarithmic);
  EXPECT_GT(ValueHistoryWindow({}, 0, 0, true).First, ValueHistoryWindow({}, 0, 0, true).Last);
}

} // namespace
