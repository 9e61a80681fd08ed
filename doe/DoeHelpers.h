#pragma once
// Small private helpers of the design generators: coding to [-1, 1] and back, row comparison,
// transposition and the case-insensitive search of the method keys. Internal to doe/; the
// numerical core's routines of the same meaning replace them once it offers them.
#include "oxmat.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace doedetail {

// Natural units to coded units: 2(x - lo)/(hi - lo) - 1. The caller keeps hi != lo.
inline double CodeValue(double x, double lo, double hi) { return 2.0 * (x - lo) / (hi - lo) - 1.0; }

// Coded units to natural units: lo + (hi - lo)(c + 1)/2.
inline double DecodeValue(double c, double lo, double hi) { return lo + (hi - lo) * (c + 1.0) / 2.0; }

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

// The transpose; the column count is taken from row 0, missing cells of shorter rows read as 0.
inline TDataMatrix TransposeDataMatrix(const TDataMatrix &m) {
  if (m.empty()) return {};
  TDataMatrix t(m[0].size(), TDataVector(m.size()));
  for (size_t r = 0; r < m.size(); ++r)
    for (size_t c = 0; c < t.size(); ++c) t[c][r] = RowValue(m[r], c);
  return t;
}

// ASCII case-insensitive substring test (the method keys are ASCII).
inline bool ContainsNoCase(std::string_view text, std::string_view key) {
  auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
  if (key.size() > text.size()) return false;
  for (size_t i = 0; i + key.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < key.size() && lower(text[i + j]) == lower(key[j])) ++j;
    if (j == key.size()) return true;
  }
  return false;
}

} // namespace doedetail
