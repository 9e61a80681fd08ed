#!/usr/bin/python3
# Control-chart factors above subgroup size 25 for normally distributed data, from numerical
# integration of the distribution of the range W of n standard normal values:
#   d2(n) = E[W], d3(n) = sd W, by core/tests/data/make_normal_range.py (adaptive quadrature of
#   the range distribution), and
#   c4(n) = sqrt(2/(n-1)) Gamma(n/2) / Gamma((n-1)/2) with mpmath (40 digits), and 1 - c4.
# Run (SciPy 1.10.1, mpmath 1.2.1, Debian 12):
#   /usr/bin/python3 chart_constants_large.py > chart_constants_large.csv
import math
import os
import sys

import mpmath

# mean_range and sd_range: the quadratures of the core tests' fixture script.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../core/tests/data"))
from make_normal_range import mean_range, sd_range

mpmath.mp.dps = 40


def c4(n):
    n = mpmath.mpf(n)
    return mpmath.sqrt(2 / (n - 1)) * mpmath.gamma(n / 2) / mpmath.gamma((n - 1) / 2)

print("n,A1,A2,A3,B3,B4,c2,d2,D3,D4,c4,d3,OneMinusC4")
for n in (26, 27, 30, 40, 50, 64, 75, 100, 150, 200, 300, 500, 1000, 2000, 5000, 10000, 100000, 10000000):
    D2 = mean_range(n)
    D3s = sd_range(n, D2)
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
