// D-optimal designs: the set-up rules, model rows against the core's model matrix, growth and
// exchange never lowering the determinant, the brute-force optimum on small candidate sets, and
// the initial runs surviving the exchange.
#include "DOptimal.h"

#include "DesignCriteria.h"
#include "modelterms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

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

double DetOf(const TDataMatrix &design, const TMaskMatrix &terms) {
  TDoptProblem p;
  p.NVars = static_cast<int>(design.empty() ? 0 : design[0].size());
  p.Terms = terms;
  TDoptDesigner d(p);
  d.AddRows(design, false);
  return d.Determinant();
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

TEST(Doptimal, FirstRecursiveStepOnAnEmptyDesignMaximisesTheSquaredTerms) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2", "b1,2"}, TDoptSearch::Candidates, TDoptCriterion::Recursive);
  p.Candidates = {{0, 0}, {1, 0}, {1, 1}, {0.5, 0.5}};
  TDoptDesigner d(p);
  TDoptStepRecord rec;
  std::string message;
  ASSERT_TRUE(d.Grow(rec, message)) << message;
  EXPECT_EQ(rec.Point, (TDataVector{1, 1}));
  EXPECT_DOUBLE_EQ(rec.Variance, 4e6);
  EXPECT_EQ(rec.Determinant, 0);
  EXPECT_EQ(rec.LogLine(TDoptCriterion::Recursive).rfind("0:  Дисперсия = ", 0), 0u);
}

// Growth and exchange on random and candidate searches, both criteria: the determinant after each
// growth step and after each exchange cycle is never below the one before.
TEST(Doptimal, GrowthAndExchangeNeverLowerTheDeterminant) {
  const TStringsVector quad = {"b0", "b1", "b2", "b1,2", "b1,1", "b2,2"};
  for (const auto criterion : {TDoptCriterion::Recursive, TDoptCriterion::Direct}) {
    for (const auto search : {TDoptSearch::Random, TDoptSearch::Scan}) {
      TDoptProblem p = Problem(2, quad, search, criterion);
      if (search == TDoptSearch::Scan) p.Levels.assign(2, {-1, -0.5, 0, 0.5, 1});
      TDoptDesigner d(p);
      std::string message;
      double before = 0;
      for (int k = 0; k < 10; ++k) {
        TDoptStepRecord rec;
        ASSERT_TRUE(d.Grow(rec, message)) << message;
        const double now = d.Determinant();
        EXPECT_GE(now, before * (1 - 1e-9) - 1e-12);
        before = now;
      }
      for (int cycle = 0; cycle < 6; ++cycle) {
        TDoptStepRecord rec;
        ASSERT_TRUE(d.Grow(rec, message));
        ASSERT_TRUE(d.Drop(1, message));
        ASSERT_EQ(d.Design.size(), 10u);
        const double now = d.Determinant();
        EXPECT_GE(now, before * (1 - 1e-9) - 1e-12) << static_cast<int>(criterion) << " " << static_cast<int>(search);
        before = now;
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
      TDoptRunOptions o;
      o.NRuns = c.runs;
      o.Exchange = true;
      o.MaxExchanges = 50;
      const TDoptRunResult r = RunDoptimal(d, o);
      ASSERT_FALSE(r.Failed) << r.Message;
      ASSERT_EQ(static_cast<int>(d.Design.size()), c.runs);
      const double best = BruteForceBest(c.candidates, c.runs, p.Terms);
      EXPECT_NEAR(d.Determinant(), best, 1e-9 * best) << c.terms.size() << " terms, " << c.runs << " runs";
    }
  }
}

TEST(Doptimal, InitialRunsSurviveEveryExchangeCycle) {
  TDoptProblem p = Problem(2, {"b0", "b1", "b2", "b1,2"}, TDoptSearch::Random, TDoptCriterion::Recursive);
  TDoptDesigner d(p);
  const TDataMatrix initial = {{0, 0}, {0.1, 0.1}, {0, 0.05}, {0.02, 0}}; // poor runs the exchange would drop first
  d.AddRows(initial, true);
  TDoptRunOptions o;
  o.NRuns = 8;
  o.Exchange = true;
  o.MaxExchanges = 3;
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

} // namespace
