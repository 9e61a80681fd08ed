#!/usr/bin/python3
# Data sets and SciPy reference values for the shape statistics and the Anderson-Darling test.
# Made once with NumPy 1.24.2 / SciPy 1.10.1 (Debian 12) by
#   /usr/bin/python3 core/tests/data/make_basicstat_sets.py > core/tests/data/basicstat_sets.csv
# then the R columns by
#   Rscript core/tests/data/make_basicstat_r.R core/tests/data/basicstat_sets.csv > core/tests/data/basicstat_sets_r.csv
# Columns: name;values (blank-separated, repr of the Doubles);skew;kurt;A2 where
#   skew = scipy.stats.skew(x, bias=False), kurt = scipy.stats.kurtosis(x, bias=False) (excess),
#   A2 = scipy.stats.anderson(x, 'norm').statistic (mean and ddof=1 standard deviation of x).
import numpy as np
from scipy import stats

sets = {
    "n3": [4.2, 1.5, 3.3],
    "n4": [1.0, 2.0, 3.0, 4.0],
    "ties5": [1.0, 2.0, 2.0, 3.0, 3.0],
    "digits10": [3.0, 1.0, 4.0, 1.0, 5.0, 9.0, 2.0, 6.0, 5.0, 3.0],
    # Normal scores: almost perfectly normal, A* below 0.2.
    "scores20": list(stats.norm.ppf((np.arange(1, 21) - 0.375) / 20.25)),
    "normal30": list(np.random.default_rng(1).normal(10.0, 2.0, 30)),
    "uniform40": list(np.random.default_rng(7).uniform(0.0, 1.0, 40)),
    "expo50": list(np.random.default_rng(3).exponential(1.0, 50)),
    "lognormal400": list(np.random.default_rng(4).lognormal(0.0, 1.2, 400)),
    "offset1000": list(1e9 + np.random.default_rng(5).normal(0.0, 1.0, 1000)),
}

print("name;values;skew;kurt;A2")
for name, x in sets.items():
    a = np.array(x, dtype=float)
    skew = stats.skew(a, bias=False) if len(a) > 2 else float("nan")
    kurt = stats.kurtosis(a, bias=False) if len(a) > 3 else float("nan")
    a2 = stats.anderson(a, "norm").statistic if len(a) > 3 else float("nan")
    print(f"{name};{' '.join(repr(float(v)) for v in a)};{skew!r};{kurt!r};{a2!r}")
