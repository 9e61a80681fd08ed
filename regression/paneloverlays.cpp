/*
 * Works out and paints what surrounds or covers a chart's own drawing: margins, the legend, the
 * ANOVA level names and the tick figures. It also answers lookups about text labels, chart items
 * and the pointer position. Everything is derived from the panel data and chart model passed in,
 * with no state kept between calls. The margins measured first are the room into which the names
 * and figures are painted later, so the fonts and spacings used in both places have to agree.
 */
#include "paneloverlays.h"

#include "RChartRender.h"
#include "SysUtils.h"
#include "anovaplots.h"
#include "olibdraw.h"
#include "oxmat.h"
#include "scatterpanel.h"
#include "StdText.h"

#include <QFontMetrics>

#include <charconv>
#include <cmath>

using ox::chart::TCanvas;
using ox::chart::TRChartModel;
using ox::chart::TScaleType;

namespace {

using vcl::Q;
// Visibility is stored as text; a value other than kShown counts as hidden.
bool Shown(const QString &v) { return v == kShown; }
// Follows each factor's name in the combinations plot, pointing at its row of level texts.
const QString kNameArrow = QStringLiteral("-->");

// The figure is padded on the left to eight characters, so a quality of 0.95 stands after four
// spaces.
QString CurveText(const TSeriesProps &s, const QString &name) {
  return name + QStringLiteral("(Rsq=") + Q(vcl::Format("%8.4g", s.FitQuality)) + QStringLiteral(") = ") + s.Equation;
}
// ConfidenceAlpha holds the level as a fraction and the legend shows its complement in percent:
// 0.95 gives (1 - 0.95) * 100 = 5.
QString ConfidenceText(const TSeriesProps &s, const QString &name) {
  return QStringLiteral("CI, alpha = ") + Q(vcl::Format("%5.3g", (1 - s.ConfidenceAlpha) * 100)) + QStringLiteral("%, ") + name;
}
QString PredictionText(const TSeriesProps &s, const QString &name) {
  return QStringLiteral("PI, alpha = ") + Q(vcl::Format("%5.3g", (1 - s.PredictionAlpha) * 100)) +
         QStringLiteral("%, наблюдения: ") + QString::number(s.FutureObservations) + QStringLiteral(", ") + name;
}

// One row of the legend: its text (empty for a joining-line row of its own) and its sample.
struct TLegendRow {
  enum Kind { Points, Line, Curve, Confidence, Prediction } kind;
  int series;
  QString text;
};

std::vector<TLegendRow> LegendRows(const TDrawPanelData &p) {
  std::vector<TLegendRow> rows;
  // Bounded by both DataCount and the size of Series, so a count that runs ahead of the stored
  // properties does not read past them.
  for (int s = 1; s <= p.DataCount && static_cast<size_t>(s) <= p.Series.size(); ++s) {
    const TSeriesProps &sp = p.SeriesAt(s);
    if (!Shown(sp.SeriesVisible)) continue;
    const QString name = p.SeriesName(s);
    // A joining line gets a row of its own only when the points are hidden; otherwise it is
    // painted in the points' row. A series showing points, line and curve thus makes two rows,
    // Points and Curve.
    if (Shown(sp.PointsVisible)) rows.push_back({TLegendRow::Points, s, name});
    else if (Shown(sp.LineVisible)) rows.push_back({TLegendRow::Line, s, QString()});
    if (Shown(sp.CurveVisible)) rows.push_back({TLegendRow::Curve, s, CurveText(sp, name)});
    if (Shown(sp.ConfidenceVisible)) rows.push_back({TLegendRow::Confidence, s, ConfidenceText(sp, name)});
    if (Shown(sp.PredictionVisible)) rows.push_back({TLegendRow::Prediction, s, PredictionText(sp, name)});
  }
  return rows;
}

} // namespace

