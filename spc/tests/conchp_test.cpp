#include "Conchp.h"
#include "SysUtils.h"
#include "spc_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ConchpTest : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TConchpData Points(std::vector<double> sizes, std::vector<double> counts) {
  TConchpData d;
  d.RowCount = static_cast<int>(sizes.size());
  d.Sizes = std::move(sizes);
  d.Counts = std::move(counts);
  return d;
}

TConchpSettings Chart(const std::string &type) {
  TConchpSettings s;
  s.ChartType = type;
  return s;
}

// The orange-juice samples from..to as an analysis table: count column, size column.
TTextTable OrangeJuice(int from, int to) {
  std::vector<std::string> counts, sizes;
  for (const auto &row : spctest::ReadCsv("orangejuice.csv")) {
    if (row[0] == "sample") continue;
    const int s = std::stoi(row[0]);
    if (s < from || s > to) continue;
    counts.push_back(row[1]);
    sizes.push_back(row[2]);
  }
  return spctest::MakeTable({"Брак;n;n;", "Размер;n;n;"}, {counts, sizes});
}

// Montgomery's orange-juice p chart (data/README.md, four decimals, tolerance 5e-5): samples
// 1-30 p-bar 0.2313, UCL 0.4102, LCL 0.0524; samples 31-54 p-bar 0.1108, UCL 0.2440, LCL 0
// (negative, set to 0). The same with the constant size typed and with a size column.
TEST_F(ConchpTest, OrangeJuicePublishedLimits) {
  struct Case {
    int from, to;
    double lcl, cl, ucl;
  } cases[] = {{1, 30, 0.0524, 0.2313, 0.4102}, {31, 54, 0.0, 0.1108, 0.2440}};
  for (const auto &c : cases) {
    const TTextTable t = OrangeJuice(c.from, c.to);
    for (int sizeColumn : {-1, 1}) {
      TConchpColumns cols;
      cols.DataColumn = 0;
      cols.SubgroupColumn = sizeColumn;
      const TConchpData d = ConchpExtractData(t, cols, "50");
      ASSERT_EQ(d.ValueCount(), c.to - c.from + 1);
      EXPECT_FALSE(d.DefectCounts);
      const TConchpResult r = ConchpConchdiag(d, Chart("p"));
      ASSERT_FALSE(r.NotEnoughData);
      for (size_t i = 0; i < r.Point.size(); ++i) {
        EXPECT_NEAR(r.Lcl[i], c.lcl, 5e-5) << c.from;
        EXPECT_NEAR(r.Cl[i], c.cl, 5e-5) << c.from;
        EXPECT_NEAR(r.Ucl[i], c.ucl, 5e-5) << c.from;
      }
      // np: n times the p limits (same published limits scaled by 50)
      const TConchpResult np = ConchpConchdiag(d, Chart("np"));
      EXPECT_NEAR(np.Ucl[0], 50 * c.ucl, 50 * 5e-5);
      EXPECT_NEAR(np.Cl[0], 50 * c.cl, 50 * 5e-5);
    }
  }
  // samples 15 (0.44) and 23 (0.48) are above the UCL of samples 1-30
  TConchpColumns cols;
  cols.DataColumn = 0;
  const TConchpResult r = ConchpConchdiag(ConchpExtractData(OrangeJuice(1, 30), cols, "50"), Chart("p"));
  std::vector<size_t> above;
  for (size_t i = 0; i < r.Point.size(); ++i)
    if (r.Point[i] > r.Ucl[i]) above.push_back(i + 1);
  EXPECT_EQ(above, (std::vector<size_t>{15, 23}));
}

// Varying sizes 50, 50, 100 and counts 5, 10, 10: p-bar is the mean of the ratios 0.1333...,
// not D/N = 0.125; the limits step with the size; the u chart centres on D/N = 0.125 (exact
// arithmetic, 1e-12).
TEST_F(ConchpTest, VaryingSizesWorkedCase) {
  const TConchpData d = Points({50, 50, 100}, {5, 10, 10});
  const double pbar = (0.1 + 0.2 + 0.1) / 3;
  const TConchpResult p = ConchpConchdiag(d, Chart("p"));
  EXPECT_NEAR(p.Centre, pbar, 1e-12);
  EXPECT_NEAR(p.Ucl[2], pbar + 3 * std::sqrt(pbar * (1 - pbar) / 100), 1e-12);
  EXPECT_NEAR(p.Ucl[0], pbar + 3 * std::sqrt(pbar * (1 - pbar) / 50), 1e-12);
  EXPECT_EQ(p.Lcl[0], 0.0);  // negative, set to 0 for that point
  EXPECT_NEAR(p.Lcl[2], pbar - 3 * std::sqrt(pbar * (1 - pbar) / 100), 1e-12);
  EXPECT_GT(p.Lcl[2], 0.0);
  EXPECT_EQ(p.UclText, vcl::FloatToStr(p.Ucl[2]));  // the edits show the last point
  EXPECT_EQ(p.CentreText, vcl::FloatToStr(pbar));
  const TConchpResult u = ConchpConchdiag(d, Chart("u"));
  EXPECT_NEAR(u.Centre, 0.125, 1e-12);
  EXPECT_NEAR(u.Ucl[0], 0.125 + 3 * std::sqrt(0.125 / 50), 1e-12);
  const TConchpResult c = ConchpConchdiag(d, Chart("c"));
  EXPECT_NEAR(c.Ucl[1], 25.0 / 3 + 3 * std::sqrt(25.0 / 3), 1e-12);
}

