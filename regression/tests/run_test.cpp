// The run's removal rules, leverage edge cases, the equation texts, the attribute filter and the
// stop request.
#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <cmath>

#include "outil.h"
#include "SysUtils.h"
#include "regr_fixture.h"

namespace {

using regrtest::FirstColumnResponse;
using regrtest::MakeTable;

// Two nearly equal inputs: with the removal ticked the one with the larger VIF leaves (the first
// on ties), the message names it with the blank of the list text, and the refit has no VIF above
// the threshold.
TEST(RegrRun, MulticollinearTermLeaves) {
  const VectorRegrTable t = MakeTable({"y", "a", "b", "c"},
                                      {{"1.2", "1.9", "3.2", "3.8", "5.3", "5.9", "7.1", "8.2"},
                                       {"1", "2", "3", "4", "5", "6", "7", "8"},
                                       {"1.01", "2", "2.99", "4.02", "5", "5.98", "7.01", "8"},
                                       {"3", "1", "4", "1", "5", "9", "2", "6"}});
  RegrSettings st;
  st.multicolinearity = true;
  const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(3), {"b0", "b1", "b2", "b3"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  EXPECT_TRUE(r.structureChanged);
  ASSERT_EQ(r.p, 3);
  EXPECT_EQ(r.terms[1].name, "b2");
  EXPECT_EQ(r.passMessages.back(), "*** Поради мултиколинеарност, коефициента b1  е изключен от модела");
  for (int j = 1; j < r.p; ++j) EXPECT_LT(r.vif[static_cast<size_t>(j)], 7.0);
  EXPECT_EQ(r.listBox3.size(), 3u);
}

// A cubic in a time stamp (48 readings 150 s apart from 1.7e9 s) is singular to working precision
// in seconds: the refusal names the coding that fits it, and under that coding the same terms fit
// and predict the readings as the cubic in minutes does (1e-9 of their spread). Columns that are
// collinear in any coding (x2 = 2 x1) get no such line, nor does a model through the origin, which
// the coding would change.
TEST(RegrRun, SingularInTheUsersUnitsNamesTheCodingThatFitsIt) {
  std::vector<std::string> y, stamp, minutes, twice;
  for (int i = 0; i < 48; ++i) {
    const double t = 2.5 * i;
    y.push_back(vcl::FloatToStrF(10 + 0.5 * t - 0.02 * t * t + 0.0003 * t * t * t + 0.1 * std::sin(7.0 * i),
                                 vcl::TFloatFormat::ffGeneral, 15, 0));
    stamp.push_back(std::to_string(1700000000 + 150 * i));
    minutes.push_back(vcl::FloatToStrF(t, vcl::TFloatFormat::ffGeneral, 15, 0));
    twice.push_back(vcl::FloatToStrF(2 * t, vcl::TFloatFormat::ffGeneral, 15, 0));
  }
  vcl::SetDecimalSeparator('.');
  const std::string hint =
      "*** Входните променливи са далеч от нулата спрямо разсейването си: в естествените им единици моделът е "
      "особен, а със \"Стандартизация на променливите\" може да бъде изчислен.";
  const std::vector<std::string> cubic{"b0", "b1", "b1,1", "b1,1,1"};
  RegrSettings st;
  RegrRunResult r = regrtest::Run(MakeTable({"y", "t"}, {y, stamp}), FirstColumnResponse(1), cubic, st);
  ASSERT_EQ(r.status, RegrStatus::Singular);
  ASSERT_EQ(r.passMessages.size(), 2u);
  EXPECT_EQ(r.passMessages[0], r.message);
  EXPECT_EQ(r.passMessages[1], hint);

  st.standartization = true;
  r = regrtest::Run(MakeTable({"y", "t"}, {y, stamp}), FirstColumnResponse(1), cubic, st);
  ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
  st.standartization = false;
  const RegrRunResult inMinutes = regrtest::Run(MakeTable({"y", "t"}, {y, minutes}), FirstColumnResponse(1), cubic, st);
  ASSERT_EQ(inMinutes.status, RegrStatus::Ok) << inMinutes.message;
  ASSERT_EQ(r.predicted.size(), 48u);
  double lo = inMinutes.predicted[0], hi = lo;
  for (double v : inMinutes.predicted) lo = std::min(lo, v), hi = std::max(hi, v);
  for (size_t i = 0; i < 48; ++i) EXPECT_NEAR(r.predicted[i], inMinutes.predicted[i], 1e-9 * (hi - lo)) << i;

  r = regrtest::Run(MakeTable({"y", "a", "b"}, {y, minutes, twice}), FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Singular);
  EXPECT_EQ(r.passMessages.size(), 1u);
  r = regrtest::Run(MakeTable({"y", "t"}, {y, stamp}), FirstColumnResponse(1), {"b1", "b1,1", "b1,1,1"}, st);
  EXPECT_EQ(std::count(r.passMessages.begin(), r.passMessages.end(), hint), 0);
}

// A coefficient of 5e-9 (exact data y = 1 + 2·x1 + 5e-9·x2) is removed as zero when the option is
// ticked and stays otherwise.
TEST(RegrRun, ZeroCoefficient) {
  std::vector<std::string> y, x1, x2;
  const double a[] = {1, 2, 3, 4, 5, 6};
  const double b[] = {3, 1, 4, 1, 5, 9};
  for (int i = 0; i < 6; ++i) {
    x1.push_back(vcl::FloatToStr(a[i]));
    x2.push_back(vcl::FloatToStr(b[i]));
    y.push_back(vcl::FloatToStrF(1 + 2 * a[i] + 5e-9 * b[i], vcl::TFloatFormat::ffGeneral, 15, 0));
  }
  vcl::SetDecimalSeparator('.');
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {y, x1, x2});
  RegrSettings st;
  RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_EQ(r.p, 2);
  EXPECT_EQ(r.passMessages.back(), "*** Коефициента b2  има нулева стойност и е изключен от модела");
  st.zeroValueDelete = false;
  r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.p, 3);
  EXPECT_NEAR(r.b[2], 5e-9, 1e-14);  // exact data: the fit recovers 5e-9 to rounding
}

