#include "optresults.h"

#include "Optimization.h"

#include "GridStreams.h"
#include "SysUtils.h"
#include "datatable.h"
#include "outil.h"
#include "reportfigures.h"
#include "shellhost.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <climits>
#include <unordered_set>

namespace optwin {

using ox::chart::TRChartModel;
using ox::chart::TPenStyle;
using ox::chart::PaletteColor;

namespace {

double ParseField(const char *b, const char *e) {
  while (b < e && *b == ' ') ++b;
  if (b < e && *b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ec == std::errc() && r.ptr == e) return v;
  return static_cast<double>(StrToFloatAny(std::string_view(b, static_cast<size_t>(e - b))));
}

void ParseLine(const std::string &line, TDataVector &row) {
  row.clear();
  const char *p = line.data(), *end = p + line.size();
  while (end > p && (end[-1] == '\r' || end[-1] == '\n')) --end;
  while (p < end) {
    const char *tab = static_cast<const char *>(memchr(p, '\t', static_cast<size_t>(end - p)));
    const char *fe = tab ? tab : end;
    const char *q = p;
    while (q < fe && *q == ' ') ++q;
    if (q < fe) row.push_back(ParseField(p, fe));
    if (!tab) break;
    p = tab + 1;
  }
}

const QColor kRed = Qt::red, kGrey = QColor(128, 128, 128), kGreen = QColor(0, 128, 0), kMaroon = QColor(128, 0, 0);

// Leaves out what would only cover pixels already drawn: a mark of the same kind and colour on
// the same pixel of the plot area, and, along a history, the segments inside one pixel
// column, which become one vertical stroke per colour over the values the column holds. A
// million-line log thus draws as quickly as the plot has pixels, and looks the same.
class PixelFilter {
public:
  // Data ranges as the chart will show them (the automatic range: 5 % margins).
  void Set(const TRChartModel &chart, double xlo, double xhi, double ylo, double yhi) {
    const QRect r = chart.PlotRect();
    auto axis = [](double lo, double hi, int pixels, double &a, double &b) {
      const double span = hi - lo;
      if (!(span > 0) || !std::isfinite(span)) {
        a = 0, b = 0;
        return;
      }
      const double low = lo - span * 0.05, width = span * 1.1;
      a = std::max(pixels, 1) / width;
      b = -low * a;
    };
    axis(xlo, xhi, r.width(), ax_, bx_);
    axis(ylo, yhi, r.height(), ay_, by_);
    on_ = true;
  }
  int Column(double x) const { return static_cast<int>(std::floor(ax_ * x + bx_)); }
  // True when an equal mark was drawn at this pixel already (the mark is then left out).
  bool Seen(double x, double y, const QColor &colour, int kind) {
    if (!on_ || IsMissing(x) || IsMissing(y)) return false;
    const uint64_t ix = static_cast<uint64_t>(std::clamp(ax_ * x + bx_, -1.0, 65534.0) + 1) & 0xFFFF;
    const uint64_t iy = static_cast<uint64_t>(std::clamp(ay_ * y + by_, -1.0, 65534.0) + 1) & 0xFFFF;
    const uint64_t key = ix | iy << 16 | (static_cast<uint64_t>(kind) & 0xFF) << 32 |
                         (static_cast<uint64_t>(colour.rgb()) & 0xFFFFFF) << 40;
    return !seen_.insert(key).second;
  }
  bool On() const { return on_; }

private:
  std::unordered_set<uint64_t> seen_;
  double ax_ = 0, bx_ = 0, ay_ = 0, by_ = 0;
  bool on_ = false;
};

// The segments of a history (u - 1, previous value) to (u, value): segments that stay inside
// one pixel column are gathered per colour and drawn as one vertical stroke when the column is
// left; segments that cross columns are drawn as they are.
class HistoryLine {
public:
  HistoryLine(TRChartModel &chart, const PixelFilter &filter) : chart_(chart), filter_(filter) {}
  void Segment(double x1, double y1, double x2, double y2, const QColor &colour) {
    if (!filter_.On()) {
      chart_.SetDataColor(colour);
      chart_.Line(x1, y1, x2, y2);
      return;
    }
    const int c1 = filter_.Column(x1), c2 = filter_.Column(x2);
    if (c1 != column_) Flush();
    if (c1 != c2) {
      chart_.SetDataColor(colour);
      chart_.Line(x1, y1, x2, y2);
      return;
    }
    column_ = c1;
    Span &s = colour == kRed ? red_ : grey_;
    if (!s.any) s = {true, x1, std::min(y1, y2), std::max(y1, y2)};
    s.lo = std::min({s.lo, y1, y2});
    s.hi = std::max({s.hi, y1, y2});
    if (colour != kRed && colour != kGrey) {
      chart_.SetDataColor(colour);
      chart_.Line(x1, y1, x2, y2);
    }
  }
  void Flush() {
    for (Span *s : {&red_, &grey_}) {
      if (!s->any) continue;
      chart_.SetDataColor(s == &red_ ? kRed : kGrey);
      chart_.Line(s->x, s->lo, s->x, s->hi);
      s->any = false;
    }
    column_ = INT_MIN;
  }

private:
  struct Span { bool any = false; double x = 0, lo = 0, hi = 0; };
  TRChartModel &chart_;
  const PixelFilter &filter_;
  Span red_, grey_;
  int column_ = INT_MIN;
};

struct BestTrace {
  bool have = false;
  double u = 0, x = 0, y = 0;
};

// The green dashed trace of the best point: a segment from the former best point or, for the
// first one, a mark of kind 25.
void TraceBest(TRChartModel &chart, BestTrace &former, double u, double x, double y) {
  chart.SetDataColor(kGreen);
  chart.SetLineWidth(4);
  chart.SetLineStyle(TPenStyle::psDash);
  if (former.have)
    chart.Line(former.x, former.y, x, y);
  else
    chart.MarkAt(x, y, 25);
  chart.SetLineWidth(1);
  chart.SetLineStyle(TPenStyle::psSolid);
  former = {true, u, x, y};
}

void MarkBest(TRChartModel &chart, const BestTrace &best) {
  if (!best.have) return;
  chart.SetDataColor(kGreen);
  chart.MarkAt(best.x, best.y, 24);
}

// One history (a value against the evaluation number u) on a chart: the thin line and the marks
// of every point, the best trace, and the current best point at the end of a block.
struct History {
  TRChartModel &chart;
  PixelFilter &filter;
  HistoryLine line;
  BestTrace best;
  double previous = MissingValue;
  History(TRChartModel &c, PixelFilter &f) : chart(c), filter(f), line(c, f) {}
  void Add(double u, double v, const QColor &colour, bool onlyBest, bool newBest, bool lastOfBlock) {
    if (!onlyBest && !IsMissing(v)) {
      if (!IsMissing(previous)) line.Segment(u - 1, previous, u, v, colour);
      if (!filter.Seen(u, v, colour, 14)) {
        chart.SetDataColor(colour);
        chart.MarkAt(u, v, 14);
      }
    }
    previous = v;
    if (newBest && !IsMissing(v)) TraceBest(chart, best, u, u, v);
    if (lastOfBlock) MarkBest(chart, best);
  }
};

}  // namespace

TPointLogReader::TPointLogReader(const std::string &fileName) { file_ = std::fopen(fileName.c_str(), "rb"); }

TPointLogReader::~TPointLogReader() {
  if (file_) std::fclose(file_);
}

bool TPointLogReader::ReadBlock(int maxLines, TDataMatrix &block) {
  block.clear();
  if (!file_) return false;
  char buf[1 << 14];
  while (static_cast<int>(block.size()) < maxLines) {
    line_.clear();
    bool any = false;
    while (std::fgets(buf, sizeof buf, file_)) {
      any = true;
      line_ += buf;
      if (!line_.empty() && line_.back() == '\n') break;
    }
    if (!any) break;
    block.emplace_back();
    ParseLine(line_, block.back());
  }
  return !block.empty();
}

void PointLogRanges(const std::string &fileName, TDataVector &lo, TDataVector &hi, int *lines) {
  lo.clear();
  hi.clear();
  if (lines) *lines = 0;
  TPointLogReader reader(fileName);
  TDataMatrix block;
  while (reader.ReadBlock(10000, block))
    for (const TDataVector &row : block) {
      if (lines) ++*lines;
      if (row.size() > lo.size()) {
        lo.resize(row.size(), 1e34);
        hi.resize(row.size(), -1e34);
      }
      for (size_t p = 0; p < row.size(); ++p) {
        if (IsMissing(row[p])) continue;
        lo[p] = std::min(lo[p], row[p]);
        hi[p] = std::max(hi[p], row[p]);
      }
    }
}

void BuildThreeColourPalette(const QColor &low, const QColor &middle, const QColor &high,
                             ox::chart::TContourPalette &palette) {
  auto mix = [](const QColor &a, const QColor &b, int step, int steps) {
    auto channel = [&](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * double(step) / steps)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
  };
  palette[0] = QColor(0, 0, 0);
  for (int i = 1; i <= 32; ++i) palette[i] = mix(low, middle, i - 1, 31);
  for (int i = 33; i <= 63; ++i) palette[i] = mix(middle, high, i - 32, 31);
  palette[64] = QColor(high.red(), high.green(), high.blue());
}

int LayerColumn(int k, int n, int c, int m) {
  const int j = k - 1;
  if (j < 1) return 0;
  if (j <= m) return n + c + 1 + j;       // objective j
  if (j - m <= c) return n + (j - m);     // constraint j - m
  return 0;                               // auxiliary models have no column in the point log
}

TPlotProgress DrawPointLog(const TPlotSpec &spec, const std::string &fileName, TRChartModel &vis1,
                           TRChartModel &vis2, const TDataMatrix &front,
                           const std::function<bool(int line)> &perLine) {
  TPlotProgress progress;
  const int n = spec.n, c = spec.c;
  const int flagPos = n + c + 1;
  const int bestPos = n + c + spec.m + 2;
  auto objPos = [&](int k) { return k < 0 ? -1 : n + c + 2 + k; };
  const int ox = objPos(spec.objX), oy = objPos(spec.objY);
  const int vx = spec.varX < 0 ? -1 : spec.varX + 1, vy = spec.varY < 0 ? -1 : spec.varY + 1;

  TDataVector &lo = progress.lo, &hi = progress.hi;
  int lineCount = 0;
  PointLogRanges(fileName, lo, hi, &lineCount);
  auto range = [&](int pos, double &l, double &h) {
    l = pos >= 0 && pos < static_cast<int>(lo.size()) ? lo[pos] : 0;
    h = pos >= 0 && pos < static_cast<int>(hi.size()) ? hi[pos] : 1;
  };
  // Pixel filters with the ranges the charts will get.
  PixelFilter f1, f2;
  if (lineCount > 0) {
    double xl, xh, yl, yh;
    if (vx >= 0) {
      if (vy >= 0) range(vx, xl, xh); else xl = 1, xh = lineCount;
      range(vy >= 0 ? vy : vx, yl, yh);
      f1.Set(vis1, xl, xh, yl, yh);
    }
    if (ox >= 0) {
      if (oy >= 0) range(ox, xl, xh); else xl = 1, xh = lineCount;
      range(oy >= 0 ? oy : ox, yl, yh);
      f2.Set(vis2, xl, xh, yl, yh);
    }
  }
  History varHistory(vis1, f1), objHistory(vis2, f2);
  auto layerMark = [&](int column, int layer, int kind, const TDataVector &row, double x, double y, bool feasible) {
    if (column <= 0 || column >= static_cast<int>(lo.size()) || !spec.palette) return;
    const double l = lo[column], h = hi[column], v = ValueOrMissing(row, column);
    if (h == l || IsMissing(v)) return;
    const double t = (v - l) / (h - l) * 10 + 1;
    if (std::fabs(std::trunc(t) - t) >= 0.2) return;
    const QColor colour = feasible ? PaletteColor(*spec.palette, l, h, v) : kGrey;
    if (f1.Seen(x, y, colour, kind + 100 * layer)) return;
    vis1.SetActiveLayer(layer);
    vis1.SetDataColor(colour);
    vis1.MarkAt(x, y, kind);
    vis1.SetActiveLayer(1);
  };

  TPointLogReader reader(fileName);
  TDataMatrix block;
  double previousBest = -1e34;
  BestTrace bestVar;
  int u = 0;
  while (reader.ReadBlock(spec.blockLines, block)) {
    ++progress.blocks;
    const int count = static_cast<int>(block.size());
    for (int i = 0; i < count; ++i) {
      const TDataVector &row = block[i];
      ++u;
      ++progress.linesRead;
      if (perLine && perLine(u)) {
        progress.linesSkipped += count - i - 1;
        progress.linesRead += count - i - 1;
        u += count - i - 1;
        break;
      }
      const double best = ValueOrMissing(row, bestPos);
      const bool newBest = !IsMissing(best) && std::fabs(best - previousBest) > 1e-8;
      if (newBest) previousBest = best;
      const bool lastOfBlock = i == count - 1;
      const bool feasible = ValueOrMissing(row, flagPos) >= 1;
      const QColor colour = feasible ? kRed : kGrey;

      // Objectives chart.
      if (ox >= 0) {
        if (oy < 0) {
          objHistory.Add(u, ValueOrMissing(row, ox), colour, spec.onlyBestFunction, newBest, lastOfBlock);
        } else {
          const double a = ValueOrMissing(row, ox), b = ValueOrMissing(row, oy);
          if (!IsMissing(a) && !IsMissing(b) && !f2.Seen(a, b, colour, 1)) {
            vis2.SetDataColor(colour);
            vis2.MarkAt(a, b, 1);
          }
        }
      }
      // Variables chart.
      if (vx >= 0) {
        if (vy >= 0) {
          const double x = ValueOrMissing(row, vx), y = ValueOrMissing(row, vy);
          if (!IsMissing(x) && !IsMissing(y)) {
            if (!spec.onlyBestVariables && !f1.Seen(x, y, colour, 1)) {
              vis1.SetDataColor(colour);
              vis1.MarkAt(x, y, 1);
            }
            if (newBest) TraceBest(vis1, bestVar, u, x, y);
            if (lastOfBlock) MarkBest(vis1, bestVar);
            layerMark(spec.layerColumn1, 2, 24, row, x, y, feasible);
            layerMark(spec.layerColumn2, 3, 36, row, x, y, feasible);
          }
        } else {
          varHistory.Add(u, ValueOrMissing(row, vx), colour, spec.onlyBestVariables, newBest, lastOfBlock);
        }
      }
    }
  }

  varHistory.line.Flush();
  objHistory.line.Flush();
  // The Pareto front, sorted by the first plotted objective.
  if (!front.empty() && spec.objX >= 0) {
    const int fx = n + c + 1 + spec.objX, fy = spec.objY >= 0 ? n + c + 1 + spec.objY : -1;
    std::vector<size_t> order(front.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ValueOrMissing(front[a], fx) < ValueOrMissing(front[b], fx); });
    vis2.SetDataColor(kMaroon);
    if (fy >= 0) {
      for (size_t k = 0; k < order.size(); ++k) {
        const TDataVector &r = front[order[k]];
        vis2.MarkAt(ValueOrMissing(r, fx), ValueOrMissing(r, fy), 9);
        if (k + 1 < order.size()) {
          const TDataVector &s = front[order[k + 1]];
          vis2.Line(ValueOrMissing(r, fx), ValueOrMissing(r, fy), ValueOrMissing(s, fx), ValueOrMissing(s, fy));
        }
      }
    }
  }
  for (TRChartModel *chart : {&vis1, &vis2}) {
    chart->AutoRangeX(1, 5);
    chart->AutoRangeY(1, 5);
    for (int layer = 2; layer <= chart->LayerCount(); ++layer) chart->CopyRange(1, layer);
  }
  return progress;
}

