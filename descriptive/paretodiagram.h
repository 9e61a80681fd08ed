#pragma once
// Pareto diagrams without the window: the category sums of a chart (TParetoData) and the drawing
// of one diagram on a canvas inside a rectangle - bars in descending order with the "other"
// categories gathered into a last bar "Други", the cumulative curve through the bars' right
// edges, a count axis and (on a large diagram) a percentage axis, up to four staggered groups of
// label rows under the bars, the chart number and the selection mark of a small diagram. The
// same routines draw the Pareto window's large diagram, its small diagrams and the legend cell,
// and serve any other caller that draws a Pareto chart on a canvas.
//
// Sums are doubles (costs and hours are not whole numbers). A cell that is not a number is
// skipped and counted, never added.

#include "Canvas.h"
#include "GridData.h"
#include "chartlooks.h"
#include "levelfilter.h"

#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

// The category columns of a Pareto window read once: each category's name (descriptor field 1)
// and, per class of rows of the level filter, the sum of its numeric cells and the number of its
// cells that are not numbers. A chart's sums and counts add the classes its filter keeps.
class TParetoData {
public:
  // columns: the category columns in category order (subgroup columns, then data columns);
  // rows: the data rows 1..rows of the grid; filter: built on the same rows.
  void Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows, const TStrataRows &filter);
  const std::vector<std::string> &Names() const { return names_; }
  int CategoryCount() const { return static_cast<int>(names_.size()); }
  // The sums of chart and the numbers of non-numeric cells among its rows, one per category.
  void ChartSums(const TStrataRows &filter, int chart, std::vector<double> &sums, std::vector<long long> &skipped) const;
  // The refusal of the data: a negative count (the first one, by column and row), as the
  // chi-square test words it; empty when every number is 0 or more. A chart of refused data has
  // no diagram.
  const std::string &Error() const { return error_; }

private:
  std::string error_;
  std::vector<std::string> names_;
  std::vector<std::vector<long double>> classSums_;  // [class][category]
  std::vector<std::vector<long long>> classSkipped_;  // [class][category]
};

struct TParetoLooks {
  TPenLook BarPen{QColor(0, 64, 128), 1};
  QColor BarBrush{128, 128, 255};
  TPenLook AxesPen{QColor(0, 128, 0), 1};
  TFontLook AxesFont{ChartArial(11, true), Qt::black};
  TPenLook CurvePen{QColor(255, 0, 0), 1};
  TFontLook OtherFont{ChartArial(11, true), Qt::black};
};

struct TParetoSettings {
  bool AutoScaleY = true;
  double ManualYMax = 0;  // the typed top of the count axis (the window accepts only >= 1)
  bool ShowNames = false, ShowCount = true, ShowPercentage = true, ShowCumulative = true;
  bool Small = false;       // a diagram of the strata page: narrower margins, labels by number
  int ChartNumber = 1;      // 1 the large diagram; a small diagram writes its number
  bool Highlighted = false; // the selected small diagram: drawn inverted
  std::string TitleText;    // the kept level names, written above the diagram with ShowNames
  // The categories of the large diagram in the order drawn: a small diagram labels each bar with
  // the position of its category here (the legend cell lists them).
  std::vector<std::string> LegendNames;
};

// One tick of the count axis (CountText) or of the percentage axis (PercentText); Value is the
// count at the tick.
struct TParetoTick {
  double Value = 0;
  int Y = 0;
  std::string CountText, PercentText;
};

// The step of the count axis: the smallest of 1, 2, 2.5 and 5 times a power of 10 that divides
// [0, yMax] into at most 6 parts (1 for a yMax that is not positive or not finite).
double ParetoCountStep(double yMax);

struct TParetoDiagramResult {
  bool Drawn = false;        // false: the total was not positive ("Недостатъчно данни")
  double Total = 0, YMax = 0;
  std::string YMaxText;      // Format("%4.4g", Total) with the automatic scale
  std::vector<std::string> Names;  // the categories as drawn; "Други" last when others merged
  std::vector<double> Values;
  double BarWidth = 0, ScaleY = 0;
  int Top = 0, BottomArea = 0;
  int CategoryRows = 0, CountRows = 0, PercentRows = 0, CumulativeRows = 0;
  std::vector<TParetoTick> Ticks;         // count axis: 0, step, 2 step, .. up to YMax
  std::vector<TParetoTick> PercentTicks;  // large diagram: every fifth of YMax up to YMax + YMax/10
  std::vector<QPoint> CurvePoints;  // the centres of the cumulative curve's markers
  std::vector<QRect> Bars;          // bar s-1 of category s: left, top, right, bottom (exclusive)
};

// Whether a category name marks "other" categories: it contains "друг" (any case of the
// Bulgarian letters), "drug" or "other" (any case of the Latin letters).
bool IsOtherCategory(const std::string &name);

// The categories of a diagram in the order drawn: the others removed and summed into a last
// category "Други" (when there was one), the rest in descending order of value by selection, so
// that equal values keep their order.
void OrderParetoCategories(const std::vector<std::string> &names, const std::vector<double> &values,
                           std::vector<std::string> &orderedNames, std::vector<double> &orderedValues);

// Draws the diagram of names/values into the rectangle (x0, y0, w x h). A total that is not
// positive draws the "Недостатъчно данни" cell.
TParetoDiagramResult DrawParetoDiagram(ox::chart::TCanvas &canvas, int x0, int y0, int w, int h,
                                       const std::vector<std::string> &names, const std::vector<double> &values,
                                       const TParetoSettings &settings, const TParetoLooks &looks);

// The legend cell of the strata page: "Легенда" and one line "n - name" per category of the large
// diagram, in two columns.
void DrawParetoLegend(ox::chart::TCanvas &canvas, int x0, int y0, int w, int h, const std::vector<std::string> &names,
                      const TParetoLooks &looks);

// The empty diagram: white, "Недостатъчно данни" in the middle, inverted when highlighted.
void DrawParetoNotEnoughData(ox::chart::TCanvas &canvas, int x0, int y0, int w, int h, bool highlighted,
                             const TParetoLooks &looks);

// text shortened, one character at a time with "..." appended, until it is narrower than
// width - 5 or one character of it is left.
QString FitTextWithEllipsis(const ox::chart::TCanvas &canvas, const QString &text, double width);

// The result lines of the information pop-up for a diagram: one line per category as drawn,
// "%20s ; %6.6g; %6.2f%%; %6.2f%%" of name, value, percentage and cumulative percentage, then,
// in category order, the notice (LeftOutNotice) of each category column that left cells out:
// belowBlank[j] texts below the rows read and skipped[j] cells that are not numbers (a missing
// entry counts 0).
std::vector<std::string> ParetoInfoLines(const std::vector<std::string> &names, const std::vector<double> &values,
                                         const std::vector<long long> &belowBlank, const std::vector<long long> &skipped);
