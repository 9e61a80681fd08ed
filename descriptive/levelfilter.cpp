#include "levelfilter.h"

#include "datatable.h"
#include "SysUtils.h"
#include "oxmat.h"

#include <algorithm>
#include <unordered_map>

namespace {

// A key of a class: the levels of the row, one 32-bit number each, as bytes.
std::string ClassKey(const std::vector<int> &levels) {
  return std::string(reinterpret_cast<const char *>(levels.data()), levels.size() * sizeof(int));
}

} // namespace

void TLevelFilter::Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows,
                         TUnmatchedRows unmatched) {
  attributes_.clear();
  offsets_.clear();
  charts_.clear();
  rowClass_.clear();
  classLevels_.clear();
  levelTotal_ = 0;
  largestFieldCount_ = 0;
  rows_ = std::max(0, rows);
  unmatched_ = unmatched;
  for (int column : columns) {
    TAttributeLevels a;
    a.Column = column;
    if (column >= 1 && column < grid.ColCount()) {
      a.FieldCount = std::max(0, StrToIntAny(ox::GetColumnProperty(column, 0, grid)));
      a.Name = ox::GetColumnProperty(column, 1, grid);
      a.Coding = ox::TrimText(ox::GetColumnProperty(column, 3, grid));
      for (int f = 4; f <= a.FieldCount; ++f) a.Levels.push_back(ox::GetColumnProperty(column, f, grid));
    }
    offsets_.push_back(levelTotal_);
    levelTotal_ += static_cast<int>(a.Levels.size());
    largestFieldCount_ = std::max(largestFieldCount_, a.FieldCount);
    attributes_.push_back(std::move(a));
  }

  // Level texts are looked up in a map per attribute (the first equal field wins).
  std::vector<std::unordered_map<std::string, int>> index(attributes_.size());
  for (size_t j = 0; j < attributes_.size(); ++j)
    for (size_t l = attributes_[j].Levels.size(); l-- > 0;) index[j][attributes_[j].Levels[l]] = static_cast<int>(l) + 1;

  rowClass_.assign(static_cast<size_t>(rows_), 0);
  std::unordered_map<std::string, int> classes;
  std::vector<int> levels(attributes_.size(), 0);
  for (int r = 1; r <= rows_; ++r) {
    for (size_t j = 0; j < attributes_.size(); ++j) {
      const TAttributeLevels &a = attributes_[j];
      int level = 0;
      if (a.Column >= 1 && a.Column < grid.ColCount() && r < grid.RowCount()) {
        const std::string cell = ox::TrimText(grid.Cell(a.Column, r));
        if (a.Coding == "d") {
          const auto it = index[j].find(cell);
          level = it == index[j].end() ? 0 : it->second;
        } else {
          // The cell holds a level number; its text is looked up like a level text, so a level
          // named twice resolves to its first field.
          const int32_t m = StrToIntAny(cell);
          if (m >= 1 && m <= static_cast<int32_t>(a.Levels.size()) &&
              static_cast<double>(m) == static_cast<double>(StrToFloatAny(cell)))
            level = index[j].at(a.Levels[static_cast<size_t>(m - 1)]);
        }
      }
      levels[j] = level;
    }
    const auto [it, added] = classes.try_emplace(ClassKey(levels), static_cast<int>(classLevels_.size()));
    if (added) classLevels_.push_back(levels);
    rowClass_[static_cast<size_t>(r - 1)] = it->second;
  }
}

int TLevelFilter::RowLevel(int a, int row) const {
  if (a < 1 || a > Count() || row < 1 || row > rows_) return 0;
  return classLevels_[static_cast<size_t>(rowClass_[static_cast<size_t>(row - 1)])][static_cast<size_t>(a - 1)];
}

bool TLevelFilter::Kept(int chart, int a, int level) const {
  if (a < 1 || a > Count() || level < 1 || level > static_cast<int>(Attribute(a).Levels.size())) return false;
  const auto it = charts_.find(chart);
  if (it == charts_.end()) return true;
  return it->second[static_cast<size_t>(offsets_[static_cast<size_t>(a - 1)] + level - 1)] != 0;
}

void TLevelFilter::SetKept(int chart, int a, int level, bool kept) {
  if (a < 1 || a > Count() || level < 1 || level > static_cast<int>(Attribute(a).Levels.size())) return;
  auto [it, added] = charts_.try_emplace(chart);
  if (added) it->second.assign(static_cast<size_t>(levelTotal_), 1);
  it->second[static_cast<size_t>(offsets_[static_cast<size_t>(a - 1)] + level - 1)] = kept ? 1 : 0;
}

bool TLevelFilter::ClassPasses(int chart, int cls) const {
  const std::vector<int> &levels = classLevels_[static_cast<size_t>(cls)];
  for (int a = 1; a <= Count(); ++a) {
    if (Attribute(a).Levels.empty()) continue;  // nothing to filter by
    const int level = levels[static_cast<size_t>(a - 1)];
    if (level == 0) {
      if (unmatched_ == TUnmatchedRows::Skip) return false;
      continue;
    }
    if (!Kept(chart, a, level)) return false;
  }
  return true;
}

std::vector<char> TLevelFilter::PassingClasses(int chart) const {
  std::vector<char> pass(classLevels_.size());
  for (size_t c = 0; c < pass.size(); ++c) pass[c] = ClassPasses(chart, static_cast<int>(c)) ? 1 : 0;
  return pass;
}

std::string TLevelFilter::KeptNames(int chart, int a) const {
  std::string s;
  const TAttributeLevels &attribute = Attribute(a);
  for (size_t l = 0; l < attribute.Levels.size(); ++l)
    if (Kept(chart, a, static_cast<int>(l) + 1)) s += attribute.Levels[l] + "; ";
  return s;
}

std::string TLevelFilter::KeptNames(int chart) const {
  std::string s;
  for (int a = 1; a <= Count(); ++a) s += KeptNames(chart, a);
  return s;
}

std::vector<std::string> StrataInfoHead(const TLevelFilter &filter, const std::string &chart) {
  std::vector<std::string> lines{"Диаграма " + chart, std::string(24, '-'), "Разслояване:"};
  const int number = static_cast<int>(StrToIntAny(chart));
  for (int a = 1; a <= filter.Count(); ++a)
    lines.push_back(vcl::Format("%20s: %s", filter.Attribute(a).Name, filter.KeptNames(number, a)));
  lines.push_back(std::string(24, '-'));
  lines.push_back("Резултати:");
  return lines;
}
