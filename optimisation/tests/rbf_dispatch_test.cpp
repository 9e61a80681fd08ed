// Radial-basis predictions from the observations the fit prepared (their units worked out once,
// the distances in vector registers) against the predictions that work the units out from the
// data at every call, the computation the program made before it kept them: bit for bit, with
// every version of the distance loop (the cap of cpukernels.h chooses it), every kernel, the error
// estimate and the expected improvement, the data's own units and the ranges', around the loop's
// block of 32 observations. A version the processor does not run is skipped with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cpukernels.h"
#include "rbf.h"

namespace rbf_dispatch_test {

using oxcpu::Level;

class RbfPredictionVersions : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    if (GetParam() != Level::Baseline && !oxcpu::Supports(GetParam(), oxcpu::Family::Plain))
      GTEST_SKIP() << "this processor does not run the " << oxcpu::Name(GetParam()) << " kernels";
  }
};

// Bits of a double, for messages that show a difference in the last place.
std::string Bits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

TEST_P(RbfPredictionVersions, PreparedPredictionsAreThoseComputedFromTheDataBitForBit) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const struct {
    const char *type;
    double lambda, sigma;
  } kinds[] = {{"rbf_gaussian", -6, 0.4},        {"rbf_multiquadratic", -8, 0.5}, {"rbf_invmultiquadratic", -6, 0.7},
               {"rbf_cubic", -8, MissingValue},   {"rbf_thinplate", -6, MissingValue}, {"rbf_linear", -8, MissingValue},
               {"rbf_gaussian_ei", -6, 0.4},     {"rbf_cubic_mse", -8, MissingValue}};
  int tested = 0;
  for (const int N : {1, 31, 32, 33, 97}) {
    for (const int n : {1, 3, 10}) {
      // Inputs of their own units and offsets: variable k spans 10^(k-3) around 50 k.
      TDataMatrix x(static_cast<size_t>(N), TDataVector(static_cast<size_t>(n))), y(static_cast<size_t>(N), TDataVector(1));
      for (int i = 0; i < N; ++i) {
        double s = 0;
        for (int k = 0; k < n; ++k) {
          const double v = u(rng);
          x[i][k] = 50.0 * k + std::pow(10.0, k - 3) * v;
          s += std::cos(2 * v + k);
        }
        y[i][0] = s;
      }
      for (const auto &kind : kinds) {
        for (const bool rangeUnits : {true, false}) {
          SCOPED_TRACE(std::string(kind.type) + " N " + std::to_string(N) + " n " + std::to_string(n) +
                       (rangeUnits ? " range units" : " own units"));
          Tinput_structure m;
          m.ModelType = kind.type;
          m.NVars = n;
          m.DataIn = x;
          m.Response = y;
          m.RbfLambda = kind.lambda;
          m.RbfSigma = kind.sigma;
          m.RbfRangeUnits = rangeUnits;
          m.Minimise = N % 2 == 1;
          if (!FitRbfModel(m)) continue;  // a kernel matrix singular in these units: nothing to predict
          ++tested;
          ASSERT_NE(m.RbfPrepared, nullptr);
          Tinput_structure fromData = m;
          fromData.RbfPrepared.reset();
          const int measures = RbfKindNeedsInverse(kind.type) ? 3 : 1;
          oxcpu::ScopedLimit cap(GetParam());
          for (int p = 0; p < 6; ++p) {
            TDataVector c(static_cast<size_t>(n) + 1, 0.0);
            for (int k = 0; k < n; ++k) c[static_cast<size_t>(k) + 1] = p == 0 ? x[0][k] : 50.0 * k + std::pow(10.0, k - 3) * u(rng);
            for (int which = 0; which < measures; ++which) {
              const double prepared = PredictRbfModel(m, c, which), computed = PredictRbfModel(fromData, c, which);
              ASSERT_FALSE(IsMissing(computed)) << "point " << p << " kind " << which;
              EXPECT_EQ(prepared, computed) << "point " << p << " kind " << which << ": " << Bits(prepared) << " "
                                            << Bits(computed);
            }
            if (rangeUnits) {
              // The routine as callers used it before the units were kept: it works them out itself.
              std::vector<double> w;
              for (const TDataVector &row : *m.FitMatrix) w.push_back(row[0]);
              const double direct = PredictRbf(x, c, w, m.RbfSigma, RbfKernelOf(kind.type));
              EXPECT_EQ(PredictRbfModel(m, c, 0), direct) << "point " << p << ": " << Bits(direct);
            }
          }
        }
      }
    }
  }
  EXPECT_GE(tested, 200);  // of 240 models; the others are singular in the data's own units
}

// The prepared observations serve only the data they were made of: a record whose rows, units or
// weights changed after the fit predicts from its data, as it did before they were kept.
TEST(RbfPrepared, ServeOnlyTheDataTheyWereMadeOf) {
  TDataMatrix x = {{1, 10}, {2, 30}, {3, 20}, {4, 50}, {5, 40}}, y = {{1}, {4}, {2}, {5}, {3}};
  Tinput_structure m;
  m.ModelType = "rbf_gaussian";
  m.NVars = 2;
  m.DataIn = x;
  m.Response = y;
  m.RbfLambda = -6;
  m.RbfSigma = 0.5;
  ASSERT_TRUE(FitRbfModel(m));
  const TDataVector c = {0, 2.5, 25};
  const double fitted = PredictRbfModel(m, c, 0);
  Tinput_structure other = m;
  other.RbfRangeUnits = false;  // the units no longer those the observations were prepared in
  Tinput_structure plain = other;
  plain.RbfPrepared.reset();
  EXPECT_EQ(PredictRbfModel(other, c, 0), PredictRbfModel(plain, c, 0));
  EXPECT_NE(PredictRbfModel(other, c, 0), fitted);
  other = m;
  other.DataIn->pop_back();  // a row less than the weights: no prediction, as before
  EXPECT_TRUE(IsMissing(PredictRbfModel(other, c, 0)));
  other = m;
  other.FitMatrix->back()[0] = std::nan("");  // weights not the fit's, one not a number: no prediction
  EXPECT_TRUE(IsMissing(PredictRbfModel(other, c, 0)));
  other = m;
  other.FitMatrix->back()[0] *= 2;  // weights not the fit's: the prediction is theirs
  plain = other;
  plain.RbfPrepared.reset();
  EXPECT_EQ(PredictRbfModel(other, c, 0), PredictRbfModel(plain, c, 0));
  EXPECT_NE(PredictRbfModel(other, c, 0), fitted);
  other = m;
  other.FitMatrix.reset();  // the weights dropped (a setting changed, not yet fitted again)
  EXPECT_TRUE(IsMissing(PredictRbfModel(other, c, 0)));
}

INSTANTIATE_TEST_SUITE_P(Versions, RbfPredictionVersions, ::testing::Values(Level::Baseline, Level::Avx2, Level::Avx512),
                         [](const ::testing::TestParamInfo<Level> &info) {
                           return std::string(oxcpu::ParamName(info.param));
                         });

}  // namespace rbf_dispatch_test
