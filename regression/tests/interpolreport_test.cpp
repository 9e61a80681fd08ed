// The reports of the interpolation and ANOVA panels against R (data/make_interpol_oracle.R):
// the X-Y tasks against lm, cor.test and confint; the ANOVA table against anova(lm()) with the
// chosen interactions, Bartlett's and the mean-centred Levene test, and the Bonferroni intervals
// of the standard deviations computed by hand in the script.
#include "anovareport.h"
#include "curvebytype.h"
#include "SysUtils.h"
#include "oxtest.h"
#include "scatterpanel.h"
#include "xyreport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace interpolreport_test {

struct OracleCase {
  std::string kind, name;
  std::map<std::string, std::vector<std::vector<std::string>>> lines;  // key -> its lines' fields
  std::vector<double> Numbers(const std::string &key, size_t from = 0, size_t which = 0) const {
    std::vector<double> v;
    const auto &f = lines.at(key).at(which);
    for (size_t i = from; i < f.size(); ++i) v.push_back(std::stod(f[i]));
    return v;
  }
};

std::vector<OracleCase> ReadOracle(const char *file = "interpol_oracle.txt") {
  std::ifstream in(oxtest::DataPath(file));
  std::vector<OracleCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    std::vector<std::string> fields;
    for (std::string f; s >> f;) fields.push_back(f);
    if (key == "xycase" || key == "anovacase") {
      cases.push_back({key, fields.empty() ? "" : fields[0], {}});
    } else if (key != "end" && !cases.empty()) {
      cases.back().lines[key].push_back(fields);
    }
  }
  return cases;
}

// The numbers of a report line (a '.' separator), in order.
std::vector<double> NumbersOf(const QString &line) {
  static const QRegularExpression number(QStringLiteral("-?\\d+\\.\\d+([eE][-+]\\d+)?|-?\\d+"));
  std::vector<double> v;
  for (auto it = number.globalMatch(line); it.hasNext();) v.push_back(it.next().captured().toDouble());
  return v;
}

// The first line that starts (after blanks) with head.
QString LineStarting(const QStringList &report, const QString &head) {
  for (const QString &l : report)
    if (l.trimmed().startsWith(head)) return l;
  return {};
}

TDrawPanelData XYPanel(const OracleCase &c, const char *curveType) {
  TDrawPanelData p;
  p.Kind = QStringLiteral("opInterpol1");
  p.DataCount = 1;
  p.SubgroupCount = 1;
  p.Names = {QStringLiteral("X"), QStringLiteral("Y")};
  p.Values = {c.Numbers("x"), c.Numbers("y")};
  p.RowCount = static_cast<int>(p.Values[0].size());
  p.Series.push_back(NewSeriesProps(1, TPanelKind::Interpol));
  p.Series[0].CurveTypeName = QString::fromUtf8(curveType);
  return p;
}

class InterpolReport : public ::testing::Test {
protected:
  void SetUp() override { vcl::SetDecimalSeparator('.'); }
  std::vector<OracleCase> cases = ReadOracle();
};

// The ANOVA panel of an oracle case: its factors' level texts and one response column Y.
TDrawPanelData AnovaPanel(const OracleCase &c) {
  const std::vector<std::string> &factors = c.lines.at("factors").at(0);
  const size_t K = factors.size();
  TDrawPanelData p;
  p.Kind = QStringLiteral("opANOVA1");
  p.SubgroupCount = static_cast<int>(K);
  p.DataCount = 1;
  for (const std::string &f : factors) p.Names.push_back(QString::fromStdString(f));
  p.Names.push_back(QStringLiteral("Y"));
  p.Values.assign(1, {});
  for (const auto &row : c.lines.at("row")) {
    p.Texts.emplace_back(row.begin(), row.begin() + static_cast<long>(K));
    p.Values[0].push_back(std::stod(row[K]));
  }
  p.RowCount = static_cast<int>(p.Values[0].size());
  return p;
}

