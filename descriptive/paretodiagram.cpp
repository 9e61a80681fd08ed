#include "paretodiagram.h"

#include "SysUtils.h"
#include "datatable.h"
#include "outil.h"
#include "oxmat.h"
#include "StdText.h"

#include <algorithm>
#include <cmath>

using ox::chart::TBkMode;
using ox::chart::TBrushStyle;
using ox::chart::TCanvas;
using ox::chart::TPenMode;

namespace {

using vcl::Q;
int Trunc(double v) { return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9))); }

} // namespace

// ---- Data -------------------------------------------------------------------------------------

void TParetoData::Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows,
                        const TStrataRows &filter) {
  names_.clear();
  error_.clear();
  const size_t n = columns.size();
  for (int c : columns) names_.push_back(c >= 1 && c < grid.ColCount() ? ox::GetColumnProperty(c, 1, grid) : std::string());
  const size_t classes = static_cast<size_t>(filter.ClassCount());
  classSums_.assign(classes, std::vector<long double>(n, 0.0L));
  classSkipped_.assign(classes, std::vector<long long>(n, 0));
  const int lastRow = std::min(rows, grid.RowCount() - 1);
  // The columns are independent: each is summed in row order into sums of its own.
  std::vector<long double> sums(classes);
  for (size_t j = 0; j < n; ++j) {
    const int c = columns[j];
    if (c < 1 || c >= grid.ColCount()) continue;
    std::fill(sums.begin(), sums.end(), 0.0L);
    for (int r = 1; r <= lastRow; ++r) {
      const std::string_view cell = grid.CellView(c, r);
      if (cell.empty()) continue;
      const size_t cls = static_cast<size_t>(filter.RowClass(r));
      const double v = static_cast<double>(StrToFloatAny(cell));
      if (IsMissing(v)) {
        // A text (or a blank cell) among the numbers: left out of the sums and counted.
        if (!ox::TrimText(std::string(cell)).empty()) ++classSkipped_[cls][j];
        continue;
      }
      if (v < 0 && error_.empty())
        error_ = "Клетката на ред " + vcl::IntToStr(r) + " в колона " + names_[j] + " (\"" + std::string(cell) +
                 "\") е отрицателно число. Бройките не може да са отрицателни.";
      sums[cls] += v;
    }
    for (size_t cls = 0; cls < classes; ++cls) classSums_[cls][j] = sums[cls];
  }
}

void TParetoData::ChartSums(const TStrataRows &filter, int chart, std::vector<double> &sums,
                            std::vector<long long> &skipped) const {
  std::vector<long double> acc(names_.size(), 0.0L);
  skipped.assign(names_.size(), 0);
  const std::vector<char> pass = filter.PassingClasses(chart);
  for (size_t cls = 0; cls < classSums_.size(); ++cls) {
    if (!pass[cls]) continue;
    for (size_t j = 0; j < acc.size(); ++j) {
      acc[j] += classSums_[cls][j];
      skipped[j] += classSkipped_[cls][j];
    }
  }
  sums.assign(acc.begin(), acc.end());
}

// ---- Order of the categories --------------------------------------------------------------------

bool IsOtherCategory(const std::string &name) {
  const std::string low = LowerCaseText(name);
  return ContainsStr("друг", low) || ContainsStr("drug", low) || ContainsStr("other", low);
}

void OrderParetoCategories(const std::vector<std::string> &names, const std::vector<double> &values,
                           std::vector<std::string> &orderedNames, std::vector<double> &orderedValues) {
  orderedNames.clear();
  orderedValues.clear();
  long double other = 0;
  bool merged = false;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (IsOtherCategory(names[i])) {
      other += values[i];
      merged = true;
    } else {
      orderedNames.push_back(names[i]);
      orderedValues.push_back(values[i]);
    }
  }
  // Selection: for each position the first largest value among the rest moves there, so a later
  // equal value never wins.
  const size_t k = orderedValues.size();
  for (size_t w = 0; w < k; ++w) {
    size_t best = w;
    for (size_t i = w + 1; i < k; ++i)
      if (orderedValues[i] > orderedValues[best]) best = i;
    if (best != w) {
      std::swap(orderedValues[w], orderedValues[best]);
      std::swap(orderedNames[w], orderedNames[best]);
    }
  }
  if (merged) {
    orderedNames.emplace_back("Други");
    orderedValues.push_back(static_cast<double>(other));
  }
}

// ---- Drawing --------------------------------------------------------------------------------------

QString FitTextWithEllipsis(const TCanvas &canvas, const QString &text, double width) {
  QString result = text;
  qsizetype keep = text.size();
  while (canvas.TextWidth(result) >= width - 5 && keep > 1) {
    --keep;
    result = text.left(keep) + QStringLiteral("...");
  }
  return result;
}

