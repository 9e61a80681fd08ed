#!/usr/bin/env python3
# Reference t and F tails at randomly drawn points, for StatLib_test (the random-grid table).
# Made once with mpmath 1.2.1 and SciPy 1.10.1 (Debian 12, Python 3.11) by
#   /usr/bin/python3 core/tests/data/make_tails_random.py > core/tests/data/tails_random.csv
# (a second argument "check" also integrates the density directly at every eighth row with
# mpmath's quad and prints the largest relative difference to standard error: 3.1e-11, the
# quadrature's own accuracy over the far tails).
# The draw is seeded (random.Random(4703)): degrees of freedom log-uniform over 1..1e8 (integers,
# so almost none of them round), tails log-uniform over 1e-300..0.5 and, for one row in six, an
# upper tail above 1/2; a few rows at pairs of nearly equal F degrees of freedom. SciPy's t
# quantile and, for F, a bisection at 30 digits only propose the point (a Double); every stored
# tail is computed there by mpmath with 60 digits, by the functions of make_tails.py: the
# continued fraction of I_x(a, b) on the side where it converges, times x^a y^b / B(a, b) from
# mpmath's loggamma.
# Columns: kind;df1;df2;x;tail (kind tsf or fsf; tail = upper tail at x).
import math
import os
import random
import sys

from mpmath import mp, mpf, loggamma, log, exp, quad, inf
from scipy import stats

mp.dps = 60


# The tails of make_tails.py (the same continued fraction and prefactor).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tails import f_upper, t_upper  # noqa: E402


def integrate(lnpdf, x):
    """Upper tail by direct integration of the density from x > 0, on intervals that double from
    the density's decay length at x (so that heavy tails are covered as well as light ones)."""
    x = mpf(x)
    h = x * mpf(10) ** -20
    length = min(abs(h / (lnpdf(x + h) - lnpdf(x))), x)
    pts = [x + length * (2 ** k - 1) for k in range(0, 80)] + [inf]
    return quad(lambda u: exp(lnpdf(u)), pts)


def solve_point(tail, p, s0):
    """A Double x with tail(x) near p (tail decreasing in x): bisection on ln x at 30 digits
    (only the point is wanted; its tail is computed afterwards at full precision)."""
    with mp.workdps(30):
        lp = log(mpf(p))
        g = lambda s: log(tail(exp(mpf(s)))) - lp
        lo = hi = s0
        step = 1.0
        while g(lo) < 0:
            lo -= step
            step *= 2
        step = 1.0
        while g(hi) > 0:
            hi += step
            step *= 2
        for _ in range(60):
            mid = (lo + hi) / 2
            if g(mid) > 0:
                lo = mid
            else:
                hi = mid
        return math.exp((lo + hi) / 2)


def t_lnpdf(df):
    v = mpf(df)
    c = loggamma((v + 1) / 2) - loggamma(v / 2) - log(v * mp.pi) / 2
    return lambda u: c - (v + 1) / 2 * log(1 + u * u / v)


def f_lnpdf(d1, d2):
    a, b = mpf(d1), mpf(d2)
    c = a / 2 * log(a / b) - (loggamma(a / 2) + loggamma(b / 2) - loggamma((a + b) / 2))
    return lambda u: c + (a / 2 - 1) * log(u) - (a + b) / 2 * log(1 + a * u / b) if u > 0 else mpf(-10) ** 9


rng = random.Random(4703)


def draw_tail():
    p = 10 ** -rng.uniform(0.302, 300)
    return 1 - min(p, 0.45) if rng.random() < 1 / 6 else p


def draw_df(lo=0, hi=8):
    return max(1, int(10 ** rng.uniform(lo, hi)))


rows = []
check = len(sys.argv) > 1 and sys.argv[1] == "check"
worst = 0
for i in range(260):
    df = draw_df() if i >= 20 else [9999991, 999999, 99999989, 10000019, 1000003][i % 5] + rng.randrange(0, 50)
    p = draw_tail()
    t = float(stats.t.isf(p, df))
    if not math.isfinite(t) or t == 0 or abs(t) > 1e300:
        continue
    v = t_upper(df, t)
    rows.append(f"tsf;{df};0;{t!r};{mp.nstr(v, 22, min_fixed=1, max_fixed=0)}")
for i in range(300):
    if i < 60:
        # Nearly equal degrees of freedom, where both parameters of the beta function are large.
        base = draw_df(4, 8)
        d1, d2 = base, base + rng.randrange(-base // 10, base // 10 + 1)
    else:
        d1, d2 = draw_df(), draw_df()
    p = draw_tail()
    if f_upper(d1, d2, 1e300) > p:
        continue  # the point lies beyond the range of a Double
    f = solve_point(lambda u: f_upper(d1, d2, u), p, 0.0)
    v = f_upper(d1, d2, f)
    rows.append(f"fsf;{d1};{d2};{f!r};{mp.nstr(v, 22, min_fixed=1, max_fixed=0)}")
if check:
    for row in rows[::8]:
        kind, d1, d2, x, v = row.split(";")
        if float(x) <= 0:
            continue
        lnpdf = t_lnpdf(int(d1)) if kind == "tsf" else f_lnpdf(int(d1), int(d2))
        worst = max(worst, abs(integrate(lnpdf, float(x)) / mpf(v) - 1))
    print(f"largest relative difference to direct integration: {mp.nstr(worst, 3)}", file=sys.stderr)
print("kind;df1;df2;x;tail")
print("\n".join(rows))