TEST_F(InterpolReport, StraightLineTasksMatchR) {
  const char *linear = CurveTypeNames()[ctLinear - 1];
  int seen = 0;
  for (const OracleCase &c : cases) {
    if (c.kind != "xycase") continue;
    ++seen;
    const double alpha = std::stod(c.name);
    SCOPED_TRACE(c.name);
    TDrawPanelData p = XYPanel(c, linear);
    const auto r = c.Numbers("r"), rci = c.Numbers("rci"), rt = c.Numbers("rt"), b1 = c.Numbers("b1"),
               b0 = c.Numbers("b0"), tb1 = c.Numbers("tb1"), tb0 = c.Numbers("tb0"), q = c.Numbers("q");
    const auto task = [&](int t, double value) {
      QStringList report;
      WriteXYDataReport(p, t, report, alpha, value);
      return report;
    };
    const double tol = 6e-5;  // "%4.4f"
    QStringList basic = task(0, 0);
    EXPECT_NEAR(NumbersOf(LineStarting(basic, QStringLiteral("Qx = ")))[0], q[0], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(basic, QStringLiteral("Qxy = ")))[0], q[2], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(basic, QStringLiteral("Коефициент на корелация r =")))[0], r[0], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(basic, QStringLiteral("Квадрат на коефициента на корелация r^2")))[1], r[1], tol);
    const std::vector<double> rho = NumbersOf(LineStarting(task(1, 0), QStringLiteral("0.")));
    ASSERT_EQ(rho.size(), 2u);
    EXPECT_NEAR(rho[0], rci[0], tol);
    EXPECT_NEAR(rho[1], rci[1], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(task(2, 0), QStringLiteral("t = ")))[0], rt[0], tol);
    const std::vector<double> beta1 = NumbersOf(task(3, 0).filter(QStringLiteral("<= beta1 <=")).value(0));
    EXPECT_NEAR(beta1.at(0), b1[1], tol);
    EXPECT_NEAR(beta1.at(2), b1[2], tol);
    const std::vector<double> beta0 = NumbersOf(task(4, 0).filter(QStringLiteral("<= beta0 <=")).value(0));
    EXPECT_NEAR(beta0.at(0), b0[1], tol);
    EXPECT_NEAR(beta0.at(2), b0[2], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(task(5, tb1[0]), QStringLiteral("t = ")))[0], tb1[1], tol);
    EXPECT_NEAR(NumbersOf(LineStarting(task(6, tb0[0]), QStringLiteral("t = ")))[0], tb0[1], tol);
    // The default quartic is no straight line, even when its fit leaves high terms near zero.
    TDrawPanelData quartic = XYPanel(c, CurveTypeNames()[ctPolynomial - 1]);
    QStringList report;
    WriteXYDataReport(quartic, 3, report, alpha, 0);
    EXPECT_TRUE(report.value(0).startsWith(QStringLiteral(" Неприложимо за нелинейни модели "))) << report.value(0).toStdString();
    // A polynomial of degree 1 is one.
    quartic.Series[0].PolynomialDegree = 1;
    report.clear();
    WriteXYDataReport(quartic, 3, report, alpha, 0);
    const std::vector<double> poly = NumbersOf(report.filter(QStringLiteral("<= beta1 <=")).value(0));
    EXPECT_NEAR(poly.at(0), b1[1], tol);
  }
  EXPECT_GT(seen, 0);
}

// A polynomial of degree 1 over x far from 0 against its spread (x = 1.7e9 + 10 i s) is written
// about a centre; its straight-line tasks still read the line's intercept at x = 0 and count two
// coefficients, so every task reports what the linear curve does (its equation line aside).
TEST_F(InterpolReport, StraightLineTasksOfALineWrittenAboutACentre) {
  OracleCase c;
  c.lines["x"].emplace_back();
  c.lines["y"].emplace_back();
  for (int i = 0; i < 48; ++i) {
    c.lines["x"][0].push_back(std::to_string(1700000000 + 10 * i));
    c.lines["y"][0].push_back(vcl::FloatToStrF(5 + 0.02 * i + 0.3 * std::sin(7.0 * i), vcl::TFloatFormat::ffGeneral, 15, 0));
  }
  TDrawPanelData linear = XYPanel(c, CurveTypeNames()[ctLinear - 1]);
  TDrawPanelData line = XYPanel(c, CurveTypeNames()[ctPolynomial - 1]);
  line.Series[0].PolynomialDegree = 1;
  TSeriesFit fit;
  FitPanelSeries(line, 1, fit);
  ASSERT_EQ(fit.Coeffs.size(), 3u);
  EXPECT_NE(fit.Coeffs[2], 0.0);  // the centre
  for (int task = 0; task <= 6; ++task) {
    SCOPED_TRACE(task);
    QStringList a, b;
    WriteXYDataReport(linear, task, a, 0.05, 0.02);
    WriteXYDataReport(line, task, b, 0.05, 0.02);
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
      if (!a[i].startsWith(QStringLiteral("Регресионно уравнение"))) {
        EXPECT_EQ(a[i].toStdString(), b[i].toStdString());
      }
    }
  }
}