namespace {

// The geometry of one diagram, shared by the label routines.
struct TDiagramFrame {
  int X0 = 0, Y0 = 0, W = 0, H = 0;
  double BarWidth = 0;
  int BottomArea = 0;
  int Right = 0;  // the right margin (the percentage axis of a large diagram)
};

// Rows a group of labels needs: rows grows from its value until the text is narrower than
// rows x BarWidth - 5. A group never takes more rows than there are bars (with as many rows every
// bar has a row of its own, and more rows only deepen the label area).
void LabelRowsNeeded(const TCanvas &c, const QString &text, int &rows, double barWidth, int bars) {
  const int width = c.TextWidth(text);
  while (rows < bars && width >= rows * barWidth - 5) ++rows;
}

int RowsFor(const TCanvas &c, const std::vector<QString> &texts, double barWidth) {
  int rows = 1;
  for (const QString &t : texts) LabelRowsNeeded(c, t, rows, barWidth, static_cast<int>(texts.size()));
  return rows;
}

// Label of bar s (1-based) in the group that begins at row a and has b rows: consecutive bars
// take consecutive rows of the group and cycle. A label has the b bars' width centred on its bar,
// cut to the frame's width at the ends (so the first and last labels neither leave the diagram
// nor run under the row titles and the axes' numbers); it is fitted and centred in that width.
void DrawStaggeredLabel(TCanvas &c, const TDiagramFrame &f, int a, int b, int s, const QString &text) {
  const int row = (s - 1) % b;
  const double centre = f.X0 + 80 + (s - 0.5) * f.BarWidth;
  const double lo = std::max(centre - b * f.BarWidth / 2, f.X0 + 81.0);
  const double hi = std::min(centre + b * f.BarWidth / 2, f.X0 + f.W - f.Right - 1.0);
  const QString t = FitTextWithEllipsis(c, text, hi - lo);
  const int x = Trunc((lo + hi - c.TextWidth(t)) / 2);
  const int y = f.Y0 + f.H - f.BottomArea + 15 * (a + row - 1);
  c.TextOut(x, y, t);
}

std::string PercentText(double v) { return vcl::Format("%4.2f", v) + "%"; }

} // namespace

double ParetoCountStep(double yMax) {
  if (!(yMax > 0) || !std::isfinite(yMax)) return 1;
  const double raw = yMax / 6;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (;;) {
    for (double m : {1.0, 2.0, 2.5, 5.0})
      if (m * power >= raw * (1 - 1e-12)) return m * power;
    power *= 10;
  }
}

void DrawParetoNotEnoughData(TCanvas &c, int x0, int y0, int w, int h, bool highlighted, const TParetoLooks &looks) {
  DrawNotEnoughDataCell(c, x0, y0, w, h, looks.OtherFont, highlighted);
}

