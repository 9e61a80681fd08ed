#!/usr/bin/python3
# Mean and standard deviation of the range W of n standard normal values for n from 26 to 10^7,
# by adaptive quadrature (SciPy 1.10.1, Debian 12):
#   E[W] = integral over x of 1 - Phi(x)^n - (1 - Phi(x))^n,
#   Var W = integral over w > 0 of (w - E[W])^2 f(w),
#   f(w) = n (n-1) integral over x of phi(x) phi(x+w) (Phi(x+w) - Phi(x))^(n-2),
# the powers formed as exp(m log1p(-tails)) so that large n keep their digits.
# Run: /usr/bin/python3 core/tests/data/make_normal_range.py > core/tests/data/normal_range.csv
import math
from scipy import integrate, special

ndtr, log_ndtr = special.ndtr, special.log_ndtr


def phi(x):
    return math.exp(-0.5 * x * x) / math.sqrt(2 * math.pi)


def mean_range(n):
    m = math.sqrt(2 * math.log(n))
    f = lambda x: -math.expm1(n * log_ndtr(x)) - math.exp(n * log_ndtr(-x))
    return integrate.quad(f, -14, 14, points=[-m - 1, -m, -m + 1, 0, m - 1, m, m + 1],
                          epsabs=1e-14, epsrel=1e-13, limit=500)[0]


def density(n, w):
    def g(x):
        tails = ndtr(x) + ndtr(-x - w)
        return 0.0 if tails >= 1 else phi(x) * phi(x + w) * math.exp((n - 2) * math.log1p(-tails))
    c = -w / 2
    return n * (n - 1) * integrate.quad(g, c - 12, c + 12, points=[c - 2, c - 1, c, c + 1, c + 2],
                                        epsabs=1e-16, epsrel=1e-13, limit=500)[0]


def sd_range(n, mean):
    pts = [p for p in (mean - 2, mean - 1, mean - 0.5, mean, mean + 0.5, mean + 1, mean + 2) if p > 0]
    f = lambda w: (w - mean) ** 2 * density(n, w)
    return math.sqrt(integrate.quad(f, 0, mean + 12, points=pts, epsabs=1e-14, epsrel=1e-12, limit=500)[0])


if __name__ == "__main__":
    print("n;d2;d3")
    for n in (26, 31, 50, 100, 250, 1000, 10000, 1000000, 10000000):
        d2 = mean_range(n)
        print(f"{n};{d2:.15g};{sd_range(n, d2):.15g}")
