#include "ChartConstants.h"

#include "StatLib.h"
#include "oxmat.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

// Published control-chart factor tables (normal data), n = 2..25. Independent values computed
// by numerical integration are kept with the tests (chart_constants.csv).
const double ConchTableA1[24] = {3.76,  2.394, 1.88,  1.596, 1.41,  1.277, 1.175, 1.094,
                                 1.028, 0.973, 0.925, 0.884, 0.848, 0.816, 0.788, 0.762,
                                 0.738, 0.717, 0.697, 0.679, 0.662, 0.647, 0.632, 0.619};
const double ConchTableA2[24] = {1.88,  1.023, 0.729, 0.577, 0.483, 0.419, 0.373, 0.337,
                                 0.308, 0.285, 0.266, 0.249, 0.235, 0.223, 0.212, 0.203,
                                 0.194, 0.187, 0.18,  0.173, 0.167, 0.162, 0.157, 0.153};
const double ConchTableA3[24] = {2.659, 1.954, 1.628, 1.427, 1.287, 1.182, 1.099, 1.032,
                                 0.975, 0.927, 0.886, 0.85,  0.817, 0.789, 0.763, 0.739,
                                 0.718, 0.698, 0.68,  0.663, 0.647, 0.633, 0.619, 0.606};
const double ConchTableB3[24] = {0,     0,     0,     0,     0.03,  0.118, 0.185, 0.239,
                                 0.284, 0.321, 0.354, 0.382, 0.406, 0.428, 0.448, 0.466,
                                 0.482, 0.497, 0.51,  0.523, 0.534, 0.545, 0.555, 0.565};
const double ConchTableB4[24] = {3.267, 2.568, 2.266, 2.089, 1.97,  1.882, 1.815, 1.761,
                                 1.716, 1.679, 1.646, 1.618, 1.594, 1.572, 1.552, 1.534,
                                 1.518, 1.503, 1.49,  1.477, 1.466, 1.455, 1.445, 1.435};
const double ConchTablec2[24] = {0.5642, 0.7236, 0.7979, 0.8407, 0.8686, 0.8882, 0.9027, 0.9139,
                                 0.9227, 0.93,   0.9359, 0.941,  0.9453, 0.949,  0.9523, 0.9551,
                                 0.9576, 0.9599, 0.9619, 0.9638, 0.9655, 0.967,  0.9684, 0.9696};
const double ConchTabled2[24] = {1.128, 1.693, 2.059, 2.326, 2.534, 2.704, 2.847, 2.97,
                                 3.078, 3.173, 3.258, 3.336, 3.407, 3.472, 3.532, 3.588,
                                 3.64,  3.689, 3.735, 3.778, 3.819, 3.858, 3.895, 3.931};
const double ConchTableD3[24] = {0,     0,     0,     0,     0,     0.076, 0.136, 0.184,
                                 0.223, 0.256, 0.283, 0.307, 0.328, 0.347, 0.363, 0.378,
                                 0.391, 0.403, 0.415, 0.425, 0.434, 0.443, 0.451, 0.459};
const double ConchTableD4[24] = {3.267, 2.575, 2.282, 2.115, 2.004, 1.924, 1.864, 1.816,
                                 1.777, 1.744, 1.717, 1.693, 1.672, 1.653, 1.637, 1.622,
                                 1.608, 1.597, 1.585, 1.575, 1.566, 1.557, 1.548, 1.541};

// n = 2..10 as printed in the quality-control textbooks (Montgomery; ASTM STP 15D); n = 11..25
// from the same integration, to three decimals (median_factor.csv, made by median_factor.py).
const double ConchTableA2m[24] = {1.88,  1.187, 0.796, 0.691, 0.548, 0.508, 0.433, 0.412,
                                  0.362, 0.35,  0.316, 0.307, 0.281, 0.276, 0.255, 0.251,
                                  0.235, 0.231, 0.218, 0.215, 0.204, 0.201, 0.192, 0.19};

const double RRTabled2Star[19] = {1.41421, 1.91155, 2.23887, 2.48124, 2.67253, 2.82981, 2.96288,
                                  3.07794, 3.17905, 3.26909, 3.35016, 3.42378, 3.49116, 3.55333,
                                  3.61071, 3.66422, 3.71424, 3.76118, 3.80573};

