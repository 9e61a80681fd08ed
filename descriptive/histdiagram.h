#pragma once
// One histogram with its process-capability picture, drawn into a cell of an image, and the
// capability report of the same chart. Widget-free: the histogram window fills the settings and
// the looks, the routines compute through ComputeHistStatistics, draw on a TCanvas and hand back
// the report lines, the summary lines and the scale of the chart.

#include "Canvas.h"
#include "histstat.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <string>
#include <vector>

// A pen of the chart's looks.
struct THistPenLook {
  QColor Color;
  int Width = 1;
};
// A font of the chart's looks (the colour is the text colour).
struct THistFontLook {
  QFont Font;
  QColor Color;
};

// The pens and fonts of a histogram (defaults as a new window has them).
struct THistLooks {
  THistLooks();
  THistPenLook SeriesPen;      // bar outlines
  QColor SeriesBrush;          // bar fill
  THistPenLook AxesPen;        // frame, ticks, grid
  THistFontLook AxesFont;      // tick labels
  THistPenLook TrendPen;       // normal curves
  THistPenLook LimitPen;       // LSL, USL and mean lines
  THistFontLook LimitFont;
  THistPenLook NaturalPen;     // 3-sigma lines
  THistFontLook NaturalFont;
  THistPenLook SigmaPen;       // N-sigma lines
  THistFontLook SigmaFont;
  THistFontLook OtherFont;     // titles, summary lines, counts, set labels
  int AccuracyX = 3, AccuracyY = 3;  // extra significant digits of the tick labels
};

// Ranges the looks are kept in (pen widths in pixels, accuracies in digits).
inline constexpr int kMinPenWidth = 1, kMaxPenWidth = 20;
inline constexpr int kMinAccuracy = 0, kMaxAccuracy = 12;
int ClampPenWidth(int width);
int ClampAccuracy(int accuracy);

// The settings of one chart, as the settings page holds them.
struct THistSettings {
  bool HasLSL = false, HasUSL = false;
  double LSL = 0, USL = 0;          // numbers of the limit edits (read only when ticked)
  double Target = MissingValue;     // MissingValue when the target edit is empty
  std::string KText = "3";          // text of the N-sigma edit
  double KSigma = 3;                // its number
  int ClassCount = 10;              // the class-count edit (10 when empty or negative)
  bool AutoClasses = true, AlignToLimits = false, Cumulative = false;
  bool AutoScaleX = true;
  double XMin = 0, XMax = 0;        // manual X scale
  bool AutoScaleY = true;
  double YMin = 0, YMax = 0;        // manual Y scale
  double ScaleMin = 0, ScaleMax = 0;  // extremes of the chart computed last (automatic X scale)
  bool ShowGrid = false;            // "Мрежа"
  bool NormalCurve = true;          // overall normal curve
  bool NormalCurve2 = true;         // within-subgroup normal curve
  bool ShowNSigma = false;          // "Покажи" (N-sigma lines)
  bool Show3Sigma = false;          // "Покажи 3 сигма интервал"
  bool ShowNames = false;           // attribute level names as title
  bool StrataPageActive = false;    // narrower right margin
  bool HasSubgroupColumn = false;
  int SubgroupSize = 1;             // spin edit: consecutive groups of this size
  std::string CurrentSet = "1";     // "1" general chart, "2".. small charts, "1250" none selected
  bool Selected = false;            // draws the selection mark
  std::string ColumnName;           // the data column's name
  std::string TitleText;            // kept level names, each followed by "; "
  // The Anderson-Darling statistic and p-value when the caller computed them on numbers that keep
  // more digits than the values drawn (Box-Cox data, BoxCoxNormalityP): they replace those of the
  // values in the record and the report.
  bool NormalityGiven = false;
  double NormalityA2 = MissingValue, NormalityP = MissingValue;
};

// What one chart produced.
struct THistDiagramResult {
  bool Computed = false;        // the statistics were computed and the chart drawn
  bool ReportChanged = false;   // Report holds the new report (false: keep the previous text)
  std::vector<std::string> Report;
  std::vector<std::string> Summary;   // the four summary lines under the chart
  std::string TopRightLabel;          // data column name, ";n=" and the count
  double ScaleMin = 0, ScaleMax = 0;
  bool RangeKnown = false;
  double BarStart = 0, PlotXMin = 0, XScale = 0, YScale = 0;
  std::string XMinText, XMaxText;     // set with the automatic X scale
  std::string YMinText, YMaxText;     // set with the automatic Y scale
  int ClassCount = 0;                 // the class count used (for the class-count edit)
  std::vector<QRect> BarRects;        // bar i-1 of class i: left, top, right, bottom (exclusive)
  QRect Frame;
};

// Fills the record's inputs: Data = values; Subgroups from the subgroup numbers (rounded) with a
// subgroup column, else consecutive groups of SubgroupSize; limits, target, K, classes, scale.
void FillHistRecord(THistRecord &hist, const std::vector<double> &values,
                    const std::vector<double> &subgroupNumbers, const THistSettings &settings);

// Whether an index was computed (differs from NoIndexValue).
inline bool IndexComputed(double v) { return v != NoIndexValue; }

// The overall indices Pp, Ppl, Ppu, Ppk from the mean and the overall sigma when the kernel left
// them out for want of a within-subgroup sigma; indices already computed stay.
void CompleteOverallIndices(THistRecord &hist);

// The report lines of steps "statistics" to "limits" and the capability block, for a record the
// kernel has filled (n values, at least 2, with range).
std::vector<std::string> BuildHistReport(const THistRecord &hist, const THistSettings &settings);

// The four summary lines under the chart.
std::vector<std::string> BuildHistSummary(const THistRecord &hist, const THistSettings &settings);

// k = |(LSL + USL)/2 - m| / ((USL - LSL)/2); valid when Cpm was computed and USL differs from LSL.
bool HistKIndex(const THistRecord &hist, double &k);

// Fills the cell white, writes "Недостатъчно данни" in its middle and, when selected (and the
// set is not "1250"), the selection mark.
void DrawNotEnoughData(ox::chart::TCanvas &canvas, int x0, int h, int w, int y0, const THistLooks &looks,
                       const THistSettings &settings);

// Computes the chart of values (with their subgroup numbers) into hist, draws it into the cell
// (x0, y0, w wide, h high) of the canvas and returns report and summary. Fewer than 2 values:
// "Недостатъчно данни" and the report unchanged; a failed computation or no range: the report
// "Некоректни или недостатъчни данни".
THistDiagramResult DrawHistogramDiagram(ox::chart::TCanvas &canvas, int x0, int h, int w, int y0,
                                        THistRecord &hist, const std::vector<double> &values,
                                        const std::vector<double> &subgroupNumbers,
                                        const THistSettings &settings, const THistLooks &looks);

// The "%.Dg" pattern of a tick label: D = accuracy plus max(0, position of the decimal point in
// the value written "%8.4f" - 1), at least 1 and at most 18.
std::string TickLabel(double value, int accuracy);