// Each margin set here is assigned afresh before it is adjusted, so repeated calls do not add up.
// MarginRight is set for ANOVA panels only and otherwise keeps its value.
void MeasurePanelMargins(TDrawPanelData &p, const TRChartModel &chart) {
  const QFontMetrics fx(chart.Scale(TScaleType::sctXB).font), fy(chart.Scale(TScaleType::sctYL).font);
  const int h1 = fx.height(), h2 = fy.height();
  // The top of the Y scale stands for all its figures. The format pads to eight characters, so
  // short numbers still reserve that width.
  const int w = fy.horizontalAdvance(Q(vcl::Format("%8.4g", chart.ScaleHigh(TScaleType::sctYL))));
  p.MarginBottom = 2 * h1 + 20;
  p.MarginTop = h2;
  // With figures 48 wide the margin is 58; a caption in a font 15 high raises it to 58 + 15 + 2 =
  // 75.
  p.MarginLeft = w + 10;
  // A caption of the Y scale is written upwards left of its numbers: room for one more line.
  if (!chart.Scale(TScaleType::sctYL).caption.isEmpty()) p.MarginLeft += h2 + 2;
  if (p.PanelKind() == TPanelKind::Anova) {
    p.MarginRight = 10;
    p.MarginBottom -= 10;
    // The combinations plot writes the factors' names ("name-->") left of the first combination,
    // beneath the Y scale's figures: the margin holds the longest.
    if (AnovaPlotOf(p.PlotType) == TAnovaPlot::Combinations)
      for (const QString &name : p.Names) p.MarginLeft = std::max(p.MarginLeft, fx.horizontalAdvance(name + kNameArrow) + 8);
  }
}

QStringList PanelLegendTexts(const TDrawPanelData &p) {
  QStringList texts{QStringLiteral("Легенда:")};
  // A row for a joining line alone adds an empty string, so the entries after the heading match
  // the painted rows one for one.
  for (const TLegendRow &r : LegendRows(p)) texts << r.text;
  return texts;
}

QRect DrawPanelLegend(TCanvas &cv, const TDrawPanelData &p, const QFont &font) {
  // The empty rectangle tells the caller that no legend was drawn.
  if (!p.LegendVisible || p.PanelKind() != TPanelKind::Interpol) return {};
  cv.SetFont(font, Qt::black);
  const std::vector<TLegendRow> rows = LegendRows(p);
  int W = 1, H = 1;
  for (const TLegendRow &r : rows) {
    W = std::max(W, cv.TextWidth(r.text));
    if (r.kind == TLegendRow::Points) H = std::max(H, cv.TextHeight(r.text));
  }
  H += 1;
  const int R = static_cast<int>(rows.size());
  // For a widest text of 100, H = 16 and two rows the frame runs from (5, 5) to (155, 68). Texts
  // start at 50, which leaves 5 pixels to their right.
  const QRect frame(QPoint(5, 5), QPoint(W + 55, (R + 1) * H + 20));
  cv.SetPen(Qt::white);
  cv.SetBrush(Qt::white);
  cv.Rectangle(frame.left(), frame.top(), frame.right(), frame.bottom());
  cv.SetBkMode(ox::chart::TBkMode::Transparent);
  cv.TextOut(10, 10, QStringLiteral("Легенда:"));
  int row = 0;
  for (const TLegendRow &r : rows) {
    const TSeriesProps &s = p.SeriesAt(r.series);
    ++row;
    // With H = 16 the first row's text starts at 28 and its sample line lies at 36, 8 pixels
    // lower, level with the middle of the text.
    const int ty = H * row + 12, ly = H * row + 20;
    // Samples span 10 to 45, just left of the texts at 50; the point mark at 27 sits in their
    // middle.
    auto sample = [&](const QString &colour, int width, const QString &style) {
      cv.SetPen(ox::chart::ColorByName(colour), width, static_cast<ox::chart::TPenStyle>(ox::chart::LineStyleByName(style)));
      cv.Line(10, ly, 45, ly);
    };
    switch (r.kind) {
    case TLegendRow::Points: {
      const QColor c = ox::chart::ColorByName(s.PointColor);
      ox::chart::DrawMark(cv.Painter(), QPointF(27, ly), ox::chart::MarkerByName(s.PointMarker), 7, c, c);
      // Joining lines share the points' row.
      if (Shown(s.LineVisible)) sample(s.LineColor, s.LineWidth, s.LineStyle);
      break;
    }
    case TLegendRow::Line: sample(s.LineColor, s.LineWidth, s.LineStyle); break;
    case TLegendRow::Curve: sample(s.CurveColor, s.CurveWidth, s.CurveStyle); break;
    case TLegendRow::Confidence: sample(s.ConfidenceColor, s.ConfidenceWidth, s.ConfidenceStyle); break;
    case TLegendRow::Prediction: sample(s.PredictionColor, s.PredictionWidth, s.PredictionStyle); break;
    }
    if (!r.text.isEmpty()) {
      cv.SetFont(font, Qt::black);
      cv.TextOut(50, ty, r.text);
    }
  }
  // Leaves a plain black pen behind instead of the last row's sample pen.
  cv.SetPen(Qt::black, 1);
  return frame;
}

