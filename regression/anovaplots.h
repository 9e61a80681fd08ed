#pragma once
// The plots of an ANOVA panel, drawn from the analysis record that the report has just filled:
// one chart per factor with the level means (main effects, or means with their confidence
// intervals), one chart of every combination of levels (means or standard deviations with their
// intervals), or the square matrix of charts of all two-factor interactions with a legend chart
// of each factor on the diagonal. All charts of one plot share one Y range.
//
// A mean that has no observations (a pair of levels that never occur together) and a standard
// deviation of fewer than two observations are left out of the plot: the line joining the
// points breaks there.

#include "RChartModel.h"
#include "drawpanel.h"

#include <vector>

// The charts of a panel as the ANOVA drawing uses them, numbered from 1 in their order on the
// panel; the widgets keep them (orvexpanel.h), tests may keep plain models.
class TAnovaCharts {
public:
  virtual ~TAnovaCharts() = default;
  virtual int Count() const = 0;
  // Chart k (1..Count()); k = Count() + 1 makes a new chart and returns it.
  virtual ox::chart::TRChartModel &Chart(int k) = 0;
  virtual void SetChartNo(int k, int chartNo) = 0;
  // Frees the charts numbered above k.
  virtual void FreeAbove(int k) = 0;
};

// The kind of plot a PlotType names.
enum class TAnovaPlot { None, Levels, Combinations, Interactions };
TAnovaPlot AnovaPlotOf(const QString &plotType);

// Draws the plot of panel on its charts; matrix receives, for the interaction plot, the number
// of the chart at [row][column] (empty otherwise). Writes Title, the ANOVA drawing state and the
// common Y range (YLimits "ръчно", YLow..YHigh), which it also gives the charts that share it.
void DrawAnovaPanel(TDrawPanelData &panel, TAnovaCharts &charts, std::vector<std::vector<int>> &matrix);

// Draws one series of x, y on chart with the panel's drawing state (CurrentSeriesNo,
// CurrentChartNo, Title, Kind); keep = false clears the chart first. A y of MissingValue is no
// point.
void DrawAnovaSeries(TDrawPanelData &panel, ox::chart::TRChartModel &chart, const std::vector<double> &x,
                     const std::vector<double> &y, bool keep);
