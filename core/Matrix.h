#pragma once
// A dense matrix of doubles, stored row by row. Used where the core needs a matrix addressed
// (column, row) from 1, and for determinants and inverses through ALGLIB.
//
// Index bases are part of every accessor's name: At0(row, col) is 0-based and row first;
// Elem1(col, row) is 1-based and column first. Both check their indices and raise
// std::out_of_range with the offending index and the matrix size.

#include <vector>

#include "oxmat.h"

class Matrix {
public:
  Matrix() = default;
  // rows x cols elements, each `fill`; negative sizes count as 0.
  Matrix(int rows, int cols, double fill = 0.0);
  // A rectangular copy of m (m.size() rows, m[0].size() columns); std::out_of_range when a row
  // is shorter than row 0.
  static Matrix FromDataMatrix(const TDataMatrix &m);
  TDataMatrix ToDataMatrix() const;

  int NrOfRows() const { return rows_; }
  int NrOfColumns() const { return cols_; }
  bool IsEmpty() const { return rows_ == 0 || cols_ == 0; }
  // New size; elements inside both sizes are kept, new ones are `fill`.
  void Resize(int rows, int cols, double fill = 0.0);
  void Fill(double x);

  // 0-based, row first.
  double &At0(int row, int col);
  double At0(int row, int col) const;
  // 1-based, column first.
  double &Elem1(int col, int row) { return At0(row - 1, col - 1); }
  double Elem1(int col, int row) const { return At0(row - 1, col - 1); }

  // Row-major storage, NrOfRows() * NrOfColumns() elements.
  const double *Data() const { return data_.data(); }
  double *Data() { return data_.data(); }

  // Determinant by LU decomposition (ALGLIB). MissingValue for a matrix that is empty, not
  // square, or holds a missing element.
  double Determinant() const;
  // Inverts in place by LU decomposition (ALGLIB). Returns false, leaving the matrix unchanged,
  // when it is empty, not square, holds a missing element or is singular (as ALGLIB judges).
  bool Invert(TMatInvReport *rep = nullptr);

  bool operator==(const Matrix &other) const = default;

private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<double> data_;
};