void DrawAnovaAxisNames(TCanvas &cv, const TRChartModel &chart, const TDrawPanelData &p, int chartNo) {
  if (p.PanelKind() != TPanelKind::Anova || p.XAxisVisible != kShown) return;
  // The names stand in for the scale's figures, so they are drawn only on a visible scale whose
  // own numbers are off. The bottom scale wins when both qualify.
  const bool bottom = chart.Scale(TScaleType::sctXB).visible && !chart.Scale(TScaleType::sctXB).showNumbers;
  const bool top = chart.Scale(TScaleType::sctXT).visible && !chart.Scale(TScaleType::sctXT).showNumbers;
  if (!bottom && !top) return;
  const TScaleType scale = bottom ? TScaleType::sctXB : TScaleType::sctXT;
  const QFont font = chart.Scale(scale).font;
  cv.SetFont(font, chart.Scale(scale).color);
  cv.SetBkMode(ox::chart::TBkMode::Transparent);
  // Measured for the device being painted, so that centring also holds where the resolution
  // differs from the screen's.
  const QFontMetrics fm(font, cv.Painter().device());
  const int h = fm.height();
  const QRect r = chart.PlotRect();
  const double low = chart.Layer(1).xLow, high = chart.Layer(1).xHigh;
  const an2 &a = p.Anova;
  auto centred = [&](int px, int y, const QString &text) { cv.TextOut(px - fm.horizontalAdvance(text) / 2, y, text); };
  if (AnovaPlotOf(p.PlotType) == TAnovaPlot::Combinations) {
    // Each combination's level texts stacked under its position, the last factor on top.
    const int K = a.FactorCount;
    for (size_t c = 0; c < a.CellLevels.size(); ++c) {
      // Combination c, counted from 0, lies at x = c + 1. Those outside the visible range are
      // skipped, since their texts would fall beside the plot.
      const double v = static_cast<double>(c) + 1;
      if (v < low || v > high) continue;
      const int px = static_cast<int>(std::lround(chart.XToPixel(1, v)));
      // i counts text rows downwards while f runs from the last factor to the first: with two
      // factors, factor 1 is in the top row and factor 0 one line lower.
      int i = 0;
      for (int f = K - 1; f >= 0; --f, ++i)
        if (static_cast<size_t>(f) < a.CellLevels[c].size())
          centred(px, r.bottom() + 5 + i * h, QString::fromStdString(a.CellLevels[c][static_cast<size_t>(f)]));
    }
    // The names belong to position 0, left of the first combination, so they disappear once
    // zooming or panning takes 0 out of view.
    if (low <= 0 && high >= 0) {
      // The names start 10 pixels from the chart's left edge, or further left (down to 2) where
      // they would otherwise reach the first combination's level texts.
      int right = static_cast<int>(chart.Size().width());
      // right becomes the limit for the names' ends. With the first combination at pixel 100 and
      // its widest text 60, it is 100 - 30 - 4 = 66: a name 60 wide then starts at 6, and one 80
      // wide is held at 2.
      if (1 >= low && 1 <= high && !a.CellLevels.empty()) {
        const int px = static_cast<int>(std::lround(chart.XToPixel(1, 1.0)));
        for (const std::string &level : a.CellLevels.front())
          right = std::min(right, px - fm.horizontalAdvance(QString::fromStdString(level)) / 2 - 4);
      }
      int i = 0;
      for (int f = K - 1; f >= 0; --f, ++i) {
        // The row counter still advances for a factor without a name, which keeps the other names
        // level with their texts.
        if (static_cast<size_t>(f) >= p.Names.size()) continue;
        const QString text = p.Names[static_cast<size_t>(f)] + kNameArrow;
        cv.TextOut(std::max(2, std::min(10, right - fm.horizontalAdvance(text))), r.bottom() + 5 + i * h, text);
      }
    }
    return;
  }
  // Outside the combinations plot each chart shows one factor, numbered from 1; a chart without a
  // number gets no names.
  if (chartNo <= 0) return;
  const size_t factor = static_cast<size_t>(chartNo) - 1;
  for (size_t k = 1; k <= a.LevelNames.size(); ++k) {
    // LevelNames is indexed by level, then factor, and is shared by factors with different level
    // counts. For a factor with three levels the loop ends at k = 4; an unknown count is taken as
    // 0 and draws nothing.
    if (factor >= a.LevelNames[k - 1].size() || static_cast<int>(k) > (factor < a.FactorLevels.size() ? a.FactorLevels[factor] : 0)) break;
    const double v = static_cast<double>(k);
    if (v < low || v > high) continue;
    const int px = static_cast<int>(std::lround(chart.XToPixel(1, v)));
    const QString text = QString::fromStdString(a.LevelNames[k - 1][factor]);
    if (bottom) centred(px, r.bottom() + 8, text);
    else centred(px, r.top() - 8 - h, text);
  }
}

