# Reference Anderson-Darling p-values of Box-Cox transformed data that lie far from 0, where
# (u^lambda - 1)/lambda keeps only a few digits of the data's spread in double precision.
# Every transform, mean, deviation, normal tail and logarithm is computed with mpmath at
# 40 + |lambda| log10(max u) significant digits (at least 40 beyond the cancellation) from the exact double values of the data (u = x + 1, shift 0); the p-value
# is the D'Agostino-Stephens approximation of the adjusted statistic A* = A^2 (1 + 0.75/n + 2.25/n^2).
# Run: /usr/bin/python3 make_boxcox_offset_oracle.py   (numpy 1.24, mpmath 1.2.1; writes boxcox_offset_oracle.txt)
#
# File layout, per data set:  "set <name> <n> <bound>", the n values (%.17g), then
# "max <lambda*> <p*>" (largest p over [-bound, bound]: a 0.25 grid refined by golden sections)
# and lines "p <lambda> <p>" at fixed exponents.
import math
import numpy as np
import mpmath as mp



def pval(a):
    if a >= 13:
        return None
    c = mp.mpf
    if a >= c('0.6'):
        return mp.exp(c('1.2937') - c('5.709') * a + c('0.0186') * a * a)
    if a >= c('0.34'):
        return mp.exp(c('0.9177') - c('4.279') * a - c('1.38') * a * a)
    if a >= c('0.2'):
        return 1 - mp.exp(c('-8.318') + c('42.796') * a - c('59.938') * a * a)
    return 1 - mp.exp(c('-13.436') + c('101.14') * a - c('223.73') * a * a)


def p_at(xs, lam):
    # enough digits for u^lambda to keep the spread: |lambda| log10(max u) plus 40
    with mp.workdps(40 + int(abs(lam) * math.log10(max(xs) + 1))):
        return +p_at_digits(xs, lam)


def p_at_digits(xs, lam):
    lam = mp.mpf(lam)
    us = [mp.mpf(v) + 1 for v in xs]
    y = sorted(mp.log(u) if abs(lam) < mp.mpf('1e-7') else (u ** lam - 1) / lam for u in us)
    n = len(y)
    m = mp.fsum(y) / n
    s = mp.sqrt(mp.fsum((v - m) ** 2 for v in y) / (n - 1))
    S = mp.fsum((2 * i + 1) * (mp.log(mp.ncdf((y[i] - m) / s)) + mp.log(mp.ncdf(-(y[n - 1 - i] - m) / s)))
                for i in range(n))
    a2 = -n - S / n
    p = pval(a2 * (1 + mp.mpf('0.75') / n + mp.mpf('2.25') / n ** 2))
    return -1 if p is None else p


def maximise(xs, bound):
    grid = [-bound] + list(np.arange(-math.floor(bound * 4) / 4, bound, 0.25)) + [bound]
    ps = [p_at(xs, float(l)) for l in grid]
    i = int(np.argmax([float(p) for p in ps]))
    a, b = float(grid[max(i - 1, 0)]), float(grid[min(i + 1, len(grid) - 1)])
    g = (math.sqrt(5) - 1) / 2
    c, d = b - g * (b - a), a + g * (b - a)
    pc, pd = p_at(xs, c), p_at(xs, d)
    while b - a > 1e-7:
        if pc > pd:
            b, d, pd = d, c, pc
            c = b - g * (b - a)
            pc = p_at(xs, c)
        else:
            a, c, pc = c, d, pd
            d = a + g * (b - a)
            pd = p_at(xs, d)
    lam = (a + b) / 2
    return lam, p_at(xs, lam)


rng = np.random.default_rng(20261216)
SETS = {
    # right-skewed, narrow against its offset: the best exponent lies far below -5
    'squares': [1000 + (k / 3) ** 2 for k in range(1, 31)],
    'gamma': list(np.round(1000 + rng.gamma(2.0, 2.0, 40), 4)),
    # left-skewed: a large positive exponent
    'leftgamma': list(np.round(3000 - rng.gamma(2.0, 30.0, 40), 3)),
}
FIXED = [-60, -30, -16, -10, -4.578, -2, -0.5, 0, 1e-8, 0.5, 1, 3, 10, 30]

with open('boxcox_offset_oracle.txt', 'w') as f:
    f.write('# make_boxcox_offset_oracle.py: mpmath (40 digits beyond the cancellation) Anderson-Darling p of Box-Cox data, shift 0\n')
    for name, xs in SETS.items():
        xs = [float(v) for v in xs]
        bound = min(200.0, math.log(1e300) / math.log(2 * max(xs)))
        f.write('set %s %d %.17g\n' % (name, len(xs), bound))
        f.write(' '.join('%.17g' % v for v in xs) + '\n')
        lam, p = maximise(xs, bound)
        f.write('max %.9f %s\n' % (lam, mp.nstr(p, 15)))
        for l in FIXED:
            if abs(l) <= bound:
                f.write('p %.17g %s\n' % (l, mp.nstr(p_at(xs, l), 15)))
        print(name, lam, mp.nstr(p, 10))
