#pragma once
// DrawNormalPlot: one chart of the normal-plot and time-series window drawn into a rectangle of
// an image - a normal probability plot (the values against their normal scores or plotting
// probabilities, with the fitted line and the Anderson-Darling test), a plot against the normal
// distribution, or a run chart (values against their order, with the median line, the runs about
// the median and each subgroup's values). The window places every point; the renderer scales,
// draws and writes the status, the Anderson-Darling result and the last axis scale back.
//
// A chart is a run chart when the X title contains "пореден". The chart fails (Status -1,
// ADProbability MissingValue, the caller paints its "not enough data" text) when the sum of the
// sample exceeds 1e150, with fewer than two points, or when an axis range is below 1e-100 or its
// step below 1e-16. Without axis titles the rectangle stays blank with Status 0.

#include "oxmat.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

#include <string>
#include <vector>

class QImage;

struct TNormPlotRecord {
  QPen PointPen = QPen(QColor(0, 0, 128));     // marker outlines; the run chart's connecting line
  QColor PointBrush = QColor(255, 128, 0);     // marker fill
  int MarkerSize = 8;                          // pixels; subgroup values one less
  QFont NumberFont = QFont(QStringLiteral("Arial"), 7);      // observation numbers
  int MarkerType = 1;                          // 1 circle, 2 triangle up, 3 square, 4 triangle down, 5 star
  QFont ChartNumberFont = QFont(QStringLiteral("Arial"), 8); // chart number of a small chart
  QPen AxesPen = QPen(QColor(0, 128, 0));      // frame, ticks, grid
  QFont AxisTitleFont = QFont(QStringLiteral("Arial"), 12, QFont::Bold);
  QFont TickFont = QFont(QStringLiteral("Arial"), 10);       // tick labels and statistics lines
  bool VariableGroups = false;                 // title suffix " в групи с променлив размер "
  QPen LinePen = QPen(Qt::red);                // median, fitted and zero line
  QFont TitleFont = QFont(QStringLiteral("Arial"), 14, QFont::Bold);
  int PointCount = 0;
  double ScaleStep = MissingValue, ScaleFirst = MissingValue;  // out: the last axis scaled
  double ADStatistic = MissingValue, ADProbability = MissingValue;  // out
  // in: the Anderson-Darling statistic and p-value computed by the caller on numbers that keep
  // more digits than the values drawn (Box-Cox data); they replace those of the values.
  bool NormalityGiven = false;
  double NormalityA2 = MissingValue, NormalityP = MissingValue;
  bool ShowNumbers = false, NormalScale = true, ShowGrid = true, ShowRuns = false, ShowRunLengths = false;
  bool Grouped = false;                        // title suffix " групирани по " + GroupSizeText
  QString GroupSizeText;
  QImage *Image = nullptr;                     // target
  int Left = 0, Top = 0, Width = 0, Height = 0;
  QString ChartNumber = QStringLiteral("1");   // "1" the main chart
  // The points, the groups and the observation numbers are the window's own (not owned here).
  const TDataMatrix *Points = nullptr;         // row 1 the x, row 2 the y of points 1..PointCount
  TDataMatrix Data;                            // row 0: the sample whose statistics are shown (a copy)
  const TDataMatrix *Groups = nullptr;         // row k - 1: the values of point k's subgroup; may be empty
  std::vector<QString> AxisTitles;             // [1] x title, [2] y title
  int Status = 0;                              // out: 0 drawn, -1 failed
  const std::vector<int> *PointNumbers = nullptr;  // [k]: observation number shown beside point k
  QString Mode;                                // "вероятност", "нормално разпределение" or "пореден номер"
  bool Highlight = false;                      // drawn inverted
};

void DrawNormalPlot(TNormPlotRecord &r);

// The runs about the median of a run chart, from point 1 on: sign(v - median) with 0 within
// 1e-20; a point with the current run's sign or sign 0 lengthens the run, another sign ends it
// there and starts the next; the last point ends its run, and a last point that starts a run of
// its own is a run of one. Each run: the index of the point where it started (0-based; the first
// run starts at the left end), the index of the point where it ended, and its length.
struct TRun {
  int Start = 0, End = 0, Length = 0;
};
std::vector<TRun> RunsAboutMedian(const std::vector<double> &values, double median);
