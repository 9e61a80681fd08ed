#!/usr/bin/python3
# One value per model kind of MathsLibTest.ModelGivesTheOptimisationWindowsValueForEveryKind, at
# its first point (1.3, 2.6), computed from the textbook formulas with numpy, independently of the
# program, and written once to model_kinds_oracle.txt (python3-numpy 1.24.2, Debian 12). The tests
# read only the text file.
#
# The data are the test's twelve observations, x1 = (7 r mod 12) / 3, x2 = (5 r mod 12) / 3 + 0.1,
# y = x1^2 - x1 x2 + sin(2 x2), as the sheet holds them (15 significant digits).
# - regression: 1 + 2 x1 - x2 + 0.5 x1 x2; script: 2 x1 + x2; the workbook helper of the test
#   answers the sum of the inputs; the sheet model: x1 x2 + x1.
# - kriging: correlation exp(-sum 10^theta_k |dx_k|^p_k), nugget 10^lambda on the diagonal,
#   constant trend mu = 1'R^-1 y / 1'R^-1 1; prediction mu + r'R^-1 (y - mu 1); its error
#   s = sqrt(sigma2 (1 + 10^lambda - r'R^-1 r + (1 - 1'R^-1 r)^2 / 1'R^-1 1)) with
#   sigma2 = (y - mu 1)'R^-1 (y - mu 1) / N; expected improvement (minimising)
#   EI = d Phi(d/s) + s phi(d/s) with d = min y - prediction.
# - radial basis: distances on the inputs scaled to their ranges (each divided by its spread over
#   the twelve observations, also in the fold refits), weights (K + 10^lambda I)^-1 y, no polynomial
#   tail, kernels r, r^3, r^2 ln r,
#   exp(-r^2 / 2 sigma^2), sqrt(r^2 + sigma^2), 1 / sqrt(r^2 + sigma^2); error
#   s = sqrt(|1 - k'(K + 10^lambda I)^-1 k|); the inverse multiquadric's sigma is the one of the
#   candidates 10^(-2 + 4 k / 59), k = 0..58, with the least cross-validation error (sequential
#   folds: 3 for 12 rows, the mean squared error of each fold summed).
# - kohonen: the 3 nearest observations (Euclidean), weights exp(-(d^2 - d0^2) / s^2) with s their
#   mean distance (smoothing width 1), the weighted mean of their responses.
# - noise models over the regression (level s = 0.1 per variable): the exact mean and variance of a
#   quadratic in independent normal inputs (mean: f, its second derivatives being zero; stdev:
#   sqrt(sum g_k^2 s^2 + b12^2 s^4)); variance of the kriging prediction (level s = 0.2) by the
#   first-order Taylor rule with forward differences of 1 % of the range (4):
#   sum s^2 ((f(x + 0.04 e_k) - f(x)) / 0.04)^2.
import math
import numpy as np

def sheet(v):
    return float("%.15g" % v)

raw = [((r * 7 % 12) / 3.0, (r * 5 % 12) / 3.0 + 0.1) for r in range(12)]
X = np.array([[sheet(a), sheet(b)] for a, b in raw])
Y = np.array([sheet(a * a - a * b + math.sin(2 * b)) for a, b in raw])
x = np.array([1.3, 2.6])
N = len(X)
out = {}

def Phi(z): return 0.5 * math.erfc(-z / math.sqrt(2))
def phi(z): return math.exp(-0.5 * z * z) / math.sqrt(2 * math.pi)
def ei(d, s): return 0.0 if s <= 0 else d * Phi(d / s) + s * phi(d / s)

out["regression"] = 1 + 2 * x[0] - x[1] + 0.5 * x[0] * x[1]
out["spreadsheet"] = x[0] * x[1] + x[0]
out["script"] = 2 * x[0] + x[1]
out["excel"] = x[0] + x[1]

# Kohonen: 3 nearest neighbours.
d = np.linalg.norm(X - x, axis=1)
near = np.argsort(d, kind="stable")[:3]
s = d[near].mean()
w = np.exp(-(d[near] ** 2 - d[near][0] ** 2) / s ** 2)
out["kohonen"] = float(w @ Y[near] / w.sum())

