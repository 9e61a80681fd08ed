#!/usr/bin/env python3
# Reference tails and quantiles of the normal, chi-square, Student t and F distributions over
# degrees of freedom 1..1e7 and tails 1e-300..0.5, for StatLib_test (the far-tail table).
# Made once with mpmath 1.3.0 (Python 3.11) by
#   python3 core/tests/data/make_tails.py > core/tests/data/tails.csv
# The points are proposed by rough approximations; every stored value is computed by mpmath with
# 60 digits:
#   - the incomplete beta function by the continued fraction of I_x(a, b) on the side where it
#     converges, times x^a y^b / B(a, b) from mpmath's loggamma (t and F tails);
#   - the incomplete gamma function by mpmath's gammainc (chi-square tails);
#   - the normal tails by mpmath's erfc, the normal quantile by findroot on the log tail.
# check_tails.R compares every row with R's pbeta/pgamma (TOMS 708, an independent algorithm).
# Columns: kind;df1;df2;x;tail
#   kind ntail: x = z, tail = Phi(z) (lower tail); kind nq: x = p, tail = z with Phi(z) = p;
#   csf / tsf / fsf: x = argument (a Double), tail = upper tail at x (an upper tail above 1/2
#   at negative t); the quantile of that tail is x.
import math
import sys
from mpmath import mp, mpf, loggamma, log, exp, erfc, sqrt, gammainc, findroot, inf
from statistics import NormalDist

mp.dps = 60


def beta_fraction(a, b, x):
    # Lentz's method for the continued fraction of I_x(a, b) (a B / (x^a y^b)).
    tiny = mpf(10) ** -300
    qab, qap, qam = a + b, a + 1, a - 1
    c = mpf(1)
    d = 1 - qab * x / qap
    d = 1 / (d if abs(d) > tiny else tiny)
    h = d
    for m in range(1, 10 ** 7):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1 + aa * d
        d = 1 / (d if abs(d) > tiny else tiny)
        c = 1 + aa / c
        c = c if abs(c) > tiny else tiny
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1 + aa * d
        d = 1 / (d if abs(d) > tiny else tiny)
        c = 1 + aa / c
        c = c if abs(c) > tiny else tiny
        de = d * c
        h *= de
        if abs(de - 1) < mpf(10) ** -55:
            return h
    raise RuntimeError("no convergence")


def beta_tails(a, b, x, y):
    """(I_x(a, b), 1 - I_x(a, b)) with y = 1 - x given exactly."""
    a, b = mpf(a), mpf(b)
    lnfront = a * log(x) + b * log(y) - (loggamma(a) + loggamma(b) - loggamma(a + b))
    if x < (a + 1) / (a + b + 2):
        lo = exp(lnfront) * beta_fraction(a, b, x) / a
        return lo, 1 - lo
    up = exp(lnfront) * beta_fraction(b, a, y) / b
    return 1 - up, up


def t_upper(df, t):
    t = mpf(t)
    v = mpf(df)
    x, y = v / (v + t * t), t * t / (v + t * t)
    lo, up = beta_tails(v / 2, mpf(1) / 2, x, y)
    return lo / 2 if t > 0 else 1 - lo / 2


def f_upper(d1, d2, f):
    f = mpf(f)
    den = mpf(d2) + mpf(d1) * f
    lo, up = beta_tails(mpf(d2) / 2, mpf(d1) / 2, mpf(d2) / den, mpf(d1) * f / den)
    return lo


def c_upper(df, x):
    return gammainc(mpf(df) / 2, mpf(x) / 2, inf, regularized=True)


def solve_log(tail, p, guess):
    """A Double x near the root of tail(x) = p (tail decreasing in x), on the log scale: the
    guess is widened to a bracket, which the Illinois method then closes."""
    lp = log(mpf(p))
    g = lambda s: log(tail(exp(s))) - lp
    lo = hi = mpf(math.log(guess))
    step = mpf(1)
    while g(lo) < 0:
        lo -= step
        step *= 2
    step = mpf(1)
    while g(hi) > 0:
        hi += step
        step *= 2
    s = findroot(g, (lo, hi), solver='illinois', tol=1e-40)
    return float(exp(s))


def normal_upper(p):
    return -NormalDist().inv_cdf(p) if p > 1e-300 else 37.0


def main():
    rows = []

    def add(kind, d1, d2, x, v):
        rows.append(f"{kind};{d1};{d2};{x!r};{mp.nstr(v, 22, min_fixed=1, max_fixed=0)}")

    # Normal: far lower tails and quantiles.
    for z in [-38.4, -37.5, -30.0, -20.0, -12.0, -9.3, -6.7, -5.0, -1.0, 0.5, 5.0]:
        add("ntail", 0, 0, z, erfc(-mpf(z) / sqrt(2)) / 2)
    for p in [1e-300, 1e-200, 1e-100, 1e-50, 1e-20, 1e-11, 1e-10, 3e-7, 1e-5, 0.001, 0.02, 0.0749, 0.075, 0.1,
              0.3, 0.5, 0.7, 0.925, 0.975, 0.999999]:
        g = lambda z: log(erfc(-z / sqrt(2)) / 2) - log(mpf(p))
        z0 = NormalDist().inv_cdf(p) if p != 0.5 else 0
        add("nq", 0, 0, p, findroot(g, mpf(z0), tol=1e-50) if p != 0.5 else mpf(0))

    dfs = [1, 2, 3, 5, 10, 30, 100, 1000, 10 ** 4, 10 ** 5, 10 ** 6, 10 ** 7]
    targets = [0.9, 0.5, 0.1, 1e-3, 1e-10, 1e-50, 1e-100, 1e-300]
    for df in dfs:
        for p in targets:
            z = normal_upper(p)
            guess = max(df * (1 - 2 / (9 * df) + z * math.sqrt(2 / (9 * df))) ** 3, 1e-3)
            x = solve_log(lambda s: c_upper(df, s), p, guess)
            add("csf", df, 0, x, c_upper(df, x))
    for df in dfs:
        for p in [0.999, 0.9] + targets[1:]:
            if p == 0.5:
                continue
            if p < 0.5:
                x = solve_log(lambda s: t_upper(df, s), p, normal_upper(p))
            else:
                x = -solve_log(lambda s: 1 - t_upper(df, -s), 1 - p, normal_upper(1 - p))
            add("tsf", df, 0, x, t_upper(df, x))
    fdf = [1, 2, 5, 30, 1000, 10 ** 5, 10 ** 7]
    fdf2 = [1, 3, 10, 100, 10 ** 4, 10 ** 7]
    for d1 in fdf:
        for d2 in fdf2:
            for p in [0.9, 0.5, 1e-3, 1e-10, 1e-100, 1e-300]:
                # Quantiles beyond the range of a Double are left out (the tail at 1e300 is larger).
                if f_upper(d1, d2, 1e300) > p:
                    continue
                x = solve_log(lambda s: f_upper(d1, d2, s), p, 1.0)
                add("fsf", d1, d2, x, f_upper(d1, d2, x))
        print(f"F {d1} done", file=sys.stderr)

    print("kind;df1;df2;x;tail")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
