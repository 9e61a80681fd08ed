#!/usr/bin/python3
# Reference values of the normal, chi-square, Student t and F distributions for StatLib_test.
# Made once with SciPy 1.10.1 (Debian 12, python3-scipy) by
#   /usr/bin/python3 core/tests/data/make_distributions.py > core/tests/data/distributions.csv
# Columns: kind;df1;df2;x;value where kind is
#   ncdf (Phi(x)), npdf, nppf (z with Phi(z) = x),
#   csf (chi-square upper tail at x), cpdf, cisf (x with upper tail = p),
#   tsf, tpdf, tisf, fsf, fpdf, fisf.
# The values are printed with 20 significant digits (SciPy is accurate to about 1e-15 relative).
from scipy import stats

rows = []
def add(kind, d1, d2, x, v):
    rows.append(f"{kind};{d1};{d2};{x!r};{float(v):.20g}")

xs = [-9.0, -8.0, -6.0, -4.5, -3.0, -2.0, -1.5, -1.0, -0.5, -0.1, 0.0, 0.1, 0.5, 1.0, 1.5, 1.96, 2.0, 3.0, 4.5, 6.0, 8.0]
ps = [1e-5, 1e-4, 0.001, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.975, 0.99, 0.999, 0.9999, 0.99999]
for x in xs:
    add("ncdf", 0, 0, x, stats.norm.cdf(x))
    add("npdf", 0, 0, x, stats.norm.pdf(x))
for p in ps + [1e-10, 3e-11]:
    add("nppf", 0, 0, p, stats.norm.ppf(p))

dfs = [1, 2, 3, 4, 5, 7, 10, 15, 30, 41, 60, 100, 101, 250, 1000, 10000]
for df in dfs:
    m = df
    for f in [0.01, 0.1, 0.3, 0.5, 0.8, 1.0, 1.3, 2.0, 4.0]:
        x = m * f
        add("csf", df, 0, x, stats.chi2.sf(x, df))
        add("cpdf", df, 0, x, stats.chi2.pdf(x, df))
    for x in [0.001, 50.0, 90.0, 150.0]:
        add("csf", df, 0, x, stats.chi2.sf(x, df))
    for p in ps:
        add("cisf", df, 0, p, stats.chi2.isf(p, df))
    for t in [-30.0, -5.0, -2.0, -1.0, -0.3, 0.2, 0.7, 1.5, 2.5, 4.0, 10.0, 100.0]:
        add("tsf", df, 0, t, stats.t.sf(t, df))
        add("tpdf", df, 0, t, stats.t.pdf(t, df))
    for p in ps:
        add("tisf", df, 0, p, stats.t.isf(p, df))

fdfs = [(1, 1), (1, 5), (2, 2), (2, 7), (3, 12), (5, 10), (4, 40), (10, 3), (7, 60), (25, 25),
        (30, 200), (120, 4), (1, 1000), (60, 10000), (1000, 1000), (10000, 10000)]
for d1, d2 in fdfs:
    for f in [0.001, 0.05, 0.2, 0.5, 0.9, 1.0, 1.2, 2.0, 3.5, 6.0, 20.0, 200.0]:
        add("fsf", d1, d2, f, stats.f.sf(f, d1, d2))
        add("fpdf", d1, d2, f, stats.f.pdf(f, d1, d2))
    for p in ps:
        add("fisf", d1, d2, p, stats.f.isf(p, d1, d2))

print("kind;df1;df2;x;value")
print("\n".join(rows))
