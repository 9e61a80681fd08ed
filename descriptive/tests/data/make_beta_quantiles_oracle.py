# Quantiles of the Beta(0.1, 3) distribution at q = 0.05, 0.10, ..., 0.95, for the test of the
# random-number dialog's cells (randomfill_test.cpp): the cells of a Beta(0.1, 3) sample must
# follow this distribution once read back.
# Run once with mpmath 1.3: python3 make_beta_quantiles_oracle.py > beta_quantiles_oracle.txt
import mpmath as mp

mp.mp.dps = 40
a, b = mp.mpf("0.1"), mp.mpf(3)
for k in range(1, 20):
    q = mp.mpf(k) / 20
    cdf = lambda x: mp.betainc(a, b, 0, x, regularized=True) - q
    # The CDF rises steeply from 0: bisect on log x first, then polish.
    lo, hi = mp.mpf("1e-300"), mp.mpf(1)
    for _ in range(2000):
        mid = mp.sqrt(lo * hi) if hi / lo > 10 else (lo + hi) / 2
        if cdf(mid) < 0:
            lo = mid
        else:
            hi = mid
    print(mp.nstr(q, 3), mp.nstr((lo + hi) / 2, 17))
