#!/usr/bin/env python3
# 50-digit values of skewness, excess kurtosis and Anderson-Darling A^2 for the set offset1000 of
# basicstat_sets.csv (1e9 plus standard normal noise), where double-precision references lose
# digits to the offset. Made once with mpmath 1.3.0 by
#   python3 core/tests/data/make_basicstat_exact.py core/tests/data/basicstat_sets.csv
# (definitions as in make_basicstat_sets.py; the values are copied into basicstat_test.cpp).
import sys
import mpmath as mp

mp.mp.dps = 50
for line in open(sys.argv[1]).read().splitlines()[1:]:
    f = line.split(";")
    if f[0] != "offset1000":
        continue
    X = [mp.mpf(float(v)) for v in f[1].split()]
    n = len(X)
    m = sum(X) / n
    s = mp.sqrt(sum((v - m) ** 2 for v in X) / (n - 1))
    z = sorted((v - m) / s for v in X)
    skew = n * sum(t ** 3 for t in z) / ((n - 1) * (n - 2))
    kurt = n * (n + 1) * sum(t ** 4 for t in z) / ((n - 1) * (n - 2) * (n - 3)) - 3 * mp.mpf(n - 1) ** 2 / ((n - 2) * (n - 3))
    S = sum((2 * i + 1) * (mp.log(mp.ncdf(z[i])) + mp.log(mp.ncdf(-z[n - 1 - i]))) for i in range(n))
    print(f[0], mp.nstr(skew, 17), mp.nstr(kurt, 17), mp.nstr(-n - S / n, 17))
