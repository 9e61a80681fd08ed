#include "analysislaunch.h"

#include "outilgrid.h"

#include <algorithm>
#include <unordered_set>

namespace ox {

using oxgrid::GridData;

namespace {

// The number after the stem in a member's name: true with the value for a name that begins
// with the stem followed by nothing (0) or by digits only.
bool MemberNumber(const std::string &name, const std::string &stem, long long &number) {
  if (name.compare(0, stem.size(), stem) != 0) return false;
  const std::string rest = name.substr(stem.size());
  if (rest.size() > 15) return false;
  number = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return true;
}

int ColumnLength(const GridData &g, int col) {
  int r = TDataTable::kFixedRows;
  auto blank = [](const std::string &s) {
    return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) <= ' '; });
  };
  while (r < g.RowCount() && !blank(g.Cell(col, r))) ++r;
  return r - TDataTable::kFixedRows;
}

void EnsureSize(GridData &h, int col, int row) {
  if (h.ColCount() < col + 3) h.SetColCount(col + 3);
  if (h.RowCount() < row + 3) h.SetRowCount(row + 3);
}

} // namespace

bool IsStackMember(const std::string &name, const std::string &stem, long long *number) {
  long long n = 0;
  if (!MemberNumber(name, stem, n)) return false;
  if (number) *number = n;
  return true;
}

std::unique_ptr<GridData> BuildAnalysisGrid(TDataTable &table, TColumnLists &lists) {
  auto hidden = std::make_unique<GridData>(5, 5, 1, 1);
  GridData &h = *hidden;
  const GridData &g = table.Odata;
  const int cols = g.ColCount();
  std::vector<std::string> work(static_cast<size_t>(cols));
  std::vector<std::string> names(static_cast<size_t>(cols));
  for (int c = 1; c < cols; ++c) {
    table.CollectAttributeLevels(c);
    work[c] = TrimText(table.Descriptor(c));
    names[c] = GetDescriptorField(work[c], 1);
  }
  std::vector<char> taken(static_cast<size_t>(cols), 0);
  int i = 0;
  h.BeginUpdate();
  // Sized once for every listed column and the longest plain one (growing a column-major grid
  // column by column would move every cell again); stacked columns grow it further as needed.
  {
    int longest = 0;
    for (const auto *list : {&lists.Attribute, &lists.Data, &lists.Subgroup})
      for (int src : *list)
        if (src >= 1 && src < cols) longest = std::max(longest, ColumnLength(g, src));
    EnsureSize(h, static_cast<int>(lists.Attribute.size() + lists.Data.size() + lists.Subgroup.size()), longest);
  }
  lists.BelowBlank.assign(lists.Attribute.size() + lists.Data.size() + lists.Subgroup.size() + 1, 0);
  auto copyCells = [&](int src, int dest, int fromRow, bool values) {
    const int n = ColumnLength(g, src);
    // The texts below the first empty cell, which the analysis grid leaves out.
    lists.BelowBlank[static_cast<size_t>(dest)] += oxgrid::TextCellsFrom(g, src, TDataTable::kFixedRows + n + 1);
    EnsureSize(h, dest, fromRow + n - 1);
    for (int k = 0; k < n; ++k) {
      const int r = TDataTable::kFixedRows + k;
      h.SetCell(dest, fromRow + k, TrimText(values ? ox::GetCellValueText(g, src, r) : g.Cell(src, r)));
    }
    return n;
  };
  auto process = [&](std::vector<int> &list, bool attribute) {
    for (int &entry : list) {
      ++i;
      EnsureSize(h, i, 0);
      const int src = entry;
      entry = i;
      if (src < 1 || src >= cols) continue;
      const std::string &name = names[src];
      const size_t dollar = name.find('$');
      if (dollar == std::string::npos) {
        h.SetCell(i, 0, work[src]);
        copyCells(src, i, 1, !attribute);
        continue;
      }
      const std::string stem = name.substr(0, dollar + 1);
      std::vector<std::pair<long long, int>> members;
      for (int c = 1; c < cols; ++c) {
        long long number = 0;
        if (!taken[c] && MemberNumber(names[c], stem, number)) members.emplace_back(number, c);
      }
      std::stable_sort(members.begin(), members.end(),
                       [](const auto &x, const auto &y) { return x.first < y.first; });
      int row = 1;
      std::vector<std::string> levels;
      std::unordered_set<std::string> seen;
      for (const auto &m : members) {
        taken[m.second] = 1;
        row += copyCells(m.second, i, row, !attribute);
        const int fields = std::stoi(GetDescriptorField(work[m.second], 0));
        for (int k = 4; k <= fields; ++k) {
          std::string level = GetDescriptorField(work[m.second], k);
          if (seen.insert(level).second) levels.push_back(std::move(level));
        }
      }
      std::string head;
      if (attribute) {
        head = stem + ";" + GetDescriptorField(work[src], 2) + ";" + GetDescriptorField(work[src], 3);
        for (const auto &level : levels) head += ";" + level;
      } else {
        head = work[src];
        const size_t semi = head.find(';', head.find('$'));
        head.erase(head.find('$') + 1, semi == std::string::npos ? std::string::npos : semi - head.find('$') - 1);
      }
      h.SetCell(i, 0, head);
    }
  };
  process(lists.Attribute, true);
  process(lists.Data, false);
  process(lists.Subgroup, false);
  h.EndUpdate();
  return hidden;
}

std::string AnalysisTabTitle(const std::string &documentName, const std::string &title, int counter,
                             bool withPrefix) {
  std::string prefix;
  if (withPrefix) {
    std::string file = documentName;
    const size_t slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    prefix = file.substr(0, file.find('.')) + " : ";
  }
  const size_t end = title.find_last_not_of(' ');
  return prefix + title.substr(0, end == std::string::npos ? 0 : end + 1) + " - " + std::to_string(counter);
}

std::string TAnalysisCounters::Key(const std::string &kind) { return kind == "timeser" ? "normalplots" : kind; }

int TAnalysisCounters::Value(const std::string &kind) const {
  for (const auto &[k, v] : counters_)
    if (k == Key(kind)) return v;
  return 1;
}

void TAnalysisCounters::Increment(const std::string &kind) {
  for (auto &[k, v] : counters_)
    if (k == Key(kind)) {
      ++v;
      return;
    }
  counters_.emplace_back(Key(kind), 2);
}

} // namespace ox
