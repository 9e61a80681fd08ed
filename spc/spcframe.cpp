/*
 * Keeps the level marks of each diagram, cuts a page into numbered cells and judges typed numbers,
 * with no widget involved. Writing a mark enlarges the store, while reading outside it falls back
 * to checked. The grid computation returns its corrected texts with the counts, so what the user
 * sees and what is drawn agree.
 */
#include "spcframe.h"

#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>

bool TLevelStore::Checked(int diagram, int attribute, int level) const {
  if (diagram < 0 || attribute < 0 || level < 0) return false;
  if (static_cast<size_t>(diagram) >= marks_.size()) return true;
  const auto &d = marks_[diagram];
  if (static_cast<size_t>(attribute) >= d.size()) return true;
  const auto &a = d[attribute];
  if (static_cast<size_t>(level) >= a.size()) return true;
  // Unset 0 and 1 both read as checked, so the zeros that fill gaps on growth change no answer.
  return a[level] != 2;
}

void TLevelStore::SetChecked(int diagram, int attribute, int level, bool checked) {
  if (diagram < 0 || attribute < 0 || level < 0) return;
  if (static_cast<size_t>(diagram) >= marks_.size()) marks_.resize(diagram + 1);
  auto &d = marks_[diagram];
  if (static_cast<size_t>(attribute) >= d.size()) d.resize(attribute + 1);
  auto &a = d[attribute];
  if (static_cast<size_t>(level) >= a.size()) a.resize(level + 1, 0);
  a[level] = checked ? 1 : 2;
}

void TLevelStore::CopyLevels(int fromDiagram, int toDiagram, int attribute, int count) {
  for (int l = 1; l <= count; ++l) SetChecked(toDiagram, attribute, l, Checked(fromDiagram, attribute, l));
}

int TStrataGrid::DiagramAt(int x, int y, int &column, int &row) const {
  if (x < 0 || y < 0 || CellWidth < 1 || CellHeight < 1) return 0;
  const int c = x / CellWidth, r = y / CellHeight;
  // Pixels right of or below the last whole cell, left over by the integer division, belong to no
  // diagram.
  if (c >= Columns || r >= Rows) return 0;
  column = c + 1;
  row = r + 1;
  // With 3 columns, 0-based row 1 and column 2 give 1 * 3 + 2 + 2 = 7; the first cell is 2.
  return DiagramOf(r, c);
}

TStrataGrid ComputeStrataGrid(int pageWidth, int pageHeight, int columnDivisor, int rowDivisor, bool automatic,
                              QString &columnsText, QString &rowsText) {
  const int a = pageWidth - 8, b = pageHeight - 30;
  TStrataGrid g;
  int cols = std::max(0, a / columnDivisor), rows = std::max(0, b / rowDivisor);
  if (!automatic) {
    auto typed = [](QString &text, int &count) {
      const double v = static_cast<double>(StrToFloatAny(text.toStdString()));
      // The range is tested before the comparing cast to int, so that cast cannot overflow; 2.5 or
      // a missing value gives 0.
      const int t = (!IsMissing(v) && v >= 1 && v < 1e6 && v == static_cast<int>(v)) ? static_cast<int>(v) : 0;
      if (t >= 1 && count > 0) count = std::min(count, t);
    };
    typed(columnsText, cols);
    typed(rowsText, rows);
  }
  g.Columns = std::max(1, cols);
  g.Rows = std::max(1, rows);
  columnsText = QString::number(g.Columns);
  rowsText = QString::number(g.Rows);
  // A width of 608 and a divisor of 200 leave 600 pixels and 3 columns; typing 2 widens each cell
  // to 300.
  g.CellWidth = std::max(1, a / g.Columns);
  g.CellHeight = std::max(1, b / g.Rows);
  return g;
}

QStringList FailedPageChecks(const std::vector<TPageCheck> &checks) {
  QStringList out;
  for (const TPageCheck &c : checks) {
    if (!c.Active) continue;
    const double l = static_cast<double>(StrToFloatAny(c.Left.toStdString()));
    const double r = static_cast<double>(StrToFloatAny(c.Right.toStdString()));
    bool ok = !IsMissing(l) && !IsMissing(r);
    if (ok) {
      switch (c.Op) {
      case TPageCheck::Greater: ok = l > r; break;
      case TPageCheck::GreaterOrEqual: ok = l >= r; break;
      case TPageCheck::Less: ok = l < r; break;
      }
    }
    if (!ok) out << c.Message;
  }
  return out;
}

QString ToleranceDefault(const QString &target, double factor) {
  const double t = static_cast<double>(StrToFloatAny(target.toStdString()));
  if (IsMissing(t)) return QString();
  return QString::fromStdString(vcl::Format("%4.4g", factor * t)).trimmed();
}
