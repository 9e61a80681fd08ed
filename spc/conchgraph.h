#pragma once
// The drawing of one control chart into a rectangle of a picture: the value range with its
// margins, the scale (automatic, or typed in the window's scale group), axes, points with their
// out-of-control rings, stepped control limits, zones, the centre line, tolerance lines, the
// limit values at the right of the frame and the header texts. One routine serves the charts of
// measured values and the attribute charts; TConchGraphInput says which.
//
// Widget-free: the caller hands over the chart (the points and per-point limits of the
// computation), the look and the state of the settings controls, and gets back the scale used
// (TChartArea), the texts the automatic scale writes into the scale edits and the header lines
// for the information pop-up.
#include "Conch.h"

#include <array>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QPen>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// The text of an empty panel.
inline const QString NotEnoughDataQText = QStringLiteral("Недостатъчно данни");

// The look of a chart: pens, brushes, fonts, marker. Every window starts from these defaults.
struct TConchLooks {
  QPen SeriesPen{QColor(0, 0, 128), 1};   // navy
  QColor SeriesBrush{0, 0, 255};          // blue
  QPen AxesPen{QColor(0, 128, 0), 1};     // green
  QPen LimitsPen{QColor(255, 0, 0), 1};   // red
  QPen CenterLinePen{QColor(0, 128, 0), 1};
  QPen TolerancePen{QColor(128, 128, 128), 1};
  QFont AxesFont = DefaultFont(), LimitsFont = DefaultFont(), ToleranceFont = DefaultFont(),
        OtherFont = DefaultFont();
  QColor AxesFontColor = Qt::black, LimitsFontColor = Qt::black, ToleranceFontColor = Qt::black,
         OtherFontColor = Qt::black;
  int PointSize = 6;
  int MarkerType = 1;
  static QFont DefaultFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(11);
    f.setBold(true);
    return f;
  }
};

// One scale group of the settings page: automatic, or the four typed edits.
struct TScaleGroup {
  bool AutoX = true, AutoY = true;
  QString XMin, XMax, YMin, YMax;
};

// The scale a drawing used, kept per chart for the pointer read-out.
struct TChartArea {
  int LeftMargin = 0, BottomMargin = 0, Height = 0, Width = 0, Left = 0, Top = 0;
  int RightMargin = 0;  // 57, or wider where the limit values at the right need it
  double YScale = 0, XScale = 0, XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  QString ChartName;
  // The area of a chart of the points xMin..xMax (one column each) and the values yMin..yMax
  // drawn into rect inside the given margins.
  static TChartArea Of(const QRect &rect, int leftMargin, int rightMargin, int topMargin, int bottomMargin, double xMin,
                       double xMax, double yMin, double yMax, const QString &chartName) {
    TChartArea a;
    a.LeftMargin = leftMargin;
    a.BottomMargin = bottomMargin;
    a.RightMargin = rightMargin;
    a.Left = rect.x();
    a.Top = rect.y();
    a.Width = rect.width();
    a.Height = rect.height();
    a.XScale = (a.Width - leftMargin - rightMargin) / (xMax - xMin + 1);
    a.YScale = (a.Height - bottomMargin - topMargin) / (yMax - yMin);
    a.XMin = xMin;
    a.YMin = yMin;
    a.XMax = xMax;
    a.YMax = yMax;
    a.ChartName = chartName;
    return a;
  }
  // The pixel of a position on the point axis and of a value (truncating as the drawing does).
  int Px(double t) const { return Left + static_cast<int>((t - XMin) * XScale + LeftMargin); }
  int Py(double v) const { return Top + Height - static_cast<int>((v - YMin) * YScale) - BottomMargin; }
};

