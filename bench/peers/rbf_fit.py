#!/usr/bin/python3
# Peer of BM_RbfFit500x10 (bench_surrogates): scipy's RBFInterpolator fitted on the same 500 points
# in 10 dimensions (the benchmark's generator, an LCG, written out here), with the same kernel and
# ridge and no polynomial tail, so that both solve the same system. Prints the best of five fit
# times in milliseconds. Usage: rbf_fit.py cubic|gaussian
import sys
import time
import warnings

import numpy as np
from scipy.interpolate import RBFInterpolator

MASK = (1 << 64) - 1


def data(rows, n, seed):
    s = seed
    x = np.empty((rows, n))
    for i in range(rows):
        for k in range(n):
            s = (s * 6364136223846793005 + 1442695040888963407) & MASK
            x[i, k] = 2 * ((s >> 11) / 9007199254740992.0) - 1
    y = ((np.arange(1, n + 1) * x * x) + np.sin(3 * x)).sum(axis=1)
    return x, y


kernel = sys.argv[1] if len(sys.argv) > 1 else "cubic"
x, y = data(500, 10, 7)
if kernel == "gaussian":  # exp(-r^2 / (2 sigma^2)) with sigma 1.5, ridge 10^-6
    options = dict(kernel="gaussian", epsilon=1 / (1.5 * np.sqrt(2)), smoothing=1e-6)
else:  # r^3, ridge 10^-8
    options = dict(kernel="cubic", smoothing=1e-8)
best = float("inf")
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    for _ in range(5):
        start = time.perf_counter()
        RBFInterpolator(x, y, degree=-1, **options)
        best = min(best, time.perf_counter() - start)
print("%.3f" % (best * 1e3))
