#include "noisemodels.h"

#include "Optimization.h"
#include "SysUtils.h"

#include <cmath>

namespace {

std::function<double()> g_taylorSource;

double Num(const TDataVector &v, int i) {
  const double a = ValueOr(v, i);
  return IsMissing(a) ? 0.0 : a;
}

int VarCount(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x) {
  int n = base.NVars > 0 ? base.NVars : noise.NVars;
  return std::min(n, static_cast<int>(x.size()) - 1);
}

// The point in the base model's coding.
TDataVector Coded(const Tinput_structure &base, const TDataVector &x, int n) {
  TDataVector c(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    if (base.Coded == "1") c[k] = CodeValue(x[k], ValueOr(base.LVars, k), ValueOr(base.UVars, k));
    else if (base.Coded == "3") c[k] = SafeDivide(x[k] - ValueOr(base.MeanVars, k), ValueOr(base.StdevVars, k));
    else c[k] = x[k];
  }
  return c;
}

// Back to natural units (coding "3" too, so a standardised base model sees natural values).
TDataVector Natural(const Tinput_structure &base, const TDataVector &c, int n) {
  TDataVector x(n + 1, 0.0);
  for (int k = 1; k <= n; ++k) {
    if (base.Coded == "1") x[k] = DecodeValue(c[k], ValueOr(base.LVars, k), ValueOr(base.UVars, k));
    else if (base.Coded == "3") x[k] = c[k] * ValueOr(base.StdevVars, k) + ValueOr(base.MeanVars, k);
    else x[k] = c[k];
  }
  return x;
}

// A length of variable k in natural units as a length in the base model's coding: divided by the
// half range for coding "1", by the standard deviation for coding "3" (when it is a positive
// number; otherwise the variable is not scaled by the coding).
double CodedLength(const Tinput_structure &base, int k, double length) {
  if (base.Coded == "1") return length / ((ValueOr(base.UVars, k) - ValueOr(base.LVars, k)) / 2);
  if (base.Coded == "3") {
    const double sd = ValueOr(base.StdevVars, k);
    if (!IsMissing(sd) && std::isfinite(sd) && sd > 0) return length / sd;
  }
  return length;
}

// Noise level of variable k for the closed form and the Taylor method, in the base model's
// coding: a level given as "stat-stdev" is in those units already; one derived from the
// percentage of the natural value is converted into them.
double Level(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x, int k) {
  double s = Num(noise.StatStdev, k);
  if (s == 0 && Num(noise.StatPercentage, k) != 0)
    s = CodedLength(base, k, noise.RangeFactor / 100 * Num(noise.StatPercentage, k) * x[k]);
  return s;
}

double Mu4(const Tinput_structure &noise, double s, int k) {
  const double m = Num(noise.StatMu4, k);
  return m == 0 ? 3 * s * s * s * s : m;
}

// Coefficient matrix of a polynomial of order two.
std::vector<TDataVector> Coefficients(const Tinput_structure &base, int n) {
  std::vector<TDataVector> b(n + 1, TDataVector(n + 1, 0.0));
  for (size_t r = 1; r < base.Terms.size() && r < base.Coefficients.size(); ++r) {
    const auto &t = base.Terms[r];
    const int i = t.size() > 1 ? t[1] : 0, j = t.size() > 2 ? t[2] : 0;
    if (i < 0 || j < 0 || i > n || j > n) continue;
    b[i][j] = base.Coefficients[r];
    if (i != 0 && j != 0 && i != j) b[j][i] = base.Coefficients[r];
  }
  return b;
}

double NormalDraw(const std::function<double()> &uniform) {
  // Polar method.
  for (int tries = 0; tries < 1000; ++tries) {
    const double u = 2 * uniform() - 1, v = 2 * uniform() - 1, s = u * u + v * v;
    if (s > 0 && s < 1) return u * std::sqrt(-2 * std::log(s) / s);
  }
  return 0;
}

}  // namespace

double NoiseTaylorDifSteps() {
  const double step = g_taylorSource ? g_taylorSource() : 0.01;
  return !IsMissing(step) && std::isfinite(step) && step > 0 ? step : 0.01;
}
void SetNoiseTaylorDifStepsSource(std::function<double()> source) { g_taylorSource = std::move(source); }

