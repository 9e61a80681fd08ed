#!/usr/bin/env python3
"""Peer of bench_regression: numpy's least squares, coefficients only, on the model matrix of the
benchmark's own data, timed in the same run as the benchmark.

Usage: lstsq_peer.py DATA N K TERMS REPEATS
  DATA     N rows of K inputs followed by the response, little-endian doubles, row after row
  TERMS    the model's terms separated by ';', each its 1-based input numbers joined by ','
           ('0' for the constant); a repeated number is a power
  REPEATS  calls of numpy.linalg.lstsq that are timed
Prints the mean wall time of one call in seconds. The model matrix is formed before the timing.
numpy comes from Debian's python3-numpy (apt-get install python3-numpy).
"""
import sys
import time

import numpy as np


def main():
    path, n, k, terms, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
    data = np.fromfile(path, dtype="<f8").reshape(n, k + 1)
    x, y = data[:, :k], np.ascontiguousarray(data[:, k])
    cols = []
    for term in terms.split(";"):
        col = np.ones(n)
        for v in term.split(","):
            if v != "0":
                col = col * x[:, int(v) - 1]
        cols.append(col)
    X = np.column_stack(cols)
    del data, x, cols
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        np.linalg.lstsq(X, y, rcond=None)
        times.append(time.perf_counter() - t0)
    print(f"{sum(times) / len(times):.6f}")


if __name__ == "__main__":
    main()
