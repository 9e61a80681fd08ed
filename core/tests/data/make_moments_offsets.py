#!/usr/bin/env python3
# Skewness and excess kurtosis of one skewed sample shifted by 0, 1e6, 1e9 and 1e12, for
# moments_test.cpp and basicstat_test.cpp. Made once with mpmath 1.3.0 (Python 3.11) by
#   python3 core/tests/data/make_moments_offsets.py > core/tests/data/moments_offsets.csv
# The sample: 300 values of a gamma(2) variable (Python's random.gammavariate, seed 7) with a
# spread of about 1.4; each set holds offset + value as Doubles (rounded as the data would be),
# and its reference skewness n S3 / ((n-1)(n-2)) and kurtosis n(n+1) S4 / ((n-1)(n-2)(n-3))
# - 3(n-1)^2 / ((n-2)(n-3)) (S_k the sum of the k-th powers of (x - mean)/s, s with divisor
# n - 1) are computed from those Doubles with 50 digits.
# Lines: "offset;values;skewness;kurtosis".
import random
import mpmath as mp

mp.mp.dps = 50
rng = random.Random(7)
sample = [rng.gammavariate(2.0, 1.0) for _ in range(300)]
print("offset;values;skewness;kurtosis")
for offset in [0.0, 1e6, 1e9, 1e12]:
    xs = [offset + v for v in sample]
    x = [mp.mpf(v) for v in xs]
    n = len(x)
    m = mp.fsum(x) / n
    s = mp.sqrt(mp.fsum((v - m) ** 2 for v in x) / (n - 1))
    z = [(v - m) / s for v in x]
    skew = n * mp.fsum(t ** 3 for t in z) / ((n - 1) * (n - 2))
    kurt = n * (n + 1) * mp.fsum(t ** 4 for t in z) / ((n - 1) * (n - 2) * (n - 3)) - 3 * mp.mpf(n - 1) ** 2 / ((n - 2) * (n - 3))
    print(f"{offset!r};{' '.join(repr(v) for v in xs)};{mp.nstr(skew, 20)};{mp.nstr(kurt, 20)}")
