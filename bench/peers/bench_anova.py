#!/usr/bin/python3
# Peer of bench_anova's one-way analysis: numpy's bincount on integer level codes (the codes made
# outside the timing): counts, sums and sums of squares per level (three bincounts), from them the
# level means, the between and within sums of squares and F (the one-pass formulas, the fastest
# numpy form; the analysis itself takes the within sum about the level means).
# Usage: bench_anova.py ROWS LEVELS ROUNDS; prints "first", "best" (wall seconds of the first call
# in this process and of the fastest of ROUNDS further calls) and "cpufirst", "cpubest" (the same in
# processor seconds). Debian's python3-numpy.
import sys

import numpy as np
from peertime import report


def one_way(codes, y, m):
    count = np.bincount(codes, minlength=m)
    sums = np.bincount(codes, weights=y, minlength=m)
    squares = np.bincount(codes, weights=y * y, minlength=m)
    means = sums / count
    grand = sums.sum() / len(y)
    between = float(np.dot(count, (means - grand) ** 2))
    within = float((squares - sums * means).sum())
    return between / (m - 1) / (within / (len(y) - m)), between, within


def main():
    n, m, rounds = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    i = np.arange(n)
    codes = (i % m).astype(np.intp)
    y = 100000.0 + 0.5 * (i % m) + 0.001 * (i % 97)
    run = lambda: one_way(codes, y, m)
    report(run, rounds)


main()
