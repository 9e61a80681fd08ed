// Scatter diagrams and their statistics tasks without the window. The line, its standard errors
// and the bands against the certified values of NIST StRD Norris and R's lm/predict/confint
// (tests/data/make_scatter_oracle.R, R 4.2.2); the interval of r against R's cor.test for the
// Longley data (correlation_oracle.txt); the drawing's repeat counts, range and undefined fits.

#include "SysUtils.h"
#include "oxtest.h"
#include "strdfile.h"
#include "scatterdiagram.h"
#include "scattertasks.h"
#include "TextBoxes.h"
#include "textboxcheck.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

struct Columns {
  std::vector<double> a, b;
};

// Two columns of the data lines of a NIST StRD file.
Columns ReadStrd(const std::string &name, int first, int second) {
  Columns c;
  for (const std::vector<double> &row : ReadStrdRows(name)) {
    if (row.size() <= static_cast<size_t>(std::max(first, second))) continue;
    c.a.push_back(row[static_cast<size_t>(first)]);
    c.b.push_back(row[static_cast<size_t>(second)]);
  }
  return c;
}

std::multimap<std::string, std::vector<double>> Oracle() {
  std::ifstream in(oxtest::DataPath("scatter_oracle.txt"));
  std::multimap<std::string, std::vector<double>> m;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    m.emplace(key, v);
  }
  return m;
}

double RelErr(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

class Scatter : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
};

TScatterResult Draw(const std::vector<double> &x, const std::vector<double> &y, const TScatterSettings &s = {}) {
  QImage image(700, 500, QImage::Format_RGB32);
  QPainter p(&image);
  ox::chart::TCanvas c(p);
  return DrawScatterChart(c, 0, 0, 700, 500, x, y, s, TScatterLooks());
}

} // namespace

TEST_F(Scatter, NorrisLineAndBandsAgainstCertifiedValuesAndR) {
  const Columns d = ReadStrd("Norris.dat", 1, 0);  // x, y
  ASSERT_EQ(d.a.size(), 36u);
  const TScatterFit f = FitScatterLine(d.a, d.b, 0.05);
  // NIST certified: B0 -0.262323073774029, B1 1.00211681802045, residual SD 0.884796396144373.
  EXPECT_LT(RelErr(f.B0, -0.262323073774029), 1e-11);
  EXPECT_LT(RelErr(f.B1, 1.00211681802045), 1e-13);
  EXPECT_LT(RelErr(f.S, 0.884796396144373), 1e-12);
  const auto oracle = Oracle();
  EXPECT_LT(RelErr(f.TQuantile, oracle.find("qt")->second[0]), 1e-12);
  // Bands at the 16 points the chart draws them.
  int k = 0;
  for (auto [it, end] = oracle.equal_range("band"); it != end; ++it, ++k) {
    const std::vector<double> &b = it->second;
    EXPECT_NEAR(f.B0 + f.B1 * b[0], b[1], 1e-9 * std::max(1.0, std::fabs(b[1])));
    EXPECT_LT(RelErr(ScatterBandHalfWidth(f, b[0], 0), b[2]), 1e-10) << b[0];
    EXPECT_LT(RelErr(ScatterBandHalfWidth(f, b[0], 1), b[3]), 1e-10) << b[0];
  }
  EXPECT_EQ(k, 16);
}

