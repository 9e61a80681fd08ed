// Vectors and matrices of the numerical core.
#include "Matrix.h"
#include "oxmat.h"

#include <gtest/gtest.h>

#include <libalglib/ap.h>

#include <QVariant>
#include <QVariantList>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace oxmat_vec_test {

namespace {
constexpr double M = MissingValue;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is relative above 1 and absolute below: with rel 1e-4 an expected 5e5 may be off
// by 50, an expected 0.25 by 1e-4. A failed ASSERT leaves this helper only, so the calling test
// runs on.
void ExpectNear(const TDataMatrix &got, const TDataMatrix &want, double rel) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "row " << i;
    for (size_t j = 0; j < want[i].size(); ++j)
      EXPECT_NEAR(got[i][j], want[i][j], rel * std::max(1.0, std::fabs(want[i][j]))) << i << "," << j;
  }
}
} // namespace

TEST(Vectors, Median) {
  struct Case {
    TDataVector a;
    double median;
  };
  const Case cases[] = {
      {{3, 1, 2}, 2},
      {{4, 1, 3, 2}, 2.5},
      {{}, M},
      {{7}, 7},
      {{5, 5, 1, 9}, 5},
      {{1, M, 3}, M},
      {{1, kNaN, 3}, M},
  };
  for (const Case &c : cases) EXPECT_EQ(Median(c.a), c.median);
}

