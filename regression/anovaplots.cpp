/*
 * Draws an analysis of variance record as one of three kinds of plot, chosen by words in the plot
 * type text. DrawAnovaPanel builds the title, takes charts by a running number, prepares their
 * scales and passes the series to DrawAnovaSeries, which adds marks, interval bars and joining
 * lines. The panel record carries the state between the two: title, chart number and series number
 * must be set in it before a series is drawn. Charts are first fitted to their own data, and at
 * the end those that show statistics receive one common Y range.
 */
#include "anovaplots.h"

#include "olibdraw.h"
#include "oxmat.h"
#include "scatterpanel.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

using ox::chart::TRChartModel;
using ox::chart::TScale;
using ox::chart::TScaleType;

namespace {

const QColor kLegendColour(223, 235, 253);

// The match is case-sensitive and looks at the whole title. DrawAnovaPanel puts PlotType into the
// title, and that is how the series code learns which plot it is drawing.
bool TitleHas(const TDrawPanelData &p, const char *text) { return p.Title.contains(QString::fromUtf8(text)); }

// True for series that take colour and marker from the tables by number instead of from the
// panel's Series list. The legend and the matrix charts depend on it to show one level in one
// colour.
bool IsInteractionSeries(const TDrawPanelData &p) {
  return p.PanelKind() == TPanelKind::Anova && TitleHas(p, "Взаимодействия");
}

// Colour and marker of the interaction series s (from 0): row s + 1 of the tables.
QColor TableColour(int s) {
  // The index wraps round, so a factor with more levels than the table has entries starts again
  // from the first colour instead of reading past the end. TableMarker wraps in the same way, by
  // the size of its own table.
  const auto t = ox::chart::ColorTable();
  const auto &c = t[static_cast<size_t>(s) % t.size()];
  return QColor(c.r, c.g, c.b);
}
int TableMarker(int s) {
  const auto t = ox::chart::MarkerTable();
  return t[static_cast<size_t>(s) % t.size()].code;
}

// The tables may be shorter than the level count or have rows of unequal length; a position
// outside them reads as MissingValue, which the drawing skips. A column computed as f - 1 with f =
// 0 turns into a huge index and ends the same way.
double Cell(const TDataMatrix &m, size_t r, size_t c) {
  return r < m.size() && c < m[r].size() ? m[r][c] : MissingValue;
}

// The level chart settings: scales, colours, the X caption.
void LevelChartLook(const TDrawPanelData &p, TRChartModel &chart, int minXTicks, const QString &xCaption) {
  chart.TextLabel(1).caption.clear();
  chart.TextLabel(1).visible = false;
  TScale &xb = chart.Scale(TScaleType::sctXB), &yl = chart.Scale(TScaleType::sctYL);
  chart.Scale(TScaleType::sctXT).visible = false;
  chart.Scale(TScaleType::sctYR).visible = false;
  xb.visible = p.XAxisVisible == kShown;
  yl.visible = p.YAxisVisible == kShown;
  xb.shortTicks = yl.shortTicks = false;
  // The X positions are level numbers 1, 2, 3 and so on, which mean nothing to the reader, so only
  // the Y scale shows numbers.
  xb.showNumbers = false;
  yl.showNumbers = true;
  xb.minTicks = minXTicks;
  xb.caption = xCaption;
  // The level names take the line below the axis; the caption goes under them.
  xb.captionPosY = QFontMetrics(xb.font).height();
  chart.frameColor = p.FrameColor;
  chart.chartColor = p.BackColor;
}

// Pairs of levels (a of factor i, b of factor j) that occur together, from the combinations.
std::vector<std::vector<char>> PairPresence(const an2 &a, size_t fi, size_t fj) {
  auto levelIndex = [&](size_t factor, const std::string &text) {
    for (size_t l = 0; l < a.LevelNames.size(); ++l)
      if (factor < a.LevelNames[l].size() && a.LevelNames[l][factor] == text) return static_cast<int>(l);
    // A text that is not among the factor's level names gives -1, and the combination is then
    // ignored.
    return -1;
  };
  const size_t L = a.LevelNames.size();
  std::vector<std::vector<char>> present(L, std::vector<char>(L, 0));
  for (const auto &cell : a.CellLevels) {
    if (fi >= cell.size() || fj >= cell.size()) continue;
    const int x = levelIndex(fi, cell[fi]), y = levelIndex(fj, cell[fj]);
    if (x >= 0 && y >= 0) present[static_cast<size_t>(x)][static_cast<size_t>(y)] = 1;
  }
  return present;
}

// The mean of level x of the first factor with level y of the second, for the pair numbered pair.
// A pair of levels that never occurs together gives MissingValue whatever InterMeans holds there,
// so the line breaks instead of passing through a value with no observations behind it.
double PairMean(const an2 &a, size_t x, size_t y, size_t pair, const std::vector<std::vector<char>> &present) {
  if (x >= present.size() || y >= present[x].size() || !present[x][y]) return MissingValue;
  if (x >= a.InterMeans.size() || y >= a.InterMeans[x].size() || pair >= a.InterMeans[x][y].size()) return MissingValue;
  return a.InterMeans[x][y][pair];
}

// The X positions of the levels or combinations: n = 3 gives 1, 2, 3, and zero or a negative n
// gives an empty vector.
std::vector<double> OneTo(int n) {
  std::vector<double> x(static_cast<size_t>(std::max(0, n)));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = i + 1;
  return x;
}

} // namespace