std::string MarkerLine(const TDataVector &marker, int n, int c, int m, int number, const std::string &tag) {
  std::string s = vcl::Format("%5d", static_cast<int>(ValueOrMissing(marker, 0)));
  for (int p = 1; p <= n + c; ++p) AppendLogFigure(s, ValueOrMissing(marker, p));
  s += vcl::Format("%5d", static_cast<int>(ValueOrMissing(marker, n + c + 1)));
  for (int k = 0; k < m; ++k) AppendLogFigure(s, ValueOrMissing(marker, n + c + 2 + k));
  return s + vcl::Format("  <-- Маркер %5d (%s)", number, tag);
}

std::string MarkerNaturalLine(const TDataVector &natural, int n, int number) {
  std::string s = vcl::Format("%5d", static_cast<int>(ValueOrMissing(natural, 0)));
  for (int p = 1; p <= n; ++p) AppendLogFigure(s, ValueOrMissing(natural, p));
  return s + vcl::Format("  <-- Маркер %5d (%s)", number, std::string("натурални компоненти"));
}

std::string RowsText(const TDataMatrix &rows, bool lastNewline) {
  std::string s;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t k = 0; k < rows[r].size(); ++k) s += (k ? "\t" : "") + ReportFigure(rows[r][k], 11, 11);
    if (lastNewline || r + 1 < rows.size()) s += "\n";
  }
  return s;
}

