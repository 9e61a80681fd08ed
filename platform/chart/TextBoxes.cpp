#include "TextBoxes.h"

#include <QFontMetricsF>

namespace ox::chart {

namespace {
thread_local TTextBoxLog *openLog = nullptr;
} // namespace

TTextBoxLog::TTextBoxLog() : outer_(openLog) { openLog = this; }

TTextBoxLog::~TTextBoxLog() { openLog = outer_; }

bool TextBoxLogOpen() { return openLog != nullptr; }

void NoteChartText(const QPainter &painter, const QPointF &baseline, const QString &text) {
  if (!openLog) return;
  QRectF ink;
  const QString glyphs = text.trimmed();
  if (!glyphs.isEmpty()) {
    // The glyphs' box, after the advance of the blanks that lead them.
    const QFontMetricsF fm(painter.font(), painter.device());
    const double lead = fm.horizontalAdvance(text.left(text.indexOf(glyphs.front())));
    ink = painter.combinedTransform().mapRect(fm.tightBoundingRect(glyphs).translated(baseline + QPointF(lead, 0)));
  }
  openLog->boxes_.push_back({text, ink});
}

void DrawChartText(QPainter &painter, const QPointF &baseline, const QString &text) {
  painter.drawText(baseline, text);
  NoteChartText(painter, baseline, text);
}

void DrawChartText(QPainter &painter, const QRectF &rect, int flags, const QString &text) {
  painter.drawText(rect, flags, text);
  if (!openLog) return;
  // Where drawText put the line: the same alignment of the text's advance and font height.
  const QFontMetricsF fm(painter.font(), painter.device());
  const double w = fm.horizontalAdvance(text), h = fm.height();
  double x = rect.left(), y = rect.top();
  if (flags & Qt::AlignRight) x = rect.right() - w;
  else if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - w) / 2;
  if (flags & Qt::AlignBottom) y = rect.bottom() - h;
  else if (flags & Qt::AlignVCenter) y = rect.top() + (rect.height() - h) / 2;
  NoteChartText(painter, QPointF(x, y + fm.ascent()), text);
}

} // namespace ox::chart
