// The full run against R's lm on r-base data sets (mtcars, swiss, stackloss, cars) and on two
// nearly collinear columns, with and without the constant term. The reference figures and the
// data were written by tests/data/r_lm_reference.R (command in its header) into
// tests/data/r_lm_reference.txt. Tolerance: relative error 1e-9 (LRE >= 9) for every figure but
// the tail probabilities (1e-7).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "oxtest.h"
#include "regr_fixture.h"

namespace {

struct RCase {
  std::map<std::string, std::vector<double>> v;
  std::vector<std::string> dataNames;
  std::map<std::string, std::vector<std::string>> data;  // texts as written by R
};

std::map<std::string, RCase> ReadReference() {
  std::ifstream in(oxtest::DataPath("r_lm_reference.txt"));
  std::map<std::string, RCase> cases;
  std::string line, current;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    if (key == "case") {
      ss >> current;
    } else if (key == "data") {
      std::string name, w;
      ss >> name;
      cases[current].dataNames.push_back(name);
      while (ss >> w) cases[current].data[name].push_back(w);
    } else if (!key.empty() && key != "end") {
      double x;
      while (ss >> x) cases[current].v[key].push_back(x);
    }
  }
  return cases;
}

void ExpectRel(double got, double want, const std::string &what, double rel = 1e-9) {
  const double tol = rel * std::max(std::fabs(want), 1e-300);
  EXPECT_NEAR(got, want, tol) << what;
}

// The model's summary figures: F and its tail, R-squared, adjusted R-squared, S, PRESS and the
// critical values of t and F.
void ExpectSummaryOfLm(const RegrRunResult &r, const std::map<std::string, std::vector<double>> &v) {
  ExpectRel(r.f, v.at("F")[0], "F");
  ExpectRel(r.pF, v.at("pF")[0], "p of F", 1e-7);
  ExpectRel(r.r * r.r, v.at("r2")[0], "R-sq");
  ExpectRel(r.r2adj, v.at("adjr2")[0], "R-sq(adj)");
  ExpectRel(std::sqrt(r.mse), v.at("sigma")[0], "S");
  ExpectRel(r.press, v.at("press")[0], "PRESS");
  ExpectRel(r.tCrit, v.at("tcrit")[0], "t crit");
  ExpectRel(r.fCrit, v.at("fcrit")[0], "F crit");
}

struct ModelCase {
  const char *name;
  std::vector<std::string> terms;
};

// The reference case of that name (the file is read once).
const RCase &Reference(const char *name) {
  static const std::map<std::string, RCase> ref = ReadReference();
  const auto it = ref.find(name);
  EXPECT_NE(it, ref.end()) << name;
  static const RCase none;
  return it == ref.end() ? none : it->second;
}

// The case's data as a table: response in column 1, inputs after it.
VectorRegrTable TableOf(const RCase &rc) {
  std::vector<std::vector<std::string>> cols;
  for (const auto &nm : rc.dataNames) cols.push_back(rc.data.at(nm));
  return regrtest::MakeTable(rc.dataNames, cols);
}

RegrSelection SelectionOf(const RCase &rc) {
  return regrtest::FirstColumnResponse(static_cast<int>(rc.dataNames.size()) - 1);
}

class RLmTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RLmTest, MatchesLm) {
  const ModelCase &mc = GetParam();
  const RCase &rc = Reference(mc.name);
  RegrSettings st;
  st.zeroValueDelete = false;
  st.calcSeqSS = true;
  const RegrData data = RegressionEngine::ExtractData(TableOf(rc), SelectionOf(rc), st);
  RegressionEngine eng;
  const RegrRunResult r = eng.Regression(data, mc.terms, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  const auto &v = rc.v;
  const size_t p = mc.terms.size();
  ASSERT_EQ(r.b.size(), p);
  for (size_t j = 0; j < p; ++j) {
    ExpectRel(r.b[j], v.at("coef")[j], "coef " + mc.terms[j]);
    ExpectRel(r.se[j], v.at("se")[j], "se " + mc.terms[j]);
    ExpectRel(r.t[j], v.at("t")[j], "t " + mc.terms[j]);
    // Tail probabilities come from the core's distribution unit, whose far tail (p near 1e-13)
    // agrees with R to about 8 digits.
    ExpectRel(r.pval[j], v.at("p")[j], "p " + mc.terms[j], 1e-7);
  }
  for (size_t j = 1; j < p; ++j) {
    ExpectRel(r.vif[j], v.at("vif")[j - 1], "vif " + mc.terms[j]);
    ExpectRel(r.seqSS[j - 1], v.at("seqss")[j - 1], "seqSS " + mc.terms[j]);
  }
  ExpectSummaryOfLm(r, v);
  ASSERT_EQ(r.obs.size(), v.at("hat").size());
  for (size_t i = 0; i < r.obs.size(); ++i) {
    ExpectRel(r.obs[i].h, v.at("hat")[i], "hat " + std::to_string(i + 1));
    ExpectRel(r.obs[i].stdRes, v.at("rstandard")[i], "rstandard " + std::to_string(i + 1));
  }
  // Mallows' Cp of the sub-model of the first terms against the full model's s².
  TFitStatistics fs;
  fs.s2 = r.mse;
  fs.computePress = true;
  std::vector<double> b;
  std::vector<std::string> msgs;
  const int k = static_cast<int>(v.at("cpsub")[0]);
  ASSERT_TRUE(eng.CalcModel(data, r.terms, k, st, fs, b, msgs));
  ExpectRel(fs.cp, v.at("cp")[0], "Cp");
  // The full model through CalcModel gives the run's PRESS.
  TFitStatistics full;
  full.computePress = true;
  ASSERT_TRUE(eng.CalcModel(data, r.terms, static_cast<int>(p), st, full, b, msgs));
  ExpectRel(full.press, v.at("press")[0], "PRESS by CalcModel");
}

// The ridge r = 0.5 adds r to every diagonal element of F'F; the sequential sums then come from
// ridge fits of the leading sub-models, each writing the regularisation line.
TEST_P(RLmTest, RidgeMatchesNormalEquations) {
  const ModelCase &mc = GetParam();
  const RCase &rc = Reference(mc.name);
  RegrSettings st;
  st.zeroValueDelete = false;
  st.calcSeqSS = true;
  st.regularization = true;
  st.regularizationFactor = "0.5";
  const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), mc.terms, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  const size_t p = mc.terms.size();
  for (size_t j = 0; j < p; ++j) ExpectRel(r.b[j], rc.v.at("ridgecoef")[j], "ridge coef " + mc.terms[j]);
  ASSERT_EQ(r.seqSS.size(), p - 1);
  for (size_t j = 0; j + 1 < p; ++j) ExpectRel(r.seqSS[j], rc.v.at("ridgeseqss")[j], "ridge seqSS");
  ASSERT_FALSE(r.passMessages.empty());
  EXPECT_EQ(r.passMessages[0], "*** Регуляризация с фактор 0.5");
  EXPECT_EQ(std::count(r.seqMessages.begin(), r.seqMessages.end(), "*** Регуляризация с фактор 0.5"),
            static_cast<long>(p - 1));
}

// Models without the constant term: uncentred R-squared, adjusted R-squared and F (p and n - p
// degrees of freedom), VIFs of every term from the uncentred correlation (car::vif; the collinear
// pair has 2.8e8, which the centred form would hide), sequential sums of squares of terms 2..p.
class RLmNoConstantTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(RLmNoConstantTest, MatchesLm) {
  const ModelCase &mc = GetParam();
  const RCase &rc = Reference(mc.name);
  RegrSettings st;
  st.calcSeqSS = true;
  const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), mc.terms, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  const auto &v = rc.v;
  const size_t p = mc.terms.size();
  ASSERT_EQ(r.b.size(), p);
  EXPECT_EQ(r.dfr, static_cast<int>(p));
  EXPECT_EQ(r.dft, r.data.n);
  for (size_t j = 0; j < p; ++j) {
    ExpectRel(r.b[j], v.at("coef")[j], "coef " + mc.terms[j]);
    ExpectRel(r.se[j], v.at("se")[j], "se " + mc.terms[j]);
    ExpectRel(r.pval[j], v.at("p")[j], "p " + mc.terms[j], 1e-7);
    if (std::string(mc.name) == "collinear0") {
      // car::vif is 1.7e-7 off where 1 - r^2 is 3.6e-9: the exact value of the Doubles
      // (tests/data/vif_exact.py, mpmath, 50 digits) is 279439786.07976106.
      ExpectRel(r.vif[j], 279439786.07976106, "exact vif " + mc.terms[j], 1e-12);
    } else {
      ExpectRel(r.vif[j], v.at("vif")[j], "vif " + mc.terms[j]);
    }
  }
  for (size_t j = 1; j < p; ++j) ExpectRel(r.seqSS[j - 1], v.at("seqss")[j], "seqSS " + mc.terms[j]);
  ExpectSummaryOfLm(r, v);
  EXPECT_FALSE(r.structureChanged);
}

INSTANTIATE_TEST_SUITE_P(RNoConstant, RLmNoConstantTest,
                         ::testing::Values(ModelCase{"collinear0", {"b1", "b2"}}, ModelCase{"cars0", {"b1", "b1,1"}},
                                           ModelCase{"stackloss0", {"b1", "b2", "b3"}}),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(RBase, RLmTest,
                         ::testing::Values(ModelCase{"mtcars", {"b0", "b1", "b2", "b1,1", "b1,2"}},
                                           ModelCase{"swiss", {"b0", "b1", "b2", "b3", "b4", "b5"}},
                                           ModelCase{"stackloss", {"b0", "b1", "b2", "b3"}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
