#include "ChartConstants.h"

#include "oxmat.h"

#include <algorithm>
#include <cmath>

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

const double RRTabled2Star[19] = {1.41421, 1.91155, 2.23887, 2.48124, 2.67253, 2.82981, 2.96288,
                                  3.07794, 3.17905, 3.26909, 3.35016, 3.42378, 3.49116, 3.55333,
                                  3.61071, 3.66422, 3.71424, 3.76118, 3.80573};

TChartConstants BuildChartConstants(int h) {
  TChartConstants k;
  if (h < 2) return k;
  k.Largest = h;
  const size_t size = static_cast<size_t>(h) + 1;
  for (auto *v : {&k.A1, &k.A2, &k.A3, &k.B3, &k.B4, &k.c2, &k.d2, &k.D3, &k.D4})
    v->assign(size, 0.0);
  for (int n = 2; n <= h; ++n) {
    if (n <= 25) {
      const int i = n - 2;
      k.A1[n] = ConchTableA1[i];
      k.A2[n] = ConchTableA2[i];
      k.A3[n] = ConchTableA3[i];
      k.B3[n] = ConchTableB3[i];
      k.B4[n] = ConchTableB4[i];
      k.c2[n] = ConchTablec2[i];
      k.d2[n] = ConchTabled2[i];
      k.D3[n] = ConchTableD3[i];
      k.D4[n] = ConchTableD4[i];
      continue;
    }
    const long double N = n;
    const long double c4 = 4.0L * (N - 1) / (4.0L * N - 3);  // approximation used only here
    const long double bs = 3.0L / (std::sqrt(2.0L * (N - 1)) * c4);
    k.A1[n] = static_cast<double>(3.65252437445L * std::pow(N, -0.552566837704L));
    k.A2[n] = static_cast<double>(1.76973355866L * std::pow(N, -0.76323926708L));
    k.A3[n] = static_cast<double>(3.0L / (std::sqrt(N) * c4));
    // The approximation of D4 falls below 1 from n = 339 on, which would put the upper range
    // limit under its centre line; every factor is kept on its side of 1 (and B3, D3 >= 0).
    k.B3[n] = static_cast<double>(std::clamp(1.0L - bs, 0.0L, 1.0L));
    k.B4[n] = static_cast<double>(std::max(1.0L + bs, 1.0L));
    k.c2[n] = static_cast<double>(1.0L - 0.752L / N);
    k.d2[n] = static_cast<double>(0.9270853L * std::log(N) + 0.95519353L);
    k.D3[n] = static_cast<double>(std::clamp(0.635L - 4.381L / N, 0.0L, 1.0L));
    k.D4[n] = static_cast<double>(std::max(2.585806304L * std::pow(N, -0.163128556L), 1.0L));
  }
  return k;
}

double D2Star(int m) {
  if (m < 2) return MissingValue;
  if (m <= 20) return RRTabled2Star[m - 2];
  return static_cast<double>(1.015L * std::log(static_cast<long double>(m)) + 0.813L);
}
