#!/usr/bin/env python3
"""Extreme-vertices mixture design of the region x1 + x2 + x3 = 1, 0.1 <= xi <= 0.6, in exact
rational arithmetic. A vertex of {sum x = 1, lo <= x <= up} has n - 1 components at a bound
(n - 1 active bound constraints besides the sum); the face xj = b (b a bound of component j)
holds the vertices whose component j equals b. Writes extreme_vertices.csv: lines "V;x1;x2;x3"
(the vertices), "C;x1;x2;x3" (the overall centroid) and "F;x1;x2;x3" (the centroid of each face
that holds two vertices or more), each point once.
Made with: cd doe/tests/data && python3 extreme_vertices.py (Python 3.11, fractions only)."""
from fractions import Fraction
import itertools

n = 3
lo = [Fraction(1, 10)] * n
up = [Fraction(6, 10)] * n

vertices = []
for free in range(n):
    fixed = [j for j in range(n) if j != free]
    for bounds in itertools.product(*[(lo[j], up[j]) for j in fixed]):
        x = [Fraction(0)] * n
        for j, b in zip(fixed, bounds):
            x[j] = b
        x[free] = 1 - sum(bounds)
        if lo[free] <= x[free] <= up[free] and x not in vertices:
            vertices.append(x)

def centroid(points):
    return [sum(p[i] for p in points) / len(points) for i in range(n)]

overall = centroid(vertices)
faces = []
for j in range(n):
    for b in (lo[j], up[j]):
        members = [v for v in vertices if v[j] == b]
        if len(members) >= 2:
            c = centroid(members)
            if c not in faces and c not in vertices and c != overall:
                faces.append(c)

with open("extreme_vertices.csv", "w") as f:
    for tag, points in (("V", vertices), ("C", [overall]), ("F", faces)):
        for p in points:
            f.write(tag + ";" + ";".join(repr(float(v)) for v in p) + "\n")
