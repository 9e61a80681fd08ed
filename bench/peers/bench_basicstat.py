#!/usr/bin/python3
# Peer of bench_basicstat: the outputs of ComputeBasicStat for one column, computed with numpy and
# scipy as a careful user would (one sort serving the quartiles, the median, the modes and the
# Anderson-Darling statistic): count, sum, sum of squares, first minimum and maximum with their
# positions, mean, both standard deviations, standard error, half the mean square successive
# difference, range, R/d2 (d2 of this n integrated once, outside the timing), floor(sqrt n)
# equal classes and the fullest one, the repeated values with their counts in order of first
# appearance and the modes, Anderson-Darling A^2 and its p-value, skewness and excess kurtosis
# (bias-corrected), coefficient of variation, quartiles at (n+1)/4 and 3(n+1)/4.
# Usage: bench_basicstat.py FILE ROUNDS (FILE: the column as raw little-endian doubles); prints
# "first", "best" (wall seconds of the first call and of the fastest of ROUNDS further calls) and
# "cpufirst", "cpubest" (the same in processor seconds). Debian's
# python3-numpy and python3-scipy.
import math
import sys

import numpy as np
from peertime import report
from scipy import integrate, special


def d2_of(n):
    m = math.sqrt(2 * math.log(n))
    f = lambda x: -math.expm1(n * special.log_ndtr(x)) - math.exp(n * special.log_ndtr(-x))
    return integrate.quad(f, -14, 14, points=[-m, 0, m], limit=200)[0]


def order_stat(s, p):
    fl = math.floor(p)
    if fl < 1 or fl > len(s):
        return None
    v = s[fl - 1]
    return v + (p - fl) * (s[fl] - v) if fl < len(s) else v


def basic(x, d2):
    n = len(x)
    out = {}
    s = np.sort(x)
    out["sum"], out["sumsq"] = x.sum(), np.dot(x, x)
    out["minindex"], out["maxindex"] = int(x.argmin()), int(x.argmax())
    mn, mx = s[0], s[-1]
    mean = out["sum"] / n
    d = x - mean
    d2s = d * d
    m2, m3, m4 = d2s.sum(), np.dot(d2s, d), np.dot(d2s, d2s)
    sd = math.sqrt(m2 / (n - 1))
    out["sd"], out["sdn"], out["se"] = sd, math.sqrt(m2 / n), sd / math.sqrt(n)
    succ = np.diff(x)
    out["halfmssd"] = np.dot(succ, succ) / 2 / (n - 1)
    out["range"] = mx - mn
    out["sigmard2"] = (mx - mn) / d2
    bins = int(math.isqrt(n))
    counts = np.histogram(x, bins=bins, range=(mn, mx))[0]
    out["histmode"] = int(counts.argmax())
    # Runs of equal values in the sorted data; the repeated ones in order of first appearance.
    edges = np.flatnonzero(np.diff(s)) + 1
    starts = np.concatenate(([0], edges))
    runs = np.diff(np.concatenate((starts, [n])))
    rep = runs >= 2
    values, repcounts = s[starts[rep]], runs[rep]
    if len(values):
        code = np.searchsorted(values, x)
        code[code == len(values)] = 0
        hit = np.flatnonzero(values[code] == x)
        first = np.full(len(values), n)
        first[code[hit[::-1]]] = hit[::-1]  # the earliest position is written last
        order = np.argsort(first, kind="stable")
        out["modetable"] = (repcounts[order], values[order])
        out["modes"] = values[order][repcounts[order] == repcounts.max()]
    z = (s - mean) / sd
    i = np.arange(1, n + 1)
    a2 = -n - np.dot(2 * i - 1, special.log_ndtr(z) + special.log_ndtr(-z[::-1])) / n
    a = a2 * (1 + 0.75 / n + 2.25 / n ** 2)
    out["ad"] = a2
    out["adp"] = math.exp(1.2937 - 5.709 * a + 0.0186 * a * a) if 0.6 <= a < 13 else None
    g1 = m3 / sd ** 3
    g2 = m4 / sd ** 4
    out["skew"] = n * g1 / ((n - 1) * (n - 2))
    out["kurt"] = n * (n + 1) * g2 / ((n - 1) * (n - 2) * (n - 3)) - 3 * (n - 1) ** 2 / ((n - 2) * (n - 3))
    out["cv"] = 100 * sd / mean
    out["q1"], out["median"], out["q3"] = (order_stat(s, (n + 1) / 4), order_stat(s, (n + 1) / 2),
                                           order_stat(s, 3 * (n + 1) / 4))
    return out


def main():
    x = np.fromfile(sys.argv[1], dtype="<f8")
    rounds = int(sys.argv[2])
    d2 = d2_of(len(x))
    report(lambda: basic(x, d2), rounds)


main()
