// The chi-square test and proportions without the window: the three shapes of the table, the
// checks of the settings, and the numbers of the report against R (tests/data/
// make_contingency_oracle.R, R 4.2.2: chisq.test and prop.test, both without continuity
// correction), with the report's text for one row and for several rows.

#include "SysUtils.h"
#include "contingencytable.h"
#include "oxmat.h"
#include "oxtest.h"
#include "strdfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::map<std::string, std::vector<double>> Oracle() {
  std::ifstream in(oxtest::DataPath("contingency_oracle.txt"));
  std::map<std::string, std::vector<double>> m;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    for (double v; s >> v;) m[key].push_back(v);
  }
  return m;
}

// A hidden analysis grid whose column c + 1 holds cells[c] (row 1 first) under descriptor[c].
oxgrid::GridData Grid(const std::vector<std::string> &descriptors, const std::vector<std::vector<std::string>> &cells) {
  size_t rows = 0;
  for (const auto &c : cells) rows = std::max(rows, c.size());
  oxgrid::GridData g(static_cast<int>(descriptors.size()) + 3, static_cast<int>(rows) + 3, 1, 1);
  for (size_t c = 0; c < descriptors.size(); ++c) {
    g.SetCell(static_cast<int>(c) + 1, 0, descriptors[c]);
    for (size_t r = 0; r < cells[c].size(); ++r) g.SetCell(static_cast<int>(c) + 1, static_cast<int>(r) + 1, cells[c][r]);
  }
  return g;
}

TContingencyTable OneRow(const std::vector<double> &counts) {
  TContingencyTable t;
  t.Observed = {counts};
  for (size_t j = 0; j < counts.size(); ++j) t.ColumnHeaders.push_back("k" + std::to_string(j + 1));
  return t;
}

class Contingency : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

} // namespace

