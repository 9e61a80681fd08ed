#pragma once
// TMMatrix: a matrix of complex numbers addressed (column, row) from 1, with product,
// Gauss-Jordan inversion with partial pivoting, a norm and column editing. The regression window
// and the optimiser's dispersion estimate solve their normal equations with it (real numbers,
// imaginary parts 0).
//
// Cells live in a list of Cols x Rows slots, row by row: cell (c, r) is slot (r - 1) * Cols + c - 1,
// so the cells of a row are adjacent. A slot that was never written, or to which 0 + 0i was
// written, reads as 0 + 0i.

#include "MComplex.h"

#include <cstdint>
#include <vector>

// Raised for operands of the wrong shape, before anything is changed.
class EMatrixMathError : public vcl::Exception {
public:
  using vcl::Exception::Exception;
};

// Progress display and cancel request of a long matrix operation (a progress bar with a Cancel
// button in the windows; none in the numerical core). Every call comes from the thread that runs
// the operation.
class TMatrixProgress {
public:
  virtual ~TMatrixProgress() = default;
  // Shows the display with the range 0..maxPosition.
  virtual void Show(int maxPosition) = 0;
  virtual void SetPosition(int position) = 0;
  // Lets pending user-interface events through; true when the user asked to stop.
  virtual bool StopRequested() = 0;
  virtual void Hide() = 0;
};

// How an inversion ended.
enum class TInvertResult {
  Done,      // the matrix holds its inverse
  Singular,  // an exact zero pivot: the matrix is singular and keeps its value
  Cancelled  // the progress control asked to stop: the matrix keeps its value
};

class TMMatrix {
public:
  // All cols x rows cells 0 + 0i (negative counts are taken as 0).
  TMMatrix(int32_t cols = 0, int32_t rows = 0);

  int32_t Cols() const { return cols_; }
  int32_t Rows() const { return rows_; }

  // z := cell (col, row); a position outside 1..Cols, 1..Rows leaves z unchanged.
  void GetCell(int32_t col, int32_t row, TMComplex &z) const;
  // cell (col, row) := z; out-of-range positions are ignored.
  void SetCell(int32_t col, int32_t row, TMComplex z);
  // Appends one empty slot at the end of the slot list (the shape is not changed).
  void AppendCell();
  // Cols + 1: an empty cell at the end of every row; the other cells keep (column, row).
  void AddColumn();
  // Removes column col (1-based) from every row; Cols - 1. An invalid column is ignored.
  void DeleteColumn(int32_t col);
  // Swaps two cells; an out-of-range position is ignored.
  void ExchangeCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
  // Makes the slot count cols x rows by appending empty slots at the end or removing slots from the
  // front, then takes the new shape: cells do not keep their positions.
  void Resize(int32_t cols, int32_t rows);
  // Takes the source's shape and copies every cell.
  void Assign(const TMMatrix &source);

  // A x B (B.Cols columns, Rows rows). Raises EMatrixMathError when Cols differs from B.Rows.
  // The progress control (may be null) is shown during the product; the product cannot be
  // cancelled.
  TMMatrix Multiply(const TMMatrix &b, TMatrixProgress *progress = nullptr) const;
  // Replaces a square matrix by its inverse: Gauss-Jordan elimination on the matrix widened by the
  // identity, with partial pivoting by the modulus (ties keep the upper row), then back
  // substitution. Raises EMatrixMathError "Matrix Not Square." for a non-square matrix. An exact
  // zero pivot gives Singular, a stop request at a checkpoint gives Cancelled; in both cases the
  // matrix keeps the value it had. The progress control (may be null) runs over 0..2n + n div 2.
  TInvertResult Invert(TMatrixProgress *progress = nullptr);
  // The square root of the sum of the moduli of all cells.
  double Norm() const;

private:
  int32_t cols_ = 0;
  int32_t rows_ = 0;
  // The slot list; a zero value is an empty slot.
  std::vector<TMComplex> slots_;

  bool InRange(int32_t col, int32_t row) const { return col >= 1 && col <= cols_ && row >= 1 && row <= rows_; }
  size_t Slot(int32_t col, int32_t row) const {
    return static_cast<size_t>(row - 1) * static_cast<size_t>(cols_) + static_cast<size_t>(col - 1);
  }
};
