#include "RSMclass.h"

#include <algorithm>

namespace {

TDataMatrix RectangularCopy(const TDataMatrix &m) {
  TDataMatrix r;
  if (m.empty()) return r;
  const size_t cols = m[0].size();
  r.reserve(m.size());
  for (const auto &row : m) {
    TDataVector v(cols, MissingValue);
    std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(cols, row.size())), v.begin());
    r.push_back(std::move(v));
  }
  return r;
}

} // namespace

TRSM::TRSM(const TDataMatrix &x, const TDataMatrix &y) { SetData(x, y); }

void TRSM::SetData(const TDataMatrix &x, const TDataMatrix &y) {
  X = RectangularCopy(x);
  Y = RectangularCopy(y);
  NumObs = static_cast<int32_t>(X.size());
}
