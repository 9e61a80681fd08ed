// The least-squares kernels built for AVX2 and AVX-512 against their portable versions on the
// same data in the same run: the cap of cpukernels.h sends every kernel call to one version, and
// each figure of a factorisation, its solution and the pass over the observations must agree with
// what the portable kernels give; and every version, the portable one too, against the exact
// figures of a long problem. A version the processor does not run is skipped with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "RegrSolver.h"
#include "cpukernels.h"

namespace lsq_dispatch_test {

using oxcpu::Level;

// A model matrix of n rows: a column of ones, then p - 1 columns of mixed scale and sign, some
// correlated, so that no column is trivially orthogonal; y a linear function plus noise.
struct Problem {
  int n = 0, p = 0;
  std::vector<long double> f;  // column-major
  std::vector<double> y;
};

Problem MakeProblem(int n, int p, unsigned seed) {
  Problem pr;
  pr.n = n;
  pr.p = p;
  pr.f.resize(static_cast<size_t>(n) * p);
  pr.y.resize(static_cast<size_t>(n));
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  for (int i = 0; i < n; ++i) {
    double yi = 0.5;
    for (int j = 0; j < p; ++j) {
      double v = 1.0;
      if (j > 0) v = (j % 3 == 0 ? 1e3 : 1.0) * g(rng) + (j % 2 ? 0.3 * pr.f[static_cast<size_t>(j - 1) * n + i] : 2.0);
      pr.f[static_cast<size_t>(j) * n + i] = v;
      yi += (j + 1) * 0.25 * v;
    }
    pr.y[static_cast<size_t>(i)] = yi + g(rng);
  }
  return pr;
}

// Everything the kernels feed: the factorisation's figures, the solution with its fit, the
// inverse and the pass over the observations with leverages.
struct Figures {
  bool ok = false, extended = false;
  double rcond = 0;
  std::vector<long double> mean, centredSs, sumSq, sse, b, inverse;
  std::vector<double> yp, e, h, ypMoved;
  LsqObservationSums sums;
};

Figures Compute(const Problem &pr) {
  Figures out;
  LsqColumnMajorRows rows(pr.f, pr.n, pr.p);
  LsqFactor fac;
  out.ok = fac.Factor(rows, pr.n, pr.p, 0, pr.y);
  if (!out.ok) return out;
  out.extended = fac.Extended();
  out.rcond = fac.Rcond();
  out.mean = fac.Columns().mean;
  out.centredSs = fac.Columns().centredSs;
  out.sumSq = fac.Columns().sumSq;
  for (int k = 1; k <= pr.p; ++k) out.sse.push_back(fac.LeadingSse(k));
  LsqFitted fitted;
  out.b = fac.Solve(&fitted);
  out.inverse = fac.Inverse();
  const size_t n = static_cast<size_t>(pr.n);
  out.yp.resize(n);
  out.e.resize(n);
  out.h.resize(n);
  long double mean = 0;
  for (double v : pr.y) mean += v;
  mean /= pr.n;
  out.sums = LsqObservationPass(rows, pr.n, pr.p, pr.y, out.b, &fitted, mean, fac, true, out.yp.data(),
                                out.e.data(), out.h.data());
  // Coefficients away from the fitted ones: the predictions then take the product of the rows
  // with the difference from the kernel, not from the fit.
  std::vector<long double> moved = out.b;
  for (size_t j = 0; j < moved.size(); ++j) moved[j] += 0.125L * (static_cast<long double>(j) + 1);
  out.ypMoved.resize(n);
  LsqObservationPass(rows, pr.n, pr.p, pr.y, moved, &fitted, mean, fac, false, out.ypMoved.data(), nullptr, nullptr);
  return out;
}

// |a - b| <= tol·max(|a|, |b|, floor): the versions differ only in the order of their sums.
template <typename A, typename B>
::testing::AssertionResult Near(const char *what, size_t i, A a, B b, double tol, double floor = 0) {
  const long double x = a, y = b;
  const long double scale = std::max({std::fabs(x), std::fabs(y), static_cast<long double>(floor)});
  if (std::fabs(x - y) <= tol * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << "[" << i << "]: " << static_cast<double>(x) << " against the portable "
                                       << static_cast<double>(y);
}

template <typename V>
void ExpectAllNear(const char *what, const V &got, const V &want, double tol, double floor = 0) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(what, i, got[i], want[i], tol, floor));
}

class LsqKernelVersions : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (!oxcpu::Supports(GetParam(), oxcpu::Family::Plain))
      GTEST_SKIP() << "this processor does not run the " << oxcpu::Name(GetParam()) << " kernels";
  }
};

