#!/usr/bin/python3
"""The D-optimal growth and exchange of bench_doe (BM_DoptimalQuadratic6) written in numpy, as the
peer of our implementation: the full quadratic model in 6 factors (28 terms) over the 3^6 grid,
40 runs grown one at a time by the largest prediction variance (under (M + 1e-6 I)^-1 while the
design has fewer runs than terms), then at most 20 cycles that grow one run more and drop the run
of the smallest variance; when two cycles end with the same determinant the best single swap of a
run for a grid point is made instead, and the exchange ends when none raises the determinant.
Ties go to the first grid point (or run) within 1e-9 of the best, as ours.

Each step is vectorised: one inverse of the information matrix and one product with the
candidate rows. Prints "<best seconds of the repeats> <ln det of the design>".
Run: /usr/bin/python3 doptimal_numpy.py [repeats]   (Debian's python3-numpy)
"""
import itertools
import sys
import time

import numpy as np

RIDGE = 1e-6
TOL = 1e-9


def model_rows(points):
    n = points.shape[1]
    cols = [np.ones(len(points))]
    cols += [points[:, i] for i in range(n)]
    cols += [points[:, i] * points[:, j] for i in range(n) for j in range(i + 1, n)]
    cols += [points[:, i] ** 2 for i in range(n)]
    return np.column_stack(cols)


def first_of_largest(values):
    best = values.max()
    return int(np.argmax(values >= best - TOL * abs(best)))


def inverse(m, runs):
    p = m.shape[0]
    if runs >= p:
        d = np.sqrt(np.diag(m))
        c = m / np.outer(d, d)
        try:
            l = np.linalg.cholesky(c)
            if np.all(np.diag(l) ** 2 > 1e-10):
                return np.linalg.inv(m), 2 * np.log(np.diag(l)).sum() + 2 * np.log(d).sum(), False
        except np.linalg.LinAlgError:
            pass
    r = m + RIDGE * np.eye(p)
    return np.linalg.inv(r), np.linalg.slogdet(r)[1], True


def build(f, runs=40, max_exchanges=20):
    design = []

    def state():
        x = f[design]
        return inverse(x.T @ x, len(design))

    def grow():
        minv, logdet, _ = state()
        d = ((f @ minv) * f).sum(1)
        design.append(first_of_largest(d))
        return logdet, d.max()

    while len(design) < runs:
        grow()
    previous = 777.0
    for cycle in range(1, max_exchanges + 1):
        while len(design) < runs + 1:
            logdet, v = grow()
        shown = float('%.8g' % np.exp(logdet))
        minv, _, _ = state()
        x = f[design]
        lev = ((x @ minv) * x).sum(1)
        # Runs by ascending variance, runs within 1e-9 of the first of their group in row order;
        # the first is dropped and the others are kept in that order.
        order = sorted(range(len(design)), key=lambda i: lev[i])
        grouped, g = [], 0
        while g < len(order):
            e = g + 1
            while e < len(order) and lev[order[e]] <= lev[order[g]] + TOL * abs(lev[order[g]]):
                e += 1
            grouped += sorted(order[g:e])
            g = e
        design[:] = [design[i] for i in grouped[1:]]
        end = False
        if abs(previous - shown) < 1e-6:
            minv, _, _ = state()
            x = f[design]
            dc = ((f @ minv) * f).sum(1)
            dd = ((x @ minv) * x).sum(1)
            ratio = (1 + dc[None, :]) * (1 - dd[:, None]) + (x @ minv @ f.T) ** 2
            k = first_of_largest(ratio.ravel())
            if ratio.ravel()[k] > 1 + TOL:
                design[k // len(f)] = k % len(f)
            else:
                end = True
        previous = shown
        if end:
            break
    x = f[design]
    return np.linalg.slogdet(x.T @ x)[1]


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    grid = np.array(list(itertools.product([-1.0, 0.0, 1.0], repeat=6)))[:, ::-1]  # first factor fastest
    f = model_rows(grid)
    best = float('inf')
    for _ in range(repeats):
        t = time.perf_counter()
        logdet = build(f)
        best = min(best, time.perf_counter() - t)
    print('%.6f %.12g' % (best, logdet))


if __name__ == '__main__':
    main()