TEST_F(Scatter, TasksAgainstR) {
  const Columns d = ReadStrd("Norris.dat", 1, 0);
  const auto oracle = Oracle();
  const std::vector<double> &ci = oracle.find("confint")->second;
  const std::vector<double> &t = oracle.find("t")->second;
  auto report = [&](int task, const std::string &value = "0") {
    return ScatterTaskReport(task, d.a, d.b, "x", "y", "0.05", value);
  };
  // Intervals of b1 and b0 (R's confint); the confidence level and the tail in three decimals.
  const std::vector<std::string> b1 = report(3);
  EXPECT_EQ(b1[0], "95.000%, Доверителен интервал за коефициента b1");
  EXPECT_EQ(b1[3], vcl::Format("%4.4f", ci[2]) + " <= beta1 <= " + vcl::Format("%4.4f", ci[3]));
  EXPECT_EQ(b1[6], "tt(0.025,34) = " + vcl::Format("%4.4f", oracle.find("qt")->second[0]));
  EXPECT_EQ(report(4)[3], vcl::Format("%4.4f", ci[0]) + " <= beta0 <= " + vcl::Format("%4.4f", ci[1]));
  // Tests of b1 = 1 and b0 = -0.5 (t from R's coefficients and standard errors).
  const std::vector<std::string> h1 = report(5, "1");
  EXPECT_EQ(h1[3], "H0:beta1 = 1 - се отхвърля");
  EXPECT_EQ(h1[4], "H1:beta1 <> 1 - се приема");
  EXPECT_EQ(h1[6], "t = " + vcl::Format("%4.4f", t[2]));
  const std::vector<std::string> h0 = report(6, "-0.5");
  EXPECT_EQ(h0[3], "H0:beta0 = -0.5 - се приема");
  EXPECT_EQ(h0[6], "t = " + vcl::Format("%4.4f", t[3]));
  EXPECT_EQ(h0[10], "Получените резултати са верни с 95.000% вероятност.");

  // The interval of r by Fisher's z and its test, for Longley's y and x3 (r = 0.50, P = 0.047).
  const Columns l = ReadStrd("Longley.dat", 0, 3);
  std::ifstream in(oxtest::DataPath("correlation_oracle.txt"));
  std::vector<double> ref;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    int i = 0, j = 0;
    s >> i >> j;
    if (i == 1 && j == 4)
      for (double v; s >> v;) ref.push_back(v);
  }
  ASSERT_EQ(ref.size(), 4u);
  const std::vector<std::string> r1 = ScatterTaskReport(1, l.b, l.a, "x3", "y", "0.05", "0");
  EXPECT_EQ(r1[2], "r = " + vcl::Format("%4.4f", ref[0]));
  // Each end to four significant digits (the lower one, 0.009046, below the four decimals).
  double lower = 0, upper = 0;
  ASSERT_EQ(std::sscanf(r1[3].c_str(), "%lf <= rho <= %lf", &lower, &upper), 2) << r1[3];
  EXPECT_NEAR(lower, ref[2], 5.01e-4 * std::fabs(ref[2])) << r1[3];
  EXPECT_NEAR(upper, ref[3], 5.01e-4 * std::fabs(ref[3])) << r1[3];
  EXPECT_EQ(r1[6], "Zt(0.025) = 1.9600");
  const std::vector<std::string> r2 = ScatterTaskReport(2, l.b, l.a, "x3", "y", "0.05", "0");
  EXPECT_EQ(r2[3], "H0:rho = 0 - се отхвърля");
  EXPECT_EQ(ScatterTaskReport(2, l.b, l.a, "x3", "y", "0.01", "0")[3], "H0:rho = 0 - се приема");
}

