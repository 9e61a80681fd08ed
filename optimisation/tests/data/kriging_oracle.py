#!/usr/bin/python3
# Kriging oracle: a direct numpy/scipy transliteration of the kriging formulas (correlation
# exp(-sum 10^theta |dx|^p), nugget 10^lambda, constant trend), written once to kriging_oracle.txt.
# Made with python3 numpy 1.24.2 / scipy 1.10.1 (Debian); the tests read only the text file.
import numpy as np
from scipy.linalg import cho_factor, cho_solve
from scipy.stats import norm

def corr(a, b, th, p):
    return np.exp(-np.sum(10.0 ** th * np.abs(a - b) ** p))

def case(out, X, Y, th, p, lam, queries):
    N, n = X.shape
    R = np.array([[corr(X[i], X[j], th, p) for j in range(N)] for i in range(N)])
    R += np.eye(N) * 10.0 ** lam
    cf = cho_factor(R, lower=False)
    one = np.ones(N)
    Ri1 = cho_solve(cf, one); RiY = cho_solve(cf, Y)
    mu = one @ RiY / (one @ Ri1)
    res = Y - mu
    s2 = res @ cho_solve(cf, res) / N
    U = cf[0]
    clf = (N * np.log(s2) + 2 * np.sum(np.log(np.abs(np.diag(U))))) / 2
    out.append("case %d %d" % (n, N))
    out.append("theta " + " ".join(repr(v) for v in th))
    out.append("p " + " ".join(repr(v) for v in p))
    out.append("lambda %r" % lam)
    for i in range(N):
        out.append("row " + " ".join(repr(v) for v in X[i]) + " " + repr(Y[i]))
    out.append("mu %r" % mu); out.append("sigma2 %r" % s2); out.append("clf %r" % clf)
    for c in queries:
        r = np.array([corr(X[i], c, th, p) for i in range(N)])
        yh = mu + r @ cho_solve(cf, res)
        Rir = cho_solve(cf, r)
        s = np.sqrt(abs(s2 * (1 + 10.0 ** lam - r @ Rir + (1 - one @ Rir) ** 2 / (one @ Ri1))))
        def ei(d):
            return 0.0 if s <= 0 else d * norm.cdf(d / s) + s * norm.pdf(d / s)
        out.append("query " + " ".join(repr(v) for v in c) + " %r %r %r %r" % (yh, s, ei(Y.min() - yh), ei(yh - Y.max())))

rng = np.random.default_rng(20261215)
out = []
X = rng.uniform(-1, 1, (8, 2)); Y = np.sin(3 * X[:, 0]) + X[:, 1] ** 2
case(out, X, Y, np.array([0.3, -0.2]), np.array([1.999, 1.8]), -6.0, [rng.uniform(-1, 1, 2) for _ in range(4)])
X = rng.uniform(0, 5, (15, 3)); Y = X[:, 0] * X[:, 1] - np.cos(X[:, 2]) + 0.1 * rng.standard_normal(15)
case(out, X, Y, np.array([-0.5, -1.0, 0.2]), np.array([1.5, 1.9, 1.7]), -2.5, [rng.uniform(0, 5, 3) for _ in range(4)])
open("kriging_oracle.txt", "w").write("\n".join(out) + "\n")
