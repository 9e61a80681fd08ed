// The design point generator: factorial order, fractions at arbitrary bounds, composite designs
// (run counts, repeated rows, star distances against their closed forms), run limit, mixture
// filters, progress and stop, the refusals of options it cannot build, and the missing-value
// marker kept out of every design.
#include "DesignGenerator.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Options of a two-level design on [lo, hi] per factor with the levels at the bounds.
TFFOptions TwoLevel(const TDataVector &lo, const TDataVector &hi) {
  TFFOptions o;
  o.FactorCount = static_cast<int32_t>(lo.size());
  o.RunLimit = 1000000;
  o.Lower = lo;
  o.Upper = hi;
  for (size_t i = 0; i < lo.size(); ++i) o.Levels.push_back({lo[i], hi[i]});
  o.LevelCounts.assign(lo.size(), 2);
  o.CubeRepetitions = 1;
  o.Alpha = 1;
  return o;
}

TFFOptions Unit(int k) { return TwoLevel(TDataVector(k, -1.0), TDataVector(k, 1.0)); }

void ExpectRowsNear(const TDataMatrix &actual, const TDataMatrix &expected, double tol, const std::string &what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(actual[r].size(), expected[r].size()) << what << " row " << r;
    for (size_t c = 0; c < expected[r].size(); ++c)
      EXPECT_NEAR(actual[r][c], expected[r][c], tol) << what << " row " << r << " column " << c;
  }
}

// A window stand-in: records the calls and asks to stop after a given number of combinations.
class RecordingProgress : public TDesignProgress {
public:
  explicit RecordingProgress(int64_t stopAfter = -1) : stopAfter_(stopAfter) {}
  void Started(int32_t maximum) override {
    ++started;
    this->maximum = maximum;
  }
  bool StopRequested() override { return stopAfter_ >= 0 && visited >= stopAfter_; }
  void Visited(int64_t visited, int32_t accepted, const std::string &share) override {
    this->visited = visited;
    acceptedSeen.push_back(accepted);
    shares.push_back(share);
  }
  void Finished(bool stopped) override {
    ++finished;
    this->stopped = stopped;
  }
  int started = 0, finished = 0;
  int32_t maximum = -1;
  int64_t visited = 0;
  bool stopped = false;
  std::vector<int32_t> acceptedSeen;
  std::vector<std::string> shares;

private:
  int64_t stopAfter_;
};

class DesignGenerator : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TEST_F(DesignGenerator, FullFactorialEnumeratesFactorOneFastest) {
  TFFOptions o = TwoLevel({1, 10, 100}, {2, 20, 200});
  TDataMatrix d;
  const TDesignResult r = GenerateDesignPoints({}, o, d);
  EXPECT_EQ(r.Status, TDesignStatus::Completed);
  const TDataMatrix expected = {{1, 10, 100}, {2, 10, 100}, {1, 20, 100}, {2, 20, 100},
                                {1, 10, 200}, {2, 10, 200}, {1, 20, 200}, {2, 20, 200}};
  EXPECT_EQ(d, expected); // level values copied, no arithmetic
  EXPECT_EQ(o.RunCount, 8);
  EXPECT_EQ(o.DistinctRuns, 8);
}

// 2^(5-2) with D = AB, E = AC at bounds that are not [-1, 1]: the generated columns are the
// products of the coded base columns, decoded to the bounds. Expected rows written from the signs
// (source: the generators; tolerance 1e-12 for the code/decode round trip).
TEST_F(DesignGenerator, FractionGeneratesColumnsFromCodedProducts) {
  const TDataVector lo = {0, 10, -1, 2, 100}, hi = {1, 20, 1, 4, 200};
  TFFOptions o = TwoLevel(lo, hi);
  o.Fraction = 2;
  TDataMatrix d;
  ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  auto at = [&](int i, int sign) { return sign < 0 ? lo[i] : hi[i]; };
  TDataMatrix expected;
  for (int c = -1; c <= 1; c += 2)
    for (int b = -1; b <= 1; b += 2)
      for (int a = -1; a <= 1; a += 2) expected.push_back({at(0, a), at(1, b), at(2, c), at(3, a * b), at(4, a * c)});
  ExpectRowsNear(d, expected, 1e-12, "2^(5-2)");
  EXPECT_EQ(o.RunCount, 8);
}

