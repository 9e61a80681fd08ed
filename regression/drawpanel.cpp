/*
 * Gathers what a chart panel draws from its grid and splits the panel area into chart cells.
 * SetPanelAttributes reads the attribute levels, resets the level filter and advances
 * FilterVersion. FillDrawPanelData then reads the source rows that pass the filter into Names,
 * Values and, depending on the panel kind, Texts or Coincidences, and records the version it
 * filled for. While both versions agree, an unforced fill returns at once, so code that changes
 * the filter has to advance FilterVersion. LayoutCells and TGridCells::Cell work on sizes alone
 * and need no filled data.
 */
#include "drawpanel.h"

#include "curvebytype.h"
#include "datatable.h"
#include "olibdraw.h"
#include "outilgrid.h"
#include "oxmat.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <unordered_map>

// The match is a case-sensitive substring test and the first hit wins, so a text containing both
// "Interpol" and "ANOVA" gives Interpol.
TPanelKind PanelKindOf(const QString &kind) {
  if (kind.contains(QLatin1String("Interpol"))) return TPanelKind::Interpol;
  if (kind.contains(QLatin1String("ANOVA"))) return TPanelKind::Anova;
  if (kind.contains(QLatin1String("Pareto"))) return TPanelKind::Pareto;
  return TPanelKind::None;
}

// Series numbers start at 1 and wrap around each table separately: with a table of 8 names, i = 9
// takes entry 0 again. Numbers below 1 also take entry 0. The modulo needs both tables to be
// non-empty.
TSeriesProps NewSeriesProps(int i, TPanelKind kind) {
  TSeriesProps s;
  const auto colors = ox::chart::ColorTable();
  const auto markers = ox::chart::MarkerTable();
  const size_t c = static_cast<size_t>(std::max(0, i - 1)) % colors.size();
  const size_t m = static_cast<size_t>(std::max(0, i - 1)) % markers.size();
  const QString colour = QString::fromUtf8(colors[c].name);
  s.PointColor = s.LineColor = s.CurveColor = s.PredictionColor = s.ConfidenceColor = colour;
  s.PointMarker = QString::fromUtf8(markers[m].name);
  s.CurveTypeName = QString::fromUtf8(CurveTypeNames()[ctPolynomial - 1]);
  if (kind == TPanelKind::Pareto) {
    s.PointColor = s.CurveColor = QStringLiteral("Син");
    s.LineColor = QStringLiteral("Червен");
    s.ConfidenceColor = QStringLiteral("Аква");
  }
  return s;
}

// The index is used on Names unshifted, so for an Interpol panel, where Names[0] is the X column,
// i = 1 is the first Y column. Index 0 and numbers past the end give an empty string.
QString TDrawPanelData::SeriesName(int i) const {
  return i >= 1 && static_cast<size_t>(i) < Names.size() ? Names[static_cast<size_t>(i)] : QString();
}

// Element 0 of AttributeColumns is skipped, so column i lands in Attributes[i - 1]. Without a grid
// both lists stay empty, but the filter is still reset and the version still moves, which makes
// the next fill stale.
void SetPanelAttributes(TDrawPanelData &panel) {
  panel.Attributes.clear();
  std::vector<int> counts;
  if (panel.AnalysisGrid) {
    for (int i = 1; i <= panel.AttributeCount && i < static_cast<int>(panel.AttributeColumns.size()); ++i) {
      panel.Attributes.push_back(ReadAttributeLevels(*panel.AnalysisGrid, panel.AttributeColumns[static_cast<size_t>(i)]));
      counts.push_back(static_cast<int>(panel.Attributes.back().Levels.size()));
    }
  }
  panel.LevelFilter.Reset(counts, true);
  ++panel.FilterVersion;
}

