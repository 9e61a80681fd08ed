#!/usr/bin/python3
# Control-chart factors for normally distributed data, computed by numerical integration.
#   d2(n) = E[range of n standard normal values]
#         = integral of 1 - (1 - Phi(x))^n - Phi(x)^n over the real line
#   E[R^2] = 2 * double integral over x1 < xn of 1 - Phi(xn)^n - (1 - Phi(x1))^n
#            + (Phi(xn) - Phi(x1))^n, d3 = sqrt(E[R^2] - d2^2)
#   c4(n) = sqrt(2/(n-1)) * Gamma(n/2) / Gamma((n-1)/2)
# and the factors built from them (A1, A2, A3, B3, B4, c2, D3, D4).
# Run: /usr/bin/python3 chart_constants.py > chart_constants.csv
import math
from scipy import integrate, stats, special

Phi = stats.norm.cdf

def d2(n):
    f = lambda x: 1 - (1 - Phi(x)) ** n - Phi(x) ** n
    return integrate.quad(f, -12, 12, epsabs=1e-13, epsrel=1e-13, limit=400)[0]

def range_second_moment(n):
    # E[R^2] = 2 * int int_{u<v} [1 - Phi(v)^n - (1-Phi(u))^n + (Phi(v)-Phi(u))^n] du dv
    g = lambda u, v: 1 - Phi(v) ** n - (1 - Phi(u)) ** n + (Phi(v) - Phi(u)) ** n
    val = integrate.dblquad(lambda u, v: g(u, v), -10, 10, lambda v: -10, lambda v: v,
                            epsabs=1e-11, epsrel=1e-11)[0]
    return 2 * val

def c4(n):
    return math.sqrt(2.0 / (n - 1)) * math.exp(special.gammaln(n / 2) - special.gammaln((n - 1) / 2))

print("n,A1,A2,A3,B3,B4,c2,d2,D3,D4,c4,d3")
for n in range(2, 26):
    D2 = d2(n)
    d3 = math.sqrt(range_second_moment(n) - D2 * D2)
    C4 = c4(n)
    c2 = C4 * math.sqrt((n - 1) / n)
    A1 = 3 / (c2 * math.sqrt(n))
    A2 = 3 / (D2 * math.sqrt(n))
    A3 = 3 / (C4 * math.sqrt(n))
    B3 = max(0.0, 1 - 3 * math.sqrt(1 - C4 * C4) / C4)
    B4 = 1 + 3 * math.sqrt(1 - C4 * C4) / C4
    D3 = max(0.0, 1 - 3 * d3 / D2)
    D4 = 1 + 3 * d3 / D2
    print(",".join([str(n)] + ["%.10f" % v for v in (A1, A2, A3, B3, B4, c2, D2, D3, D4, C4, d3)]))
