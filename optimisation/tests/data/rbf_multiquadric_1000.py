#!/usr/bin/python3
# Oracle of the multiquadric radial-basis fit of 1000 points, written once to
# rbf_multiquadric_1000.txt by
#   /usr/bin/python3 rbf_multiquadric_1000.py > rbf_multiquadric_1000.txt   (numpy 1.24.2, scipy 1.10.1)
# Points: the Weyl sequence x_ik = frac(i a_k), a = (sqrt 2, sqrt 3, sqrt 5), i = 1..1000, each input
# then scaled to its range (x_k / (max - min)), as the model does; y = sin(3 x1) + x2^2 - x3 on the
# unscaled points. Kernel sqrt(r^2 + sigma^2), sigma = 0.5, ridge 10^-15 (below the rounding of the
# kernel values, so scipy's smoothing 0 is the same system): scipy.interpolate.RBFInterpolator with
# kernel "multiquadric" (-sqrt(1 + (epsilon r)^2), epsilon = 1 / sigma, the same interpolant) and no
# polynomial tail, and a direct LU solve (scipy.linalg.solve) of the kernel system, at 6 points.
import numpy as np
from scipy.interpolate import RBFInterpolator
from scipy.linalg import solve

a = np.array([np.sqrt(2.0), np.sqrt(3.0), np.sqrt(5.0)])
i = np.arange(1, 1001, dtype=float)[:, None]
X = np.fmod(i * a, 1.0)
Y = np.sin(3 * X[:, 0]) + X[:, 1] ** 2 - X[:, 2]
span = X.max(axis=0) - X.min(axis=0)
U = X / span
Q = np.array([[0.5, 0.5, 0.5], [0.1, 0.9, 0.3], [0.77, 0.21, 0.64], [0.33, 0.66, 0.05], [0.95, 0.02, 0.5],
              [0.25, 0.25, 0.9]])
QU = Q / span
sigma = 0.5
interp = RBFInterpolator(U, Y, kernel="multiquadric", epsilon=1 / sigma, degree=-1, smoothing=0)
pred = interp(QU)
D = np.linalg.norm(U[:, None, :] - U[None, :, :], axis=2)
K = np.sqrt(D * D + sigma * sigma) + 1e-15 * np.eye(len(U))
W = solve(K, Y)
Dq = np.linalg.norm(QU[:, None, :] - U[None, :, :], axis=2)
direct = np.sqrt(Dq * Dq + sigma * sigma) @ W
print("# rcond1 %.3g" % (1 / np.linalg.cond(K, 1)))
for q, p, d in zip(Q, pred, direct):
    print("query %r %r %r %r %r true %r" % (q[0], q[1], q[2], p, d, np.sin(3 * q[0]) + q[1] ** 2 - q[2]))
