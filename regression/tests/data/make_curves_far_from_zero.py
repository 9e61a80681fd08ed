#!/usr/bin/python3
# Reference of the interpolation window's curves over x far from 0 against its spread
# (curvebytype_test.cpp): least squares on the Double data in 60 digits (mpmath 1.3.0; the trends of the Gaussian with 1.2.1), the
# quality and the fitted curve at every point. Reproduce with:
#   python3 make_curves_far_from_zero.py > curves_far_from_zero.txt
# Sets (x, then y rounded as Python's round does):
#   stamps: 48 hourly Unix time stamps 1700000000 + 3600 i; y = 20 + 5 exp(-((i - 24) / 8)^2)
#           + 0.05 sin(7 i), 4 decimals
#   dates:  48 hourly serial dates 45000 + i / 24; the same y
#   years:  1990 + i, i = 0..30; y = 100 (x / 1990)^150 (1 + 0.01 sin(3 i)), 4 decimals
#   kelvin: 299.5 + i / 40, i = 0..40; y = 2 (x / 300)^208 (1 + 0.01 sin(3 i)), 6 decimals
#   dates2: the dates; y = 10 (x / 45000)^15000 (1 + 0.01 sin(3 i)), 4 decimals
#   grow and decay over days (45000 + i, i = 0..30), years (1990 + i, i = 0..30) and 10^4 in steps
#           of 0.05 (i = 0..40): y = 20 exp(+-0.04 i), 4 decimals (the Gaussian of data whose
#           curvature is no more than their rounding: its peak lies so far away that its height is
#           beyond the Doubles)
# Curves (type numbers of the window): 3 polynomials of degree 4, 5, 6 (quality: squared
# correlation of fitted and observed y); 8 Gaussian, ln y on 1, x, x^2; 9 power, ln y on 1, ln x;
# 10 Hoerl, ln y on 1, x, ln x (quality: R-squared of ln y). The least squares are solved in the
# columns of x centred and scaled in 60 digits, which span the same functions.
# Lines: "case SET TYPE PARAM", "x ...", "y ...", "quality Q", "curve ..." (at every x), "end".
import math
from mpmath import mp, mpf, log, exp, matrix, lu_solve

mp.dps = 60

def sets():
    i48, i31, i41 = range(48), range(31), range(41)
    bump = [round(20 + 5 * math.exp(-((i - 24) / 8) ** 2) + 0.05 * math.sin(7 * i), 4) for i in i48]
    dates = [45000 + i / 24 for i in i48]
    years = [1990.0 + i for i in i31]
    kelvin = [299.5 + i / 40 for i in i41]
    return {
        "stamps": ([1700000000.0 + 3600 * i for i in i48], bump),
        "dates": (dates, bump),
        "years": (years, [round(100 * (x / 1990) ** 150 * (1 + 0.01 * math.sin(3 * i)), 4) for i, x in zip(i31, years)]),
        "kelvin": (kelvin, [round(2 * (x / 300) ** 208 * (1 + 0.01 * math.sin(3 * i)), 6) for i, x in zip(i41, kelvin)]),
        "dates2": (dates, [round(10 * (x / 45000) ** 15000 * (1 + 0.01 * math.sin(3 * i)), 4) for i, x in zip(i48, dates)]),
    }

def trends():
    out = []
    for name, first, step, count in (("days", 45000.0, 1.0, 31), ("years", 1990.0, 1.0, 31), ("tenthousand", 1e4, 0.05, 41)):
        x = [first + step * i for i in range(count)]
        for sign, shape in ((1, "grow"), (-1, "decay")):
            y = [round(20 * math.exp(sign * 0.04 * i), 4) for i in range(count)]
            out.append((name + "-" + shape, x, y))
    return out

def lstsq(columns, u):
    # Normal equations of the columns (each a list), in 60 digits.
    p = len(columns)
    a = matrix(p, p)
    b = matrix(p, 1)
    for r in range(p):
        for c in range(p):
            a[r, c] = sum(x * y for x, y in zip(columns[r], columns[c]))
        b[r] = sum(x * y for x, y in zip(columns[r], u))
    coef = lu_solve(a, b)
    return [sum(coef[j] * columns[j][i] for j in range(p)) for i in range(len(u))]

def coded(x):
    xs = [mpf(v) for v in x]
    m = sum(xs) / len(xs)
    s = max(abs(v - m) for v in xs)
    return [(v - m) / s for v in xs]

def r2(u, fitted):
    m = sum(u) / len(u)
    return sum((f - m) ** 2 for f in fitted) / sum((v - m) ** 2 for v in u)

def corr2(u, fitted):
    mu, mf = sum(u) / len(u), sum(fitted) / len(fitted)
    suf = sum((a - mu) * (b - mf) for a, b in zip(u, fitted))
    return suf * suf / (sum((a - mu) ** 2 for a in u) * sum((b - mf) ** 2 for b in fitted))

def case(name, x, y, kind, param):
    t = coded(x)
    ones = [mpf(1)] * len(x)
    if kind == 3:
        cols = [[v ** k for v in t] for k in range(param + 1)]
        yy = [mpf(v) for v in y]
        fitted = lstsq(cols, yy)
        quality, curve = corr2(yy, fitted), fitted
    else:
        ly = [log(mpf(v)) for v in y]
        if kind == 8:
            cols = [ones, t, [v * v for v in t]]
        elif kind == 9:
            cols = [ones, [log(mpf(v)) for v in x]]
        else:
            cols = [ones, t, [log(mpf(v)) for v in x]]
        fitted = lstsq(cols, ly)
        quality, curve = r2(ly, fitted), [exp(f) for f in fitted]
    print("case %s %d %d" % (name, kind, param))
    print("x " + " ".join(repr(v) for v in x))
    print("y " + " ".join(repr(v) for v in y))
    print("quality %.17g" % float(quality))
    print("curve " + " ".join("%.17g" % float(v) for v in curve))
    print("end")

s = sets()
for name in ("stamps", "dates"):
    x, y = s[name]
    case(name, x, y, 8, 0)
    for degree in (4, 5, 6):
        case(name, x, y, 3, degree)
for name in ("years", "kelvin"):
    x, y = s[name]
    case(name, x, y, 9, 0)
    case(name, x, y, 10, 0)
x, y = s["dates2"]
case("dates2", x, y, 9, 0)
for name, x, y in trends():
    case(name, x, y, 8, 0)
