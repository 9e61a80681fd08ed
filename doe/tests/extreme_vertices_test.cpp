// Extreme vertices of constrained mixture regions and the pseudo-component conversion.
#include "ExtremeVertices.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Rows sorted, so that regions can be compared whatever order the vertices were found in.
TDataMatrix Sorted(TDataMatrix m) {
  std::sort(m.begin(), m.end());
  return m;
}

void ExpectSameRows(const TDataMatrix &actual, const TDataMatrix &expected, double tol) {
  const TDataMatrix a = Sorted(actual), e = Sorted(expected);
  ASSERT_EQ(a.size(), e.size());
  for (size_t r = 0; r < e.size(); ++r) {
    ASSERT_EQ(a[r].size(), e[r].size());
    for (size_t c = 0; c < e[r].size(); ++c) EXPECT_NEAR(a[r][c], e[r][c], tol) << "row " << r;
  }
}

// Vertices by hand (the corners of each region), tolerance 1e-12.
TEST(ExtremeVertices, VerticesOfConstrainedRegions) {
  const struct {
    const char *what;
    TDataVector lower, upper;
    TDataMatrix expected;
  } cases[] = {
      {"unit simplex", {0, 0, 0}, {1, 1, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"[0.1, 0.6]^3", {0.1, 0.1, 0.1}, {0.6, 0.6, 0.6},
       {{0.1, 0.3, 0.6}, {0.1, 0.6, 0.3}, {0.3, 0.1, 0.6}, {0.3, 0.6, 0.1}, {0.6, 0.1, 0.3}, {0.6, 0.3, 0.1}}},
      {"triangle [0.125, 0.75]^3", {0.125, 0.125, 0.125}, {0.75, 0.75, 0.75},
       {{0.75, 0.125, 0.125}, {0.125, 0.75, 0.125}, {0.125, 0.125, 0.75}}},
      {"box corner cut, 4 components", {0, 0, 0, 0}, {0.5, 0.5, 1, 1},
       {{0.5, 0.5, 0, 0}, {0.5, 0, 0.5, 0}, {0.5, 0, 0, 0.5}, {0, 0.5, 0.5, 0}, {0, 0.5, 0, 0.5},
        {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"lower bounds above 1", {0.4, 0.4, 0.4}, {0.6, 0.6, 0.6}, {}},
      {"upper bounds below 1", {0, 0, 0}, {0.3, 0.3, 0.3}, {}},
      {"no components", {}, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TDataMatrix v;
    ComputeExtremeVertices(c.lower, c.upper, v);
    ExpectSameRows(v, c.expected, 1e-12);
    for (const TDataVector &row : v) {
      double sum = 0;
      for (double x : row) sum += x;
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  }
}

// The unit simplex is found while component 1 is dependent, in enumeration order.
TEST(ExtremeVertices, UnitSimplexInOrderOfDiscovery) {
  TDataMatrix v;
  ComputeExtremeVertices({0, 0, 0}, {1, 1, 1}, v);
  EXPECT_EQ(v, (TDataMatrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TPseudoComponentModel FiveVariableModel(double lo, double hi) {
  TPseudoComponentModel m;
  m.Coded = "4";
  m.Mixture = 1;
  m.NVars = 5;
  m.MixVars = {0, 1, 1, 1, 0, 0};
  m.Lower = {0, lo, lo, lo, -5, 10};
  m.Nominal = {0, 0.2, 0.3, 0.5, 0, 15};
  m.Upper = {0, hi, hi, hi, 5, 20};
  m.Names = {"", "water", "oil", "salt", "temp", "time"};
  return m;
}

// n mixture components, each between lo and hi, total 1.
TPseudoComponentModel MixtureOf(int n, double lo, double hi) {
  TPseudoComponentModel m;
  m.Coded = "4";
  m.Mixture = 1;
  m.NVars = n;
  m.MixVars.assign(static_cast<size_t>(n) + 1, 1);
  m.MixVars[0] = 0;
  m.Lower.assign(static_cast<size_t>(n) + 1, lo);
  m.Upper.assign(static_cast<size_t>(n) + 1, hi);
  m.Nominal.assign(static_cast<size_t>(n) + 1, 1.0 / n);
  m.Names.assign(static_cast<size_t>(n) + 1, "x");
  return m;
}

void ExpectUnchanged(const TPseudoComponentModel &a, const TPseudoComponentModel &b) {
  EXPECT_EQ(a.Coded, b.Coded);
  EXPECT_EQ(a.Mixture, b.Mixture);
  EXPECT_EQ(a.Lower, b.Lower);
  EXPECT_EQ(a.Nominal, b.Nominal);
  EXPECT_EQ(a.Upper, b.Upper);
  EXPECT_EQ(a.Names, b.Names);
  EXPECT_EQ(a.Vertices, b.Vertices);
}

// A region with as many vertices as components (a triangle for three): the components become
// pseudo-components on [0, 1]; the other variables stay.
TEST(PseudoComponents, ConvertsATriangularRegion) {
  TPseudoComponentModel m = FiveVariableModel(0.125, 0.75);
  std::string message;
  ASSERT_TRUE(ConvertModelToPseudoComponents(m, message)) << message;
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(m.Lower, (TDataVector{0, 0, 0, 0, -5, 10}));
  EXPECT_EQ(m.Upper, (TDataVector{0, 1, 1, 1, 5, 20}));
  EXPECT_EQ(m.Nominal, (TDataVector{0, 0, 0, 0, 0, 15}));
  EXPECT_EQ(m.Names, (TStringsVector{"", "ps_water", "ps_oil", "ps_salt", "temp", "time"}));
  EXPECT_EQ(m.Mixture, 1.0);
  // Row r = component r, column v = vertex v (found with component 1 dependent).
  const TDataMatrix vertices = {{0.75, 0.125, 0.125}, {0.125, 0.75, 0.125}, {0.125, 0.125, 0.75}};
  ASSERT_EQ(m.Vertices.size(), 3u);
  for (int r = 0; r < 3; ++r)
    for (int v = 0; v < 3; ++v) EXPECT_NEAR(m.Vertices[r][v], vertices[v][r], 1e-15);
}

// The largest mixture whose vertices a model parse computes (16 components) converts when its
// region is the simplex: its vertices are the 16 unit vectors, each once.
TEST(PseudoComponents, SixteenComponentSimplexConverts) {
  TPseudoComponentModel m = MixtureOf(16, 0, 1);
  std::string message;
  ASSERT_TRUE(ConvertModelToPseudoComponents(m, message)) << message;
  ASSERT_EQ(m.Vertices.size(), 16u);
  std::vector<int> vertexOfComponent(16, -1);
  for (size_t r = 0; r < 16; ++r) {
    ASSERT_EQ(m.Vertices[r].size(), 16u) << "component " << r;
    for (size_t v = 0; v < 16; ++v) {
      const double x = m.Vertices[r][v];
      if (x > 0.5) {
        EXPECT_NEAR(x, 1.0, 1e-12) << "component " << r << " at vertex " << v;
        EXPECT_EQ(vertexOfComponent[r], -1) << "component " << r << " is 1 at two vertices";
        vertexOfComponent[r] = static_cast<int>(v);
      } else {
        EXPECT_NEAR(x, 0.0, 1e-12) << "component " << r << " at vertex " << v;
      }
    }
  }
  // Each vertex is the unit vector of exactly one component.
  std::vector<int> sorted = vertexOfComponent;
  std::sort(sorted.begin(), sorted.end());
  for (int v = 0; v < 16; ++v) EXPECT_EQ(sorted[static_cast<size_t>(v)], v) << "vertex " << v;
}

// Vertices computed with the model's mixture total, and a vertex matrix given with the model used
// as it stands.
TEST(PseudoComponents, UsesTheModelsTotalAndAGivenVertexMatrix) {
  TPseudoComponentModel m = FiveVariableModel(0, 2);
  m.Mixture = 2;
  std::string message;
  ASSERT_TRUE(ConvertModelToPseudoComponents(m, message)) << message;
  EXPECT_EQ(m.Vertices, (TDataMatrix{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}));
  EXPECT_EQ(m.Mixture, 1.0);

  TPseudoComponentModel given = FiveVariableModel(0.1, 0.6); // its own bounds would give 6 vertices
  given.Vertices = {{0.6, 0.2, 0.2}, {0.2, 0.6, 0.2}, {0.2, 0.2, 0.6}};
  const TDataMatrix kept = given.Vertices;
  ASSERT_TRUE(ConvertModelToPseudoComponents(given, message)) << message;
  EXPECT_EQ(given.Vertices, kept);
  EXPECT_EQ(given.Names[1], "ps_water");
}

// More or fewer vertices than components, a vertex matrix of the wrong shape, or no components:
// refused with a message, the model unchanged.
TEST(PseudoComponents, RefusesRegionsThatAreNotSimplices) {
  vcl::SetDecimalSeparator('.');
  const struct {
    const char *what;
    TPseudoComponentModel model;
    const char *inMessage;
  } cases[] = {
      {"six vertices", FiveVariableModel(0.1, 0.6), "6 върха при 3 компонента"},
      {"no vertex", FiveVariableModel(0.4, 0.6), "0 върха при 3 компонента"},
      {"given matrix 3 x 4",
       [] {
         TPseudoComponentModel m = FiveVariableModel(0, 1);
         m.Vertices = {{1, 0, 0, 0.5}, {0, 1, 0, 0.5}, {0, 0, 1, 0}};
         return m;
       }(),
       "4 върха при 3 компонента"},
      {"given matrix 2 x 2",
       [] {
         TPseudoComponentModel m = FiveVariableModel(0, 1);
         m.Vertices = {{1, 0}, {0, 1}};
         return m;
       }(),
       "2 върха при 3 компонента"},
      {"12 components between -1 and 1 (924 vertices)", MixtureOf(12, -1, 1), "повече от 100 върха при 12 компонента"},
      {"17 components", MixtureOf(17, 0, 1), "най-много 16 компонента на сместа, а моделът има 17"},
      {"no components",
       [] {
         TPseudoComponentModel m = FiveVariableModel(0, 1);
         m.MixVars = {0, 0, 0, 0, 0, 0};
         return m;
       }(),
       "няма компоненти"},
      {"bounds shorter than the variable list",
       [] {
         TPseudoComponentModel m = FiveVariableModel(0, 1);
         m.Names.resize(3);
         return m;
       }(),
       "5 променливи"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TPseudoComponentModel m = c.model;
    std::string message;
    EXPECT_FALSE(ConvertModelToPseudoComponents(m, message));
    EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    ExpectUnchanged(m, c.model);
  }
}

// Only "pseudo"-coded models with a mixture total are converted.
TEST(PseudoComponents, OtherModelsAreLeftAlone) {
  TPseudoComponentModel coded = FiveVariableModel(0.1, 0.6);
  coded.Coded = "1";
  TPseudoComponentModel noTotal = FiveVariableModel(0.1, 0.6);
  noTotal.Mixture = MissingValue;
  for (const TPseudoComponentModel &original : {coded, noTotal}) {
    TPseudoComponentModel m = original;
    std::string message;
    EXPECT_TRUE(ConvertModelToPseudoComponents(m, message));
    EXPECT_TRUE(message.empty());
    ExpectUnchanged(m, original);
  }
}

} // namespace
