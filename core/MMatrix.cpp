#include "MMatrix.h"

#include <algorithm>
#include <cmath>

TMMatrix::TMMatrix(int32_t cols, int32_t rows)
    : cols_(std::max<int32_t>(cols, 0)), rows_(std::max<int32_t>(rows, 0)),
      slots_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_)) {}

void TMMatrix::GetCell(int32_t col, int32_t row, TMComplex &z) const {
  if (InRange(col, row)) z = slots_[Slot(col, row)];
}

void TMMatrix::SetCell(int32_t col, int32_t row, TMComplex z) {
  if (InRange(col, row)) slots_[Slot(col, row)] = z;
}

void TMMatrix::AppendCell() { slots_.push_back(ComplexZero()); }

void TMMatrix::AddColumn() {
  // Rebuild the rectangular part in one pass; slots appended beyond it stay at the end.
  const size_t used = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
  std::vector<TMComplex> next;
  next.reserve(slots_.size() + static_cast<size_t>(rows_));
  for (int32_t r = 0; r < rows_; ++r) {
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * cols_);
    next.insert(next.end(), first, first + cols_);
    next.push_back(ComplexZero());
  }
  next.insert(next.end(), slots_.begin() + static_cast<std::ptrdiff_t>(used), slots_.end());
  slots_.swap(next);
  ++cols_;
}

void TMMatrix::DeleteColumn(int32_t col) {
  if (col < 1 || col > cols_) return;
  const size_t used = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
  std::vector<TMComplex> next;
  next.reserve(slots_.size());
  for (size_t i = 0; i < used; ++i)
    if (static_cast<int32_t>(i % static_cast<size_t>(cols_)) != col - 1) next.push_back(slots_[i]);
  next.insert(next.end(), slots_.begin() + static_cast<std::ptrdiff_t>(used), slots_.end());
  slots_.swap(next);
  --cols_;
}

void TMMatrix::ExchangeCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  if (!InRange(col1, row1) || !InRange(col2, row2)) return;
  std::swap(slots_[Slot(col1, row1)], slots_[Slot(col2, row2)]);
}

void TMMatrix::Resize(int32_t cols, int32_t rows) {
  cols = std::max<int32_t>(cols, 0);
  rows = std::max<int32_t>(rows, 0);
  const size_t wanted = static_cast<size_t>(cols) * static_cast<size_t>(rows);
  if (slots_.size() < wanted)
    slots_.resize(wanted, ComplexZero());
  else if (slots_.size() > wanted)
    slots_.erase(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(slots_.size() - wanted));
  cols_ = cols;
  rows_ = rows;
}

void TMMatrix::Assign(const TMMatrix &source) {
  if (this == &source) return;
  const size_t count = static_cast<size_t>(source.cols_) * static_cast<size_t>(source.rows_);
  if (slots_.size() == count) {
    cols_ = source.cols_;
    rows_ = source.rows_;
  } else {
    Resize(source.cols_, source.rows_);
  }
  std::copy(source.slots_.begin(), source.slots_.begin() + static_cast<std::ptrdiff_t>(count), slots_.begin());
}

// Row-by-column product, accumulated cell by cell in the order of the summation index.
TMMatrix TMMatrix::Multiply(const TMMatrix &b, TMatrixProgress *progress) const {
  if (cols_ != b.rows_)
    throw EMatrixMathError(
        "Operation can't complete because first matrix column count not equal second matrix row count.");
  TMMatrix c(b.cols_, rows_);
  if (progress) progress->Show(rows_);
  for (int32_t a = 1; a <= rows_; ++a)
    for (int32_t bc = 1; bc <= b.cols_; ++bc) {
      TMComplex sum = ComplexZero();
      for (int32_t i = 1; i <= cols_; ++i)
        sum = ComplexAdd(sum, ComplexMul(slots_[Slot(i, a)], b.slots_[b.Slot(bc, i)]));
      c.slots_[c.Slot(bc, a)] = sum;
    }
  if (progress) progress->Hide();
  return c;
}

