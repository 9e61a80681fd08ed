#!/usr/bin/python3
# Control-chart constants by numerical integration, to check the 3-decimal tables d2 and d3.
# Made once with SciPy 1.10.1 (Debian 12) by
#   /usr/bin/python3 core/tests/data/make_d2d3.py > core/tests/data/d2d3.csv
# d2(n) = E[W], W the range of n independent standard normal values:
#   E[W] = integral over x of 1 - Phi(x)^n - (1 - Phi(x))^n;
# d3(n) = sd of W, with E[W^2] = integral over x < y of (y - x)^2 n (n-1) phi(x) phi(y)
#   (Phi(y) - Phi(x))^(n-2).
import numpy as np
from scipy import integrate, stats

phi, Phi = stats.norm.pdf, stats.norm.cdf
print("n;d2;d3")
for n in range(2, 26):
    d2 = integrate.quad(lambda x: 1 - Phi(x) ** n - (1 - Phi(x)) ** n, -12, 12, epsabs=1e-13, limit=200)[0]
    ew2 = integrate.dblquad(
        lambda y, x: (y - x) ** 2 * n * (n - 1) * phi(x) * phi(y) * (Phi(y) - Phi(x)) ** (n - 2),
        -9, 9, lambda x: x, lambda x: 9, epsabs=1e-11)[0]
    print(f"{n};{d2:.10f};{np.sqrt(ew2 - d2 * d2):.10f}")
