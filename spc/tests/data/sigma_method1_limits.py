"""Control limits of the deviation-based charts under sigma method 1 ("Шиндовский и Шюрц").

Reproduce with:  /usr/bin/python3 sigma_method1_limits.py > sigma_method1_limits.txt
(numpy 1.24, scipy 1.10).

sigma = mean over the subgroups of two or more values of s_k / c4(n_k), s_k with divisor n - 1 and
c4(n) = sqrt(2 / (n - 1)) Gamma(n / 2) / Gamma((n - 1) / 2) (exact, from the gamma function);
subgroups of one value add to the grand mean only and have no limits. Point k's limits:
  mean chart:  GM -/+ 3 sigma / sqrt(n_k)
  s chart:     centre c4(n_k) sigma, limits c4 sigma -/+ 3 sigma sqrt(1 - c4^2) (the lower one at
               least 0)
The data are fixed pseudo-random normal values (numpy default_rng(20261216)), written to 17
significant digits. Each case: "case <name>", "sizes", "values" (subgroup by subgroup), "sigma",
"gm", then per subgroup "mean_lcl", "mean_ucl", "s_lcl", "s_cl", "s_ucl" (nan: no limits).
"""
import numpy as np
from scipy.special import gammaln


def c4(n):
    return np.sqrt(2.0 / (n - 1)) * np.exp(gammaln(n / 2.0) - gammaln((n - 1) / 2.0))


def emit(key, xs):
    print(key, " ".join("nan" if np.isnan(x) else "%.17g" % x for x in xs))


rng = np.random.default_rng(20261216)
cases = {
    "constant_20x5": [5] * 20,
    "variable_sizes": [5, 3, 4, 5, 2, 6, 5, 1, 4, 7, 3, 5, 9, 2, 5],
}
for name, sizes in cases.items():
    groups = [np.round(rng.normal(50.0, 2.0, n), 3) for n in sizes]
    values = np.concatenate(groups)
    gm = values.mean()
    usable = [g for g in groups if len(g) >= 2]
    sigma = np.mean([g.std(ddof=1) / c4(len(g)) for g in usable])
    mean_lcl, mean_ucl, s_lcl, s_cl, s_ucl = [], [], [], [], []
    for g in groups:
        n = len(g)
        if n < 2:
            for a in (mean_lcl, mean_ucl, s_lcl, s_cl, s_ucl):
                a.append(np.nan)
            continue
        w = 3 * sigma / np.sqrt(n)
        mean_lcl.append(gm - w)
        mean_ucl.append(gm + w)
        c = c4(n)
        s_cl.append(c * sigma)
        s_lcl.append(max(0.0, c * sigma - 3 * sigma * np.sqrt(1 - c * c)))
        s_ucl.append(c * sigma + 3 * sigma * np.sqrt(1 - c * c))
    print("case", name)
    print("sizes", " ".join(str(n) for n in sizes))
    print("values", " ".join("%.3f" % x for x in values))
    emit("sigma", [sigma])
    emit("gm", [gm])
    emit("mean_lcl", mean_lcl)
    emit("mean_ucl", mean_ucl)
    emit("s_lcl", s_lcl)
    emit("s_cl", s_cl)
    emit("s_ucl", s_ucl)
    print("end")
