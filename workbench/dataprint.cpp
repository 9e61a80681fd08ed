/*
 * Turns a block of the data table into lines of fixed-pitch text and draws them on a printer. The
 * range from PrintRange and the line capacity from PrinterLineChars are the inputs DataPrintLayout
 * needs; its lines then go to PrintLines. The layout counts characters only and touches no
 * printer. Columns line up on paper because measuring and drawing both take their font from
 * PrintFont.
 */
#include "dataprint.h"

#include "GridText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace ox {

namespace {

const std::string kIndent(9, ' ');
constexpr int kLabelWidth = 6;
// Must stay the length of kIndent plus kLabelWidth (9 + 6), or the groups are fitted to a
// different width than their lines have.
constexpr int kLeadWidth = 15; // indent and row label

// Characters (code points) of a UTF-8 text.
int Chars(const std::string &s) {
  int n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte Cyrillic letter counts as one.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string RightAligned(const std::string &s, int width) {
  const int n = Chars(s);
  // A text that is too long is returned uncut and pushes the rest of its line to the right.
  return n >= width ? s : std::string(static_cast<size_t>(width - n), ' ') + s;
}

QFont PrintFont(bool bold) {
  QFont font(QStringLiteral("Courier New"), 10);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setBold(bold);
  return font;
}

} // namespace

oxgrid::GridRect PrintRange(const TDataTable &table, const oxgrid::GridRect &sel) {
  if (sel.Left != sel.Right || sel.Top != sel.Bottom) return sel;
  const oxgrid::GridData &g = table.Odata;
  return {1, TDataTable::kNameRow, g.ColCount() - 1, g.RowCount() - 1};
}

std::vector<TPrintLine> DataPrintLayout(const TDataTable &table, const oxgrid::GridRect &range, bool showFormulas,
                                        int maxChars) {
  const oxgrid::GridData &g = table.Odata;
  const int left = std::max(range.Left, 1), right = std::min(range.Right, g.ColCount() - 1);
  const int top = std::max(range.Top, TDataTable::kNameRow), bottom = std::min(range.Bottom, g.RowCount() - 1);
  std::vector<TPrintLine> lines;
  if (right < left || bottom < top) return lines;
  auto text = [&](int c, int r) {
    return oxgrid::TrimText(showFormulas ? g.Cell(c, r) : ox::GetCellValueText(g, c, r));
  };

  // The rows that hold something, and the texts of the range once.
  std::vector<int> rows;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Tests the stored text, not the shown value: a formula with an empty result still keeps its
      // row.
      const std::string_view s = g.CellView(c, r);
      if (!s.empty() && s != " ") {
        rows.push_back(r);
        break;
      }
    }
  const int w = right - left + 1;
  // One flat block, w texts per kept row; i indexes rows, not the table's own row numbers.
  std::vector<std::string> cells(rows.size() * static_cast<size_t>(w));
  std::vector<int> width(static_cast<size_t>(w));
  for (int c = left; c <= right; ++c) width[c - left] = Chars(g.Cell(c, 0));
  for (size_t i = 0; i < rows.size(); ++i)
    for (int c = left; c <= right; ++c) {
      std::string &s = cells[i * w + (c - left)];
      s = text(c, rows[i]);
      width[c - left] = std::max(width[c - left], Chars(s));
    }
  for (int &x : width) x += 2;

  // Column groups that fit the line; every group takes at least one column.
  int first = left;
  while (first <= right) {
    // The first column enters unchecked, so the loop always advances. With maxChars 40 and widths
    // of 10, the count goes 25, 35, and the third column (45) opens the next group.
    int last = first, chars = kLeadWidth + width[first - left];
    while (last + 1 <= right && chars + width[last + 1 - left] <= maxChars) chars += width[++last - left];
    lines.push_back({kIndent + "----- Колони " + g.Cell(first, 0) + " до " + g.Cell(last, 0) + " -----", false});
    std::string heading = kIndent + std::string(kLabelWidth, ' ');
    for (int c = first; c <= last; ++c) heading += RightAligned(g.Cell(c, 0), width[c - left]);
    lines.push_back({heading, true});
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string line = kIndent + RightAligned(oxgrid::TrimText(g.Cell(0, rows[i])), kLabelWidth);
      for (int c = first; c <= last; ++c) line += RightAligned(cells[i * w + (c - left)], width[c - left]);
      lines.push_back({std::move(line), false});
    }
    first = last + 1;
  }
  return lines;
}

int PrinterLineChars(QPrinter &printer) {
  // Measured for the printer, so that the advance and the page width are both in its pixels.
  const QFontMetricsF metrics(PrintFont(false), &printer);
  const double blank = metrics.horizontalAdvance(QLatin1Char(' '));
  const double page = printer.pageLayout().paintRectPixels(printer.resolution()).width();
  // Also guards the division below. An exact fit loses one character: 800 / 8 gives 99, 804 / 8
  // gives 100.
  if (blank <= 0) return 80;
  // The characters whose width stays below the page width.
  return std::max(1, static_cast<int>(std::ceil(page / blank)) - 1);
}

bool PrintLines(QPrinter &printer, const std::vector<TPrintLine> &lines) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QFont normal = PrintFont(false), bold = PrintFont(true);
  const QFontMetricsF metrics(normal, &printer);
  const double step = metrics.lineSpacing();
  const double height = printer.pageLayout().paintRectPixels(printer.resolution()).height();
  double y = metrics.ascent();
  for (const TPrintLine &line : lines) {
    // y is a baseline. With ascent 10, descent 3, step 14 and height 40, the third line (38 + 3)
    // moves to a new page.
    if (y + metrics.descent() > height) {
      printer.newPage();
      y = metrics.ascent();
    }
    painter.setFont(line.Bold ? bold : normal);
    painter.drawText(QPointF(0, y), QString::fromStdString(line.Text));
    y += step;
  }
  return painter.end();
}

} // namespace ox
