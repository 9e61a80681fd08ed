#include "MMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Builds a matrix from rows of complex numbers (row r, column c -> cell (c + 1, r + 1)).
TMMatrix FromRows(const std::vector<std::vector<TMComplex>> &rows) {
  TMMatrix m(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      m.SetCell(static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1), rows[r][c]);
  return m;
}

TMComplex Cell(const TMMatrix &m, int32_t col, int32_t row) {
  TMComplex z = MakeComplex(99, 99);
  m.GetCell(col, row, z);
  return z;
}

void ExpectCells(const TMMatrix &m, const std::vector<std::vector<TMComplex>> &rows, double tol) {
  ASSERT_EQ(m.Rows(), static_cast<int32_t>(rows.size()));
  ASSERT_EQ(m.Cols(), static_cast<int32_t>(rows[0].size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const TMComplex z = Cell(m, static_cast<int32_t>(c + 1), static_cast<int32_t>(r + 1));
      EXPECT_NEAR(z.Re, rows[r][c].Re, tol) << "row " << r + 1 << " col " << c + 1;
      EXPECT_NEAR(z.Im, rows[r][c].Im, tol) << "row " << r + 1 << " col " << c + 1;
    }
}

// Records what an operation did with its progress control and asks to stop at one position.
class RecordingProgress : public TMatrixProgress {
public:
  explicit RecordingProgress(int stopAt = -1) : stopAt_(stopAt) {}
  void Show(int maxPosition) override { max = maxPosition, shown = true; }
  void SetPosition(int position) override { positions.push_back(position); }
  bool StopRequested() override { return !positions.empty() && positions.back() == stopAt_; }
  void Hide() override { hidden = true; }
  int max = -1;
  bool shown = false, hidden = false;
  std::vector<int> positions;

private:
  int stopAt_;
};

TEST(TMMatrix, CellAccessOutsideTheMatrixChangesNothing) {
  TMMatrix m(2, 2);
  m.SetCell(1, 1, MakeComplex(5, 0));
  m.SetCell(3, 1, MakeComplex(7, 0));  // ignored
  m.SetCell(1, 0, MakeComplex(7, 0));  // ignored
  TMComplex z = MakeComplex(42, 43);
  m.GetCell(0, 1, z);
  EXPECT_EQ(z.Re, 42.0);
  m.GetCell(1, 3, z);
  EXPECT_EQ(z.Im, 43.0);
  EXPECT_EQ(Cell(m, 1, 1).Re, 5.0);
  EXPECT_TRUE(ComplexIsZero(Cell(m, 2, 2)));
  m.ExchangeCells(1, 1, 2, 2);
  EXPECT_EQ(Cell(m, 2, 2).Re, 5.0);
  EXPECT_TRUE(ComplexIsZero(Cell(m, 1, 1)));
}

// Norm: the square root of the sum of the moduli, so the 1 x 2 matrix (3, 4) gives sqrt(7), and
// the 1 x 1 matrix (3 + 4i) gives sqrt(5).
TEST(TMMatrix, NormIsTheRootOfTheSumOfModuli) {
  EXPECT_NEAR(FromRows({{MakeComplex(3, 0), MakeComplex(4, 0)}}).Norm(), std::sqrt(7.0), 1e-15);
  EXPECT_NEAR(FromRows({{MakeComplex(3, 4)}}).Norm(), std::sqrt(5.0), 1e-15);
}

TEST(TMMatrix, ColumnEditingKeepsCellPositions) {
  TMMatrix m = FromRows({{MakeComplex(1, 0), MakeComplex(2, 0)}, {MakeComplex(3, 0), MakeComplex(4, 0)}});
  m.AddColumn();
  ExpectCells(m, {{MakeComplex(1, 0), MakeComplex(2, 0), ComplexZero()},
                  {MakeComplex(3, 0), MakeComplex(4, 0), ComplexZero()}}, 0.0);
  m.DeleteColumn(1);
  ExpectCells(m, {{MakeComplex(2, 0), ComplexZero()}, {MakeComplex(4, 0), ComplexZero()}}, 0.0);
  m.DeleteColumn(0);  // no such column
  EXPECT_EQ(m.Cols(), 2);
}

// Resize removes slots from the front: the two cells of the old second row become the column.
TEST(TMMatrix, ResizeDropsLeadingSlotsAndAssignCopies) {
  TMMatrix m = FromRows({{MakeComplex(1, 0), MakeComplex(2, 0)}, {MakeComplex(3, 0), MakeComplex(4, 0)}});
  m.Resize(1, 2);
  ExpectCells(m, {{MakeComplex(3, 0)}, {MakeComplex(4, 0)}}, 0.0);
  m.Resize(2, 2);
  ExpectCells(m, {{MakeComplex(3, 0), MakeComplex(4, 0)}, {ComplexZero(), ComplexZero()}}, 0.0);
  TMMatrix copy(5, 1);
  copy.Assign(m);
  ExpectCells(copy, {{MakeComplex(3, 0), MakeComplex(4, 0)}, {ComplexZero(), ComplexZero()}}, 0.0);
}

// Product by hand: (1 2; 3 4)(i; 1) = (2 + i; 4 + 3i).
TEST(TMMatrix, MultiplyAndShapeError) {
  const TMMatrix a = FromRows({{MakeComplex(1, 0), MakeComplex(2, 0)}, {MakeComplex(3, 0), MakeComplex(4, 0)}});
  const TMMatrix b = FromRows({{MakeComplex(0, 1)}, {MakeComplex(1, 0)}});
  RecordingProgress progress;
  const TMMatrix c = a.Multiply(b, &progress);
  ExpectCells(c, {{MakeComplex(2, 1)}, {MakeComplex(4, 3)}}, 0.0);
  EXPECT_EQ(progress.max, 2);
  EXPECT_TRUE(progress.hidden);
  try {
    b.Multiply(b);
    FAIL() << "no exception";
  } catch (const EMatrixMathError &e) {
    EXPECT_EQ(e.Message(),
              "Operation can't complete because first matrix column count not equal second matrix row count.");
  }
}

struct InvertCase {
  const char *name;
  std::vector<std::vector<TMComplex>> a, inverse;
};

// Inverses: the 3 x 3 matrix by its cofactors (det 9), the complex 2 x 2 matrices by the formula
// adj(A)/det(A) worked by hand; all three agree with numpy.linalg.inv. Tolerance 1e-14 absolute.
TEST(TMMatrix, InvertKnownMatrices) {
  auto r = [](double re) { return MakeComplex(re, 0); };
  const InvertCase cases[] = {
      {"row exchange", {{r(0), r(1)}, {r(1), r(0)}}, {{r(0), r(1)}, {r(1), r(0)}}},
      {"3x3 real",
       {{r(4), r(7), r(2)}, {r(3), r(6), r(1)}, {r(2), r(5), r(3)}},
       {{r(13. / 9), r(-11. / 9), r(-5. / 9)}, {r(-7. / 9), r(8. / 9), r(2. / 9)}, {r(3. / 9), r(-6. / 9), r(3. / 9)}}},
      {"complex", {{r(2), MakeComplex(0, 1)}, {MakeComplex(1, -1), r(3)}},
       {{MakeComplex(15. / 26, 3. / 26), MakeComplex(1. / 26, -5. / 26)},
        {MakeComplex(-6. / 26, 4. / 26), MakeComplex(10. / 26, 2. / 26)}}},
      // Every real part is 0: the pivot is chosen by modulus, so this is not mistaken for singular.
      {"imaginary anti-diagonal", {{r(0), MakeComplex(0, 1)}, {MakeComplex(0, 1), r(0)}},
       {{r(0), MakeComplex(0, -1)}, {MakeComplex(0, -1), r(0)}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TMMatrix m = FromRows(c.a);
    RecordingProgress progress;
    EXPECT_EQ(m.Invert(&progress), TInvertResult::Done);
    ExpectCells(m, c.inverse, 1e-14);
    const int n = static_cast<int>(c.a.size());
    EXPECT_EQ(progress.max, 2 * n + n / 2);
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 2 * n);
    EXPECT_TRUE(progress.hidden);
  }
}

// A matrix that meets an exact zero pivot is reported singular, not handed back as a made-up
// inverse, and keeps its value; the zero first column would otherwise stop the elimination at once
// and leave the identity behind, which looks perfectly conditioned.
TEST(TMMatrix, InvertReportsSingularAndKeepsTheMatrix) {
  auto r = [](double re) { return MakeComplex(re, 0); };
  const std::vector<std::vector<std::vector<TMComplex>>> singular = {
      {{r(1), r(2)}, {r(2), r(4)}},
      {{r(0), r(1)}, {r(0), r(3)}},
      {{r(1), r(2), r(3)}, {r(2), r(4), r(6)}, {r(1), r(1), r(1)}},
  };
  for (const auto &a : singular) {
    TMMatrix m = FromRows(a);
    EXPECT_EQ(m.Invert(), TInvertResult::Singular);
    ExpectCells(m, a, 0.0);
  }
}

// A matrix that is singular only up to rounding (row 3 = row 1 + row 2) meets a pivot of the order
// of the rounding error instead of 0; callers judge such results by the condition estimate
// Norm(A) x Norm(inverse A), which is then of the order of 1/eps (the well-posed 3 x 3 matrix of
// InvertKnownMatrices gives about 13).
TEST(TMMatrix, NearlySingularShowsInTheConditionEstimate) {
  auto r = [](double re) { return MakeComplex(re, 0); };
  TMMatrix m = FromRows({{r(1), r(2), r(3)}, {r(4), r(5), r(6)}, {r(5), r(7), r(9)}});
  const double normA = m.Norm();
  ASSERT_EQ(m.Invert(), TInvertResult::Done);
  EXPECT_GT(normA * m.Norm(), 1e6);
}

TEST(TMMatrix, InvertCancelledAtACheckpointKeepsTheMatrix) {
  auto r = [](double re) { return MakeComplex(re, 0); };
  const std::vector<std::vector<TMComplex>> a = {{r(4), r(7), r(2)}, {r(3), r(6), r(1)}, {r(2), r(5), r(3)}};
  for (int stopAt : {1, 5}) {  // while widening; at the second pivot
    TMMatrix m = FromRows(a);
    RecordingProgress progress(stopAt);
    EXPECT_EQ(m.Invert(&progress), TInvertResult::Cancelled);
    EXPECT_EQ(progress.positions.back(), stopAt);
    EXPECT_TRUE(progress.hidden);
    ExpectCells(m, a, 0.0);
  }
}

TEST(TMMatrix, InvertRefusesANonSquareMatrixBeforeChangingIt) {
  TMMatrix m(2, 3);
  m.SetCell(1, 1, MakeComplex(1, 0));
  try {
    m.Invert();
    FAIL() << "no exception";
  } catch (const EMatrixMathError &e) {
    EXPECT_EQ(e.Message(), "Matrix Not Square.");
  }
  EXPECT_EQ(m.Cols(), 2);
  EXPECT_EQ(Cell(m, 1, 1).Re, 1.0);
}

} // namespace