void DrawParetoLegend(TCanvas &c, int x0, int y0, int w, int h, const std::vector<std::string> &names,
                      const TParetoLooks &looks) {
  c.SetPenMode(TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  ApplyPen(c, looks.AxesPen);
  c.Rectangle(x0 + 40, y0 + 8, x0 + w - 5, y0 + h);
  c.Rectangle(x0 + 40, y0 + 8, x0 + w - 5, y0 + 38);
  ApplyFont(c, looks.OtherFont);
  c.SetBkMode(TBkMode::Transparent);
  const QString title = QStringLiteral("Легенда");
  c.TextOut(x0 + 40 + (w - 45 - c.TextWidth(title)) / 2, y0 + 13, title);
  const int n = static_cast<int>(names.size());
  const int firstColumn = static_cast<int>(std::lround(n / 2.0 + 0.1));
  for (int i = 1; i <= n; ++i) {
    const bool second = i > firstColumn;
    const int j = second ? i - firstColumn : i;
    const int x = second ? x0 + w / 2 : x0 + 50;
    c.TextOut(x, y0 + 17 * j + 36, Q(vcl::IntToStr(i) + " - " + names[static_cast<size_t>(i - 1)]));
  }
  c.SetBkMode(TBkMode::Opaque);
}

TParetoDiagramResult DrawParetoDiagram(TCanvas &c, int x0, int y0, int w, int h, const std::vector<std::string> &names,
                                       const std::vector<double> &values, const TParetoSettings &st,
                                       const TParetoLooks &looks) {
  TParetoDiagramResult res;
  long double total = 0;
  for (double v : values) total += v;
  res.Total = static_cast<double>(total);
  if (st.AutoScaleY) {
    res.YMax = res.Total;
    res.YMaxText = vcl::Format("%4.4g", res.Total);
  } else {
    res.YMax = std::trunc(st.ManualYMax);
  }
  if (!(res.Total > 0) || !(res.YMax > 0)) {
    DrawParetoNotEnoughData(c, x0, y0, w, h, st.Highlighted, looks);
    return res;
  }
  OrderParetoCategories(names, values, res.Names, res.Values);
  const int k = static_cast<int>(res.Names.size());
  res.Drawn = true;

  // Clear the rectangle.
  c.SetPenMode(TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  ApplyPen(c, looks.AxesPen);
  ApplyFont(c, looks.AxesFont);
  c.SetBkMode(TBkMode::Opaque);

  const int right = st.Small ? 5 : 42;
  const int radius = st.Small ? 2 : 3;
  res.Top = st.ShowNames ? 25 : 8;
  TDiagramFrame f{x0, y0, w, h, (w - 80.0 - right) / std::max(1, k), 0, right};
  res.BarWidth = f.BarWidth;

  // Label texts and the rows each group needs.
  std::vector<QString> categoryTexts, countTexts, percentTexts, cumulativeTexts;
  long double cumulative = 0;
  for (int s = 1; s <= k; ++s) {
    const std::string &name = res.Names[static_cast<size_t>(s - 1)];
    if (st.Small) {
      const auto it = std::find(st.LegendNames.begin(), st.LegendNames.end(), name);
      categoryTexts.push_back(Q(vcl::IntToStr(it - st.LegendNames.begin() + 1)));
    } else {
      categoryTexts.push_back(Q(name));
    }
    const double v = res.Values[static_cast<size_t>(s - 1)];
    countTexts.push_back(Q(vcl::Format("%6.6g", v)));
    const double pct = v * 100 / res.Total;
    cumulative += pct;
    percentTexts.push_back(Q(PercentText(pct)));
    cumulativeTexts.push_back(Q(PercentText(static_cast<double>(cumulative))));
  }
  res.CategoryRows = RowsFor(c, categoryTexts, f.BarWidth);
  auto group = [&](bool shown, const std::vector<QString> &texts) {
    if (!shown) return 0;
    const int rows = RowsFor(c, texts, f.BarWidth);
    // On a small diagram a group that needs two rows is left out.
    if (st.Small && rows > 1) return 0;
    return std::min(2, rows);
  };
  res.CountRows = group(st.ShowCount, countTexts);
  res.PercentRows = group(st.ShowPercentage, percentTexts);
  res.CumulativeRows = group(st.ShowCumulative, cumulativeTexts);
  res.BottomArea = (res.CategoryRows + res.CountRows + res.PercentRows + res.CumulativeRows) * 15 + 6;
  f.BottomArea = res.BottomArea;
  res.ScaleY = (h - res.BottomArea - res.Top) / res.YMax;
  const int T = res.Top, B = res.BottomArea;

  // Frame.
  c.Rectangle(x0 + 80, y0 + T, x0 + w - right, y0 + h - B);

  // Count axis: round steps, up to Ymax (the factor absorbs the rounding of i * step).
  const double step = ParetoCountStep(res.YMax);
  for (int i = 0;; ++i) {
    const double v = i * step;
    if (v > res.YMax * (1 + 1e-12)) break;
    TParetoTick tick;
    tick.Value = v;
    tick.Y = y0 + h - Trunc(v * res.ScaleY + B);
    tick.CountText = vcl::FloatToStr(v);
    const QString count = Q(tick.CountText);
    c.Line(x0 + 80, tick.Y, x0 + 85, tick.Y);
    c.TextOut(x0 + 80 - 10 - c.TextWidth(count), tick.Y - c.TextHeight(count) / 2, count);
    res.Ticks.push_back(tick);
  }
  // Percentage axis of a large diagram: a tick every fifth of Ymax, labelled with the percentage
  // of the total that its count is (0, 20, .., 100 % with the automatic scale).
  for (int i = 0; !st.Small; ++i) {
    const double v = i * res.YMax / 5;
    if (v > res.YMax + res.YMax / 10) break;
    TParetoTick tick;
    tick.Value = v;
    tick.Y = y0 + h - Trunc(v * res.ScaleY + B);
    tick.PercentText = vcl::Format("%.3g", v * 100 / res.Total) + "%";
    c.Line(x0 + w - 41, tick.Y, x0 + w - 46, tick.Y);
    const QString pct = Q(tick.PercentText);
    c.TextOut(x0 + w - 38, tick.Y - c.TextHeight(pct) / 2, pct);
    res.PercentTicks.push_back(tick);
  }
  // Bar ticks.
  for (int t = 0; t <= k; ++t) {
    const int x = x0 + Trunc(t * f.BarWidth + 80);
    c.Line(x, y0 + h - B - 1, x, y0 + h - B - 6);
  }

  // Label rows, each group under the previous one.
  c.SetBrush(Qt::white);
  int row = 1;
  auto labels = [&](int rows, const std::vector<QString> &texts, const QString &title) {
    if (rows == 0) return;
    for (int s = 1; s <= k; ++s) DrawStaggeredLabel(c, f, row, rows, s, texts[static_cast<size_t>(s - 1)]);
    if (!title.isEmpty()) c.TextOut(x0 + 80 - c.TextWidth(title), y0 + h - B + 15 * (row - 1), title);
    row += rows;
  };
  labels(res.CategoryRows, categoryTexts, QString());
  labels(res.CountRows, countTexts, QStringLiteral("Брой"));
  labels(res.PercentRows, percentTexts, QStringLiteral("%"));
  labels(res.CumulativeRows, cumulativeTexts, QStringLiteral("Нат %"));

  if (st.ShowNames) {
    ApplyFont(c, looks.OtherFont);
    const QString title = Q(st.TitleText);
    c.TextOut(x0 + (w - c.TextWidth(title)) / 2, y0 + 3, title);
  }

  // Cumulative curve through the bars' right edges; points above Ymax are left out. The running
  // sum may exceed the total in its last bits (another order of addition): such a point counts as
  // the total.
  ApplyPen(c, looks.CurvePen);
  c.SetBrush(Qt::white);
  long double run = 0;
  for (int s = 1; s <= k; ++s) {
    const double v = res.Values[static_cast<size_t>(s - 1)];
    run += v;
    const double cs = static_cast<double>(run);
    if (cs > res.YMax * (1 + 1e-12)) continue;
    const int px = x0 + Trunc(s * f.BarWidth + 80);
    const int py = y0 + h - Trunc(std::min(cs, res.YMax) * res.ScaleY) - B;
    c.Ellipse(px - radius, py - radius, px + radius, py + radius);
    c.Line(px, py, x0 + Trunc((s - 1) * f.BarWidth + 80), y0 + h - Trunc((cs - v) * res.ScaleY) - B);
    res.CurvePoints.emplace_back(px, py);
  }

  // Bars; a bar above the top is cut at T - 5 and cross-hatched over the part cut off.
  for (int s = 1; s <= k; ++s) {
    const double v = res.Values[static_cast<size_t>(s - 1)];
    const int V = h - Trunc(v * res.ScaleY) - B;
    const int top = std::max(V, T - 5);
    const int left = x0 + Trunc((s - 1) * f.BarWidth + 80), rightEdge = x0 + Trunc(s * f.BarWidth + 80);
    ApplyPen(c, looks.BarPen);
    c.SetBrush(looks.BarBrush);
    c.Rectangle(left, y0 + top, rightEdge, y0 + h - B);
    res.Bars.emplace_back(QPoint(left, y0 + top), QPoint(rightEdge - 1, y0 + h - B - 1));
    if (V < T - 5) {
      c.SetBrush(Qt::black, TBrushStyle::bsDiagCross);
      c.Rectangle(left, y0 + top, rightEdge, y0 + (top - V));
      c.SetBrush(looks.BarBrush);
    }
  }

  if (st.ChartNumber != 1) {
    ApplyFont(c, looks.OtherFont);
    const QString number = Q(vcl::IntToStr(st.ChartNumber));
    c.SetBrush(Qt::white, TBrushStyle::bsClear);
    ApplyPen(c, looks.AxesPen);
    c.Rectangle(x0 + 80, y0 + T, x0 + 84 + c.TextWidth(number), y0 + T + c.TextHeight(number) + 2);
    c.SetBkMode(TBkMode::Transparent);
    c.TextOut(x0 + 82, y0 + T + 2, number);
    c.SetBkMode(TBkMode::Opaque);
  }
  if (st.Highlighted) InvertCell(c, x0, y0, w, h);
  return res;
}

std::vector<std::string> ParetoInfoLines(const std::vector<std::string> &names, const std::vector<double> &values,
                                         const std::vector<long long> &belowBlank, const std::vector<long long> &skipped) {
  std::vector<std::string> ordered;
  std::vector<double> v;
  OrderParetoCategories(names, values, ordered, v);
  long double sum = 0;
  for (double x : v) sum += x;
  std::vector<std::string> lines;
  long double cumulative = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const double pct = sum == 0 ? 0 : static_cast<double>(v[i] * 100 / sum);
    cumulative += pct;
    lines.push_back(vcl::Format("%20s ; %6.6g; %6.2f%%; %6.2f%%", ordered[i], v[i], pct, static_cast<double>(cumulative)));
  }
  const auto at = [](const std::vector<long long> &counts, size_t j) { return j < counts.size() ? counts[j] : 0; };
  for (size_t j = 0; j < names.size(); ++j)
    if (const std::string left = LeftOutNotice(names[j], at(belowBlank, j), at(skipped, j)); !left.empty())
      lines.push_back(left);
  return lines;
}
