/*
 * Reads each row's level in every attribute column once, gathers rows with identical level
 * combinations into classes, and answers filter questions per class. Build comes first, because it
 * fills the row-to-class and class-to-levels tables that the lookups index, and it also discards
 * marks set earlier. Changing a mark afterwards needs no rebuild: classes depend only on the grid,
 * and the marks are consulted at each query.
 */
#include "levelfilter.h"

#include <unordered_map>

namespace {

// A key of a class: the levels of the row, one 32-bit number each, as bytes.
std::string ClassKey(const std::vector<int> &levels) {
  // Each level takes a fixed number of bytes, so two keys from one Build match exactly when all
  // levels match. The length is passed explicitly because the bytes contain zeros.
  return std::string(reinterpret_cast<const char *>(levels.data()), levels.size() * sizeof(int));
}

} // namespace

void TStrataRows::Build(const oxgrid::GridData &grid, const std::vector<int> &columns, int rows, TUnmatchedRows unmatched) {
  attributes_.clear();
  rowClass_.clear();
  classLevels_.clear();
  rows_ = std::max(0, rows);
  unmatched_ = unmatched;
  std::vector<int> levelCounts;
  for (int column : columns) {
    // A column outside the grid still gets an entry, without levels, so attribute numbers stay in
    // step with the positions in columns.
    TAttributeLevels a = column >= 1 && column < grid.ColCount() ? ReadAttributeLevels(grid, column)
                                                                 : TAttributeLevels{column, {}, {}, {}};
    levelCounts.push_back(static_cast<int>(a.Levels.size()));
    attributes_.push_back(std::move(a));
  }
  marks_.Reset(levelCounts, true);

  // Equal cell texts have equal levels: each distinct text of a column is looked up once.
  std::vector<std::unordered_map<std::string, int>> seen(attributes_.size());
  rowClass_.assign(static_cast<size_t>(rows_), 0);
  std::unordered_map<std::string, int> classes;
  std::vector<int> levels(attributes_.size(), 0);
  for (int r = 1; r <= rows_; ++r) {
    for (size_t j = 0; j < attributes_.size(); ++j) {
      const TAttributeLevels &a = attributes_[j];
      if (a.Column < 1 || a.Column >= grid.ColCount() || r >= grid.RowCount()) {
        levels[j] = 0;
        continue;
      }
      const std::string cell = grid.Cell(a.Column, r);
      const auto [it, added] = seen[j].try_emplace(cell, 0);
      if (added) it->second = LevelOfCell(a, cell);
      levels[j] = it->second;
    }
    // The new class number is the size before the push, hence the index of the entry added next.
    // Rows with levels (1,2), (1,3), (1,2) get classes 0, 1, 0.
    const auto [it, added] = classes.try_emplace(ClassKey(levels), static_cast<int>(classLevels_.size()));
    if (added) classLevels_.push_back(levels);
    rowClass_[static_cast<size_t>(r - 1)] = it->second;
  }
}

int TStrataRows::RowLevel(int a, int row) const {
  if (a < 1 || a > Count() || row < 1 || row > rows_) return 0;
  return classLevels_[static_cast<size_t>(rowClass_[static_cast<size_t>(row - 1)])][static_cast<size_t>(a - 1)];
}

bool TStrataRows::ClassPasses(int chart, int cls) const {
  const std::vector<int> &levels = classLevels_[static_cast<size_t>(cls)];
  // RowKept rejects level 0 unless the attribute names no levels, which is the difference from the
  // loop below.
  if (unmatched_ == TUnmatchedRows::Skip) return marks_.RowKept(chart, levels);
  // A row whose level is named nowhere is controlled by no level and stays in.
  for (int a = 1; a <= Count(); ++a) {
    const int level = levels[static_cast<size_t>(a - 1)];
    if (level > 0 && !Kept(chart, a, level)) return false;
  }
  return true;
}

std::vector<char> TStrataRows::PassingClasses(int chart) const {
  std::vector<char> pass(classLevels_.size());
  for (size_t c = 0; c < pass.size(); ++c) pass[c] = ClassPasses(chart, static_cast<int>(c)) ? 1 : 0;
  return pass;
}

std::string TStrataRows::KeptNames(int chart, int a) const {
  std::string s;
  const TAttributeLevels &attribute = Attribute(a);
  for (size_t l = 0; l < attribute.Levels.size(); ++l)
    if (Kept(chart, a, static_cast<int>(l) + 1)) s += attribute.Levels[l] + "; ";
  return s;
}

std::string TStrataRows::KeptNames(int chart) const {
  std::string s;
  for (int a = 1; a <= Count(); ++a) s += KeptNames(chart, a);
  return s;
}