TEST(Vectors, WhereVectorAndCompareOp) {
  struct Case {
    const char *op;
    double x;
    TDataVector idx;
  };
  const TDataVector v = {1, 2, 3, 2};
  // The expected indices are 0-based. Operator codes are matched exactly: lower-case "ge" and the
  // unsupported "NE" select nothing and do not throw.
  const Case cases[] = {
      {"GE", 2, {1, 2, 3}}, {"GT", 2, {2}},   {"LE", 2, {0, 1, 3}}, {"LT", 2, {0}},
      {"EQ", 2, {1, 3}},    {"ge", 2, {}},    {"NE", 2, {}},        {"", 2, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(WhereVector(v, c.op, c.x), c.idx) << c.op;
  // GT and GE are "not <=" and "not <", so a NaN element is selected by them.
  EXPECT_EQ(WhereVector({kNaN, 1}, "GT", 0), (TDataVector{0, 1}));
  EXPECT_EQ(WhereMatrix({{1, 5}, {6}}, "GT", 4), (TDataMatrix{{0, 1}, {1, 0}}));
  EXPECT_EQ(FindValueIndices({1, 1.000001, 2}, 1), (TMaskVector{0, 1}));
}

TEST(Vectors, Statistics) {
  EXPECT_EQ(SumValues(TDataVector{}), 0);
  EXPECT_EQ(SumValues(TDataVector{1, 2, 3.5}), 6.5);
  EXPECT_EQ(SumValues(TDataVector{1, M}), M);
  EXPECT_EQ(SumIntegers(TMaskVector{2147483647, 2147483647}), 4294967294LL);
  EXPECT_EQ(MeanOf(TDataVector{}), 0);
  EXPECT_EQ(MeanOf(TDataVector{1, 2, 6}), 3);
  // A value of 1e304 counts as missing although it differs from M, so the mean is M.
  EXPECT_EQ(MeanOf(TDataVector{1, 1e304}), M);
  // Standard deviation of 2, 4, 4, 4, 5, 5, 7, 9: sum of squares 32, variance 32/7.
  const TDataVector d = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_NEAR(StdDevOf(d), std::sqrt(32.0 / 7.0), 1e-15);
  EXPECT_EQ(StdDevOf(TDataVector{}), 0);
  EXPECT_EQ(StdDevOf(TDataVector{3}), 0);
  EXPECT_EQ(StdDevOf(TDataVector{3, M}), M);
  // Odd starting values show what an empty input writes: the mean becomes 0, while the variance is
  // left as it was.
  double mean = -1, var = -7;
  MeanAndVariance(TDataVector{}, mean, var);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(var, -7);
  MeanAndVariance(d, mean, var);
  EXPECT_EQ(mean, 5);
  EXPECT_NEAR(var, 32.0 / 7.0, 1e-15);
  MeanAndVariance(TDataVector{4}, mean, var);
  EXPECT_EQ(mean, 4);
  EXPECT_EQ(var, 0);

  // The first row sets the number of columns, so the surplus 99 is ignored and the second sum is 4
  // + 5 + 6 = 15. A row shorter than the first throws instead.
  const TDataMatrix m = {{1, 2, 3}, {4, 5, 6, 99}};
  EXPECT_EQ(RowSums(m), (TDataVector{6, 15}));
  EXPECT_EQ(ColumnSums(m), (TDataVector{5, 7, 9}));
  EXPECT_EQ(ColumnMaxima(m), (TDataVector{4, 5, 6}));
  EXPECT_EQ(ColumnMinima({{1, M}, {-3, 2}}), (TDataVector{-3, M}));
  EXPECT_EQ(ColumnMeansAsRow(m), (TDataMatrix{{2.5, 3.5, 4.5}}));
  // Rows before the 0-based start are skipped: from row 1 the means are (1 + 3) / 2 = 2 and (10 +
  // 20) / 2 = 15. The deviations divide by n - 1 = 1, which gives sqrt(1 + 1) and sqrt(25 + 25).
  const TDataMatrix t = {{0, 0, 0}, {0, 1, 10}, {0, 3, 20}};
  EXPECT_EQ(ColumnMeansFrom(t, 1), (TDataVector{0, 2, 15}));
  const TDataVector sd = ColumnStdDevsFrom(t, 1);
  EXPECT_EQ(sd[0], 0);
  EXPECT_NEAR(sd[1], std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(sd[2], std::sqrt(50.0), 1e-14);
  EXPECT_THROW(RowSums({{1, 2}, {3}}), std::out_of_range);
  EXPECT_EQ(AbsDataMatrix({{-1, M}, {2, -3}}), (TDataMatrix{{1, M}, {2, 3}}));
  EXPECT_EQ(AddScaledDataMatrix({{1, 2, 3}, {4, 5, 6}}, {{1, 1}}, 2), (TDataMatrix{{3, 4}}));
}

TEST(Vectors, SortWithIndexIsStableAndPutsMissingLast) {
  struct Case {
    TDataVector a;
    TDataVector sorted;
    TMaskVector pos;  // pos[0] untouched (-5)
  };
  const double inf = std::numeric_limits<double>::infinity();
  // For k from 1 up, pos[k] is the 1-based original position of the k-th sorted value. M, NaN,
  // -infinity, 1e304 and 1e305 go to the end in their original order, while -1e305 sorts as an
  // ordinary number. In the third case -2 stood fifth, so pos[1] is 5.
  const Case cases[] = {
      {{2, 1, 2}, {1, 2, 2}, {-5, 2, 1, 3}},
      {{}, {}, {-5}},
      {{3, M, 1, kNaN, -2, 1e304, 1}, {-2, 1, 1, 3, M, kNaN, 1e304}, {-5, 5, 3, 7, 1, 2, 4, 6}},
      {{-inf, 5, 1e305}, {5, -inf, 1e305}, {-5, 2, 1, 3}},
      {{-1e305, 0}, {-1e305, 0}, {-5, 1, 2}},
  };
  for (const Case &c : cases) {
    TDataVector a = c.a;
    TMaskVector pos = {-5};
    SortWithIndex(a, pos);
    EXPECT_EQ(pos, c.pos);
    ASSERT_EQ(a.size(), c.sorted.size());
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(c.sorted[i])) EXPECT_TRUE(std::isnan(a[i]));
      else EXPECT_EQ(a[i], c.sorted[i]) << i;
    }
    TDataVector b = c.a;
    SortValues(b);
    for (size_t i = 0; i < b.size(); ++i) {
      if (!std::isnan(c.sorted[i])) {
        EXPECT_EQ(b[i], c.sorted[i]);
      }
    }
  }
  TDataVector big(1000);
  // 7919 leaves 2 modulo 13, so the values cycle through 0 to 12 and each occurs 76 or 77 times:
  // plenty of ties to test stability with.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<double>((i * 7919) % 13);
  TMaskVector pos;
  SortWithIndex(big, pos);
  for (size_t k = 2; k < pos.size(); ++k) {
    ASSERT_LE(big[k - 2], big[k - 1]);
    if (big[k - 2] == big[k - 1]) {
      ASSERT_LT(pos[k - 1], pos[k]) << "equal values keep their order";
    }
  }
}

TEST(Vectors, RandomPermutationAndCeilLog2) {
  const TMaskVector p = RandomPermutation(50, 12345u);
  TMaskVector sorted = p;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[i], i + 1);
  EXPECT_EQ(RandomPermutation(50, 12345u), p);
  EXPECT_NE(RandomPermutation(50, 54321u), p);
  EXPECT_TRUE(RandomPermutation(0, 1u).empty());
  const std::pair<int64_t, int> cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1024, 10}, {1025, 11}};
  for (auto [n, k] : cases) EXPECT_EQ(CeilLog2(n), k) << n;
}

