// Models that cannot be fitted, data that cannot be used, and the run's removal rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "outil.h"
#include "SysUtils.h"
#include "regr_fixture.h"

namespace {

using regrtest::FirstColumnResponse;
using regrtest::MakeTable;


bool Contains(const std::vector<std::string> &lines, const std::string &text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

const std::vector<std::string> kX{"1", "2", "3", "4", "5", "6", "7"};
const std::vector<std::string> kY{"1.2", "1.9", "3.2", "3.8", "5.3", "5.9", "7.1"};

// A singular information matrix is refused in words, with or without exact dependence, and the
// ridge is the remedy.
TEST(RegrFaults, SingularModelIsRefused) {
  struct Case {
    const char *what;
    std::vector<std::string> x2;
  } cases[] = {
      {"exact multiple", {"2", "4", "6", "8", "10", "12", "14"}},
      // x2 = x1 + 0.1·x1 written with decimals: the dependence holds only to double rounding.
      {"dependence within rounding", {"1.1", "2.2", "3.3", "4.4", "5.5", "6.6", "7.7"}},
  };
  for (const Case &c : cases) {
    const VectorRegrTable t = MakeTable({"y", "a", "b"}, {kY, kX, c.x2});
    RegrSettings st;
    const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
    EXPECT_EQ(r.status, RegrStatus::Singular) << c.what;
    EXPECT_LT(r.rcond, LsqFactor::SingularRcond) << c.what;
    EXPECT_TRUE(r.predicted.empty() && r.residuals.empty()) << c.what;
    const auto lines = RegressionReport(r, st);
    EXPECT_TRUE(Contains(lines, "Информационната матрица на модела е особена")) << c.what;
    EXPECT_FALSE(Contains(lines, "Регресор")) << c.what;
    st.regularization = true;
    st.regularizationFactor = "0.000001";
    const RegrRunResult rr = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
    EXPECT_EQ(rr.status, RegrStatus::Ok) << c.what;
  }
}

// With a ridge a model whose regressors are linearly dependent (x2 = 2 x1) can be fitted, but the
// correlation matrix of the regressors is singular: no VIF is computed (shown as "-", never as a
// number), the report says so, and no term leaves the model because of it.
TEST(RegrFaults, FailedVifInversionRemovesNothing) {
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {kY, kX, {"2", "4", "6", "8", "10", "12", "14"}});
  RegrSettings st;
  st.multicolinearity = true;
  st.regularization = true;
  st.regularizationFactor = "0.000001";
  const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  EXPECT_TRUE(r.vifFailed);
  EXPECT_FALSE(r.structureChanged);
  EXPECT_EQ(r.p, 3);
  const auto lines = RegressionReport(r, st);
  EXPECT_TRUE(Contains(lines, "VIF не може да бъде изчислен"));
  EXPECT_FALSE(Contains(lines, "е изключен от модела"));
  for (const char *prefix : {"         1 ", "         2 "}) {
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(row, lines.end()) << prefix;
    EXPECT_EQ(row->substr(row->size() - 11), "          -") << *row;
  }
}

// A perfect fit with residual degrees of freedom: every coefficient variance is 0, so no t, p or
// mark is shown, and F is infinite with p = 0.
TEST(RegrFaults, PerfectFit) {
  vcl::SetDecimalSeparator('.');
  const VectorRegrTable t = MakeTable({"y", "a"}, {{"3", "5", "7", "9", "11"}, {"1", "2", "3", "4", "5"}});
  RegrSettings st;
  const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(1), {"b0", "b1"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_TRUE(r.fInfinite);
  EXPECT_EQ(r.pF, 0.0);
  EXPECT_FALSE(r.tested[0]);
  EXPECT_FALSE(r.tested[1]);
  const auto lines = RegressionReport(r, st);
  // Expected texts: the coefficients 1 and 2 by construction, blanks where no test exists.
  EXPECT_TRUE(Contains(lines, "         0       1.000      0.000                             "));
  EXPECT_TRUE(Contains(lines, "         1       2.000      0.000                             "));
  const auto model = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.find("Модел") != std::string::npos; });
  ASSERT_NE(model, lines.end());
  EXPECT_NE(model->find("INF"), std::string::npos) << *model;
  EXPECT_EQ(model->substr(model->size() - 11), "    0.00000") << *model;
}