TEST_F(InterpolReport, AnovaTableVarianceTestsAndBonferroniIntervalsMatchR) {
  int seen = 0;
  for (const OracleCase &c : cases) {
    if (c.kind != "anovacase") continue;
    ++seen;
    SCOPED_TRACE(c.name);
    TDrawPanelData p = AnovaPanel(c);
    if (c.lines.count("select"))
      for (const std::string &s : c.lines.at("select").at(0)) p.Anova.InterSelect.push_back(std::stoi(s));
    p.PlotType = QStringLiteral("ДИ за СКО (Бонферони)");
    const double alpha = std::stod(c.lines.at("alpha").at(0).at(0));
    QStringList report;
    WriteAnovaReport(p, report, alpha);

    // The table: sums of squares, degrees of freedom, mean squares, F and P as "%12.5f".
    const std::map<std::string, QString> labels = {{"resid", QStringLiteral("Остатък ")}, {"total", QStringLiteral("Общо")},
                                                   {"lof", QStringLiteral("Остатък 1")}, {"pe", QStringLiteral("Остатък 2")}};
    for (const auto &src : c.lines.at("source")) {
      const QString head = labels.count(src[0]) ? labels.at(src[0]) : QString::fromStdString(src[0]) + QLatin1Char(' ');
      QString line;
      for (const QString &l : report)
        if ((l.trimmed() + QLatin1Char(' ')).startsWith(head)) line = l;
      ASSERT_FALSE(line.isEmpty()) << src[0];
      std::vector<double> got = NumbersOf(line.mid(12));
      for (size_t i = 1; i < src.size(); ++i) EXPECT_NEAR(got.at(i - 1), std::stod(src[i]), 2e-5) << src[0] << " field " << i;
    }
    const auto rsq = c.Numbers("rsq");
    const std::vector<double> fit = NumbersOf(LineStarting(report, QStringLiteral("Остатъчно СКО")));
    EXPECT_NEAR(fit.at(1), rsq[0], 1e-5);
    EXPECT_NEAR(fit.at(2), rsq[1], 1e-5);

    const auto bartlett = c.Numbers("bartlett");
    const std::vector<double> b = NumbersOf(LineStarting(report, QStringLiteral("Статистика на Бартлет")));
    EXPECT_NEAR(b.at(0), bartlett[0], 1e-4 * bartlett[0]);
    EXPECT_NEAR(b.at(1), bartlett[1], 1e-4);
    const auto levene = c.Numbers("levene");
    const std::vector<double> l = NumbersOf(LineStarting(report, QStringLiteral("Статистика на Левен (средно)")));
    EXPECT_NEAR(l.at(0), levene[0], 1e-4 * levene[0]);
    EXPECT_NEAR(l.at(1), levene[1], 1e-4);

    // Bonferroni intervals of each combination's standard deviation, stored for the plot.
    const an2 &a = p.Anova;
    for (const auto &comb : c.lines.at("comb")) {
      QStringList names = QString::fromStdString(comb[0]).split(QLatin1Char(','));
      size_t cell = a.CellLevels.size();
      for (size_t k = 0; k < a.CellLevels.size(); ++k) {
        QStringList have;
        for (const std::string &s : a.CellLevels[k]) have << QString::fromStdString(s);
        if (have == names) cell = k;
      }
      ASSERT_LT(cell, a.CellLevels.size()) << comb[0];
      const double low = std::stod(comb[comb.size() - 2]), high = std::stod(comb.back());
      EXPECT_NEAR(a.LevelLow.at(cell).at(0), low, 1e-9 * high) << comb[0];
      EXPECT_NEAR(a.LevelHigh.at(cell).at(0), high, 1e-9 * high) << comb[0];
    }
  }
  EXPECT_GT(seen, 0);
}

