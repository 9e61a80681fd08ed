#include "Matrix.h"

#include <libalglib/linalg.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

Matrix::Matrix(int rows, int cols, double fill)
    : rows_(std::max(rows, 0)), cols_(std::max(cols, 0)),
      data_(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), fill) {
  if (rows_ == 0 || cols_ == 0) rows_ = cols_ = 0, data_.clear();
}

Matrix Matrix::FromDataMatrix(const TDataMatrix &m) {
  if (m.empty() || m[0].empty()) return Matrix();
  Matrix r(static_cast<int>(m.size()), static_cast<int>(m[0].size()));
  for (int i = 0; i < r.rows_; ++i) {
    if (m[i].size() < static_cast<size_t>(r.cols_))
      throw std::out_of_range("Matrix::FromDataMatrix: row " + std::to_string(i) + " has " +
                              std::to_string(m[i].size()) + " values, " + std::to_string(r.cols_) +
                              " needed");
    std::copy_n(m[i].begin(), r.cols_, r.data_.begin() + static_cast<ptrdiff_t>(i) * r.cols_);
  }
  return r;
}

TDataMatrix Matrix::ToDataMatrix() const {
  TDataMatrix m(rows_);
  for (int i = 0; i < rows_; ++i)
    m[i].assign(data_.begin() + static_cast<ptrdiff_t>(i) * cols_,
                data_.begin() + static_cast<ptrdiff_t>(i + 1) * cols_);
  return m;
}

void Matrix::Resize(int rows, int cols, double fill) {
  Matrix r(rows, cols, fill);
  const int nr = std::min(rows_, r.rows_), nc = std::min(cols_, r.cols_);
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j) r.data_[static_cast<size_t>(i) * r.cols_ + j] = At0(i, j);
  *this = std::move(r);
}

void Matrix::Fill(double x) { std::fill(data_.begin(), data_.end(), x); }

double &Matrix::At0(int row, int col) {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
    throw std::out_of_range("Matrix: element (row " + std::to_string(row) + ", column " +
                            std::to_string(col) + ") outside a " + std::to_string(rows_) + " x " +
                            std::to_string(cols_) + " matrix (0-based)");
  return data_[static_cast<size_t>(row) * cols_ + col];
}

double Matrix::At0(int row, int col) const { return const_cast<Matrix *>(this)->At0(row, col); }

namespace {

bool Usable(int rows, int cols, const std::vector<double> &data) {
  if (rows == 0 || rows != cols) return false;
  return std::none_of(data.begin(), data.end(), [](double x) { return IsMissing(x); });
}

alglib::real_2d_array ToReal2D(int n, const double *data) {
  alglib::real_2d_array a;
  a.setlength(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = data[static_cast<size_t>(i) * n + j];
  return a;
}

} // namespace

double Matrix::Determinant() const {
  if (!Usable(rows_, cols_, data_)) return MissingValue;
  try {
    const alglib::real_2d_array a = ToReal2D(rows_, data_.data());
    return SafeValue(alglib::rmatrixdet(a, rows_));
  } catch (const alglib::ap_error &) {
    return MissingValue;
  }
}

bool Matrix::Invert(TMatInvReport *rep) {
  if (rep) *rep = TMatInvReport();
  if (!Usable(rows_, cols_, data_)) return false;
  try {
    alglib::real_2d_array a = ToReal2D(rows_, data_.data());
    alglib::ae_int_t info = 0;
    alglib::matinvreport r;
    alglib::rmatrixinverse(a, rows_, info, r);
    // info 1: solved; -3: singular or so close to singular that the inverse means nothing.
    if (info != 1) return false;
    for (int i = 0; i < rows_; ++i)
      for (int j = 0; j < cols_; ++j)
        if (!std::isfinite(a[i][j])) return false;
    for (int i = 0; i < rows_; ++i)
      for (int j = 0; j < cols_; ++j) data_[static_cast<size_t>(i) * cols_ + j] = a[i][j];
    if (rep) {
      rep->r1 = r.r1;
      rep->rinf = r.rinf;
    }
    return true;
  } catch (const alglib::ap_error &) {
    return false;
  }
}