// The order of the tests decides when several words occur: a text with both "комбинации" and
// "нива" is a combinations plot, because that test comes first. A text with none of the words
// gives None, for which DrawAnovaPanel draws no chart.
TAnovaPlot AnovaPlotOf(const QString &t) {
  if (t.contains(QStringLiteral("Бонферони")) || t.contains(QStringLiteral("комбинации"))) return TAnovaPlot::Combinations;
  if (t.contains(QStringLiteral("Главни ефекти")) || t.contains(QStringLiteral("нива"))) return TAnovaPlot::Levels;
  if (t.contains(QStringLiteral("Взаимодействия"))) return TAnovaPlot::Interactions;
  return TAnovaPlot::None;
}

// Works in layers: margins, the overall mean line, marks, interval bars, the joining line, and
// last the axis range. The chart keeps current colour, line style and tag as drawing state, so
// every layer sets what it needs before it draws. Only the first min(x.size(), y.size()) points
// are used.
void DrawAnovaSeries(TDrawPanelData &p, TRChartModel &chart, const std::vector<double> &x, const std::vector<double> &y,
                     bool keep) {
  if (!keep) chart.RemoveAllItems();
  const int s = p.CurrentSeriesNo, f = p.CurrentChartNo;
  const bool interactionTitle = TitleHas(p, "Взаимодействия");
  if (!interactionTitle && p.MarginBottom > 0) {
    // The combinations chart keeps the bottom margin it already has, because DrawAnovaPanel has
    // just enlarged it by the number of factors; the panel's own margin would undo that.
    const bool combinations = TitleHas(p, "Бонферони") || TitleHas(p, "комбинации");
    int top = p.MarginTop + 10;
    if (TitleHas(p, "Главни ефекти") || TitleHas(p, "нива")) top = p.MarginTop;
    chart.SetMargins(p.MarginLeft, top, p.MarginRight, combinations ? chart.MarginBottom() : p.MarginBottom);
  }
  const size_t n = std::min(x.size(), y.size());
  // Main effects get a dotted red line at the mean of the level means that are present. Means of
  // 2, missing and 4 put it at 3; it weights the levels equally, whatever their sizes.
  if (n > 0 && TitleHas(p, "Главни ефекти")) {
    std::vector<double> present;
    for (size_t i = 0; i < n; ++i)
      if (!IsMissing(y[i])) present.push_back(y[i]);
    chart.SetDataColor(Qt::red);
    chart.SetLineStyle(ox::chart::TPenStyle::psDot);
    chart.SetLineWidth(1);
    chart.SetTagDefault(0);
    if (!present.empty()) chart.Line(x[0], MeanOf(present), x[n - 1], MeanOf(present));
  }
  const bool normal = !IsInteractionSeries(p);
  // A null props means table colours and a plain solid line: for interaction series, and for a
  // series number the panel has no properties for. Marks and the joining line both follow this
  // choice.
  const TSeriesProps *props = normal && s >= 0 && static_cast<size_t>(s) < p.Series.size() ? &p.Series[static_cast<size_t>(s)] : nullptr;
  chart.SetClassDefault(s);
  chart.SetDataColor(props ? ox::chart::ColorByName(props->PointColor) : TableColour(s));
  chart.SetTagDefault(1);
  const int marker = props ? ox::chart::MarkerByName(props->PointMarker) : TableMarker(s);
  for (size_t i = 0; i < n; ++i)
    if (!IsMissing(y[i])) chart.MarkAt(x[i], y[i], marker);

  // Interval bars belong to the plots of level means with intervals and of combinations. Their
  // bounds come from LevelLow and LevelHigh, which the report must have filled for the same plot
  // type.
  if (p.PanelKind() == TPanelKind::Anova && !interactionTitle && !TitleHas(p, "Главни ефекти")) {
    chart.SetTagDefault(0);
    chart.SetLineStyle(ox::chart::TPenStyle::psSolid);
    double smallestHigh = 1e308, largestLow = -1e308;
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      // Rows are the points and the column is the chart number less one. A combinations chart has
      // number 1 and so reads column 0, the only column the report writes for combinations.
      const double lo = Cell(p.Anova.LevelLow, i, static_cast<size_t>(f - 1));
      const double hi = Cell(p.Anova.LevelHigh, i, static_cast<size_t>(f - 1));
      if (IsMissing(lo) || IsMissing(hi) || IsMissing(y[i])) continue;
      chart.Line(x[i], lo, x[i], hi);
      chart.Line(x[i] - 0.15, lo, x[i] + 0.15, lo);
      chart.Line(x[i] - 0.15, hi, x[i] + 0.15, hi);
      smallestHigh = std::min(smallestHigh, hi);
      largestLow = std::max(largestLow, lo);
      any = true;
    }
    // The intervals share a band when the smallest upper bound is not below the largest lower
    // bound. Intervals 1 to 4, 3 to 6 and 2 to 5 give 4 and 3, so dotted lines mark 3 and 4; with
    // 1 to 2 and 3 to 4 nothing is common and no band is drawn.
    if (any && n > 0 && smallestHigh >= largestLow) {
      // The band common to every interval.
      chart.SetDataColor(Qt::gray);
      chart.SetLineStyle(ox::chart::TPenStyle::psDot);
      chart.Line(x[0], smallestHigh, x[n - 1], smallestHigh);
      chart.Line(x[0], largestLow, x[n - 1], largestLow);
    }
  }
  if (props) {
    chart.SetDataColor(ox::chart::ColorByName(props->LineColor));
    chart.SetLineWidth(props->LineWidth);
    chart.SetLineStyle(static_cast<ox::chart::TPenStyle>(ox::chart::LineStyleByName(props->LineStyle)));
  } else {
    chart.SetDataColor(TableColour(s));
    chart.SetLineWidth(1);
    chart.SetLineStyle(ox::chart::TPenStyle::psSolid);
  }
  chart.SetTagDefault(2);
  // Both ends must be present, so a missing point removes the segments on its two sides and the
  // neighbours are not joined across the gap.
  for (size_t i = 1; i < n; ++i)
    if (!IsMissing(y[i - 1]) && !IsMissing(y[i])) chart.Line(x[i - 1], y[i - 1], x[i], y[i]);
  chart.SetTagDefault(0);

  // The fitted limits are stored in the panel before SetRange uses them. When the limits are not
  // automatic, or fitting fails, the panel's earlier values apply. Combinations start at 0 on X.
  if (p.XLimits == kAutomatic && chart.AutoRangeX(1, 10)) {
    p.XLow = (TitleHas(p, "Бонферони") || TitleHas(p, "комбинации")) ? 0 : chart.Layer(1).xLow;
    p.XHigh = chart.Layer(1).xHigh;
  }
  if (p.YLimits == kAutomatic && chart.AutoRangeY(1, 10)) {
    p.YLow = chart.Layer(1).yLow;
    p.YHigh = chart.Layer(1).yHigh;
  }
  chart.SetRange(1, p.XLow, p.YLow, p.XHigh, p.YHigh);
  chart.gridStyle = p.ShowGrid ? ox::chart::TGridStyle::gsDotLines : ox::chart::TGridStyle::gsNone;
}