TEST_F(ConchpTest, StandardAndTypedLimits) {
  const TConchpData d = Points({50, 50, 100}, {5, 10, 10});
  TConchpSettings typed = Chart("np");
  typed.AutoLimits = false;
  typed.Lcl = "1";
  typed.Cl = "2";
  typed.Ucl = "3";
  const TConchpResult t = ConchpConchdiag(d, typed);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t.Lcl[i], 1);
    EXPECT_EQ(t.Cl[i], 2);
    EXPECT_EQ(t.Ucl[i], 3);
  }
  EXPECT_EQ(t.Point[1], 10);
  TConchpSettings standard = Chart("p");
  standard.AutoLimits = false;
  standard.StandardLimits = true;
  standard.Standard = "0,1";
  const TConchpResult s = ConchpConchdiag(d, standard);
  EXPECT_NEAR(s.Ucl[2], 0.1 + 3 * std::sqrt(0.09 / 100), 1e-12);
  standard.Standard = "1.5";  // a proportion above 1
  EXPECT_TRUE(ConchpConchdiag(d, standard).NotEnoughData);
  standard.ChartType = "c";
  standard.Standard = "-2";
  EXPECT_TRUE(ConchpConchdiag(d, standard).NotEnoughData);
}

// Rows that cannot be charted: a size of 0, a size or count that is not a number; an empty count
// is 0 defects; a constant size that is not a number drops every row.
TEST_F(ConchpTest, ExtractionDropsRowsWithoutAProportion) {
  const TTextTable t = spctest::MakeTable(
      {"Брак;n;n;", "Размер;n;n;"}, {{"2", "3", "x", "4", "5"}, {"10", "0", "10", "abc", ""}});
  TConchpColumns cols;
  cols.DataColumn = 0;
  cols.SubgroupColumn = 1;
  const TConchpData d = ConchpExtractData(t, cols, "");
  EXPECT_EQ(d.Sizes, (std::vector<double>{10}));
  EXPECT_EQ(d.Counts, (std::vector<double>{2}));
  cols.SubgroupColumn = -1;
  EXPECT_EQ(ConchpExtractData(t, cols, "30").Counts, (std::vector<double>{2, 3, 4, 5}));
  const TConchpData none = ConchpExtractData(t, cols, "трийсет");
  EXPECT_EQ(none.ValueCount(), 0);
  EXPECT_TRUE(ConchpConchdiag(none, Chart("p")).NotEnoughData);
  // a mean ratio above 1: counts of defects
  const TTextTable many = spctest::MakeTable({"Дефекти;n;n;"}, {{"3", "4", "2"}});
  cols.DataColumn = 0;
  EXPECT_TRUE(ConchpExtractData(many, cols, "1").DefectCounts);
}

// Result lines: the defect total is the sum of the counts read (ten rows of 1 defect in 49
// units: 10, where re-multiplied ratios would add up to 9.999... and print 9).
TEST_F(ConchpTest, ResultLinesGolden) {
  TConchpSettings s = Chart("p");
  s.DataName = "Брак";
  s.SizeText = "49";
  const TConchpResult r = ConchpConchdiag(Points(std::vector<double>(10, 49), std::vector<double>(10, 1)), s);
  const std::vector<std::string> golden = {"Карта тип: p", "Брак;q = 10; N = 490; размер: 49",
                                           "Дефекти = 10(2%)"};
  EXPECT_EQ(r.ResultLines, golden);
  // Sizes from a column: the one size when they are all alike, "променлив" when they differ.
  s.SizeText = "променлив";
  EXPECT_EQ(ConchpConchdiag(Points(std::vector<double>(10, 49), std::vector<double>(10, 1)), s).ResultLines[1],
            "Брак;q = 10; N = 490; размер: 49");
  EXPECT_EQ(ConchpConchdiag(Points({49, 50, 49}, {1, 1, 1}), s).ResultLines[1], "Брак;q = 3; N = 148; размер: променлив");
  s.ChartType = "c";
  EXPECT_EQ(ConchpConchdiag(Points({5, 5}, {7, 8}), s).ResultLines.back(), "Дефекти = 15");
  EXPECT_EQ(ConchpConchdiag(Points({5, 5}, {7, 8}), s).Group2Caption, "Допустим брой");
}

} // namespace
