// Curve fitting on n points: the polynomial fit of degree 5 by singular value decomposition, the
// running sums of AddPoint with the closed-form fits, the smoothing spline (sort and prepare,
// then evaluate) and the nearest-neighbour estimate; each must grow linearly with n (n log n for
// the spline's sort).
#include "CurveFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

TCurveFit Points(int n) {
  TCurveFit f;
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> x(0.1, 10.0);
  std::normal_distribution<double> noise(0.0, 0.05);
  for (int i = 0; i < n; ++i) {
    const double v = x(gen);
    f.AddPoint(v, 2.0 + 0.5 * v - 0.1 * v * v + 0.01 * v * v * v + noise(gen));
  }
  return f;
}

void BM_CalcPolynomialFitDegree5(benchmark::State &state) {
  const TCurveFit f = Points(static_cast<int>(state.range(0)));
  TDataVector coeffs;
  double r2 = 0;
  for (auto _ : state) {
    const bool ok = f.CalcPolynomialFit(5, coeffs, r2);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(coeffs.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CalcPolynomialFitDegree5)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_AddPointAndClosedFormFits(benchmark::State &state) {
  for (auto _ : state) {
    TCurveFit f = Points(static_cast<int>(state.range(0)));
    double a = 0, b = 0, c = 0, r2 = 0;
    f.CalcLinFit(a, b, r2);
    f.CalcPowerFit(a, b, r2);
    f.CalcHoerlFit(a, b, c, r2);
    benchmark::DoNotOptimize(r2);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddPointAndClosedFormFits)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SmoothingSplinePrepareAndEvaluate(benchmark::State &state) {
  TCurveFit f = Points(static_cast<int>(state.range(0)));
  double r2 = 0;
  bool valid = false;
  for (auto _ : state) {
    f.SetSmoothingFactor(0.5);  // prepare again on the next value
    double sum = 0;
    for (int i = 0; i < 1000; ++i) sum += f.SplineValue(0.2 + 0.0098 * i, r2, valid);
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SmoothingSplinePrepareAndEvaluate)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

void BM_KnnEstimate(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Matrix data(n, 3);
  TDataVector targets(static_cast<size_t>(n));
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 3; ++j) data.At0(i, j) = u(gen);
    targets[static_cast<size_t>(i)] = data.At0(i, 0) * data.At0(i, 1) + data.At0(i, 2);
  }
  const TDataVector q = {0.1, -0.2, 0.3};
  double est = 0, mean = 0;
  for (auto _ : state) {
    KnnEstimate(data, targets, 10, 0, 1.0, q, est, mean);
    benchmark::DoNotOptimize(est);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_KnnEstimate)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
