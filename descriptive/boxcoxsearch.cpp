#include "boxcoxsearch.h"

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