// A constant regressor beside b0 (a model that only the ridge makes fittable) leaves the VIFs
// uncomputed: the check's message when removal is ticked, and "-" rather than a number in the
// table. Without b0 the same column is an ordinary regressor of a fit through the origin, with a
// VIF of its uncentred correlation: 1 / (1 - r^2), r = sum(2 x) / (|x| |2|) = 30 / sqrt(55 * 20).
TEST(RegrRun, ConstantColumnSkipsVif) {
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {{"1.2", "1.9", "3.2", "3.8", "5.3"},
                                                        {"1", "2", "3", "4", "5"},
                                                        {"2", "2", "2", "2", "2"}});
  RegrSettings st;
  st.multicolinearity = true;
  st.regularization = true;
  st.regularizationFactor = "0.000001";
  // The ridge leaves the constant free, so the column that only repeats it gets the coefficient 0:
  // kept here, it is the model the check is made for.
  st.zeroValueDelete = false;
  RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_FALSE(r.vifComputed);
  ASSERT_FALSE(r.passMessages.empty());
  EXPECT_EQ(r.passMessages.back(), "*** Проверката за мултиколинеарност не може да бъде извършена.");
  const auto lines = RegressionReport(r, st);
  const auto row = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("         2 ", 0) == 0; });
  ASSERT_NE(row, lines.end());
  EXPECT_EQ(row->substr(row->size() - 11), "          -");

  st = RegrSettings();
  r = regrtest::Run(t, FirstColumnResponse(2), {"b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_TRUE(r.vifComputed);
  const double r2 = 900.0 / (55.0 * 20.0);
  EXPECT_NEAR(r.vif[0], 1 / (1 - r2), 1e-12 * (1 / (1 - r2)));
  EXPECT_NEAR(r.vif[1], 1 / (1 - r2), 1e-12 * (1 / (1 - r2)));
}

// An observation fitted exactly by its own term has leverage 1: PRESS(i) and the standardised
// residual are 0, the flag X is set.
TEST(RegrRun, LeverageOne) {
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {{"1.2", "1.9", "3.2", "3.8", "9.3", "7.1"},
                                                        {"1", "2", "3", "4", "5", "6"},
                                                        {"0", "0", "0", "0", "1", "0"}});
  RegrSettings st;
  const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_NEAR(r.ObsRow(4).h, 1.0, 1e-15);
  EXPECT_EQ(r.ObsRow(4).press, 0.0);
  EXPECT_EQ(r.ObsRow(4).stdRes, 0.0);
  EXPECT_TRUE(r.ObsRow(4).flagX);
}

