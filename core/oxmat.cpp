#include "oxmat.h"

#include <cmath>

bool IsMissing(double x) {
  if (std::isnan(x) || std::isinf(x)) return true;
  if (std::fabs(x - MissingValue) < 1e-15) return true;
  return x >= OverflowValue;
}