// Composite designs: run counts and distinct-run counts. Expected counts by hand:
// RunCount = cube reps x 2^(k-p) + c1 + 2k r (+ c2 with blocking); the cube rows count as they
// stand, the centre rows once, the star rows once per axis and sign.
TEST_F(DesignGenerator, CompositeRunCounts) {
  const struct {
    int k, p, cubeReps, c1, r, c2;
    bool rotatable, blocking;
    int runs, distinct;
  } cases[] = {
      {2, 0, 1, 3, 1, 0, true, false, 11, 9},   // 4 cube + 3 centre + 4 star
      {2, 0, 1, 2, 1, 2, false, true, 12, 9},   // blocked: 2 more centre rows after the stars
      {2, 0, 1, 2, 1, 2, false, false, 10, 9},  // second block only with Blocking
      {3, 0, 2, 4, 2, 0, true, false, 32, 23},  // cube twice (16 rows as they stand), stars twice
      {5, 1, 1, 6, 1, 0, true, false, 32, 27},  // half fraction 16 + 6 + 10
      {4, 0, 1, 0, 1, 0, false, false, 24, 24}, // alpha 1: stars on the faces, not cube points
      {3, 0, 1, 0, 0, 0, false, false, 8, 8},   // no star block
  };
  for (const auto &c : cases) {
    TFFOptions o = Unit(c.k);
    o.Fraction = c.p;
    o.CubeRepetitions = c.cubeReps;
    o.CenterPoints = c.c1;
    o.StarRepetitions = c.r;
    o.CenterPoints2 = c.c2;
    o.Rotatable = c.rotatable;
    o.Blocking = c.blocking;
    TDataMatrix d;
    ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed) << "k " << c.k;
    EXPECT_EQ(o.RunCount, c.runs) << "k " << c.k << " p " << c.p;
    EXPECT_EQ(static_cast<int>(d.size()), c.runs) << "k " << c.k;
    EXPECT_EQ(o.DistinctRuns, c.distinct) << "k " << c.k << " p " << c.p;
  }
}

// Row layout of a rotatable 2-factor composite design on [0, 10] x [-2, 2]: cube, centre, then
// star rows -alpha/+alpha on axis 1, then axis 2; alpha = sqrt 2 (F = 4, r = 1).
TEST_F(DesignGenerator, CentreAndStarRowsInNaturalUnits) {
  TFFOptions o = TwoLevel({0, -2}, {10, 2});
  o.CenterPoints = 1;
  o.StarRepetitions = 1;
  o.CenterPoints2 = 1;
  o.Blocking = false;
  o.Rotatable = true;
  TDataMatrix d;
  ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  const double a = std::sqrt(2.0);
  const TDataMatrix expected = {{0, -2}, {10, -2}, {0, 2}, {10, 2}, {5, 0},
                                {5 - 5 * a, 0}, {5 + 5 * a, 0}, {5, -2 * a}, {5, 2 * a}};
  ExpectRowsNear(d, expected, 1e-12, "composite rows");
  EXPECT_NEAR(o.Alpha, a, 1e-15);
}

