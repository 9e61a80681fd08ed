#include "DesignCriteria.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace design_criteria_test {

namespace {

Matrix M(const TDataMatrix &rows) { return Matrix::FromDataMatrix(rows); }

// The 2^2 factorial in coded units and the terms b0, b1, b2, b1,2 (row 0 of a term list is unused).
const Matrix kFactorial = M({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}});
const TMaskMatrix kInteractionModel = {{0}, {0}, {0, 1}, {0, 2}, {0, 1, 2}};

// Determinant by Gaussian elimination with partial pivoting (test oracle, independent of ALGLIB).
double ReferenceDet(TDataMatrix a) {
  const size_t n = a.size();
  double det = 1.0;
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    if (a[p][c] == 0.0) return 0.0;
    if (p != c) std::swap(a[p], a[c]), det = -det;
    det *= a[c][c];
    for (size_t r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      for (size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  return det;
}

// The criterion as the plain loop computes it: add 1e-5 to the diagonal until det >= 1e-26.
double ReferenceCriterion(const Matrix &design, const TMaskMatrix &terms, const TDataVector &point, int &steps) {
  Matrix fm, am;
  BuildModelMatrix(&design, terms, &point, fm);
  InformationMatrix(fm, am);
  TDataMatrix a = am.ToDataMatrix();
  steps = 0;
  double d = ReferenceDet(a);
  while (d < 1e-26) {
    for (size_t i = 0; i < a.size(); ++i) a[i][i] += 1e-5;
    ++steps;
    d = ReferenceDet(a);
  }
  return d;
}

// Hand results for the 2^2 factorial (exact in binary floating point).
TEST(DesignCriteria, FactorialModelAndInformationMatrix) {
  Matrix f;
  BuildModelMatrix(&kFactorial, kInteractionModel, nullptr, f);
  const TDataMatrix expectedF = {{1, -1, -1, 1}, {1, 1, -1, -1}, {1, -1, 1, -1}, {1, 1, 1, 1}};
  EXPECT_EQ(f.ToDataMatrix(), expectedF);
  EXPECT_EQ(f.Elem1(4, 1), 1.0);  // term b1,2 (column 4) in run 1
  Matrix m;
  InformationMatrix(f, m);
  const TDataMatrix fourI = {{4, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 4}};
  EXPECT_EQ(m.ToDataMatrix(), fourI);

  // A point alone gives its model row; powers repeat a variable number; a term row without a
  // closing 0 ends at the end of the row.
  const TMaskMatrix powers = {{}, {0}, {0, 1, 1}, {0, 1, 2, 2, 2, 2, 2}};
  const TDataVector point = {99, 3, 2};  // element 0 unused
  BuildModelMatrix(nullptr, powers, &point, f);
  EXPECT_EQ(f.ToDataMatrix(), (TDataMatrix{{1, 9, 96}}));
}

// det(diag(5, 4, 4, 4)) = 320 with the centre point added; the prediction variance with
// Minv = I/4 is f'f/4: 1/4 at the centre, 1 at a corner (hand results).
TEST(DesignCriteria, DeterminantAndPredictionVarianceOfTheFactorial) {
  EXPECT_DOUBLE_EQ(InformationDeterminant(kFactorial, kInteractionModel, {0, 0, 0}), 320.0);
  const Matrix quarter = M({{0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.25, 0}, {0, 0, 0, 0.25}});
  EXPECT_DOUBLE_EQ(PredictionVariance(quarter, kInteractionModel, {0, 0, 0}), 0.25);
  EXPECT_DOUBLE_EQ(PredictionVariance(quarter, kInteractionModel, {0, 1, 1}), 1.0);
}

// The full cubic in three variables (20 terms) in the term-list form.
TMaskMatrix CubicTerms() {
  TMaskMatrix t = {{0}, {0}};
  for (int i = 1; i <= 3; ++i) t.push_back({0, i});
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j) t.push_back({0, i, j});
  for (int i = 1; i <= 3; ++i)
    for (int j = i; j <= 3; ++j)
      for (int k = j; k <= 3; ++k) t.push_back({0, i, j, k});
  return t;
}

struct RidgeCase {
  const char *name;
  Matrix design;
  TMaskMatrix terms;
  TDataVector point;
};

// Designs with fewer runs than terms: the criterion equals the one of the plain stepping loop
// (oracle above, relative tolerance 1e-9); the cubic case takes that loop thousands of steps.
TEST(DesignCriteria, RidgeOfASingularDesignMatchesThePlainLoop) {
  const RidgeCase cases[] = {
      {"factorial, one run", M({{1, 1}}), kInteractionModel, {0, -1, 0.5}},
      {"factorial, two runs", M({{1, 1}, {-1, 1}}), kInteractionModel, {0, -1, -1}},
      {"no runs yet", Matrix(), kInteractionModel, {0, 0.5, 0.5}},
      {"cubic, one run", M({{0.5, -0.25, 1}}), CubicTerms(), {0, -1, 0.75, 0.2}},
      {"cubic, four runs", M({{1, 1, 1}, {-1, 1, -1}, {0.3, -0.6, 0.1}, {-1, -1, 1}}), CubicTerms(), {0, 0.1, 0.2, 0.3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int steps = 0;
    const double expected = ReferenceCriterion(c.design, c.terms, c.point, steps);
    const double d = InformationDeterminant(c.design, c.terms, c.point);
    EXPECT_NEAR(d, expected, 1e-9 * expected) << "reference steps " << steps;
    EXPECT_GE(d, 1e-26);
  }
  int steps = 0;
  ReferenceCriterion(cases[3].design, cases[3].terms, cases[3].point, steps);
  EXPECT_GT(steps, 1000);
}

// Which variables a shift x -> x + c leaves the model unchanged for: every term that holds the
// variable must come with the term that lacks one of its factors (hand-checked expansions, e.g.
// (x1 + c) x2 = x1 x2 + c x2 needs b2). Coding then centres those variables and only scales the
// others; a range that is empty, reversed, missing or infinite keeps the units.
TEST(DesignCriteria, CodingShiftsOnlyWhereTheModelStaysTheSame) {
  struct ShiftCase {
    const char *name;
    TMaskMatrix terms;
    std::vector<bool> keeps;  // variables 1, 2, 3
  } cases[] = {
      {"full quadratic", {{}, {0}, {0, 1}, {0, 2}, {0, 3}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}},
       {true, true, true}},
      {"mixture model b1 b2 b1,2 b1,3 b2,3 b3,3", {{}, {0, 1}, {0, 2}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}},
       {false, false, false}},
      {"b0 b1 b1,2 without b2", {{}, {0}, {0, 1}, {0, 1, 2}}, {false, true, true}},
      {"b0 b1,1 without b1", {{}, {0}, {0, 1, 1}, {0, 2}}, {false, true, true}},
      {"cubic b0 b1 b1,1 b1,1,1 in any order", {{}, {0, 1, 1, 1}, {0, 1}, {0}, {0, 1, 1}}, {true, true, true}},
  };
  for (const auto &c : cases)
    for (int v = 1; v <= 3; ++v) EXPECT_EQ(ShiftKeepsModel(c.terms, v), c.keeps[v - 1]) << c.name << ", x" << v;
  // With x1 + x2 a mixture's total, a term is present when x1 and x2 times it are (b3 beside b1,3
  // and b2,3; b0 beside b1 and b2): a shift of the process variable x3 keeps the model where the
  // lower terms so found complete it; the components themselves are never shifted.
  const std::vector<int> components{1, 2};
  const ShiftCase mixtureCases[] = {
      {"b1 b2 b1,2 b1,3 b2,3 b3,3", {{}, {0, 1}, {0, 2}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}}, {false, false, true}},
      {"with b1,3,3", {{}, {0, 1}, {0, 2}, {0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}, {0, 1, 3, 3}}, {false, false, true}},
      {"with b3,3,3", {{}, {0, 1}, {0, 2}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}, {0, 3, 3, 3}}, {false, false, true}},
      {"b1 b2 b1,3 b2,3", {{}, {0, 1}, {0, 2}, {0, 1, 3}, {0, 2, 3}}, {false, false, true}},
      {"b1,3 b2,3 b3,3 without b1, b2", {{}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}}, {false, false, false}},
      {"b1 b2 b1,3 b3,3 without b2,3", {{}, {0, 1}, {0, 2}, {0, 1, 3}, {0, 3, 3}}, {false, false, false}},
      {"b1 b2 b1,2,3 b2,3 without b1,2", {{}, {0, 1}, {0, 2}, {0, 1, 2, 3}, {0, 2, 3}}, {false, false, false}},
  };
  for (const auto &c : mixtureCases)
    for (int v = 1; v <= 3; ++v)
      EXPECT_EQ(ShiftKeepsModel(c.terms, v, components), c.keeps[v - 1]) << c.name << " (mixture), x" << v;
  // So coded from [1000, 1001], x3 is centred; the components are only scaled.
  const TVariableCoding process = TVariableCoding::FromRanges({0, 0, 1000}, {1, 1, 1001}, mixtureCases[0].terms, components);
  EXPECT_EQ(process.Centre, (TDataVector{0, 0, 1000.5}));
  EXPECT_EQ(process.Half, (TDataVector{1, 1, 0.5}));

  const TMaskMatrix quadratic = cases[0].terms, mixture = cases[1].terms;
  struct RangeCase {
    double lo, hi;
    const TMaskMatrix *terms;
    double centre, half;
  } ranges[] = {
      {-1, 1, &quadratic, 0, 1},          {0, 0.02, &quadratic, 0.01, 0.01}, {0, 0.02, &mixture, 0, 0.02},
      {0, 1, &mixture, 0, 1},             {-3, 2, &mixture, 0, 3},           {5, 5, &quadratic, 0, 1},
      {2, 1, &quadratic, 0, 1},           {MissingValue, 1, &quadratic, 0, 1},
      {0, std::numeric_limits<double>::infinity(), &quadratic, 0, 1},
  };
  for (const auto &r : ranges) {
    SCOPED_TRACE(std::to_string(r.lo) + ".." + std::to_string(r.hi));
    const TVariableCoding coding = TVariableCoding::FromRanges({r.lo, r.lo}, {r.hi, r.hi}, *r.terms);
    EXPECT_NEAR(coding.Centre[0], r.centre, 1e-15 * std::fabs(r.half));
    EXPECT_NEAR(coding.Half[0], r.half, 1e-15 * std::fabs(r.half));
    EXPECT_EQ(coding.Code(0, MissingValue), MissingValue);
    EXPECT_NEAR(coding.Decode(0, coding.Code(0, 0.7 * r.half)), 0.7 * r.half, 1e-15 * r.half);
  }
}

