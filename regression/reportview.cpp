/*
 * Keeps the report as a vector of UTF-8 lines and paints just the rows that fall inside the
 * viewport. The vertical scroll bar counts lines and the horizontal one pixels; painting and hit
 * testing both start from these two values. SetLines and AppendLines also track the line with the
 * most characters, from which UpdateScrollBars takes the horizontal range. The selection is the
 * pair anchor_ and cursor_, in either order, and equal positions mean that nothing is selected. A
 * change of the lines or the font must be followed by UpdateScrollBars and a repaint of the
 * viewport.
 */
#include "reportview.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace {

// Painting, hit testing and the scroll width all use this value, so a click lands on the character
// drawn there.
constexpr int kMargin = 4;  // pixels left of the text

// Characters of a UTF-8 line (bytes that do not continue a sequence).
size_t CharacterCount(const std::string &s) {
  // Continuation bytes have the form 10xxxxxx. "Да" is D0 94 D0 B0: 94 and B0 are skipped, which
  // gives 2 characters from 4 bytes.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0u) != 0x80u;
  return n;
}

} // namespace

TReportView::TReportView(QWidget *parent) : QAbstractScrollArea(parent) {
  // Without a focus policy the widget would get no key events, and scrolling and copying by
  // keyboard would not work.
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  // The background is filled before paintEvent runs, which therefore draws only the selection and
  // the text.
  viewport()->setAutoFillBackground(true);
}

void TReportView::SetLines(std::vector<std::string> lines) {
  lines_ = std::move(lines);
  widestLine_ = -1;
  widestChars_ = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    // A line cannot hold more characters than bytes: most need no count.
    if (lines_[i].size() <= widestChars_) continue;
    const size_t n = CharacterCount(lines_[i]);
    if (n > widestChars_ || widestLine_ < 0) {
      widestChars_ = n;
      widestLine_ = static_cast<int>(i);
    }
  }
  // Old positions could point past the end of the new text.
  anchor_ = cursor_ = TPosition();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
}

void TReportView::AppendLines(const std::vector<std::string> &lines) {
  if (lines.empty()) return;
  for (const std::string &l : lines) {
    lines_.push_back(l);
    if (l.size() > widestChars_) {
      const size_t n = CharacterCount(l);
      if (n > widestChars_) {
        widestChars_ = n;
        widestLine_ = static_cast<int>(lines_.size()) - 1;
      }
    }
  }
  // The range has to grow first, because maximum() on the next line must already count the added
  // lines. The selection stays valid, as appending moves no existing line.
  UpdateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

// Returns an empty string for a line outside the text. Columns elsewhere index this QString, not
// the UTF-8 bytes.
QString TReportView::LineText(int line) const {
  return line >= 0 && static_cast<size_t>(line) < lines_.size() ? QString::fromStdString(lines_[static_cast<size_t>(line)])
                                                                 : QString();
}

int TReportView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

QString TReportView::toPlainText() const {
  size_t size = 0;
  for (const std::string &l : lines_) size += l.size() + 1;
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i];
  }
  return QString::fromStdString(text);
}

QString TReportView::SelectedText() const {
  if (anchor_ == cursor_) return {};
  // Dragging upwards leaves cursor_ before anchor_, so the ends are put in order first.
  const TPosition from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  QString text;
  for (int l = from.line; l <= to.line; ++l) {
    const QString line = LineText(l);
    // The first line counts from its column, the last up to its column, and lines between are
    // taken whole. With "abc" and "de", from (0,1) to (1,1) gives "bc", a line feed and "d".
    const int a = l == from.line ? std::min<int>(from.column, static_cast<int>(line.size())) : 0;
    const int b = l == to.line ? std::min<int>(to.column, static_cast<int>(line.size())) : static_cast<int>(line.size());
    if (l > from.line) text += QLatin1Char('\n');
    text += line.mid(a, std::max(0, b - a));
  }
  return text;
}

void TReportView::selectAll() {
  anchor_ = TPosition();
  cursor_ = lines_.empty() ? TPosition() : TPosition{static_cast<int>(lines_.size()) - 1, static_cast<int>(LineText(static_cast<int>(lines_.size()) - 1).size())};
  viewport()->update();
}

void TReportView::copy() {
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TReportView::Print(QPrinter &printer) const {
  QTextDocument document;
  document.setDefaultFont(font());
  document.setPlainText(toPlainText());
  document.print(&printer);
}

void TReportView::UpdateScrollBars() {
  const int h = LineHeight();
  // Only whole rows count. A height of 100 with rows of 16 shows 6, so 40 lines give the range 0
  // to 34 and the last line is fully visible at the end.
  const int visible = std::max(1, viewport()->height() / h);
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(lines_.size()) - visible));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  // One line is measured rather than all of them, which keeps this cheap on long reports and on
  // every resize.
  const int width = widestLine_ < 0 ? 0 : fontMetrics().horizontalAdvance(LineText(widestLine_)) + 2 * kMargin;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

