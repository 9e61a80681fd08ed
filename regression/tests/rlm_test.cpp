// The full run against R's lm on r-base data sets (mtcars, swiss, stackloss, cars), on two
// nearly collinear columns and on a thousand generated observations, with and without the
// constant term, and on a mixture (Scheffé) model. The reference figures and the data were
// written by tests/data/r_lm_reference.R and tests/data/scheffe_reference.R (commands in their
// headers) into the .txt files of the same names. Tolerance: relative error 1e-9 (LRE >= 9) for
// every figure but the tail probabilities (1e-7).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "SysUtils.h"
#include "oxmat.h"
#include "oxtest.h"
#include "regr_fixture.h"

namespace {

struct RCase {
  std::map<std::string, std::vector<double>> v;
  std::vector<std::string> terms;                        // "terms" line, where a file has one
  std::vector<std::string> dataNames;
  std::map<std::string, std::vector<std::string>> data;  // texts as written by R
  std::vector<std::string> removed;                      // "removed" line: terms, in order
};

std::map<std::string, RCase> ReadReference(const char *file) {
  std::ifstream in(oxtest::DataPath(file));
  std::map<std::string, RCase> cases;
  std::string line, current;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string key;
    ss >> key;
    if (key == "case") {
      ss >> current;
    } else if (key == "terms") {
      std::string w;
      while (ss >> w) cases[current].terms.push_back(w);
    } else if (key == "removed") {
      std::string w;
      while (ss >> w) cases[current].removed.push_back(w);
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
  static const std::map<std::string, RCase> ref = ReadReference("r_lm_reference.txt");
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

// Settings that keep every chosen term (no removal for a zero coefficient or a large VIF).
RegrSettings KeepEveryTerm() {
  RegrSettings st;
  st.zeroValueDelete = false;
  st.multicolinearity = false;
  return st;
}

// The sub-model fit (as the sequential sums and stepwise selection make it) of the terms of r,
// with the settings of the fit that gave r: its statistics in fs, false where it fails.
bool SubModelFit(const RCase &rc, const RegrRunResult &r, const RegrSettings &st, TFitStatistics &fs) {
  RegressionEngine eng;
  const RegrData data = RegressionEngine::ExtractData(TableOf(rc), SelectionOf(rc), st);
  std::vector<double> b;
  std::vector<std::string> msgs;
  return eng.CalcModel(data, r.terms, r.p, st, fs, b, msgs);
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
  ASSERT_EQ(r.ObsCount(), v.at("hat").size());
  for (size_t i = 0; i < r.ObsCount(); ++i) {
    ExpectRel(r.ObsRow(i).h, v.at("hat")[i], "hat " + std::to_string(i + 1));
    ExpectRel(r.ObsRow(i).stdRes, v.at("rstandard")[i], "rstandard " + std::to_string(i + 1));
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

// The ridge r = 0.5 is MASS::lm.ridge on the model matrix of the standardised inputs (the intercept
// free), its coefficients those of the same model in the inputs as given; the sequential sums come
// from ridge fits of the leading sub-models, each writing the regularisation line.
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
  EXPECT_EQ(r.dft, r.data->n);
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
                                           ModelCase{"stackloss", {"b0", "b1", "b2", "b3"}},
                                           ModelCase{"blocks", {"b0", "b1", "b2", "b3", "b1,1", "b1,2", "b2,3"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A mixture (Scheffé) quadratic has no "b0", but its components add up to 1: the constant lies in
// the span of its terms, and its analysis is the centred one (SST about the mean, F on p - 1 and
// n - p degrees of freedom), in the full run, in the report and in a sub-model fit alike. R's
// summary.lm prints the uncentred figures for such a formula; the reference computes the centred
// ones from lm's fit.
TEST(RLmMixture, ScheffeQuadraticIsCentred) {
  static const std::map<std::string, RCase> ref = ReadReference("scheffe_reference.txt");
  const RCase &rc = ref.at("scheffe");
  const auto &v = rc.v;
  const std::vector<std::string> terms{"b1", "b2", "b3", "b1,2", "b1,3", "b2,3"};
  RegrSettings st;
  const RegrData data = RegressionEngine::ExtractData(TableOf(rc), SelectionOf(rc), st);
  RegressionEngine eng;
  const RegrRunResult r = eng.Regression(data, terms, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  ASSERT_EQ(r.p, 6);
  EXPECT_EQ(r.dfr, static_cast<int>(v.at("df")[0]));
  EXPECT_EQ(r.dfe, static_cast<int>(v.at("df")[1]));
  EXPECT_EQ(r.dft, static_cast<int>(v.at("df")[2]));
  for (size_t j = 0; j < terms.size(); ++j) {
    ExpectRel(r.b[j], v.at("coef")[j], "coef " + terms[j]);
    ExpectRel(r.se[j], v.at("se")[j], "se " + terms[j]);
    ExpectRel(r.pval[j], v.at("p")[j], "p " + terms[j], 1e-7);
  }
  ExpectRel(r.sse, v.at("sse")[0], "SSE");
  ExpectRel(r.ssr, v.at("ssr")[0], "SSR");
  ExpectRel(r.sst, v.at("sst")[0], "SST");
  ExpectSummaryOfLm(r, v);
  ExpectRel(r.rSqPred, v.at("rsqpred")[0], "R-sq(pred)");
  ASSERT_EQ(r.ObsCount(), v.at("hat").size());
  for (size_t i = 0; i < r.ObsCount(); ++i) {
    ExpectRel(r.ObsRow(i).h, v.at("hat")[i], "hat " + std::to_string(i + 1));
    ExpectRel(r.ObsRow(i).stdRes, v.at("rstandard")[i], "rstandard " + std::to_string(i + 1));
  }
  // The report shows the centred figures: R-sq 0.95136 (not the 0.99773 about 0) and a total of
  // n - 1 = 14 degrees of freedom.
  vcl::SetDecimalSeparator('.');
  const std::vector<std::string> lines = RegressionReport(r, st);
  const auto has = [&](const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(has(" R-sq=0.95136; Radj-sq=0.92433"));
  EXPECT_TRUE(has("          Общо      134.85600     14"));
  // The same model fitted as a sub-model (the selection's and the sequential sums' fit).
  TFitStatistics fs;
  fs.computePress = true;
  std::vector<double> b;
  std::vector<std::string> msgs;
  ASSERT_TRUE(eng.CalcModel(data, r.terms, 6, st, fs, b, msgs));
  EXPECT_EQ(fs.dfr, 5);
  EXPECT_EQ(fs.dft, 14);
  ExpectRel(fs.r * fs.r, v.at("r2")[0], "R-sq by CalcModel");
  ExpectRel(fs.rSqPred, v.at("rsqpred")[0], "R-sq(pred) by CalcModel");
}

// Models without "b0" against R (tests/data/r_no_constant_reference.R): fits through the origin
// of a column that is nearly constant (relative spreads 1.7e-4 down to 1.7e-10 at offsets 7.5e-4
// to 1e10, alone and beside a varying column), of a mixture typed with four decimals and of NIST's
// NoInt1 and NoInt2 have the uncentred analysis (summary.lm's R-squared and F on p and n - p
// degrees of freedom); mixtures whose components add up to 1 (the Scheffé quadratic, tenths, and
// an ill-conditioned quadratic on a narrow region) have the centred one. SSR + SSE = SST in both.
// Tolerance: relative 1e-9 (1e-7 for tail probabilities), leverages and standardised residuals
// included.
TEST(RLmMixture, NoConstantModelsMatchLm) {
  static const std::map<std::string, RCase> ref = ReadReference("r_no_constant_reference.txt");
  ASSERT_EQ(ref.size(), 14u);
  for (const auto &[name, rc] : ref) {
    SCOPED_TRACE(name);
    const auto &v = rc.v;
    const RegrSettings st = KeepEveryTerm();
    const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    ASSERT_EQ(r.b.size(), rc.terms.size());
    EXPECT_EQ(r.dfr, static_cast<int>(v.at("df")[0]));
    EXPECT_EQ(r.dfe, static_cast<int>(v.at("df")[1]));
    EXPECT_EQ(r.dft, static_cast<int>(v.at("df")[2]));
    for (size_t j = 0; j < rc.terms.size(); ++j) {
      ExpectRel(r.b[j], v.at("coef")[j], "coef " + rc.terms[j]);
      ExpectRel(r.se[j], v.at("se")[j], "se " + rc.terms[j]);
      ExpectRel(r.pval[j], v.at("p")[j], "p " + rc.terms[j], 1e-7);
    }
    ExpectRel(r.sse, v.at("sse")[0], "SSE");
    ExpectRel(r.ssr, v.at("ssr")[0], "SSR");
    ExpectRel(r.sst, v.at("sst")[0], "SST");
    EXPECT_FALSE(r.sumsBad || r.sumsNotice) << r.delta;
    ExpectRel(r.f, v.at("F")[0], "F");
    ExpectRel(r.pF, v.at("pF")[0], "p of F", 1e-7);
    ExpectRel(r.r * r.r, v.at("r2")[0], "R-sq");
    ExpectRel(r.r2adj, v.at("adjr2")[0], "R-sq(adj)");
    ExpectRel(std::sqrt(r.mse), v.at("sigma")[0], "S");
    ExpectRel(r.press, v.at("press")[0], "PRESS");
    ASSERT_EQ(r.ObsCount(), v.at("hat").size());
    for (size_t i = 0; i < r.ObsCount(); ++i) {
      ExpectRel(r.ObsRow(i).h, v.at("hat")[i], "hat " + std::to_string(i + 1));
      ExpectRel(r.ObsRow(i).stdRes, v.at("rstandard")[i], "rstandard " + std::to_string(i + 1));
    }
    // A sub-model fit of the same terms decides alike.
    TFitStatistics fs;
    ASSERT_TRUE(SubModelFit(rc, r, st, fs));
    EXPECT_EQ(fs.dfr, r.dfr);
    EXPECT_EQ(fs.dft, r.dft);
    ExpectRel(fs.r * fs.r, v.at("r2")[0], "R-sq by CalcModel");
    // With a ridge the decision is that of the columns alone.
    RegrSettings ridge = st;
    ridge.regularization = true;
    ridge.regularizationFactor = "1e-9";
    const RegrRunResult rr = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, ridge);
    ASSERT_EQ(rr.status, RegrStatus::Ok) << rr.message;
    EXPECT_EQ(rr.dft, r.dft);
  }
}

// The rule holds for long columns, whose factorisation sums many rows: 200000 observations of a
// three-component mixture in tenths (the Scheffé quadratic) keep the centred
// analysis, and a column of 300 + 1e-8 u (relative spread 3e-11) through the origin the uncentred
// one.
TEST(RLmMixture, ConstantInTheSpanOfLongColumns) {
  const int n = 200000;
  std::vector<std::vector<std::string>> mix(4), near(2);
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>(state >> 33);
  };
  auto v10 = [](int k) { return k == 10 ? std::string("1") : "0." + std::to_string(k); };
  for (int i = 0; i < n; ++i) {
    const int a = next() % 11, b = next() % (11 - a), c = 10 - a - b;
    const double y = 3 * a + 5 * b + 2 * c + 0.7 * a * b / 10.0 + 0.01 * (next() % 1000);
    mix[0].push_back(std::to_string(y));
    mix[1].push_back(v10(a));
    mix[2].push_back(v10(b));
    mix[3].push_back(v10(c));
    const double x = 300 + 1e-8 * ((next() % 2001) - 1000) / 1000.0;
    near[0].push_back(std::to_string(0.8 * x + 0.01 * (next() % 100)));
    near[1].push_back(vcl::FloatToStrF(x, vcl::TFloatFormat::ffGeneral, 17, 0));
  }
  RegrSettings st = KeepEveryTerm();
  st.calcPress = false;
  const RegrRunResult m = regrtest::Run(regrtest::MakeTable({"y", "a", "b", "c"}, mix), regrtest::FirstColumnResponse(3),
                                        {"b1", "b2", "b3", "b1,2", "b1,3", "b2,3"}, st);
  ASSERT_EQ(m.status, RegrStatus::Ok) << m.message;
  EXPECT_EQ(m.dft, n - 1);
  EXPECT_EQ(m.dfr, 5);
  const RegrRunResult c = regrtest::Run(regrtest::MakeTable({"y", "x"}, near), regrtest::FirstColumnResponse(1), {"b1"}, st);
  ASSERT_EQ(c.status, RegrStatus::Ok) << c.message;
  EXPECT_EQ(c.dft, n);
  EXPECT_EQ(c.dfr, 1);
}

// Whether the constant lies in the span of terms without "b0" is decided from the residual of the
// fit of a column of ones, to within the rounding of the data: components typed with four decimals
// (a third as 0.3333) or two (0.33) do not add up to 1 and make no mixture, nor does a regressor
// through the origin whose values vary; a constant column is the constant itself, which explains
// nothing (R-sq 0) and has no F test.
TEST(RLmMixture, ConstantInTheSpanOfTheTerms) {
  struct Case {
    const char *what;
    const char *third;  // how a third of the simplex-centroid design is typed
    std::vector<std::string> terms;
    bool centred;
  } cases[] = {
      {"thirds typed 0.3333", "0.3333", {"b1", "b2", "b3"}, false},
      {"thirds typed as fractions of 1", "0.33333333333333331", {"b1", "b2", "b3"}, true},
      {"thirds typed 0.33", "0.33", {"b1", "b2", "b3"}, false},
      {"one varying regressor", "0.3333", {"b1"}, false},
  };
  // Simplex centroid in three components, the vertices and edge midpoints twice.
  std::vector<std::vector<std::string>> points{{"1", "0", "0"}, {"0", "1", "0"}, {"0", "0", "1"}, {"0.5", "0.5", "0"},
                                               {"0.5", "0", "0.5"}, {"0", "0.5", "0.5"}};
  const std::vector<std::string> ys{"11", "9.4", "16.4", "15.2", "16.9", "10.3", "11.8", "8.9", "16.1", "14.8", "17.1",
                                    "9.9", "13.6"};
  for (const Case &c : cases) {
    std::vector<std::vector<std::string>> cols(4);
    for (size_t i = 0; i < ys.size(); ++i) {
      cols[0].push_back(ys[i]);
      for (size_t v = 0; v < 3; ++v) cols[v + 1].push_back(i + 1 < ys.size() ? points[i % points.size()][v] : c.third);
    }
    RegrSettings st;
    const RegrRunResult r = regrtest::Run(regrtest::MakeTable({"y", "a", "b", "c"}, cols),
                                          regrtest::FirstColumnResponse(3), c.terms, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << c.what << ": " << r.message;
    const int n = static_cast<int>(ys.size()), p = static_cast<int>(c.terms.size());
    EXPECT_EQ(r.dft, c.centred ? n - 1 : n) << c.what;
    EXPECT_EQ(r.dfr, c.centred ? p - 1 : p) << c.what;
    long double ym = 0, about = 0;
    for (const std::string &t : ys) ym += std::stold(t) / n;
    for (const std::string &t : ys) about += c.centred ? (std::stold(t) - ym) * (std::stold(t) - ym) : std::stold(t) * std::stold(t);
    ExpectRel(r.sst, static_cast<double>(about), std::string("SST ") + c.what, 1e-14);
  }
  // A constant regressor without "b0" is the constant term under another name.
  const RegrRunResult r = regrtest::Run(regrtest::MakeTable({"y", "a"}, {{"1.2", "1.9", "3.2", "3.8"}, {"2", "2", "2", "2"}}),
                                        regrtest::FirstColumnResponse(1), {"b1"}, RegrSettings());
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  EXPECT_EQ(r.dfr, 0);
  EXPECT_EQ(r.dft, 3);
  EXPECT_NEAR(r.r, 0, 1e-7);
  ExpectRel(r.b[0], 2.525 / 2, "b1");
  EXPECT_EQ(r.f, MissingValue);
  EXPECT_EQ(r.pF, MissingValue);
  ExpectRel(r.tCrit, 3.1824463052837091, "t crit");  // R: qt(0.975, 3)
  vcl::SetDecimalSeparator('.');
  const std::vector<std::string> lines = RegressionReport(r, RegrSettings());
  const auto model = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.find("Модел") != std::string::npos; });
  ASSERT_NE(model, lines.end());
  EXPECT_EQ(model->substr(model->size() - 25), std::string(25, ' ')) << *model;
}

// A model declared a mixture (RegrSettings::mixture, "Смеси") has the centred analysis however its
// proportions were typed: a Scheffé quadratic whose centroid is typed with 2, 3, 4 and 15 decimals
// against the centred figures of R's lm fit (tests/data/r_declared_mixture_reference.R).
// Undeclared, the same model is centred only where its components add up to 1 within the
// rounding of the data (15 decimals) and is otherwise fitted through the origin (summary.lm's
// uncentred R-squared and F). The fit of the same terms as a sub-model decides alike.
// Tolerance: relative 1e-9 (1e-7 for the tail probability).
TEST(RLmMixture, DeclaredMixtureIsCentredHoweverTyped) {
  static const std::map<std::string, RCase> ref = ReadReference("r_declared_mixture_reference.txt");
  const struct {
    const char *name;
    bool declared, centred;
  } cases[] = {
      {"third_0.33", true, true},          {"third_0.333", true, true},
      {"third_0.3333", true, true},        {"third_0.333333333333333", true, true},
      {"third_0.33", false, false},        {"third_0.333", false, false},
      {"third_0.3333", false, false},      {"third_0.333333333333333", false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.declared ? " declared" : " undeclared"));
    const auto it = ref.find(c.name);
    ASSERT_NE(it, ref.end());
    const RCase &rc = it->second;
    const auto &v = rc.v;
    RegrSettings st = KeepEveryTerm();
    if (c.declared) st.mixtureVariables = {1, 2, 3};
    const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    ASSERT_EQ(r.b.size(), rc.terms.size());
    for (size_t j = 0; j < rc.terms.size(); ++j) {
      ExpectRel(r.b[j], v.at("coef")[j], "coef " + rc.terms[j]);
      ExpectRel(r.se[j], v.at("se")[j], "se " + rc.terms[j]);
    }
    ExpectRel(r.sse, v.at("sse")[0], "SSE");
    const int n = static_cast<int>(v.at("df")[2]) + 1, p = static_cast<int>(rc.terms.size());
    EXPECT_EQ(r.dfe, n - p);
    TFitStatistics fs;
    ASSERT_TRUE(SubModelFit(rc, r, st, fs));
    if (c.centred) {
      EXPECT_EQ(r.dfr, p - 1);
      EXPECT_EQ(r.dft, n - 1);
      ExpectRel(r.ssr, v.at("ssr")[0], "SSR");
      ExpectRel(r.sst, v.at("sst")[0], "SST");
      ExpectRel(r.f, v.at("F")[0], "F");
      ExpectRel(r.pF, v.at("pF")[0], "p of F", 1e-7);
      ExpectRel(r.r * r.r, v.at("r2")[0], "R-sq");
      ExpectRel(r.r2adj, v.at("adjr2")[0], "R-sq(adj)");
      ExpectRel(r.press, v.at("press")[0], "PRESS");
      ExpectRel(fs.r * fs.r, v.at("r2")[0], "R-sq by CalcModel");
      EXPECT_EQ(fs.dft, n - 1);
    } else {
      EXPECT_EQ(r.dfr, p);
      EXPECT_EQ(r.dft, n);
      ExpectRel(r.f, v.at("Funcentred")[0], "F through the origin");
      ExpectRel(r.r * r.r, v.at("r2uncentred")[0], "R-sq through the origin");
      ExpectRel(fs.r * fs.r, v.at("r2uncentred")[0], "R-sq by CalcModel");
      EXPECT_EQ(fs.dft, n);
    }
    ExpectRel(std::sqrt(r.mse), v.at("sigma")[0], "S");
  }
}

// The same declared mixtures typed rounded: their figures are R's, so the report carries no notice
// of rounding errors or of multicollinearity. Their SST differs from SSR + SSE by construction
// (0.36268 at 2 decimals, 0.04067 at 3: the fitted values of proportions that miss 1 do not
// average to the mean of y), which the check of the sums must not take for a computational error.
TEST(RLmMixture, DeclaredMixtureTypedRoundedGetsNoRoundingNotice) {
  static const std::map<std::string, RCase> ref = ReadReference("r_declared_mixture_reference.txt");
  vcl::SetDecimalSeparator('.');
  for (const char *name : {"third_0.33", "third_0.333", "third_0.3333", "third_0.333333333333333"}) {
    SCOPED_TRACE(name);
    const RCase &rc = ref.at(name);
    RegrSettings st = KeepEveryTerm();
    st.mixtureVariables = {1, 2, 3};
    const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    ExpectRel(r.f, rc.v.at("F")[0], "F");
    ExpectRel(r.r * r.r, rc.v.at("r2")[0], "R-sq");
    EXPECT_FALSE(r.sumsBad || r.sumsNotice) << r.delta;
    for (const std::string &line : RegressionReport(r, st))
      for (const char *notice : {"*** Изчислителни грешки", "*** Поради мултиколинеарност", "*** Получените резултати",
                                 "*** Поради слаба мултиколинеарност"})
        EXPECT_EQ(line.rfind(notice, 0), std::string::npos) << line;
  }
}

// A declared mixture (components x1, x2, x3) is analysed about the mean only when its terms span
// the constant on the mixture's constraint; otherwise it is a fit through the origin with R's
// uncentred figures (lm(y ~ 0 + ...)), and a fit worse than the mean is no perfect fit (no INF
// F, no R-squared above 1). The sub-model fit decides alike. Figures of R's lm fit
// (tests/data/r_mixture_terms_reference.R); tolerance relative 1e-9 (1e-7 for the tail
// probability).
void ExpectMixtureFigures(const RCase &rc, const RegrRunResult &r, bool coefficients) {
  const auto &v = rc.v;
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  ASSERT_EQ(r.terms.size(), rc.terms.size());
  for (size_t j = 0; j < rc.terms.size() && coefficients; ++j) {
    ExpectRel(r.b[j], v.at("coef")[j], "coef " + rc.terms[j]);
    ExpectRel(r.se[j], v.at("se")[j], "se " + rc.terms[j]);
  }
  EXPECT_EQ(r.dfr, static_cast<int>(v.at("df")[0]));
  EXPECT_EQ(r.dfe, static_cast<int>(v.at("df")[1]));
  EXPECT_EQ(r.dft, static_cast<int>(v.at("df")[2]));
  ExpectRel(r.sse, v.at("sse")[0], "SSE");
  ExpectRel(r.ssr, v.at("ssr")[0], "SSR");
  ExpectRel(r.sst, v.at("sst")[0], "SST");
  EXPECT_FALSE(r.fInfinite);
  ExpectRel(r.f, v.at("F")[0], "F");
  ExpectRel(r.pF, v.at("pF")[0], "p of F", 1e-7);
  ExpectRel(r.r * r.r, v.at("r2")[0], "R-sq");
  ExpectRel(r.r2adj, v.at("adjr2")[0], "R-sq(adj)");
  ExpectRel(std::sqrt(r.mse), v.at("sigma")[0], "S");
  ExpectRel(r.press, v.at("press")[0], "PRESS");
  EXPECT_FALSE(r.sumsBad || r.sumsNotice) << r.delta;
}

TEST(RLmMixture, DeclaredMixtureIsCentredOnlyWhenItsTermsSpanTheConstant) {
  static const std::map<std::string, RCase> ref = ReadReference("r_mixture_terms_reference.txt");
  vcl::SetDecimalSeparator('.');
  int uncentred = 0;
  for (const auto &[name, rc] : ref) {
    if (!rc.removed.empty()) continue;
    SCOPED_TRACE(name);
    RegrSettings st = KeepEveryTerm();
    st.mixtureVariables = {1, 2, 3};
    const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
    ExpectMixtureFigures(rc, r, true);
    const bool centred = rc.v.at("centred")[0] == 1;
    uncentred += !centred;
    TFitStatistics fs;
    ASSERT_TRUE(SubModelFit(rc, r, st, fs));
    EXPECT_EQ(fs.dft, r.dft);
    ExpectRel(fs.r * fs.r, rc.v.at("r2")[0], "R-sq by CalcModel");
    for (const std::string &line : RegressionReport(r, st)) {
      EXPECT_EQ(line.find("INF"), std::string::npos) << line;
      EXPECT_EQ(line.find("(>1)"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(uncentred, 5);
}

// The span is read from the terms as polynomials on the constraint, whatever the data and the
// mixture's total: the linear blending terms span it, and so does b1,1 + b1,2 + b1,3 = x1 beside
// b2 and b3; cross terms with a process variable, binary blends or a part of the linear terms do
// not; a term list with "b0" is no concern of the rule, which answers for the terms alone.
TEST(RLmMixture, TermsSpanTheConstantOnTheMixturesConstraint) {
  auto terms = [](const std::vector<std::string> &names) {
    std::vector<RegrTerm> t;
    for (const std::string &n : names) {
      RegrTerm term;
      std::string err;
      EXPECT_TRUE(ParseRegrTerm(n, 5, term, err)) << n;
      t.push_back(term);
    }
    return t;
  };
  const struct {
    std::vector<std::string> names;
    std::vector<int> mixture;
    bool spans;
  } cases[] = {
      {{"b1", "b2", "b3"}, {1, 2, 3}, true},
      {{"b1", "b2"}, {1, 2, 3}, false},
      {{"b1", "b2"}, {1, 2}, true},
      {{"b1,3", "b2,3"}, {1, 2, 3}, false},
      {{"b1,2", "b1,3", "b2,3"}, {1, 2, 3}, false},
      {{"b1,1", "b1,2", "b1,3", "b2", "b3"}, {1, 2, 3}, true},
      {{"b1,1", "b1,2", "b2", "b3"}, {1, 2, 3}, false},
      {{"b1,4", "b2,4", "b3,4", "b4,4"}, {1, 2, 3}, false},
      {{"b1,4", "b2,4", "b3,4", "b1", "b2", "b3"}, {1, 2, 3}, true},
      {{"b1,1", "b2,2", "b1,2"}, {1, 2}, true},  // (x1 + x2)² = 1
      {{"b1,1", "b2,2"}, {1, 2}, false},
      {{"b3", "b4", "b5"}, {3, 4, 5}, true},
      {{"b1", "b2", "b3"}, {}, false},
  };
  for (const auto &c : cases) {
    std::string label;
    for (const std::string &n : c.names) label += n + " ";
    EXPECT_EQ(MixtureTermsSpanConstant(terms(c.names), c.mixture), c.spans) << label;
  }
}

// The run's multicollinearity messages name the removed terms, in order.
void ExpectRemovals(const RegrRunResult &r, const std::vector<std::string> &removed) {
  std::vector<std::string> removals;
  for (const std::string &line : r.passMessages)
    if (line.rfind("*** Поради мултиколинеарност, коефициента ", 0) == 0) removals.push_back(line);
  ASSERT_EQ(removals.size(), removed.size());
  for (size_t i = 0; i < removals.size(); ++i)
    EXPECT_EQ(removals[i], "*** Поради мултиколинеарност, коефициента " + removed[i] + "  е изключен от модела");
}

// The multicollinearity rule never takes a declared mixture's linear blending terms, whose
// factors are large by construction, and judges the process terms on z centred: on the
// mixture-process data (z = 25 +- 5) it keeps every term, as R's run of the same rule does, and the
// model keeps its centred analysis. (The rule on the uncentred columns took the three process
// interactions; a narrow mixture whose linear terms exceed the threshold is in RLmVif.)
TEST(RLmMixture, MulticollinearityKeepsTheMixturesLinearTerms) {
  static const std::map<std::string, RCase> ref = ReadReference("r_mixture_terms_reference.txt");
  const RCase &rc = ref.at("mixproc_vif");
  EXPECT_TRUE(rc.removed.empty());
  RegrSettings st = KeepEveryTerm();
  st.mixtureVariables = {1, 2, 3};
  st.multicolinearity = true;
  st.vifThreshold = 7;
  const std::vector<std::string> chosen{"b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,4", "b2,4", "b3,4"};
  const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), chosen, st);
  ExpectMixtureFigures(rc, r, true);
  ASSERT_EQ(r.listBox3.size(), rc.terms.size());
  for (size_t j = 0; j < rc.terms.size(); ++j) EXPECT_EQ(r.listBox3[j].substr(0, r.listBox3[j].find(" = ")), rc.terms[j]);
  ExpectRemovals(r, rc.removed);
}

// The multicollinearity rule judges the terms on the inputs centred and scaled: the same data at
// another offset or in other units, natural or under "Стандартизация", lose the same terms in the
// order R's run of the same rule gives, and show R's factors (data/r_vif_offsets_reference.R;
// relative tolerance 1e-9). On the uncentred columns of their products z = 150 +- 15 lost its
// mixture-process terms, kelvin lost other terms than degrees Celsius, a diameter of 100 +- 0.1 mm
// its interaction, and "Стандартизация" removed nothing. The narrow mixture's linear terms keep
// their factors above the threshold and stay.
TEST(RLmVif, TheRuleDoesNotDependOnOffsetsOrUnits) {
  static const std::map<std::string, RCase> ref = ReadReference("r_vif_offsets_reference.txt");
  ASSERT_EQ(ref.size(), 8u);
  const std::vector<std::string> mixtureProcess{"b1", "b2", "b3", "b1,2", "b1,3", "b2,3", "b1,4", "b2,4", "b3,4"};
  const std::map<std::string, std::vector<std::string>> chosen{
      {"mixproc", mixtureProcess}, {"narrow", mixtureProcess},
      {"temp", {"b0", "b1", "b2", "b1,1", "b2,2", "b1,2"}}, {"part", {"b0", "b1", "b2", "b1,2"}}};
  for (const auto &[name, rc] : ref) {
    for (const bool standardised : {false, true}) {
      SCOPED_TRACE(name + (standardised ? " standardised" : " natural"));
      RegrSettings st = KeepEveryTerm();
      st.multicolinearity = true;
      st.vifThreshold = 7;
      st.standartization = standardised;
      if (rc.v.count("mixture"))
        for (double v : rc.v.at("mixture")) st.mixtureVariables.push_back(static_cast<int>(v));
      const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), chosen.at(name.substr(0, name.find('_'))), st);
      ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
      ExpectRemovals(r, rc.removed);
      ASSERT_EQ(r.terms.size(), rc.terms.size());
      for (size_t j = 0; j < rc.terms.size(); ++j) {
        EXPECT_EQ(r.terms[j].name, rc.terms[j]);
        if (rc.terms[j] != "b0") ExpectRel(r.vif[j], rc.v.at("vif")[j], "vif " + rc.terms[j]);
      }
    }
  }
}

// Coded, a declared mixture keeps its components in their natural fractions and codes the other
// inputs: standardised and normed, the Scheffé quadratic and the mixture-process model fit as
// they do in natural units (= R); the model in coded process units has other coefficients for
// the terms with z but the same predictions, sums, tests and PRESS.
TEST(RLmMixture, CodedMixtureFitsAsTheNaturalOne) {
  static const std::map<std::string, RCase> ref = ReadReference("r_mixture_terms_reference.txt");
  for (const char *name : {"mix_quadratic", "mixproc_full"}) {
    const RCase &rc = ref.at(name);
    RegrSettings natural = KeepEveryTerm();
    natural.mixtureVariables = {1, 2, 3};
    const RegrRunResult plain = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, natural);
    for (const int coding : {3, 1}) {
      SCOPED_TRACE(std::string(name) + (coding == 3 ? " standardised" : " normed"));
      RegrSettings st = natural;
      st.standartization = coding == 3;
      st.normalization = coding == 1;
      const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
      ExpectMixtureFigures(rc, r, std::string(name) == "mix_quadratic");
      ASSERT_EQ(r.data->coding, coding);
      EXPECT_EQ(r.data->mixtureTotal, 1.0);
      for (int v = 0; v < 3; ++v) EXPECT_EQ(r.data->keptNatural[static_cast<size_t>(v)], 1);
      ASSERT_EQ(r.predicted.size(), plain.predicted.size());
      for (size_t i = 0; i < r.predicted.size(); ++i)
        EXPECT_NEAR(r.predicted[i], plain.predicted[i], 1e-9 * std::fabs(plain.predicted[i])) << i;
      // The blends without z keep their natural coefficients.
      for (size_t j = 3; j < 6; ++j) ExpectRel(r.b[j], rc.v.at("coef")[j], "coef " + rc.terms[j]);
    }
  }
}

} // namespace

namespace {

// Leverages, PRESS and standardised residuals of ill-conditioned fits against their exact values
// (tests/data/make_diagnostics_exact.py: the Double data in 100-digit arithmetic): NIST Longley,
// Filip (degree 10), Wampler4 and Wampler5 (degree 5), and three columns whose scaled matrix has a
// condition number of 1.8e10. The diagnostics come from the factorisation with the care of the
// coefficients: the largest error of the leverages and of the standardised residuals, relative to
// the largest value, and that of PRESS stay below 2e-10 times the larger of 1 and (condition
// number / 1e9), about the rounding of extended precision carried through the condition (1e-9 for
// Filip and 3.5e-9 for the last case, where the leverages computed in double were 1.5e-8 and 1e-6
// off).
TEST(RLmDiagnostics, DiagnosticsOfIllConditionedFits) {
  static const std::map<std::string, RCase> ref = ReadReference("diagnostics_exact.txt");
  ASSERT_EQ(ref.size(), 5u);
  for (const auto &[name, rc] : ref) {
    SCOPED_TRACE(name);
    const auto &v = rc.v;
    RegrSettings st = KeepEveryTerm();
    st.calcPress = true;
    const RegrRunResult r = regrtest::Run(TableOf(rc), SelectionOf(rc), rc.terms, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    const std::vector<double> &hat = v.at("hat"), &rstd = v.at("rstandard");
    ASSERT_EQ(r.ObsCount(), hat.size());
    const double tol = 2e-10 * std::max(1.0, v.at("cond")[0] / 1e9);
    double hatMax = 0, hatErr = 0, stdMax = 0, stdErr = 0;
    for (size_t i = 0; i < hat.size(); ++i) {
      hatMax = std::max(hatMax, std::fabs(hat[i]));
      hatErr = std::max(hatErr, std::fabs(r.leverages[i] - hat[i]));
      stdMax = std::max(stdMax, std::fabs(rstd[i]));
      stdErr = std::max(stdErr, std::fabs(r.stdResiduals[i] - rstd[i]));
    }
    EXPECT_LE(hatErr, tol * hatMax);
    EXPECT_LE(stdErr, tol * stdMax);
    ExpectRel(r.press, v.at("press")[0], "PRESS", tol);
    std::printf("[ diagnostics ] %s: leverages %.2g, standardised residuals %.2g, PRESS %.2g (tolerance %.2g)\n",
                name.c_str(), hatErr / hatMax, stdErr / stdMax, std::fabs(r.press / v.at("press")[0] - 1), tol);
  }
}

} // namespace
