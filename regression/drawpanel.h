#pragma once
// The content of a result panel of the interpolation and ANOVA window, without its widgets:
// the column lists it was built from, its own copy of the plotted data, the properties of each
// plotted series, the axis settings and, for ANOVA, the analysis-of-variance record. A panel
// carries all it needs to redraw itself, so it keeps working on the collection page after the
// window it came from has closed: the attribute descriptors are copied when the panel is made,
// and the analysis grid is only read while the panel fills its data.
//
// The widgets (panel, charts, title lines) are in orvexpanel.h; the drawing by kind in
// scatterpanel.h (interpolation, Pareto) and anovaplots.h.

#include "GridData.h"
#include "RChartModel.h"
#include "anova.h"
#include "leveltree.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

// The three kinds of plot a panel draws, told by its Kind text ("op" + the window's name).
enum class TPanelKind { None, Interpol, Anova, Pareto };
TPanelKind PanelKindOf(const QString &kind);

// Visibility, limit and axis-type words of the settings.
inline const QString kShown = QStringLiteral("видима");
inline const QString kHidden = QStringLiteral("скрита");
inline const QString kAutomatic = QStringLiteral("автоматично");
inline const QString kManual = QStringLiteral("ръчно");
inline const QString kLinearAxis = QStringLiteral("нормална");

// The look and the fit of one plotted series. Colour, marker and line-style names are those of
// ColorByName, MarkerByName and LineStyleByName (olibdraw.h).
struct TSeriesProps {
  QString PointColor, LineColor;
  int LineWidth = 1;
  int CurveWidth = 2;
  QString LineVisible = kHidden;
  QString CurveTypeName;
  QString CurveVisible = kShown;
  QString LineStyle = QStringLiteral("плътна");
  QString PointMarker;
  QString Equation;        // the fitted curve's equation, written by the drawing and the report
  double FitQuality = 0;   // of the curve (the spline: its mean quality over the drawn samples)
  double SmoothingValue = 1.0;
  int PolynomialDegree = 4;
  QString PointsVisible = kShown;
  QString SeriesVisible = kShown;
  QString CurveColor;      // Pareto: the bar outline
  QString CurveStyle = QStringLiteral("плътна");
  int PredictionWidth = 1;
  QString PredictionStyle = QStringLiteral("точка - черта");
  QString PredictionColor;
  QString PredictionVisible = kHidden;
  int ConfidenceWidth = 1;
  QString ConfidenceStyle = QStringLiteral("пунктирана");
  QString ConfidenceColor; // Pareto: the bar fill
  QString ConfidenceVisible = kHidden;
  double PredictionAlpha = 0.05;
  double ConfidenceAlpha = 0.05;
  int FutureObservations = 1;
};

// The settings a new panel gives series i (from 1): colour i and marker i of the name tables;
// the Pareto series has its own colours.
TSeriesProps NewSeriesProps(int i, TPanelKind kind);

struct TDrawPanelData {
  // ---- Where the data comes from ----
  // The hidden analysis grid (row 0 the descriptors); read by FillDrawPanelData only. A panel
  // on the collection page has none and keeps the data it holds.
  std::shared_ptr<const oxgrid::GridData> AnalysisGrid;
  int SourceRowCount = 0;  // data rows 1..SourceRowCount of the grid
  // The texts of the data window's columns below their first empty cell (index: grid column),
  // which the grid leaves out, as the launcher counted them; empty when not known.
  std::vector<int> CellsBelowBlank;
  // Column numbers of the grid, entries 1..count (entry 0 unused).
  std::vector<int> AttributeColumns{0}, DataColumns{0}, SubgroupColumns{0};
  int AttributeCount = 0, DataCount = 0, SubgroupCount = 0;
  // The attribute columns' descriptors (name and levels), copied when the panel is made.
  std::vector<TAttributeLevels> Attributes;
  // The checked levels: set 1, attribute 1..AttributeCount, level 1..; a new panel has all on.
  TLevelFilter LevelFilter;
  // Raised by every change of LevelFilter; FillDrawPanelData reads the grid again only then.
  int FilterVersion = 0;
  int FilledVersion = -1;

