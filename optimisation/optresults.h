#pragma once
// The optimisation window's results without widgets: the point log read in blocks and drawn as
// histories, scatters, colour layers and the Pareto front on two chart models; markers; the
// clipboard texts; the TAB export of every evaluated point; and the write-back of the results of
// a user point file into the current data window.
//
// Point log layout (one line per evaluated point; n variables, c constraints, m objectives):
// 0 evaluation number, 1..n the point, n+1..n+c constraint values, n+c+1 feasibility flag,
// n+c+2..n+c+1+m objective values, n+c+m+2 the best first objective so far.

#include "RChartModel.h"
#include "olibdraw.h"
#include "optstruct.h"
#include "oxmat.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class IDataWriteTarget;

namespace optwin {

// Lines of the point log, a block at a time, from one open file.
class TPointLogReader {
public:
  explicit TPointLogReader(const std::string &fileName);
  ~TPointLogReader();
  TPointLogReader(const TPointLogReader &) = delete;
  TPointLogReader &operator=(const TPointLogReader &) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  // Up to maxLines further lines (a line with a field that is no number gives MissingValue
  // there); false when no line was read.
  bool ReadBlock(int maxLines, TDataMatrix &block);

private:
  std::FILE *file_ = nullptr;
  std::string line_;
};

// Minimum and maximum of every position of the point log (empty when the file cannot be read),
// and the number of its lines.
void PointLogRanges(const std::string &fileName, TDataVector &lo, TDataVector &hi, int *lines = nullptr);

// What is drawn: positions are 0-based indices into the variables (1..n) and the objectives.
struct TPlotSpec {
  int n = 0, c = 0, m = 0;
  int varX = -1, varY = -1;   // variable indices (0-based); varY -1: one variable against u
  int objX = -1, objY = -1;   // objective indices (0-based); objY -1: one objective against u
  bool onlyBestFunction = false, onlyBestVariables = false;
  int layerColumn1 = 0, layerColumn2 = 0;  // point log positions that colour the variables chart
  const ox::chart::TContourPalette *palette = nullptr;
  int blockLines = 10000;
};

struct TPlotProgress {
  int linesRead = 0;
  int blocks = 0;
  int linesSkipped = 0;   // lines of blocks cut short by a stop request
  TDataVector lo, hi;     // minimum and maximum of every position of the point log
};

// The colour scale of the layers from the three colours of the settings page: entries 1..32 run
// from low to middle, 32..63 from middle to high (each channel linear); entry 64 is high and
// entry 0 black, as in the default palette.
void BuildThreeColourPalette(const QColor &low, const QColor &middle, const QColor &high,
                             ox::chart::TContourPalette &palette);

// Draws the point log onto vis1 (variables) and vis2 (objectives) block by block, then the front
// (rows as the front table holds them, sorted by the first plotted objective), and sets both
// charts' ranges to what they hold. Items that would only cover pixels already drawn (at the
// charts' present sizes) are left out. perLine runs after each line with its number and returns
// true to skip the rest of the current block (a stop request); may be null.
TPlotProgress DrawPointLog(const TPlotSpec &spec, const std::string &fileName, ox::chart::TRChartModel &vis1,
                           ox::chart::TRChartModel &vis2, const TDataMatrix &front,
                           const std::function<bool(int line)> &perLine);

// Point log position of layer item k (k >= 2; k - 1 counts objectives, then constraints, then
// auxiliary models); 0 when k names no column of the point log.
int LayerColumn(int k, int n, int c, int m);

// Marker lines: the evaluation number, the variables, constraints, flag and objectives, then the
// note "  <-- Маркер i (tag)".
std::string MarkerLine(const TDataVector &marker, int n, int c, int m, int number, const std::string &tag);
std::string MarkerNaturalLine(const TDataVector &natural, int n, int number);

// Clipboard texts: rows of values "%11.11f" separated by TAB, each row ending with "\n"; a value
// below that resolution (1e-9 in "%11.11f" keeps one digit) with eleven significant digits
// (ReportFigure).
std::string RowsText(const TDataMatrix &rows, bool lastNewline = true);
// Columns from..to (inclusive, 0-based) of every row.
TDataMatrix Columns(const TDataMatrix &rows, int from, int to);

// TAB export of every evaluated point of the steps: variables, objective values, constraint
// values, each followed by a TAB, a line per point (the file has no header: a reader takes the
// columns by this order). False with a message when the file cannot be written.
bool ExportEvaluatedPoints(const std::vector<TOptStruct> &steps, const std::string &fileName, std::string &message);

// The write-back of a user point file's results.
struct TWriteBackRequest {
  bool variables = true, constraints = false, objectives = true;
  std::vector<std::string> varNames;         // the first objective's variable names, 1..n at 0..n-1
  std::vector<std::string> constraintNames;
  std::vector<std::string> objectiveNames;
  // Asked with the free column found: returns the start column to use (the found one when the
  // user accepts), or a text that is no number / below 1 to refuse. Null: the found column.
  std::function<std::string(int found, int last)> askStart;
};
// Writes the evaluated points of job (its histories) into target: the first free block of
// columns, one undo step, headers in the name row, descriptors header + ";n". Returns false with
// a message (nothing written) when the start column is refused.
bool WriteBackToTable(const TOptStruct &job, IDataWriteTarget &target, const TWriteBackRequest &request,
                      std::string &message);

}  // namespace optwin
