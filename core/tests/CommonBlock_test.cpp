#include "CommonBlock.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

// Data of a cubic in one variable: y = 1 + x + x^2 + x^3 on 9 points.
void CubicData(TDataMatrix &x, TDataMatrix &y, double shift = 0.0) {
  x.clear();
  y.clear();
  for (int i = -4; i <= 4; ++i) {
    const double v = 0.5 * i;
    x.push_back({v});
    y.push_back({1 + v + v * v + v * v * v + shift});
  }
}

// The first call fits, the next with the same data (within 1e-7) and the same order reuse the model;
// another order is another model, so its predictions follow its own order (cubic: exact at x = 3,
// where the quadratic is not). Expected values: the polynomial itself, tolerance 1e-9.
TEST(TSharedMem, ModelsAreKeyedOnDataOrderAndFlags) {
  TSharedMem store;
  TDataMatrix x, y, pred;
  CubicData(x, y);
  store.RegressionPredict(x, y, {{3.0}}, 3, true, true, pred);
  EXPECT_NEAR(pred[0][0], 40.0, 1e-9);
  EXPECT_EQ(store.Count(), 1u);

  TDataMatrix nearlyX = x;
  nearlyX[2][0] += 5e-8;
  store.RegressionPredict(nearlyX, y, {{2.0}}, 3, true, true, pred);
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_NEAR(pred[0][0], 15.0, 1e-9);

  store.RegressionPredict(x, y, {{3.0}}, 2, true, true, pred);
  EXPECT_EQ(store.Count(), 2u);
  EXPECT_GT(std::fabs(pred[0][0] - 40.0), 1.0);

  store.RegressionPredict(x, y, {{3.0}}, 3, false, true, pred);
  EXPECT_EQ(store.Count(), 3u);

  // Order 0 stands for order 2 with intercept and interactions: the same model as above.
  store.RegressionPredict(x, y, {{3.0}}, 0, false, false, pred);
  EXPECT_EQ(store.Count(), 3u);
  EXPECT_EQ(store.FindModel(x, y, 2, true, true), store.FindModel(x, y, 0, false, false));
}

// The store keeps at most MaxModels models and drops the one used longest ago.
TEST(TSharedMem, StoreIsBoundedAndDropsTheLeastRecentlyUsed) {
  TSharedMem store;
  TDataMatrix x, y, pred;
  for (size_t i = 0; i <= TSharedMem::MaxModels; ++i) {
    CubicData(x, y, static_cast<double>(i));
    store.RegressionPredict(x, y, {{0.0}}, 3, true, true, pred);
    EXPECT_NEAR(pred[0][0], 1.0 + static_cast<double>(i), 1e-9);
    if (i == 0) continue;
    // Keep the first data set in use.
    CubicData(x, y, 0.0);
    store.RegressionPredict(x, y, {{0.0}}, 3, true, true, pred);
  }
  EXPECT_EQ(store.Count(), TSharedMem::MaxModels);
  CubicData(x, y, 0.0);
  EXPECT_GE(store.FindModel(x, y, 3, true, true), 0);
  CubicData(x, y, 1.0);  // the oldest one not used since
  EXPECT_EQ(store.FindModel(x, y, 3, true, true), -1);
}

// The base data of data/rsm_scales.R (repeated there): two inputs of the quadratic, its response
// and points, and the straight lines on u = 1..8.
const double kU1[] = {-1, 1, -1, 1, 0, 0, -1, 1, 0, 0.5, -0.5, 0.25};
const double kU2[] = {-1, -1, 1, 1, 0, -1, 0, 0, 1, 0.5, 0.25, -0.75};
const double kV[] = {3.1, 5.2, 4.0, 9.7, 4.4, 3.9, 3.3, 6.8, 5.5, 5.9, 4.1, 4.2};
const double kP1[] = {0.3, -0.8, 1.2}, kP2[] = {-0.2, 0.9, 1.1};
const double kLineP[] = {10, 0, 4.5};

struct ScaledCase {
  std::string model;
  double sx, ox, sy;
  double expected[3];
};

