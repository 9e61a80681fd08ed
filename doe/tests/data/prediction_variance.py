#!/usr/bin/env python3
"""Prediction variance x'(X'X)^-1 x of a full quadratic model in three variables for a small
irregular design, at a few points inside and outside its range. Writes prediction_variance.csv:
lines "D;x1;x2;x3" (the design runs) and "P;x1;x2;x3;variance" (the evaluated points).
Run once with numpy (made with numpy 1.24.2 as /usr/bin/python3); the test keeps the file."""
import itertools
import numpy as np

# Face-centred composite design in three variables with two runs moved off the grid.
design = [list(r) for r in itertools.product([-1.0, 1.0], repeat=3)]
design += [[-1, 0, 0], [1, 0, 0], [0, -1, 0], [0, 1, 0], [0, 0, -1], [0, 0, 1], [0, 0, 0]]
design[2] = [-0.6, 0.8, -1.0]
design[9] = [1.0, 0.25, 0.1]
design = np.array(design, dtype=float)

def row(x):
    x1, x2, x3 = x
    # b0 b1 b2 b3 b1,2 b1,3 b2,3 b1,1 b2,2 b3,3
    return np.array([1, x1, x2, x3, x1 * x2, x1 * x3, x2 * x3, x1 * x1, x2 * x2, x3 * x3])

X = np.array([row(r) for r in design])
minv = np.linalg.inv(X.T @ X)
points = [[0, 0, 0], [1, 1, 1], [-1, 1, -1], [0.5, -0.25, 0.75], [-1.1, 1.1, 0], [0.3, 0.3, -0.9]]
with open("prediction_variance.csv", "w") as f:
    for r in design:
        f.write("D;%r;%r;%r\n" % tuple(float(v) for v in r))
    for p in points:
        v = row(p) @ minv @ row(p)
        f.write("P;%r;%r;%r;%r\n" % (float(p[0]), float(p[1]), float(p[2]), float(v)))
