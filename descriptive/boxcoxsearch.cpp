#include "boxcoxsearch.h"

#include "histstat.h"
#include "moments.h"
#include "oxmat.h"

#include <algorithm>
#include <cmath>

double BoxCoxSearchBound(double shift, double dataMax) {
  if (!(dataMax > -1e303)) return 200;  // no data extracted
  const double base = std::fabs(std::fabs(shift) + 2 * dataMax);
  if (!std::isfinite(base) || base == 0) return 200;
  const double lnBase = std::log(base);
  if (lnBase == 0) return 200;  // base 1: any exponent keeps the values finite
  return std::min(200.0, std::log(1e300) / lnBase);
}

TBoxCoxSearchResult BoxCoxLambdaSearch(double A, const std::function<double(double)> &pAt,
                                       const std::function<bool()> &stop) {
  TBoxCoxSearchResult r;
  double lo = -A, hi = A;
  double h = 0;
  do {
    const double w = hi - lo;
    for (int i = 0; i <= 20; ++i) {
      const double lambda = lo + i * w / 20;
      const double p = pAt(lambda);
      ++r.Evaluations;
      if (!IsMissing(p) && p > r.BestP) {
        r.BestP = p;
        r.Lambda = lambda;
      }
      if (stop && stop()) {
        r.Stopped = true;
        return r;
      }
    }
    h = w / 2;
    lo = std::max(r.Lambda - h / 2, -A);
    hi = std::min(r.Lambda + h / 2, A);
  } while (h >= 1e-5);
  return r;
}

TDataVector BoxCoxScaledValues(const TDataVector &x, double lambda, double shift) {
  TDataVector kept;
  kept.reserve(x.size());
  for (double v : x)
    if (!IsMissing(BoxCoxTransform(v, lambda, shift))) kept.push_back(v);
  TDataVector t(kept.size());
  if (kept.empty()) return t;
  const double x0 = *std::min_element(kept.begin(), kept.end());
  const long double u0 = static_cast<long double>(x0) + std::fabs(shift) + 1;
  if (!(u0 > 0) || IsMissing(lambda)) {
    for (size_t i = 0; i < kept.size(); ++i) t[i] = BoxCoxTransform(kept[i], lambda, shift);
    return t;
  }
  const long double l = lambda;
  for (size_t i = 0; i < kept.size(); ++i) {
    // ln(u/u0) from the difference of the data, which is exact or nearly so: u itself would
    // round the data to the precision of the shifted sum.
    const long double r = std::log1p((static_cast<long double>(kept[i]) - x0) / u0);
    const long double v = std::fabs(lambda) < 1e-7 ? r : std::expm1(l * r) / l;
    t[i] = std::isfinite(v) ? static_cast<double>(v) : MissingValue;
  }
  return t;
}

double BoxCoxNormalityP(const TDataVector &x, double lambda, double shift, double *a2) {
  const TDataVector t = BoxCoxScaledValues(x, lambda, shift);
  double stat = MissingValue, adj = MissingValue, p = MissingValue;
  if (std::none_of(t.begin(), t.end(), [](double v) { return IsMissing(v); })) AndersonDarlingTest(t, stat, adj, p);
  if (a2) *a2 = stat;
  return p;
}
