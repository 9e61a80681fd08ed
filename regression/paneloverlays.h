#pragma once
// What the result panels' charts draw over their items, and the small reckonings of the mouse
// and text-label handling: the chart margins that fit the fonts, the legend box of an
// interpolation panel, the level and combination names under the X axis of an ANOVA chart and
// the values beside its Y ticks, the free text labels, the object a drawn item belongs to and the
// pointer's position text.

#include "Canvas.h"
#include "RChartModel.h"
#include "drawpanel.h"

#include <QRect>
#include <QString>

// Margins from the chart's fonts: h1, h2 the heights of "1" in the X and Y scale fonts, w the
// width of the Y scale's high end as "%8.4g": bottom 2 h1 + 20 (ANOVA: - 10), top h2, left
// w + 10, and for ANOVA right 10. Written into the panel's margins.
void MeasurePanelMargins(TDrawPanelData &panel, const ox::chart::TRChartModel &chart);

// The legend of an interpolation panel (when LegendVisible): a frame at (5, 5) (from the origin
// of the canvas; the panel puts that origin at the corner of the plot area) holding
// "Легенда:" and one row for each shown part of each visible series (points, joining lines
// when the points are hidden, the fitted curve with its quality and equation, the bands with
// their levels), each with its sample. Returns the frame's rectangle (empty when nothing drawn).
QRect DrawPanelLegend(ox::chart::TCanvas &canvas, const TDrawPanelData &panel, const QFont &font);
// The texts of the legend's rows, in order (the first is "Легенда:").
QStringList PanelLegendTexts(const TDrawPanelData &panel);

// The names an ANOVA chart writes along its X axis: the level names of factor chartNo - 1 at
// the integer positions 1..L of a level chart, or for a combination plot the level texts of each
// combination stacked (last factor on top) with the factor names followed by "-->" at position
// 0. Written below the bottom X scale or above the top one, whichever is shown.
void DrawAnovaAxisNames(ox::chart::TCanvas &canvas, const ox::chart::TRChartModel &chart, const TDrawPanelData &panel,
                        int chartNo);
// The tick text of an ANOVA chart's Y scale that shows no figures of its own: the value as "%g".
bool AnovaTickText(const ox::chart::TRChartModel &chart, const TDrawPanelData &panel, ox::chart::TScaleType scale,
                   double value, QString &text);

// Free text labels 2..kTextLabelCount (a label is free when its caption is empty): the first
// free one, 0 when all are in use.
int FirstFreeTextLabel(const ox::chart::TRChartModel &chart);
// The label with a caption nearest to (x, y) in chart units, labels 1..kTextLabelCount; 0 when
// none has a caption.
int NearestTextLabel(const ox::chart::TRChartModel &chart, double x, double y);

// The settings object that a drawn item belongs to: "Интерполация (", "Доверителен интервал (" or
// "Интервал на предсказване (" + series name + ")" for the curve and band items; otherwise
// "Данни (" + series name + ")" (interpolation) or "Данни" (ANOVA).
QString ObjectOfItem(const ox::chart::TChartItem &item, const TDrawPanelData &panel);

// The status-bar text of a pointer at chart coordinates (x, y): "X = " x "; Y = " y, the numbers
// as the shortest decimal text.
QString PointerText(double x, double y);
