// The settings list of a result panel without its window: which object and series a name of the
// object list means, the entries listed for it, the changes of values (refused ones leave the
// panel as it was) and the model lines of a fitted curve handed to the data window.
#include <gtest/gtest.h>

#include "SysUtils.h"
#include "curvebytype.h"
#include "plotsettings.h"

#include <charconv>
#include <cmath>

namespace {

QString TypeName(int type) { return QString::fromUtf8(CurveTypeNames()[static_cast<size_t>(type) - 1]); }

// Three series A, B and C over x = 1..8.
TDrawPanelData ThreeSeries() {
  TDrawPanelData p;
  p.Kind = QStringLiteral("opInterpol1");
  p.DataCount = 3;
  p.SubgroupCount = 1;
  p.Names = {QStringLiteral("x"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
  p.Values.assign(4, {});
  for (int i = 1; i <= 8; ++i) {
    p.Values[0].push_back(i);
    p.Values[1].push_back(0.5 * i * i - 1);
    p.Values[2].push_back(2 * i + 1 + (i % 3) * 0.1);
    p.Values[3].push_back(1.0 / i);
  }
  p.RowCount = 8;
  p.Coincidences.assign(4, std::vector<int>(8, 0));
  for (int i = 1; i <= 3; ++i) p.Series.push_back(NewSeriesProps(i, TPanelKind::Interpol));
  return p;
}

// The keys (href) of the anchors of a list, in order.
QStringList Keys(const QStringList &lines) {
  QStringList keys;
  for (const QString &l : lines) {
    const int at = l.indexOf(QStringLiteral("href=\""));
    if (at >= 0) keys << l.mid(at + 6, l.indexOf(QLatin1Char('"'), at + 6) - at - 6);
  }
  return keys;
}

TEST(PlotSettings, ObjectsSeriesAndTheirEntries) {
  TDrawPanelData p = ThreeSeries();
  const TSettingChoices ch = BuildSettingChoices();
  struct Case {
    const char *text;
    int kind, series;
  } cases[] = {
      {"Доверителен интервал (B)", soConfidence, 2}, {"Интервал на предсказване (C)", soPrediction, 3},
      {"Интерполация (A)", soCurve, 1},             {"Данни (C)", soData, 3},
      {"Данни (D)", soData, 0},                     {"Диаграма", soPlot, 0},
      {"ос X", soXAxis, 0},                         {"ос Y", soYAxis, 0},
      {"Шрифт на текстовото поле", soReportFont, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SettingObjectOf(QString::fromUtf8(c.text)), c.kind);
    EXPECT_EQ(SettingSeriesOf(QString::fromUtf8(c.text), p), c.series);
  }
  p.SeriesAt(2).CurveTypeName = TypeName(ctLinear);
  EXPECT_EQ(Keys(SettingLines(soConfidence, 2, p, ch)),
            QStringList({"cvisible2", "cstyle2", "ccolor2", "cwidth2", "calpha2"}));
  EXPECT_EQ(Keys(SettingLines(soPrediction, 2, p, ch)),
            QStringList({"pvisible2", "pstyle2", "pcolor2", "pwidth2", "palpha2", "pfuture2"}));
  vcl::SetDecimalSeparator('.');
  EXPECT_TRUE(SettingLines(soPrediction, 2, p, ch)[4].endsWith(QStringLiteral("0.05</A>")));
  EXPECT_EQ(Keys(SettingLines(soCurve, 1, p, ch)).last(), "savetotable1");
  EXPECT_EQ(Keys(SettingLines(soData, 3, p, ch)),
            QStringList({"ldvis3", "ldcolor3", "lmarker3", "lvis3", "llcolor3", "lstyle3", "lwidth3", "linconnected",
                         "lindisconnected"}));
  EXPECT_EQ(Keys(SettingLines(soPlot, 0, p, ch)), QStringList({"plotcolor", "plotframecolor", "plotgridcolor"}));
  EXPECT_EQ(Keys(SettingLines(soXAxis, 0, p, ch)),
            QStringList({"axisxfont", "axisxvisible", "axisxtype", "axisxauto", "axisxlow", "axisxhigh"}));
  EXPECT_EQ(Keys(SettingLines(soReportFont, 0, p, ch)), QStringList({"memofont"}));

  // A spline has no bands: its band objects list nothing until it is a straight line again.
  p.SeriesAt(1).CurveTypeName = TypeName(ctSpline);
  EXPECT_TRUE(SettingLines(soConfidence, 1, p, ch).isEmpty());
  EXPECT_TRUE(SettingLines(soPrediction, 1, p, ch).isEmpty());
  EXPECT_EQ(ApplySettingChange(p, QStringLiteral("linterpol1"), TypeName(ctLinear), true), TSettingChange::Applied);
  EXPECT_EQ(SettingLines(soConfidence, 1, p, ch).size(), 5);

  // An ANOVA panel: the axes have no type or limits, the plot no grid colour, an interaction plot's
  // data only the plain line.
  TDrawPanelData a;
  a.Kind = QStringLiteral("opANOVA1");
  a.DataCount = 1;
  a.Series.push_back(NewSeriesProps(1, TPanelKind::Anova));
  EXPECT_EQ(SettingSeriesOf(QStringLiteral("Данни"), a), 1);
  EXPECT_EQ(Keys(SettingLines(soYAxis, 1, a, ch)), QStringList({"axisyfont", "axisyvisible"}));
  EXPECT_EQ(Keys(SettingLines(soPlot, 1, a, ch)), QStringList({"plotcolor", "plotframecolor"}));
  a.PlotType = QStringLiteral("Взаимодействия");
  EXPECT_EQ(SettingLines(soData, 1, a, ch), QStringList({"Автоматични настройки"}));
}

TEST(PlotSettings, ChangedValuesAndRefusedOnes) {
  TDrawPanelData p = ThreeSeries();
  struct Case {
    const char *href, *value;
    bool apicpi;
    TSettingChange want;
  } cases[] = {
      {"palpha2", "0.1", true, TSettingChange::Applied},   // both levels of series 2
      {"palpha2", "1.5", true, TSettingChange::Refused},   // outside (0, 1): nothing changes
      {"calpha3", "0,01", true, TSettingChange::Applied},  // either separator
      {"calpha1", "0.2", false, TSettingChange::Applied},  // the prediction level stays
      {"calpha1", "0", false, TSettingChange::Refused},
      {"pfuture1", "3", false, TSettingChange::Applied},
      {"pfuture1", "0", false, TSettingChange::Refused},
      {"pfuture1", "много", false, TSettingChange::Refused},
      {"lwidth2", "2.6", false, TSettingChange::Applied},
      {"interwidth2", "абв", false, TSettingChange::Refused},
      {"axisxlow", "-2.5", false, TSettingChange::Applied},
      {"axisyhigh", "горе", false, TSettingChange::Refused},
      {"ldcolor1", "Червен", false, TSettingChange::Applied},
      {"lmarker9", "Кръг", false, TSettingChange::Unknown},  // no series 9
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.href) + " = " + c.value);
    const TDrawPanelData before = p;
    const TSettingChange got = ApplySettingChange(p, QString::fromUtf8(c.href), QString::fromUtf8(c.value), c.apicpi);
    EXPECT_EQ(got, c.want);
    if (got != TSettingChange::Applied) {
      for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(p.SeriesAt(s).ConfidenceAlpha, before.SeriesAt(s).ConfidenceAlpha);
        EXPECT_EQ(p.SeriesAt(s).PredictionAlpha, before.SeriesAt(s).PredictionAlpha);
        EXPECT_EQ(p.SeriesAt(s).FutureObservations, before.SeriesAt(s).FutureObservations);
        EXPECT_EQ(p.SeriesAt(s).CurveWidth, before.SeriesAt(s).CurveWidth);
      }
      EXPECT_EQ(p.YHigh, before.YHigh);
    }
  }
  EXPECT_DOUBLE_EQ(p.SeriesAt(2).PredictionAlpha, 0.1);
  EXPECT_DOUBLE_EQ(p.SeriesAt(2).ConfidenceAlpha, 0.1);
  EXPECT_DOUBLE_EQ(p.SeriesAt(3).ConfidenceAlpha, 0.01);
  EXPECT_DOUBLE_EQ(p.SeriesAt(3).PredictionAlpha, 0.01);
  EXPECT_DOUBLE_EQ(p.SeriesAt(1).ConfidenceAlpha, 0.2);
  EXPECT_DOUBLE_EQ(p.SeriesAt(1).PredictionAlpha, 0.05);
  EXPECT_EQ(p.SeriesAt(1).FutureObservations, 3);
  EXPECT_EQ(p.SeriesAt(2).LineWidth, 3);
  EXPECT_DOUBLE_EQ(p.XLow, -2.5);
  EXPECT_EQ(p.SeriesAt(1).PointColor, "Червен");
}

