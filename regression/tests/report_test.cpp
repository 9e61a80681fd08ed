// The report text of small runs, line by line, with the decimal separator pinned to '.'. The golden
// files tests/data/report_<case>.txt hold the expected lines; the figures in them were checked
// against R's lm (summary, anova, hatvalues, rstandard) for the same data when they were made.
// OX_REGR_WRITE_GOLDEN=1 rewrites them (review the difference before keeping it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "SysUtils.h"
#include "oxtest.h"
#include "regr_fixture.h"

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
