#include "plotsettings.h"

#include "SysUtils.h"
#include "curvebytype.h"
#include "olibdraw.h"
#include "oxmat.h"
#include "scatterpanel.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kVisibility = QStringLiteral("\"видима|скрита\"");
const QString kAxisType = QStringLiteral("\"нормална|логаритмична\"");
const QString kLimits = QStringLiteral("\"автоматично|ръчно\"");
const QString kActionChoices = QStringLiteral("\"изберете|изберете\"");
const QString kChoose = QStringLiteral("изберете");

QString Anchor(const QString &label, const QString &href, const char *cls, const QString &props, const QString &value,
               int blanks = 1) {
  QString line = label.isEmpty() ? QString() : label + QString(blanks, QLatin1Char(' '));
  line += QStringLiteral("<A href=\"") + href + QStringLiteral("\" class=\"") + QString::fromLatin1(cls) + QLatin1Char('"');
  if (!props.isEmpty()) line += QStringLiteral(" props=") + props;
  return line + QLatin1Char('>') + value + QStringLiteral("</A>");
}
QString Action(const QString &label, const QString &href, int blanks = 1) {
  return Anchor(label, href, "TOGGLE", kActionChoices, kChoose, blanks);
}

QString G(const char *pattern, double v) { return QString::fromStdString(vcl::Format(pattern, v)); }

bool IsBandType(const TSeriesProps &s) {
  const int t = FindCurveFitType(s.CurveTypeName.toStdString());
  return t == ctLinear || t == ctPolynomial;
}

template <class T>
QString JoinTable(const T &table) {
  QStringList names;
  for (const auto &row : table) names << QString::fromUtf8(row.name);
  return QLatin1Char('"') + names.join(QLatin1Char('|')) + QLatin1Char('"');
}

// A whole number of at least 1 (rounded), or 0 when the text is none.
int PositiveWhole(const QString &text) {
  const long double v = StrToFloatAny(text.toStdString());
  if (IsMissing(static_cast<double>(v)) || v > 1e6) return 0;
  const long long r = std::llround(v);
  return r >= 1 ? static_cast<int>(r) : 0;
}

} // namespace

int SettingObjectOf(const QString &t) {
  if (t.contains(QStringLiteral("Диаграма"))) return soPlot;
  if (t.contains(QStringLiteral("ос Y"))) return soYAxis;
  if (t.contains(QStringLiteral("ос X"))) return soXAxis;
  if (t.contains(QStringLiteral("редсказване"))) return soPrediction;
  if (t.contains(QStringLiteral("Доверителен"))) return soConfidence;
  if (t.contains(QStringLiteral("Интерполация"))) return soCurve;
  if (t.contains(QStringLiteral("Данни"))) return soData;
  return soReportFont;
}

int SettingSeriesOf(const QString &text, const TDrawPanelData &panel) {
  if (panel.PanelKind() != TPanelKind::Interpol) return 1;
  const int open = text.indexOf(QLatin1Char('('));
  if (open < 0) return 0;
  const int close = text.indexOf(QLatin1Char(')'), open + 1);
  const QString name = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
  for (int c = 1; c <= panel.DataCount; ++c)
    if (panel.SeriesName(c) == name) return c;
  return 0;
}

TSettingChoices BuildSettingChoices() {
  return {JoinTable(ox::chart::ColorTable()), JoinTable(ox::chart::MarkerTable()), JoinTable(ox::chart::LineStyleTable()),
          [] {
            QStringList names;
            for (const char *n : CurveTypeNames()) names << QString::fromUtf8(n);
            return QLatin1Char('"') + names.join(QLatin1Char('|')) + QLatin1Char('"');
          }()};
}