TEST_P(LsqKernelVersions, FactorSolveAndPassAgreeWithThePortableKernels) {
  // Sizes around the block lengths and the four-column step of the fold: odd row counts leave a
  // partial block and a partial vector at its end.
  for (const auto &[n, p] : std::vector<std::pair<int, int>>{{1, 1}, {37, 5}, {1001, 7}, {4099, 13}, {523, 30}}) {
    SCOPED_TRACE(testing::Message() << "n = " << n << ", p = " << p);
    const Problem pr = MakeProblem(n, p, static_cast<unsigned>(n * 31 + p));
    Figures portable, vector;
    {
      oxcpu::ScopedLimit cap(Level::Baseline);
      portable = Compute(pr);
    }
    {
      oxcpu::ScopedLimit cap(GetParam());
      vector = Compute(pr);
    }
    ASSERT_EQ(vector.ok, portable.ok);
    if (!portable.ok) continue;
    EXPECT_EQ(vector.extended, portable.extended);
    // The column figures add the same numbers in the same order in every version: the same bits.
    EXPECT_EQ(vector.mean, portable.mean);
    EXPECT_EQ(vector.centredSs, portable.centredSs);
    EXPECT_EQ(vector.sumSq, portable.sumSq);
    // The fold's dot products are vector reductions, whose order follows the vector width: the
    // triangle differs by that re-association (a few units in the last place of each element),
    // which the condition of the problem carries into what is computed from it; the refined
    // coefficients and the sums over the observations keep extended precision.
    EXPECT_TRUE(Near("rcond", 0, vector.rcond, portable.rcond, 1e-12));
    ExpectAllNear("leading SSE", vector.sse, portable.sse, 1e-12, 1e-300);
    ExpectAllNear("b", vector.b, portable.b, 1e-17, 1e-12);
    ExpectAllNear("inverse", vector.inverse, portable.inverse, 1e-10, 1e-18);
    ExpectAllNear("prediction", vector.yp, portable.yp, 1e-15, 1e-9);
    // Away from the fit the prediction adds F·(b - fitted b) in double, whose terms reach 1e3 times
    // the prediction here: a rounding of theirs (b itself differs in its last bits) is 1e-13 of it.
    ExpectAllNear("prediction of other coefficients", vector.ypMoved, portable.ypMoved, 1e-13, 1e-9);
    ExpectAllNear("residual", vector.e, portable.e, 1e-10, 1e-9);
    ExpectAllNear("leverage", vector.h, portable.h, 1e-12, 1e-12);
    EXPECT_TRUE(Near("SSE", 0, vector.sums.sse, portable.sums.sse, 1e-15));
    EXPECT_TRUE(Near("SSR", 0, vector.sums.ssr, portable.sums.ssr, 1e-15));
    EXPECT_TRUE(Near("PRESS", 0, vector.sums.press, portable.sums.press, 1e-15));
  }
}

TEST_P(LsqKernelVersions, CompensatedProductIsTheExactOneOfThePortableKernel) {
  // Error-free products are exact in any vector width: the pairs agree bit for bit.
  if (!oxcpu::Supports(GetParam(), oxcpu::Family::Fused))
    GTEST_SKIP() << "this processor does not run the fused " << oxcpu::Name(GetParam()) << " kernels";
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  const size_t rows = 1027;
  std::vector<std::vector<double>> cols(4, std::vector<double>(rows));
  for (auto &c : cols)
    for (double &v : c) v = u(rng) * std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
  const double *ptrs[4] = {cols[0].data(), cols[1].data(), cols[2].data(), cols[3].data()};
  for (int count = 0; count <= 4; ++count) {
    std::vector<double> hi0(rows), lo0(rows), hi1(rows), lo1(rows);
    {
      oxcpu::ScopedLimit cap(Level::Baseline);
      LsqCompensatedProduct(ptrs, count, rows, hi0.data(), lo0.data());
    }
    {
      oxcpu::ScopedLimit cap(GetParam());
      LsqCompensatedProduct(ptrs, count, rows, hi1.data(), lo1.data());
    }
    for (size_t r = 0; r < rows; ++r) {
      ASSERT_EQ(hi1[r], hi0[r]) << "count " << count << ", row " << r;
      ASSERT_EQ(lo1[r], lo0[r]) << "count " << count << ", row " << r;
    }
    // And against the product in extended precision: hi + lo carries it to about 2^-104.
    for (size_t r = 0; r < rows && count == 2; ++r) {
      const long double exact = static_cast<long double>(cols[0][r]) * cols[1][r];
      ASSERT_EQ(static_cast<long double>(hi1[r]) + lo1[r], exact) << "row " << r;
    }
  }
}

// A quadratic model in three inputs on a grid of 2^-19 (every value of the model matrix and every
// response a Double exactly), rows in pairs with the same inputs and responses f ± e: the residuals
// of the fit f = F b are orthogonal to the columns, so b is the exact least-squares solution, the
// residual sum of squares is exactly Σe², and the column sums are exact in 128-bit integers (the
// values times 2^38 are integers). Every version, the portable one too, against those exact figures.
class LsqExactSums : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() != Level::Baseline && !oxcpu::Supports(GetParam(), oxcpu::Family::Plain))
      GTEST_SKIP() << "this processor does not run the " << oxcpu::Name(GetParam()) << " kernels";
  }
};

