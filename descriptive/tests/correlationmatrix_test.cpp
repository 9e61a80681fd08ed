// The correlation matrix without the window: r, P and the Fisher-z limits of every pair of the
// Longley data (NIST StRD) against R's cor.test (tests/data/make_correlation_oracle.R, R 4.2.2),
// the undefined cases, the row rule and the report's text.

#include "SysUtils.h"
#include "correlationmatrix.h"
#include "oxtest.h"
#include "strdfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace correlationmatrix_test {

namespace {

// A hidden analysis grid: column c + 1 holds column c of the rows (texts as given), descriptor
// row 0 "name;n;d;".
oxgrid::GridData Grid(const std::vector<std::string> &names, const std::vector<std::vector<std::string>> &rows) {
  oxgrid::GridData g(static_cast<int>(names.size()) + 3, static_cast<int>(rows.size()) + 3, 1, 1);
  for (size_t c = 0; c < names.size(); ++c) g.SetCell(static_cast<int>(c) + 1, 0, names[c]);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) g.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, rows[r][c]);
  return g;
}

double RelErr(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

} // namespace

TEST(CorrelationMatrix, LongleyPairsAgainstR) {
  const auto data = ReadStrdRows("Longley.dat");
  ASSERT_EQ(data.size(), 16u);
  std::vector<std::vector<std::string>> rows;
  for (const auto &r : data) {
    rows.emplace_back();
    for (double v : r) rows.back().push_back(vcl::Format("%.17g", v));
  }
  vcl::SetDecimalSeparator('.');
  const oxgrid::GridData g = Grid({"y;n;d;", "x1;n;d;", "x2;n;d;", "x3;n;d;", "x4;n;d;", "x5;n;d;", "x6;n;d;"}, rows);
  TStrataRows none;
  none.Build(g, {}, 16, TUnmatchedRows::Keep);
  const TVectorBasicStat vars = ExtractCorrelationData(g, {1, 2, 3, 4, 5, 6, 7}, 16, none);
  ASSERT_EQ(vars.size(), 7u);
  EXPECT_EQ(vars[3].Name, "x3");
  std::ifstream in(oxtest::DataPath("correlation_oracle.txt"));
  int pairs = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    int i = 0, j = 0;
    double r = 0, p = 0, lo = 0, hi = 0;
    s >> i >> j >> r >> p >> lo >> hi;
    const TBasicStat &a = vars[static_cast<size_t>(i - 1)], &b = vars[static_cast<size_t>(j - 1)];
    const TCorrelationPair c = CorrelatePair(b.Data.data(), a.Data.data(), 16, b.Mean, a.Mean, 0.05);
    EXPECT_LT(RelErr(c.R, r), 1e-12) << i << "," << j;
    // Tails down to 1e-12: the Student tail keeps about 1e-19 absolute accuracy there.
    EXPECT_LT(RelErr(c.P, p), 1e-6) << i << "," << j;
    EXPECT_NEAR(c.Lower, lo, 1e-12) << i << "," << j;
    EXPECT_NEAR(c.Upper, hi, 1e-12) << i << "," << j;
    ++pairs;
  }
  EXPECT_EQ(pairs, 21);
}

TEST(CorrelationMatrix, UndefinedValues) {
  struct Case {
    const char *what;
    std::vector<double> x, y;
    bool r, p, limits;
  };
  const Case cases[] = {
      {"constant column", {1, 2, 3, 4, 5}, {7, 7, 7, 7, 7}, false, false, false},
      {"perfect correlation", {1, 2, 3, 4, 5}, {2.2, 4.4, 6.6, 8.8, 11}, true, false, false},
      {"perfect negative correlation", {1, 2, 3, 4, 5}, {-0.1, -0.2, -0.3, -0.4, -0.5}, true, false, false},
      {"three rows", {1, 2, 3}, {2, 1, 4}, true, true, false},
      {"four rows", {1, 2, 3, 4}, {2, 1, 4, 3}, true, true, true},
  };
  for (const Case &c : cases) {
    double mx = 0, my = 0;
    for (size_t k = 0; k < c.x.size(); ++k) mx += c.x[k] / c.x.size(), my += c.y[k] / c.y.size();
    const TCorrelationPair p = CorrelatePair(c.x.data(), c.y.data(), c.x.size(), mx, my, 0.05);
    EXPECT_EQ(!IsMissing(p.R), c.r) << c.what;
    EXPECT_EQ(!IsMissing(p.P), c.p) << c.what;
    EXPECT_EQ(!IsMissing(p.Lower), c.limits) << c.what;
    EXPECT_EQ(!IsMissing(p.Upper), c.limits) << c.what;
  }
}

