#include "GridView.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace oxgrid {

GridView::GridView(QWidget *parent) : QTableView(parent) {
  setVerticalScrollMode(ScrollPerPixel);
  setHorizontalScrollMode(ScrollPerPixel);
  setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
  setSelectionMode(ContiguousSelection);
  setWordWrap(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(true);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (model_ && !applyingLayout_) model_->Grid().SetColWidth(section + model_->Grid().FixedCols(), size);
  });
}

GridView::~GridView() { setModel(nullptr); }

void GridView::SetGrid(GridData &grid, FormulaEngine *engine) {
  auto model = std::make_unique<GridTableModel>(grid, engine);
  setModel(model.get());
  model_ = std::move(model);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &GridView::ApplyLayout);
  ApplyLayout();
}

void GridView::ApplyLayout() {
  if (!model_) return;
  applyingLayout_ = true;
  GridData &g = model_->Grid();
  verticalHeader()->setDefaultSectionSize(g.DefaultRowHeight());
  for (int c = g.FixedCols(); c < g.ColCount(); ++c) setColumnWidth(c - g.FixedCols(), g.ColWidth(c));
  if (g.FixedCols() > 0) verticalHeader()->setFixedWidth(g.ColWidth(0));
  // Only rows that differ from the default get a size of their own, so a table of a million
  // uniform rows costs one pass over integers. Rows hidden by the filter are not in the model.
  for (int r = g.FixedRows(); r < g.RowCount(); ++r) {
    if (g.RowHeight(r) == g.DefaultRowHeight()) continue;
    const int row = model_->ModelRowOf(r);
    if (row >= 0) setRowHeight(row, g.RowHeight(r));
  }
  applyingLayout_ = false;
}

void GridView::GoToCell(int col, int row) {
  if (!model_) return;
  const QModelIndex idx = model_->IndexOf(col, row);
  if (idx.isValid()) setCurrentIndex(idx);
}

void GridView::MoveDown() {
  const QModelIndex cur = currentIndex();
  if (!cur.isValid()) return;
  if (cur.row() + 1 < model_->rowCount()) setCurrentIndex(model_->index(cur.row() + 1, cur.column()));
}

void GridView::keyPressEvent(QKeyEvent *event) {
  if (!model_) return QTableView::keyPressEvent(event);
  const QModelIndex cur = currentIndex();
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (state() != EditingState) {
      MoveDown();
      return;
    }
    break;
  case Qt::Key_Down:
    if (cur.isValid() && cur.row() == model_->rowCount() - 1 && event->modifiers() == Qt::NoModifier) {
      model_->AppendGridRow();
      setCurrentIndex(model_->index(cur.row() + 1, cur.column()));
      return;
    }
    break;
  case Qt::Key_Insert:
    if (cur.isValid() && event->modifiers() == Qt::NoModifier) {
      if (InsertRowHook) {
        InsertRowHook();
        return;
      }
      model_->InsertGridRows(model_->GridRow(cur));
      setCurrentIndex(model_->index(cur.row(), cur.column()));
      return;
    }
    break;
  case Qt::Key_Delete:
    if (cur.isValid() && event->modifiers() == Qt::ControlModifier) {
      if (DeleteRowHook) {
        DeleteRowHook();
        return;
      }
      model_->DeleteGridRows(model_->GridRow(cur));
      setCurrentIndex(model_->index(std::min(cur.row(), model_->rowCount() - 1), cur.column()));
      return;
    }
    break;
  default: break;
  }
  QTableView::keyPressEvent(event);
}

void GridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  // Enter in the editor submits it: the grid then moves down, as a spreadsheet does.
  if (hint == QAbstractItemDelegate::SubmitModelCache) MoveDown();
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
  QTableView::currentChanged(current, previous);
  if (!model_ || !current.isValid()) return;
  GridData &g = model_->Grid();
  const GridRect sel = g.Selection();
  g.SetCurrentCell(model_->GridCol(current), model_->GridRow(current));
  if (sel.Contains(g.CurrentCol(), g.CurrentRow())) g.SetSelection(sel);
}

void GridView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) {
  QTableView::selectionChanged(selected, deselected);
  if (!model_) return;
  if (selectionModel()->selection().isEmpty()) return;
  // The bounding block of the selection, from its ranges (never per selected cell).
  GridRect r{INT32_MAX, INT32_MAX, -1, -1};
  for (const QItemSelectionRange &range : selectionModel()->selection()) {
    r.Left = std::min(r.Left, range.left());
    r.Top = std::min(r.Top, range.top());
    r.Right = std::max(r.Right, range.right());
    r.Bottom = std::max(r.Bottom, range.bottom());
  }
  GridData &g = model_->Grid();
  g.SetSelection({r.Left + g.FixedCols(), model_->GridRowOf(r.Top), r.Right + g.FixedCols(), model_->GridRowOf(r.Bottom)});
}

} // namespace oxgrid
