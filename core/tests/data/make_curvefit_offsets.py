#!/usr/bin/python3
# Reference of the closed-form curve fits of TCurveFit (CurveFit_test.cpp) on data whose x lies far
# from 0 against its spread: least squares of u = A + B t on the transformed Double data, computed
# in 60-digit arithmetic (mpmath 1.3.0). Reproduce with:
#   python3 make_curvefit_offsets.py > curvefit_offsets.csv
# Data sets (48 points; y = 20 + 0.1 i + 5 exp(-((i - 30) / 10)^2) + 0.05 sin(7 i), 4 decimals):
#   stamps: x = 1700000000 + 150 i (Unix time stamps over two hours)
#   dates:  x = 45000 + i / 16 (serial dates over three days)
#   kelvin: x = 299.5 + i / 64 (temperatures in kelvin)
# Columns: set, fit, then the fit's outputs in its order (CalcLinFit: slope, intercept, r2; the
# others: A, B, r2), each with 17 significant digits.
import math
from mpmath import mp, mpf, log

mp.dps = 60

def data(name):
    x = []
    for i in range(48):
        if name == "stamps":
            x.append(1700000000.0 + 150 * i)
        elif name == "dates":
            x.append(45000.0 + i / 16)
        else:
            x.append(299.5 + i / 64)
    y = [round(20 + 0.1 * i + 5 * math.exp(-((i - 30) / 10) ** 2) + 0.05 * math.sin(7 * i), 4) for i in range(48)]
    return x, y

def line(t, u):
    n = len(t)
    mt = sum(t) / n
    mu = sum(u) / n
    stt = sum((a - mt) ** 2 for a in t)
    suu = sum((b - mu) ** 2 for b in u)
    stu = sum((a - mt) * (b - mu) for a, b in zip(t, u))
    slope = stu / stt
    return mu - slope * mt, slope, stu * stu / (stt * suu)

fits = {
    "Lin": (lambda x: mpf(x), lambda y: mpf(y)),
    "ReciLin": (lambda x: mpf(x), lambda y: 1 / mpf(y)),
    "Hyperbol": (lambda x: 1 / mpf(x), lambda y: mpf(y)),
    "ReciHyperbol": (lambda x: 1 / mpf(x), lambda y: 1 / mpf(y)),
    "Log": (lambda x: log(mpf(x)), lambda y: mpf(y)),
    "ReciLog": (lambda x: log(mpf(x)), lambda y: 1 / mpf(y)),
}

g = lambda v: "%.17g" % float(v)
print("set,fit,out1,out2,out3")
for name in ("stamps", "dates", "kelvin"):
    x, y = data(name)
    for fit, (ft, fu) in fits.items():
        a, b, r2 = line([ft(v) for v in x], [fu(v) for v in y])
        out = (b, a, r2) if fit == "Lin" else (a, b, r2)
        print(",".join([name, fit] + [g(v) for v in out]))
