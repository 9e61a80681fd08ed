#include "krigdata.h"

#include "olib.h"

#include <cctype>

namespace {

// A cell the model-column parser cannot read: not empty, not "*" and not a number.
bool IsText(const std::string &cell) {
  double v = 0;
  return !cell.empty() && cell != "*" && !TryModelTextToFloat(cell, v);
}

} // namespace

TKrigObservations ReadKrigObservations(const oxgrid::GridData &grid, const std::vector<int> &inputs, int output) {
  TKrigObservations obs;
  const int k = static_cast<int>(inputs.size());
  // Rows left out for a text, with the column and the text of their first such cell.
  struct TextRow {
    int row, column;
    std::string text;
  };
  std::vector<TextRow> texts;
  int r = 1;
  for (; r < grid.RowCount() && !TrimText(grid.Cell(output, r)).empty(); ++r) {
    TDataVector row;
    bool ok = true;
    int textColumn = 0;
    std::string text;
    for (int i = 0; i <= k; ++i) {
      const std::string cell = TrimText(grid.Cell(i < k ? inputs[static_cast<size_t>(i)] : output, r));
      const double v = static_cast<double>(StrToFloatAny(cell));
      if (IsMissing(v)) {
        ok = false;
        if (textColumn == 0 && IsText(cell)) {
          textColumn = i + 1;
          text = cell;
        }
      }
      if (i < k) row.push_back(v);
      else if (ok) {
        obs.X.push_back(std::move(row));
        obs.Y.push_back({v});
        obs.Rows.push_back(r);
      }
    }
    if (!ok) {
      ++obs.Dropped;
      if (textColumn > 0) texts.push_back({r, textColumn, std::move(text)});
    }
  }
  obs.LastRow = r - 1;
  if (!obs.Rows.empty())
    for (const TextRow &t : texts)
      if (t.row > obs.Rows.front() && t.row < obs.Rows.back()) {
        obs.TextRow = t.row;
        obs.TextColumn = t.column;
        obs.Text = t.text;
        break;
      }
  return obs;
}

std::string RangeWithRows(const std::string &line, int first, int last) {
  // <key> = <letters><digits>:<letters><digits>, blanks allowed around "=" and at the end.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return line;
  size_t i = eq + 1;
  while (i < line.size() && line[i] == ' ') ++i;
  std::string out = line.substr(0, i);
  auto cell = [&](int row) {
    const size_t letters = i;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
    const size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits || digits == letters) return false;
    out += line.substr(letters, digits - letters) + std::to_string(row);
    return true;
  };
  if (!cell(first) || i >= line.size() || line[i] != ':') return line;
  out += ':';
  ++i;
  if (!cell(last)) return line;
  while (i < line.size() && line[i] == ' ') ++i;
  return i == line.size() ? out : line;
}

std::string KrigHandoffRefusal(const TKrigObservations &obs, const std::vector<std::string> &names) {
  if (obs.TextRow == 0 || obs.Rows.empty()) return {};
  const std::string name =
      obs.TextColumn >= 0 && static_cast<size_t>(obs.TextColumn) < names.size() ? names[static_cast<size_t>(obs.TextColumn)] : std::string();
  return "Моделът не може да бъде пренесен в таблицата: ред " + std::to_string(obs.TextRow) +
         " не участва в модела (колона \"" + name + "\" съдържа \"" + obs.Text +
         "\", а не число), а е между използваните редове " + std::to_string(obs.Rows.front()) + " и " +
         std::to_string(obs.Rows.back()) + ". Заменете текста с число или със \"*\".";
}