// The path is title, then one of the three plot branches, then the common Y range. With no level
// means, or a type that names no ANOVA plot, only the title and YLimits change and the existing
// charts are left alone.
void DrawAnovaPanel(TDrawPanelData &p, TAnovaCharts &charts, std::vector<std::vector<int>> &matrix) {
  matrix.clear();
  const int listed = charts.Count();
  int k = 0;
  // Numbers are handed out from 1 without gaps, as Chart makes a new chart only for the number
  // just above the count. After the call k is the number of the chart returned, and the code below
  // uses it so.
  auto next = [&]() -> TRChartModel & { return charts.Chart(++k); };
  const int S = p.SubgroupCount, D = p.DataCount;
  QString factors;
  for (int f = 0; f < S && static_cast<size_t>(f) < p.Names.size(); ++f) factors += p.Names[static_cast<size_t>(f)] + (f + 1 < S ? QStringLiteral(",") : QString());
  // Names holds the factors first and the response last: with two subgroups and one data column
  // the response is Names[2].
  const QString response = static_cast<size_t>(S + D - 1) < p.Names.size() ? p.Names[static_cast<size_t>(S + D - 1)] : QString();
  p.Title = QStringLiteral("ANOVA:") + p.PlotType + QStringLiteral(" - ") + response + QLatin1Char('(') + factors + QLatin1Char(')');
  // Automatic limits make DrawAnovaSeries fit each chart to its own data; the fitted ranges are
  // then merged by track. Left at manual from an earlier drawing, the old range would be used
  // again.
  p.YLimits = kAutomatic;
  double top = -1e304, bottom = 1e304;
  // Call it after the last series of a chart, since each DrawAnovaSeries call sets the range anew.
  auto track = [&](const TRChartModel &c) {
    top = std::max(top, c.Layer(1).yHigh);
    bottom = std::min(bottom, c.Layer(1).yLow);
  };
  const an2 &a = p.Anova;
  const TAnovaPlot plot = AnovaPlotOf(p.PlotType);
  std::vector<int> shared;  // charts that take the common Y range
  if (!a.LevelMeans.empty() && plot == TAnovaPlot::Levels) {
    const int F = static_cast<int>(a.LevelMeans[0].size());
    for (int f = 0; f < F; ++f) {
      const int L = f < static_cast<int>(a.FactorLevels.size()) ? a.FactorLevels[static_cast<size_t>(f)] : 0;
      std::vector<double> y(static_cast<size_t>(L));
      for (int l = 0; l < L; ++l) y[static_cast<size_t>(l)] = Cell(a.LevelMeans, static_cast<size_t>(l), static_cast<size_t>(f));
      TRChartModel &chart = next();
      const QString name = static_cast<size_t>(f) < p.Names.size() ? p.Names[static_cast<size_t>(f)] : QString();
      LevelChartLook(p, chart, std::min(10, L), name);
      charts.SetChartNo(k, f + 1);
      p.CurrentFactorName = name;
      p.CurrentChartNo = f + 1;
      p.CurrentSeriesNo = 0;
      DrawAnovaSeries(p, chart, OneTo(L), y, false);
      track(chart);
      shared.push_back(k);
    }
    // Charts left over from an earlier plot with more factors are released.
    charts.FreeAbove(F);
  } else if (!a.LevelMeans.empty() && plot == TAnovaPlot::Combinations) {
    const bool bonferroni = p.PlotType.contains(QStringLiteral("Бонферони"));
    const int C = static_cast<int>(p.AnovaCells.size());
    std::vector<double> y(static_cast<size_t>(C));
    for (int c = 0; c < C; ++c) {
      // Bonferroni plots show standard deviations and the other combinations plots show means, so
      // one observation is enough for a mean but leaves a gap in a Bonferroni plot.
      const TDataVector &v = p.AnovaCells[static_cast<size_t>(c)];
      // A standard deviation needs two observations.
      y[static_cast<size_t>(c)] = v.empty() || (bonferroni && v.size() < 2) ? MissingValue : bonferroni ? StdDevOf(v) : MeanOf(v);
    }
    TRChartModel &chart = next();
    LevelChartLook(p, chart, C, QString());
    if (p.MarginBottom > 0)
      chart.SetMargins(chart.MarginLeft(), chart.MarginTop(), chart.MarginRight(), (p.MarginBottom / 2) * a.FactorCount);
    // Chart number 1 selects column 0 of the bounds in DrawAnovaSeries.
    charts.SetChartNo(k, 1);
    p.CurrentChartNo = 1;
    p.CurrentFactorName = p.Names.empty() ? QString() : p.Names[0];
    p.CurrentSeriesNo = 0;
    DrawAnovaSeries(p, chart, OneTo(C), y, false);
    track(chart);
    shared.push_back(k);
    charts.FreeAbove(1);
  } else if (!a.LevelMeans.empty() && plot == TAnovaPlot::Interactions) {
    const int N = a.FactorCount;
    matrix.assign(static_cast<size_t>(N), std::vector<int>(static_cast<size_t>(N), 0));
    // Counts the factor pairs in the order of the loops below, which must match the last index of
    // InterMeans. For three factors (0,1), (0,2), (1,2) are pairs 0, 1, 2.
    size_t pair = 0;
    auto levels = [&](int f) { return f < static_cast<int>(a.FactorLevels.size()) ? a.FactorLevels[static_cast<size_t>(f)] : 0; };
    // Always called with r < c. The upper chart stands at row r, column c, the lower one at row c,
    // column r, so r == 0 means the top row for an upper chart but the left column for a lower
    // one. Scales and wide margins go only to charts on the outer edge; inner ones keep margins of
    // 1.
    auto offDiagonal = [&](TRChartModel &chart, int r, int c, bool upper) {
      chart.chartColor = p.BackColor;
      chart.frameColor = p.FrameColor;
      chart.TextLabel(1).visible = false;
      for (TScaleType t : {TScaleType::sctXB, TScaleType::sctXT, TScaleType::sctYL, TScaleType::sctYR}) {
        TScale &sc = chart.Scale(t);
        sc.visible = false;
        sc.showNumbers = false;
        sc.shortTicks = false;
        sc.caption.clear();
      }
      // The horizontal axis carries the levels of factor c in the upper chart and of factor r
      // in the lower one, and is named after that factor.
      const size_t onX = static_cast<size_t>(upper ? c : r);
      chart.Scale(TScaleType::sctXB).caption = chart.Scale(TScaleType::sctXT).caption =
          onX < p.Names.size() ? p.Names[onX] : QString();
      chart.Scale(TScaleType::sctYL).minTicks = chart.Scale(TScaleType::sctYR).minTicks = 2;
      const int h = QFontMetrics(chart.Scale(TScaleType::sctXB).font).height();
      chart.Scale(TScaleType::sctXB).captionPosY = h;
      chart.Scale(TScaleType::sctXT).captionPosY = -h;
      int ml = 1, mt = 1, mr = 1, mb = 1;
      if (upper) {
        if (r == 0) {
          mt = 40;
          chart.Scale(TScaleType::sctXT).visible = true;
        }
        if (c == N - 1) {
          mr = 70;
          chart.Scale(TScaleType::sctYR).visible = true;
        }
      } else {
        if (r == 0) {
          ml = 70;
          chart.Scale(TScaleType::sctYL).visible = true;
        }
        if (c == N - 1) {
          mb = 40;
          chart.Scale(TScaleType::sctXB).visible = true;
        }
      }
      chart.SetMargins(ml, mt, mr, mb);
    };
    for (int r = 0; r < N; ++r) {
      // The legend of factor r on the diagonal.
      TRChartModel &legend = next();
      legend.RemoveAllItems();
      for (TScaleType t : {TScaleType::sctXB, TScaleType::sctXT, TScaleType::sctYL, TScaleType::sctYR})
        legend.Scale(t).visible = false;
      legend.chartColor = kLegendColour;
      int ml = 1, mt = 1, mr = 1, mb = 1;
      // The first legend lies in the top left corner and the last in the bottom right, so their
      // margins repeat those of the edge charts beside them and the frames line up.
      if (r == 0) mt = 40, ml = 70;
      if (r == N - 1) mb = 40, mr = 70;
      legend.SetMargins(ml, mt, mr, mb);
      p.MatrixRow = p.MatrixColumn = r + 1;
      matrix[static_cast<size_t>(r)][static_cast<size_t>(r)] = k;
      const int Lr = levels(r);
      for (int i = 0; i < Lr; ++i) {
        p.CurrentSeriesNo = i;
        // Level i is a flat row of marks at height i, drawn as series i so that it has the colour
        // and marker of that level in the charts of matrix row r. The first level clears the chart
        // and the others add to it.
        DrawAnovaSeries(p, legend, OneTo(Lr), std::vector<double>(static_cast<size_t>(Lr), i), i > 0);
        legend.SetDataColor(Qt::black);
        legend.Text(Lr + 1, i, 8, QString::fromStdString(a.LevelNames[static_cast<size_t>(i)][static_cast<size_t>(r)]));
        // The series call has just reset the range, so it is widened again after every level. With
        // three levels the names stand at x = 4 and the title at y = 3, inside an upper limit of 5
        // on both axes.
        legend.SetRange(1, legend.Layer(1).xLow, legend.Layer(1).yLow - 0.5, Lr + 2, Lr + 2);
      }
      legend.SetDataColor(Qt::black);
      legend.font.setBold(true);
      ox::chart::TTextLabel &title = legend.TextLabel(1);
      title.caption = static_cast<size_t>(r) < p.Names.size() ? p.Names[static_cast<size_t>(r)] : QString();
      title.x = (legend.Layer(1).xLow + legend.Layer(1).xHigh) / 2;
      title.y = Lr;
      title.textColor = Qt::black;
      title.font.setBold(true);
      title.font.setPointSize(10);
      title.hAlign = ox::chart::THAlign::Center;
      title.mode = ox::chart::TTextLabelMode::tlShadow;
      title.visible = true;

      // Each pair gives two views of the same means: the upper chart has a line per level of r
      // over the levels of c, the lower one a line per level of c over the levels of r. Lines in a
      // matrix row are therefore always read with the legend on that row's diagonal.
      for (int c = r + 1; c < N; ++c, ++pair) {
        const auto present = PairPresence(a, static_cast<size_t>(r), static_cast<size_t>(c));
        TRChartModel &upper = next();
        offDiagonal(upper, r, c, true);
        charts.SetChartNo(k, c + 1);
        p.CurrentChartNo = c + 1;
        p.MatrixRow = r + 1;
        p.MatrixColumn = c + 1;
        p.ChartColumns = N;
        matrix[static_cast<size_t>(r)][static_cast<size_t>(c)] = k;
        shared.push_back(k);
        for (int i = 0; i < levels(r); ++i) {
          std::vector<double> y(static_cast<size_t>(levels(c)));
          for (int j = 0; j < levels(c); ++j) y[static_cast<size_t>(j)] = PairMean(a, static_cast<size_t>(i), static_cast<size_t>(j), pair, present);
          p.CurrentSeriesNo = i;
          DrawAnovaSeries(p, upper, OneTo(levels(c)), y, i > 0);
        }
        TRChartModel &lower = next();
        offDiagonal(lower, r, c, false);
        charts.SetChartNo(k, r + 1);
        p.CurrentChartNo = r + 1;
        p.MatrixRow = c + 1;
        p.MatrixColumn = r + 1;
        matrix[static_cast<size_t>(c)][static_cast<size_t>(r)] = k;
        shared.push_back(k);
        for (int i = 0; i < levels(c); ++i) {
          std::vector<double> y(static_cast<size_t>(levels(r)));
          // The indexes change places: the level of r is still the first argument, but it now runs
          // along X.
          for (int j = 0; j < levels(r); ++j) y[static_cast<size_t>(j)] = PairMean(a, static_cast<size_t>(j), static_cast<size_t>(i), pair, present);
          p.CurrentSeriesNo = i;
          DrawAnovaSeries(p, lower, OneTo(levels(r)), y, i > 0);
        }
        // Legends are neither tracked nor shared, because their Y values are row numbers and would
        // distort the range of the means.
        track(lower);
        track(upper);
      }
    }
    charts.FreeAbove(k);
  }
  (void)listed;
  p.YLimits = kManual;
  // The start values leave top below bottom when no chart was tracked, and the panel's range then
  // stays as it was.
  if (top > bottom) {
    p.YHigh = top;
    p.YLow = bottom;
    for (int c : shared) {
      TRChartModel &chart = charts.Chart(c);
      chart.SetYRange(1, p.YLow, p.YHigh);
    }
  }
}