namespace {

QString ColumnName(const oxgrid::GridData &grid, int column) {
  return QString::fromStdString(ox::GetColumnProperty(column, 1, grid));
}

// A numeric cell: empty and non-numeric texts are missing.
double NumberOfCell(const std::string &text) {
  if (text.empty()) return MissingValue;
  const double v = static_cast<double>(StrToFloatAny(text));
  return IsMissing(v) ? MissingValue : v;
}

// The lists are addressed from 1 by the callers; an index outside the list yields column 0 instead
// of reading past its end.
int Column(const std::vector<int> &list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : 0;
}

// Groups of coinciding points (|dx| < 1e-6 and |dy| < 1e-6 from a group's first point), found
// through cells of 1e-6 so that each point is compared with the groups near it only.
class TCoincidenceCounter {
public:
  // The number of earlier points of the group that the point joins; the group's previous last
  // row is returned in *previous (-1 for a new group).
  int Add(double x, double y, int row, int *previous) {
    // Two values less than 1e-6 apart fall into the same or adjacent cells, so the 3 x 3
    // neighbourhood is enough. For example, 1.9e-6 lies in cell 1 and 2.1e-6 in cell 2, yet they
    // coincide.
    const double cx = std::floor(x * 1e6), cy = std::floor(y * 1e6);
    for (double dx : {-1.0, 0.0, 1.0})
      for (double dy : {-1.0, 0.0, 1.0}) {
        auto it = cells_.find(Key{cx + dx, cy + dy});
        if (it == cells_.end()) continue;
        for (size_t g : it->second) {
          // The group keeps its first point as reference, so a chain of close points cannot make
          // it drift. A point near two groups joins the one met first in the scan.
          TGroup &grp = groups_[g];
          if (std::fabs(grp.x - x) < 1e-6 && std::fabs(grp.y - y) < 1e-6) {
            *previous = grp.lastRow;
            grp.lastRow = row;
            return ++grp.count - 1;
          }
        }
      }
    *previous = -1;
    // Cells hold indices rather than pointers, because groups_ may move its elements as it grows.
    cells_[Key{cx, cy}].push_back(groups_.size());
    groups_.push_back({x, y, row, 1});
    return 0;
  }

private:
  struct TGroup {
    double x, y;
    int lastRow, count;
  };
  struct Key {
    double x, y;
    bool operator==(const Key &) const = default;
  };
  // Keys that compare equal must hash equally. This holds for 0.0 and -0.0 too, since std::hash
  // gives equal doubles the same value.
  struct KeyHash {
    size_t operator()(const Key &k) const {
      return std::hash<double>()(k.x) * 1000003u ^ std::hash<double>()(k.y);
    }
  };
  std::vector<TGroup> groups_;
  std::unordered_map<Key, std::vector<size_t>, KeyHash> cells_;
};

} // namespace