TEST_F(Scatter, TaskChecksAndUndefinedQuantities) {
  const std::vector<double> x = {1, 2, 3, 4, 5}, y = {2.1, 3.9, 6.2, 7.8, 10.1};
  EXPECT_EQ(ScatterTaskReport(-1, x, y, "X", "Y", "0.05", "0"), (std::vector<std::string>{"Не е избрана задача!"}));
  for (const char *alpha : {"0", "1.5", "a"})
    EXPECT_EQ(ScatterTaskReport(3, x, y, "X", "Y", alpha, "0"), (std::vector<std::string>{"Некоректна стойност за алфа!"}));
  EXPECT_EQ(ScatterTaskReport(0, x, y, "X", "Y", "a", "0")[0], "Основна информация за комплекта от данни X-Y");
  EXPECT_EQ(ScatterTaskReport(1, {1, 2}, {3, 4}, "X", "Y", "0.05", "0"), (std::vector<std::string>{"Недостатъчно данни!"}));
  // The value field is read for task 4 too, though it is hidden there.
  EXPECT_EQ(ScatterTaskReport(4, x, y, "X", "Y", "0.05", "abc"),
            (std::vector<std::string>{"Некоректна стойност в полето \"Стойност\""}));
  // With X centred the b0 interval is the mean of Y +- tt s / sqrt(n).
  const std::vector<double> xc = {-2, -1, 0, 1, 2};
  const TScatterFit f = FitScatterLine(xc, y, 0.05);
  const double half = f.TQuantile * f.S / std::sqrt(5.0);
  EXPECT_EQ(ScatterTaskReport(4, xc, y, "X", "Y", "0.05", "0")[3],
            vcl::Format("%4.4f", f.YMean - half) + " <= beta0 <= " + vcl::Format("%4.4f", f.YMean + half));
  // A negative slope: its own minus sign follows b0.
  EXPECT_EQ(ScatterTaskReport(0, x, {5, 4, 3, 2, 1}, "X", "Y", "0.05", "0")[12], "Регресионно уравнение: Y=6.000000-1.000000 * X");

  const std::string u = "неопределено";
  // All X equal: no r and no line.
  const std::vector<std::string> flat = ScatterTaskReport(0, {3, 3, 3, 3}, {1, 2, 3, 4}, "X", "Y", "0.05", "0");
  EXPECT_EQ(flat[10], "Коефициент на корелация r               = " + u);
  EXPECT_EQ(flat[12], "Регресионно уравнение: Y=" + u);
  EXPECT_EQ(ScatterTaskReport(3, {3, 3, 3, 3}, {1, 2, 3, 4}, "X", "Y", "0.05", "0")[3], u + " <= beta1 <= " + u);
  // |r| = 1: no interval of r and no t; a perfect fit gives no t of b1 either.
  const std::vector<double> line = {1, 3, 5, 7, 9};
  EXPECT_EQ(ScatterTaskReport(1, x, line, "X", "Y", "0.05", "0")[3], u + " <= rho <= " + u);
  const std::vector<std::string> t2 = ScatterTaskReport(2, x, line, "X", "Y", "0.05", "0");
  EXPECT_EQ(t2[3], "H0:rho = 0 - " + u);
  EXPECT_EQ(t2[6], "t = " + u);
  EXPECT_EQ(ScatterTaskReport(5, x, line, "X", "Y", "0.05", "2")[6], "t = " + u);
  EXPECT_EQ(ScatterTaskReport(3, x, line, "X", "Y", "0.05", "0")[3], "2.0000 <= beta1 <= 2.0000");
  // Three pairs: r and its test, but no interval (n - 3 = 0).
  const std::vector<std::string> three = ScatterTaskReport(1, {1, 2, 3}, {1, 3, 2}, "X", "Y", "0.05", "0");
  EXPECT_EQ(three[2], "r = 0.5000");
  EXPECT_EQ(three[3], u + " <= rho <= " + u);
}

TEST_F(Scatter, ChartRepeatsRangeAndUndefinedFits) {
  // Two pairs with the same X and Y: one marker with the count 2 beside it.
  const TScatterResult r = Draw({1, 2, 2, 3, 4}, {1, 5, 5, 2, 4});
  ASSERT_TRUE(r.Drawn);
  EXPECT_EQ(r.Markers, 4);
  ASSERT_EQ(r.RepeatLabels.size(), 1u);
  EXPECT_EQ(r.RepeatLabels[0].second, 2);
  EXPECT_EQ(r.Fit.N, 5);
  EXPECT_TRUE(r.LineDrawn);
  for (const QPoint &p : {r.TrendLine.p1(), r.TrendLine.p2()}) EXPECT_TRUE(r.Frame.contains(p));

  // Manual scales: only the pairs inside the typed range are fitted.
  TScatterSettings manual;
  manual.AutoScaleX = false;
  manual.XMin = 0;
  manual.XMax = 2.5;
  const TScatterResult part = Draw({1, 2, 2, 3, 4}, {1, 5, 5, 2, 4}, manual);
  EXPECT_EQ(part.Fit.N, 3);
  // Two pairs in range: the line through them, no band (no residual degrees of freedom).
  manual.XMax = 1.5;
  manual.ConfidenceBands = true;
  const TScatterResult two = Draw({1, 1.2, 3, 4}, {1, 2, 2, 4}, manual);
  EXPECT_EQ(two.Fit.N, 2);
  EXPECT_TRUE(IsMissing(two.Fit.S));
  EXPECT_TRUE(two.Bands.empty());
  EXPECT_TRUE(two.Message.empty());
  // One pair in range and none: the messages, no fit.
  manual.XMax = 1.1;
  EXPECT_EQ(Draw({1, 1.2, 3, 4}, {1, 2, 2, 4}, manual).Message, "Недосатътчно данни в зададения интервал");
  manual.XMin = 10;
  manual.XMax = 11;
  EXPECT_EQ(Draw({1, 1.2, 3, 4}, {1, 2, 2, 4}, manual).Message, "Няма данни в зададения интервал");

  // All X equal: the points are drawn, the line is undefined.
  const TScatterResult flat = Draw({2, 2, 2, 2}, {1, 3, 2, 5});
  EXPECT_TRUE(flat.Drawn);
  EXPECT_EQ(flat.Markers, 4);
  EXPECT_FALSE(flat.LineDrawn);
  EXPECT_EQ(flat.InfoLines[2], "Y=неопределено");
  EXPECT_LT(flat.XMin, flat.XMax);
  // Bands of a fit with spread are drawn inside the frame.
  TScatterSettings bands;
  bands.ConfidenceBands = bands.PredictionBands = true;
  const TScatterResult b = Draw({1, 2, 3, 4, 5, 6}, {1.2, 1.9, 3.3, 3.8, 5.4, 5.9}, bands);
  EXPECT_EQ(b.Bands.size(), 4u);
  for (const QPolygon &piece : b.Bands)
    for (const QPoint &p : piece) EXPECT_TRUE(b.Frame.contains(p));
  // Fewer than 3 pairs: "Недостатъчно данни".
  EXPECT_FALSE(Draw({1, 2}, {1, 2}).Drawn);
  // The texts: a value below 0.001, negative ones included, in the exponent form.
  EXPECT_EQ(ScatterNumber(-2.5, 4, 4), vcl::Format("%8.4e", -2.5));
  EXPECT_EQ(ScatterNumber(0.0005, 4, 4), vcl::Format("%8.4e", 0.0005));
  EXPECT_EQ(ScatterNumber(12.25, 6, 2), " 12.25");
}

