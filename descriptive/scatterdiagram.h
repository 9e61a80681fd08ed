#pragma once
// Scatter diagrams without the window: the least-squares line of Y on X with its confidence and
// prediction bands (TScatterFit), and the drawing of one scatter chart on a canvas inside a
// rectangle - the frame, on a main chart the ticks, grid and axis names, the kept level names,
// the pairs with their repeat counts, the line and its bands fitted to the pairs inside the
// plotted range, the means, r, n and the equation. The scatter window draws its main chart and
// its small charts with it; any other caller can draw a scatter chart on a canvas the same way.
//
// Where the fit is not defined the chart still shows the points: with all X equal there is no
// line and the texts say "неопределено"; with two pairs in range the line is drawn but no band
// (no residual degrees of freedom). An axis range of zero width is widened around its value.

#include "Canvas.h"
#include "chartlooks.h"
#include "oxmat.h"

#include <QLine>
#include <QPoint>
#include <QPolygon>

#include <string>
#include <vector>

// The least-squares line of y on x over n pairs.
struct TScatterFit {
  int N = 0;
  double XMean = MissingValue, YMean = MissingValue;
  double Qx = 0, Qy = 0, Qxy = 0, SumX2 = 0;  // sums of squares about the means; sum of x^2
  double R = MissingValue;    // Qxy / sqrt(Qx Qy); missing when X or Y does not vary
  double B1 = MissingValue;   // Qxy / Qx; missing when X does not vary
  double B0 = MissingValue;   // ymean - B1 xmean
  double S = MissingValue;    // residual standard deviation, divisor n - 2 (missing for n < 3)
  double TQuantile = MissingValue;  // Student quantile of upper tail alpha/2 with n - 2 degrees of freedom
};

// Fits the line to the pairs (x[i], y[i]) and takes the quantile for the significance level alpha.
TScatterFit FitScatterLine(const std::vector<double> &x, const std::vector<double> &y, double alpha);
// Half width of the band at x: TQuantile S sqrt((x - xmean)^2/Qx + 1/future + 1/n), the
// confidence band without the 1/future term (future = 0); missing where the fit has no S.
double ScatterBandHalfWidth(const TScatterFit &fit, double x, int future);

// "%8.4e" for a value below 0.001 (negative values included), else "%<width>.<decimals>f", or
// four significant digits where that shows fewer (ReportFigure: a slope of 0.0123 read 0.01 with
// "%6.2f").
std::string ScatterNumber(double v, int width, int decimals);

struct TScatterLooks {
  TPenLook PointPen{QColor(0, 0, 128), 1};
  QColor PointBrush{0, 0, 255};
  int PointSize = 6;
  int MarkerType = 1;  // 1 circle, 2 triangle up, 3 square, 4 triangle down, 5 star
  TPenLook AxesPen{QColor(0, 128, 0), 1};
  TPenLook TrendPen{QColor(255, 0, 0), 1};
  TPenLook ConfidencePen{QColor(0, 128, 0), 1};
  TPenLook PredictionPen{QColor(0, 0, 0), 1};
  TFontLook AxesFont{ChartArial(11, true), Qt::black};
  TFontLook EquationFont{ChartArial(11, true), Qt::black};
  TFontLook OtherFont{ChartArial(11, true), Qt::black};
};

struct TScatterSettings {
  bool Small = false;            // a chart of the strata page: narrow margins, no ticks or names
  bool ShowNames = false;        // the kept level names above the chart
  std::string TitleText;
  bool TrendLine = true, ConfidenceBands = false, PredictionBands = false, Grid = false;
  bool AutoScaleX = true, AutoScaleY = true;
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0;  // the typed scale (XMin < XMax, YMin < YMax)
  double Alpha = 0.05;
  int FutureCount = 1;           // future observations of the prediction band
  int ChartNumber = 1;           // 1 the main chart; a small chart writes its number
  bool Highlighted = false;      // the selected small chart: drawn inverted
  std::string XName, YName;
};

struct TScatterResult {
  bool Drawn = false;            // false: fewer than 3 pairs ("Недостатъчно данни")
  std::string Message;           // no pair or one pair inside the plotted range
  double XMin = 0, XMax = 0, YMin = 0, YMax = 0, YFirstTick = 0, YStep = 0;
  double ScaleX = 0, ScaleY = 0;
  std::string XMinText, XMaxText, YMinText, YMaxText;  // "%4.4g" of the automatic scales
  TScatterFit Fit;               // over the pairs in range
  std::vector<std::string> InfoLines;  // the texts under the chart, for the information pop-up
  QRect Frame;
  int Markers = 0;               // markers drawn (pairs at the same pixel drawn once)
  std::vector<std::pair<QPoint, int>> RepeatLabels;  // position of each repeat count above 1
  bool LineDrawn = false;
  QLine TrendLine;
  std::vector<QPolygon> Bands;   // the drawn pieces of the band curves
};

// Draws the chart of the pairs into the rectangle (x0, y0, w x h).
TScatterResult DrawScatterChart(ox::chart::TCanvas &canvas, int x0, int y0, int w, int h, const std::vector<double> &x,
                                const std::vector<double> &y, const TScatterSettings &settings, const TScatterLooks &looks);

// The empty chart: white, "Недостатъчно данни" in the middle, inverted when highlighted.
void DrawScatterNotEnoughData(ox::chart::TCanvas &canvas, int x0, int y0, int w, int h, bool highlighted,
                              const TScatterLooks &looks);