TEST(Vectors, RowsAndColumns) {
  const TDataMatrix m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  EXPECT_EQ(DataMatrixRow(m, 1), (TDataVector{4, 5, 6}));
  EXPECT_TRUE(DataMatrixRow(m, 3).empty());
  EXPECT_TRUE(DataMatrixRow(m, -1).empty());
  EXPECT_EQ(DataMatrixColumn(m, 2), (TDataVector{3, 6, 9}));
  EXPECT_TRUE(DataMatrixColumn(m, 3).empty());
  // A row too short for the column yields M here, whereas ExtractDataColumn throws for the same
  // input.
  EXPECT_EQ(DataMatrixColumn({{1, 2}, {3}}, 1), (TDataVector{2, M}));
  EXPECT_EQ(ExtractDataColumn(m, 0), (TDataVector{1, 4, 7}));
  EXPECT_THROW(ExtractDataColumn({{1, 2}, {3}}, 1), std::out_of_range);
  EXPECT_EQ(AppendDataColumn({{1}, {2}}, {5, 6, 7}), (TDataMatrix{{1, 5}, {2, 6}, {7}}));
  EXPECT_EQ(AppendDataColumn({{1}, {2}}, {5}), (TDataMatrix{{1, 5}, {2}}));
  EXPECT_EQ(AppendDataRow({{1, 2}}, std::vector<double>{3, 4}), (TDataMatrix{{1, 2}, {3, 4}}));
  EXPECT_EQ(AppendDataRow({{1, 2}}, std::vector<double>{3}), (TDataMatrix{{1, 2}}));
  EXPECT_EQ(AppendDataRow({}, std::vector<double>{3}), (TDataMatrix{{3}}));
  EXPECT_EQ(CopyDataMatrix({{1, 2}, {3, 4, 5}}), (TDataMatrix{{1, 2}, {3, 4}}));
  EXPECT_THROW(CopyDataMatrix({{1, 2}, {3}}), std::out_of_range);
  TDataVector v = {1, 2};
  InsertDataVector({8, 9}, v, 1);
  EXPECT_EQ(v, (TDataVector{1, 8, 9, 2}));
  EXPECT_THROW(InsertDataVector({8}, v, 5), std::out_of_range);
  TDataMatrix d = m;
  DeleteDataRow(5, d);
  EXPECT_EQ(d, m);
  DeleteDataRow(0, d);
  EXPECT_EQ(d, (TDataMatrix{{4, 5, 6}, {7, 8, 9}}));
  // Indices arrive as doubles and lose their fraction, so 0.9 selects row 0. Rows come out in the
  // order asked for.
  EXPECT_EQ(SelectDataRows(m, std::vector<double>{2, 0.9}), (TDataMatrix{{7, 8, 9}, {1, 2, 3}}));
  EXPECT_THROW(SelectDataRows(m, std::vector<double>{3}), std::out_of_range);
  EXPECT_THROW(SelectDataRows(m, std::vector<double>{-1}), std::out_of_range);
  EXPECT_EQ(GatherElements({10, 20, 30}, std::vector<double>{2, 0}), (TDataVector{30, 10}));
  EXPECT_THROW(GatherElements({10, 20, 30}, std::vector<double>{3}), std::out_of_range);
  EXPECT_THROW(GatherElements({10, 20, 30}, std::vector<double>{kNaN}), std::out_of_range);
  EXPECT_EQ(RemoveIndexedElements({10, 20, 30, 40}, std::vector<double>{3, 1}), (TDataVector{10, 30}));
  Matrix t(2, 3);
  // Elem1 takes the column first, then the row, both from 1, so this sets the last element of the
  // second row. MatrixRowToDataVector counts rows from 1 as well, and row 0 gives an empty vector.
  t.Elem1(3, 2) = 7;
  EXPECT_EQ(MatrixRowToDataVector(t, 2), (TDataVector{0, 0, 7}));
  EXPECT_TRUE(MatrixRowToDataVector(t, 3).empty());
  EXPECT_TRUE(MatrixRowToDataVector(t, 0).empty());
}

