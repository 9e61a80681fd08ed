#pragma once
// The data window's plain-text printout ("&Отпечати данните"): the layout of the table as lines
// of a fixed-pitch font, and their printing on a QPrinter (a printer or a PDF file).
//
// Layout: the range is the selection, or the name row and all data rows of every column from 1
// when the selection is a single cell. Each column is as wide, in characters, as the longest
// text among its cells in the range (formula texts while the grid shows formulas, otherwise the
// values) or its letter, plus 2. The columns are split into groups that fit the page width; each
// group prints a title line ("----- Колони A до D -----"), a bold heading line with the column
// letters and one line per row of the range that holds a text other than empty or one blank.
// Every line begins with 9 blanks and the row label right-aligned in 6 characters (blanks in
// the title and heading lines); cells are trimmed and right-aligned in their width.

#include "GridData.h"
#include "datatable.h"

#include <string>
#include <vector>

class QPrinter;

namespace ox {

struct TPrintLine {
  std::string Text;
  bool Bold = false;
};

// The printed range for a selection (see above).
oxgrid::GridRect PrintRange(const TDataTable &table, const oxgrid::GridRect &selection);

// The lines of the printout. maxChars: the number of characters a line may hold on the page
// (at least one column goes into every group, however wide it is).
std::vector<TPrintLine> DataPrintLayout(const TDataTable &table, const oxgrid::GridRect &range, bool showFormulas,
                                        int maxChars);

// Prints the lines in "Courier New" 10 points, page after page. False when the printer cannot
// be started.
bool PrintLines(QPrinter &printer, const std::vector<TPrintLine> &lines);

// The number of characters of the printout's font that fit on a line of the printer's page.
int PrinterLineChars(QPrinter &printer);

} // namespace ox
