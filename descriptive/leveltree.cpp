/*
 * Turns column descriptors into level lists, cell texts into 1-based level numbers, and user
 * choices into marks that decide which rows take part. ReadAttributeLevels supplies the lists that
 * LevelOfCell searches and FillLevelTree displays. TLevelFilter holds the marks apart from the
 * widget; the tree functions only copy them in through the checked callback, so a changed mark
 * shows after MarkLevelTree runs.
 */
#include "leveltree.h"

#include "datatable.h"
#include "oxmat.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

TAttributeLevels ReadAttributeLevels(const oxgrid::GridData &grid, int column) {
  TAttributeLevels a;
  a.Column = column;
  const int fields = std::max(0, static_cast<int>(StrToIntAny(ox::GetColumnProperty(column, 0, grid))));
  a.Name = ox::GetColumnProperty(column, 1, grid);
  a.Coding = ox::TrimText(ox::GetColumnProperty(column, 3, grid));
  // The first field gives the number of the last field, not of the levels: 6 yields fields 4, 5
  // and 6, so three levels, and anything below 4 yields none.
  for (int f = 4; f <= fields; ++f) a.Levels.push_back(ox::GetColumnProperty(column, f, grid));
  return a;
}

int LevelOfCell(const TAttributeLevels &a, const std::string &cellText) {
  const std::string cell = ox::TrimText(cellText);
  std::string name;
  if (a.Coding == "d") {
    name = cell;
  } else {
    const int32_t c = StrToIntAny(cell);
    if (c == MissingInt || c < 1 || c > static_cast<int32_t>(a.Levels.size())) return 0;
    // The number is turned into a name and searched again, so a repeated name leads to its first
    // position under either coding. With levels A, B, A the cell 3 gives level 1.
    name = a.Levels[c - 1];
  }
  for (size_t i = 0; i < a.Levels.size(); ++i)
    if (a.Levels[i] == name) return static_cast<int>(i) + 1;
  return 0;
}

void TLevelFilter::Reset(const std::vector<int> &levelCounts, bool kept) {
  levelCounts_ = levelCounts;
  initial_ = kept;
  marks_.clear();
}

// Only enlarges, so existing marks survive and new ones take the starting value. The set number is
// used directly as an index, while attribute and level are shifted by one.
void TLevelFilter::Grow(int set, int attribute, int level) {
  if (static_cast<int>(marks_.size()) <= set) marks_.resize(static_cast<size_t>(set) + 1);
  auto &s = marks_[set];
  if (static_cast<int>(s.size()) < attribute) s.resize(static_cast<size_t>(attribute));
  for (size_t j = 0; j < s.size(); ++j) {
    const int count = j < levelCounts_.size() ? levelCounts_[j] : 0;
    if (static_cast<int>(s[j].size()) < count) s[j].resize(static_cast<size_t>(count), initial_);
  }
  auto &l = s[static_cast<size_t>(attribute) - 1];
  if (static_cast<int>(l.size()) < level) l.resize(static_cast<size_t>(level), initial_);
}

bool TLevelFilter::Kept(int set, int attribute, int level) const {
  if (set < 0 || attribute < 1 || level < 1) return false;
  // Reading stores nothing: a set, attribute or level beyond the table falls through to the
  // starting mark.
  if (set < static_cast<int>(marks_.size()) && attribute <= static_cast<int>(marks_[set].size())) {
    const auto &l = marks_[set][static_cast<size_t>(attribute) - 1];
    if (level <= static_cast<int>(l.size())) return l[static_cast<size_t>(level) - 1] != 0;
  }
  // Not stored yet: the starting mark of a level the attribute names.
  return attribute <= static_cast<int>(levelCounts_.size()) && level <= levelCounts_[attribute - 1] && initial_;
}

void TLevelFilter::SetKept(int set, int attribute, int level, bool kept) {
  if (set < 0 || attribute < 1 || level < 1) return;
  Grow(set, attribute, level);
  marks_[set][static_cast<size_t>(attribute) - 1][static_cast<size_t>(level) - 1] = kept;
}

bool TLevelFilter::RowKept(int set, const std::vector<int> &levels) const {
  for (size_t j = 0; j < levels.size(); ++j) {
    // Rows have level 0 in such an attribute, so without this skip the test below would drop every
    // row.
    if (j < levelCounts_.size() && levelCounts_[j] == 0) continue;  // no level names: no filter
    if (levels[j] < 1 || !Kept(set, static_cast<int>(j) + 1, levels[j])) return false;
  }
  return true;
}

void FillLevelTree(QTreeWidget *tree, const std::vector<TAttributeLevels> &attributes,
                   const std::function<bool(int, int)> &checked) {
  // Setting check states emits itemChanged; blocking keeps handlers from taking the filling for
  // user clicks.
  const QSignalBlocker block(tree);
  tree->clear();
  for (size_t j = 0; j < attributes.size(); ++j) {
    auto *root = new QTreeWidgetItem(tree, QStringList(QString::fromStdString(attributes[j].Name)));
    for (size_t l = 0; l < attributes[j].Levels.size(); ++l) {
      auto *child = new QTreeWidgetItem(root, QStringList(QString::fromStdString(attributes[j].Levels[l])));
      child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
      // Roots carry no such data, which is how LevelOfNode tells them apart.
      child->setData(0, Qt::UserRole, static_cast<int>(j) + 1);
      child->setData(0, Qt::UserRole + 1, static_cast<int>(l) + 1);
      child->setCheckState(0, checked(static_cast<int>(j) + 1, static_cast<int>(l) + 1) ? Qt::Checked : Qt::Unchecked);
    }
    root->setExpanded(true);
  }
}

// Goes by position, not by the stored numbers, so the tree must keep the order FillLevelTree gave
// it.
void MarkLevelTree(QTreeWidget *tree, const std::function<bool(int, int)> &checked) {
  const QSignalBlocker block(tree);
  for (int j = 0; j < tree->topLevelItemCount(); ++j) {
    QTreeWidgetItem *root = tree->topLevelItem(j);
    for (int l = 0; l < root->childCount(); ++l)
      root->child(l)->setCheckState(0, checked(j + 1, l + 1) ? Qt::Checked : Qt::Unchecked);
  }
}

bool LevelOfNode(const QTreeWidgetItem *item, int &attribute, int &level) {
  // On false the two outputs keep their former values.
  if (!item || !item->data(0, Qt::UserRole).isValid()) return false;
  attribute = item->data(0, Qt::UserRole).toInt();
  level = item->data(0, Qt::UserRole + 1).toInt();
  return true;
}
