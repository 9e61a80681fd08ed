#!/usr/bin/env python3
# Anderson-Darling A^2 and p-value of 2000 standard normal values with one far outlier, for the
# far-tail table of basicstat_test.cpp and histstat_test.cpp. Made once with mpmath 1.3.0
# (Python 3.11) by
#   python3 core/tests/data/make_ad_outliers.py > core/tests/data/ad_outliers.csv
# The base values come from Python's random.gauss with seed 19 (printed, so the file is the
# reference, not the generator). For an outlier at k (in units of the base values' standard
# deviation 1) the column is the 2000 values followed by k; A^2 is computed with 50 digits from
# its definition with exact logarithms of both normal tails (mpmath's ncdf, which keeps its
# relative accuracy however far out), the mean and the standard deviation (divisor n - 1) of
# the 2001 Doubles; p from A* = A^2 (1 + 0.75/n + 2.25/n^2) by the published pieces
# (D'Agostino and Stephens 1986, table 4.9), empty where A* >= 13.
# (R's nortest is not installed here; this is its formula with exact tails.)
# Lines: "base;<2000 values>", then "outlier;k;A2;p".
import random
import mpmath as mp

mp.mp.dps = 50
rng = random.Random(19)
base = [rng.gauss(0.0, 1.0) for _ in range(2000)]
print("base;" + " ".join(repr(v) for v in base))


def a2_of(values):
    x = [mp.mpf(v) for v in values]
    n = len(x)
    m = mp.fsum(x) / n
    s = mp.sqrt(mp.fsum((v - m) ** 2 for v in x) / (n - 1))
    z = sorted((v - m) / s for v in x)
    S = mp.fsum((2 * i + 1) * (mp.log(mp.ncdf(z[i])) + mp.log(mp.ncdf(-z[n - 1 - i]))) for i in range(n))
    return -n - S / n, n


def p_of(a):
    if a >= 13:
        return None
    if a >= mp.mpf("0.6"):
        return mp.exp(mp.mpf("1.2937") - mp.mpf("5.709") * a + mp.mpf("0.0186") * a * a)
    if a >= mp.mpf("0.34"):
        return mp.exp(mp.mpf("0.9177") - mp.mpf("4.279") * a - mp.mpf("1.38") * a * a)
    if a >= mp.mpf("0.2"):
        return 1 - mp.exp(mp.mpf("-8.318") + mp.mpf("42.796") * a - mp.mpf("59.938") * a * a)
    return 1 - mp.exp(mp.mpf("-13.436") + mp.mpf("101.14") * a - mp.mpf("223.73") * a * a)


for k in [8.0, 9.3, 10.0, 20.0, 40.0]:
    a2, n = a2_of(base + [k])
    p = p_of(a2 * (1 + mp.mpf("0.75") / n + mp.mpf("2.25") / n ** 2))
    print(f"outlier;{k!r};{mp.nstr(a2, 20)};{'' if p is None else mp.nstr(p, 20)}")
