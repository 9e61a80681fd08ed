#!/usr/bin/python3
# Kriging on noise-free data with a cluster of infill points at the optimum and the nugget 1e-10:
# R is nearly singular there. The reference solves every system in 60-digit arithmetic (mpmath
# LU) from the double inputs written below, then rounds; the tests read only
# krig_cluster_oracle.txt (same layout as kriging_oracle.txt).
# Made with /usr/bin/python3 and mpmath 1.2.1 (Debian): python3 krig_cluster_oracle.py
import mpmath as mp

mp.mp.dps = 60

def f(a, b):
    return (a - 0.3) ** 2 + 2 * (b + 0.2) ** 2 + 0.3 * a * b

start = [(-0.9, -0.7), (-0.5, 0.8), (-0.1, -0.3), (0.2, 0.4), (0.6, -0.9), (0.9, 0.6), (0.7, 0.1), (-0.7, 0.2),
         (0.1, -0.6)]
best = (0.33, -0.25)
infill = [(best[0] + da, best[1] + db) for da, db in
          [(0, 0), (0.004, 0), (0, 0.003), (-0.002, 0.005), (0.006, -0.004), (0.001, 0.001)]]
X = [tuple(float(v) for v in row) for row in start + infill]
Y = [float(f(mp.mpf(a), mp.mpf(b))) for a, b in X]
theta = [-0.3, -0.5]
p = [1.999, 1.999]
lam = -10.0
N, n = len(X), 2

def corr(a, b):
    s = mp.mpf(0)
    for k in range(n):
        s += mp.power(10, mp.mpf(theta[k])) * mp.power(abs(mp.mpf(a[k]) - mp.mpf(b[k])), mp.mpf(p[k]))
    return mp.exp(-s)

nugget = mp.power(10, mp.mpf(lam))
R = mp.matrix(N, N)
for i in range(N):
    for j in range(N):
        R[i, j] = corr(X[i], X[j]) + (nugget if i == j else 0)
one = mp.matrix([1] * N)
Ym = mp.matrix([mp.mpf(v) for v in Y])
Ri1 = mp.lu_solve(R, one)
RiY = mp.lu_solve(R, Ym)
b = sum(Ri1)
mu = sum(RiY) / b
res = Ym - mu * one
Rres = mp.lu_solve(R, res)
s2 = sum(res[i] * Rres[i] for i in range(N)) / N
clf = (N * mp.log(s2) + mp.log(mp.det(R))) / 2
ymin, ymax = min(Y), max(Y)

def ei(d, s):
    return mp.mpf(0) if s <= 0 else d * mp.ncdf(d / s) + s * mp.npdf(d / s)

def g(v):
    return repr(float(v))

out = ["case %d %d" % (n, N), "theta " + " ".join(map(repr, theta)), "p " + " ".join(map(repr, p)),
       "lambda %r" % lam]
for (a, c), y in zip(X, Y):
    out.append("row %r %r %r" % (a, c, y))
out += ["mu " + g(mu), "sigma2 " + g(s2), "clf " + g(clf)]
queries = X + [(best[0] + 0.002, best[1] + 0.002), (best[0] - 0.003, best[1] - 0.001), (0.0, 0.0), (-0.3, 0.5)]
for q in queries:
    r = mp.matrix([corr(X[i], q) for i in range(N)])
    Rir = mp.lu_solve(R, r)
    yh = mu + sum(r[i] * Rres[i] for i in range(N))
    t = sum(r[i] * Rir[i] for i in range(N))
    s = mp.sqrt(abs(s2 * (1 + nugget - t + (1 - sum(Rir)) ** 2 / b)))
    out.append("query %r %r %s %s %s %s" % (q[0], q[1], g(yh), g(s), g(ei(mp.mpf(ymin) - yh, s)),
                                            g(ei(yh - mp.mpf(ymax), s))))
open("krig_cluster_oracle.txt", "w").write("\n".join(out) + "\n")
