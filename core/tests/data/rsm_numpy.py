# Reference values of RegressionClass_test.cpp, computed once with
#   /usr/bin/python3 rsm_numpy.py        (numpy 1.24.2)
# Full quadratic in two variables with intercept and interactions (terms 1, x1, x2, x1^2, x2^2,
# x1 x2), ordinary least squares by numpy.linalg.lstsq, predictions at three new points.
import numpy as np

x1 = np.array([-1, 1, -1, 1, 0, 0, -1, 1, 0, 0.5, -0.5, 0.25])
x2 = np.array([-1, -1, 1, 1, 0, -1, 0, 0, 1, 0.5, 0.25, -0.75])
y = np.array([3.1, 5.2, 4.0, 9.7, 4.4, 3.9, 3.3, 6.8, 5.5, 5.9, 4.1, 4.2])
F = np.column_stack([np.ones_like(x1), x1, x2, x1**2, x2**2, x1 * x2])
b, *_ = np.linalg.lstsq(F, y, rcond=None)
print("B", " ".join("%.17g" % v for v in b))
P = np.array([[0.3, -0.2], [-0.8, 0.9], [1.2, 1.1]])
Fp = np.column_stack([np.ones(3), P[:, 0], P[:, 1], P[:, 0]**2, P[:, 1]**2, P[:, 0] * P[:, 1]])
print("Pred", " ".join("%.17g" % v for v in Fp @ b))
