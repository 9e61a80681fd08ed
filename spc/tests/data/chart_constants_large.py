#!/usr/bin/python3
# Control-chart factors above subgroup size 25 for normally distributed data, from numerical
# integration of the distribution of the range W of n standard normal values (SciPy quad):
#   d2(n) = E[W]  = integral over x of 1 - Phi(x)^n - (1 - Phi(x))^n
#   d3(n)^2 = Var W = integral over w > 0 of (w - d2)^2 f(w),
#   f(w) = n (n-1) integral over x of phi(x) phi(x+w) (Phi(x+w) - Phi(x))^(n-2)
# (the powers formed as exp(m log1p(-tails)) so that large n keep their digits), and
#   c4(n) = sqrt(2/(n-1)) Gamma(n/2) / Gamma((n-1)/2) with mpmath (40 digits), and 1 - c4.
# Run (SciPy 1.10.1, mpmath 1.2.1, Debian 12):
#   /usr/bin/python3 chart_constants_large.py > chart_constants_large.csv
import math
import mpmath
from scipy import integrate, special

mpmath.mp.dps = 40
ndtr, log_ndtr = special.ndtr, special.log_ndtr
SQ2PI = math.sqrt(2 * math.pi)

def phi(x):
    return math.exp(-0.5 * x * x) / SQ2PI

def d2(n):
    m = math.sqrt(2 * math.log(n))
    f = lambda x: -math.expm1(n * log_ndtr(x)) - math.exp(n * log_ndtr(-x))
    return integrate.quad(f, -14, 14, points=[-m - 1, -m, -m + 1, 0, m - 1, m, m + 1],
                          epsabs=1e-14, epsrel=1e-13, limit=500)[0]

def range_density(n, w):
    # (Phi(x+w) - Phi(x)) = 1 - Phi(x) - Phi(-(x+w)), both tails formed directly.
    def g(x):
        tails = ndtr(x) + ndtr(-x - w)
        return 0.0 if tails >= 1 else phi(x) * phi(x + w) * math.exp((n - 2) * math.log1p(-tails))
    c = -w / 2
    return n * (n - 1) * integrate.quad(g, c - 12, c + 12, points=[c - 2, c - 1, c, c + 1, c + 2],
                                        epsabs=1e-16, epsrel=1e-13, limit=500)[0]

def d3(n, mean):
    f = lambda w: (w - mean) ** 2 * range_density(n, w)
    pts = [mean - 2, mean - 1, mean - 0.5, mean, mean + 0.5, mean + 1, mean + 2]
    pts = [p for p in pts if 0 < p < mean + 12]
    v = integrate.quad(f, 0, mean + 12, points=pts, epsabs=1e-14, epsrel=1e-12, limit=500)[0]
    return math.sqrt(v)

def c4(n):
    n = mpmath.mpf(n)
    return mpmath.sqrt(2 / (n - 1)) * mpmath.gamma(n / 2) / mpmath.gamma((n - 1) / 2)

print("n,A1,A2,A3,B3,B4,c2,d2,D3,D4,c4,d3,OneMinusC4")
for n in (26, 27, 30, 40, 50, 64, 75, 100, 150, 200, 300, 500, 1000, 2000, 5000, 10000, 100000, 10000000):
    D2 = d2(n)
    D3s = d3(n, D2)
    C4 = c4(n)
    u = mpmath.sqrt(1 - C4 * C4) / C4
    c2 = C4 * mpmath.sqrt(mpmath.mpf(n - 1) / n)
    A1 = 3 / (c2 * mpmath.sqrt(n))
    A3 = 3 / (C4 * mpmath.sqrt(n))
    A2 = 3 / (D2 * math.sqrt(n))
    B3 = max(0, 1 - 3 * u)
    B4 = 1 + 3 * u
    D3 = max(0.0, 1 - 3 * D3s / D2)
    D4 = 1 + 3 * D3s / D2
    vals = [A1, A2, A3, B3, B4, c2, D2, D3, D4, C4, D3s, 1 - C4]
    print(",".join([str(n)] + [mpmath.nstr(mpmath.mpf(v), 15, min_fixed=-30, max_fixed=30) for v in vals]))