// Data that cannot be used is refused with a message and nothing is fitted.
TEST(RegrFaults, RefusedData) {
  struct Case {
    const char *what;
    std::vector<std::string> y, x;
    bool normalise, standardise;
    std::vector<std::string> terms;
    RegrStatus status;
    const char *text;
  } cases[] = {
      {"constant response", {"4", "4", "4", "4"}, {"1", "2", "3", "4"}, false, false, {"b0", "b1"},
       RegrStatus::ConstantResponse, "SST = 0"},
      {"flat input normalised", {"1", "2", "3", "4"}, {"5", "5", "5", "5"}, true, false, {"b0", "b1"},
       RegrStatus::DataError, "няма разсейване"},
      {"flat input standardised", {"1", "2", "3", "4"}, {"5", "5", "5", "5"}, false, true, {"b0", "b1"},
       RegrStatus::DataError, "няма разсейване"},
      {"variable beyond k", {"1", "2", "3", "4"}, {"1", "3", "2", "5"}, false, false, {"b0", "b2"},
       RegrStatus::BadTerm, "x2 не е сред входните променливи"},
      {"seven factors", {"1", "2", "3", "4"}, {"1", "3", "2", "5"}, false, false, {"b0", "b1,1,1,1,1,1,1"},
       RegrStatus::BadTerm, "най-много 6 множителя"},
      {"malformed name", {"1", "2", "3", "4"}, {"1", "3", "2", "5"}, false, false, {"b0", "b1,x"},
       RegrStatus::BadTerm, "не е правилно зададен"},
      {"too few rows", {"1", "2"}, {"1", "3"}, false, false, {"b0", "b1"}, RegrStatus::NotEnoughData,
       "Недостатъчно данни"},
      {"no terms", {"1", "2", "3"}, {"1", "3", "2"}, false, false, {}, RegrStatus::NoTerms,
       "Моля, изберете кои коефициенти"},
  };
  for (const Case &c : cases) {
    const VectorRegrTable t = MakeTable({"y", "a"}, {c.y, c.x});
    RegrSettings st;
    st.normalization = c.normalise;
    st.standartization = c.standardise;
    const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(1), c.terms, st);
    EXPECT_EQ(r.status, c.status) << c.what;
    const auto lines = RegressionReport(r, st);
    EXPECT_TRUE(Contains(lines, c.text)) << c.what;
    EXPECT_FALSE(Contains(lines, "Регресор")) << c.what;
    EXPECT_TRUE(r.b.empty()) << c.what;
  }
}

// An empty cell or a text in a chosen column drops the row; the fit equals the fit without it.
TEST(RegrFaults, EmptyAndTextCellsDropTheRow) {
  const std::vector<std::string> y{"1.2", "1.9", "3.2", "3.8", "5.3", "5.9"};
  const std::vector<std::string> x{"1", "2", "3", "4", "5", "6"};
  for (const char *bad : {"", "abc"}) {
    std::vector<std::string> yb = y, xb = x;
    yb.insert(yb.begin() + 2, "100");
    xb.insert(xb.begin() + 2, bad);
    RegrSettings st;
    const VectorRegrTable t = MakeTable({"y", "a"}, {yb, xb});
    const RegrData d = RegressionEngine::ExtractData(t, FirstColumnResponse(1), st);
    EXPECT_EQ(d.n, 6) << bad;
    EXPECT_EQ(d.droppedRows, 1) << bad;
    RegressionEngine e;
    const RegrRunResult r = e.Regression(d, {"b0", "b1"}, st);
    // The report says so.
    EXPECT_TRUE(Contains(RegressionReport(r, st), "*** Пропуснати: 1 реда с празна клетка или текст, който не е число."))
        << bad;
    const RegrRunResult ref = regrtest::Run(MakeTable({"y", "a"}, {y, x}), FirstColumnResponse(1), {"b0", "b1"}, st);
    ASSERT_EQ(r.status, RegrStatus::Ok);
    // Same observations, same arithmetic: equal to the last bits.
    EXPECT_NEAR(r.b[1], ref.b[1], 1e-15 * std::fabs(ref.b[1])) << bad;
  }
  // The rows end at the response's first empty cell; the cells below it are counted and named.
  RegrSettings st;
  const RegrData gap = RegressionEngine::ExtractData(
      MakeTable({"y", "a"}, {{"1.2", "1.9", "3.2", "", "3.8", "5.3"}, {"1", "2", "3", "4", "5", "6"}}),
      FirstColumnResponse(1), st);
  EXPECT_EQ(gap.n, 3);
  EXPECT_EQ(gap.belowBlank, 2);
  RegressionEngine e;
  EXPECT_TRUE(Contains(RegressionReport(e.Regression(gap, {"b0", "b1"}, st), st),
                       "*** Пропуснати: 2 клетки на y под първата празна клетка (анализът чете данните до нея)."));
}

} // namespace
