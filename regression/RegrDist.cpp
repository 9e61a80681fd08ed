#include "RegrDist.h"

#include <cmath>
#include <libalglib/specialfunctions.h>

namespace regr_dist {

double StudentTail(int df, double t) {
  if (t == 0) return 0.5;
  // studenttdistribution is the lower tail; its upper tail by symmetry keeps small values exact.
  return alglib::studenttdistribution(df, -t);
}

double StudentQuantile(int df, double p) {
  return -alglib::invstudenttdistribution(df, p);
}

double FTail(int df1, int df2, double f) {
  if (!(f > 0)) return 1.0;
  if (std::isinf(f)) return 0.0;
  return alglib::fcdistribution(df1, df2, f);
}

double FQuantile(int df1, int df2, double p) {
  return alglib::invfdistribution(df1, df2, p);
}

} // namespace regr_dist
