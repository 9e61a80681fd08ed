#include "AutoFill.h"

#include "DecimalFigures.h"
#include "FormulaParser.h"
#include "GridText.h"

#include <algorithm>
#include <cmath>

namespace oxgrid {

namespace {

// The step of a line of two or more numbers that step evenly: each difference of neighbours
// equal to the first to 15 significant digits of the numbers it comes from (FiguresEqual, so
// 0.1, 0.2, 0.3 steps by 0.1, while 10000000001, 10000000002, 10000000004 does not step evenly);
// false otherwise.
bool EvenStep(const std::vector<std::string> &line, double &first, double &step) {
  if (line.size() < 2) return false;
  std::vector<double> x(line.size());
  for (size_t i = 0; i < line.size(); ++i)
    if (!TryGridStrToFloat(TrimText(line[i]), x[i]) || !std::isfinite(x[i])) return false;
  double firstMagnitude = 0;
  const double firstStep = SumFigures(x[1], 0, x[0], 0, true, firstMagnitude);
  for (size_t i = 2; i < x.size(); ++i) {
    double magnitude = 0;
    const double d = SumFigures(x[i], 0, x[i - 1], 0, true, magnitude);
    if (!FiguresEqual(d, firstStep, magnitude, firstMagnitude)) return false;
  }
  first = x.front();
  step = (x.back() - x.front()) / static_cast<double>(x.size() - 1);
  return std::isfinite(step);
}

} // namespace

GridRect FillTarget(const GridRect &source, int col, int row) {
  const int down = row - source.Bottom, right = col - source.Right;
  if (down <= 0 && right <= 0) return source;
  GridRect t = source;
  if (down >= right)
    t.Bottom = row;
  else
    t.Right = col;
  return t;
}

std::vector<std::string> FillLine(const std::vector<std::string> &line, const std::vector<int> &distances, bool down) {
  std::vector<std::string> out;
  if (line.empty()) return out;
  out.reserve(distances.size());
  const int n = static_cast<int>(line.size());
  double first = 0, step = 0;
  if (EvenStep(line, first, step)) {
    for (size_t k = 0; k < distances.size(); ++k)
      out.push_back(NumberToText(first + static_cast<double>(n + static_cast<int>(k)) * step));
    return out;
  }
  for (size_t k = 0; k < distances.size(); ++k) {
    const int from = static_cast<int>(k % static_cast<size_t>(n));
    const int moved = distances[k] - from;
    const std::string &text = line[from];
    out.push_back(IsFormulaText(text) ? MoveFormulaReferences(text, down ? 0 : moved, down ? moved : 0) : text);
  }
  return out;
}

bool CanFill(const GridData &grid, const GridRect &source, const GridRect &target) {
  const bool down = target.Bottom > source.Bottom, right = target.Right > source.Right;
  return source.Left <= source.Right && source.Top <= source.Bottom && target.Left == source.Left &&
         target.Top == source.Top && down != right &&
         (down ? target.Right == source.Right : target.Bottom == source.Bottom) && grid.InGrid(source.Left, source.Top) &&
         grid.InGrid(target.Right, target.Bottom);
}

bool AutoFill(GridData &grid, const GridRect &source, const GridRect &target) {
  if (!CanFill(grid, source, target)) return false;
  const bool down = target.Bottom > source.Bottom;
  grid.BeginUpdate();
  if (down) {
    std::vector<int> rows, distances;
    for (int r = source.Bottom + 1; r <= target.Bottom; ++r)
      if (!grid.RowHidden(r)) {
        rows.push_back(r);
        distances.push_back(r - source.Top);
      }
    for (int c = source.Left; c <= source.Right; ++c) {
      std::vector<std::string> line;
      for (int r = source.Top; r <= source.Bottom; ++r) line.push_back(grid.Cell(c, r));
      std::vector<std::string> texts = FillLine(line, distances, true);
      for (size_t k = 0; k < rows.size(); ++k) grid.SetCell(c, rows[k], std::move(texts[k]));
    }
  } else {
    std::vector<int> distances;
    for (int c = source.Right + 1; c <= target.Right; ++c) distances.push_back(c - source.Left);
    for (int r = source.Top; r <= source.Bottom; ++r) {
      if (grid.RowHidden(r)) continue;
      std::vector<std::string> line;
      for (int c = source.Left; c <= source.Right; ++c) line.push_back(grid.Cell(c, r));
      std::vector<std::string> texts = FillLine(line, distances, false);
      for (size_t k = 0; k < distances.size(); ++k) grid.SetCell(source.Right + 1 + static_cast<int>(k), r, std::move(texts[k]));
    }
  }
  grid.EndUpdate();
  return true;
}

} // namespace oxgrid