# Kriging.
th, p, lam = np.array([-0.4, -0.7]), np.array([2.0, 1.8]), -6.0
def corr(a, b): return math.exp(-np.sum(10.0 ** th * np.abs(a - b) ** p))
R = np.array([[corr(X[i], X[j]) for j in range(N)] for i in range(N)]) + np.eye(N) * 10.0 ** lam
Ri = np.linalg.inv(R)
one = np.ones(N)
mu = one @ Ri @ Y / (one @ Ri @ one)
res = Y - mu
s2 = res @ Ri @ res / N
def krig(c):
    r = np.array([corr(X[i], c) for i in range(N)])
    yh = mu + r @ Ri @ res
    s = math.sqrt(abs(s2 * (1 + 10.0 ** lam - r @ Ri @ r + (1 - one @ Ri @ r) ** 2 / (one @ Ri @ one))))
    return yh, s
yh, sk = krig(x)
out["kriging"], out["kriging_mse"], out["kriging_ei"] = yh, sk, ei(Y.min() - yh, sk)

# Radial basis.
def kern(kind, r, sigma):
    if kind == "linear": return r
    if kind == "cubic": return r ** 3
    if kind == "thinplate": return np.where(r < 1e-100, 0.0, r * r * np.log(np.maximum(r, 1e-300)))
    if kind == "gaussian": return np.exp(-r * r / (2 * sigma * sigma))
    if kind == "multiquadratic": return np.sqrt(r * r + sigma * sigma)
    return 1 / np.sqrt(r * r + sigma * sigma)
span = X.max(axis=0) - X.min(axis=0)
def rbf(kind, lam, sigma, Xf=X, Yf=Y):
    D = np.linalg.norm((Xf[:, None, :] - Xf[None, :, :]) / span, axis=2)
    G = np.linalg.inv(kern(kind, D, sigma) + np.eye(len(Xf)) * 10.0 ** lam)
    return G, G @ Yf
def rbf_at(kind, lam, sigma, c, Xf=X, Yf=Y):
    G, W = rbf(kind, lam, sigma, Xf, Yf)
    k = kern(kind, np.linalg.norm((Xf - c) / span, axis=1), sigma)
    return float(k @ W), math.sqrt(abs(1 - k @ G @ k))
def cv(kind, lam, sigma):
    F = N // 3
    total = 0.0
    for a in range(0, N, F):
        b = min(a + F, N)
        keep = np.r_[0:a, b:N]
        e = [(Y[i] - rbf_at(kind, lam, sigma, X[i], X[keep], Y[keep])[0]) ** 2 for i in range(a, b)]
        total += np.mean(e)
    return total
out["rbf_linear"] = rbf_at("linear", -8, 1, x)[0]
out["rbf_cubic"] = rbf_at("cubic", -8, 1, x)[0]
out["rbf_thinplate"] = rbf_at("thinplate", -6, 1, x)[0]
out["rbf_gaussian"] = rbf_at("gaussian", -6, 0.25, x)[0]
out["rbf_multiquadratic"] = rbf_at("multiquadratic", -6, 0.5, x)[0]
sigmas = [10.0 ** (-2 + 4 * k / 59) for k in range(59)]
errors = [cv("invmultiquadratic", -6, sg) for sg in sigmas]
out["rbf_invmultiquadratic"] = rbf_at("invmultiquadratic", -6, sigmas[int(np.argmin(errors))], x)[0]
yc, sc = rbf_at("cubic", -8, 1, x)
out["rbf_cubic_mse"] = sc
yg, sg = rbf_at("gaussian", -6, 0.25, x)
out["rbf_gaussian_ei"] = ei(Y.min() - yg, sg)

# Noise models.
sd = 0.1
g1, g2 = 2 + 0.5 * x[1], -1 + 0.5 * x[0]
out["stdev"] = math.sqrt((g1 * g1 + g2 * g2) * sd * sd + 0.25 * sd ** 4)
out["mean"] = out["regression"]
h = 0.01 * 4
f0 = krig(x)[0]
sdv = 0.2  # the variance model's level
out["variance"] = sum(sdv * sdv * ((krig(x + h * e)[0] - f0) / h) ** 2 for e in np.eye(2))

with open("model_kinds_oracle.txt", "w") as f:
    for kind, v in out.items():
        f.write("%s %r\n" % (kind, float(v)))
