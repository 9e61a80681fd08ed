// The kriging correlation loop built for AVX2 and AVX-512 against its portable version on the
// same data in the same run (the cap of cpukernels.h chooses the version), bit for bit, and every
// version against the correlations computed with std::pow and std::exp in extended precision. A
// version the processor does not run is skipped with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cpukernels.h"
#include "krigkernel.h"

namespace krig_dispatch_test {

using oxcpu::Level;

class KrigKernelVersions : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() != Level::Baseline && !oxcpu::Supports(GetParam(), oxcpu::Family::Plain))
      GTEST_SKIP() << "this processor does not run the " << oxcpu::Name(GetParam()) << " kernels";
  }
};

TEST_P(KrigKernelVersions, CorrelationsAgreeWithThePortableLoopAndWithPow) {
  // Observation counts around the loop's block of 256 and the vector widths; exponents 2 (the
  // squared distance path) and others (the ln/exp path), distances of every scale and zero.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (const int N : {1, 7, 255, 257, 1031}) {
    const int n = 4;
    TDataMatrix x(static_cast<size_t>(N), TDataVector(n));
    for (auto &row : x)
      for (double &v : row) v = u(rng) * std::pow(10.0, static_cast<int>(rng() % 7) - 3);
    x[0] = {0.25, -1.0, 0.5, 2.0};  // the centre itself: distance 0 in every variable
    const double w[n] = {0.7, 3.0, 1e-3, 12.0};
    const double p[n] = {2.0, 1.37, 0.5, 1.99};
    const double c[n] = {0.25, -1.0, 0.5, 2.0};
    const auto data = PrepareKrigKernel(x, w, p, n, TDataVector(w, w + n), TDataVector(p, p + n));
    std::vector<double> portable(static_cast<size_t>(N)), version(static_cast<size_t>(N));
    {
      oxcpu::ScopedLimit cap(Level::Baseline);
      KrigCorrelations(*data, c, portable.data());
    }
    {
      oxcpu::ScopedLimit cap(GetParam());
      KrigCorrelations(*data, c, version.data());
    }
    for (int i = 0; i < N; ++i) {
      long double s = 0;
      for (int k = 0; k < n; ++k) s += w[k] * std::pow(std::fabs(static_cast<long double>(x[i][k]) - c[k]), p[k]);
      const double exact = static_cast<double>(std::exp(-s));
      // exp(-s) carries the rounding of s times s: the tolerance grows with it. Below 1e-300 the
      // loop gives 0 where the library gives a subnormal.
      const double scale = 1.0 + static_cast<double>(s);
      // Every row is computed by the same operations in the same order in every version, none
      // contracted into a fused multiply-add: the same bits.
      EXPECT_EQ(version[i], portable[i]) << "N " << N << ", row " << i << ", s " << static_cast<double>(s);
      EXPECT_NEAR(version[i], exact, 2e-14 * scale * std::fabs(exact) + 1e-300)
          << "N " << N << ", row " << i << ", s " << static_cast<double>(s);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, KrigKernelVersions, ::testing::Values(Level::Baseline, Level::Avx2, Level::Avx512),
                         [](const ::testing::TestParamInfo<Level> &info) {
                           return std::string(oxcpu::ParamName(info.param));
                         });

}  // namespace krig_dispatch_test