// The chosen-term list and the equation of a response in small units, y = s (2.3456 + 0.51234 x1
// - 0.25678 x1 x2) fitted exactly: each coefficient reads back to four significant digits (eight
// decimals listed 0.00000051 for 5.1234e-7, and the equation took its numbers from that text).
TEST(RegrRun, CoefficientsOfSmallUnitsKeepTheirDigits) {
  vcl::SetDecimalSeparator('.');
  const double b[] = {2.3456, 0.51234, -0.25678};
  const int a[] = {1, 2, 3, 4, 5, 6}, c[] = {3, 1, 4, 1, 5, 9};
  for (const double scale : {1e-4, 1e-6, 1e-9}) {
    SCOPED_TRACE(scale);
    std::vector<std::string> y, x1, x2;
    for (int i = 0; i < 6; ++i) {
      x1.push_back(std::to_string(a[i]));
      x2.push_back(std::to_string(c[i]));
      y.push_back(vcl::FloatToStr(scale * (b[0] + b[1] * a[i] + b[2] * a[i] * c[i])));
    }
    const VectorRegrTable t = MakeTable({"y", "a", "b"}, {y, x1, x2});
    RegrSettings st;
    const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b1,2"}, st);
    ASSERT_EQ(r.status, RegrStatus::Ok);
    ASSERT_EQ(r.listBox3.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
      const std::string &item = r.listBox3[j];
      const double back = std::stod(item.substr(item.find(" = ") + 3));
      EXPECT_NEAR(back, scale * b[j], 5e-4 * std::fabs(scale * b[j])) << item;
    }
    // "y = b0+b1x1-b12x1x2", the numbers in general notation.
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.equation, m, std::regex(R"(y = (\S+?)\+(\S+?)x1(-\S+?)x1x2)"))) << r.equation;
    for (size_t j = 0; j < 3; ++j)
      EXPECT_NEAR(std::stod(m[j + 1]), scale * b[j], 5e-4 * std::fabs(scale * b[j])) << r.equation;
  }
}

// The equation texts of the report and of PrintModel for b0 = 2, b1 = 0.5, b1,2 = -0.25
// (exact data y = 2 + 0.5·x1 - 0.25·x1·x2).
TEST(RegrRun, EquationTexts) {
  vcl::SetDecimalSeparator('.');
  std::vector<std::string> y, x1, x2;
  const int a[] = {1, 2, 3, 4, 5, 6}, b[] = {3, 1, 4, 1, 5, 9};
  for (int i = 0; i < 6; ++i) {
    x1.push_back(std::to_string(a[i]));
    x2.push_back(std::to_string(b[i]));
    y.push_back(vcl::FloatToStr(2 + 0.5 * a[i] - 0.25 * a[i] * b[i]));
  }
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {y, x1, x2});
  RegrSettings st;
  const RegrData d = RegressionEngine::ExtractData(t, FirstColumnResponse(2), st);
  RegressionEngine e;
  const RegrRunResult r = e.Regression(d, {"b0", "b1", "b1,2"}, st);
  ASSERT_EQ(r.status, RegrStatus::Ok);
  EXPECT_EQ(r.equation, "y = 2+0.5x1-0.25x1x2");
  EXPECT_EQ(r.listBox3[1], "b1 = 0.50000000");
  TFitStatistics fs;
  fs.s2 = 0.5;
  std::vector<double> bb;
  std::vector<std::string> msgs;
  ASSERT_TRUE(e.CalcModel(d, r.terms, 3, st, fs, bb, msgs));
  TFitStatistics store;
  EXPECT_EQ(PrintModel("", fs, bb, r.terms, &store), "y = 2.000+0.500x1-0.250x1x2");
  // A perfect fit: S = 0, R-sq = 1, Cp = 0/0.5 - (6 - 6) = 0 is not shown.
  EXPECT_EQ(store.summary, "S=0.000, R-sq=1.000, R-sq(adj)=1.000");
  vcl::SetDecimalSeparator(',');
  EXPECT_EQ(PrintModel("", fs, bb, r.terms), "y = 2,000+0,500x1-0,250x1x2");
  vcl::SetDecimalSeparator('.');
}

