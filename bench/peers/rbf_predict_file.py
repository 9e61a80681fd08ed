#!/usr/bin/python3
# Peer of BM_RbfPredict1e5 (bench_surrogates): scipy's RBFInterpolator on the model the benchmark
# fits, evaluating the benchmark's query points in one call. The benchmark writes the observations,
# responses and query points as raw float64 files; the inputs are divided by their ranges over the
# observations, as the program takes its distances, and the kernel is the program's gaussian
# exp(-r^2 / (2 sigma^2)): epsilon = 1 / (sigma sqrt 2), smoothing = the ridge, no polynomial tail
# (degree -1), so that both evaluate the same interpolant. Only the evaluation is timed (the fit and
# the files come before). Prints "first SECONDS" (the first evaluation), "best SECONDS", "median
# SECONDS" and "worst SECONDS" of five further ones in wall time, "cpufirst" and "cpubest" in
# processor time, and writes the first evaluation's values to OUTFILE.
# Usage: rbf_predict_file.py XFILE YFILE QFILE N VARIABLES SIGMA RIDGE OUTFILE
import sys
import time
import warnings

import numpy as np
from scipy.interpolate import RBFInterpolator

xfile, yfile, qfile = sys.argv[1:4]
n, k = int(sys.argv[4]), int(sys.argv[5])
sigma, ridge = float(sys.argv[6]), float(sys.argv[7])
x = np.fromfile(xfile, dtype=np.float64).reshape(n, k)
y = np.fromfile(yfile, dtype=np.float64)
q = np.fromfile(qfile, dtype=np.float64).reshape(-1, k)
spread = x.max(axis=0) - x.min(axis=0)
spread[spread == 0] = 1
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    model = RBFInterpolator(x / spread, y, kernel="gaussian", epsilon=1 / (sigma * np.sqrt(2)), smoothing=ridge,
                            degree=-1)
    qs = q / spread
    times, cpu = [], []
    values = None
    for _ in range(6):
        start, cpuStart = time.perf_counter(), time.process_time()
        v = model(qs)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - cpuStart)
        if values is None:
            values = v
values.astype(np.float64).tofile(sys.argv[8])
rest = sorted(times[1:])
print("first %.6f" % times[0])
print("best %.6f" % rest[0])
print("median %.6f" % rest[2])
print("worst %.6f" % rest[-1])
print("cpufirst %.6f" % cpu[0])
print("cpubest %.6f" % min(cpu[1:]))