TEST(Vectors, DeleteDataRows) {
  const TDataMatrix m = {{1, 1}, {2, 2}, {3, 3}};
  struct Case {
    TDataMatrix idx;
    TDataMatrix result;
  };
  // The indices may stand in a column, {{0}, {2}}, or in a row, {{0, 2}}; both remove rows 0 and
  // 2. An index past the end, like the 7, is ignored. A 1 x 1, empty or ragged index matrix gives
  // an empty result, not a copy of m.
  const Case cases[] = {
      {{{1}}, {}},
      {{{0}, {2}}, {{2, 2}}},
      {{{0, 2}}, {{2, 2}}},
      {{{1, 7}}, {{1, 1}, {3, 3}}},
      {{}, {}},
      {{{0}, {}}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(DeleteDataRows(m, c.idx), c.result);
}

TEST(Vectors, StackAndCompare) {
  const TDataMatrix a = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(StackDataMatrices(a, {{7, 8}}), a);
  EXPECT_EQ(StackDataMatrices(a, {{7, 8, 9}}), (TDataMatrix{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  EXPECT_EQ(StackDataMatrices({}, {{7, 8}}), (TDataMatrix{{7, 8}}));
  EXPECT_EQ(StackDataMatrices(a, {{}}), a);
  EXPECT_EQ(StackDataMatrices(a, {}), a);

  // Element 0 takes no part, so 7 against 9 does not matter. In another element a difference of
  // 1e-8 already tells the points apart, and the lengths must agree.
  EXPECT_TRUE(SamePoint({7, 1, 2}, {9, 1, 2}));
  EXPECT_FALSE(SamePoint({7, 1, 2}, {7, 1, 2, 3}));
  EXPECT_FALSE(SamePoint({0, 1, 2}, {0, 1, 2 + 1e-8}));
  EXPECT_TRUE(SamePoint({}, {}));

  EXPECT_TRUE(SameDataMatrix({}, {}));
  // Unlike SamePoint, this comparison tolerates a difference of 1e-8; the shapes must still agree
  // row by row.
  EXPECT_TRUE(SameDataMatrix(a, {{1, 2, 3}, {4, 5, 6 + 1e-8}}));
  EXPECT_FALSE(SameDataMatrix(a, {{1, 2, 3}, {4, 5, 6.1}}));
  EXPECT_FALSE(SameDataMatrix(a, {{1, 2, 3}}));
  EXPECT_FALSE(SameDataMatrix({{1, 2}, {3}}, {{1, 2}, {3, 4}}));

  EXPECT_EQ(FindDataRows({{1, 2}, {3, 4}, {1, 2, 9}, {1, 2}}, std::vector<double>{1, 2}), (TDataVector{0, 3}));
  // A row matches when it begins with the sought values, so {1, 2, 3} at index 2 is found before
  // the equal row at 3. FindDataRows above wants equal lengths and skips {1, 2, 9}.
  EXPECT_EQ(FindIntegerRow({1, 2}, {{}, {1}, {1, 2, 3}, {1, 2}}), 2);
  EXPECT_EQ(FindIntegerRow({5}, {{1}, {2}}), -1);
}

TEST(Vectors, CodingAndTransform) {
  // Coding maps the range linearly onto -1 to 1: 2 * (5 - 0) / 10 - 1 = 0. Decoding goes back: the
  // middle 3 plus 0.5 times the half-width 1 is 3.5. A range of zero width gives M.
  EXPECT_EQ(CodeValue(5, 0, 10), 0);
  EXPECT_EQ(CodeValue(0, 0, 10), -1);
  EXPECT_EQ(CodeValue(10, 0, 10), 1);
  EXPECT_EQ(DecodeValue(-1, 2, 4), 2);
  EXPECT_EQ(DecodeValue(0.5, 2, 4), 3.5);
  EXPECT_EQ(CodeValue(1, 3, 3), M);
  EXPECT_EQ(CodeValue(M, 0, 1), M);
  EXPECT_EQ(DecodeValue(M, 0, 1), M);

  // Pseudo-components to proportions: vertices (rows of t) weighted by the pseudo-components.
  const TDataMatrix t = {{0.5, 0.25}, {0.5, 0.75}};
  const TDataVector x = {9, 0.5, 0.25};
  const TDataVector idx = {1, 2};
  // The elements of x named by idx are replaced by t times (0.5, 0.25): 0.5 * 0.5 + 0.25 * 0.25 =
  // 0.3125 and 0.5 * 0.5 + 0.75 * 0.25 = 0.4375. Element 0 is not in idx and keeps its 9.
  EXPECT_EQ(TransformComponents(t, x, idx), (TDataVector{9, 0.3125, 0.4375}));
  EXPECT_TRUE(TransformComponents({}, x, idx).empty());
  EXPECT_THROW(TransformComponents(t, x, {1, 5}), std::out_of_range);
}

TEST(LinearAlgebra, TransposeMultiply) {
  const TDataMatrix a = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(TransposeDataMatrix(a), (TDataMatrix{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_EQ(MultiplyDataMatrices(a, {{1, 0}, {0, 1}, {1, 1}}), (TDataMatrix{{4, 5}, {10, 11}}));
  EXPECT_TRUE(MultiplyDataMatrices(a, a).empty());
  // A missing element spoils only the results computed from it: row 0 becomes M, while row 1 is 1
  // + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(MultiplyDataMatrices({{1, M}, {1, 1}}, {{1, 2}, {3, 4}}), (TDataMatrix{{M, M}, {4, 6}}));
  EXPECT_EQ(IdentityDataMatrix(2), (TDataMatrix{{1, 0}, {0, 1}}));
  TDataMatrix s = {{1, M}, {2, 3}};
  ScaleDataMatrix(s, 2);
  EXPECT_EQ(s, (TDataMatrix{{2, M}, {4, 6}}));
  ScaleDataMatrix(s, 0);
  EXPECT_EQ(s, (TDataMatrix{{0, 0}, {0, 0}}));
}

TEST(LinearAlgebra, InvertDataMatrix) {
  // The second-difference matrix: inverse (1/4)[[3,2,1],[2,4,2],[1,2,3]], determinant 4.
  const TDataMatrix a = {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}};
  TMatInvReport rep;
  TDataMatrix inv;
  ASSERT_TRUE(InvertDataMatrix(a, rep, inv));
  ExpectNear(inv, {{0.75, 0.5, 0.25}, {0.5, 1, 0.5}, {0.25, 0.5, 0.75}}, 1e-15);
  EXPECT_GT(rep.r1, 0.05);
  EXPECT_NEAR(Matrix::FromDataMatrix(a).Determinant(), 4, 1e-14);

  struct Bad {
    const char *what;
    TDataMatrix m;
  };
  const Bad bad[] = {
      {"singular", {{1, 2}, {2, 4}}},
      {"zero", {{0, 0}, {0, 0}}},
      {"not square", {{1, 2, 3}, {4, 5, 6}}},
      {"empty", {}},
      {"missing element", {{1, M}, {0, 1}}},
      {"NaN element", {{1, kNaN}, {0, 1}}},
  };
  for (const Bad &b : bad) {
    // Old contents are planted before each call to prove that a failure clears both the matrix and
    // the report figure.
    inv = {{42}};
    rep.r1 = 5;
    EXPECT_FALSE(InvertDataMatrix(b.m, rep, inv)) << b.what;
    EXPECT_TRUE(inv.empty()) << b.what;
    EXPECT_EQ(rep.r1, 0) << b.what;
  }
}

TEST(LinearAlgebra, InvertWithRidge) {
  Matrix good = Matrix::FromDataMatrix({{4, 7}, {2, 6}});
  double det = 0;
  bool failed = true, ridged = true;
  InvertWithRidge(good, det, failed, ridged);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(ridged);
  EXPECT_NEAR(det, 10, 1e-14);
  ExpectNear(good.ToDataMatrix(), {{0.6, -0.7}, {-0.2, 0.4}}, 1e-15);

  // Singular: ridged by 1e-6 on the diagonal, det (1 + 1e-6)^2 - 1, inverse adj / det.
  Matrix sing = Matrix::FromDataMatrix({{1, 1}, {1, 1}});
  InvertWithRidge(sing, det, failed, ridged);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(ridged);
  const double e = 1e-6, d = 2 * e + e * e;
  EXPECT_NEAR(det / d, 1, 1e-9);
  // Here d is about 2e-6, so the elements are near 5e5 and the relative tolerance allows about 50.
  // Rounding errors made in forming 1 + e are magnified by 1 / d.
  ExpectNear(sing.ToDataMatrix(), {{(1 + e) / d, -1 / d}, {-1 / d, (1 + e) / d}}, 1e-4);

  // A matrix holding a missing value cannot be rescued: reported, and left as passed.
  Matrix lost = Matrix::FromDataMatrix({{1, M}, {0, 1}});
  // The inverse is written over the argument, so a copy is needed to see that a failure changes
  // nothing.
  const Matrix before = lost;
  InvertWithRidge(lost, det, failed, ridged);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(ridged);
  EXPECT_EQ(lost, before);
}

TEST(LinearAlgebra, MatrixIndexBases) {
  Matrix m(2, 3);
  m.At0(1, 2) = 5;
  EXPECT_EQ(m.Elem1(3, 2), 5);
  m.Elem1(1, 2) = 4;
  EXPECT_EQ(m.At0(1, 0), 4);
  EXPECT_THROW(m.At0(2, 0), std::out_of_range);
  EXPECT_THROW(m.Elem1(0, 1), std::out_of_range);
  EXPECT_THROW(m.Elem1(4, 1), std::out_of_range);
  // Resize keeps the common part and fills new elements with the given value: the third column
  // goes with its 5, the 4 stays, and the new third row is -1.
  m.Resize(3, 2, -1);
  EXPECT_EQ(m.ToDataMatrix(), (TDataMatrix{{0, 0}, {4, 0}, {-1, -1}}));
}

TEST(Conversions, VariantRoundTrip) {
  const TDataMatrix m = {{1, 2, 3}, {4, 5.5, M}};
  // The array has one row and one column more than the matrix. Data starts at index 0, and the
  // extra last row and column hold invalid variants, which the way back drops.
  const QVariant v = DataMatrixToVariant(m);
  const QVariantList rows = v.toList();
  ASSERT_EQ(rows.size(), 3);  // bounds 0..2
  for (const QVariant &r : rows) EXPECT_EQ(r.toList().size(), 4);  // bounds 0..3
  EXPECT_FALSE(rows[0].toList()[3].isValid());
  EXPECT_FALSE(rows[2].toList()[0].isValid());
  EXPECT_EQ(rows[1].toList()[1].toDouble(), 5.5);
  EXPECT_EQ(VariantToDataMatrix(v), m);

  // A one-dimensional array of n + 1 values is n rows of one column; texts convert.
  const QVariantList one = {QVariant(1.5), QVariant(QString("2,5")), QVariant(QString("x")), QVariant()};
  EXPECT_EQ(VariantToDataMatrix(QVariant(one)), (TDataMatrix{{1.5}, {2.5}, {M}}));
  EXPECT_TRUE(VariantToDataMatrix(QVariant(3.0)).empty());
  EXPECT_TRUE(VariantToDataMatrix(DataMatrixToVariant({})).empty());
}

TEST(Conversions, Real2DAndText) {
  alglib::real_2d_array a;
  DataMatrixToReal2D({{1, 2}, {3, 4}}, a);
  EXPECT_EQ(a.rows(), 2);
  EXPECT_EQ(a[1][0], 3);
  EXPECT_EQ(Real2DToDataMatrix(a), (TDataMatrix{{1, 2}, {3, 4}}));
  EXPECT_EQ(DataVectorToText({}), "[]");
  EXPECT_EQ(DataVectorToText({1, -2}), "[1,-2]");
}

}  // namespace oxmat_vec_test