namespace {

// ln(Gamma(x + 1/2) / (Gamma(x) sqrt x)) for x >= 12.5 by its asymptotic series
//   sum over k of (-1)^(k+1) (B_(k+1)(1/2) - B_(k+1)) / (k (k+1) x^k)
// (Abramowitz and Stegun 6.1.47 with the Bernoulli polynomials at 1/2); the even terms vanish,
// and after x^-11 the next term is below 1e-16 at x = 12.5.
double LnHalfGammaRatio(double x) {
  const double r = 1 / x, r2 = r * r;
  return r * (-1.0 / 8 + r2 * (1.0 / 192 + r2 * (-1.0 / 640 + r2 * (17.0 / 14336 +
         r2 * (-5115.0 / 3041280 + r2 * (2829645.0 / 738017280))))));
}

const double *TableOf(EChartFactor which) {
  static const double *const tables[] = {ConchTableA1, ConchTableA2, ConchTableA3, ConchTableB3, ConchTableB4,
                                         ConchTablec2, ConchTabled2, ConchTableD3, ConchTableD4,
                                         ConchTableA2m};
  return tables[static_cast<int>(which)];
}

double ExactFactor(EChartFactor which, int n) {
  const TExactChartFactors e = ExactChartFactors(n);
  const double rootN = std::sqrt(static_cast<double>(n));
  // 1 - c4^2 = (1 - c4)(1 + c4) keeps its digits where c4 is within 1e-8 of 1.
  const double b = 3 * std::sqrt(e.OneMinusC4 * (1 + e.c4)) / e.c4;
  const double c2 = e.c4 * std::sqrt((n - 1.0) / n);
  switch (which) {
  case EChartFactor::A1: return 3 / (c2 * rootN);
  case EChartFactor::A2: return 3 / (e.d2 * rootN);
  case EChartFactor::A3: return 3 / (e.c4 * rootN);
  case EChartFactor::B3: return std::max(0.0, 1 - b);
  case EChartFactor::B4: return 1 + b;
  case EChartFactor::c2: return c2;
  case EChartFactor::d2: return e.d2;
  case EChartFactor::D3: return std::max(0.0, 1 - 3 * e.d3 / e.d2);
  case EChartFactor::D4: return 1 + 3 * e.d3 / e.d2;
  case EChartFactor::A2m: return MedianChartFactor(n);
  }
  return 0;
}

} // namespace

TExactChartFactors ExactChartFactors(int n) {
  static std::mutex lock;
  static std::map<int, TExactChartFactors> kept;
  {
    const std::lock_guard<std::mutex> guard(lock);
    const auto it = kept.find(n);
    if (it != kept.end()) return it->second;
  }
  TExactChartFactors e;
  // c4 = sqrt(2/(n-1)) Gamma(x + 1/2) / Gamma(x) with x = (n-1)/2, that is exp of the series.
  const double lnC4 = LnHalfGammaRatio((n - 1) / 2.0);
  e.c4 = std::exp(lnC4);
  e.OneMinusC4 = -std::expm1(lnC4);
  NormalRangeMoments(n, e.d2, e.d3);
  const std::lock_guard<std::mutex> guard(lock);
  kept.emplace(n, e);
  return e;
}

double TChartFactor::operator[](size_t n) const {
  if (n < 2 || n > static_cast<size_t>(Largest)) return 0;
  if (n <= 25) return TableOf(Which)[n - 2];
  return ExactFactor(Which, static_cast<int>(n));
}

TChartConstants BuildChartConstants(int h) {
  TChartConstants k;
  if (h < 2) return k;
  k.Largest = h;
  k.A1 = TChartFactor(EChartFactor::A1, h);
  k.A2 = TChartFactor(EChartFactor::A2, h);
  k.A3 = TChartFactor(EChartFactor::A3, h);
  k.B3 = TChartFactor(EChartFactor::B3, h);
  k.B4 = TChartFactor(EChartFactor::B4, h);
  k.c2 = TChartFactor(EChartFactor::c2, h);
  k.d2 = TChartFactor(EChartFactor::d2, h);
  k.D3 = TChartFactor(EChartFactor::D3, h);
  k.D4 = TChartFactor(EChartFactor::D4, h);
  k.A2m = TChartFactor(EChartFactor::A2m, h);
  return k;
}

double MedianChartFactor(int n) {
  const double a = n % 2 ? 0.4292 + 0.258 / n : 1.4287 - 0.798 / n;
  const double pi = 3.14159265358979323846;
  return 3 * std::sqrt(pi / (2 * (n + a))) / ExactChartFactors(n).d2;
}

double D2Star(int m) {
  if (m < 2) return MissingValue;
  if (m <= 20) return RRTabled2Star[m - 2];
  return static_cast<double>(1.015L * std::log(static_cast<long double>(m)) + 0.813L);
}
