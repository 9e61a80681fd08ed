#!/usr/bin/python3
# Reference of a gaussian radial-basis model column whose width is given (modelfit_test.cpp):
# the weights solved from (K + 10^lambda I) w = y in 40 digits (mpmath 1.3.0) and the prediction
# sum_i exp(-r_i^2 / (2 sigma^2)) w_i at two points between the observations, with the distances
#   natural: in the data's own units (a column with "rbf_units = data": sigma = 25)
#   range:   each input divided by its range over the observations (without the line, or
#            "rbf_units = range": sigma = 0.3)
# Reproduce with:  python3 make_rbf_width_meaning.py > rbf_width_meaning.txt
import math
from mpmath import mp, mpf, matrix, lu_solve, exp, sqrt

mp.dps = 40
x1 = [100, 130, 160, 190, 220, 115, 145, 175, 205, 130, 190, 160]
x2 = [20, 25, 30, 35, 40, 37, 22, 39, 24, 33, 28, 21]
y = [round(50 + 0.2 * (a - 160) - 0.5 * (b - 30) + 10 * math.sin(a / 40) * math.cos(b / 10), 3) for a, b in zip(x1, x2)]
points = [(150, 31), (200, 26)]

def predict(sigma, units):
    n = len(y)
    dist = lambda p, q: sqrt(sum(((mpf(a) - mpf(b)) * u) ** 2 for a, b, u in zip(p, q, units)))
    obs = list(zip(x1, x2))
    k = matrix(n, n)
    for i in range(n):
        for j in range(n):
            k[i, j] = exp(-dist(obs[i], obs[j]) ** 2 / (2 * mpf(sigma) ** 2)) + (mpf(10) ** -6 if i == j else 0)
    w = lu_solve(k, matrix([mpf(v) for v in y]))
    return [sum(exp(-dist(p, obs[i]) ** 2 / (2 * mpf(sigma) ** 2)) * w[i] for i in range(n)) for p in points]

print("y " + " ".join(repr(v) for v in y))
print("natural " + " ".join("%.17g" % float(v) for v in predict(25, [1, 1])))
r1, r2 = max(x1) - min(x1), max(x2) - min(x2)
print("range " + " ".join("%.17g" % float(v) for v in predict(0.3, [mpf(1) / r1, mpf(1) / r2])))
