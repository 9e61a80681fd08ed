#pragma once
// Pens and fonts of the hand-drawn charts of the Pareto and scatter windows, as the windows'
// colour, width and font commands change them.

#include "Canvas.h"

#include <QColor>
#include <QFont>

#include <algorithm>

struct TPenLook {
  QColor Color;
  int Width = 1;  // pixels, kept within 1..20 by the width commands
};

struct TFontLook {
  QFont Font;
  QColor Color = Qt::black;
};

// Arial of the point size, bold or not.
inline QFont ChartArial(int size, bool bold) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(size);
  f.setBold(bold);
  return f;
}

inline int ClampLookWidth(int width) { return std::clamp(width, 1, 20); }

inline void ApplyPen(ox::chart::TCanvas &c, const TPenLook &p, ox::chart::TPenStyle style = ox::chart::TPenStyle::psSolid) {
  c.SetPen(p.Color, ClampLookWidth(p.Width), style);
}
inline void ApplyFont(ox::chart::TCanvas &c, const TFontLook &f) { c.SetFont(f.Font, f.Color); }

// The selection mark of a small chart: the cell drawn over in the not-mask mode with a black pen
// and a white brush, which shows it inverted (drawing it again restores it).
inline void InvertCell(ox::chart::TCanvas &c, int x0, int y0, int w, int h) {
  const ox::chart::TCanvasState saved = c.State();
  c.SetPen(Qt::black);
  c.SetBrush(Qt::white);
  c.SetPenMode(ox::chart::TPenMode::pmNotMask);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  c.SetState(saved);
}

// A chart cell without a chart: white, "Недостатъчно данни" in the middle in font, inverted when
// it is the highlighted small chart.
inline void DrawNotEnoughDataCell(ox::chart::TCanvas &c, int x0, int y0, int w, int h, const TFontLook &font,
                                  bool highlighted) {
  c.SetPenMode(ox::chart::TPenMode::pmCopy);
  c.SetPen(Qt::white);
  c.SetBrush(Qt::white);
  c.Rectangle(x0, y0, x0 + w, y0 + h);
  ApplyFont(c, font);
  c.SetBkMode(ox::chart::TBkMode::Opaque);
  const QString text = QStringLiteral("Недостатъчно данни");
  c.TextOut(x0 + (w - c.TextWidth(text)) / 2, y0 + h / 2, text);
  if (highlighted) InvertCell(c, x0, y0, w, h);
}
