// The report text of small runs, line by line, with the decimal separator pinned to '.'. The golden
// files tests/data/report_<case>.txt hold the expected lines; the figures in them were checked
// against R's lm (summary, anova, hatvalues, rstandard) for the same data when they were made.
// OX_REGR_WRITE_GOLDEN=1 rewrites them (review the difference before keeping it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <algorithm>

#include "RegrReport.h"
#include "SysUtils.h"
#include "outil.h"
#include "oxtest.h"
#include "regr_fixture.h"

namespace report_test {

namespace {

struct ReportCase {
  const char *name;
  std::vector<std::string> x1, x2, y;
  std::vector<std::string> terms;
  RegrSettings settings;
};

RegrSettings WithSeq() {
  RegrSettings s;
  s.calcSeqSS = true;
  return s;
}

RegrSettings Normalised() {
  RegrSettings s;
  s.normalization = true;
  return s;
}

const std::vector<std::string> kX1{"1", "2", "3", "4", "5", "6", "7", "20"};
const std::vector<std::string> kX2{"2", "1", "4", "3", "6", "5", "8", "7"};
const std::vector<std::string> kY{"3.1", "3.9", "6.2", "6.8", "9.1", "14.5", "11.0", "25.0"};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, Golden) {
  vcl::SetDecimalSeparator('.');
  const ReportCase &rc = GetParam();
  const VectorRegrTable table = regrtest::MakeTable({"Добив", "Темп", "Налягане"}, {rc.y, rc.x1, rc.x2});
  const RegrRunResult r = regrtest::Run(table, regrtest::FirstColumnResponse(2), rc.terms, rc.settings);
  const std::vector<std::string> lines = RegressionReport(r, rc.settings);
  const std::string file = oxtest::DataPath(std::string("report_") + rc.name + ".txt");
  if (std::getenv("OX_REGR_WRITE_GOLDEN")) {
    std::ofstream out(file);
    for (const auto &l : lines) out << l << "\n";
  }
  std::ifstream in(file);
  std::vector<std::string> want;
  for (std::string l; std::getline(in, l);) want.push_back(l);
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    ::testing::Values(
        // p < n with the leverage flag X (observation 8) and the sequential sums.
        ReportCase{"p_lt_n", kX1, kX2, kY, {"b0", "b1", "b2"}, WithSeq()},
        // p = n: the equation, then no statistics.
        ReportCase{"p_eq_n", {"1", "2", "3", "4"}, {"1", "4", "9", "15"}, {"2", "3", "5", "4"},
                   {"b0", "b1", "b2", "b1,2"}, RegrSettings()},
        // p > n: both warnings and no coefficients.
        ReportCase{"p_gt_n", {"1", "2", "3"}, {"1", "4", "9"}, {"2", "3", "5"}, {"b0", "b1", "b2", "b1,2"},
                   RegrSettings()},
        // A VIF above 100 (x2 almost 2·x1) in exponent form, under the [-1, 1] coding.
        ReportCase{"vif", kX1, {"2.01", "4", "6.02", "7.99", "10", "12.01", "14", "40.02"}, kY,
                   {"b0", "b1", "b2"}, Normalised()},
        // Flags "R" (observation 6) and "XR" (observation 8).
        ReportCase{"flags", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "30"},
                   {"3", "1", "4", "1", "5", "9", "2", "6", "5", "3", "5", "8"},
                   {"2.0", "4.1", "5.9", "8.2", "9.9", "22.0", "14.1", "15.8", "18.2", "19.9", "22.1", "44.0"},
                   {"b0", "b1", "b2"}, RegrSettings()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

// Reads a figure of a report back: its text as a number, or MissingValue.
double Back(const std::string &text) { return static_cast<double>(StrToFloatAny(text)); }

// True when text gives the reference value to four significant digits (half a unit of the
// fourth, with a millionth of a unit for the rounding of the reference itself).
bool FourDigits(const std::string &text, double reference) {
  const double back = Back(text);
  if (IsMissing(back)) return false;
  if (reference == 0) return back == 0;
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(reference))) - 3);
  return std::fabs(back - reference) <= 0.500001 * unit;
}