// Star distances against the closed forms: rotatable (F/r)^(1/4), blocked
// sqrt(k (1 + c2/(2 k r)) / (1 + c1/F)), Blocking winning when both are set. The rotatable values
// 1.682 (k = 3), 2.000 (k = 4, k = 5 half) and 2.378 (k = 6 half) are the textbook table
// (Montgomery, Design and Analysis of Experiments, section on central composite designs).
// Tolerance 1e-12 relative.
TEST_F(DesignGenerator, StarDistanceClosedForms) {
  const struct {
    int k, p, cubeReps, r, c1, c2;
    bool rotatable, blocking;
    double expected;
  } cases[] = {
      {2, 0, 1, 1, 3, 0, true, false, std::sqrt(2.0)},
      {3, 0, 1, 1, 0, 0, true, false, 1.6817928305074290},
      {4, 0, 1, 1, 0, 0, true, false, 2.0},
      {5, 1, 1, 1, 0, 0, true, false, 2.0},
      {6, 1, 1, 1, 0, 0, true, false, 2.3784142300054421},
      {3, 0, 2, 2, 0, 0, true, false, std::pow(16.0 / 2.0, 0.25)},
      {2, 0, 1, 1, 2, 2, false, true, std::sqrt(2.0)},
      {3, 0, 1, 1, 4, 2, false, true, std::sqrt(3.0 * (1.0 + 2.0 / 6.0) / (1.0 + 4.0 / 8.0))},
      {4, 0, 1, 2, 4, 2, true, true, std::sqrt(4.0 * (1.0 + 2.0 / 16.0) / (1.0 + 4.0 / 16.0))},
  };
  for (const auto &c : cases) {
    TFFOptions o = Unit(c.k);
    o.Fraction = c.p;
    o.CubeRepetitions = c.cubeReps;
    o.StarRepetitions = c.r;
    o.CenterPoints = c.c1;
    o.CenterPoints2 = c.c2;
    o.Rotatable = c.rotatable;
    o.Blocking = c.blocking;
    TDataMatrix d;
    ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
    EXPECT_NEAR(o.Alpha, c.expected, 1e-12 * c.expected) << "k " << c.k << " p " << c.p;
  }
  // Neither rule: the user's distance stays.
  TFFOptions o = Unit(2);
  o.Alpha = 1.25;
  o.StarRepetitions = 1;
  TDataMatrix d;
  GenerateDesignPoints({}, o, d);
  EXPECT_EQ(o.Alpha, 1.25);
}

// The run limit ends the cube block, the centre rows and the star rows alike.
TEST_F(DesignGenerator, RunLimitTruncates) {
  const struct {
    int limit, expectedRuns;
  } cases[] = {{5, 5}, {8, 8}, {10, 10}, {13, 13}, {100, 17}};
  for (const auto &c : cases) {
    TFFOptions o = Unit(3);
    o.RunLimit = c.limit;
    o.CenterPoints = 3;
    o.StarRepetitions = 1;
    TDataMatrix d;
    ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
    EXPECT_EQ(o.RunCount, c.expectedRuns) << "limit " << c.limit;
    ASSERT_EQ(static_cast<int>(d.size()), c.expectedRuns);
    if (c.limit <= 8) {
      for (const TDataVector &row : d)
        for (double v : row) EXPECT_EQ(std::fabs(v), 1.0) << "only cube rows below the limit " << c.limit;
    }
  }
}

// RunCount is this call's count whatever the record held, so the same options give the same
// design twice and the run limit applies to each call.
TEST_F(DesignGenerator, RunCountStartsAtZeroOnEveryCall) {
  TFFOptions o = Unit(2);
  o.RunLimit = 4;
  o.RunCount = 3; // left over from an earlier call
  TDataMatrix first, second;
  GenerateDesignPoints({}, o, first);
  EXPECT_EQ(o.RunCount, 4);
  GenerateDesignPoints({}, o, second);
  EXPECT_EQ(o.RunCount, 4);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second.size(), 4u);
}

// The initial rows come first, widened to the width of the first row; new runs follow.
TEST_F(DesignGenerator, InitialRowsComeFirst) {
  TFFOptions o = Unit(2);
  o.CenterPoints = 1;
  const TDataMatrix initial = {{7, 7}, {8}, {0, 0}};
  TDataMatrix d;
  GenerateDesignPoints(initial, o, d);
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0], (TDataVector{7, 7}));
  EXPECT_EQ(d[1], (TDataVector{8, 0}));
  EXPECT_EQ(o.RunCount, 5);
  EXPECT_EQ(o.DistinctRuns, 7); // the centre row equals the initial row (0, 0)

  TDataMatrix same = initial; // the design grows from its own rows
  GenerateDesignPoints(same, o, same);
  EXPECT_EQ(same, d);
}

