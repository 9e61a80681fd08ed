#include "RegrSubsets.h"

#include <cmath>
#include <utility>

namespace {

// Rows 0..a of the triangle restricted to the columns of a subset, in natural scale.
class TSubsetRows : public LsqRows {
 public:
  TSubsetRows(const std::vector<long double> &tri, const std::vector<long double> &scale, int a,
              std::vector<int> cols)
      : tri_(tri), scale_(scale), q_(static_cast<size_t>(a) + 2), cols_(std::move(cols)) {}
  void Row(int i, long double *out) const override {
    for (size_t j = 0; j < cols_.size(); ++j) {
      const size_t c = static_cast<size_t>(cols_[j]);
      out[j] = tri_[c * q_ + static_cast<size_t>(i)] / scale_[c];
    }
  }

 private:
  const std::vector<long double> &tri_, &scale_;
  size_t q_;
  std::vector<int> cols_;
};

} // namespace

TRegrSubsets::TRegrSubsets(const RegrData &data, const std::vector<RegrTerm> &terms, LsqRidge ridge)
    : n_(data.n), a_(static_cast<int>(terms.size())), ridge_(std::move(ridge)) {
  const RegrTermRows rows(data, terms);
  const size_t A = static_cast<size_t>(a_);
  const std::vector<long double> ss = LsqColumnSumSquares(rows, n_, a_, ridge_);
  scale_.resize(A);
  // A column without values keeps scale 1: every subset holding it is singular.
  for (size_t j = 0; j < A; ++j) scale_[j] = ss[j] > 0 && std::isfinite(ss[j]) ? 1.0L / std::sqrt(ss[j]) : 1.0L;
  LsqTriangle(rows, n_, a_, ridge_, scale_, data.y, tri_);
  const size_t Q = A + 2;
  ones_.assign(tri_.begin() + static_cast<long>(A * Q), tri_.begin() + static_cast<long>(A * Q + Q));
  y_.assign(tri_.begin() + static_cast<long>((A + 1) * Q), tri_.begin() + static_cast<long>((A + 1) * Q + Q));
}

std::unique_ptr<LsqRows> TRegrSubsets::SubsetRows(const std::vector<int> &cols) const {
  return std::make_unique<TSubsetRows>(tri_, scale_, a_, cols);
}

bool TRegrSubsets::Rss(const std::vector<int> &cols, double &rss, double &kappa) const {
  rss = 0;
  kappa = 0;
  const int k = static_cast<int>(cols.size());
  if (k == 0) return false;
  const TSubsetRows rows(tri_, scale_, a_, cols);
  LsqFactor fac;
  if (!fac.Factor(rows, a_ + 2, k, 0, y_, &ones_)) return false;
  long double s = fac.LeadingSse(k);
  if (!ridge_.Empty()) {
    // The folded ridge rows add ||L_S b||² to the residual.
    const std::vector<long double> b = fac.Solve();
    const size_t A = static_cast<size_t>(a_);
    for (size_t u = 0; u < static_cast<size_t>(ridge_.count); ++u) {
      long double lb = 0;
      for (size_t c = 0; c < cols.size(); ++c) lb += ridge_.rows[u * A + static_cast<size_t>(cols[c])] * b[c];
      s -= lb * lb;
    }
    if (s < 0) s = 0;
  }
  rss = static_cast<double>(s);
  // The normal matrix of the sub-model includes the ridge here; its norm differs from that of
  // F'F by the penalty's.
  long double sa = 0, si = 0;
  for (long double v : fac.Normal()) sa += std::fabs(v);
  for (long double v : fac.Inverse()) si += std::fabs(v);
  kappa = static_cast<double>(std::sqrt(sa) * std::sqrt(si));
  return true;
}