bool AnovaTickText(const TRChartModel &chart, const TDrawPanelData &p, TScaleType scale, double value, QString &text) {
  if (p.PanelKind() != TPanelKind::Anova || p.YAxisVisible != kShown) return false;
  if (scale != TScaleType::sctYL && scale != TScaleType::sctYR) return false;
  // Gives a text only where the scale does not write its own numbers, so figures are not doubled.
  if (chart.Scale(scale).showNumbers) return false;
  text = Q(vcl::Format("%g", value));
  return true;
}

int FirstFreeTextLabel(const TRChartModel &chart) {
  // The search starts at 2, so label 1 is never offered. A result of 0 means that no label is
  // free.
  for (int l = 2; l <= ox::chart::kTextLabelCount; ++l)
    if (chart.TextLabel(l).caption.isEmpty()) return l;
  return 0;
}

int NearestTextLabel(const TRChartModel &chart, double x, double y) {
  int best = 0;
  double bestDistance = 0;
  for (int l = 1; l <= ox::chart::kTextLabelCount; ++l) {
    const ox::chart::TTextLabel &t = chart.TextLabel(l);
    if (t.caption.isEmpty()) continue;
    const double d = std::hypot(t.x - x, t.y - y);
    // best == 0 accepts the first label with a caption at whatever distance. On equal distances
    // the lower number stays, and 0 is returned when no label has a caption.
    if (best == 0 || d < bestDistance) {
      best = l;
      bestDistance = d;
    }
  }
  return best;
}

QString ObjectOfItem(const ox::chart::TChartItem &item, const TDrawPanelData &p) {
  // classNo serves as the series number, which the panel data turns into a name.
  const QString name = p.SeriesName(item.classNo);
  switch (item.tag) {
  case ikCurve: return QStringLiteral("Интерполация (") + name + QLatin1Char(')');
  case ikConfidence: return QStringLiteral("Доверителен интервал (") + name + QLatin1Char(')');
  case ikPrediction: return QStringLiteral("Интервал на предсказване (") + name + QLatin1Char(')');
  default:
    return p.PanelKind() == TPanelKind::Interpol ? QStringLiteral("Данни (") + name + QLatin1Char(')') : QStringLiteral("Данни");
  }
}

QString PointerText(double x, double y) {
  auto shortest = [](double v) {
    char buf[40];
    // to_chars writes the fewest digits that read back as the same value, so 0.1 stays 0.1. It
    // uses a point whatever the locale, hence the replacement below: with a comma as separator 2.5
    // becomes 2,5.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    for (char &c : s)
      if (c == '.') c = vcl::DecimalSeparator();
    return QString::fromStdString(s);
  };
  return QStringLiteral("X = ") + shortest(x) + QStringLiteral("; Y = ") + shortest(y);
}
