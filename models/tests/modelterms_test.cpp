/*
 * Checks the model-term functions: counting and listing polynomial term names, reading names and
 * coefficient lines into rows of factor numbers, and evaluating the resulting model at a point.
 * The rows have seven entries, with factors from entry 1 and zeros as filling. Row 0 and
 * coefficient 0 are placeholders, so line i of a text lands in row i + 1. The expected values are
 * small enough to work out by hand.
 */
#include "modelterms.h"

#include <gtest/gtest.h>

namespace {
// After step i, r equals C(n - k + i, i), so each division is exact. For Binomial(6, 4) r runs 3,
// 6, 10, 15.
int64_t Binomial(int n, int k) {
  int64_t r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}
} // namespace

// One constant, n linear and n(n + 1)/2 second-degree terms: for n = 3 that is 1 + 3 + 6 = 10.
TEST(ModelTerms, QuadraticTermCount) {
  EXPECT_EQ(QuadraticTermCount(1), 3);
  EXPECT_EQ(QuadraticTermCount(2), 6);
  EXPECT_EQ(QuadraticTermCount(3), 10);
  EXPECT_EQ(QuadraticTermCount(4), 15);
}

TEST(ModelTerms, ListNamesCountAndOrder) {
  // The old entry must vanish: the function replaces the list and does not append to it.
  TStringsVector names = {"stale"};
  ListModelTermNames(2, {}, names);
  EXPECT_EQ(names, (TStringsVector{"b0", "b1", "b2", "b1,1", "b1,2", "b2,2", "b1,1,1", "b1,1,2",
                                   "b1,2,2", "b2,2,2", "b1,1,1,1", "b1,1,1,2", "b1,1,2,2",
                                   "b1,2,2,2", "b2,2,2,2"}));
  // Terms up to degree 4 in k variables number C(k + 4, 4): 15 for k = 2, as listed above, and 495
  // for k = 8.
  for (int k = 1; k <= 8; ++k) {
    ListModelTermNames(k, {}, names);
    EXPECT_EQ(static_cast<int64_t>(names.size()), Binomial(k + 4, 4)) << k;
  }
}

TEST(ModelTerms, ListNamesWithMixtureVariables) {
  TStringsVector names;
  ListModelTermNames(3, {0, 1}, names);  // variables 1 and 2 are mixture components
  // Guards the iterator range below, which would run past the end of a shorter list.
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(TStringsVector(names.begin(), names.begin() + 6),
            (TStringsVector{"b1", "b2", "b1,2", "b1,3", "b2,3", "b3,3"}));
  // With three variables the digits are single, so a text search suffices to find a repeated
  // mixture factor, also inside longer names such as b1,2,2.
  for (const auto &n : names) {
    EXPECT_EQ(n.find("1,1"), std::string::npos) << n;
    EXPECT_EQ(n.find("2,2"), std::string::npos) << n;
  }
  // Variable 3 is no mixture component and keeps its pure powers.
  EXPECT_NE(std::find(names.begin(), names.end(), "b3,3,3,3"), names.end());
}