QStringList SettingLines(int kind, int n, const TDrawPanelData &p, const TSettingChoices &ch) {
  QStringList lines;
  const bool anova = p.PanelKind() == TPanelKind::Anova;
  const QString N = QString::number(n);
  const bool series = n >= 1 && static_cast<size_t>(n) <= p.Series.size();
  switch (kind) {
  case soReportFont: lines << Action(QStringLiteral("Шрифт"), QStringLiteral("memofont")); break;
  case soPlot:
    lines << Action(QStringLiteral("Цвят на фона"), QStringLiteral("plotcolor"))
          << Action(QStringLiteral("Цвят на рамката"), QStringLiteral("plotframecolor"));
    if (!anova) lines << Action(QStringLiteral("Цвят на мрежата"), QStringLiteral("plotgridcolor"));
    break;
  case soXAxis:
  case soYAxis: {
    const bool x = kind == soXAxis;
    const QString a = x ? QStringLiteral("axisx") : QStringLiteral("axisy");
    lines << Action(QStringLiteral("Шрифт"), a + QStringLiteral("font"), 2)
          << Anchor(QStringLiteral("Видимост"), a + QStringLiteral("visible"), "TOGGLE", kVisibility, x ? p.XAxisVisible : p.YAxisVisible);
    if (!anova)
      lines << Anchor(QStringLiteral("Вид"), a + QStringLiteral("type"), "TOGGLE", kAxisType, x ? p.XAxisType : p.YAxisType, 2)
            << Anchor(QStringLiteral("Граници"), a + QStringLiteral("auto"), "TOGGLE", kLimits, x ? p.XLimits : p.YLimits)
            << Anchor(QStringLiteral("Долна граница"), a + QStringLiteral("low"), "EDIT", {}, G("%8.4g", x ? p.XLow : p.YLow))
            << Anchor(QStringLiteral("Горна граница"), a + QStringLiteral("high"), "EDIT", {}, G("%8.4g", x ? p.XHigh : p.YHigh));
    break;
  }
  case soData: {
    if (!series) break;
    if (anova && p.PlotType.contains(QStringLiteral("Взаимодействия"))) {
      lines << QStringLiteral("Автоматични настройки");
      break;
    }
    const TSeriesProps &s = p.SeriesAt(n);
    if (!anova) lines << Anchor(QStringLiteral("Точка"), QStringLiteral("ldvis") + N, "TOGGLE", kVisibility, s.PointsVisible);
    lines << Anchor(QStringLiteral("Точка цвят"), QStringLiteral("ldcolor") + N, "MENU", ch.Colors, s.PointColor)
          << Anchor(QStringLiteral("Точка символ"), QStringLiteral("lmarker") + N, "MENU", ch.Markers, s.PointMarker);
    if (!anova) lines << Anchor(QStringLiteral("Линия"), QStringLiteral("lvis") + N, "TOGGLE", kVisibility, s.LineVisible);
    lines << Anchor(QStringLiteral("Линия цвят"), QStringLiteral("llcolor") + N, "MENU", ch.Colors, s.LineColor)
          << Anchor(QStringLiteral("Линия стил"), QStringLiteral("lstyle") + N, "MENU", ch.LineStyles, s.LineStyle)
          << Anchor(QStringLiteral("Линия дебелина"), QStringLiteral("lwidth") + N, "EDIT", {}, QString::number(s.LineWidth));
    if (!anova)
      lines << Anchor({}, QStringLiteral("linconnected"), "TOGGLE", {}, QStringLiteral("Покажи всички линии"))
            << Anchor({}, QStringLiteral("lindisconnected"), "TOGGLE", {}, QStringLiteral("Скрий всички линии"));
    break;
  }
  case soCurve: {
    if (!series) break;
    const TSeriesProps &s = p.SeriesAt(n);
    lines << Anchor(QStringLiteral("Видимост"), QStringLiteral("visinterpol") + N, "TOGGLE", kVisibility, s.CurveVisible)
          << Anchor(QStringLiteral("Вид"), QStringLiteral("linterpol") + N, "MENU", ch.CurveTypes, s.CurveTypeName)
          << Anchor(QStringLiteral("Стил"), QStringLiteral("interstyle") + N, "MENU", ch.LineStyles, s.CurveStyle)
          << Anchor(QStringLiteral("Цвят"), QStringLiteral("intercolor") + N, "MENU", ch.Colors, s.CurveColor)
          << Anchor(QStringLiteral("Дебелина"), QStringLiteral("interwidth") + N, "EDIT", {}, QString::number(s.CurveWidth))
          << Anchor({}, QStringLiteral("savetotable") + N, "TOGGLE", {}, QStringLiteral("Пренеси в таблицата като модел"));
    break;
  }
  case soConfidence:
  case soPrediction: {
    if (!series || !IsBandType(p.SeriesAt(n))) break;
    const TSeriesProps &s = p.SeriesAt(n);
    const bool c = kind == soConfidence;
    const QString k = c ? QStringLiteral("c") : QStringLiteral("p");
    lines << Anchor(QStringLiteral("Видимост"), k + QStringLiteral("visible") + N, "TOGGLE", kVisibility,
                    c ? s.ConfidenceVisible : s.PredictionVisible)
          << Anchor(QStringLiteral("Стил"), k + QStringLiteral("style") + N, "MENU", ch.LineStyles, c ? s.ConfidenceStyle : s.PredictionStyle)
          << Anchor(QStringLiteral("Цвят"), k + QStringLiteral("color") + N, "MENU", ch.Colors, c ? s.ConfidenceColor : s.PredictionColor)
          << Anchor(QStringLiteral("Дебелина"), k + QStringLiteral("width") + N, "EDIT", {},
                    QString::number(c ? s.ConfidenceWidth : s.PredictionWidth))
          << Anchor(QStringLiteral("Алфа"), k + QStringLiteral("alpha") + N, "EDIT", {},
                    G("%5.3g", c ? s.ConfidenceAlpha : s.PredictionAlpha));
    if (!c)
      lines << Anchor(QStringLiteral("Бъдещи наблюдения"), QStringLiteral("pfuture") + N, "EDIT", {},
                      QString::number(s.FutureObservations));
    break;
  }
  default: break;
  }
  return lines;
}

void SplitSettingKey(const QString &href, QString &key, int &series) {
  int i = static_cast<int>(href.size());
  while (i > 0 && href[i - 1].isDigit()) --i;
  key = href.left(i);
  series = i < href.size() ? href.mid(i).toInt() : 0;
}