std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The data of the golden case p_lt_n with y scaled by 1e6, shifted by 1e6, and divided by 100
// then shifted by 1e6: every figure of the coefficient table (b, SE, t, p, VIF) and of the table
// of predicted values (y, its prediction, the residual, the PRESS residual, the SE of the
// prediction, the standardised residual) gives R's lm figure to four significant digits, and y
// reads other than its prediction. Reference: data/r_report_scaled.txt (R commands beside it).
TEST(RegressionReport, LargeFiguresReadBackAsRsToFourDigits) {
  struct Case {
    std::string name;
    std::vector<std::string> y;
    std::vector<std::vector<double>> coef, obs;
  };
  std::vector<Case> cases;
  {
    std::ifstream in(oxtest::DataPath("r_report_scaled.txt"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string key = w.front();
      w.erase(w.begin());
      if (key == "case") {
        cases.push_back({w.at(0), {}, {}, {}});
      } else if (key == "y") {
        cases.back().y = w;
      } else {
        std::vector<double> row;
        for (const std::string &t : w) row.push_back(t == "NA" ? MissingValue : std::stod(t));
        (key == "coef" ? cases.back().coef : cases.back().obs).push_back(row);
      }
    }
  }
  ASSERT_EQ(cases.size(), 3u);
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name + " separator " + sep);
      RegrSettings settings;
      settings.calcPress = true;
      const VectorRegrTable table = regrtest::MakeTable({"Добив", "Темп", "Налягане"}, {c.y, kX1, kX2});
      const RegrRunResult r = regrtest::Run(table, regrtest::FirstColumnResponse(2), {"b0", "b1", "b2"}, settings);
      const std::vector<std::string> lines = RegressionReport(r, settings);
      size_t at = 0;
      while (at < lines.size() && lines[at].find("Регресор") == std::string::npos) ++at;
      ASSERT_LT(at + 3, lines.size());
      for (size_t j = 0; j < 3; ++j) {
        const std::vector<std::string> w = Words(lines[at + 1 + j]);
        SCOPED_TRACE(lines[at + 1 + j]);
        ASSERT_EQ(w.size(), j == 0 ? 6u : 7u);  // label, b, SE, t, p, mark, VIF
        for (size_t f = 0; f < 4; ++f) EXPECT_TRUE(FourDigits(w[1 + f], c.coef[j][f])) << w[1 + f] << " R " << c.coef[j][f];
        if (j > 0) {
          EXPECT_TRUE(FourDigits(w[6], c.coef[j][4])) << w[6];
        }
      }
      while (at < lines.size() && lines[at].find("PRESS(i)") == std::string::npos) ++at;
      ASSERT_LT(at + c.obs.size(), lines.size());
      for (size_t i = 0; i < c.obs.size(); ++i) {
        std::vector<std::string> w = Words(lines[at + 1 + i]);
        SCOPED_TRACE(lines[at + 1 + i]);
        if (w.size() == 8) w.erase(w.begin() + 1);  // the flags
        ASSERT_EQ(w.size(), 7u);
        for (size_t f = 0; f < 6; ++f) EXPECT_TRUE(FourDigits(w[1 + f], c.obs[i][f])) << w[1 + f] << " R " << c.obs[i][f];
        EXPECT_NE(Back(w[1]), Back(w[2])) << "y and its prediction read alike";
      }
    }
  }
  vcl::SetDecimalSeparator('.');
}