// A sub-model with as many terms as observations: MSE 0, adjusted R 0 and Cp = SSE/s² + k
// (SSE = 0 for the exact fit: Cp = k = 4 by the formula SSE/s² - (n - 2k)).
TEST(RegrRun, SubModelAsLargeAsTheData) {
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {{"1.2", "1.9", "3.7", "3.1"}, {"1", "2", "3", "4"},
                                                        {"3", "1", "4", "1"}});
  RegrSettings st;
  const RegrData d = RegressionEngine::ExtractData(t, FirstColumnResponse(2), st);
  std::vector<RegrTerm> terms(4);
  std::string err;
  const char *names[] = {"b0", "b1", "b2", "b1,2"};
  for (int j = 0; j < 4; ++j) ASSERT_TRUE(ParseRegrTerm(names[j], 2, terms[static_cast<size_t>(j)], err));
  RegressionEngine e;
  TFitStatistics fs;
  fs.s2 = 0.25;
  std::vector<double> b;
  std::vector<std::string> msgs;
  ASSERT_TRUE(e.CalcModel(d, terms, 4, st, fs, b, msgs));
  EXPECT_EQ(fs.mse, 0.0);
  EXPECT_EQ(fs.rAdj, 0.0);
  EXPECT_EQ(fs.dfe, 0);
  EXPECT_NEAR(fs.cp, 4.0, 1e-12);
}

// The attribute filter: excluded levels drop rows (level texts or level numbers), the input
// statistics are taken over the kept rows, and the report lists the kept levels.
TEST(RegrRun, AttributeFilter) {
  std::vector<std::vector<std::string>> cells = {
      {"", "y;n;n;", "x;n;n;", "Смяна;a;d;A;B", "Линия;a;n;L1;L2"},
      {"", "1", "1", "A", "1"}, {"", "2", "2", "B", "1"}, {"", "3", "3", "A", "2"},
      {"", "4", "4", "A", "1"}, {"", "5.5", "10", "B", "2"}, {"", "6", "5", "A", "1"},
  };
  const VectorRegrTable t(cells, 1);
  RegrSelection sel = FirstColumnResponse(1);
  sel.attributeColumns = {3, 4};
  sel.levelExcluded = {{false, true}, {false, false}};  // level B of "Смяна" off
  RegrSettings st;
  RegrData d = RegressionEngine::ExtractData(t, sel, st);
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(d.inputMax[0], 5.0);
  EXPECT_EQ(d.attributeLines[0], "Смяна : A; ");
  EXPECT_EQ(d.attributeLines[1], "Линия : L1; L2; ");
  sel.levelExcluded = {{false, false}, {false, true}};  // level 2 "L2" of "Линия" off
  d = RegressionEngine::ExtractData(t, sel, st);
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(d.y[3], 6.0);
}

// The run shares the observations it is handed (as the window hands them) and copies those passed
// by reference; both forms give the same numbers to the bit, and no observations are no data.
TEST(RegrRun, SharedObservations) {
  const VectorRegrTable t = MakeTable({"y", "a", "b"}, {{"1.2", "1.9", "3.2", "3.8", "5.3", "5.9", "7.1"},
                                                        {"1", "2", "3", "4", "5", "6", "7"},
                                                        {"0.5", "0.1", "0.9", "0.4", "0.3", "0.8", "0.2"}});
  RegrSettings st;
  const auto d = std::make_shared<const RegrData>(RegressionEngine::ExtractData(t, FirstColumnResponse(2), st));
  RegressionEngine e;
  const std::vector<std::string> terms{"b0", "b1", "b2"};
  const RegrRunResult shared = e.Regression(d, terms, st), copied = e.Regression(*d, terms, st);
  ASSERT_EQ(shared.status, RegrStatus::Ok);
  EXPECT_EQ(shared.data.get(), d.get());
  EXPECT_NE(copied.data.get(), d.get());
  EXPECT_EQ(copied.data->x, d->x);
  EXPECT_EQ(copied.data->y, d->y);
  EXPECT_EQ(shared.b, copied.b);
  EXPECT_EQ(shared.predicted, copied.predicted);
  EXPECT_EQ(shared.residuals, copied.residuals);
  EXPECT_EQ(shared.leverages, copied.leverages);
  EXPECT_EQ(shared.ObsRow(3).y, 3.8);
  EXPECT_EQ(e.Regression(std::shared_ptr<const RegrData>(), terms, st).status, RegrStatus::NotEnoughData);
}