// Numbers wider than their columns (a level mean of 1035.4 beside its count of 6, sums of squares
// beyond 10^6 beside their labels and degrees of freedom) keep a blank from their neighbours: every
// row of the table and of the level intervals, split at blanks, reads back as its label and R's
// numbers (data/anova_wide_numbers.R: anova(lm()), the level counts, means and variances).
TEST(AnovaReportColumns, WideNumbersReadBackFieldByField) {
  vcl::SetDecimalSeparator('.');
  const std::vector<OracleCase> cases = ReadOracle("anova_wide_numbers.txt");
  ASSERT_EQ(cases.size(), 2u);
  const auto near = [](double got, double want) { return std::fabs(got - want) <= 2e-5 + 1e-9 * std::fabs(want); };
  for (const OracleCase &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t K = c.lines.at("factors").at(0).size();
    TDrawPanelData p = AnovaPanel(c);
    if (K == 2) p.Anova.InterSelect = {1};
    p.PlotType = QStringLiteral("ДИ за средно по нива (индивидуално СКО)");
    QStringList report;
    WriteAnovaReport(p, report, 0.05);
    const auto fields = [](const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
    const auto rowOf = [&](const QString &first, qsizetype count) {
      for (const QString &l : report)
        if (!l.contains(QLatin1Char(';')) && fields(l).value(0) == first && fields(l).size() == count) return fields(l);
      return QStringList();
    };
    const std::map<std::string, QString> labels = {{"resid", QStringLiteral("Остатък")}, {"total", QStringLiteral("Общо")}};
    for (const auto &src : c.lines.at("source")) {
      const QString label = labels.count(src[0]) ? labels.at(src[0]) : QString::fromStdString(src[0]);
      // The label and one field for each of R's numbers (the total has no mean square).
      const QStringList row = rowOf(label, static_cast<qsizetype>(src.size()));
      ASSERT_FALSE(row.isEmpty()) << src[0] << "\n" << report.join(QLatin1Char('\n')).toStdString();
      for (size_t i = 1; i < src.size(); ++i) {
        bool ok = false;
        const double got = row[static_cast<qsizetype>(i)].toDouble(&ok);
        ASSERT_TRUE(ok) << row[static_cast<qsizetype>(i)].toStdString();
        EXPECT_TRUE(near(got, std::stod(src[i]))) << src[0] << " field " << i << ": " << got << " vs " << src[i];
      }
    }
    for (const auto &level : c.lines.at("level")) {
      // Name, count, mean, variance, then lower <= mean <= upper.
      const QStringList row = rowOf(QString::fromStdString(level[1]), 9);
      ASSERT_FALSE(row.isEmpty()) << level[1] << "\n" << report.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(row[1].toInt(), std::stoi(level[2])) << level[1];
      EXPECT_TRUE(near(row[2].toDouble(), std::stod(level[3]))) << level[1] << " mean " << row[2].toStdString();
      EXPECT_TRUE(near(row[3].toDouble(), std::stod(level[4]))) << level[1] << " variance " << row[3].toStdString();
    }
  }
}

// Readings that differ in their fifth digit, as they stand and in units 10^4 and 10^6 times
// larger (0.10353 m, 1.0353e-5 and 1.0353e-7): every figure of the table, of the fit line and of
// the level rows reads back as R's to four significant digits, the intervals' ends told apart
// from their centres, the level means from their intervals and from each other, and the variance tests are computed whatever the unit
// (data/anova_small_units.R: anova(lm()), qt, bartlett.test, Levene's F by hand).
TEST(AnovaReportColumns, FiguresOfSmallReadingsReadBackAgainstR) {
  vcl::SetDecimalSeparator('.');
  const std::vector<OracleCase> cases = ReadOracle("anova_small_units.txt");
  ASSERT_EQ(cases.size(), 3u);
  const auto fields = [](const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); };
  const auto number = [](const QString &field) {
    bool ok = false;
    const double v = field.toDouble(&ok);
    EXPECT_TRUE(ok) << field.toStdString();
    return v;
  };
  // Four significant digits, and a twentieth of the distance to a figure it is read against.
  const auto expectFigure = [](double got, double want, double beside, const std::string &what) {
    double tol = 5.01e-4 * std::fabs(want);
    if (!std::isnan(beside)) tol = std::min(tol, 0.05 * std::fabs(want - beside));
    EXPECT_NEAR(got, want, tol) << what;
  };
  const double none = std::nan("");
  for (const OracleCase &c : cases) {
    SCOPED_TRACE("scale " + c.name);
    TDrawPanelData p = AnovaPanel(c);
    p.PlotType = QStringLiteral("ДИ за средно по нива (индивидуално СКО)");
    QStringList report;
    WriteAnovaReport(p, report, 0.05);
    const std::string text = report.join(QLatin1Char('\n')).toStdString();
    const std::map<std::string, QString> labels = {{"x1", QStringLiteral("x1")}, {"resid", QStringLiteral("Остатък")},
                                                   {"total", QStringLiteral("Общо")}};
    for (const auto &src : c.lines.at("source")) {
      QStringList row;
      for (const QString &l : report)
        if (!l.contains(QLatin1Char(';')) && fields(l).value(0) == labels.at(src[0])) row = fields(l);
      // label, sum of squares, df, then the mean square, F and p where R gives them
      ASSERT_EQ(row.size(), static_cast<qsizetype>(src.size())) << src[0] << "\n" << text;
      for (size_t i = 1; i < src.size(); ++i) {
        if (i == 2) EXPECT_EQ(row[2].toStdString(), src[2]) << src[0];
        else expectFigure(number(row[static_cast<qsizetype>(i)]), std::stod(src[i]), none, src[0] + " field " + std::to_string(i));
      }
    }
    const QStringList fit = fields(LineStarting(report, QStringLiteral("Остатъчно СКО")));
    const std::vector<double> want = c.Numbers("fit");
    ASSERT_EQ(fit.size(), 11) << text;  // Остатъчно СКО = s R-sq = r R-sq (adj) = a
    expectFigure(number(fit[3]), want[0], none, "residual standard deviation");
    expectFigure(number(fit[6]), want[1], none, "R-sq");
    expectFigure(number(fit[10]), want[2], none, "R-sq (adj)");
    for (const auto &level : c.lines.at("level")) {
      // name, count, mean, variance, then lower <= mean <= upper
      QStringList row;
      for (const QString &l : report)
        if (fields(l).value(0) == QString::fromStdString(level[1]) && fields(l).size() == 9) row = fields(l);
      ASSERT_EQ(row.size(), 9) << level[1] << "\n" << text;
      const double mean = std::stod(level[3]), lower = std::stod(level[5]), upper = std::stod(level[6]);
      EXPECT_EQ(row[1].toStdString(), level[2]);
      // The mean column beside the interval and the other levels' means: told apart from both.
      expectFigure(number(row[2]), mean, lower, level[1] + " mean");
      for (const auto &other : c.lines.at("level"))
        if (other[1] != level[1]) expectFigure(number(row[2]), mean, std::stod(other[3]), level[1] + " mean beside " + other[1]);
      expectFigure(number(row[3]), std::stod(level[4]), none, level[1] + " variance");
      expectFigure(number(row[4]), lower, mean, level[1] + " lower");
      expectFigure(number(row[6]), mean, lower, level[1] + " centre");
      expectFigure(number(row[8]), upper, mean, level[1] + " upper");
    }
    const std::vector<double> bartlett = c.Numbers("bartlett"), levene = c.Numbers("levene");
    const std::vector<double> b = NumbersOf(LineStarting(report, QStringLiteral("Статистика на Бартлет")));
    ASSERT_EQ(b.size(), 2u) << text;
    EXPECT_NEAR(b[0], bartlett[0], 1e-4 * bartlett[0]);
    EXPECT_NEAR(b[1], bartlett[1], 1e-4);
    const std::vector<double> l = NumbersOf(LineStarting(report, QStringLiteral("Статистика на Левен (средно)")));
    ASSERT_EQ(l.size(), 2u) << text;
    EXPECT_NEAR(l[0], levene[0], 1e-4 * levene[0]);
    EXPECT_NEAR(l[1], levene[1], 1e-4);
  }
}

