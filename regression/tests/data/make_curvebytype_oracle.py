#!/usr/bin/python3
# Reference fits of the curve types 1..10 on the transformed data, by numpy least squares.
# Run: /usr/bin/python3 make_curvebytype_oracle.py > curvebytype_oracle.txt
# (numpy 1.24.2, Python 3.11). Each case: type | degree | x | y | coefficients | quality, where
# the points the type does not keep are in x and y and left out here, as the fit leaves them out:
# types 2, 5: x != 0 and y != 0; 4: x != 0; 6: x > 0; 7, 9, 10: x > 0 and y > 0; 8: y > 0.
# quality: R^2 of the transformed straight line (type 8 the quadratic in x of ln y, type 10 the
# plane of ln y on x and ln x); type 3 the squared correlation of fitted and observed y.
import numpy as np

rng = np.random.default_rng(20260311)
x0 = np.linspace(0.5, 6.0, 12)


def noisy(v, rel=0.03):
    return v * (1 + rel * rng.standard_normal(v.size))


def r2(u, fitted):
    return 1 - np.sum((u - fitted) ** 2) / np.sum((u - u.mean()) ** 2)


def line(t, u):
    slope, intercept = np.polyfit(t, u, 1)
    return intercept, slope, r2(u, intercept + slope * t)


cases = []
# 1 y = a x + b
y = 2.5 * x0 - 1.0 + 0.3 * rng.standard_normal(x0.size)
b, a, q = line(x0, y)
cases.append((1, 0, x0, y, [a, b], q))
# 2 y = 1/(a x + b), with a point at x = 0 that is left out
x = np.append(x0, 0.0)
y = np.append(noisy(1 / (0.4 * x0 + 1.5)), 0.7)
k = x != 0
b, a, q = line(x[k], 1 / y[k])
cases.append((2, 0, x, y, [a, b], q))
# 3 cubic, degree 3
y = 1.0 + 0.5 * x0 - 0.8 * x0 ** 2 + 0.12 * x0 ** 3 + 0.2 * rng.standard_normal(x0.size)
c = np.polyfit(x0, y, 3)[::-1]
cases.append((3, 3, x0, y, list(c), np.corrcoef(np.polyval(c[::-1], x0), y)[0, 1] ** 2))
# 4 y = a + b/x
x = np.append(x0, 0.0)
y = np.append(noisy(3.0 + 2.0 / x0), 5.0)
k = x != 0
a, b, q = line(1 / x[k], y[k])
cases.append((4, 0, x, y, [a, b], q))
# 5 y = x/(a x + b)
x = np.append(x0, 0.0)
y = np.append(noisy(x0 / (0.5 * x0 + 1.2)), 0.3)
k = x != 0
a, b, q = line(1 / x[k], 1 / y[k])
cases.append((5, 0, x, y, [a, b], q))
# 6 y = a + b ln x, a point at x = -1 left out
x = np.append(x0, -1.0)
y = np.append(1.5 + 2.0 * np.log(x0) + 0.1 * rng.standard_normal(x0.size), 4.0)
k = x > 0
a, b, q = line(np.log(x[k]), y[k])
cases.append((6, 0, x, y, [a, b], q))
# 7 y = 1/(a + b ln x), points with x <= 0 or y <= 0 left out
x = np.append(x0, [-1.0, 2.0])
y = np.append(noisy(1 / (0.8 + 0.3 * np.log(x0))), [0.5, -0.2])
k = (x > 0) & (y > 0)
a, b, q = line(np.log(x[k]), 1 / y[k])
cases.append((7, 0, x, y, [a, b], q))
# 8 y = a exp(-(x - b)^2 / c): negative x kept, y <= 0 left out
x = np.append(x0 - 1.0, [3.0])
y = np.append(noisy(4.0 * np.exp(-(x0 - 1.0 - 2.5) ** 2 / 3.0)), [-0.5])
k = y > 0
C, B, A = np.polyfit(x[k], np.log(y[k]), 2)
q = r2(np.log(y[k]), np.polyval([C, B, A], x[k]))
cases.append((8, 0, x, y, [np.exp(A - B * B / (4 * C)), -B / (2 * C), -1 / C], q))
# 9 y = a x^b
x = np.append(x0, -2.0)
y = np.append(noisy(1.7 * x0 ** 0.6), 1.0)
k = (x > 0) & (y > 0)
la, b, q = line(np.log(x[k]), np.log(y[k]))
cases.append((9, 0, x, y, [np.exp(la), b], q))
# 10 y = a b^x x^c
x = np.append(x0, 0.0)
y = np.append(noisy(2.0 * 0.8 ** x0 * x0 ** 1.3), 1.0)
k = (x > 0) & (y > 0)
M = np.column_stack([np.ones(k.sum()), x[k], np.log(x[k])])
sol, *_ = np.linalg.lstsq(M, np.log(y[k]), rcond=None)
q = r2(np.log(y[k]), M @ sol)
cases.append((10, 0, x, y, [np.exp(sol[0]), np.exp(sol[1]), sol[2]], q))


def f(v):
    return " ".join(repr(float(t)) for t in v)


for t, deg, x, y, c, q in cases:
    print(f"{t} | {deg} | {f(x)} | {f(y)} | {f(c)} | {float(q)!r}")