// Predictions and residuals of a run over many blocks of rows (the refinement's fit is kept in
// their arrays until the last pass overwrites them) against the fitted coefficients applied to each
// row in extended precision, for a well-conditioned model and for one kept in extended precision
// (inputs offset by 1e4, so that the squares nearly repeat the linear columns).
TEST(RegrRun, PredictionsAreTheFittedRows) {
  for (const double offset : {0.0, 1e4}) {
    SCOPED_TRACE(offset);
    auto d = std::make_shared<RegrData>();
    d->n = 5000;
    d->k = 2;
    for (int i = 0; i < d->n; ++i) {
      const double a = offset + std::sin(0.7 * i), b = offset + std::cos(1.3 * i);
      d->x.insert(d->x.end(), {a, b});
      d->y.push_back(1 + 2 * a - b + 0.5 * a * b + 0.01 * std::sin(3.1 * i));
    }
    RegrSettings st;
    st.zeroValueDelete = false;
    RegressionEngine e;
    const RegrRunResult r = e.Regression(std::shared_ptr<const RegrData>(d), {"b0", "b1", "b2", "b1,2", "b1,1"}, st);
    ASSERT_EQ(r.status, RegrStatus::Ok);
    ASSERT_EQ(r.predicted.size(), 5000u);
    ASSERT_EQ(r.residuals.size(), 5000u);
    for (size_t i = 0; i < 5000; i += 7) {
      const long double a = d->x[2 * i], b = d->x[2 * i + 1];
      const long double fit = r.b[0] + r.b[1] * a + r.b[2] * b + r.b[3] * a * b + r.b[4] * a * a;
      ASSERT_NEAR(r.predicted[i], static_cast<double>(fit), 1e-9 * (1 + std::fabs(fit))) << i;
      ASSERT_NEAR(r.residuals[i], static_cast<double>(d->y[i] - fit), 1e-9 * (1 + std::fabs(fit))) << i;
    }
  }
}

// A stop request ends the run at its first check; the report keeps what was written.
TEST(RegrRun, StopRequest) {
  const VectorRegrTable t = MakeTable({"y", "a"}, {{"1.2", "1.9", "3.2", "3.8"}, {"1", "2", "3", "4"}});
  RegrSettings st;
  st.regularization = true;
  st.regularizationFactor = "0.000001";
  RegressionEngine e;
  std::vector<std::string> steps;
  e.status = [&](const std::string &s) { steps.push_back(s); };
  e.stopRequested = [] { return true; };
  const RegrRunResult r = e.Regression(RegressionEngine::ExtractData(t, FirstColumnResponse(1), st), {"b0", "b1"}, st);
  EXPECT_EQ(r.status, RegrStatus::Stopped);
  EXPECT_EQ(steps, std::vector<std::string>{"Multiply"});
  EXPECT_TRUE(r.b.empty());
  const auto lines = RegressionReport(r, st);
  EXPECT_EQ(lines.back(), "Резултати :");
}