TSettingChange ApplySettingChange(TDrawPanelData &p, const QString &href, const QString &value, bool apicpi) {
  QString key;
  int n = 0;
  SplitSettingKey(href, key, n);
  const bool series = n >= 1 && static_cast<size_t>(n) <= p.Series.size();
  const auto number = [&](double &target) {
    const double v = static_cast<double>(StrToFloatAny(value.toStdString()));
    if (IsMissing(v)) return TSettingChange::Refused;
    target = v;
    return TSettingChange::Applied;
  };
  // The axis entries.
  if (key == QLatin1String("axisxvisible")) return p.XAxisVisible = value, TSettingChange::Applied;
  if (key == QLatin1String("axisyvisible")) return p.YAxisVisible = value, TSettingChange::Applied;
  if (key == QLatin1String("axisxtype")) return p.XAxisType = value, TSettingChange::Applied;
  if (key == QLatin1String("axisytype")) return p.YAxisType = value, TSettingChange::Applied;
  if (key == QLatin1String("axisxauto")) return p.XLimits = value, TSettingChange::Applied;
  if (key == QLatin1String("axisyauto")) return p.YLimits = value, TSettingChange::Applied;
  if (key == QLatin1String("axisxlow")) return number(p.XLow);
  if (key == QLatin1String("axisxhigh")) return number(p.XHigh);
  if (key == QLatin1String("axisylow")) return number(p.YLow);
  if (key == QLatin1String("axisyhigh")) return number(p.YHigh);
  if (!series) return TSettingChange::Unknown;
  TSeriesProps &s = p.SeriesAt(n);
  struct TTextField {
    const char *key;
    QString TSeriesProps::*field;
  };
  static const TTextField texts[] = {
      {"lvis", &TSeriesProps::LineVisible},        {"ldvis", &TSeriesProps::PointsVisible},
      {"llcolor", &TSeriesProps::LineColor},        {"ldcolor", &TSeriesProps::PointColor},
      {"lmarker", &TSeriesProps::PointMarker},      {"lstyle", &TSeriesProps::LineStyle},
      {"intercolor", &TSeriesProps::CurveColor},    {"interstyle", &TSeriesProps::CurveStyle},
      {"visinterpol", &TSeriesProps::CurveVisible}, {"linterpol", &TSeriesProps::CurveTypeName},
      {"cvisible", &TSeriesProps::ConfidenceVisible}, {"ccolor", &TSeriesProps::ConfidenceColor},
      {"cstyle", &TSeriesProps::ConfidenceStyle},   {"pvisible", &TSeriesProps::PredictionVisible},
      {"pcolor", &TSeriesProps::PredictionColor},   {"pstyle", &TSeriesProps::PredictionStyle},
  };
  for (const TTextField &t : texts)
    if (key == QLatin1String(t.key)) return s.*t.field = value, TSettingChange::Applied;
  struct TWholeField {
    const char *key;
    int TSeriesProps::*field;
  };
  static const TWholeField wholes[] = {{"lwidth", &TSeriesProps::LineWidth},
                                       {"interwidth", &TSeriesProps::CurveWidth},
                                       {"cwidth", &TSeriesProps::ConfidenceWidth},
                                       {"pwidth", &TSeriesProps::PredictionWidth},
                                       {"pfuture", &TSeriesProps::FutureObservations}};
  for (const TWholeField &w : wholes)
    if (key == QLatin1String(w.key)) {
      const int v = PositiveWhole(value);
      if (v < 1) return TSettingChange::Refused;
      s.*w.field = v;
      return TSettingChange::Applied;
    }
  if (key == QLatin1String("calpha") || key == QLatin1String("palpha")) {
    const double v = static_cast<double>(StrToFloatAny(value.toStdString()));
    if (IsMissing(v) || !(v > 0 && v < 1)) return TSettingChange::Refused;
    const bool c = key == QLatin1String("calpha");
    (c ? s.ConfidenceAlpha : s.PredictionAlpha) = v;
    if (apicpi) (c ? s.PredictionAlpha : s.ConfidenceAlpha) = v;
    return TSettingChange::Applied;
  }
  return TSettingChange::Unknown;
}

std::vector<std::string> SpreadsheetModelLines(const TDrawPanelData &p, int n) {
  if (p.PanelKind() != TPanelKind::Interpol || p.RowCount <= 0 || n < 1 || n > p.DataCount) return {};
  TSeriesFit fit;
  FitPanelSeries(p, n, fit);
  // A smoothing spline has no equation that a cell could compute: nothing is handed on.
  if (fit.Type == ctSpline)
    throw vcl::Exception("Сплайнът няма формула, която да бъде пренесена в таблицата. Изберете друг тип крива, "
                         "за да пренесете модела.");
  std::string equation;
  FormatCurveEquation(fit.Type, fit.Coeffs, fit.Param, equation, TEquationNumbers::Exact);
  const auto [lo, hi] = std::minmax_element(p.XValues().begin(), p.XValues().end());
  return {"Type = spreadsheet", "Type = spreadsheet", "nvars = 1", "vars", "1", "result", equation,
          "lvars", FloatToStrExact(*lo), "uvars", FloatToStrExact(*hi)};
}
