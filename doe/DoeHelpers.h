#pragma once
// Row comparison of the design generators (rows of a design may be narrower than the run width).
// Internal to doe/.
#include "oxmat.h"

#include <cmath>
#include <cstddef>

namespace doedetail {

// Tolerance of the row comparisons: rows whose sum of absolute differences is below it are equal.
inline constexpr double RowTolerance = 1e-7;

// Element i of a row, 0 beyond its end (rows of a design may be narrower than the run width).
inline double RowValue(const TDataVector &row, size_t i) { return i < row.size() ? row[i] : 0.0; }

// True when the first `width` values of `row` equal x[0..width-1] within RowTolerance (sum of
// absolute differences).
inline bool SameRow(const TDataVector &row, const double *x, size_t width) {
  double sum = 0;
  for (size_t i = 0; i < width; ++i) sum += std::fabs(RowValue(row, i) - x[i]);
  return sum < RowTolerance;
}

} // namespace doedetail
