#pragma once
// The control charts of the gauge study (window TRR), one chart into a rectangle of a picture:
// "Xbar(R)" and "R" (the cells' means and ranges with their control limits), the series charts
// "Серия (продукт)" and "Серия (признак)" (every measurement of a part or an operator around the
// group means, with the natural tolerance limits) and "Взаимодействие" (the cell means of each
// operator over the parts, a line and a symbol per operator).
//
// Layout: margins left 60 (5 on the strata page), bottom 40, right 5, top 30; the chart name
// centred at the top; the last group's limits written inside the frame at its right edge
// ("UCL=", "LCL=", "CL=", or "UNTL=", "LNTL=", "Mean=" on the series and interaction charts, each
// "%4.4g") just below their lines; where that place is taken by another label or by points, or
// leaves the frame, a label moves above its line or further left along it; the point axis numbered on both pages, the value axis on the general page only; the
// operators' names (or the interaction's legend) centred under the chart.
//
// Widget-free, like ConchGraph: the caller hands over the groups and limits of its computation,
// the look and the state of the scale group, and gets back the scale used.
#include "conchgraph.h"

// Everything one call draws from. Groups are numbered 1..g; vectors are indexed from 0.
struct TRRGraphInput {
  QString ChartName;  // "Xbar(R)", "R", "Серия (продукт)", "Серия (признак)", "Взаимодействие"
  // Per group: Point the plotted statistic (mean or range; the cell mean on the interaction
  // chart), Lcl, Cl, Ucl its limits, Limited 0 for a group without limits (not plotted).
  const TControlChart *Chart = nullptr;
  // Series and interaction charts: the measurements of every group (they widen the value range;
  // the series charts draw them).
  std::vector<std::vector<double>> GroupValues;
  int Operators = 1;           // C: the checked operator levels of the diagram (at least 1)
  bool OperatorColumn = false; // an operator column was chosen
  bool Compact = false;        // the strata page is active
  TScaleGroup Scale;           // the Y scale group in use (automatic, or the typed edits)
  QString OperatorNames;       // written under the chart (not on the interaction chart); empty: none
  // Interaction chart: the legend's names, and the pen and brush of each operator's line.
  QStringList LegendNames;
  std::vector<QPen> SeriesPens;
  std::vector<QColor> SeriesBrushes;
  int HollowBelow = 1;         // operators numbered below this get hollow symbols
  QString CurrentDiagram = QStringLiteral("1");
};

// Draws the chart of input into rect of image; the empty panel ("Недостатъчно данни") when there
// are no groups or the value range has no extent.
TConchGraphOutput RRConchGraph(QImage &image, const QRect &rect, const TRRGraphInput &input, const TConchLooks &looks);