// Gauss-Jordan inversion with partial pivoting (Golub & Van Loan, Matrix Computations, 3.2 and
// 3.4): forward elimination on [A | I] with row exchanges, each pivot row divided by its pivot,
// then back substitution on the right half. The work runs on a dense copy so that a singular
// matrix or a cancel leaves the matrix as it was.
TInvertResult TMMatrix::Invert(TMatrixProgress *progress) {
  if (cols_ != rows_) throw EMatrixMathError("Matrix Not Square.");
  const int32_t n = rows_;
  const size_t w = 2 * static_cast<size_t>(n);
  auto at = [&](std::vector<TMComplex> &m, int32_t r, size_t c) -> TMComplex & {
    return m[static_cast<size_t>(r) * w + c];
  };

  struct Hider {
    TMatrixProgress *p;
    ~Hider() {
      if (p) p->Hide();
    }
  } hider{progress};
  // Sets the position and lets events through; true when the user asked to stop.
  auto checkpoint = [&](int position) {
    if (!progress) return false;
    progress->SetPosition(position);
    return progress->StopRequested();
  };
  if (progress) progress->Show(2 * n + n / 2);

  std::vector<TMComplex> work(static_cast<size_t>(n) * w);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) at(work, r, static_cast<size_t>(c)) = slots_[Slot(c + 1, r + 1)];
  for (int32_t k = 0; k < n; ++k) {
    at(work, k, static_cast<size_t>(n + k)) = MakeComplex(1.0, 0.0);
    if (checkpoint(k + 1)) return TInvertResult::Cancelled;
  }

  for (int32_t c = 0; c < n; ++c) {
    const size_t cc = static_cast<size_t>(c);
    // The pivot is the largest modulus in the column (for real matrices the largest |re|); a
    // tie keeps the upper row.
    int32_t pivotRow = c;
    double pivotAbs = ComplexAbs(at(work, c, cc));
    for (int32_t e = c + 1; e < n; ++e) {
      const double a = ComplexAbs(at(work, e, cc));
      if (a > pivotAbs) {
        pivotAbs = a;
        pivotRow = e;
      }
    }
    if (checkpoint(c + 1 + n)) return TInvertResult::Cancelled;
    if (pivotAbs == 0.0) return TInvertResult::Singular;
    if (pivotRow != c)
      for (size_t f = cc; f < w; ++f) std::swap(at(work, c, f), at(work, pivotRow, f));
    const TMComplex pivot = at(work, c, cc);
    for (size_t f = cc + 1; f < w; ++f) at(work, c, f) = ComplexDiv(at(work, c, f), pivot);
    for (int32_t e = c + 1; e < n; ++e) {
      const TMComplex factor = at(work, e, cc);
      if (ComplexIsZero(factor)) continue;
      for (size_t f = cc + 1; f < w; ++f)
        at(work, e, f) = ComplexSub(at(work, e, f), ComplexMul(factor, at(work, c, f)));
    }
  }

  for (size_t e = static_cast<size_t>(n); e < w; ++e)
    for (int32_t r = n - 2; r >= 0; --r)
      for (int32_t c = r + 1; c < n; ++c)
        at(work, r, e) = ComplexSub(at(work, r, e), ComplexMul(at(work, r, static_cast<size_t>(c)), at(work, c, e)));

  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) slots_[Slot(c + 1, r + 1)] = at(work, r, static_cast<size_t>(n + c));
  checkpoint(2 * n);
  return TInvertResult::Done;
}

double TMMatrix::Norm() const {
  double sum = 0.0;
  const size_t used = static_cast<size_t>(cols_) * static_cast<size_t>(rows_);
  for (size_t i = 0; i < used; ++i) sum += ComplexAbs(slots_[i]);
  return std::sqrt(sum);
}
