#!/usr/bin/env python3
"""Best known D-optimal design for the full quadratic model in 3 factors over the 5^3 grid
{-1, -0.5, 0, 0.5, 1}^3 with 15 runs: 300 exchanges from random starts, each improving its design
by the best single swap (one run out, one grid point in) until no swap raises det(X'X).
Writes doptimal_best.csv beside this script: the line "det,<value>" and then the 15 runs of the
best design found ("run,x1,x2,x3").  Run: python3 doptimal_best.py
"""
import itertools
import os

import numpy as np

LEVELS = [-1.0, -0.5, 0.0, 0.5, 1.0]
RUNS = 15
STARTS = 300


def model_rows(points):
    x1, x2, x3 = points[:, 0], points[:, 1], points[:, 2]
    one = np.ones(len(points))
    return np.column_stack([one, x1, x2, x3, x1 * x2, x1 * x3, x2 * x3, x1 * x1, x2 * x2, x3 * x3])


def exchange(f, design):
    """Best single swaps until none raises the determinant (relative 1e-12)."""
    while True:
        m = f[design].T @ f[design]
        if np.linalg.matrix_rank(m) < m.shape[0]:
            return design, 0.0
        minv = np.linalg.inv(m)
        dc = np.einsum('ij,jk,ik->i', f, minv, f)        # variance of every grid point
        dd = dc[design]                                   # variance of every run
        cross = f[design] @ minv @ f.T                    # d(run i, grid point x)
        delta = (1 + dc[None, :]) * (1 - dd[:, None]) + cross ** 2
        i, x = np.unravel_index(np.argmax(delta), delta.shape)
        if delta[i, x] <= 1 + 1e-12:
            return design, np.linalg.det(m)
        design = design.copy()
        design[i] = x


def main():
    grid = np.array(list(itertools.product(LEVELS, repeat=3)))
    f = model_rows(grid)
    rng = np.random.default_rng(20261215)
    best_det, best_design = 0.0, None
    for _ in range(STARTS):
        start = rng.choice(len(grid), size=RUNS, replace=True)
        design, det = exchange(f, start)
        if det > best_det:
            best_det, best_design = det, design
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'doptimal_best.csv')
    with open(out, 'w') as fh:
        fh.write('det,%.17g\n' % best_det)
        for r in sorted(best_design):
            fh.write('run,%g,%g,%g\n' % tuple(grid[r]))


if __name__ == '__main__':
    main()