// Everything one call draws from.
struct TConchGraphInput {
  bool Attribute = false;        // an attribute chart (p, np, c, u)
  QString ChartName;             // "Индивидуални стойности", "Толерансна", "Xbar(R)", .., "p", ..
  const TControlChart *Chart = nullptr;  // points and per-point limits
  // Tolerance chart: the values of every subgroup (index 0 unused).
  std::vector<std::vector<double>> SubgroupValues;
  int SubgroupSize = 1;          // the size the computation used (0: from the subgroup column)
  int ConstantSubgroupSize = 0;
  int ValueCount = 0;
  bool Compact = false;          // the strata page is active
  bool LowerChart = false;       // the lower chart of a double chart (scale group 2)
  TScaleGroup Scale;
  bool Zones = false, LineNames = true, ShowNames = false;
  bool ShowSL = false, LowerSpecOn = false, UpperSpecOn = false, TargetOn = false;
  QString Lsl, Usl, Target;
  QString PpText, CpText;
  QString LevelNames;            // the checked levels of the diagram, each followed by "; "
  QString DataName;              // the data column's name
  QString CurrentDiagram = QStringLiteral("1");
  QStringList AttributeHeader;   // attribute charts: the two result lines written at the top
  QString SizeText;              // attribute charts: the size edit's text
};

struct TConchGraphOutput {
  bool Drawn = false;            // false: the empty panel was painted
  TChartArea Area;
  TScaleGroup Scale;             // the group with the scale used written in (automatic parts)
  QStringList InfoLines;         // the lines added to the information pop-up
};

// Paints the empty panel with "Недостатъчно данни" centred.
// The area filled white with text centred in it ("Недостатъчно данни" unless said otherwise).
void PaintNotEnoughData(QImage &image, const QRect &rect, const QString &text = NotEnoughDataQText);

// Draws the chart of input into rect of image.
TConchGraphOutput ConchGraph(QImage &image, const QRect &rect, const TConchGraphInput &input,
                             const TConchLooks &looks);

// The bar chart of the gauge study's percentages: percents[0..3] of study variation and [4..7]
// of contribution (measurement system, repeatability, reproducibility, part); MissingValue
// leaves a bar out; bars above 100 % are clipped to the frame. operators: checked operator
// levels (the middle captions need two).
TChartArea ContributionGraph(QImage &image, const QRect &rect, const double percents[8], int operators, bool compact,
                             const QString &levelNames, const QString &diagram, const TConchLooks &looks);

// The marker type of operator k (1-based): types 1..10, cycled beyond 10.
inline int OperatorMarker(int k) { return (k - 1) % 10 + 1; }

// The value scale of a chart from the extremes yMin..yMax of its values and limits: 15 % of the
// range added above, then 15 % of the new range below, rounded outwards by NiceScale (first tick
// and step); with the scale group's Y typed, its edits instead (the step a sixth of the range).
// The automatic scale is written into the group's Y edits ("%4.4g"). False when there was nothing
// to scale (yMax < yMin) or the range has no extent or cannot be read.
bool ValueScale(double &yMin, double &yMax, double &firstTick, double &step, TScaleGroup &scale);

// The ticks of a value axis, firstTick, firstTick + step, ... up to yMax, each with its number,
// all in one notation: fixed, trailing zeros dropped, with the fewest decimals that make every
// number its tick to within a thousandth of the step, so that no two read alike (a step of
// 0.0075 at 74 needs four: 73.98, 73.9875, ..), while every tick lies between 1e-4 and 1e15 (or
// is 0); otherwise "%4.4g" or with as many more significant digits (up to 15) as that takes.
// Ticks of 9000 .. 12000 read "9000" .. "12000", never "1.2E004" beside "9000".
struct TValueTick {
  double Value;
  QString Text;
};
std::vector<TValueTick> ValueAxisTicks(double firstTick, double step, double yMax);

// A number written on a chart beside a line (a limit's label): four significant digits in fixed
// notation, trailing zeros dropped, from 1e-4 up to 1e15 ("12000", "0.001444"), "%4.4g" beyond;
// right-aligned in at least four characters, as "%4.4g" is.
QString ChartNumberText(double v);
// Numbers written beside lines that are read against each other (a chart's limits): in the
// notation of ChartNumberText, each with at least its own four significant digits and all with
// the decimals that give every two different ones at least two digits of their difference
// ("0.012503", "0.012497", "0.0125" where four digits would write 0.0125 three times).
std::vector<QString> ChartNumberTexts(const std::vector<double> &values);

// The step of the point-axis ticks for points 0..xMax.
int PointAxisStep(double xMin, double xMax);
// A number of the point axis (a point's or subgroup's number, a whole number): in whole digits
// at any size ("9000", "10000", never "1E004" beside them), right-aligned in at least four
// characters; a number that is not whole (a typed range) as ChartNumberText writes it.
QString PointAxisText(double t);