class QuadraticRows : public LsqRows {
 public:
  explicit QuadraticRows(const std::vector<double> &x) : x_(x) {}
  static constexpr int kTerms = 10;
  void Row(int i, long double *out) const override {
    const double *v = &x_[3 * static_cast<size_t>(i)];
    const long double r[kTerms] = {1, v[0], v[1], v[2], v[0] * v[0], v[1] * v[1], v[2] * v[2], v[0] * v[1], v[0] * v[2], v[1] * v[2]};
    std::copy(r, r + kTerms, out);
  }

 private:
  const std::vector<double> &x_;
};

TEST_P(LsqExactSums, ColumnFiguresCoefficientsAndResidualSumOfSquaresOfLongColumns) {
  constexpr int p = QuadraticRows::kTerms;
  const long double b[p] = {1.5, 2.25, -0.75, 0.5, 0.125, -1.25, 0.375, 0.0625, -0.5, 1.0};
  // Inputs about 0, and about 3 (the columns' means then dwarf their spreads).
  for (const double offset : {0.0, 3.0}) {
    SCOPED_TRACE(testing::Message() << "inputs about " << offset);
    const int n = 120000;
    std::mt19937_64 rng(43);
    std::vector<double> x(3 * static_cast<size_t>(n)), y(static_cast<size_t>(n));
    __int128 sse = 0;  // Σe² times 2^60
    for (int i = 0; i < n; i += 2) {
      double v[3];
      for (double &t : v) t = offset + std::ldexp(static_cast<double>(static_cast<int64_t>(rng() >> 44) - (1 << 19)), -19);
      long double f = 0, row[p];
      QuadraticRows(std::vector<double>(v, v + 3)).Row(0, row);
      for (int j = 0; j < p; ++j) f += row[j] * b[j];
      const int64_t k = static_cast<int64_t>(rng() >> 38) - (int64_t{1} << 25);  // e = k 2^-30
      const long double e = std::ldexp(static_cast<long double>(k), -30);
      for (int s = 0; s < 2; ++s) {
        std::copy(v, v + 3, &x[3 * static_cast<size_t>(i + s)]);
        y[static_cast<size_t>(i + s)] = static_cast<double>(s == 0 ? f + e : f - e);
        ASSERT_EQ(static_cast<long double>(y[static_cast<size_t>(i + s)]), s == 0 ? f + e : f - e);
      }
      sse += 2 * static_cast<__int128>(k) * k;
    }
    const long double exactSse = std::ldexp(static_cast<long double>(sse), -60);
    QuadraticRows rows(x);
    // The centred sums of squares of the columns, as integers at the scale 2^38.
    std::vector<__int128> sum(p, 0), sq(p, 0);
    std::vector<long double> value(p);
    for (int i = 0; i < n; ++i) {
      rows.Row(i, value.data());
      for (int j = 0; j < p; ++j) {
        const __int128 k = static_cast<__int128>(std::ldexp(value[static_cast<size_t>(j)], 38));
        sum[static_cast<size_t>(j)] += k;
        sq[static_cast<size_t>(j)] += k * k;
      }
    }

    oxcpu::ScopedLimit cap(GetParam());
    LsqFactor fac;
    ASSERT_TRUE(fac.Factor(rows, n, p, 0, y));
    for (size_t j = 1; j < static_cast<size_t>(p); ++j) {
      const __int128 q = sum[j] * sum[j] / n, rest = sum[j] * sum[j] - q * n;
      const long double exact = std::ldexp(static_cast<long double>(sq[j] - q) - static_cast<long double>(rest) / n, -76);
      EXPECT_LE(std::fabs(fac.Columns().centredSs[j] - exact), 1e-17L * exact) << "column " << j;
    }
    LsqFitted fitted;
    const std::vector<long double> coef = fac.Solve(&fitted);
    for (size_t j = 0; j < static_cast<size_t>(p); ++j) EXPECT_LE(std::fabs(coef[j] - b[j]), 1e-17L * std::fabs(b[j])) << j;
    long double mean = 0;
    for (double v : y) mean += v;
    const LsqObservationSums sums =
        LsqObservationPass(rows, n, p, y, coef, &fitted, mean / n, fac, false, nullptr, nullptr, nullptr);
    EXPECT_LE(std::fabs(sums.sse - exactSse), 1e-17L * exactSse) << static_cast<double>(sums.sse);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, LsqExactSums, ::testing::Values(Level::Baseline, Level::Avx2, Level::Avx512),
                         [](const ::testing::TestParamInfo<Level> &info) {
                           return std::string(oxcpu::ParamName(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Versions, LsqKernelVersions, ::testing::Values(Level::Avx2, Level::Avx512),
                         [](const ::testing::TestParamInfo<Level> &info) {
                           return std::string(oxcpu::ParamName(info.param));
                         });

}  // namespace lsq_dispatch_test