TEST(ModelTerms, ParseCoefficientLines) {
  TMaskMatrix terms;
  TDataVector coefs;
  int32_t maxVar = 0;
  // Covers a decimal point, a decimal comma, blanks inside a name and an unreadable name without a
  // comma, which does not make the call fail.
  EXPECT_TRUE(ParseCoefficientLines({"b0 = 2.5", "b1,1 = 34,567", "b 1 , 3 =", "bx=4"}, terms,
                                    coefs, maxVar));
  ASSERT_EQ(terms.size(), 5u);
  EXPECT_EQ(terms[1], (TMaskVector{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(terms[2], (TMaskVector{0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(terms[3], (TMaskVector{0, 1, 3, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(coefs[1], 2.5);
  EXPECT_DOUBLE_EQ(coefs[2], 34.567);
  EXPECT_DOUBLE_EQ(coefs[3], 0);  // nothing after "="
  EXPECT_DOUBLE_EQ(coefs[4], 0);  // unreadable name: row and coefficient stay empty
  EXPECT_EQ(maxVar, 3);
  // Here the unreadable part is followed by a comma, and the call returns false; row 1 is still
  // there, filled with zeros.
  EXPECT_FALSE(ParseCoefficientLines({"bx,1=4"}, terms, coefs, maxVar));
  EXPECT_EQ(terms[1], TMaskVector(7, 0));
}

TEST(ModelTerms, ParseTermIndexMatrix) {
  TMaskMatrix terms;
  // The text from "=" on plays no part in the row: b1,2=3 gives factors 1 and 2.
  EXPECT_TRUE(ParseTermIndexMatrix({"b0", "b1,2=3", "b2,2,2"}, terms));
  ASSERT_EQ(terms.size(), 4u);
  EXPECT_EQ(terms[0], TMaskVector(7, 0));
  EXPECT_EQ(terms[2], (TMaskVector{0, 1, 2, 0, 0, 0, 0}));
  EXPECT_EQ(terms[3], (TMaskVector{0, 2, 2, 2, 0, 0, 0}));
  // Seven factors do not fit the six entries: the result is false, yet the first six stay in the
  // row.
  EXPECT_FALSE(ParseTermIndexMatrix({"b1,2,3,4,5,6,7"}, terms));
  EXPECT_EQ(terms[1], (TMaskVector{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(ParseTermIndexMatrix({"b1,y"}, terms));
}

TEST(ModelTerms, ReadCoefficientLineRefusesWhatCannotBeEvaluated) {
  TMaskVector row;
  double c = 0;
  int32_t maxVar = 0;
  EXPECT_TRUE(ReadCoefficientLine("b3,1=2", row, c, maxVar));
  EXPECT_EQ(maxVar, 3);  // the largest factor, not the last one written
  // Stricter than ParseCoefficientLines, which accepts bx=4: too many factors, too large or
  // negative a number, no "=", and a missing or empty factor are each refused.
  for (const char *bad : {"b1,2,3,4,5,6,7=1", "b101=1", "b-1=1", "b1", "bx=1", "b1,,2=1", "b=1"})
    EXPECT_FALSE(ReadCoefficientLine(bad, row, c, maxVar)) << bad;
}

TEST(ModelTerms, CollectUsedAndEvaluate) {
  // Terms b0, b3, b1,3
  TMaskMatrix terms = {TMaskVector(7, 0), {0, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0},
                       {0, 1, 3, 0, 0, 0, 0}};
  TMaskVector used;
  CollectUsedFactors(terms, used);
  // Distinct factors in rising order behind the placeholder 0; variable 2 occurs in no term.
  EXPECT_EQ(used, (TMaskVector{0, 1, 3}));

  // 2 + 0.5*x3 - 1.5*x1*x3 at x1 = 2, x3 = 4: 2 + 2 - 12 = -8 (by hand).
  TDataVector coefs = {0, 2, 0.5, -1.5};
  // x2 = 7 belongs to no term, so it would shift the result if it were picked up.
  TDataVector x = {0, 2, 7, 4};
  EXPECT_DOUBLE_EQ(EvalPolynomialModel(terms, coefs, x), -8);
  // Passing the list of used factors must not alter the value.
  EXPECT_DOUBLE_EQ(EvalPolynomialModel(terms, coefs, x, used), -8);
  // Only b0 = 2.5: the same value at every point.
  EXPECT_DOUBLE_EQ(EvalPolynomialModel({TMaskVector(7, 0), TMaskVector(7, 0)}, {0, 2.5}, {0, 9}),
                   2.5);
  // b1,1 = 2 at x1 = 3: 18.
  EXPECT_DOUBLE_EQ(EvalPolynomialModel({TMaskVector(7, 0), {0, 1, 1, 0, 0, 0, 0}}, {0, 2}, {0, 3}),
                   18);
  // A factor the point does not hold gives the missing value, not a read beyond the point.
  EXPECT_TRUE(IsMissing(EvalPolynomialModel(terms, coefs, {0, 1})));
}