TDataMatrix Columns(const TDataMatrix &rows, int from, int to) {
  TDataMatrix out;
  for (const TDataVector &r : rows) {
    TDataVector v;
    for (int k = from; k <= to; ++k) v.push_back(ValueOrMissing(r, k));
    out.push_back(std::move(v));
  }
  return out;
}

bool ExportEvaluatedPoints(const std::vector<TOptStruct> &steps, const std::string &fileName, std::string &message) {
  std::string text;
  for (const TOptStruct &s : steps) {
    for (size_t r = 0; r < s.PointHistory.size(); ++r) {
      std::string line;
      for (int k = 1; k <= s.nvars; ++k) line += vcl::FloatToStr(ValueOrMissing(s.PointHistory[r], k)) + "\t";
      // Variables, objectives, constraints: the order a reader of this header-less file expects.
      if (r < s.ObjectiveHistory.size())
        for (double v : s.ObjectiveHistory[r]) line += vcl::FloatToStr(v) + "\t";
      if (r < s.ConstraintHistory.size())
        for (double v : s.ConstraintHistory[r]) line += vcl::FloatToStr(v) + "\t";
      text += line + "\r\n";
    }
  }
  std::string reason;
  if (!oxgrid::ReplaceFile(fileName, text, false, reason)) {
    message = "Грешка при записване ...";
    return false;
  }
  return true;
}