TEST_F(Contingency, ShapesOfTheTable) {
  // A: levels a, b, a, c give one row 2, 1, 1; p0 1/3 and every sample size 4.
  TContingencyTable a = BuildContingencyTable(Grid({"Вид;p;d;a;b;c"}, {{"a", "b", "a", "c"}}), {1}, {});
  EXPECT_EQ(a.ColumnHeaders, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.Observed, (TDataMatrix{{2, 1, 1}}));
  const TContingencySettings d = DefaultContingencySettings(a);
  EXPECT_EQ(d.SampleSizes, (std::vector<double>{4, 4, 4}));
  EXPECT_DOUBLE_EQ(d.P0, 1.0 / 3);
  // B: a level of the second column first met late still has its column in earlier rows.
  TContingencyTable b = BuildContingencyTable(
      Grid({"Смяна;p;d;", "Дефект;p;d;"}, {{"I", "I", "II", "II", "I"}, {"x", "x", "x", "y", "y"}}), {1, 2}, {});
  EXPECT_EQ(b.RowLabels, (std::vector<std::string>{"I", "II"}));
  EXPECT_EQ(b.ColumnHeaders, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(b.Observed, (TDataMatrix{{2, 1}, {1, 1}}));
  // C: counts with row labels from the attribute column; the rows end at the first empty cell.
  TContingencyTable c = BuildContingencyTable(
      Grid({"Цех;p;d;", "Годни;n;d;", "Брак;n;d;"}, {{"A", "B", "C"}, {"40", "35,5", ""}, {"3", "7", "9"}}), {1}, {2, 3});
  EXPECT_TRUE(c.Error.empty());
  EXPECT_EQ(c.ColumnHeaders, (std::vector<std::string>{"Годни", "Брак"}));
  EXPECT_EQ(c.RowLabels, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(c.Observed, (TDataMatrix{{40, 3}, {35.5, 7}}));
  // C with a count that is not a number, or a negative one, is refused with a message naming the
  // cell and no table.
  struct {
    std::vector<std::vector<std::string>> cells;
    std::string error;
  } refused[] = {
      {{{"40", "35"}, {"3", "много"}}, "Клетката на ред 2 в колона Брак (\"много\") не е число. Бройките трябва да са числа."},
      {{{"-5", "1"}, {"1", "1"}},
       "Клетката на ред 1 в колона Годни (\"-5\") е отрицателно число. Бройките не може да са отрицателни."},
      {{{"4", "1"}, {"1", "-0,5"}},
       "Клетката на ред 2 в колона Брак (\"-0,5\") е отрицателно число. Бройките не може да са отрицателни."},
      // Nothing counted: refused at once, before any sample size is asked for.
      {{{"0", "0"}, {"0", "0"}}, "Всички бройки в таблицата са 0 - анализът не може да се направи."},
  };
  for (const auto &r : refused) {
    const TContingencyTable bad = BuildContingencyTable(Grid({"Годни;n;d;", "Брак;n;d;"}, r.cells), {}, {1, 2});
    EXPECT_EQ(bad.Error, r.error);
    EXPECT_TRUE(bad.Observed.empty());
  }
  // An empty first column counts nothing either.
  const TContingencyTable empty = BuildContingencyTable(Grid({"Годни;n;d;"}, {{}}), {}, {1});
  EXPECT_EQ(empty.Error, "Всички бройки в таблицата са 0 - анализът не може да се направи.");
  EXPECT_TRUE(empty.Observed.empty());
}

TEST_F(Contingency, SettingsChecks) {
  const TContingencyTable t = OneRow({3, 7});
  struct Case {
    std::vector<std::string> sizes;
    const char *alpha, *p0, *d0, *message;
  };
  const Case cases[] = {
      {{"10", "10"}, "0.05", "0.5", "0", ""},
      {{"10", "abc"}, "0.05", "0.5", "0", "Невалидна стойност за n2"},
      {{"10", "0"}, "0.05", "0.5", "0", "Невалидна стойност за n2: размерът на извадката трябва да е поне 1 и не по-малък от бройката"},
      {{"2", "10"}, "0.05", "0.5", "0", "Невалидна стойност за n1: размерът на извадката трябва да е поне 1 и не по-малък от бройката"},
      {{"10", "10"}, "1", "0.5", "0", "Некоректна стойност за алфа!"},
      {{"10", "10"}, "1.5", "0.5", "0", "Некоректна стойност за алфа!"},
      {{"10", "10"}, "0", "0.5", "0", "Некоректна стойност за алфа!"},
      {{"10", "10"}, "0.05", "1", "0", "Некоректна стойност за p0!"},
      {{"10", "10"}, "0.05", "0", "0", "Некоректна стойност за p0!"},
      {{"10", "10"}, "0.05", "0.5", "-1", "Некоректна стойност за d0!"},
  };
  for (const Case &c : cases) {
    TContingencySettings s = DefaultContingencySettings(t);
    s.Alpha = 0.1;
    EXPECT_EQ(ReadContingencySettings(t, c.sizes, c.alpha, c.p0, c.d0, s), c.message) << c.alpha << " " << c.p0;
  }
  // A refused alpha keeps the old alpha, p0 and d0; the sample sizes were read before it.
  TContingencySettings s = DefaultContingencySettings(t);
  s.Alpha = 0.1;
  ReadContingencySettings(t, {"12", "20"}, "1.5", "0.2", "0.1", s);
  EXPECT_EQ(s.SampleSizes, (std::vector<double>{12, 20}));
  EXPECT_DOUBLE_EQ(s.Alpha, 0.1);
  EXPECT_DOUBLE_EQ(s.P0, 0.5);
  EXPECT_DOUBLE_EQ(s.D0, 0);
  // Sample sizes are rounded, halves to even.
  ReadContingencySettings(t, {"12.5", "13.5"}, "0.05", "0.2", "0.1", s);
  EXPECT_EQ(s.SampleSizes, (std::vector<double>{12, 14}));
}

TEST_F(Contingency, ChiSquareAgainstR) {
  const auto oracle = Oracle();
  struct Case {
    const char *key;
    TContingencyTable table;
  };
  TContingencyTable twoByThree;
  twoByThree.Observed = {{12, 5, 9}, {7, 15, 4}};
  twoByThree.ColumnHeaders = {"a", "b", "c"};
  twoByThree.RowLabels = {"r1", "r2"};
  TContingencyTable twoByTwo;
  twoByTwo.Observed = {{20, 10}, {12, 18}};
  twoByTwo.ColumnHeaders = {"a", "b"};
  for (const Case &c : {Case{"independence", twoByThree}, Case{"independence2x2", twoByTwo},
                        Case{"equalshares", OneRow({18, 25, 11, 30})}}) {
    const TChiSquareResult r = ContingencyChiSquare(c.table, DefaultContingencySettings(c.table));
    const std::vector<double> &ref = oracle.at(c.key);
    EXPECT_NEAR(r.ChiSquare, ref[0], 1e-12 * ref[0]) << c.key;
    EXPECT_EQ(r.Df, static_cast<int>(ref[1])) << c.key;
    EXPECT_NEAR(r.P, ref[2], 1e-10) << c.key;
  }
  // Edited sample sizes: the one-row statistic compares each count with n p0 only; it is the
  // statistic of R's k-sample prop.test times (1 - p0), on k - 1 degrees of freedom where R has k.
  TContingencyTable t = OneRow({18, 25, 11, 30});
  TContingencySettings s = DefaultContingencySettings(t);
  ASSERT_EQ(ReadContingencySettings(t, {"60", "80", "50", "100"}, "0.05", "0.3", "0", s), "");
  const TChiSquareResult r = ContingencyChiSquare(t, s);
  EXPECT_NEAR(r.ChiSquare, oracle.at("allequalp0")[0] * (1 - 0.3), 1e-12);
  EXPECT_EQ(r.Df, 3);
  // A table with a row of zeros has no chi-square.
  TContingencyTable zero;
  zero.Observed = {{1, 2}, {0, 0}};
  zero.ColumnHeaders = {"a", "b"};
  EXPECT_TRUE(IsMissing(ContingencyChiSquare(zero, DefaultContingencySettings(zero)).ChiSquare));
}

TEST_F(Contingency, OneRowReport) {
  const auto oracle = Oracle();
  TContingencyTable t = OneRow({18, 25, 11, 30});
  TContingencySettings s = DefaultContingencySettings(t);
  ASSERT_EQ(ReadContingencySettings(t, {"60", "80", "50", "100"}, "0.05", "0.3", "0", s), "");
  const std::vector<std::string> rep = ContingencyReport(t, s);
  // Unequal sizes: no "Общо" column, a line of the sample sizes.
  EXPECT_EQ(rep[1], "----- ХИ-Квадрат ТЕСТОВЕ и анализ на пропорции -----");
  EXPECT_EQ(rep[5], vcl::Format("%20s%20s%20s%20s%20s", " ", "k1", "k2", "k3", "k4"));
  EXPECT_EQ(rep[6], vcl::Format("%20s%20d%20d%20d%20d", " ", 18, 25, 11, 30));
  EXPECT_EQ(rep[7], vcl::Format("%20s%20d%20d%20d%20d", "Размер на извадката", 60, 80, 50, 100));
  // The individual lines: p, the Wald limits and P = 2 (1 - Phi(|z0|)), as R's score test.
  const auto header = std::find(rep.begin(), rep.end(),
                                vcl::Format("%20s%10s%10s%10s%10s%10s%10s%10s", "Име", "Брой", "Общо", "p", "Долна", "Горна", "z0", "P"));
  ASSERT_NE(header, rep.end());
  const double n[] = {60, 80, 50, 100}, x[] = {18, 25, 11, 30};
  for (int j = 0; j < 4; ++j) {
    const std::vector<double> &ref = oracle.at("single" + std::to_string(j + 1));
    const double p = x[j] / n[j], z0 = (p - 0.3) / std::sqrt(0.3 * 0.7 / n[j]);
    const std::string expected = vcl::Format("%20s%10d%10d%10.4f%10.4f%10.4f%10.4f%10.4f", "k" + std::to_string(j + 1),
                                             static_cast<int>(x[j]), static_cast<int>(n[j]), p, ref[1], ref[2], z0, ref[0]) +
                                 " H0" + (std::fabs(z0) > 1.959963984540054 ? "-" : "+");
    EXPECT_EQ(header[1 + j], expected);
  }
  // The differences: the Wald interval of p1 - p2 as R's two-sample prop.test gives it (d0 = 0).
  const auto dheader = std::find_if(rep.begin(), rep.end(), [](const std::string &l) { return l.find("Име1") != std::string::npos; });
  ASSERT_NE(dheader, rep.end());
  int line = 1;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 4; ++j, ++line) {
      const std::vector<double> &ref = oracle.at("difference" + std::to_string(i + 1) + std::to_string(j + 1));
      const std::string &l = dheader[line];
      // Four significant digits ("0.06578", where "%10.4f" kept three).
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(StrToFloatAny(l.substr(100 + 10 * k, 10)), ref[k], 5.01e-4 * std::fabs(ref[k])) << l;
    }
  EXPECT_EQ(rep.back(), "H0- означава че хипотезата H0 се отхвърля и H1 се приема, при ниво на значимост 0.05");
}

// Proportions at ppm level (3 and 5 in a million) keep four significant digits beside their
// limits, where "%10.4f" read 0.0000 for all of them: p and the Wald limits p +- 1.96 sqrt(p (1 - p) / n).
TEST_F(Contingency, PpmProportionsKeepTheirDigits) {
  TContingencyTable t = OneRow({3, 5});
  TContingencySettings s = DefaultContingencySettings(t);
  ASSERT_EQ(ReadContingencySettings(t, {"1000000", "1000000"}, "0.05", "0.000004", "0", s), "");
  const std::vector<std::string> rep = ContingencyReport(t, s);
  const auto header = std::find(rep.begin(), rep.end(),
                                vcl::Format("%20s%10s%10s%10s%10s%10s%10s%10s", "Име", "Брой", "Общо", "p", "Долна", "Горна", "z0", "P"));
  ASSERT_NE(header, rep.end());
  const double z = 1.959963984540054, x[] = {3, 5};
  for (int j = 0; j < 2; ++j) {
    const double p = x[j] / 1e6, h = z * std::sqrt(p * (1 - p) / 1e6);
    const std::string &l = header[1 + j];
    std::istringstream in(l);
    std::vector<std::string> w;
    for (std::string f; in >> f;) w.push_back(f);
    ASSERT_EQ(w.size(), 9u) << l;  // name, count, total, p, limits, z0, P, verdict
    const double want[] = {p, p - h, p + h};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(StrToFloatAny(w[3 + k]), want[k], 5.01e-4 * std::fabs(want[k])) << l;
  }
}

TEST_F(Contingency, SeveralRowsReport) {
  TContingencyTable t;
  t.Observed = {{12, 5, 9}, {7, 15, 4}};
  t.ColumnHeaders = {"a", "b", "c"};
  t.RowLabels = {"r1", "r2"};
  const TContingencySettings s = DefaultContingencySettings(t);
  const std::vector<std::string> rep = ContingencyReport(t, s);
  const std::vector<std::string> expected = {
      "",
      "----- ХИ-Квадрат ТЕСТОВЕ -----",
      "",
      "",
      "Наблюдавани: ",
      vcl::Format("%20s%20s%20s%20s%20s", " ", "a", "b", "c", "Сума по редове"),
      vcl::Format("%20s%20d%20d%20d%20d", "r1", 12, 5, 9, 26),
      vcl::Format("%20s%20d%20d%20d%20d", "r2", 7, 15, 4, 26),
      vcl::Format("%20s%20d%20d%20d%20d", "Сума по колони", 19, 20, 13, 52),
      "",
      "Внимание! Поне една бройка е по-малка от 5, което може да въведе неточности в резултатите.",
      "",
      "Очаквани: ",
      vcl::Format("%20s%20s%20s%20s", " ", "a", "b", "c"),
      vcl::Format("%20s%20.5f%20.5f%20.5f", "r1", 9.5, 10.0, 6.5),
      vcl::Format("%20s%20.5f%20.5f%20.5f", "r2", 9.5, 10.0, 6.5),
      "",
      "Компонента на Хи-квадрат: ",
      vcl::Format("%20s%20s%20s%20s", " ", "a", "b", "c"),
      vcl::Format("%20s%20.5f%20.5f%20.5f", "r1", 2.5 * 2.5 / 9.5, 2.5, 2.5 * 2.5 / 6.5),
      vcl::Format("%20s%20.5f%20.5f%20.5f", "r2", 2.5 * 2.5 / 9.5, 2.5, 2.5 * 2.5 / 6.5),
      "",
      "--------------------------------------",
      "",
  };
  ASSERT_GE(rep.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rep[i], expected[i]) << i;
  EXPECT_EQ(rep[24].rfind("Хи-квадрат = ", 0), 0u) << rep[24];
  EXPECT_EQ(rep[25], "Степени на свобода = 2");
  EXPECT_EQ(rep.back(), "Извод: С ниво на значимост 0.05 се приема, че разглежданите извадки са зависими");
  // Neither intervals nor differences for a table of several rows.
  for (const std::string &l : rep) EXPECT_EQ(l.find("ИНДИВИДУАЛНИ"), std::string::npos);
}

TEST(ContingencyReportText, GoldenWithDecimalComma) {
  vcl::SetDecimalSeparator(',');
  TContingencyTable t;
  t.Observed = {{18, 25, 11, 30}};
  t.ColumnHeaders = {"Смяна 1", "Смяна 2", "Смяна 3", "Смяна 4"};
  TContingencySettings s = DefaultContingencySettings(t);
  ASSERT_EQ(ReadContingencySettings(t, {"60", "80", "50", "100"}, "0,05", "0,3", "0", s), "");
  EXPECT_EQ(ContingencyReport(t, s), ReadFixtureLines("contingency_report_golden.txt"));
}
