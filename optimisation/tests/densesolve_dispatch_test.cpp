// The blocked factorisation's update tile built for AVX2 with FMA against its portable version on
// the same matrices in the same run (the cap of cpukernels.h chooses the version), and both
// against a plain Gaussian elimination in extended precision. A version the processor does not
// run is skipped with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "cpukernels.h"
#include "densesolve.h"
#include "longsolve.h"

namespace densesolve_dispatch_test {

using oxcpu::Level;

class DenseSolveVersions : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() != Level::Baseline && !oxcpu::Supports(GetParam(), oxcpu::Family::Fused))
      GTEST_SKIP() << "this processor does not run the " << oxcpu::Name(GetParam()) << " kernels";
  }
};

TEST_P(DenseSolveVersions, FactorsAgreeWithThePortableTileAndWithExtendedPrecision) {
  // Sizes around the panel of 64 and the tile of 4 x 8; a positive definite matrix (Cholesky)
  // and an indefinite one (LU with pivoting), both symmetric like the kernel systems.
  std::mt19937_64 rng(29);
  std::normal_distribution<double> g;
  for (const int n : {1, 5, 63, 64, 65, 131, 200}) {
    for (const bool definite : {true, false}) {
      std::vector<double> b(static_cast<size_t>(n) * n), a(static_cast<size_t>(n) * n);
      for (double &v : b) v = g(rng);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
          double s = 0;
          if (definite) {
            for (int k = 0; k < n; ++k) s += b[static_cast<size_t>(i) * n + k] * b[static_cast<size_t>(j) * n + k];
            if (i == j) s += n;
          } else {
            s = b[static_cast<size_t>(i) * n + j] + b[static_cast<size_t>(j) * n + i];
          }
          a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i] = s;
        }
      std::vector<double> rhs(static_cast<size_t>(n));
      for (double &v : rhs) v = g(rng);
      const std::vector<long double> exact =
          LongDoubleSolve(std::vector<long double>(a.begin(), a.end()), std::vector<long double>(rhs.begin(), rhs.end()), n);
      long double largest = 0;
      for (long double v : exact) largest = std::max(largest, std::fabs(v));

      auto solve = [&](Level level, bool &cholesky) {
        oxcpu::ScopedLimit cap(level);
        TSymmetricFactor f;
        std::vector<double> copy = a;
        EXPECT_TRUE(f.Factor(std::move(copy), n, definite)) << "n " << n;
        cholesky = f.Cholesky();
        std::vector<double> x = rhs;
        f.Solve(x.data());
        return x;
      };
      bool cholPortable = false, cholVersion = false;
      const std::vector<double> portable = solve(Level::Baseline, cholPortable);
      const std::vector<double> version = solve(GetParam(), cholVersion);
      EXPECT_EQ(cholPortable, definite) << "n " << n;
      EXPECT_EQ(cholVersion, cholPortable) << "n " << n;
      // Fused products round once where the portable tile rounds twice, in the same order: the
      // versions differ by rounding alone, so by no more than a few times the portable solution's
      // own error against extended precision (or n units of the last place, when that is smaller).
      long double portableError = 0;
      for (int i = 0; i < n; ++i) portableError = std::max(portableError, std::fabs(portable[i] - exact[i]));
      const double rounding =
          4 * std::max(static_cast<double>(portableError), n * 2.220446049250313e-16 * static_cast<double>(largest));
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(version[i], portable[i], rounding) << "n " << n << ", row " << i;
        EXPECT_NEAR(version[i], static_cast<double>(exact[i]), 2 * rounding) << "n " << n << ", row " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DenseSolveVersions, ::testing::Values(Level::Baseline, Level::Avx2, Level::Avx512),
                         [](const ::testing::TestParamInfo<Level> &info) {
                           return std::string(oxcpu::ParamName(info.param));
                         });

}  // namespace densesolve_dispatch_test
