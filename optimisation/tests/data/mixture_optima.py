# Optima over a mixture's simplex for the mixture search tests (test_mixturesearch.cpp), each by
# an exhaustive grid over the simplex (step 1/2000) and by SLSQP from scipy on the constrained
# problem; the tests keep the printed numbers. Run: /usr/bin/python3 mixture_optima.py
import itertools
import numpy as np
from scipy.optimize import minimize


def bowl(c, w, b0):
    c, w = np.asarray(c, float), np.asarray(w, float)
    return lambda x: float(np.sum(w * (np.asarray(x) - c) ** 2) + b0)


def scheffe(x):
    x1, x2, x3 = x[0], x[1], x[2]
    return 6 * x1 + 12 * x2 + 8 * x3 + 4 * x1 * x2 + 2 * x1 * x3 + 10 * x2 * x3


def grid3(f, sign, steps=2000):
    best = None
    for i in range(steps + 1):
        for j in range(steps + 1 - i):
            x = (i / steps, j / steps, (steps - i - j) / steps)
            v = sign * f(x)
            if best is None or v < best[0]:
                best = (v, x)
    return sign * best[0], best[1]


def slsqp(f, sign, q, extra=0, bounds=None):
    cons = [{"type": "eq", "fun": lambda x: np.sum(x[:q]) - 1}]
    bounds = bounds or [(0, 1)] * (q + extra)
    x0 = np.array([1.0 / q] * q + [b[0] for b in bounds[q:]])
    r = minimize(lambda x: sign * f(x), x0, method="SLSQP", bounds=bounds, constraints=cons,
                 options={"ftol": 1e-15, "maxiter": 1000})
    return sign * r.fun, r.x


cases = {
    "edge_x1": (bowl([-0.3, 0.6, 0.5], [1, 2, 0.5], 0.2), 1),
    "edge_x3": (bowl([0.8, 0.4, -0.2], [-1, -1, -1], 0.64), -1),
    "scheffe": (scheffe, -1),
}
for name, (f, sign) in cases.items():
    g = grid3(f, sign)
    s = slsqp(f, sign, 3)
    print(name, "grid %.10f at %s" % (g[0], g[1]), "slsqp %.10f at %s" % (s[0], np.round(s[1], 8)))

proc = lambda x: scheffe(x) - 2 * (x[3] - 1000.6) ** 2
s = slsqp(proc, -1, 3, 1, [(0, 1)] * 3 + [(1000, 1001)])
print("scheffe_process slsqp %.10f at %s" % (s[0], np.round(s[1], 8)))

for q in (8, 12):
    c = np.linspace(0.5, -0.2, q)
    f = bowl(c, np.linspace(1, 2, q), -20)
    s = slsqp(lambda x: -f(x), -1, q)
    print("bowl%d" % q, "c", list(np.round(c, 10)), "slsqp %.10f at %s" % (s[0], np.round(s[1], 8)))

# A percent mixture (total 100) with bounds 10..50, 20..40, 30..50, the first component dependent:
# the minimum of (x1 - 55)^2 + 2 (x2 - 38)^2 + 0.5 (x3 - 20)^2 + 3 lies where x3 = 30 and x1 = 50.
f = bowl([55, 38, 20], [1, 2, 0.5], 3)
bounds = [(10, 50), (20, 40), (30, 50)]
best = None
for i in range(1000, 5001):          # x1 and x2 in hundredths
    for j in range(2000, 4001):
        k = 10000 - i - j
        if 3000 <= k <= 5000:
            x = (i / 100, j / 100, k / 100)
            v = f(x)
            if best is None or v < best[0]:
                best = (v, x)
r = minimize(f, np.array([30, 30, 40.0]), method="SLSQP", bounds=bounds,
             constraints=[{"type": "eq", "fun": lambda x: np.sum(x) - 100}], options={"ftol": 1e-15})
print("percent grid %.10f at %s" % (best[0], np.round(best[1], 4)), "slsqp %.10f at %s" % (r.fun, np.round(r.x, 8)))

# The span of each bowl's values over its region (the tests' tolerances are shares of it).
def span(f, lo, hi, total, steps=400):
    vals = []
    for i in range(steps + 1):
        for j in range(steps + 1):
            x1 = lo[0] + (hi[0] - lo[0]) * i / steps
            x2 = lo[1] + (hi[1] - lo[1]) * j / steps
            x3 = total - x1 - x2
            if lo[2] - 1e-12 <= x3 <= hi[2] + 1e-12:
                vals.append(f((x1, x2, x3)))
    return max(vals) - min(vals)


print("spans", span(cases["edge_x1"][0], [0, 0, 0], [1, 1, 1], 1), span(cases["edge_x3"][0], [0, 0, 0], [1, 1, 1], 1),
      span(f, [10, 20, 30], [50, 40, 50], 100))

# A start outside the region: bounds 0.02..0.5, 0.04..0.95, 0.005..0.8 (every component on its
# lower bound leaves x3 = 0.94 above 0.8), the minimum of sum (x_i - c_i)^2, c = (1.07, -0.25, -0.02).
f = bowl([1.07, -0.25, -0.02], [1, 1, 1], 0)
bounds = [(0.02, 0.5), (0.04, 0.95), (0.005, 0.8)]
r = minimize(f, np.array([0.3, 0.3, 0.4]), method="SLSQP", bounds=bounds,
             constraints=[{"type": "eq", "fun": lambda x: np.sum(x) - 1}], options={"ftol": 1e-15})
print("outside slsqp %.10f at %s" % (r.fun, np.round(r.x, 8)),
      "span", span(f, [0.02, 0.04, 0.005], [0.5, 0.95, 0.8], 1))

# Five components, bounds 0.05..0.6, 0..0.5, 0.1..0.7, 0..0.3, 0.02..0.4, the last dependent (the
# default start leaves it at 0.85, above 0.4): the minimum of sum (x_i - c_i)^2,
# c = (0.9, -0.2, 0.45, 0.35, -0.1), with several components on their bounds.
c5 = [0.9, -0.2, 0.45, 0.35, -0.1]
f = bowl(c5, [1] * 5, 0)
bounds = [(0.05, 0.6), (0, 0.5), (0.1, 0.7), (0, 0.3), (0.02, 0.4)]
r = minimize(f, np.array([0.3, 0.1, 0.3, 0.2, 0.1]), method="SLSQP", bounds=bounds,
             constraints=[{"type": "eq", "fun": lambda x: np.sum(x) - 1}], options={"ftol": 1e-15})
lo5, hi5 = np.array([b[0] for b in bounds]), np.array([b[1] for b in bounds])
samples = np.random.default_rng(1).dirichlet(np.ones(5), 2000000)
inside = samples[np.all((samples >= lo5) & (samples <= hi5), axis=1)]
vals = np.sum((inside - np.array(c5)) ** 2, axis=1)
print("five slsqp %.10f at %s" % (r.fun, np.round(r.x, 8)), "span of %d region samples %.4f" % (len(inside), vals.max() - vals.min()))
