#!/usr/bin/python3
# Constrained optima of the quadratic test problems of the search tests, written once to
# constrained_slsqp.txt (python3 scipy 1.10.1, Debian): scipy.optimize.minimize with SLSQP from
# the centre of the bounds, tolerance 1e-14. Each line: problem name, optimal objective, point.
#   bowl3:   min (x1-1.2)^2 + 3 (x2+0.7)^2 + 0.5 (x3-0.4)^2 + 1 on [-2, 2]^3
#            subject to x1 - x2 + x3 - 1 <= 0 (the free optimum (1.2, -0.7, 0.4) violates it)
#   corner2: min (x1-4)^2 + (x2-4)^2 on [0, 3]^2 (free optimum in the corner (3, 3))
#            subject to x1 + 2 x2 - 4 <= 0
import numpy as np
from scipy.optimize import minimize

problems = {
    "bowl3": (lambda x: (x[0] - 1.2) ** 2 + 3 * (x[1] + 0.7) ** 2 + 0.5 * (x[2] - 0.4) ** 2 + 1,
              lambda x: x[0] - x[1] + x[2] - 1, [(-2, 2)] * 3),
    "corner2": (lambda x: (x[0] - 4) ** 2 + (x[1] - 4) ** 2,
                lambda x: x[0] + 2 * x[1] - 4, [(0, 3)] * 2),
}
out = []
for name, (f, g, bounds) in problems.items():
    x0 = np.array([(lo + hi) / 2 for lo, hi in bounds])
    r = minimize(f, x0, method="SLSQP", bounds=bounds, constraints=[{"type": "ineq", "fun": lambda x: -g(x)}],
                 options={"ftol": 1e-14, "maxiter": 1000})
    assert r.success, r.message
    out.append(" ".join([name, repr(float(r.fun))] + [repr(float(v)) for v in r.x]))
open("constrained_slsqp.txt", "w").write("\n".join(out) + "\n")
