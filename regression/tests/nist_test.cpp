// NIST StRD linear regression: certified estimates, their standard deviations, the residual
// standard deviation, R-squared and the analysis of variance table (files copied verbatim into
// tests/data from the NIST StRD linear-regression collection; for the models without a constant,
// NoInt1 and NoInt2, R-squared and the regression sum of squares are the uncentred ones). Accuracy is measured as the log relative error
// LRE = -log10(|x - c| / |c|) capped at 15 (absolute error when c = 0).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "SysUtils.h"
#include "oxtest.h"
#include "regr_fixture.h"

namespace {

struct Certified {
  std::vector<double> b, sd;
  double residualSd = 0, rSquared = 0;
  int dfRegression = -1, dfResidual = -1;
  double ssRegression = 0, ssResidual = 0;
  std::string f;  // the certified F statistic as written ("Infinity" for an exact fit)
  std::vector<std::vector<std::string>> cols;  // y, then x columns (texts of the file)
};

Certified ReadNist(const std::string &file) {
  std::ifstream in(oxtest::DataPath(file));
  std::string line;
  Certified c;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream ss(line);
    std::string first;
    ss >> first;
    if (lineNo < 61) {
      if (first.size() >= 2 && first[0] == 'B' && std::isdigit(static_cast<unsigned char>(first[1]))) {
        double est, sd;
        ss >> est >> sd;
        c.b.push_back(est);
        c.sd.push_back(sd);
      } else if (first == "Standard" && line.find("Deviation") != std::string::npos &&
                 line.find("Residual") == std::string::npos && line.find("of Estimate") == std::string::npos) {
        std::string w;
        ss >> w >> c.residualSd;
      } else if (first == "R-Squared") {
        ss >> c.rSquared;
      } else if (first == "Regression") {
        double ms;
        ss >> c.dfRegression >> c.ssRegression >> ms >> c.f;
      } else if (first == "Residual" && (ss >> c.dfResidual)) {
        ss >> c.ssResidual;
      }
      continue;
    }
    std::vector<std::string> fields;
    for (std::string w = first; !w.empty(); w.clear(), ss >> w) fields.push_back(w);
    if (fields.empty()) continue;
    if (c.cols.empty()) c.cols.resize(fields.size());
    for (size_t j = 0; j < fields.size(); ++j) c.cols[j].push_back(fields[j]);
  }
  return c;
}

using oxtest::Lre;

struct NistCase {
  const char *file;
  std::vector<std::string> terms;
  bool powerColumn;   // Filip: a second input x^5 (the system's terms hold at most 6 factors)
  double minLre;      // asserted lower bound of the LRE of every compared figure
  const char *ridge;  // the regularisation factor text, "0" when none
};

class NistTest : public ::testing::TestWithParam<NistCase> {};

