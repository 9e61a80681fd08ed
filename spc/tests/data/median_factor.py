#!/usr/bin/python3
# The factor of the median chart, A2~(n) = 3 sigma_med(n) / d2(n), for normally distributed data:
# sigma_med(n) is the standard deviation of the median of n standard normal values (for even n
# the mean of the two middle values), by numerical integration of the order-statistic densities:
#   odd n = 2m+1:  Var = int x^2 n!/(m!)^2 Phi^m (1-Phi)^m phi dx
#   even n = 2m:   Var = int int_{u<v} ((u+v)/2)^2 n!/((m-1)!)^2 Phi(u)^(m-1) (1-Phi(v))^(m-1)
#                        phi(u) phi(v) dv du
# d2(n) = int 1 - (1-Phi)^n - Phi^n dx (as in chart_constants.py).
# Run: /usr/bin/python3 median_factor.py > median_factor.csv (scipy 1.10; a list of sizes as
# arguments computes only those)
import math
from scipy import integrate, stats, special
Phi = stats.norm.cdf; phi = stats.norm.pdf
def var_median(n):
    if n % 2:
        m = (n - 1) // 2
        lc = special.gammaln(n + 1) - 2 * special.gammaln(m + 1)
        f = lambda x: x * x * math.exp(lc + m * (stats.norm.logcdf(x) + stats.norm.logsf(x))) * phi(x)
        return integrate.quad(f, -10, 10, epsabs=1e-14, epsrel=1e-12, limit=400)[0]
    m = n // 2
    lc = special.gammaln(n + 1) - 2 * special.gammaln(m)
    g = lambda v, u: ((u + v) / 2) ** 2 * math.exp(lc + (m - 1) * (stats.norm.logcdf(u) + stats.norm.logsf(v))) * phi(u) * phi(v)
    return integrate.dblquad(g, -10, 10, lambda u: u, lambda u: 10, epsabs=1e-12, epsrel=1e-10)[0]
def d2(n):
    f = lambda x: 1 - (1 - Phi(x)) ** n - Phi(x) ** n
    return integrate.quad(f, -12, 12, epsabs=1e-13, epsrel=1e-13, limit=400)[0]
print("n,sigma_median,d2,A2m")
import sys
for n in ([int(a) for a in sys.argv[1:]] or list(range(2, 34)) + [40, 41, 60, 61, 100, 101, 150, 151, 200, 201]):
    s = math.sqrt(var_median(n))
    D2 = d2(n)
    print("%d,%.10f,%.10f,%.10f" % (n, s, D2, 3 * s / D2), flush=True)
