#include "RegressionClass.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct TermsCase {
  const char *name;
  int32_t nvars, order;
  bool intercept, interactions;
  TDataMatrix expected;
};

// Expected rows: the documented order of the terms (intercept, linear, then per degree the pure
// powers followed by the mixed products in nested order).
TEST(TRegRSM, GenerateTermsInTheDocumentedOrder) {
  const TermsCase cases[] = {
      {"3 variables, order 2",
       3, 2, true, true,
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}}},
      {"2 variables, order 3",
       2, 3, true, true,
       {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 1, 1, 0}, {0, 2, 2, 0}, {0, 1, 2, 0}, {0, 1, 1, 1}, {0, 2, 2, 2},
        {0, 1, 1, 2}, {0, 1, 2, 2}}},
      {"no intercept, no interactions", 2, 2, false, false, {{0, 1, 0}, {0, 2, 0}, {0, 1, 1}, {0, 2, 2}}},
      {"order 0", 3, 0, true, true, {{0}}},
      {"order below 0", 3, -2, true, true, {{0}}},
      // Rows of degree-6 terms need 7 slots, however large the order.
      {"order 7 stops at degree 6",
       1, 7, false, true,
       {{0, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0},
        {0, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1}}},
      {"order 10^6 is order 6",
       1, 1000000, false, true,
       {{0, 1, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 0, 0}, {0, 1, 1, 1, 1, 0, 0},
        {0, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TDataMatrix terms = {{9}};
    TRegRSM::GenerateTerms(c.nvars, c.order, c.intercept, c.interactions, terms);
    EXPECT_EQ(terms, c.expected);
  }
  // A full polynomial of degree p in n variables has C(n + p, p) terms: C(7, 4) = 35, C(9, 6) = 84.
  TDataMatrix terms;
  TRegRSM::GenerateTerms(3, 4, true, true, terms);
  EXPECT_EQ(terms.size(), 35u);
  TRegRSM::GenerateTerms(3, 6, true, true, terms);
  EXPECT_EQ(terms.size(), 84u);
}

TEST(TRegRSM, DesignMatrixMultipliesTheSlots) {
  TDataMatrix f;
  TRegRSM::BuildDesignMatrix({{2, 3}, {-1, 0.5}}, {{0, 0, 0, 0}, {0, 1, 2, 2}, {0, 2, 0, 0}}, f);
  EXPECT_EQ(f, (TDataMatrix{{1, 18, 3}, {1, -0.25, 0.5}}));
}

// Expected: numpy.linalg.lstsq on the full quadratic (data/rsm_numpy.py), relative tolerance
// 1e-12; a well-conditioned design needs no ridge.
TEST(TRegRSM, FullQuadraticMatchesLeastSquares) {
  TRegRSM m({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}, {0, -1}, {-1, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {-0.5, 0.25}, {0.25, -0.75}},
            {{3.1}, {5.2}, {4.0}, {9.7}, {4.4}, {3.9}, {3.3}, {6.8}, {5.5}, {5.9}, {4.1}, {4.2}});
  TDataMatrix pred;
  m.FitAndPredict({{0.3, -0.2}, {-0.8, 0.9}, {1.2, 1.1}}, pred);
  EXPECT_EQ(m.Order, 2);
  EXPECT_TRUE(m.Intercept && m.Interactions && m.Fitted);
  const double b[] = {4.3455157205166097, 1.8300013729242195, 1.1266026345687197,
                      0.73738477862057783, 0.39430882321273453, 0.858396139446852};
  ASSERT_EQ(m.B.size(), 6u);
  // GenerateTerms order: 1, x1, x2, x1^2, x2^2, x1 x2 (as in the script).
  for (size_t i = 0; i < 6; ++i) EXPECT_REL(m.B[i][0], b[i], 1e-12) << i;
  const double p[] = {4.6998288201176823, 4.0687281780068334, 10.452810927422151};
  ASSERT_EQ(pred.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_REL(pred[i][0], p[i], 1e-12) << i;

  TDataMatrix f;
  TRegRSM::BuildDesignMatrix(m.X, m.Terms, f);
  TDataMatrix again;
  EXPECT_EQ(TRegRSM::SolveRegularized(f, m.Y, again), 0.0);
}

// Columns 1, x, 2x are exactly collinear: the ridge steps 1e-20, 1e-19, ... until the condition
// estimate allows the inverse; the consistent data y = 1 + 3x are still fitted (tolerance 1e-8).
TEST(TRegRSM, CollinearColumnsAreSolvedWithTheSmallestRidge) {
  TDataMatrix f, y;
  for (int i = 0; i < 8; ++i) {
    const double x = 0.25 * i;
    f.push_back({1, x, 2 * x});
    y.push_back({1 + 3 * x});
  }
  TDataMatrix b;
  const double k = TRegRSM::SolveRegularized(f, y, b);
  ASSERT_GT(k, 0.0);
  const double steps = std::log10(k) + 20.0;
  EXPECT_NEAR(steps, std::round(steps), 1e-9);  // k = 1e-20 x 10^j
  EXPECT_LT(k, 1e-6);
  for (size_t i = 0; i < f.size(); ++i)
    EXPECT_NEAR(b[0][0] + f[i][1] * b[1][0] + f[i][2] * b[2][0], y[i][0], 1e-8);
}

// y = 1 + 2 x1 exactly: fitted with order 2 on two variables, every term but 1 and x1 comes out
// below 1e-7 and is dropped; the predictions use the rest.
TEST(TRegRSM, NegligibleTermsAreDropped) {
  TDataMatrix x, y;
  for (double a : {-1.0, 0.0, 1.0})
    for (double c : {-1.0, 0.0, 1.0}) {
      x.push_back({a, c});
      y.push_back({1 + 2 * a});
    }
  TRegRSM m(x, y);
  TDataMatrix pred;
  m.FitAndPredict({{0.5, 7.0}, {3.0, -2.0}}, pred);
  EXPECT_EQ(m.Terms, (TDataMatrix{{0, 0, 0}, {0, 1, 0}}));
  ASSERT_EQ(m.B.size(), 2u);
  EXPECT_NEAR(m.B[0][0], 1.0, 1e-12);
  EXPECT_NEAR(m.B[1][0], 2.0, 1e-12);
  EXPECT_NEAR(pred[0][0], 2.0, 1e-12);
  EXPECT_NEAR(pred[1][0], 7.0, 1e-12);
}

// A response that is 0 everywhere loses every term: the model is 0 and predicts 0.
TEST(TRegRSM, AllTermsDroppedPredictsZero) {
  TRegRSM m({{0, 1}, {1, 0}, {1, 1}, {2, 3}, {-1, 2}, {0.5, 0.5}, {3, 1}}, {{0}, {0}, {0}, {0}, {0}, {0}, {0}});
  TDataMatrix pred;
  m.FitAndPredict({{5, 5}, {1, 2}}, pred);
  EXPECT_TRUE(m.Fitted);
  EXPECT_TRUE(m.Terms.empty());
  EXPECT_EQ(pred, (TDataMatrix{{0}, {0}}));
}

} // namespace