  // ---- The plotted data (PlotData) ----
  // Names[...]: Interpol: 0 the X column, 1..DataCount the Y columns; ANOVA: the factors
  // (0..SubgroupCount - 1), then the responses; Pareto: the categories (0..SubgroupCount - 1).
  std::vector<QString> Names;
  // Values[column][row - 1], rows 1..RowCount: Interpol: column 0 x, columns 1..DataCount y;
  // ANOVA: column d the response d (0-based); Pareto: Values[0][c] the sum of category c.
  std::vector<std::vector<double>> Values;
  // ANOVA: Texts[row - 1][factor], the level texts (the rows an analysis of variance reads).
  std::vector<std::vector<std::string>> Texts;
  // ANOVA with one factor: the coding of Texts, made as they are read and handed to every
  // analysis of them (which reads the codes instead of the texts); made again with them.
  std::shared_ptr<const TLevelCoding> TextCoding;
  int RowCount = 0;
  // ANOVA: the rows the levels keep that were left out for an empty factor cell or a response
  // that is not a number, and the response's texts below the rows read (SourceRowCount and
  // CellsBelowBlank); the report counts them. Interpol: the rows left out for an X or a Y that
  // is not a number, and the texts of the first Y column (whose first empty cell ends the rows)
  // below the rows read; the X-Y report counts them.
  int DroppedRows = 0, ResponseBelowBlank = 0;
  // Interpol: Coincidences[series][row - 1] = the number of earlier rows with the same point,
  // counted at the last row of each group of coinciding points (0 elsewhere).
  std::vector<std::vector<int>> Coincidences;

  // ---- Settings ----
  QString Kind;  // "op" + the window's name
  std::vector<TSeriesProps> Series;  // Series[i - 1] for series i
  bool ShowGrid = false, HasAttributes = false, LegendVisible = false;
  int MarginBottom = -1, MarginRight = -1, MarginTop = -1, MarginLeft = -1;
  double XLow = 0, XHigh = 1, YLow = 0, YHigh = 1;
  QString XLimits = kAutomatic, YLimits = kAutomatic;
  QString XAxisVisible = kShown, YAxisVisible = kShown;
  QString XAxisType = kLinearAxis, YAxisType = kLinearAxis;
  ox::chart::TMouseAction MouseAction = ox::chart::TMouseAction::maZoomDrag;
  int ChartColumns = 0;
  QString PlotType, Title;
  QColor FrameColor = QColor(0, 128, 0), BackColor = Qt::white;

  // ---- ANOVA ----
  an2 Anova;
  // The observations of each combination of levels of the analysis in Anova (AnovaCellValues, made
  // once per analysis): the combination intervals, the tests of equal variances and the
  // combination plots read them.
  TDataMatrix AnovaCells;
  // The data version (FilledVersion) and the chosen pairs of the analysis in Anova: a report of
  // the same data and pairs (another plot type, another level) only writes its text again.
  int AnalysedVersion = -1;
  TMaskVector AnalysedSelect;
  // The lines that say why the report left the chosen interactions out (the notice and the
  // analysis's lines that name the cause): they head every report while the pairs stay switched
  // off and the data stay the same; choosing pairs again, or data filled again, clears them.
  QStringList AnovaNote;
  // Drawing state of the ANOVA plots.
  QString CurrentFactorName;
  int CurrentChartNo = 0, CurrentSeriesNo = 0, MatrixRow = 0, MatrixColumn = 0;
  QString LayoutCaller;

  TPanelKind PanelKind() const { return PanelKindOf(Kind); }
  TSeriesProps &SeriesAt(int i) { return Series.at(static_cast<size_t>(i) - 1); }
  const TSeriesProps &SeriesAt(int i) const { return Series.at(static_cast<size_t>(i) - 1); }
  // The name of series i of an interpolation panel (Names[i]); empty outside.
  QString SeriesName(int i) const;
  // The X values and series i's y values of rows 1..RowCount.
  const std::vector<double> &XValues() const { return Values.at(0); }
  const std::vector<double> &YValues(int i) const { return Values.at(static_cast<size_t>(i)); }
};

// Sets the attribute descriptors and a level filter with every level on, from the grid.
void SetPanelAttributes(TDrawPanelData &panel);

// Rebuilds the plotted data from the analysis grid, honouring the level filter; the work is
// skipped while the filter has not changed since the last fill. Nothing happens without a grid
// or with SourceRowCount <= 0.
// A row is left out when its level of an attribute is unchecked or named nowhere among the
// attribute's levels, when an interpolation X or y cell, or an ANOVA response, is empty or not a
// number, and when an ANOVA factor cell is empty. Pareto sums add the numeric cells of each
// category column.
void FillDrawPanelData(TDrawPanelData &panel, bool force = false);

// The text of the second title line: "Признаци: " and each checked level text followed by "; ".
QString AttributeTitle(const TDrawPanelData &panel);

// Cells of a grid layout: n cells in `columns` columns (rows = ceil(n / columns); fewer cells
// than columns share one row) over a width x height area whose top `top` pixels hold the title
// lines. Cell width trunc((width - 2) / columns), height trunc((height - top) / rows).
struct TGridCells {
  int Columns = 0, Rows = 0, CellWidth = 0, CellHeight = 0;
  QRect Cell(int i) const;  // i from 0, left to right, top to bottom, starting at top
  int Top = 0;
};
TGridCells LayoutCells(int n, int columns, int width, int height, int top);