// The model lines of a fitted curve: the equation with every coefficient in full (shortest
// round-trip text, '.'), whatever the user's separator; the X range of the rows, not the axis.
TEST(PlotSettings, SpreadsheetModelLinesKeepEveryDigit) {
  vcl::SetDecimalSeparator(',');
  TDrawPanelData p = ThreeSeries();
  p.XLow = -100;  // a zoomed or manual axis does not change the model's range
  p.XHigh = 100;
  p.SeriesAt(2).CurveTypeName = TypeName(ctLinear);
  const std::vector<std::string> lines = SpreadsheetModelLines(p, 2);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Type = spreadsheet");
  EXPECT_EQ(lines[1], "Type = spreadsheet");
  EXPECT_EQ(lines[2], "nvars = 1");
  EXPECT_EQ(lines[5], "result");
  EXPECT_EQ(lines[7], "lvars");
  EXPECT_EQ(lines[8], "1");
  EXPECT_EQ(lines[9], "uvars");
  EXPECT_EQ(lines[10], "8");
  // "a*x+b" with a and b read back bit for bit.
  TCurveFit fit;
  for (int i = 0; i < 8; ++i) fit.AddPoint(p.Values[0][static_cast<size_t>(i)], p.Values[2][static_cast<size_t>(i)]);
  double a = 0, b = 0, r2 = 0;
  fit.CalcLinFit(a, b, r2);
  const std::string &eq = lines[6];
  const size_t star = eq.find("*x");
  ASSERT_NE(star, std::string::npos) << eq;
  double ra = 0, rb = 0;
  std::from_chars(eq.data(), eq.data() + star, ra);
  std::from_chars(eq.data() + star + 3, eq.data() + eq.size(), rb);
  EXPECT_EQ(ra, a) << eq;
  EXPECT_EQ(rb, b) << eq;
  EXPECT_EQ(eq.find(','), std::string::npos) << eq;
  vcl::SetDecimalSeparator('.');
}

// A smoothing spline has no formula: its hand-off is refused with the message the window shows,
// instead of a model column whose result cell is an error ("Сплайн (1)" read as a formula).
TEST(PlotSettings, SplineIsNotHandedOnAsAFormula) {
  TDrawPanelData p = ThreeSeries();
  for (int series : {1, 2}) {
    p.SeriesAt(series).CurveTypeName = TypeName(ctSpline);
    try {
      SpreadsheetModelLines(p, series);
      ADD_FAILURE() << "a spline handed on, series " << series;
    } catch (const vcl::Exception &e) {
      EXPECT_EQ(std::string(e.what()).rfind("Сплайнът няма формула", 0), 0u) << e.what();
    }
  }
  p.SeriesAt(3).CurveTypeName = TypeName(ctPolynomial);
  EXPECT_EQ(SpreadsheetModelLines(p, 3).size(), 11u);
}

} // namespace
