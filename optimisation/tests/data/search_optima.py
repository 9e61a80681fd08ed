# Optima of the mixture problems of the search tests (test_searchscales.cpp), each by SLSQP and by
# trust-constr from scipy (both must agree); the tests keep the printed numbers.
# Run: /usr/bin/python3 search_optima.py > search_optima.txt
import warnings
import numpy as np
from scipy.optimize import minimize, LinearConstraint, Bounds

warnings.simplefilter("ignore")  # trust-constr on the linear parts


def solve(f, q, bounds, total=1.0):
    """Maximises f over {sum x[:q] = total} within bounds; returns (value, x)."""
    lo = np.array([b[0] for b in bounds])
    hi = np.array([b[1] for b in bounds])
    best = None
    rng = np.random.default_rng(1)
    for trial in range(20):
        x0 = lo + rng.random(len(bounds)) * (hi - lo)
        x0[:q] = lo[:q] + (total - lo[:q].sum()) * (hi[:q] - lo[:q]) / (hi[:q] - lo[:q]).sum()
        r = minimize(lambda x: -f(x), x0, method="SLSQP", bounds=bounds,
                     constraints=[{"type": "eq", "fun": lambda x: np.sum(x[:q]) - total}],
                     options={"ftol": 1e-15, "maxiter": 2000})
        if best is None or -r.fun > best[0]:
            best = (-r.fun, r.x)
    a = np.zeros(len(bounds)); a[:q] = 1
    t = minimize(lambda x: -f(x), best[1], method="trust-constr", bounds=Bounds(lo, hi),
                 constraints=[LinearConstraint(a, total, total)], options={"gtol": 1e-12, "xtol": 1e-14, "maxiter": 5000})
    assert abs(-t.fun - best[0]) < 1e-7 * max(1, abs(best[0])), (best[0], -t.fun)
    return best


def line(name, value, x):
    print(name, "%.10f" % value, " ".join("%.8f" % v for v in x))


# mix5t: five components and a process variable t on [0, 1]:
# sum a_i x_i + sum_{i<j} b_ij x_i x_j + t (g . x), maximised (the maximum at t = 1).
a5 = np.array([6.0, 7.5, 5.0, 8.0, 4.0])
b5 = {(0, 1): 6.0, (0, 2): -3.0, (1, 3): 4.0, (2, 4): 5.0, (3, 4): -6.0, (1, 2): 2.0}
g5 = np.array([0.5, 0.4, 0.1, 0.2, 0.6])
def mix5t(x):
    s = a5 @ x[:5]
    for (i, j), b in b5.items():
        s += b * x[i] * x[j]
    return s + x[5] * (g5 @ x[:5])
v, x = solve(mix5t, 5, [(0, 1)] * 5 + [(0, 1)])
line("mix5t", v, x)

# mix10: 20 - sum w_i (x_i - c_i)^2 over ten components with the bounds below, maximised; eight
# components lie on a bound in the maximum.
c10 = np.array([-0.3, 0.5, -0.2, 0.45, -0.1, -0.4, 0.9, -0.2, -0.3, -0.1])
w10 = np.array([1.0, 2.0, 1.5, 1.0, 3.0, 0.5, 1.0, 2.5, 1.0, 2.0])
lo10 = [0.02, 0, 0.02, 0, 0.02, 0, 0.02, 0, 0.02, 0]
hi10 = [0.6, 0.6, 0.6, 0.6, 0.6, 0.6, 0.25, 0.6, 0.6, 0.6]
v, x = solve(lambda x: 20 - np.sum(w10 * (x - c10) ** 2), 10, list(zip(lo10, hi10)))
line("mix10", v, x)

# mix12: the twelve-component bowl of mixture_optima.py, 20 - sum w_i (x_i - c_i)^2 with
# c_i = 0.5 - 0.7 i/11 and w_i = 1 + i/11, on [0, 1].
c12 = np.linspace(0.5, -0.2, 12)
w12 = np.linspace(1, 2, 12)
v, x = solve(lambda x: 20 - np.sum(w12 * (x - c12) ** 2), 12, [(0, 1)] * 12)
line("mix12", v, x)