void FillDrawPanelData(TDrawPanelData &p, bool force) {
  if (!p.AnalysisGrid || p.SourceRowCount <= 0) return;
  if (!force && p.FilledVersion == p.FilterVersion) return;
  p.AnovaNote.clear();  // it spoke of the data filled before
  const oxgrid::GridData &grid = *p.AnalysisGrid;
  const TPanelKind kind = p.PanelKind();
  const int S = p.SubgroupCount, D = p.DataCount;
  p.Names.clear();
  p.Values.clear();
  p.Texts.clear();
  p.TextCoding.reset();
  p.Coincidences.clear();
  p.RowCount = 0;
  p.DroppedRows = p.ResponseBelowBlank = 0;
  switch (kind) {
  case TPanelKind::Interpol:
    // Names, Values and Coincidences share one index here: 0 for X, 1..D for the Y columns.
    p.Names.push_back(ColumnName(grid, Column(p.SubgroupColumns, 1)));
    for (int c = 1; c <= D; ++c) p.Names.push_back(ColumnName(grid, Column(p.DataColumns, c)));
    p.Values.assign(static_cast<size_t>(D) + 1, {});
    p.Coincidences.assign(static_cast<size_t>(D) + 1, {});
    break;
  case TPanelKind::Anova:
    // Names lists the S factors first, while Values holds data columns only: data column c is
    // Values[c - 1] but Names[S + c - 1].
    for (int f = 1; f <= S; ++f) p.Names.push_back(ColumnName(grid, Column(p.SubgroupColumns, f)));
    for (int c = 1; c <= D; ++c) p.Names.push_back(ColumnName(grid, Column(p.DataColumns, c)));
    p.Values.assign(static_cast<size_t>(D), {});
    break;
  case TPanelKind::Pareto:
    for (int c = 1; c <= S; ++c) p.Names.push_back(ColumnName(grid, Column(p.SubgroupColumns, c)));
    p.Values.assign(1, std::vector<double>(static_cast<size_t>(S), 0.0));
    break;
  case TPanelKind::None: return;
  }
  for (auto &v : p.Values) v.reserve(static_cast<size_t>(p.SourceRowCount));
  if (kind == TPanelKind::Anova) p.Texts.reserve(static_cast<size_t>(p.SourceRowCount));

  const int A = std::min<int>(p.AttributeCount, static_cast<int>(p.Attributes.size()));
  std::vector<int> levels(static_cast<size_t>(A));
  std::vector<double> row(static_cast<size_t>(D) + 1);
  std::vector<std::string> levelTexts(static_cast<size_t>(std::max(S, 0)));
  std::vector<TCoincidenceCounter> counters(kind == TPanelKind::Interpol ? static_cast<size_t>(D) + 1 : 0);
  // One factor: its texts are coded as they are read, for the one-way analysis.
  std::optional<TLevelCodingBuilder> coder;
  if (kind == TPanelKind::Anova && S == 1) coder.emplace(static_cast<size_t>(p.SourceRowCount));
  for (int r = 1; r <= p.SourceRowCount; ++r) {
    for (int i = 0; i < A; ++i)
      levels[static_cast<size_t>(i)] = LevelOfCell(p.Attributes[static_cast<size_t>(i)], grid.Cell(p.Attributes[static_cast<size_t>(i)].Column, r));
    if (A > 0 && !p.LevelFilter.RowKept(1, levels)) continue;
    if (kind == TPanelKind::Interpol) {
      row[0] = NumberOfCell(grid.Cell(Column(p.SubgroupColumns, 1), r));
      // A row is kept whole or dropped whole, so all columns stay equally long and one index
      // addresses the same point in each.
      bool ok = !IsMissing(row[0]);
      for (int c = 1; c <= D && ok; ++c) {
        row[static_cast<size_t>(c)] = NumberOfCell(grid.Cell(Column(p.DataColumns, c), r));
        ok = !IsMissing(row[static_cast<size_t>(c)]);
      }
      if (!ok) {
        ++p.DroppedRows;
        continue;
      }
      // This is the position among the kept rows, not the grid row; Coincidences is addressed by
      // it.
      const int index = p.RowCount++;
      for (int c = 0; c <= D; ++c) p.Values[static_cast<size_t>(c)].push_back(row[static_cast<size_t>(c)]);
      for (int c = 1; c <= D; ++c) {
        auto &co = p.Coincidences[static_cast<size_t>(c)];
        co.push_back(0);
        int previous = -1;
        // Only the latest point of a group carries the count of those before it. Three coinciding
        // points at 0, 1 and 2 give 0, then 0 1, then 0 0 2.
        co[static_cast<size_t>(index)] = counters[static_cast<size_t>(c)].Add(row[0], row[static_cast<size_t>(c)], index, &previous);
        if (previous >= 0) co[static_cast<size_t>(previous)] = 0;
      }
    } else if (kind == TPanelKind::Anova) {
      bool ok = true;
      for (int f = 1; f <= S && ok; ++f) {
        levelTexts[static_cast<size_t>(f) - 1] = grid.Cell(Column(p.SubgroupColumns, f), r);
        ok = !levelTexts[static_cast<size_t>(f) - 1].empty();
      }
      for (int c = 1; c <= D && ok; ++c) {
        row[static_cast<size_t>(c)] = NumberOfCell(grid.Cell(Column(p.DataColumns, c), r));
        ok = !IsMissing(row[static_cast<size_t>(c)]);
      }
      if (!ok) {
        ++p.DroppedRows;
        continue;
      }
      ++p.RowCount;
      p.Texts.push_back(levelTexts);
      // Coded only once the row is accepted, so the coding stays in step with Texts.
      if (coder) coder->Add(levelTexts[0]);
      for (int c = 1; c <= D; ++c) p.Values[static_cast<size_t>(c) - 1].push_back(row[static_cast<size_t>(c)]);
    } else {
      // A missing cell just adds nothing to its column's sum; unlike the other kinds, the row is
      // not dropped.
      for (int c = 1; c <= S; ++c) {
        const double v = NumberOfCell(grid.Cell(Column(p.SubgroupColumns, c), r));
        if (!IsMissing(v)) p.Values[0][static_cast<size_t>(c) - 1] += v;
      }
    }
  }
  if (kind == TPanelKind::Pareto) p.RowCount = 1;
  if ((kind == TPanelKind::Anova || kind == TPanelKind::Interpol) && D > 0) {
    // ANOVA: the response (the last data column) beyond the rows read, here and in the data
    // window; Interpol: the first Y column, whose first empty cell ends them.
    const int counted = Column(p.DataColumns, kind == TPanelKind::Anova ? D : 1);
    p.ResponseBelowBlank += oxgrid::TextCellsFrom(grid, counted, p.SourceRowCount + 1);
    if (counted >= 0 && static_cast<size_t>(counted) < p.CellsBelowBlank.size())
      p.ResponseBelowBlank += p.CellsBelowBlank[static_cast<size_t>(counted)];
  }
  if (coder) p.TextCoding = coder->Finish();
  // The early return for kind None does not get here, so it does not mark the panel as filled.
  p.FilledVersion = p.FilterVersion;
}