TEST(CorrelationMatrix, LargeTableKeepsTheSameRowsInEveryColumn) {
  // A large table: the rows kept are those that pass
  // the filter and are numbers in every column, in row order, the same in every column.
  constexpr int kRows = 30000, kColumns = 5;
  oxgrid::GridData g(kColumns + 4, kRows + 3, 1, 1);
  for (int c = 1; c <= kColumns; ++c) g.SetCell(c, 0, "X" + std::to_string(c) + ";n;d;");
  g.SetCell(kColumns + 1, 0, "Смяна;p;d;on;off");
  std::vector<TDataVector> expected(kColumns);
  for (int r = 1; r <= kRows; ++r) {
    g.SetCell(kColumns + 1, r, r % 3 == 0 ? "off" : "on");
    for (int c = 1; c <= kColumns; ++c) g.SetCell(c, r, std::to_string((r * c) % 101));
    if (r % 50 == 0) g.SetCell(3, r, "");
    if (r % 77 == 0) g.SetCell(1, r, "x");
    if (r % 3 != 0 && r % 50 != 0 && r % 77 != 0)
      for (int c = 1; c <= kColumns; ++c) expected[static_cast<size_t>(c - 1)].push_back((r * c) % 101);
  }
  TStrataRows f;
  f.Build(g, {kColumns + 1}, kRows, TUnmatchedRows::Keep);
  f.SetKept(1, 1, 2, false);
  const TVectorBasicStat vars = ExtractCorrelationData(g, {1, 2, 3, 4, 5}, kRows, f);
  ASSERT_EQ(vars.size(), static_cast<size_t>(kColumns));
  for (int c = 0; c < kColumns; ++c) {
    EXPECT_EQ(vars[static_cast<size_t>(c)].Data, expected[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(vars[static_cast<size_t>(c)].N, static_cast<int>(expected[static_cast<size_t>(c)].size()));
  }
}

TEST(CorrelationMatrix, RowsFilterAndReport) {
  vcl::SetDecimalSeparator(',');
  // Row 3 has an empty cell in column B and row 5 a text in column A: both go from every column.
  // Row 6 belongs to level "off", which is switched off.
  const oxgrid::GridData g = Grid({"A;n;d;", "B;n;d;", "C;n;d;", "Смяна;p;d;on;off"},
                                  {{"1", "2", "7", "on"},
                                   {"2", "4,5", "7", "on"},
                                   {"3", "", "7", "on"},
                                   {"4", "7", "7", "on"},
                                   {"x", "9", "7", "on"},
                                   {"6", "1", "7", "off"},
                                   {"7", "13", "7", "on"}});
  TStrataRows f;
  f.Build(g, {4}, 7, TUnmatchedRows::Keep);
  f.SetKept(1, 1, 2, false);
  const TVectorBasicStat vars = ExtractCorrelationData(g, {1, 2, 3}, 7, f);
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(vars[0].Data, (TDataVector{1, 2, 4, 7}));
  EXPECT_EQ(vars[1].Data, (TDataVector{2, 4.5, 7, 13}));
  EXPECT_EQ(vars[2].N, 4);

  const std::vector<std::string> report = CorrelationReport(vars, 2.5);  // a bad alpha: 0.05
  ASSERT_GE(report.size(), 18u);
  EXPECT_EQ(report[0], "      Корелации");
  EXPECT_EQ(report[1], "---------------------");
  const std::string blank(20, ' ');
  EXPECT_EQ(report[3], vcl::Format("%45s%20s%20s", "A", "B", "C"));
  const TCorrelationPair ab = CorrelatePair(vars[1].Data.data(), vars[0].Data.data(), 4, vars[1].Mean, vars[0].Mean, 0.05);
  EXPECT_EQ(report[4], vcl::Format("%45s%20.5g%20s", "Коефициент на корелация Rxy", ab.R, "x"));
  EXPECT_EQ(report[5], vcl::Format("%45s%20.5g%20s", "Вероятност за незначимост на Rxy - P", ab.P, "x"));
  EXPECT_EQ(report[6], vcl::Format("%45s%20.5g%20s", "Долна дов. граница за Rxy (0,05)", ab.Lower, "x"));
  EXPECT_EQ(report[7], vcl::Format("%45s%20.5g%20s", "Горна дов. граница за Rxy (0,05)", ab.Upper, "x"));
  EXPECT_EQ(report[8], "");
  // Row 2 of the triangle: 20 blanks where column A stood, then column C.
  EXPECT_EQ(report[9], vcl::Format("%45s", "B") + blank + vcl::Format("%20s", "C"));
  EXPECT_EQ(report[10], vcl::Format("%45s", "Коефициент на корелация Rxy") + blank + vcl::Format("%20s", "x"));
  EXPECT_EQ(report[15], "");
  EXPECT_EQ(report[16], "  Базови статистики");

  const std::vector<std::string> one = CorrelationReport({vars[0]}, 0.05);
  EXPECT_EQ(one[3], " Необходими са повече от една променливи за изчисляване на корелация ... ");
  EXPECT_EQ(one[6], "---------------------");
}

TEST(CorrelationReportText, GoldenWithDecimalComma) {
  // Longley's y, x1 and x3 with ',' as the decimal separator: the whole report, the matrix and
  // the basic statistics of each column (the numbers are checked against R above).
  const auto data = ReadStrdRows("Longley.dat");
  std::vector<std::vector<std::string>> rows;
  vcl::SetDecimalSeparator(',');
  for (const auto &r : data) rows.push_back({vcl::FloatToStr(r[0]), vcl::FloatToStr(r[1]), vcl::FloatToStr(r[3])});
  const oxgrid::GridData g = Grid({"Заетост;n;d;", "Дефлатор;n;d;", "Безработни;n;d;"}, rows);
  TStrataRows none;
  none.Build(g, {}, 16, TUnmatchedRows::Keep);
  const std::vector<std::string> report = CorrelationReport(ExtractCorrelationData(g, {1, 2, 3}, 16, none), 0.1);
  EXPECT_EQ(report, ReadFixtureLines("correlation_report_golden.txt"));
}

}  // namespace correlationmatrix_test
