#include "modelhandoff.h"

#include <algorithm>
#include <cctype>

namespace ox {

TModelHandoffQueue &TModelHandoffQueue::Instance() {
  static TModelHandoffQueue queue;
  return queue;
}

void TModelHandoffQueue::Post(std::vector<std::string> lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(lines));
}

std::vector<std::vector<std::string>> TModelHandoffQueue::TakeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::vector<std::string>> out(std::make_move_iterator(pending_.begin()),
                                            std::make_move_iterator(pending_.end()));
  pending_.clear();
  return out;
}

bool TModelHandoffQueue::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.empty();
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool NameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}

} // namespace

std::string ReplaceVariableX(const std::string &formula, const std::string &address) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"') quoted = !quoted;
    const bool isX = !quoted && (c == 'x' || c == 'X') && (i == 0 || !NameChar(formula[i - 1])) &&
                     (i + 1 == formula.size() || !NameChar(formula[i + 1]));
    if (isX)
      out += address;
    else
      out += c;
  }
  return out;
}

int SaveToTable(TDataTable &table, const std::vector<std::string> &lines) {
  oxgrid::GridData &g = table.Odata;
  std::string stem;
  if (lines.size() > 1) {
    const size_t eq = lines[0].find('=');
    if (eq != std::string::npos)
      for (char c : lines[0].substr(eq + 1))
        if (c != ' ') stem += c;
    stem = Lower(stem);
  }
  int target = -1;
  for (int c = 1; c < g.ColCount() && target < 0; ++c) {
    bool empty = true;
    for (int r = TDataTable::kFixedRows; r < g.RowCount() && empty; ++r) empty = g.Cell(c, r).empty() || g.Cell(c, r) == " ";
    if (empty) target = c;
  }
  if (target < 0) {
    target = g.ColCount();
    g.SetColCount(target + 1);
  }
  int n = 1;
  for (;; ++n) {
    const std::string name = stem + std::to_string(n);
    bool used = false;
    for (int c = 1; c < g.ColCount() && !used; ++c) used = Lower(g.Cell(c, TDataTable::kNameRow)) == name;
    if (!used) break;
  }
  const std::string name = stem + std::to_string(n);
  table.GrowDescriptors();
  table.ColumnDescriptors[target] = name + ";m;";
  g.SetCell(target, TDataTable::kNameRow, name);
  if (static_cast<int>(lines.size()) + 1 > g.RowCount()) g.SetRowCount(static_cast<int>(lines.size()) + 1);
  const std::string letter = g.Cell(target, 0);
  for (size_t a = 1; a < lines.size(); ++a) {
    std::string line = lines[a];
    if (Lower(lines[a - 1]).rfind("result", 0) == 0)
      line = "=" + ReplaceVariableX(line, letter + std::to_string(static_cast<int>(a) - 2));
    g.SetCell(target, static_cast<int>(a) + 1, TrimText(line));
  }
  return target;
}

int ImportPendingModels(TDataTable &table, TModelHandoffQueue &queue) {
  int n = 0;
  for (const auto &lines : queue.TakeAll()) {
    SaveToTable(table, lines);
    ++n;
  }
  return n;
}

} // namespace ox
