#pragma once
// The texts of the hand-drawn charts and where they land. Every chart routine writes its texts
// through DrawChartText (TCanvas does so for TextOut and TextOutAngle), which paints the text and,
// while a TTextBoxLog is open on the calling thread, notes the text with the box its glyphs cover
// in device pixels of the painter (after the painter's transformation, so a turned text gives the
// box around the turned glyphs). The checks that a chart's labels stay inside their panel and
// clear of each other read that log; without an open log nothing is noted and nothing is kept.

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

namespace ox::chart {

// One text a chart drew: the text and the box of its glyphs (device pixels; empty for a text of
// blanks only).
struct TTextBox {
  QString Text;
  QRectF Box;
};

// Notes every text drawn on this thread for as long as it lives. Logs nest: the innermost one
// open takes the notes. Not copyable.
class TTextBoxLog {
public:
  TTextBoxLog();
  ~TTextBoxLog();
  TTextBoxLog(const TTextBoxLog &) = delete;
  TTextBoxLog &operator=(const TTextBoxLog &) = delete;

  const std::vector<TTextBox> &Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }

private:
  friend void NoteChartText(const QPainter &painter, const QPointF &baseline, const QString &text);
  std::vector<TTextBox> boxes_;
  TTextBoxLog *outer_ = nullptr;
};

// Draws text in the painter's current font and pen with its baseline starting at baseline
// (logical coordinates of the painter) and notes it in the open log.
void DrawChartText(QPainter &painter, const QPointF &baseline, const QString &text);
// Draws text aligned inside rect (Qt alignment flags, one line) and notes it.
void DrawChartText(QPainter &painter, const QRectF &rect, int flags, const QString &text);
// True while a log is open on this thread (a caller that draws texts by other means builds the
// texts to note only then).
bool TextBoxLogOpen();
// Notes a text drawn by other means (the painter's font and transformation as they were when
// it was drawn); does nothing without an open log.
void NoteChartText(const QPainter &painter, const QPointF &baseline, const QString &text);

} // namespace ox::chart
