#!/usr/bin/python3
# Exact leverages, PRESS and standardised residuals of ill-conditioned least-squares fits, for
# regression/tests/rlm_test.cpp (DiagnosticsOfIllConditionedFits).
# Reproduce with:  python3 make_diagnostics_exact.py > diagnostics_exact.txt   (mpmath 1.3.0)
# Run from this folder (the NIST files are read from it).
#
# The model matrix is formed from the Doubles the program reads (each text's nearest Double) with
# the products of a term taken exactly, and everything after that in 100-digit arithmetic: the
# figures are those of the Double data in exact arithmetic, written with 30 significant digits.
# Cases: NIST StRD Longley (six inputs with b0), Filip (degree 10, x and x^5 as inputs, x^5 the
# Double nearest to the exact fifth power, written here), Wampler4 and Wampler5 (degree 5), and
# three columns of which the third is nearly a combination of the first two, so that the
# column-scaled model matrix has a condition number near 1e10 ("cond" line: the 2-norm condition
# of the column-scaled matrix, for information).
import math

import mpmath as mp

mp.mp.dps = 100


def read_nist(name):
    rows = []
    with open(name) as f:
        for k, line in enumerate(f, 1):
            if k >= 61 and line.strip():
                rows.append(line.split())
    return [[r[j] for r in rows] for j in range(len(rows[0]))]


def exact(text):
    return mp.mpf(float(text))  # the Double the program reads, exactly


def term_columns(cols, terms):
    x = [[exact(t) for t in c] for c in cols[1:]]
    n = len(cols[0])
    out = []
    for t in terms:
        if t == "b0":
            out.append([mp.mpf(1)] * n)
            continue
        idx = [int(v) for v in t[1:].split(",")]
        col = []
        for i in range(n):
            v = mp.mpf(1)
            for j in idx:
                v *= x[j - 1][i]
            col.append(v)
        out.append(col)
    return out


def g17(v):
    return repr(float(v))


def emit(name, cols, names, terms):
    n, p = len(cols[0]), len(terms)
    y = [exact(t) for t in cols[0]]
    F = mp.matrix(n, p)
    for j, c in enumerate(term_columns(cols, terms)):
        for i in range(n):
            F[i, j] = c[i]
    Q, R = mp.qr(F)
    # h_i = ||Q_i||^2 over the first p columns of Q; the fit and residuals from R b = Q'y.
    qty = [mp.fsum(Q[i, j] * y[i] for i in range(n)) for j in range(p)]
    b = mp.lu_solve(R[:p, :p], mp.matrix(qty))
    e = [y[i] - mp.fsum(F[i, j] * b[j] for j in range(p)) for i in range(n)]
    h = [mp.fsum(Q[i, j] ** 2 for j in range(p)) for i in range(n)]
    sse = mp.fsum(v * v for v in e)
    s2 = sse / (n - p)
    press = mp.fsum((e[i] / (1 - h[i])) ** 2 for i in range(n))
    rstd = [e[i] / mp.sqrt(s2 * (1 - h[i])) for i in range(n)]
    # Condition of the column-scaled matrix.
    S = F.copy()
    for j in range(p):
        norm = mp.sqrt(mp.fsum(S[i, j] ** 2 for i in range(n)))
        for i in range(n):
            S[i, j] /= norm
    sv = mp.svd_r(S, compute_uv=False)
    cond = max(sv) / min(sv)
    fmt = lambda vs: " ".join(mp.nstr(v, 30, min_fixed=1, max_fixed=0) for v in vs)
    print("case", name)
    print("terms", " ".join(terms))
    print("cond", mp.nstr(cond, 5))
    for nm, c in zip(names, cols):
        print("data", nm, " ".join(c))
    print("hat", fmt(h))
    print("press", fmt([press]))
    print("rstandard", fmt(rstd))
    print("end")


def poly(degree):
    t, name = ["b0"], "b1"
    for _ in range(degree):
        t.append(name)
        name += ",1"
    return t


longley = read_nist("Longley.dat")
emit("Longley", longley, ["y"] + ["x%d" % j for j in range(1, 7)], ["b0"] + ["b%d" % j for j in range(1, 7)])
filip = read_nist("Filip.dat")
x5 = [g17(exact(t) ** 5) for t in filip[1]]
emit("Filip", filip + [x5], ["y", "x1", "x2"],
     ["b0", "b1", "b1,1", "b1,1,1", "b1,1,1,1", "b2", "b1,2", "b1,1,2", "b1,1,1,2", "b1,1,1,1,2", "b2,2"])
for w in ("Wampler4", "Wampler5"):
    emit(w, read_nist(w + ".dat"), ["y", "x1"], poly(5))

# Condition near 1e10: x3 = x1 - 2 x2 + 3 + 1e-9 w (w of unit size, no pattern of the others).
n = 40
x1 = [math.sin(0.7 * i) + 0.1 * i for i in range(n)]
x2 = [math.cos(1.3 * i) * 2 for i in range(n)]
x3 = [x1[i] - 2 * x2[i] + 3 + 1e-9 * math.sin(5.1 * i + 0.3) for i in range(n)]
y = [1 + 2 * x1[i] - x2[i] + 0.5 * x3[i] + 0.01 * math.cos(3.7 * i) for i in range(n)]
emit("Cond1e10", [[g17(v) for v in c] for c in (y, x1, x2, x3)], ["y", "x1", "x2", "x3"], ["b0", "b1", "b2", "b3"])
