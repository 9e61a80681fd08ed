# Reference values of the curve-fit tests (CurveFit_test.cpp), computed once with
#   /usr/bin/python3 curvefit_numpy.py        (numpy 1.24.2)
# Each transformed-linear curve is an ordinary least-squares line on the transformed data
# (numpy.polyfit); r2 = 1 - SSres/SStot of the transformed response.
import numpy as np

x = np.array([0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.5, 8.0, 10.0])
y = np.array([2.1, 2.9, 3.8, 4.2, 5.6, 6.1, 7.3, 8.0, 9.4, 10.9])


def line(t, u):
    b, a = np.polyfit(t, u, 1)
    fit = a + b * t
    r2 = 1 - np.sum((u - fit) ** 2) / np.sum((u - u.mean()) ** 2)
    return a, b, r2


def show(name, *v):
    print(name, " ".join("%.17g" % q for q in v))


show("Lin", *line(x, y))                    # d, k, r2 (y = k x + d)
show("ReciLin", *line(x, 1 / y))
show("Hyperbol", *line(1 / x, y))
show("ReciHyperbol", *line(1 / x, 1 / y))
show("Log", *line(np.log(x), y))
show("ReciLog", *line(np.log(x), 1 / y))
a, b, r2 = line(np.log(x), np.log(y))
show("Power", np.exp(a), b, r2)
C, B, A = np.polyfit(x, np.log(y), 2)
u = np.log(y)
fit = A + B * x + C * x * x
show("Gauss", np.exp(A - B * B / (4 * C)), -B / (2 * C), -1 / C,
     1 - np.sum((u - fit) ** 2) / np.sum((u - u.mean()) ** 2))
M = np.column_stack([np.ones_like(x), x, np.log(x)])
(al, be, ga), *_ = np.linalg.lstsq(M, u, rcond=None)
fit = M @ np.array([al, be, ga])
show("Hoerl", np.exp(al), np.exp(be), ga, 1 - np.sum((u - fit) ** 2) / np.sum((u - u.mean()) ** 2))
p = np.polyfit(x, y, 3)[::-1]               # constant first
fit = np.polyval(p[::-1], x)
show("Poly3", *p, np.corrcoef(fit, y)[0, 1] ** 2)

# Smoothing spline (scipy 1.10.1). With smoothing factor 0 the spline interpolates: the natural
# cubic spline. With factor 0.5 the bound is S = 0.5 x RSS of the straight line; the constrained
# spline is the penalized spline sum (y - g)^2 + lam * int g''^2 whose residual sum equals S, so
# lam is found by root search and the spline evaluated at the same points.
from scipy.interpolate import CubicSpline, make_smoothing_spline
from scipy.optimize import brentq

pts = np.array([0.5, 0.75, 2.5, 4.0, 7.25, 9.99, 10.0])
show("Natural", *CubicSpline(x, y, bc_type="natural")(pts))
b, a = np.polyfit(x, y, 1)
S = 0.5 * np.sum((y - (a + b * x)) ** 2)
res = lambda lam: np.sum((y - make_smoothing_spline(x, y, lam=lam)(x)) ** 2) - S
lam = brentq(lambda L: res(np.exp(L)), -20, 20, xtol=1e-14)
g = make_smoothing_spline(x, y, lam=np.exp(lam))
fit = g(x)
show("Smooth", *g(pts), 1 - np.sum((y - fit) ** 2) / np.sum((y - y.mean()) ** 2))