// Levels of all attributes run together without attribute names; if none is kept, the prefix
// stands alone.
QString AttributeTitle(const TDrawPanelData &panel) {
  QString text = QStringLiteral("Признаци: ");
  for (size_t a = 0; a < panel.Attributes.size(); ++a)
    for (size_t l = 0; l < panel.Attributes[a].Levels.size(); ++l)
      if (panel.LevelFilter.Kept(1, static_cast<int>(a) + 1, static_cast<int>(l) + 1))
        text += QString::fromStdString(panel.Attributes[a].Levels[l]) + QStringLiteral("; ");
  return text;
}

// Cells are numbered from 0, row by row. A layout without columns gives a null rectangle, which
// also avoids dividing by zero.
QRect TGridCells::Cell(int i) const {
  if (Columns <= 0) return {};
  const int r = i / Columns, c = i % Columns;
  return QRect(c * CellWidth, Top + r * CellHeight, CellWidth, CellHeight);
}

// Rows are rounded up, and fewer charts than columns share the full width. With n = 7, columns =
// 3, width = 602, height = 320 and top = 20 there are (7 + 2) / 3 = 3 rows of 200 x 100 cells, and
// Cell(4) starts at (200, 120). Remainders of the divisions stay unused at the right and bottom,
// and a panel too small gives sizes of 0, not negative ones.
TGridCells LayoutCells(int n, int columns, int width, int height, int top) {
  TGridCells g;
  g.Top = top;
  if (n <= 0) return g;
  columns = std::max(1, columns);
  if (n > columns) {
    g.Rows = (n + columns - 1) / columns;
    g.Columns = columns;
  } else {
    g.Rows = 1;
    g.Columns = n;
  }
  g.CellWidth = std::max(0, (width - 2) / g.Columns);
  g.CellHeight = std::max(0, (height - top) / g.Rows);
  return g;
}
