#pragma once
// Two ways a result panel draws itself on a chart model: the interpolation scatter plot (the
// points of each visible series against X, joining lines, the fitted curve sampled at 81 points,
// confidence and prediction bands of straight-line and polynomial fits, multiplicity labels of
// coinciding points) and the Pareto chart (descending 3-D bars of the category sums with the
// "other" categories gathered last, the cumulative sum, a percentage scale and a label per bar).
//
// Every drawn item carries the series number as its class and an object kind as its tag (see
// TPanelItemKind), by which the window tells what the user clicked.

#include "CurveFit.h"
#include "RChartModel.h"
#include "drawpanel.h"

#include <functional>

enum TPanelItemKind : int {
  ikPoint = 1, ikJoiningLine = 2, ikCurve = 3, ikConfidence = 4, ikPrediction = 5, ikParetoBar = 10
};

// What the window says of a curve type that the data of a series cannot give.
inline constexpr const char *kCurveNotSuitable = "Данните не са подходящи за този метод";

// The curve of one series fitted as its settings say. The polynomial degree is kept below the
// number of rows (a degree of at least the row count is fitted as RowCount - 1, the highest the
// rows carry); Param holds the degree used (type 3) or the smoothing value (type 11).
struct TSeriesFit {
  int Type = 0;
  double Param = 0;
  TDataVector Coeffs;
  double Quality = -1;
  TCurveFit Fit;  // holds the kept points (the spline evaluates from them)
};
// Fits series i (from 1) of an interpolation panel; raises ECurveFitError when the type keeps
// too few points or has no finite factors for them.
void FitPanelSeries(const TDrawPanelData &panel, int series, TSeriesFit &fit);

// Half-widths of the confidence and prediction bands of a straight-line or polynomial fit of p
// coefficients at the points xs: c = t s sqrt(h), d = t' s sqrt(h + 1/m), h the leverage of x
// ((X'X)^-1 of the design rows 1, x, .., x^(p-1)), s^2 = SSE/(n - p), t and t' Student quantiles
// of n - p degrees of freedom at alpha/2. False when no band is defined (n <= p, a singular
// design, a level outside (0, 1)).
bool BandHalfWidths(std::span<const double> x, std::span<const double> y, const TSeriesFit &fit, int p,
                    double confidenceAlpha, double predictionAlpha, int futureObservations,
                    std::span<const double> xs, std::vector<double> &c, std::vector<double> &d);

// Draws an interpolation panel on chart (the panel's CurrentChart) and writes back each visible
// series' FitQuality and Equation, the axis ranges after automatic scaling, Title and the
// captions. message receives the texts shown to the user: a fit that refuses its points or a curve
// that cannot be evaluated (kCurveNotSuitable, for the spline's evaluation "..., поради повтарящи
// се данни по X или Y"); either way the series falls back to the straight line, once. Fewer than
// three rows: the chart is only cleared.
void DrawScatterPanel(TDrawPanelData &panel, ox::chart::TRChartModel &chart,
                      const std::function<void(const QString &)> &message = {});

// Draws a Pareto panel (category sums in Values[0]); a total of 0 or less only clears the chart.
// At most kTextLabelCount categories are labelled.
void DrawParetoPanel(TDrawPanelData &panel, ox::chart::TRChartModel &chart);

// Applies the stored or automatic X and Y ranges (automatic: the items' extent with a 10 % margin,
// written back into XLow..YHigh) and the axis types.
void ScalePanelChart(TDrawPanelData &panel, ox::chart::TRChartModel &chart);