// The captions, the X axis's numbers and the regression equations of the Norris data in small
// units, against R (make_scatter_scaled_oracle.R): every number reads back to four significant
// digits and the axis's numbers to a twentieth of their step ("%4.4f" wrote the means 0.0419,
// "%6.2f" the slope 1.00, "%4.2f" the axis 0.00, 0.02, .., and "%2.6f" the task's slope of
// 1.0021e-6 as 0.000001).
TEST_F(Scatter, SmallUnitsAgainstR) {
  const Columns d = ReadStrd("Norris.dat", 1, 0);
  std::map<std::string, std::map<std::string, std::vector<double>>> oracle;
  {
    std::ifstream in(oxtest::DataPath("scatter_scaled_oracle.txt"));
    std::string current;
    for (std::string line; std::getline(in, line);) {
      std::istringstream s(line);
      std::string key;
      s >> key;
      if (key == "case") {
        std::string sx, sy;
        s >> sx >> sy;
        current = sx + " " + sy;
        continue;
      }
      for (double v; s >> v;) oracle[current][key].push_back(v);
    }
  }
  ASSERT_EQ(oracle.size(), 4u);
  const auto near4 = [](double got, double want) { return std::fabs(got - want) <= 5e-4 * std::fabs(want); };
  // "Y=b0+b1X" and "Y=b0+b1 * X": the two coefficients.
  const std::regex equation(R"(Y=\s*(-?[0-9.]+(?:E[-+]?[0-9]+)?)\+?\s*(-?[0-9.]+(?:E[-+]?[0-9]+)?)(?: \* )?X)");
  for (auto &[scales, want] : oracle) {
    SCOPED_TRACE(scales);
    std::istringstream sc(scales);
    double sx = 0, sy = 0;
    sc >> sx >> sy;
    std::vector<double> x = d.a, y = d.b;
    for (double &v : x) v *= sx;
    for (double &v : y) v *= sy;
    ox::chart::TTextBoxLog log;
    const TScatterResult r = Draw(x, y);
    ASSERT_TRUE(r.LineDrawn);
    // "Xа=x̄; Ya=ȳ; r=r".
    const std::vector<double> &means = want["means"];
    std::istringstream caption(std::regex_replace(r.InfoLines[0], std::regex("(Xа=|; Ya=|; r=)"), " "));
    for (double m : means) {
      double got = 0;
      ASSERT_TRUE(caption >> got) << r.InfoLines[0];
      EXPECT_TRUE(near4(got, m)) << r.InfoLines[0] << " against " << m;
    }
    const std::vector<double> &line = want["line"];
    for (const std::string &text : {r.InfoLines[2], ScatterTaskReport(0, x, y, "X", "Y", "0.05", "0")[12]}) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(text, m, equation)) << text;
      EXPECT_TRUE(near4(std::stod(m[1]), line[0])) << text << " against " << line[0];
      EXPECT_TRUE(near4(std::stod(m[2]), line[1])) << text << " against " << line[1];
    }
    // The X axis's numbers, under the frame.
    const std::vector<double> &ticks = want["xticks"];
    std::vector<double> axis;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      bool number = false;
      const double v = b.Text.trimmed().toDouble(&number);
      if (number && b.Box.top() >= r.Frame.bottom()) axis.push_back(v);
    }
    ASSERT_EQ(axis.size(), ticks.size());
    const double step = ticks[1] - ticks[0];
    for (size_t k = 0; k < ticks.size(); ++k)
      EXPECT_NEAR(axis[k], ticks[k], std::min(step / 20, 5e-4 * std::fabs(ticks[k]))) << k;
  }
}