struct ErrorCase {
  const char *name;
  std::function<void()> call;
  const char *message;
};

TEST(DesignCriteria, RefusesMissingValuesAndWrongSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Matrix quarter = M({{0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.25, 0}, {0, 0, 0, 0.25}});
  Matrix out(1, 1, 7.0);
  const ErrorCase cases[] = {
      {"NaN in design", [&] { InformationDeterminant(M({{1, nan}, {1, 1}}), kInteractionModel, {0, 0, 0}); },
       "BuildModelMatrix: the design holds a missing value"},
      {"missing point", [&] { InformationDeterminant(kFactorial, kInteractionModel, {0, MissingValue, 0}); },
       "BuildModelMatrix: the point holds a missing value"},
      {"short point", [&] { InformationDeterminant(kFactorial, kInteractionModel, {0, 1}); },
       "BuildModelMatrix: the point has fewer values than the model has variables"},
      {"narrow design", [&] { InformationDeterminant(M({{1}, {-1}}), kInteractionModel, {0, 0, 0}); },
       "BuildModelMatrix: the design has fewer columns than the model has variables"},
      {"negative variable", [&] { BuildModelMatrix(&kFactorial, {{0}, {0, -2}}, nullptr, out); },
       "BuildModelMatrix: a term names a negative variable number"},
      {"no terms", [&] { BuildModelMatrix(&kFactorial, {{0}}, nullptr, out); }, "BuildModelMatrix: the model has no terms"},
      {"NaN in X", [&] { InformationMatrix(M({{1, nan}}), out); }, "InformationMatrix: the matrix holds a missing value"},
      {"Minv too small", [&] { PredictionVariance(M({{1, 0}, {0, 1}}), kInteractionModel, {0, 0, 0}); },
       "PredictionVariance: the inverse information matrix does not fit the model terms"},
      {"NaN in Minv",
       [&] {
         Matrix bad = quarter;
         bad.Elem1(2, 3) = nan;
         PredictionVariance(bad, kInteractionModel, {0, 0, 0});
       },
       "PredictionVariance: the inverse information matrix holds a missing value"},
      {"NaN point of the variance", [&] { PredictionVariance(quarter, kInteractionModel, {0, nan, 0}); },
       "BuildModelMatrix: the point holds a missing value"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no exception";
    } catch (const EDesignCriteriaError &e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_EQ(out, Matrix(1, 1, 7.0));  // a refused call leaves its output alone
}

} // namespace

}  // namespace design_criteria_test
