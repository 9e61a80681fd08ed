#!/usr/bin/env python3
# The exact uncentred VIF of the case collinear0 of r_lm_reference.txt, from its Doubles with 50
# digits (mpmath 1.3.0): for two columns VIF = |x1|^2 |x2|^2 / (|x1|^2 |x2|^2 - (x1.x2)^2).
# car::vif (double precision, through the coefficients' covariance matrix) is 1.7e-7 off here,
# where 1 - r^2 is 3.6e-9. Run:  python3 vif_exact.py r_lm_reference.txt
import sys
from mpmath import mp, mpf

mp.dps = 50
lines = [l.split() for l in open(sys.argv[1])]
i = next(k for k, l in enumerate(lines) if l[:2] == ["case", "collinear0"])
cols = {l[1]: [mpf(float(v)) for v in l[2:]] for l in lines[i:i + 8] if l and l[0] == "data"}
x1, x2 = cols["x1"], cols["x2"]
a = sum(v * v for v in x1)
b = sum(v * v for v in x2)
c = sum(u * v for u, v in zip(x1, x2))
print(mp.nstr(a * b / (a * b - c * c), 20))
