#!/usr/bin/python3
# Reference distributions of the random variate tests (variates_oracle.txt), computed once with
# SciPy 1.10.1 (/usr/bin/python3 make_variates_oracle.py > variates_oracle.txt).
#
# Continuous lines: "C <generator> <param1> <param2> : q1 .. q19", the 5 %, 10 %, .., 95 %
# quantiles, which cut the line into 20 equally likely classes.
# Discrete lines: "D <generator> <param1> <param2> : k0 : p_k0 .. p_K", P(X = k) for k = k0..K,
# k0 and K the 1e-9 and 1 - 1e-9 quantiles (the tails beyond them are negligible for 10^4 draws).
#
# Parameters as the generators take them: gamma shape; chi-square and t degrees of freedom;
# beta a, b; inverse Gaussian h, b (density x^(h-1) exp(-(b/2)(x + 1/x)), SciPy's geninvgauss);
# Weibull shape, scale; binomial n, p; negative binomial sk, p (successes of probability p before
# the sk-th failure, SciPy's nbinom(sk, 1 - p)); Poisson mean.
from scipy import stats

continuous = [
    ("normal", 0, 0, stats.norm()),
    ("gamma", 0.3, 0, stats.gamma(0.3)),
    ("gamma", 0.5, 0, stats.gamma(0.5)),
    ("gamma", 1, 0, stats.gamma(1)),
    ("gamma", 2.5, 0, stats.gamma(2.5)),
    ("gamma", 7.3, 0, stats.gamma(7.3)),
    ("chisquare", 1, 0, stats.chi2(1)),
    ("chisquare", 5, 0, stats.chi2(5)),
    ("beta", 2, 5, stats.beta(2, 5)),
    ("beta", 5, 2, stats.beta(5, 2)),
    ("beta", 0.5, 0.5, stats.beta(0.5, 0.5)),
    ("beta", 0.3, 4, stats.beta(0.3, 4)),
    ("beta", 1, 1, stats.beta(1, 1)),
    ("studentt", 1, 0, stats.t(1)),
    ("studentt", 2, 0, stats.t(2)),
    ("studentt", 5, 0, stats.t(5)),
    ("studentt", 30, 0, stats.t(30)),
    ("invgauss", 1, 1, stats.geninvgauss(1, 1)),
    ("invgauss", 0.5, 2, stats.geninvgauss(0.5, 2)),
    ("invgauss", 3, 0.5, stats.geninvgauss(3, 0.5)),
    ("invgauss", 0, 1, stats.geninvgauss(0, 1)),
    ("weibull", 1.5, 2, stats.weibull_min(1.5, scale=2)),
    ("weibull", 0.7, 1, stats.weibull_min(0.7, scale=1)),
]
discrete = [
    ("binomial", 10, 0.3, stats.binom(10, 0.3)),
    ("binomial", 100, 0.05, stats.binom(100, 0.05)),
    ("binomial", 1000, 0.5, stats.binom(1000, 0.5)),
    ("binomial", 7, 0.9, stats.binom(7, 0.9)),
    ("negbinomial", 3, 0.4, stats.nbinom(3, 0.6)),
    ("negbinomial", 2.5, 0.8, stats.nbinom(2.5, 0.2)),
    ("negbinomial", 0.7, 0.3, stats.nbinom(0.7, 0.7)),
    ("poisson", 0.5, 0, stats.poisson(0.5)),
    ("poisson", 4, 0, stats.poisson(4)),
    ("poisson", 10, 0, stats.poisson(10)),
    ("poisson", 10.5, 0, stats.poisson(10.5)),
    ("poisson", 50, 0, stats.poisson(50)),
    ("poisson", 1000, 0, stats.poisson(1000)),
]

for name, a, b, dist in continuous:
    qs = ["%.17g" % float(dist.ppf(i / 20)) for i in range(1, 20)]
    print("C", name, a, b, ":", " ".join(qs))
for name, a, b, dist in discrete:
    low, top = int(dist.ppf(1e-9)), int(dist.ppf(1 - 1e-9))
    ps = ["%.17g" % float(dist.pmf(k)) for k in range(low, top + 1)]
    print("D", name, a, b, ":", low, ":", " ".join(ps))