// y beside its prediction shows the digits of their difference, under both separators, whatever
// the field alone would keep; equal figures and figures apart by more keep their fields' texts.
TEST(RegressionReport, YAndItsPredictionAreToldApart) {
  struct Case {
    double y, yp;
    const char *yText, *ypText;  // with '.'
  };
  const Case cases[] = {
      {1000000.059, 1000000.043, "1000000.059", "1000000.043"},  // R: 1000000.059 against 1000000.043
      {1000.00001, 1000.00003, "1000.000010", "1000.000030"},  // "%9.4f" gave 1000.0000 twice
      {-2.5e-7, -2.4e-7, "-2.5E-007", "-2.4E-007"},
      {12.5, 12.5, "  12.5000", "   12.5000"},
      {1000000.5, 1000002.25, "1000000.5", "1000002.25"},
      {123.45671, 123.45674, "123.456710", "123.456740"},
      {123.4567, 123.9568, " 123.4567", "  123.9568"},
  };
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    for (const Case &c : cases) {
      RegrObsRow o;
      o.y = c.y;
      o.yp = c.yp;
      const std::vector<std::string> w = Words(ObservationRowText(1, o));
      auto dot = [sep](std::string t) {
        std::replace(t.begin(), t.end(), '.', sep);
        return t;
      };
      ASSERT_GE(w.size(), 3u);
      EXPECT_EQ(w[1], dot(vcl::Trim(c.yText))) << c.y;
      EXPECT_EQ(w[2], dot(vcl::Trim(c.ypText))) << c.yp;
    }
  }
  vcl::SetDecimalSeparator('.');
}

// The rows of the table of predicted values are written field by field for speed; they must read
// as the general formatter writes them, for ordinary values and for those it writes in "g" (too wide
// for the column, or reading as 0), under both decimal separators; y keeps a blank from the flags
// when it fills its column.
TEST(ReportObservationRows, SameTextAsTheGeneralFormatter) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> expo(-9, 9);
  // With values on a midpoint of the field's decimals (0.15625 = 5/32) or of four significant
  // digits (0.00015625), which the formatter rounds away from zero.
  const double specials[] = {0.0,     -0.0,    1e-5,       -4e-5,      0.00005,  0.000049999, 12345.6789, 99999.99995,
                             1e6,     -1e6,    123456.78,  -99999.9999, 2.5e-5,  1.00005,     -0.49995,   4.99995e3,
                             0.15625, -2.71875, 0.00015625, 0.0123125, 0.099995, 0.000099996, MissingValue, 1e300};
  for (char sep : {'.', ','}) {
    vcl::SetDecimalSeparator(sep);
    auto check = [](int number, const RegrObsRow &o) {
      const std::string flags = std::string(o.flagX ? "X" : "") + (o.flagR ? "R" : "");
      std::string want = FormatWithFallbackOf("%4d%4s", number, vcl::Format("%3s", flags));
      AppendColumn(want, FormatWithFallbackOf("%9.4f", o.y));
      want += FormatWithFallbackOf(" %10.4f %10.4f %10.4f %10.4f %10.4f", o.yp, o.e, o.press, o.sePred, o.stdRes);
      EXPECT_EQ(ObservationRowText(number, o), want);
    };
    const std::string y = sep == '.' ? "1234.5678" : "1234,5678";
    RegrObsRow flagged;
    flagged.y = 1234.5678;
    flagged.flagR = true;
    EXPECT_EQ(ObservationRowText(7, flagged).substr(0, 18), "   7   R " + y);
    for (double v : specials) check(7, RegrObsRow{v, -v, v / 3, v * 7, std::fabs(v), v / 11, true, false});
    for (int i = 1; i <= 20000; ++i) {
      RegrObsRow o;
      for (double *f : {&o.y, &o.yp, &o.e, &o.press, &o.sePred, &o.stdRes}) *f = mant(gen) * std::pow(10.0, expo(gen));
      // y and its prediction apart by a tenth of the larger: the fields' own texts tell them apart
      // (closer ones take common decimals: YAndItsPredictionAreToldApart).
      if (std::fabs(o.y - o.yp) < 0.1 * std::max(std::fabs(o.y), std::fabs(o.yp))) o.yp = -o.y;
      o.flagX = i % 7 == 0;
      o.flagR = i % 5 == 0;
      check(i * 13, o);
    }
  }
  vcl::SetDecimalSeparator('.');
}

}  // namespace report_test