double MEANVL(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x) {
  const int n = VarCount(noise, base, x);
  const auto b = Coefficients(base, n);
  double m = 0;
  for (int k = 1; k <= n; ++k) {
    const double s = Level(noise, base, x, k);
    m += s * s * b[k][k];
  }
  return m;
}

double DISPVL(const Tinput_structure &noise, const Tinput_structure &base, const TDataVector &x) {
  const int n = VarCount(noise, base, x);
  const auto b = Coefficients(base, n);
  const TDataVector c = Coded(base, x, n);
  TDataVector s(n + 1), g(n + 1);
  for (int k = 1; k <= n; ++k) {
    s[k] = Level(noise, base, x, k);
    g[k] = b[k][0] + 2 * b[k][k] * c[k];
    for (int j = 1; j <= n; ++j)
      if (j != k) g[k] += b[k][j] * c[j];
  }
  double v = 0;
  for (int k = 1; k <= n; ++k) {
    const double s2 = s[k] * s[k];
    v += g[k] * g[k] * s2 + b[k][k] * b[k][k] * (Mu4(noise, s[k], k) - s2 * s2) + 2 * g[k] * b[k][k] * Num(noise.StatMu3, k);
    for (int j = 1; j < k; ++j) v += b[j][k] * b[j][k] * s[j] * s[j] * s2;
  }
  return v;
}

void MeanDISPDeriv(TOptEngine &e, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                   const TDataVector &x, double &mean, double &variance) {
  mean = variance = 0;
  const Tinput_structure &base = models[noise.StatModelRefs - 1];
  const std::string type = vcl::LowerCase(noise.StatStdevType);
  const int order = type.size() >= 7 ? type[6] - '0' : 0;
  if (order != 1 && order != 2) return;
  const int n = VarCount(noise, base, x);
  const TDataVector c = Coded(base, x, n);
  auto f = [&](const TDataVector &point) { return e.EvaluateModel(base, models, Natural(base, point, n)); };
  TDataVector h(n + 1), hc(n + 1), s(n + 1), g(n + 1), fk(n + 1);
  const double step = NoiseTaylorDifSteps();
  for (int k = 1; k <= n; ++k) {
    // The steps are TaylorDifSteps of the range, made in the base model's coding: coding "1"
    // has the fixed step 0.02 (a hundredth of the range) and the cross step 2 TaylorDifSteps.
    if (base.Coded == "1") h[k] = 0.02, hc[k] = 2 * step;
    else h[k] = hc[k] = CodedLength(base, k, step * std::fabs(ValueOr(base.LVars, k) - ValueOr(base.UVars, k)));
    s[k] = Level(noise, base, x, k);
  }
  const double f0 = f(c);
  if (IsMissing(f0)) { mean = variance = MissingValue; return; }
  for (int k = 1; k <= n; ++k) {
    TDataVector p = c;
    p[k] += h[k];
    fk[k] = f(p);
    if (IsMissing(fk[k]) || h[k] == 0) { mean = variance = MissingValue; return; }
    g[k] = (fk[k] - f0) / h[k];
  }
  std::vector<TDataVector> H(n + 1, TDataVector(n + 1, 0.0));
  if (order == 2) {
    for (int k = 1; k <= n; ++k) {
      TDataVector p = c;
      p[k] += 2 * h[k];
      const double fkk = f(p);
      if (IsMissing(fkk)) { mean = variance = MissingValue; return; }
      H[k][k] = (fkk - 2 * fk[k] + f0) / (h[k] * h[k]) / 2;
      for (int j = 1; j <= n; ++j) {
        if (j == k) continue;
        TDataVector pk = c, pj = c;
        pk[k] += h[k];
        pk[j] += hc[j];
        pj[j] += hc[j];
        const double fkj = f(pk), fj = f(pj);
        if (IsMissing(fkj) || IsMissing(fj) || hc[j] == 0) { mean = variance = MissingValue; return; }
        H[k][j] = (fkj - fj - fk[k] + f0) / (h[k] * hc[j]) / 2;
      }
    }
  }
  mean = f0;
  for (int k = 1; k <= n; ++k) {
    const double s2 = s[k] * s[k];
    mean += s2 * H[k][k];
    variance += s2 * g[k] * g[k];
    if (order == 2) {
      variance += H[k][k] * H[k][k] * (Mu4(noise, s[k], k) - s2 * s2) + 2 * g[k] * Num(noise.StatMu3, k) * H[k][k];
      for (int j = 1; j < k; ++j) variance += 4 * H[j][k] * H[j][k] * s[j] * s[j] * s2;
    }
  }
}

