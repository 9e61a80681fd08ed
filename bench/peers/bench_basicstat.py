#!/usr/bin/python3
# Peers of bench_basicstat: the outputs of ComputeBasicStat for one column with numpy and scipy, in
# two forms.
# "usual": each output by the call a user makes for it, as the figures of the issue were measured:
# np.sum, np.dot, np.argmin/argmax, np.min/max, np.mean, np.std (both divisors), scipy.stats.sem,
# np.diff for the successive differences, np.ptp, np.median, np.percentile (method "weibull", the
# positions (n+1)p), np.histogram, np.unique with first positions and counts for the repeated
# values and the modes, scipy.stats.anderson, scipy.stats.skew and kurtosis (bias-corrected),
# scipy.stats.variation.
# "lean": a hand-made program that sorts once and reuses the sorted data for the quartiles, the
# median, the modes and the Anderson-Darling statistic.
# Both give: count, sum, sum of squares, first minimum and maximum with their positions, mean, both
# standard deviations, standard error, half the mean square successive difference, range, R/d2 (d2
# of this n integrated once, outside the timing), floor(sqrt n) equal classes and the fullest one,
# the repeated values with their counts in order of first appearance and the modes,
# Anderson-Darling A^2 and its p-value, skewness and excess kurtosis (bias-corrected), coefficient
# of variation, quartiles at (n+1)/4 and 3(n+1)/4.
# Usage: bench_basicstat.py FILE ROUNDS [usual|lean] (FILE: the column as raw little-endian
# doubles; lean by default); prints "first", "best" (wall seconds of the first call and of the
# fastest of ROUNDS further calls) and "cpufirst", "cpubest" (the same in processor seconds).
# Debian's python3-numpy and python3-scipy.
import math
import sys

import numpy as np
from peertime import report
from scipy import integrate, special, stats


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


def ad_pvalue(a2, n):
    a = a2 * (1 + 0.75 / n + 2.25 / n ** 2)
    if a >= 13:
        return None
    if a >= 0.6:
        return math.exp(1.2937 - 5.709 * a + 0.0186 * a * a)
    if a >= 0.34:
        return math.exp(0.9177 - 4.279 * a - 1.38 * a * a)
    if a >= 0.2:
        return 1 - math.exp(-8.318 + 42.796 * a - 59.938 * a * a)
    return 1 - math.exp(-13.436 + 101.14 * a - 223.73 * a * a)


def lean(x, d2):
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
    out["ad"], out["adp"] = a2, ad_pvalue(a2, n)
    g1 = m3 / sd ** 3
    g2 = m4 / sd ** 4
    out["skew"] = n * g1 / ((n - 1) * (n - 2))
    out["kurt"] = n * (n + 1) * g2 / ((n - 1) * (n - 2) * (n - 3)) - 3 * (n - 1) ** 2 / ((n - 2) * (n - 3))
    out["cv"] = 100 * sd / mean
    out["q1"], out["median"], out["q3"] = (order_stat(s, (n + 1) / 4), order_stat(s, (n + 1) / 2),
                                           order_stat(s, 3 * (n + 1) / 4))
    return out


def usual(x, d2):
    n = len(x)
    out = {}
    out["sum"], out["sumsq"] = np.sum(x), np.dot(x, x)
    out["minindex"], out["maxindex"] = int(np.argmin(x)), int(np.argmax(x))
    out["min"], out["max"] = np.min(x), np.max(x)
    out["mean"] = np.mean(x)
    out["sd"], out["sdn"] = np.std(x, ddof=1), np.std(x)
    out["se"] = stats.sem(x)
    out["halfmssd"] = np.sum(np.diff(x) ** 2) / 2 / (n - 1)
    out["range"] = np.ptp(x)
    out["sigmard2"] = out["range"] / d2
    counts, _ = np.histogram(x, bins=math.isqrt(n))
    out["histmode"] = int(np.argmax(counts))
    values, first, repeats = np.unique(x, return_index=True, return_counts=True)
    rep = repeats >= 2
    if rep.any():
        order = np.argsort(first[rep])
        table = (repeats[rep][order], values[rep][order])
        out["modetable"] = table
        out["modes"] = table[1][table[0] == table[0].max()]
    a2 = stats.anderson(x, dist="norm").statistic
    out["ad"], out["adp"] = a2, ad_pvalue(a2, n)
    out["skew"] = stats.skew(x, bias=False)
    out["kurt"] = stats.kurtosis(x, bias=False)
    out["cv"] = 100 * stats.variation(x, ddof=1)
    out["median"] = np.median(x)
    out["q1"], out["q3"] = np.percentile(x, [25, 75], method="weibull")
    return out


def main():
    x = np.fromfile(sys.argv[1], dtype="<f8")
    rounds = int(sys.argv[2])
    form = usual if len(sys.argv) > 3 and sys.argv[3] == "usual" else lean
    d2 = d2_of(len(x))
    report(lambda: form(x, d2), rounds)


main()
