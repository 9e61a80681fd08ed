#include "GridTableModel.h"


#include <QColor>

#include <algorithm>

namespace oxgrid {

namespace {
QColor ToQColor(GridColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
} // namespace

GridTableModel::GridTableModel(GridData &grid, FormulaEngine *engine, QObject *parent)
    : QAbstractTableModel(parent), grid_(grid), engine_(engine) {
  SyncShownRows();
}

int GridTableModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  return shown_.empty() ? std::max(0, grid_.RowCount() - grid_.FixedRows()) : static_cast<int>(shown_.size());
}

int GridTableModel::GridRowOf(int modelRow) const {
  if (shown_.empty()) return modelRow + grid_.FixedRows();
  return modelRow >= 0 && static_cast<size_t>(modelRow) < shown_.size() ? shown_[modelRow] : -1;
}

int GridTableModel::ModelRowOf(int gridRow) const {
  if (shown_.empty()) return gridRow - grid_.FixedRows();
  const auto it = std::lower_bound(shown_.begin(), shown_.end(), gridRow);
  return it != shown_.end() && *it == gridRow ? static_cast<int>(it - shown_.begin()) : -1;
}

void GridTableModel::SyncShownRows() {
  shown_.clear();
  if (!grid_.HidesRows(grid_.FixedRows(), grid_.RowCount() - 1)) return;
  for (int r = grid_.FixedRows(); r < grid_.RowCount(); ++r)
    if (!grid_.RowHidden(r)) shown_.push_back(r);
  // Every row hidden: one empty-looking model is still a valid one.
  if (shown_.empty()) shown_.push_back(grid_.RowCount() - 1);
}

int GridTableModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : std::max(0, grid_.ColCount() - grid_.FixedCols());
}

QVariant GridTableModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  const int col = GridCol(index), row = GridRow(index);
  switch (role) {
  case Qt::DisplayRole:
    return QString::fromStdString(engine_ ? engine_->DisplayText(col, row) : grid_.Cell(col, row));
  case Qt::EditRole: return QString::fromStdString(grid_.Cell(col, row));
  case Qt::BackgroundRole: {
    const GridColor c = grid_.CellColor(col, row);
    return c == kColorWhite ? QVariant() : QVariant(ToQColor(c));
  }
  case Qt::FontRole: return fontHook_ ? fontHook_(col, row) : QVariant();
  case Qt::TextAlignmentRole: return alignHook_ ? alignHook_(col, row) : QVariant();
  case Qt::ForegroundRole: return colorHook_ ? colorHook_(col, row) : QVariant();
  default: return {};
  }
}

bool GridTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const int col = GridCol(index), row = GridRow(index);
  const std::string text = value.toString().toStdString();
  const std::string old = grid_.Cell(col, row);
  // The same text again changes nothing, except that a formula entered again is computed again
  // (the grid reports it): no edit to undo either way.
  const bool edited = text != old;
  if (!edited && !IsFormulaText(text)) return true;
  if (engine_)
    engine_->SetCellText(col, row, text);
  else
    grid_.SetCell(col, row, text);
  if (edited) emit CellEdited(col, row, QString::fromStdString(old));
  if (engine_ && engine_->AutoRecalc())
    RefreshAll(); // dependents elsewhere may have changed; views repaint only what they show
  else
    emit dataChanged(index, index);
  return true;
}

QVariant GridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignCenter);
  // A column's header shows the fixed rows; it takes the colour of the last of them (the names).
  if (role == Qt::ForegroundRole) {
    if (orientation != Qt::Horizontal || !colorHook_ || grid_.FixedRows() < 1) return {};
    return colorHook_(section + grid_.FixedCols(), grid_.FixedRows() - 1);
  }
  if (role != Qt::DisplayRole) return {};
  QString text;
  if (orientation == Qt::Horizontal) {
    const int col = section + grid_.FixedCols();
    for (int r = 0; r < grid_.FixedRows(); ++r) {
      if (r) text += '\n';
      text += QString::fromStdString(grid_.Cell(col, r));
    }
    if (headerNoteHook_) {
      const QString note = headerNoteHook_(col);
      if (!note.isEmpty()) text += '\n' + note;
    }
  } else {
    const int row = GridRowOf(section);
    for (int c = 0; c < grid_.FixedCols(); ++c) {
      if (c) text += ' ';
      text += QString::fromStdString(grid_.Cell(c, row));
    }
  }
  return text;
}

Qt::ItemFlags GridTableModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void GridTableModel::InsertGridRows(int at, int count) {
  at = std::clamp(at, grid_.FixedRows(), grid_.RowCount());
  if (count <= 0) return;
  if (!shown_.empty()) {
    grid_.InsertRows(at, count);
    Reset();
    return;
  }
  beginInsertRows({}, at - grid_.FixedRows(), at - grid_.FixedRows() + count - 1);
  grid_.InsertRows(at, count);
  endInsertRows();
  emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void GridTableModel::DeleteGridRows(int at, int count) {
  if (at < grid_.FixedRows() || at >= grid_.RowCount()) return;
  count = std::min(count, grid_.RowCount() - at);
  count = std::min(count, grid_.RowCount() - grid_.FixedRows() - 1); // keep one data row
  if (count <= 0) return;
  if (!shown_.empty()) {
    grid_.DeleteRows(at, count);
    Reset();
    return;
  }
  beginRemoveRows({}, at - grid_.FixedRows(), at - grid_.FixedRows() + count - 1);
  grid_.DeleteRows(at, count);
  endRemoveRows();
  emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void GridTableModel::InsertGridCols(int at, int count) {
  at = std::clamp(at, grid_.FixedCols(), grid_.ColCount());
  if (count <= 0) return;
  beginInsertColumns({}, at - grid_.FixedCols(), at - grid_.FixedCols() + count - 1);
  grid_.InsertCols(at, count);
  endInsertColumns();
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void GridTableModel::DeleteGridCols(int at, int count) {
  if (at < grid_.FixedCols() || at >= grid_.ColCount()) return;
  count = std::min(count, grid_.ColCount() - at);
  count = std::min(count, grid_.ColCount() - grid_.FixedCols() - 1);
  if (count <= 0) return;
  beginRemoveColumns({}, at - grid_.FixedCols(), at - grid_.FixedCols() + count - 1);
  grid_.DeleteCols(at, count);
  endRemoveColumns();
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void GridTableModel::SetShowFormulas(bool on) {
  if (!engine_) return;
  engine_->SetShowFormulas(on);
  RefreshAll();
}

void GridTableModel::Recalculate() {
  if (engine_) engine_->Recalculate();
  RefreshAll();
}

void GridTableModel::Reset() {
  beginResetModel();
  SyncShownRows();
  endResetModel();
}

bool GridTableModel::AnnounceGrowth(int rows, int cols) {
  if (!shown_.empty()) return false;
  const int newRows = rowCount(), newCols = columnCount();
  if (newRows < rows || newCols < cols) return false;
  if (newRows > rows) {
    beginInsertRows(QModelIndex(), rows, newRows - 1);
    endInsertRows();
  }
  if (newCols > cols) {
    beginInsertColumns(QModelIndex(), cols, newCols - 1);
    endInsertColumns();
  }
  return true;
}

void GridTableModel::RefreshAll() {
  RefreshCellsAndColumns();
  if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void GridTableModel::RefreshCellsAndColumns() {
  if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

} // namespace oxgrid