TEST_F(DesignGenerator, SimplexLatticeKeepsRunsOnTheSimplex) {
  TFFOptions o = TwoLevel({0, 0, 0}, {1, 1, 1});
  o.Levels.assign(3, {0, 0.5, 1});
  o.Mixture = true;
  o.MixtureMethod = "scheffe: симплексна решетка (шефе)";
  o.CenterPoints = 2; // never added to a mixture
  o.StarRepetitions = 1;
  TDataMatrix d;
  ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  const TDataMatrix expected = {{1, 0, 0}, {0.5, 0.5, 0}, {0, 1, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0, 0, 1}};
  EXPECT_EQ(d, expected);
  EXPECT_EQ(o.RunCount, 6);
  EXPECT_EQ(o.DistinctRuns, 6);
}

// Simplex centroid: the 2^q - 1 points whose non-zero components are equal. With four components
// the lattice levels also give (1/2, 1/4, 1/4, 0) and the like, which the centroid filter drops.
TEST_F(DesignGenerator, SimplexCentroidKeepsEqualNonZeroComponents) {
  const struct {
    int k;
    TDataVector levels;
    size_t expected;
  } cases[] = {{3, {0, 0.5, 1.0 / 3.0, 1}, 7}, {4, {0, 0.5, 1.0 / 3.0, 0.25, 1}, 15}};
  for (const auto &c : cases) {
    TFFOptions o = TwoLevel(TDataVector(c.k, 0.0), TDataVector(c.k, 1.0));
    o.Levels.assign(c.k, c.levels);
    o.Mixture = true;
    o.MixtureMethod = "CENTROID: Симплекс-центроиден";
    TDataMatrix d;
    ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
    EXPECT_EQ(d.size(), c.expected) << c.k << " components";
    for (const TDataVector &row : d) {
      double sum = 0, nonzero = -1;
      for (double v : row) {
        sum += v;
        if (v == 0) continue;
        if (nonzero < 0) nonzero = v;
        EXPECT_EQ(v, nonzero) << "unequal non-zero components";
      }
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
}

// Extreme vertices with component 1 dependent on [0.1, 0.6]^3: (0.1, 0.1) and (0.6, 0.6) for the
// others put it outside its bounds; its own two levels give the same point, kept once.
TEST_F(DesignGenerator, ExtremeVertexFilterReplacesTheDependentComponent) {
  TFFOptions o = TwoLevel({0.1, 0.1, 0.1}, {0.6, 0.6, 0.6});
  o.Mixture = true;
  o.MixtureMethod = "extvert:";
  o.DependentComponent = 1;
  RecordingProgress progress;
  o.Owner = &progress;
  TDataMatrix d;
  ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  ExpectRowsNear(d, {{0.3, 0.6, 0.1}, {0.3, 0.1, 0.6}}, 1e-15, "extreme vertices");
  EXPECT_EQ(o.RunCount, 2);
  EXPECT_EQ(progress.visited, 8); // every combination is visited, rejected or not
}

// Progress: the range is (levels of factor 1)^k, every combination is reported with the runs
// accepted before it and its share ("%8.5f" and "%"), and the end is reported once.
TEST_F(DesignGenerator, ProgressReportsEveryCombination) {
  TFFOptions o = Unit(3);
  RecordingProgress progress;
  o.Owner = &progress;
  TDataMatrix d;
  ASSERT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  EXPECT_EQ(progress.started, 1);
  EXPECT_EQ(progress.maximum, 8);
  EXPECT_EQ(progress.visited, 8);
  EXPECT_EQ(progress.acceptedSeen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(progress.shares.front(), "12.50000%");
  EXPECT_EQ(progress.shares.back(), "100.00000%");
  EXPECT_EQ(progress.finished, 1);
  EXPECT_FALSE(progress.stopped);
  EXPECT_EQ(VisitedShareText(1, 3), "33.33333%");
  EXPECT_EQ(VisitedShareText(5, 0), " 0.00000%");
}

// A stopped build says so and adds no centre or star rows to the partial cube; a stop that comes
// with the last combination still keeps them out.
TEST_F(DesignGenerator, StoppedBuildAddsNoCentreOrStarRows) {
  const struct {
    int64_t stopAfter;
    size_t cubeRows;
  } cases[] = {{0, 0}, {3, 3}, {8, 8}};
  for (const auto &c : cases) {
    TFFOptions o = Unit(3);
    o.CenterPoints = 2;
    o.StarRepetitions = 1;
    o.Rotatable = true;
    o.Alpha = 1.5;
    RecordingProgress progress(c.stopAfter);
    o.Owner = &progress;
    TDataMatrix d;
    const TDesignResult r = GenerateDesignPoints({{9, 9, 9}}, o, d);
    EXPECT_EQ(r.Status, TDesignStatus::Stopped) << "stop after " << c.stopAfter;
    EXPECT_FALSE(r.Message.empty());
    EXPECT_EQ(d.size(), 1 + c.cubeRows);
    EXPECT_EQ(o.RunCount, static_cast<int32_t>(c.cubeRows));
    EXPECT_EQ(o.DistinctRuns, static_cast<int32_t>(1 + c.cubeRows));
    EXPECT_EQ(o.Alpha, 1.5) << "no star distance for a stopped build";
    EXPECT_TRUE(progress.stopped);
    EXPECT_EQ(progress.finished, 1);
  }
}

// Options the generator cannot build are refused with a message; nothing is generated, the
// initial rows are kept and the star distance stays as given (never Inf, NaN or 0).
TEST_F(DesignGenerator, RefusesOptionsItCannotBuild) {
  const struct {
    const char *what;
    void (*edit)(TFFOptions &);
  } cases[] = {
      {"rotatable without star repetitions", [](TFFOptions &o) { o.Rotatable = true; o.StarRepetitions = 0; }},
      {"blocking without star repetitions", [](TFFOptions &o) { o.Blocking = true; o.StarRepetitions = 0; }},
      {"rotatable without cube runs", [](TFFOptions &o) { o.Rotatable = true; o.CubeRepetitions = 0; }},
      {"blocking without cube runs", [](TFFOptions &o) { o.Blocking = true; o.Levels[0].clear(); }},
      {"blocking with run limit 0", [](TFFOptions &o) { o.Blocking = true; o.RunLimit = 0; }},
      {"no factors", [](TFFOptions &o) { o.FactorCount = 0; }},
      {"21 factors", [](TFFOptions &o) { o.FactorCount = 21; }},
      {"fraction as large as the factor count", [](TFFOptions &o) { o.Fraction = 3; }},
      {"negative fraction", [](TFFOptions &o) { o.Fraction = -1; }},
      {"bounds missing", [](TFFOptions &o) { o.Upper.pop_back(); }},
      {"dependent component outside", [](TFFOptions &o) { o.Mixture = true; o.MixtureMethod = "extvert:"; o.DependentComponent = 4; }},
  };
  for (const auto &c : cases) {
    TFFOptions o = Unit(3);
    o.StarRepetitions = 1;
    o.CenterPoints = 2;
    o.Alpha = 1.25;
    c.edit(o);
    RecordingProgress progress;
    o.Owner = &progress;
    TDataMatrix d;
    const TDesignResult r = GenerateDesignPoints({{5, 5, 5}}, o, d);
    EXPECT_EQ(r.Status, TDesignStatus::Refused) << c.what;
    EXPECT_FALSE(r.Message.empty()) << c.what;
    EXPECT_EQ(d, (TDataMatrix{{5, 5, 5}})) << c.what;
    EXPECT_EQ(o.RunCount, 0) << c.what;
    EXPECT_EQ(o.Alpha, 1.25) << c.what;
    EXPECT_EQ(progress.started, progress.finished) << c.what;
  }
}

// No missing-value marker (nor an infinity) ever reaches a design: a factor with a single level
// is placed at it where it is generated or has centre and star runs, and refused where the
// generators would code it; a level, a star distance or the bounds standing for the levels of a
// factor without levels that are no numbers are refused. Refused options leave the initial rows.
TEST_F(DesignGenerator, NoMissingValueMarkerReachesADesign) {
  const struct {
    const char *what;
    void (*edit)(TFFOptions &);
    bool refused;
  } cases[] = {
      {"2^(3-1), generated factor fixed at 5",
       [](TFFOptions &o) {
         o.Fraction = 1;
         o.Lower[2] = o.Upper[2] = 5;
         o.Levels[2] = {5, 5};
       },
       false},
      {"2^(3-1), base factor fixed at 5",
       [](TFFOptions &o) {
         o.Fraction = 1;
         o.Lower[0] = o.Upper[0] = 5;
         o.Levels[0] = {5, 5};
       },
       true},
      {"2^(4-1), base factor with a single level",
       [](TFFOptions &o) {
         o.FactorCount = 4;
         o.Lower.push_back(-1);
         o.Upper.push_back(1);
         o.Levels.push_back({-1, 1});
         o.Fraction = 1;
         o.Levels[1] = {7};
       },
       true},
      {"composite with a fixed factor",
       [](TFFOptions &o) {
         o.Lower[1] = o.Upper[1] = 5;
         o.Levels[1] = {5, 5};
         o.Rotatable = true;
       },
       false},
      {"a level that is the marker", [](TFFOptions &o) { o.Levels[1] = {-1, MissingValue}; }, true},
      {"an infinite level", [](TFFOptions &o) { o.Levels[2] = {-1, HUGE_VAL}; }, true},
      {"the given star distance is no number", [](TFFOptions &o) { o.Alpha = MissingValue; }, true},
      {"a generated factor without levels and without bounds",
       [](TFFOptions &o) {
         o.Fraction = 1;
         o.Levels.pop_back();
         o.Lower[2] = o.Upper[2] = MissingValue;
       },
       true},
      {"a generated factor without levels between its bounds",
       [](TFFOptions &o) {
         o.Fraction = 1;
         o.Levels.pop_back();
         o.Lower[2] = 3;
         o.Upper[2] = 9;
       },
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TFFOptions o = Unit(3);
    o.CenterPoints = 1;
    o.StarRepetitions = 1;
    o.Alpha = 1.5;
    c.edit(o);
    TDataMatrix d;
    const TDesignResult r = GenerateDesignPoints({{2, 2, 2}}, o, d);
    if (c.refused) {
      EXPECT_EQ(r.Status, TDesignStatus::Refused);
      EXPECT_FALSE(r.Message.empty());
      EXPECT_EQ(d, (TDataMatrix{{2, 2, 2}}));
      continue;
    }
    EXPECT_EQ(r.Status, TDesignStatus::Completed) << r.Message;
    EXPECT_GT(d.size(), 1u);
    for (const TDataVector &row : d)
      for (double v : row) EXPECT_TRUE(std::isfinite(v) && !IsMissing(v)) << v;
  }
}

// Mixtures on their own never compute a star distance, so no star repetitions are needed.
TEST_F(DesignGenerator, MixtureIgnoresTheStarDistanceRules) {
  TFFOptions o = TwoLevel({0, 0, 0}, {1, 1, 1});
  o.Mixture = true;
  o.MixtureMethod = "scheffe:";
  o.Rotatable = true;
  o.StarRepetitions = 0;
  TDataMatrix d;
  EXPECT_EQ(GenerateDesignPoints({}, o, d).Status, TDesignStatus::Completed);
  EXPECT_EQ(d.size(), 3u);
}

} // namespace