bool WriteBackToTable(const TOptStruct &job, IDataWriteTarget &target, const TWriteBackRequest &req,
                      std::string &message) {
  const int P = static_cast<int>(job.PointHistory.size());
  const int n = job.nvars;
  const int c = job.ConstraintHistory.empty() ? 0 : static_cast<int>(job.ConstraintHistory[0].size());
  const int m = job.ObjectiveHistory.empty() ? 0 : static_cast<int>(job.ObjectiveHistory[0].size());
  const int w = (req.variables ? n : 0) + (req.constraints ? c : 0) + (req.objectives ? m : 0);
  if (P == 0 || w == 0) {
    message = "Няма изчислени точки";
    return false;
  }
  ox::TDataTable &table = target.Table();
  oxgrid::GridData &g = table.Grid();
  const int first = g.FixedRows();
  if (g.RowCount() < first + P) g.SetRowCount(first + P);
  auto grow = [&](int lastCol) {
    if (lastCol < g.ColCount()) return;
    g.SetColCount(lastCol + 1);
    table.GrowDescriptors();
    target.SetFixedText();
  };
  auto isFree = [&](int a) {
    for (int col = a; col < a + w; ++col)
      for (int r = first; r < first + P; ++r)
        if (!ox::TrimText(g.Cell(col, r)).empty()) return false;
    return true;
  };
  int a = 1;
  for (;; ++a) {
    grow(a + w - 1);
    if (isFree(a)) break;
  }
  if (req.askStart) {
    const std::string typed = req.askStart(a, a + w - 1);
    const int32_t col = StrToIntAny(typed);
    if (!IsNumber(typed) || col == MissingInt || col < 1 || col > 100000 ||
        static_cast<double>(col) != static_cast<double>(StrToFloatAny(typed))) {
      message = "Невалиден номер на колона: " + typed;
      return false;
    }
    a = col;
    grow(a + w - 1);
  }
  target.SaveUndo("Изчисляване на потребителски данни", first - 1, first + P - 1, a, a + w - 1);
  std::vector<std::string> headers;
  // A ";" would start a field of the column's descriptor (a name "Дължина;m" would make it a model
  // column named "Дължина"): it becomes ",", as in a column named by another program's file.
  auto name = [](const std::vector<std::string> &v, int i) {
    std::string text = i < static_cast<int>(v.size()) ? v[i] : std::string();
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
  };
  if (req.variables)
    for (int k = 0; k < n; ++k) headers.push_back(name(req.varNames, k));
  if (req.constraints)
    for (int k = 0; k < c; ++k) headers.push_back(name(req.constraintNames, k));
  if (req.objectives)
    for (int k = 0; k < m; ++k) headers.push_back(name(req.objectiveNames, k));
  for (int r = 0; r < P; ++r) {
    TDataVector values;
    if (req.variables)
      for (int k = 1; k <= n; ++k) values.push_back(ValueOrMissing(job.PointHistory[r], k));
    if (req.constraints)
      for (int k = 0; k < c; ++k) values.push_back(r < static_cast<int>(job.ConstraintHistory.size()) ? ValueOrMissing(job.ConstraintHistory[r], k) : MissingValue);
    if (req.objectives)
      for (int k = 0; k < m; ++k) values.push_back(ValueOrMissing(job.ObjectiveHistory[r], k));
    for (int k = 0; k < w; ++k) g.SetCell(a + k, first + r, IsMissing(values[k]) ? std::string() : vcl::FloatToStr(values[k]));
  }
  table.GrowDescriptors();
  for (int k = 0; k < w; ++k) {
    g.SetCell(a + k, first - 1, headers[k]);
    table.ColumnDescriptors[a + k] = headers[k] + ";n";
  }
  target.SetFixedText();
  target.MarkChangedAndRefresh();
  return true;
}

}  // namespace optwin
