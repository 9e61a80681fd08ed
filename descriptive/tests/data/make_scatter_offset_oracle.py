# The straight line of scatter_test.cpp's ScatterLineOfXVaryingInItsLastDigits, exactly: the
# doubles x = 1e9 + 0.001 k and y = 7 + 2.5e4 (x - 1e9) + noise as Python makes them, their least
# squares line and residual standard deviation in rational arithmetic (fractions), printed as
# doubles. Run once: /usr/bin/python3 make_scatter_offset_oracle.py
from fractions import Fraction as F
import math

xs = [1e9 + k * 0.001 for k in (1, 2, 4, 5, 7, 8, 10, 11)]
noise = [0.3, -0.2, 0.1, -0.4, 0.2, 0.05, -0.1, 0.15]
ys = [7 + 2.5e4 * (x - 1e9) + e * 1e-3 for x, e in zip(xs, noise)]
X = [F(x) for x in xs]
Y = [F(y) for y in ys]
n = len(X)
mx, my = sum(X) / n, sum(Y) / n
qx = sum((a - mx) ** 2 for a in X)
b1 = sum((a - mx) * (b - my) for a, b in zip(X, Y)) / qx
b0 = my - b1 * mx
rss = sum((b - b0 - b1 * a) ** 2 for a, b in zip(X, Y))
print("x", " ".join(repr(v) for v in xs))
print("y", " ".join(repr(v) for v in ys))
print("b1", repr(float(b1)), "b0", repr(float(b0)), "s", repr(math.sqrt(rss / (n - 2))))
