#!/usr/bin/python3
# Peer of BM_RbfFitAgainstScipy (bench_surrogates): scipy's RBFInterpolator fitted on the points
# the benchmark wrote to a temporary file, with the benchmark's kernel and ridge and no polynomial
# tail (degree -1), so that both solve the same N x N kernel system:
#   gaussian SIGMA RIDGE      exp(-r^2 / (2 sigma^2)): epsilon = 1 / (sigma sqrt 2), smoothing = ridge
#   cubic RIDGE               r^3: smoothing = ridge
#   multiquadric SIGMA RIDGE  sqrt(r^2 + sigma^2) = -sigma times scipy's -sqrt(1 + (r / sigma)^2):
#                             epsilon = 1 / sigma, smoothing = ridge / sigma (the same system, scaled)
# Only the fit is timed (the file is read before). Prints "first SECONDS" (the first fit) and
# "best SECONDS" (the fastest of five further fits) in wall time, "cpufirst" and "cpubest" the same
# in processor time.
# Usage: rbf_fit_file.py DATAFILE KERNEL [SIGMA] RIDGE
# DATAFILE: one point a line, its coordinates and then its response, separated by spaces.
import sys
import time
import warnings

import numpy as np
from scipy.interpolate import RBFInterpolator

data = np.loadtxt(sys.argv[1], ndmin=2)
x, y = data[:, :-1], data[:, -1]
kernel = sys.argv[2]
if kernel == "gaussian":
    sigma, ridge = float(sys.argv[3]), float(sys.argv[4])
    options = dict(kernel="gaussian", epsilon=1 / (sigma * np.sqrt(2)), smoothing=ridge)
elif kernel == "multiquadric":
    sigma, ridge = float(sys.argv[3]), float(sys.argv[4])
    options = dict(kernel="multiquadric", epsilon=1 / sigma, smoothing=ridge / sigma)
else:
    options = dict(kernel="cubic", smoothing=float(sys.argv[3]))
times, cpu = [], []
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    for _ in range(6):
        start, cpuStart = time.perf_counter(), time.process_time()
        RBFInterpolator(x, y, degree=-1, **options)
        times.append(time.perf_counter() - start)
        cpu.append(time.process_time() - cpuStart)
print("first %.6f" % times[0])
print("best %.6f" % min(times[1:]))
print("cpufirst %.6f" % cpu[0])
print("cpubest %.6f" % min(cpu[1:]))
