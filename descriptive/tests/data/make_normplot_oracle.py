# Reference values of the normal probability plot: plotting positions and the Anderson-Darling
# line of a fixture. Run once with /usr/bin/python3 (numpy, scipy 1.10):
#   python3 make_normplot_oracle.py > normplot_oracle.txt
# Lines: "q i z" (normal score of plotting position (i - 0.5)/n, i from 1), "sorted i x" (the i-th
# smallest value), "ad A2", "adp p" (p-value of A* = A2 (1 + 0.75/n + 2.25/n^2) by D'Agostino and
# Stephens, Goodness-of-Fit Techniques 1986, table 4.9), "mean", "sd", "median".
import numpy as np
from scipy import stats

DATA = [12.1, 9.7, 11.4, 13.8, 10.2, 10.9, 15.6, 11.1, 9.9, 12.6, 10.4, 18.3, 11.8, 10.7, 13.1]
x = np.array(DATA)
n = len(x)
for i in range(1, n + 1):
    print('q', i, repr(float(stats.norm.ppf((i - 0.5) / n))))
for i, v in enumerate(np.sort(x), 1):
    print('sorted', i, repr(float(v)))
a2 = stats.anderson(x, dist='norm').statistic
a = a2 * (1 + 0.75 / n + 2.25 / n ** 2)
if a >= 0.6:
    p = np.exp(1.2937 - 5.709 * a + 0.0186 * a * a)
elif a >= 0.34:
    p = np.exp(0.9177 - 4.279 * a - 1.38 * a * a)
elif a >= 0.2:
    p = 1 - np.exp(-8.318 + 42.796 * a - 59.938 * a * a)
else:
    p = 1 - np.exp(-13.436 + 101.14 * a - 223.73 * a * a)
print('ad', repr(float(a2)))
print('adp', repr(float(p)))
print('mean', repr(float(np.mean(x))))
print('sd', repr(float(np.std(x, ddof=1))))
print('median', repr(float(np.median(x))))
