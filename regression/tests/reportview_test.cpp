// The report view of the regression window: its text, selection by mouse and as a whole, copy,
// and the drawing of the lines in sight, on a report of Cyrillic lines and a long table.
#include <gtest/gtest.h>

#include "reportview.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

namespace {

void Mouse(TReportView &v, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), v.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, mods);
  QApplication::sendEvent(v.viewport(), &e);
}

// Dark pixels of the viewport in the band of line i in sight (0 the top one).
int InkOfRow(TReportView &v, int i) {
  const QImage img = v.viewport()->grab().toImage();
  const int h = v.fontMetrics().lineSpacing();
  int ink = 0;
  for (int y = i * h; y < (i + 1) * h && y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ink += qGray(img.pixel(x, y)) < 128;
  return ink;
}

TEST(ReportView, TextSelectionCopyAndDrawing) {
  TReportView v;
  v.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
  v.resize(400, 200);
  std::vector<std::string> lines = {"Регресионен анализ", "", "b1 = 0.5"};
  for (int i = 1; i <= 100000; ++i) lines.push_back(std::to_string(i) + " ред");
  v.SetLines(lines);
  v.AppendLines({"Край"});
  const QString all = v.toPlainText();
  EXPECT_TRUE(all.startsWith(QStringLiteral("Регресионен анализ\n\nb1 = 0.5\n1 ред\n")));
  EXPECT_TRUE(all.endsWith(QStringLiteral("100000 ред\nКрай")));
  EXPECT_EQ(v.Lines().size(), 100004u);

  // Select all and copy: the whole text; without a selection the clipboard is left alone.
  QApplication::clipboard()->setText(QStringLiteral("keep"));
  v.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), "keep");
  v.selectAll();
  v.copy();
  EXPECT_EQ(QApplication::clipboard()->text(), all);

  // A drag from the fourth character of the first line to the middle of the third selects the
  // characters between, across the line breaks (after a return to the top).
  v.SetLines(lines);
  const QFontMetrics fm = v.fontMetrics();
  const int h = fm.lineSpacing();
  const QString first = QStringLiteral("Регресионен анализ");
  const int x3 = 4 + fm.horizontalAdvance(first.left(3)) + 1;
  const int x4 = 4 + fm.horizontalAdvance(QStringLiteral("b1 = ")) + 1;
  Mouse(v, QEvent::MouseButtonPress, QPoint(x3, h / 2));
  Mouse(v, QEvent::MouseMove, QPoint(x4, 2 * h + h / 2));
  Mouse(v, QEvent::MouseButtonRelease, QPoint(x4, 2 * h + h / 2));
  EXPECT_EQ(v.SelectedText(), QStringLiteral("ресионен анализ\n\nb1 = "));
  // Shift extends from the same anchor.
  Mouse(v, QEvent::MouseButtonPress, QPoint(x3, 3 * h + h / 2), Qt::ShiftModifier);
  EXPECT_EQ(v.SelectedText(), QStringLiteral("ресионен анализ\n\nb1 = 0.5\n1 р"));

  // Only the lines in sight are drawn: the top lines have ink, the empty second line none; the
  // last page shows the last lines.
  EXPECT_GT(InkOfRow(v, 0), 0);
  v.selectAll();
  v.SetLines(lines);  // clears the selection
  EXPECT_EQ(InkOfRow(v, 1), 0);
  v.verticalScrollBar()->setValue(v.verticalScrollBar()->maximum());
  const TReportView::TPosition bottom = v.PositionAt(QPoint(5, v.viewport()->height() - 2));
  EXPECT_GE(bottom.line, static_cast<int>(lines.size()) - 2);
  EXPECT_GT(InkOfRow(v, 0), 0);
}

} // namespace