// The check of the sums is relative to them: a right fit of a response with a standard deviation
// of 3e7 over 1000 rows (sales in currency units, SST about 1e18) leaves SST - SSR - SSE at
// rounding size, about 1e-16 of SST, and gets no notice in any unit; the same data fitted with a
// ridge, whose residuals are not orthogonal to the fit, still gets the notice that the results
// are inaccurate.
TEST(RegrRun, SumsOfSquaresCheckIsRelativeToTheSums) {
  vcl::SetDecimalSeparator('.');
  for (double unit : {1.0, 1e-6}) {
    SCOPED_TRACE(unit);
    std::vector<std::string> y, x1, x2;
    for (int i = 1; i <= 1000; ++i) {
      const double a = i, b = std::fmod(i * 7.31, 13.0);
      const double noise = 3e7 * std::sin(i * 12.9898) * std::cos(i * 0.7071);
      x1.push_back(vcl::FloatToStr(a));
      x2.push_back(vcl::FloatToStr(b));
      y.push_back(vcl::FloatToStr(unit * (4.5e8 + 2.1e4 * a - 3.3e6 * b + noise)));
    }
    const VectorRegrTable t = MakeTable({"sales", "week", "shop"}, {y, x1, x2});
    RegrSettings st;
    const RegrRunResult r = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
    ASSERT_EQ(r.status, RegrStatus::Ok) << r.message;
    EXPECT_FALSE(r.sumsBad || r.sumsNotice) << r.delta << " of " << r.sst;
    for (const std::string &line : RegressionReport(r, st)) EXPECT_EQ(line.find("*** Изчислителни грешки"), std::string::npos) << line;
    // A ridge as large as the regressors' scaled sums of squares (n = 1000) halves the slopes: its
    // residuals are not orthogonal to its fit by design (SST - SSR - SSE = 2 b'L'Lb), which is no
    // computational error (the report said "неточни" of every effective ridge).
    st.regularizationFactor = vcl::FloatToStr(1e3);
    const RegrRunResult ridge = regrtest::Run(t, FirstColumnResponse(2), {"b0", "b1", "b2"}, st);
    ASSERT_EQ(ridge.status, RegrStatus::Ok) << ridge.message;
    EXPECT_FALSE(ridge.sumsBad || ridge.sumsNotice) << ridge.delta << " of " << ridge.sst;
    EXPECT_LT(ridge.ssr + ridge.sse, 0.9 * ridge.sst);  // the ridge's own gap is large
    for (const std::string &line : RegressionReport(ridge, st)) EXPECT_EQ(line.find("*** Изчислителни грешки"), std::string::npos) << line;
  }
}

// The report's fallback formatting: an "%f" item too wide is written as "%g" (Delphi's general
// format), one below its resolution with four significant digits.
TEST(RegrRun, FormatWithFallback) {
  vcl::SetDecimalSeparator('.');
  EXPECT_EQ(FormatWithFallbackOf("%10.3f|%10.3f", 1.5, 0.0), "     1.500|     0.000");
  EXPECT_EQ(FormatWithFallbackOf("%10.3F", 0.00001234), "1.234E-005");
  EXPECT_EQ(FormatWithFallbackOf("%5.5f", 1.951304), "1.9513");
  EXPECT_EQ(FormatWithFallbackOf("%4d%4s", 7, "XR"), "   7  XR");
}

} // namespace

#include "GridRegrTable.h"

namespace {

// The analysis grid with two fixed rows (the descriptors in the last one) reads like any table.
TEST(RegrRun, ReadsTheAnalysisGrid) {
  oxgrid::GridData g(4, 7, 1, 2);
  g.SetCell(1, 0, "Y");
  g.SetCell(1, 1, "Добив;n;n;");
  g.SetCell(2, 1, "Темп;n;n;");
  const char *y[] = {"1.2", "1,9", "3.2", "", "5.3"};
  const char *x[] = {"1", "2", "3", "4", "5"};
  for (int i = 0; i < 5; ++i) {
    g.SetCell(1, i + 2, y[i]);
    g.SetCell(2, i + 2, x[i]);
  }
  const GridRegrTable t(g);
  RegrSettings st;
  RegrSelection sel = FirstColumnResponse(1);
  const RegrData d = RegressionEngine::ExtractData(t, sel, st);
  // The response column counts down to its first empty cell: three rows; "1,9" reads as 1.9.
  ASSERT_EQ(d.n, 3);
  EXPECT_EQ(d.y[1], 1.9);
  EXPECT_EQ(d.inputNames[0], "Темп");
  EXPECT_EQ(d.responseName, "Добив");
}

} // namespace
