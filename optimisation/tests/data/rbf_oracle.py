#!/usr/bin/python3
# Radial-basis oracle, written once to rbf_oracle.txt (python3 numpy 1.24.2 / scipy 1.10.1, Debian).
# Predictions: scipy.interpolate.RBFInterpolator without polynomial tail (degree=-1), with the
# kernel parameters mapped to ours: gaussian epsilon = 1/(sigma sqrt 2), smoothing = 10^lambda;
# inverse multiquadric epsilon = 1/sigma, smoothing = sigma 10^lambda (our kernel is scipy's / sigma);
# cubic and thin-plate smoothing = 10^lambda.
# Cross-validation: a plain numpy refit on each fold's remaining rows (sequential folds).
# The models work on the inputs scaled to their ranges (each column divided by max - min over the
# rows), the rows and queries are written in their own units.
import numpy as np
from scipy.interpolate import RBFInterpolator

def phi(kind, r, sigma):
    if kind == "rbf_gaussian": return np.exp(-r * r / (2 * sigma * sigma))
    if kind == "rbf_invmultiquadratic": return 1 / np.sqrt(r * r + sigma * sigma)
    if kind == "rbf_thinplate": return np.where(r < 1e-100, 0.0, r * r * np.log(np.maximum(r, 1e-300)))
    return r ** 3

def fit(kind, X, Y, lam, sigma):
    D = np.linalg.norm(X[:, None, :] - X[None, :, :], axis=2)
    K = phi(kind, D, sigma) + np.eye(len(X)) * 10.0 ** lam
    return np.linalg.solve(K, Y)

def predict(kind, X, W, c, sigma):
    return phi(kind, np.linalg.norm(X - c, axis=1), sigma) @ W

def folds(N):
    K = 2 if N <= 5 else 3 if N <= 14 else 10 if N >= 50 else 5
    F = N // K
    return [(s, min(s + F, N)) for s in range(0, N, F)]

def cv(kind, X, Y, lam, sigma):
    total = 0.0
    for a, b in folds(len(X)):
        keep = np.r_[0:a, b:len(X)]
        W = fit(kind, X[keep], Y[keep], lam, sigma)
        e = [(Y[i] - predict(kind, X[keep], W, X[i], sigma)) ** 2 for i in range(a, b)]
        total += np.mean(e)
    return total

rng = np.random.default_rng(7)
X = rng.uniform(-1, 1, (13, 2)); Y = np.sin(2 * X[:, 0]) * np.cos(X[:, 1]) + X[:, 1]
Q = rng.uniform(-1, 1, (5, 2))
span = X.max(axis=0) - X.min(axis=0)
U = X / span
out = []
for row, y in zip(X, Y): out.append("row %r %r %r" % (row[0], row[1], y))
for kind, lam, sigma in [("rbf_gaussian", -6.0, 0.7), ("rbf_cubic", -8.0, 1.0), ("rbf_thinplate", -5.0, 1.0),
                         ("rbf_invmultiquadratic", -4.0, 0.5)]:
    if kind == "rbf_gaussian": kw = dict(kernel="gaussian", epsilon=1 / (sigma * np.sqrt(2)), smoothing=10.0 ** lam)
    elif kind == "rbf_invmultiquadratic": kw = dict(kernel="inverse_multiquadric", epsilon=1 / sigma, smoothing=sigma * 10.0 ** lam)
    elif kind == "rbf_thinplate": kw = dict(kernel="thin_plate_spline", smoothing=10.0 ** lam)
    else: kw = dict(kernel="cubic", smoothing=10.0 ** lam)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        f = RBFInterpolator(U, Y, degree=-1, **kw)
    out.append("model %s %r %r %r" % (kind, lam, sigma, cv(kind, U, Y, lam, sigma)))
    for q, v in zip(Q, f(Q / span)): out.append("query %r %r %r" % (q[0], q[1], v))
out.append("sigmas " + " ".join(repr(10.0 ** e) for e in [-2 + 4 * k / 59 for k in range(59)]))
open("rbf_oracle.txt", "w").write("\n".join(out) + "\n")
