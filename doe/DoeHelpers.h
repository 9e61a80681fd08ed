#pragma once
// Row comparison of the design generators (rows of a design may be narrower than the run width).
// Internal to doe/.
#include "oxmat.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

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

// The rows of a design ordered by a weighted sum of their first `width` values (weights in
// [1, 2)), which rows equal within RowTolerance share within 2 * RowTolerance: a run is looked
// up among the few rows of nearly its sum instead of against every row.
class RowIndex {
public:
  explicit RowIndex(size_t width) : width_(width) {
    for (size_t i = 0; i < width; ++i) weights_.push_back(1 + std::fmod(0.6180339887498949 * static_cast<double>(i + 1), 1.0));
  }
  void Add(const TDataMatrix &design, size_t r) {
    byKey_.emplace(Key([&](size_t i) { return RowValue(design[r], i); }).sum, r);
  }
  // True when a row of design (every row of it added) equals x[0..width-1].
  bool Contains(const TDataMatrix &design, const double *x) const {
    const WeightedSum key = Key([&](size_t i) { return x[i]; });
    // The margin covers the tolerance and the rounding of two sums of this size.
    const double margin = 2 * RowTolerance + 4e-16 * static_cast<double>(width_ + 2) * key.scale;
    for (auto it = byKey_.lower_bound(key.sum - margin); it != byKey_.end() && it->first <= key.sum + margin; ++it)
      if (SameRow(design[it->second], x, width_)) return true;
    return false;
  }

private:
  struct WeightedSum {
    double sum = 0, scale = 0; // scale: the sum of the terms' magnitudes
  };
  template <class Value>
  WeightedSum Key(Value value) const {
    WeightedSum k;
    for (size_t i = 0; i < width_; ++i) {
      const double term = weights_[i] * value(i);
      k.sum += term;
      k.scale += std::fabs(term);
    }
    return k;
  }

  size_t width_;
  std::vector<double> weights_;
  std::multimap<double, size_t> byKey_;
};

} // namespace doedetail