// Rows left out of the analysis are counted under the table: a response that is not a number, and
// the response's cells below the rows read (those past the factor column's end in the analysis
// grid and those the launcher counted below the data window's first empty cell).
TEST(AnovaReportColumns, ReportCountsTheRowsItLeftOut) {
  vcl::SetDecimalSeparator('.');
  auto g = std::make_shared<oxgrid::GridData>(4, 12, 1, 1);
  g->SetCell(1, 0, "A;n;d;");
  g->SetCell(2, 0, "Y;n;d;");
  const char *rows[][2] = {{"a1", "10"}, {"a1", "12"}, {"a2", "20"}, {"a2", "x"}, {"a2", "22"}, {"a1", "11"}};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 2; ++c) g->SetCell(c + 1, r + 1, rows[r][c]);
  g->SetCell(2, 8, "30");
  TDrawPanelData p;
  p.Kind = QStringLiteral("opANOVA1");
  p.AnalysisGrid = g;
  p.SourceRowCount = 6;
  p.SubgroupColumns = {0, 1};
  p.DataColumns = {0, 2};
  p.SubgroupCount = 1;
  p.DataCount = 1;
  p.CellsBelowBlank = {0, 0, 2};
  p.PlotType = QStringLiteral("ДИ за средно по нива (индивидуално СКО)");
  QStringList report;
  WriteAnovaReport(p, report, 0.05);
  EXPECT_EQ(p.RowCount, 5);
  EXPECT_TRUE(report.contains(QStringLiteral("*** Пропуснати: 1 реда с празна клетка или текст, който не е число; 3 клетки на Y "
                                             "под първата празна клетка (анализът чете данните до нея).")))
      << report.join(QLatin1Char('\n')).toStdString();
}

