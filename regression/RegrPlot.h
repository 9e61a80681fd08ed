#pragma once
// The graphs of the regression window's page "Графичен анализ": the normal plot of the
// residuals with the Anderson-Darling test, normal and half-normal plots of the effects,
// residuals against predicted values, run order and each input, and the histogram of the
// residuals. Preparation turns the last fit into points (arrays of their own); drawing paints
// them into a rectangle of an image. GUI-free apart from QImage/QPainter, so tests and
// benchmarks draw offscreen.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

#include "RegrEngine.h"

// The six fixed graph choices, in the order of the choice list; inputs follow from 7.
inline constexpr const char *kRegrGraphNames[6] = {
    "Нормална графика на остатъците",   "Нормална графика на ефектите", "Полунормална графика на ефектите",
    "Остатъци - предсказани стойности", "Остатъци по реда на получаване", "Хистограма на остатъците"};

// The look of the graphs (window-wide).
struct TRegrPlotLook {
  QColor axesColor = QColor(0, 128, 0);
  int axesWidth = 1;
  QFont numbersFont = QFont(QStringLiteral("Arial"), 10);
  QColor numbersColor = Qt::black;
  QFont captionFont = QFont(QStringLiteral("Arial"), 12, QFont::Bold);
  QColor captionColor = Qt::black;
  QFont titleFont = QFont(QStringLiteral("Arial"), 14, QFont::Bold);
  QColor titleColor = Qt::black;
  QColor pointOutline = QColor(0, 0, 128);
  int pointWidth = 1;
  QColor pointFill = QColor(0, 128, 255);
  QFont labelFont = QFont(QStringLiteral("Arial"), 7);
  QColor labelColor = Qt::black;
  int markerType = 1;  // 1 circle .. 5 star
  int markerSize = 8;
  QColor refColor = Qt::red;
  int refWidth = 1;
  bool grid = true;    // dotted grid lines
};

// The points of one graph.
struct TRegrPlotPoints {
  std::vector<double> x, y;            // scatter points (the histogram uses x only)
  std::vector<std::string> labels;     // one per point
  std::string xCaption, yCaption, title;
  bool histogram = false;
  bool hasAD = false;                  // the normal plot of residuals: A² and p below the axis
  double a2 = 0, pAD = 0;
};

// The inputs of the preparation: the last run, the chosen terms' coefficients in list order,
// and the residual kind.
struct TRegrPlotInput {
  const RegrRunResult *run = nullptr;
  std::vector<std::string> termNames;
  std::vector<double> coefficients;
  bool standardized = false;           // ShowStRes
};

// Points of graph number graph (1-based position in the full choice list; 7.. the inputs in
// SubgroupColumns order) with title the item's text. Inputs are shown in natural units.
TRegrPlotPoints PrepareRegrPlot(int graph, const std::string &title, const TRegrPlotInput &in);

// Where a scatter graph put its data: the pixel of (x, y) is (Px(x), Py(y)).
struct TRegrPlotFrame {
  bool drawn = false;                  // false: a message took the place of the graph
  std::string message;
  int ox = 0, oy = 0;                  // the area's top-left corner in the image
  int left = 0, bottom = 0, height = 0;  // left and bottom margins after the inner shift, area height
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, sx = 1, sy = 1;
  int Px(double x) const { return ox + left + static_cast<int>((x - xmin) * sx); }
  int Py(double y) const { return oy + height - bottom - static_cast<int>((y - ymin) * sy); }
};

// Draws points (scatter or histogram, as pts.histogram says) into area of image.
TRegrPlotFrame DrawRegrPlot(QImage &image, const QRect &area, const TRegrPlotPoints &pts, const TRegrPlotLook &look);

// Clears area to white and centres text in it, in font.
void DrawRegrMessage(QImage &image, const QRect &area, const std::string &text, const QFont &font);