TEST(ScatterReportText, GoldenWithDecimalComma) {
  // The basic information of Norris's data and the b1 test with ',' as the decimal separator:
  // the whole texts (their numbers are checked against the certified values and R above).
  vcl::SetDecimalSeparator(',');
  const Columns d = ReadStrd("Norris.dat", 1, 0);
  std::vector<std::string> report = ScatterTaskReport(0, d.a, d.b, "Сертифицирана", "Измерена", "0,05", "0");
  for (const std::string &l : ScatterTaskReport(5, d.a, d.b, "Сертифицирана", "Измерена", "0,05", "1")) report.push_back(l);
  EXPECT_EQ(report, ReadFixtureLines("scatter_report_golden.txt"));
  vcl::SetDecimalSeparator('.');
}

// X that varies only in its last digits (1e9 + 0.001 k) under a slope of 2.5e4: the intercept
// is -2.5e13, and residuals taken from it lost every digit of the residual sd (2.5e-4). The line
// and the residual sd against exact rational arithmetic (data/make_scatter_offset_oracle.py).
TEST_F(Scatter, ScatterLineOfXVaryingInItsLastDigits) {
  const std::vector<double> x = {1000000000.001, 1000000000.002, 1000000000.004, 1000000000.005,
                                 1000000000.007, 1000000000.008, 1000000000.01,  1000000000.011};
  const std::vector<double> y = {32.0014682510376,   56.999156269836426, 106.99881253967285, 131.99948079071044,
                                 181.99943706054688, 207.00045531158446, 256.9996615814209,  282.0010798324585};
  const TScatterFit f = FitScatterLine(x, y, 0.05);
  EXPECT_NEAR(f.B1, 25000.001630619856, 1e-9 * 25000.001630619856);
  EXPECT_NEAR(f.S, 0.0002495012954531618, 1e-6 * 0.0002495012954531618);
  EXPECT_NEAR(f.B0, -25000001630612.855, 1e-15 * 25000001630612.855);
}

// The texts of a scatter chart at the window's size: inside the chart, clear of each other, none
// across the frame's line ("n=8" at the top right, the axis names), with and without the level
// names above the chart, with repeated pairs, with a long Y name and with Y numbers of eight
// characters ("0.02725", whose first digit the fixed left margin cut).
TEST_F(Scatter, TextsInsideAndApart) {
  struct Case {
    bool names;
    const char *yName;
    double yScale = 1, yOffset = 0;
  } const cases[] = {{false, "Y"}, {true, "Y"}, {false, "Диаметър на буталото"}, {false, "Y", 0.0001, 0.0265}};
  for (const Case &c : cases) {
    TScatterSettings s;
    s.XName = "X";
    s.YName = c.yName;
    s.ShowNames = c.names;
    s.TitleText = "A; B; ";
    s.ConfidenceBands = true;
    QImage image(900, 560, QImage::Format_RGB32);
    QPainter p(&image);
    ox::chart::TCanvas canvas(p);
    ox::chart::TTextBoxLog log;
    std::vector<double> ys = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8, 16.1, 16.1};
    for (double &v : ys) v = v * c.yScale + c.yOffset;
    const TScatterResult r = DrawScatterChart(canvas, 0, 0, 900, 560, {1, 2, 3, 4, 5, 6, 7, 8, 8}, ys, s, TScatterLooks());
    ASSERT_TRUE(r.Drawn);
    bool n = false, y = false;
    for (const ox::chart::TTextBox &b : log.Boxes()) {
      n |= b.Text == QStringLiteral("n=9");
      y |= b.Text == QString::fromUtf8(c.yName);
    }
    EXPECT_TRUE(n && y) << c.yName;
    const auto faults = oxtest::LabelFaults(log.Boxes(), image.rect(), {QRectF(r.Frame)});
    EXPECT_TRUE(faults.empty()) << c.names << " " << c.yName << "\n" << oxtest::JoinFaults(faults);
  }
}