// The X-Y report ends with the rows the panel left out: rows whose X or Y is not a number (or is
// empty), and the texts of the Y column below its first empty cell, which ends the rows read (in
// the analysis grid and those the launcher counted in the data window). Clean columns add none.
TEST(XYReportColumns, ReportCountsTheRowsItLeftOut) {
  vcl::SetDecimalSeparator('.');
  const std::vector<std::string> y = {"2.1", "3.9", "6.2", "8.1", "9.8", "12.2"};
  struct Case {
    std::vector<std::string> x, y;
    int launcherBelow;  // the data window's texts below the Y column's first empty cell
    const char *notice;  // the report's last line; nullptr: none
  };
  const Case cases[] = {
      {{"1", "2", "a", "4", "5", "6"}, {"2.1", "3.9", "6.2", "8.1", "9.8", "12.2", "", "14", "15"}, 1,
       "*** Пропуснати: 1 реда с празна клетка или текст, който не е число; 3 клетки на Y под първата празна клетка "
       "(анализът чете данните до нея)."},
      {{"1", "2", "3", "4", "5"}, y, 0, "*** Пропуснати: 1 реда с празна клетка или текст, който не е число."},
      {{"1", "2", "3", "4", "5", "6"}, y, 2,
       "*** Пропуснати: 2 клетки на Y под първата празна клетка (анализът чете данните до нея)."},
      {{"1", "2", "3", "4", "5", "6"}, y, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    auto g = std::make_shared<oxgrid::GridData>(4, 12, 1, 1);
    g->SetCell(1, 0, "X;n;d;");
    g->SetCell(2, 0, "Y;n;d;");
    for (size_t r = 0; r < c.x.size(); ++r) g->SetCell(1, static_cast<int>(r) + 1, c.x[r]);
    for (size_t r = 0; r < c.y.size(); ++r) g->SetCell(2, static_cast<int>(r) + 1, c.y[r]);
    TDrawPanelData p;
    p.Kind = QStringLiteral("opInterpol1");
    p.AnalysisGrid = g;
    p.SourceRowCount = 6;  // the Y column down to its first empty cell
    p.SubgroupColumns = {0, 1};
    p.DataColumns = {0, 2};
    p.SubgroupCount = 1;
    p.DataCount = 1;
    p.CellsBelowBlank = {0, 0, c.launcherBelow};
    p.Series.push_back(NewSeriesProps(1, TPanelKind::Interpol));
    p.Series[0].CurveTypeName = QString::fromUtf8(CurveTypeNames()[ctLinear - 1]);
    FillDrawPanelData(p);
    QStringList report;
    WriteXYDataReport(p, 0, report, 0.05, 0);
    ASSERT_FALSE(report.isEmpty());
    if (c.notice) EXPECT_EQ(report.last(), QString::fromUtf8(c.notice)) << report.join(QLatin1Char('\n')).toStdString();
    else EXPECT_TRUE(report.filter(QStringLiteral("*** Пропуснати")).isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
  }
}

// Level intervals with each level's own standard deviation: a level of one observation shows its
// figures and the reason it has no interval, and the levels after it, and the next factor, get
// theirs. Reference: mean +- t(0.975, n - 1) sqrt(s^2 / n) with t from scipy.stats.t.ppf
// (df 2: 4.302652729911275, df 3: 3.182446305284263).
TEST(AnovaReportLevels, ALevelOfOneObservationKeepsTheOthers) {
  vcl::SetDecimalSeparator('.');
  TDrawPanelData p;
  p.Kind = QStringLiteral("opANOVA1");
  p.SubgroupCount = 2;
  p.DataCount = 1;
  p.Names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Y")};
  p.Values.assign(1, {});
  const struct {
    const char *a, *b;
    double y;
  } rows[] = {{"a1", "b1", 10}, {"a1", "b2", 12}, {"a1", "b1", 14}, {"a2", "b2", 30}, {"a3", "b1", 20},
              {"a3", "b2", 21}, {"a3", "b1", 23}, {"a3", "b2", 24}};
  for (const auto &r : rows) {
    p.Texts.push_back({r.a, r.b});
    p.Values[0].push_back(r.y);
  }
  p.RowCount = static_cast<int>(p.Texts.size());
  p.PlotType = QStringLiteral("ДИ за средно по нива (индивидуално СКО)");
  QStringList report;
  WriteAnovaReport(p, report, 0.05);
  const QString reason =
      QStringLiteral("Неподходящи данни за изчисляване на доверителните интервали. Недостатъчно степени на свобода.");
  const int a2 = static_cast<int>(report.indexOf(LineStarting(report, QStringLiteral("a2"))));
  ASSERT_GE(a2, 0) << report.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(NumbersOf(report[a2].mid(10)).at(0), 1) << "the level's count";
  EXPECT_EQ(report.value(a2 + 1), reason);
  EXPECT_EQ(report.count(reason), 1);
  const double t2 = 4.302652729911275, t3 = 3.182446305284263;
  const struct {
    const char *name;
    size_t level, factor;
    double mean, half;
  } expected[] = {{"a1", 0, 0, 12, t2 * std::sqrt(4.0 / 3)},
                  {"a3", 2, 0, 22, t3 * std::sqrt(10.0 / 3 / 4)},
                  {"b1", 0, 1, 16.75, t3 * std::sqrt(34.25 / 4)},
                  {"b2", 1, 1, 21.75, t3 * std::sqrt(56.25 / 4)}};
  const an2 &a = p.Anova;
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(a.LevelNames.at(e.level).at(e.factor), e.name);
    EXPECT_NEAR(a.LevelLow.at(e.level).at(e.factor), e.mean - e.half, 1e-9 * e.mean);
    EXPECT_NEAR(a.LevelHigh.at(e.level).at(e.factor), e.mean + e.half, 1e-9 * e.mean);
    const std::vector<double> shown = NumbersOf(LineStarting(report, QString::fromLatin1(e.name)).mid(10));
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_NEAR(shown[3], e.mean - e.half, 1e-4);
    EXPECT_NEAR(shown[5], e.mean + e.half, 1e-4);
  }
  EXPECT_TRUE(IsMissing(a.LevelLow.at(1).at(0)));
  EXPECT_TRUE(IsMissing(a.LevelHigh.at(1).at(0)));
}

} // namespace interpolreport_test