TReportView::TPosition TReportView::PositionAt(QPoint point) const {
  TPosition p;
  p.line = verticalScrollBar()->value() + std::max(0, point.y()) / LineHeight();
  if (lines_.empty()) return {};
  if (p.line >= static_cast<int>(lines_.size())) {
    p.line = static_cast<int>(lines_.size()) - 1;
    p.column = static_cast<int>(LineText(p.line).size());
    return p;
  }
  const QString line = LineText(p.line);
  const QFontMetrics fm = fontMetrics();
  const int x = point.x() + horizontalScrollBar()->value() - kMargin;
  // The character boundary nearest to x.
  int column = 0;
  while (column < line.size()) {
    const int left = fm.horizontalAdvance(line.left(column));
    const int right = fm.horizontalAdvance(line.left(column + 1));
    // The middle of a character decides the side: for one spanning 20 to 30, x = 24 stops before
    // it and x = 25 goes past it.
    if (x < (left + right) / 2) break;
    ++column;
  }
  p.column = column;
  return p;
}

void TReportView::paintEvent(QPaintEvent *) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QFontMetrics fm = fontMetrics();
  const int h = LineHeight();
  const int first = verticalScrollBar()->value();
  // The division drops a partly visible bottom row; the extra rows cover it, and the loop still
  // ends at the last line.
  const int count = viewport()->height() / h + 2;
  const int dx = kMargin - horizontalScrollBar()->value();
  const TPosition from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  const bool selection = !(anchor_ == cursor_);
  const QPalette &pal = palette();
  for (int i = 0; i < count && first + i < static_cast<int>(lines_.size()); ++i) {
    const int l = first + i;
    const QString text = LineText(l);
    const int top = i * h;
    if (selection && l >= from.line && l <= to.line) {
      const int a = l == from.line ? std::min<int>(from.column, static_cast<int>(text.size())) : 0;
      const int b = l == to.line ? std::min<int>(to.column, static_cast<int>(text.size())) : static_cast<int>(text.size());
      const int xa = dx + fm.horizontalAdvance(text.left(a));
      int xb = dx + fm.horizontalAdvance(text.left(b));
      if (l < to.line) xb += fm.averageCharWidth();  // the line break is selected too
      // Filled before the text is drawn, otherwise the highlight would cover it.
      painter.fillRect(QRect(xa, top, std::max(0, xb - xa), h), pal.highlight());
    }
    painter.setPen(pal.text().color());
    // drawText takes the baseline, hence the ascent added to the top of the row.
    painter.drawText(dx, top + fm.ascent(), text);
  }
}

void TReportView::resizeEvent(QResizeEvent *event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TReportView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  cursor_ = PositionAt(event->position().toPoint());
  // With Shift the anchor stays and the selection stretches to the click; without it both ends
  // meet, which clears the selection.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  viewport()->update();
}

void TReportView::mouseMoveEvent(QMouseEvent *event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint at = event->position().toPoint();
  // Dragging past an edge scrolls.
  if (at.y() < 0) verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
  if (at.y() > viewport()->height()) verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
  // Taken after the scrolling, so that the selection reaches the line just brought into view. Each
  // move event scrolls by one line at most.
  cursor_ = PositionAt(at);
  viewport()->update();
}

void TReportView::keyPressEvent(QKeyEvent *event) {
  if (event->matches(QKeySequence::SelectAll)) return selectAll();
  if (event->matches(QKeySequence::Copy)) return copy();
  // The scroll bar limits setValue to its range, so no key needs a bounds check.
  QScrollBar *v = verticalScrollBar();
  switch (event->key()) {
  case Qt::Key_Up: v->setValue(v->value() - 1); break;
  case Qt::Key_Down: v->setValue(v->value() + 1); break;
  case Qt::Key_PageUp: v->setValue(v->value() - v->pageStep()); break;
  case Qt::Key_PageDown: v->setValue(v->value() + v->pageStep()); break;
  case Qt::Key_Home: v->setValue(0); break;
  case Qt::Key_End: v->setValue(v->maximum()); break;
  default: QAbstractScrollArea::keyPressEvent(event); return;
  }
}

void TReportView::changeEvent(QEvent *event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font changes the row height and the text width, and with them both scroll ranges.
  if (event->type() == QEvent::FontChange) {
    UpdateScrollBars();
    viewport()->update();
  }
}
