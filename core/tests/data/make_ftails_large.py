#!/usr/bin/env python3
# Reference F tails where both degrees of freedom are large, for StatLib_test.
# Made once with mpmath 1.2.1 (Debian 12, Python 3.11) by
#   /usr/bin/python3 core/tests/data/make_ftails_large.py > core/tests/data/ftails_large.csv
# (a second argument "check" also integrates the density directly at every tenth row with mpmath's
# quad, as make_tails_random.py does, and prints the largest relative difference to standard error).
# The draw is seeded (random.Random(5011)): both degrees of freedom log-uniform over 1e5..1e8
# (integers), a third of the pairs nearly equal; target tails log-uniform over 1e-300..0.5 for
# half the rows and over 1e-4900..1e-300 (below the range of a Double, in that of the extended
# type) for the other half. The point (a Double) comes from the normal approximation of ln F
# (mean 1/d2 - 1/d1, variance 2/d1 + 2/d2) at the target tail, so the tail there is only near the
# target (SciPy's quantile stops near 1e-15 at these degrees of freedom); rows whose tail is not
# below 1/2, or below 1e-4920, are skipped. The stored
# tail is computed at the point by mpmath with 60 digits, by f_upper of make_tails.py (the
# continued fraction of I_x(a, b), times x^a y^b / B(a, b) from loggamma).
# Columns: kind;df1;df2;x;tail (kind fsf; tail = upper tail at x).
import math
import os
import random
import sys

from mpmath import mp, mpf, exp, inf, log, loggamma, quad
from statistics import NormalDist

mp.dps = 60
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_tails import f_upper  # noqa: E402

rng = random.Random(5011)
rows = []
while len(rows) < 240:
    d1 = int(10 ** rng.uniform(5, 8))
    d2 = d1 + rng.randrange(-d1 // 20, d1 // 20 + 1) if rng.random() < 1 / 3 else int(10 ** rng.uniform(5, 8))
    # The target tail 10^-e; z with 1 - Phi(z) = 10^-e (its asymptotic form beyond 1e-300).
    e = rng.uniform(0.302, 300) if len(rows) % 2 == 0 else rng.uniform(300, 4900)
    L = e * math.log(10)
    z = -NormalDist().inv_cdf(10 ** -e) if e < 300 else math.sqrt(2 * L - math.log(4 * math.pi * L))
    f = math.exp(1 / d2 - 1 / d1 + z * math.sqrt(2 / d1 + 2 / d2))
    if not math.isfinite(f) or f <= 0:
        continue
    v = f_upper(d1, d2, f)
    if not (mpf(10) ** -4920 < v < 0.5):
        continue
    rows.append(f"fsf;{d1};{d2};{f!r};{mp.nstr(v, 22, min_fixed=1, max_fixed=0)}")
if len(sys.argv) > 1 and sys.argv[1] == "check":
    worst = 0
    for row in rows[::10]:
        _, d1, d2, x, v = row.split(";")
        a, b, x = mpf(int(d1)), mpf(int(d2)), mpf(float(x))
        c = a / 2 * log(a / b) - (loggamma(a / 2) + loggamma(b / 2) - loggamma((a + b) / 2))
        lnpdf = lambda u: c + (a / 2 - 1) * log(u) - (a + b) / 2 * log(1 + a * u / b)
        # Intervals that double from the density's decay length at x.
        h = x * mpf(10) ** -20
        length = min(abs(h / (lnpdf(x + h) - lnpdf(x))), x)
        pts = [x + length * (2 ** k - 1) for k in range(0, 80)] + [inf]
        worst = max(worst, abs(quad(lambda u: exp(lnpdf(u)), pts) / mpf(v) - 1))
    print(f"largest relative difference to direct integration: {mp.nstr(worst, 3)}", file=sys.stderr)
print("kind;df1;df2;x;tail")
print("\n".join(rows))