TEST_P(NistTest, CertifiedValues) {
  const NistCase &tc = GetParam();
  Certified cert = ReadNist(tc.file);
  ASSERT_FALSE(cert.b.empty());
  ASSERT_GE(cert.cols.size(), 2u);
  std::vector<std::string> names{"y"};
  for (size_t j = 1; j < cert.cols.size(); ++j) names.push_back("x" + std::to_string(j));
  if (tc.powerColumn) {
    std::vector<std::string> x5;
    for (const auto &t : cert.cols[1]) {
      const long double x = std::stold(t);
      x5.push_back(vcl::FloatToStrF(x * x * x * x * x, vcl::TFloatFormat::ffExponent, 18, 0));
    }
    cert.cols.push_back(x5);
    names.push_back("x5");
  }
  const VectorRegrTable table = regrtest::MakeTable(names, cert.cols);
  RegrSettings st;
  st.zeroValueDelete = false;
  st.calcPress = false;
  st.regularization = std::string(tc.ridge) != "0";
  st.regularizationFactor = tc.ridge;
  const RegrRunResult r = regrtest::Run(table, regrtest::FirstColumnResponse(static_cast<int>(cert.cols.size()) - 1),
                                        tc.terms, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  ASSERT_EQ(r.b.size(), cert.b.size());
  double worst = 15;
  for (size_t j = 0; j < cert.b.size(); ++j) {
    worst = std::min(worst, Lre(r.b[j], cert.b[j]));
    if (cert.sd[j] != 0)
      worst = std::min(worst, Lre(r.se[j], cert.sd[j]));
    else  // exact fits (Wampler1, 2) certify standard deviations of 0
      EXPECT_EQ(r.se[j], 0.0) << "se of term " << j;
  }
  const double s = std::sqrt(r.mse);
  if (cert.residualSd != 0) {
    worst = std::min(worst, Lre(s, cert.residualSd));
  } else {
    EXPECT_EQ(s, 0.0);
    EXPECT_TRUE(r.fInfinite);
  }
  worst = std::min(worst, Lre(r.r * r.r, cert.rSquared));
  // The analysis of variance: degrees of freedom (p - 1 and n - p with the constant, p and n - p
  // without it), sums of squares and F.
  EXPECT_EQ(r.dfr, cert.dfRegression) << tc.file;
  EXPECT_EQ(r.dfe, cert.dfResidual) << tc.file;
  worst = std::min(worst, Lre(r.ssr, cert.ssRegression));
  if (cert.ssResidual != 0) {
    worst = std::min(worst, Lre(r.sse, cert.ssResidual));
    worst = std::min(worst, Lre(r.f, std::stod(cert.f)));
  } else {
    EXPECT_EQ(r.sse, 0.0);
    EXPECT_EQ(cert.f, "Infinity");
  }
  std::printf("[ LRE ] %s: %.2f\n", tc.file, worst);
  EXPECT_GE(worst, tc.minLre) << tc.file;
}

// Pontius: the quadratic term's coefficient is -3.2e-15 with a t of -65 (its column holds numbers
// near 1e13). The removal of zero coefficients, on by default, must keep it: the term contributes
// 0.01 of the response's spread.
TEST(NistRegression, ZeroRemovalKeepsPontiusQuadraticTerm) {
  const Certified cert = ReadNist("Pontius.dat");
  const VectorRegrTable table = regrtest::MakeTable({"y", "x1"}, cert.cols);
  RegrSettings st;
  ASSERT_TRUE(st.zeroValueDelete);
  const RegrRunResult r = regrtest::Run(table, regrtest::FirstColumnResponse(1), {"b0", "b1", "b1,1"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  EXPECT_FALSE(r.structureChanged);
  ASSERT_EQ(r.p, 3);
  EXPECT_GE(Lre(r.b[2], cert.b[2]), 9);
  EXPECT_LT(r.t[2], -60);
}

std::vector<std::string> Poly(int degree) {
  std::vector<std::string> t{"b0"};
  std::string name = "b1";
  for (int d = 1; d <= degree; ++d) {
    t.push_back(name);
    name += ",1";
  }
  return t;
}

std::vector<std::string> FilipTerms() {
  // x1 = x, x2 = x^5: x^6 = b1,2, x^7 = b1,1,2, ... x^10 = b2,2.
  return {"b0", "b1", "b1,1", "b1,1,1", "b1,1,1,1", "b2", "b1,2", "b1,1,2", "b1,1,1,2", "b1,1,1,1,2", "b2,2"};
}

INSTANTIATE_TEST_SUITE_P(
    StRD, NistTest,
    ::testing::Values(NistCase{"Norris.dat", {"b0", "b1"}, false, 9, "0"},
                      NistCase{"Pontius.dat", {"b0", "b1", "b1,1"}, false, 9, "0"},
                      NistCase{"NoInt1.dat", {"b1"}, false, 9, "0"},
                      NistCase{"NoInt2.dat", {"b1"}, false, 9, "0"},
                      NistCase{"Longley.dat", {"b0", "b1", "b2", "b3", "b4", "b5", "b6"}, false, 9, "0"},
                      NistCase{"Wampler1.dat", Poly(5), false, 9, "0"},
                      NistCase{"Wampler2.dat", Poly(5), false, 9, "0"},
                      NistCase{"Wampler3.dat", Poly(5), false, 9, "0"},
                      NistCase{"Wampler4.dat", Poly(5), false, 9, "0"},
                      NistCase{"Wampler5.dat", Poly(5), false, 9, "0"},
                      NistCase{"Filip.dat", FilipTerms(), true, 7.5, "0"}),
    [](const auto &info) {
      std::string s = info.param.file;
      return s.substr(0, s.find('.'));
    });

} // namespace
