#pragma once
// Tail probabilities and quantiles of Student's t and the F distribution used by the regression
// tests. Temporary stand-ins under the names of the core's distribution unit (StatLib) until it is
// available here: they call ALGLIB's special functions. Integer degrees of freedom >= 1.

namespace regr_dist {

// P(T > t) for df degrees of freedom; 0.5 at t = 0.
double StudentTail(int df, double t);
// The t whose upper-tail probability is p (negative for p > 0.5), 0 < p < 1.
double StudentQuantile(int df, double p);
// P(F > f) for (df1, df2) degrees of freedom; 1 for f <= 0.
double FTail(int df1, int df2, double f);
// The f whose upper-tail probability is p, 0 < p <= 1.
double FQuantile(int df1, int df2, double p);

} // namespace regr_dist