void SimulateNoise(TOptEngine &e, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                   const TDataVector &x, double &mean, double &variance) {
  mean = variance = MissingValue;
  const Tinput_structure &base = models[noise.StatModelRefs - 1];
  const int n = VarCount(noise, base, x);
  const int size = noise.StatSize > 1 ? noise.StatSize : 300;
  std::vector<int> normal(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    const std::string d = static_cast<size_t>(k) < noise.StatDistribution.size() ? vcl::LowerCase(noise.StatDistribution[k]) : "";
    if (d == "normal") normal[k] = 1;
    else if (d == "uniform" || d.empty()) normal[k] = 0;
    else return;  // no defined draw
  }
  std::vector<double> values;
  values.reserve(size);
  TDataVector p(n + 1, 0.0);
  for (int i = 0; i < size && !e.Stopped(); ++i) {
    for (int k = 1; k <= n; ++k) {
      if (normal[k]) {
        const double sd = Num(noise.StatStdev, k) > 0 ? (ValueOr(base.UVars, k) - ValueOr(base.LVars, k)) / 2 * Num(noise.StatStdev, k)
                                                       : noise.RangeFactor / 100 * Num(noise.StatPercentage, k) * x[k];
        p[k] = x[k] + sd * NormalDraw(e.SystemRandom);
      } else {
        p[k] = x[k] + (e.SystemRandom() - 0.5) * 2 * x[k] * Num(noise.StatPercentage, k) / 100;
      }
    }
    const double v = e.EvaluateModel(base, models, p);
    if (IsMissing(v)) return;
    values.push_back(v);
  }
  if (e.ProcessMessages) e.ProcessMessages();
  if (values.size() < 2) return;
  MeanAndVariance(values, mean, variance);
}

double EvaluateNoiseModel(TOptEngine &e, const Tinput_structure &noise, const std::vector<Tinput_structure> &models,
                          const TDataVector &x) {
  if (models.empty()) {
    e.Log("*** Неправилно зададен статистически модел");
    return 0;
  }
  const int pos = noise.StatModelRefs;
  if (pos < 1) return 0;
  if (pos > static_cast<int>(models.size())) return MissingValue;
  // The base model finds an intermediate result's script through the noise model's position.
  // The list is copied only when that position has to change.
  std::vector<Tinput_structure> changed;
  if (models[pos - 1].BaseModelRefs != noise.BaseModelRefs) {
    changed = models;
    changed[pos - 1].BaseModelRefs = noise.BaseModelRefs;
  }
  const std::vector<Tinput_structure> &list = changed.empty() ? models : changed;
  const Tinput_structure &base = list[pos - 1];
  const std::string method = vcl::LowerCase(noise.StatStdevType);
  double mean = 0, variance = 0;
  if (method == "analytical") {
    const double f0 = e.EvaluateModel(base, list, x);
    if (IsMissing(f0)) return MissingValue;
    mean = f0 + MEANVL(noise, base, x);
    variance = DISPVL(noise, base, x);
  } else if (method.rfind("taylor", 0) == 0) {
    MeanDISPDeriv(e, noise, list, x, mean, variance);
  } else if (method == "simulation") {
    SimulateNoise(e, noise, list, x, mean, variance);
  } else {
    return MissingValue;
  }
  if (IsMissing(mean) || IsMissing(variance)) return MissingValue;
  variance += noise.ExternalVariance;
  const std::string kind = vcl::LowerCase(noise.ModelType);
  if (kind == "variance") return variance;
  if (kind == "stdev") return variance >= 0 ? std::sqrt(variance) : MissingValue;
  return mean;
}
