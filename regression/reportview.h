#pragma once
// The report page of the regression window: a read-only view of the report's lines that draws
// only the lines in sight, so that a report with a table of a hundred thousand observations is on
// the page at once (no text document is built for it). The lines are UTF-8. Text is selected with
// the mouse (Shift extends the selection) or as a whole (Ctrl+A), and copied (Ctrl+C); printing
// lays the whole text out on the printer's pages.

#include <QAbstractScrollArea>
#include <QString>

#include <string>
#include <vector>

class QPrinter;

class TReportView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TReportView(QWidget *parent = nullptr);

  // Replaces the text by lines (the selection is cleared) and shows the first line.
  void SetLines(std::vector<std::string> lines);
  // Adds lines at the end and shows the last one.
  void AppendLines(const std::vector<std::string> &lines);
  const std::vector<std::string> &Lines() const { return lines_; }

  // The whole text, lines joined by line feeds.
  QString toPlainText() const;
  QString SelectedText() const;
  void selectAll();
  // The selection to the clipboard (nothing when none).
  void copy();
  void Print(QPrinter &printer) const;

  // A position in the text: line (0-based) and character of the line.
  struct TPosition {
    int line = 0, column = 0;
    bool operator<(const TPosition &o) const { return line != o.line ? line < o.line : column < o.column; }
    bool operator==(const TPosition &o) const = default;
  };
  // The position under a point of the viewport.
  TPosition PositionAt(QPoint point) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  QString LineText(int line) const;
  void UpdateScrollBars();
  int LineHeight() const;

  std::vector<std::string> lines_;
  int widestLine_ = -1;  // the line with the most characters
  size_t widestChars_ = 0;
  TPosition anchor_, cursor_;
};
