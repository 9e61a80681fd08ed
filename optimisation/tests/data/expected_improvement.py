#!/usr/bin/python3
# Expected improvement d Phi(d/s) + s phi(d/s) in 50-digit arithmetic (mpmath 1.2.1, Debian
# /usr/bin/python3), from the improvement d far below the best value up to above it: rows "d s ei".
# Values below the smallest normal double (2.2250738585072014e-308) are written as they are; the
# tests expect 0 for them.
import mpmath as mp
mp.mp.dps = 50
rows = []
for s in (1.0, 0.37, 2.5e-5):
    for z in (2.0, 0.0, -1.0, -5.0, -12.5, -20.0, -30.0, -35.0, -37.0, -37.5, -38.0, -38.5, -39.0, -40.0, -60.0):
        d = float(mp.mpf(z) * mp.mpf(s))
        zz = mp.mpf(d) / mp.mpf(s)
        ei = mp.mpf(d) * mp.ncdf(zz) + mp.mpf(s) * mp.npdf(zz)
        rows.append("%r %r %s" % (d, s, mp.nstr(ei, 20, min_fixed=1, max_fixed=0)))
open("expected_improvement.txt", "w").write("\n".join(rows) + "\n")
