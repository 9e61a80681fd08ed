#pragma once
// Painting of a chart model on any QPainter: a widget, a QImage, an SVG generator or a printer.
// The same routine serves all of them, so the file output matches the screen.

#include "Canvas.h"
#include "RChartModel.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

namespace ox::chart {

// Hooks into the painting, called in this order: beforeRenderData (after the background, frame
// and grid, before the items), dataRendered (after the items), then for each tick tickDrawn,
// then scalesRendered (after the scales and the text labels). tickDrawn receives the tick's scale,
// value and pixel position on the axis line, and the text that will be written beside the tick:
// it may change the text, or empty it to write its own.
struct TRenderHooks {
  std::function<void(TCanvas &)> beforeRenderData;
  std::function<void(TCanvas &)> dataRendered;
  std::function<void(TCanvas &)> scalesRendered;
  std::function<void(TCanvas &, TScaleType, double value, QPoint pos, QString &text)> tickDrawn;
};

// Paints the model at its Size() with the painter's origin as the chart's top-left corner.
void RenderChart(const TRChartModel &model, QPainter &painter, const TRenderHooks &hooks = {});

// The tick figure of a value as the chart writes it.
QString TickText(double value);
// The figures of one axis's ticks in one notation: each as TickText writes it, unless that mixes
// fixed figures with exponent forms ("900000" beside "1E6", "9E-5" beside "0.0001"); then all
// fixed, with the decimals the ticks need, where the largest lies from 1e-4 up to 1e15.
std::vector<QString> TickTexts(const std::vector<double> &values);

// The pixels a scale takes beside the plot area when painted (its ticks, its widest figure and its
// caption), measured outwards from the frame; 0 for a hidden scale.
int ScaleExtent(const TRChartModel &model, TScaleType side);

// Draws one mark of a kind code centred at c (pixels), size in pixels, with an outline colour
// and, for the filled kinds, a fill colour.
void DrawMark(QPainter &painter, QPointF c, int markKind, int size, const QColor &color,
              const QColor &fill);

} // namespace ox::chart
