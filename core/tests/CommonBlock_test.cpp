#include "CommonBlock.h"

#include <gtest/gtest.h>

#include <cmath>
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