std::vector<ScaledCase> ReadScaledCases() {
  std::vector<ScaledCase> cases;
  std::ifstream in(oxtest::DataPath("rsm_scales.csv"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const auto f = oxtest::Fields(line, ',');
    if (f.size() != 7) continue;
    ScaledCase c{f[0], std::stod(f[1]), std::stod(f[2]), std::stod(f[3]), {std::stod(f[4]), std::stod(f[5]), std::stod(f[6])}};
    cases.push_back(c);
  }
  return cases;
}

// The data and points of a case: x = ox + sx u, y = sy v, as data/rsm_scales.R makes them.
void ScaledData(const ScaledCase &c, TDataMatrix &x, TDataMatrix &y, TDataMatrix &points, int &order) {
  x.clear(), y.clear(), points.clear();
  if (c.model == "quad") {
    order = 2;
    for (size_t i = 0; i < 12; ++i) {
      x.push_back({c.ox + c.sx * kU1[i], c.ox + c.sx * kU2[i]});
      y.push_back({c.sy * kV[i]});
    }
    for (size_t i = 0; i < 3; ++i) points.push_back({c.ox + c.sx * kP1[i], c.ox + c.sx * kP2[i]});
  } else {
    order = 1;
    for (int u = 1; u <= 8; ++u) {
      x.push_back({c.ox + c.sx * u});
      y.push_back({c.sy * (c.model == "rise" ? 2.0 + 3.0 * u : 50.0 - 5.0 * u)});
    }
    for (double u : kLineP) points.push_back({c.ox + c.sx * u});
  }
}

// The predictions equal R's lm at every scale of the inputs and the response, 1e-12 to 1e6, and
// with inputs far from 0 (data/rsm_scales.R; tolerance 1e-9 of the response's spread): no term is
// taken for negligible, no ridge bends the fit and no two data sets are taken for one because of
// the units. Every case goes into one store, so each must be told from the others.
TEST(TSharedMem, PredictsAsLeastSquaresAtEveryScale) {
  const std::vector<ScaledCase> cases = ReadScaledCases();
  ASSERT_EQ(cases.size(), 69u);
  TSharedMem store;
  for (int round = 0; round < 2; ++round)  // the second round answers from the kept models
    for (const ScaledCase &c : cases) {
      SCOPED_TRACE(c.model + " sx " + std::to_string(c.sx) + " ox " + std::to_string(c.ox) + " sy " + std::to_string(c.sy));
      TDataMatrix x, y, points, pred;
      int order = 0;
      ScaledData(c, x, y, points, order);
      double lo = y[0][0], hi = y[0][0];
      for (const auto &row : y) lo = std::min(lo, row[0]), hi = std::max(hi, row[0]);
      store.RegressionPredict(x, y, points, order, true, true, pred);
      ASSERT_EQ(pred.size(), 3u);
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(pred[i][0], c.expected[i], 1e-9 * (hi - lo)) << i;
    }
  EXPECT_LE(store.Count(), TSharedMem::MaxModels);
}

// A machined part far from 0 against its spread (data/rsm_machined.R, repeated there): 30 parts of
// diameter 100 +- 0.07 mm and mass 50 +- 0.035 g, full quadratic. The uncentred columns square a
// condition of 4e7, for which a ridge chosen on them bent the fit.
const double kDiameter[] = {99.9856, 100.0037, 100.0493, 99.9471, 99.9543, 99.9529, 100.0506, 100.0531, 100.0588, 100.0633,
                            99.9335, 100.0002, 99.9835, 100.0493, 99.9486, 100.0290, 99.9812, 99.9758, 99.9844, 100.0100,
                            99.9966, 100.0597, 99.9348, 100.0378, 99.9413, 100.0083, 100.0682, 99.9961, 99.9839, 100.0250};
const double kMass[] = {49.97825, 50.01375, 50.01300, 49.97485, 49.99370, 49.99750, 49.96920, 49.98035, 50.03415, 50.01985,
                        49.99985, 49.99935, 49.97470, 49.96645, 50.00380, 50.03330, 49.96675, 50.00865, 49.98930, 49.98850,
                        50.00910, 50.02255, 49.98755, 50.01455, 49.96870, 49.97900, 50.01135, 49.97455, 50.03300, 49.97450};
const double kPartY[] = {53.93, 55.35, 58.01, 53.49, 53.64, 53.69, 55.23, 55.78, 58.93, 58.27,
                         53.45, 55.19, 53.11, 54.90, 54.18, 57.16, 52.54, 54.71, 53.98, 54.45,
                         55.75, 58.11, 53.27, 57.26, 52.38, 54.29, 58.27, 53.30, 55.83, 54.35};

// The predictions at the tolerance's four corners equal R's lm in millimetres and grams, in metres
// and kilograms and in micrometres and milligrams (tolerance 1e-8 of the response's spread of 6.55;
// R's own figures in the three units agree to 1.2e-9 of it).
TEST(TSharedMem, PredictsAsLeastSquaresFarFromZeroInAnyUnits) {
  std::ifstream in(oxtest::DataPath("rsm_machined.csv"));
  std::string line;
  std::getline(in, line);
  int rows = 0;
  TSharedMem store;
  while (std::getline(in, line)) {
    const auto f = oxtest::Fields(line, ',');
    ASSERT_EQ(f.size(), 5u);
    SCOPED_TRACE(f[0]);
    ++rows;
    const auto to = [&](double v) { return f[0] == "mm" ? v : f[0] == "m" ? v / 1000 : v * 1000; };
    TDataMatrix x, y, pred;
    for (size_t i = 0; i < 30; ++i) {
      x.push_back({to(kDiameter[i]), to(kMass[i])});
      y.push_back({kPartY[i]});
    }
    const TDataMatrix corners = {{to(99.9), to(49.95)}, {to(100.1), to(50.05)}, {to(99.9), to(50.05)}, {to(100.1), to(49.95)}};
    store.RegressionPredict(x, y, corners, 2, true, true, pred);
    ASSERT_EQ(pred.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(pred[i][0], std::stod(f[i + 1]), 1e-8 * (58.93 - 52.38)) << i;
  }
  EXPECT_EQ(rows, 3);
}

// A data set that differs from a kept one by less than 1e-7 of a column's spread is the same
// model, at every scale; one that differs by more is another.
TEST(TSharedMem, SameDataIsJudgedOnTheSpreadOfEachColumn) {
  for (double s : {1e-12, 1e-9, 1e-3, 1.0, 1e6}) {
    SCOPED_TRACE(s);
    TSharedMem store;
    TDataMatrix x, y, pred;
    for (int u = 1; u <= 8; ++u) x.push_back({1000 * s + s * u}), y.push_back({s * (2.0 + 3.0 * u)});
    store.RegressionPredict(x, y, {{0}}, 1, true, true, pred);
    TDataMatrix near = x, far = x, other = y;
    near[3][0] += 5e-8 * s;    // spread 7 s
    far[3][0] += 1e-5 * s;
    other[3][0] += 1e-5 * s;  // spread 21 s
    EXPECT_GE(store.FindModel(near, y, 1, true, true), 0);
    EXPECT_EQ(store.FindModel(far, y, 1, true, true), -1);
    EXPECT_EQ(store.FindModel(x, other, 1, true, true), -1);
  }
}

struct BadCase {
  const char *name;
  TDataMatrix x, y, points;
  const char *message;
};

// Missing values and wrong shapes are refused with a text, before the store changes (a NaN would
// otherwise keep the ridge search from ever reaching its condition).
TEST(TSharedMem, RefusesMissingValuesAndWrongShapes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TDataMatrix x = {{1, 2}, {2, 1}, {3, 3}}, y = {{1}, {2}, {3}};
  const BadCase cases[] = {
      {"NaN in X", {{1, 2}, {nan, 1}, {3, 3}}, y, {{0, 0}}, "RegressionPredict: X holds a missing value"},
      {"missing Y", x, {{1}, {MissingValue}, {3}}, {{0, 0}}, "RegressionPredict: Y holds a missing value"},
      {"infinite point", x, y, {{0, std::numeric_limits<double>::infinity()}}, "RegressionPredict: the points holds a missing value"},
      {"ragged X", {{1, 2}, {2}, {3, 3}}, y, {{0, 0}}, "RegressionPredict: the rows of X differ in length"},
      {"empty Y", x, {}, {{0, 0}}, "RegressionPredict: Y is empty"},
      {"rows differ", x, {{1}, {2}}, {{0, 0}}, "RegressionPredict: X and Y differ in their number of rows"},
      {"points of another width", x, y, {{0, 0, 0}}, "RegressionPredict: the points have another number of variables than X"},
  };
  TSharedMem store;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TDataMatrix pred = {{42}};
    try {
      store.RegressionPredict(c.x, c.y, c.points, 2, true, true, pred);
      ADD_FAILURE() << "no exception";
    } catch (const ERSMError &e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(pred, (TDataMatrix{{42}}));
  }
  EXPECT_EQ(store.Count(), 0u);
}

} // namespace
