#!/usr/bin/env python3
"""Exact det(X'X) of the 15-run D-optimal design that the designer builds for the full quadratic
model in 3 factors on the 3^3 grid {-1, 0, 1}^3 (scan or candidate search, exchange on; the same
design for both criteria). X has the columns b0, b1, b2, b3, b1,2, b1,3, b2,3, b1,1, b2,2, b3,3.
Rational arithmetic (fractions), so the value is exact: 241920000. The design window shows it
in double precision as 241919999.99999955. Run: python3 doptimal_units.py
"""
from fractions import Fraction

DESIGN = [
    (1, 0, -1), (-1, -1, -1), (0, -1, -1), (-1, 0, -1), (-1, -1, 0),
    (1, 0, 0), (0, 1, 0), (1, -1, -1), (-1, 1, -1), (1, 1, -1),
    (0, 0, 1), (-1, -1, 1), (1, -1, 1), (-1, 1, 1), (1, 1, 1),
]


def model_row(x1, x2, x3):
    return [1, x1, x2, x3, x1 * x2, x1 * x3, x2 * x3, x1 * x1, x2 * x2, x3 * x3]


def det(a):
    """Gaussian elimination over the rationals."""
    a = [[Fraction(v) for v in row] for row in a]
    n, d = len(a), Fraction(1)
    for c in range(n):
        p = next((r for r in range(c, n) if a[r][c] != 0), None)
        if p is None:
            return Fraction(0)
        if p != c:
            a[p], a[c] = a[c], a[p]
            d = -d
        d *= a[c][c]
        for r in range(c + 1, n):
            f = a[r][c] / a[c][c]
            for k in range(c, n):
                a[r][k] -= f * a[c][k]
    return d


x = [model_row(*run) for run in DESIGN]
m = [[sum(r[i] * r[j] for r in x) for j in range(10)] for i in range(10)]
print("det", det(m))
