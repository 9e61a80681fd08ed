#include "GridView.h"

#include "AutoFill.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace oxgrid {

namespace {

// The widest the row labels are shown (a screen's width).
constexpr int kMostRowLabelWidth = 4096;

// A header that paints only the part of a section in view: the style draws a section through a
// picture as large as the section, so that a section a million pixels wide or high (a document
// may set one) would cost hundreds of megabytes; the part in view costs what the view's own size
// does. A section in view whole is painted as it is.
class SeenPartHeader : public QHeaderView {
public:
  SeenPartHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent) {
    // As the table view's own headers.
    setSectionsClickable(true);
    setHighlightSections(true);
  }

protected:
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
    const QRect seen = rect.intersected(viewport()->visibleRegion().boundingRect().adjusted(-8, -8, 8, 8));
    if (!seen.isEmpty()) QHeaderView::paintSection(painter, seen, logicalIndex);
  }
};

} // namespace

GridView::GridView(QWidget *parent) : QTableView(parent) {
  setHorizontalHeader(new SeenPartHeader(Qt::Horizontal, this));
  setVerticalHeader(new SeenPartHeader(Qt::Vertical, this));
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
  // The headers' defaults before the sections exist: setting them afterwards walks every section.
  verticalHeader()->setDefaultSectionSize(grid.DefaultRowHeight());
  horizontalHeader()->setDefaultSectionSize(grid.DefaultColWidth());
  setModel(model.get());
  model_ = std::move(model);
  connect(model_.get(), &QAbstractItemModel::modelReset, this, &GridView::ApplyLayout);
  ApplyLayout();
}

void GridView::ApplyLayout() {
  if (!model_) return;
  applyingLayout_ = true;
  GridData &g = model_->Grid();
  // Rows and columns of the default size take it from their header at once (the header sizes
  // every section again when its default changes); only those of another size are sized one by
  // one, so a table of many uniform columns or rows is laid out in one step.
  if (verticalHeader()->defaultSectionSize() != g.DefaultRowHeight()) verticalHeader()->setDefaultSectionSize(g.DefaultRowHeight());
  if (horizontalHeader()->defaultSectionSize() != g.DefaultColWidth())
    horizontalHeader()->setDefaultSectionSize(g.DefaultColWidth());
  for (int c = g.FixedCols(); c < g.ColCount(); ++c)
    if (g.ColWidth(c) != g.DefaultColWidth() || columnWidth(c - g.FixedCols()) != g.DefaultColWidth())
      setColumnWidth(c - g.FixedCols(), g.ColWidth(c));
  // The row labels take the width of the grid's first column, up to a screen's width: wider they
  // would only hide the table (the corner above them is painted whole, through a picture of its
  // size). The grid keeps its width as it is.
  if (g.FixedCols() > 0) verticalHeader()->setFixedWidth(std::min(g.ColWidth(0), kMostRowLabelWidth));
  // Rows past the last one of another height have the default. Rows hidden by the filter are not
  // in the model. The header takes them with its updates off: each size is then noted alone,
  // without the positions of every section after it worked out again, so that any mix of heights
  // is laid out in time linear in the rows (the positions are worked out once, when next asked).
  QHeaderView *rows = verticalHeader();
  const bool updates = rows->updatesEnabled();
  rows->setUpdatesEnabled(false);
  for (int r = g.FixedRows(); r < g.SizedRows(); ++r) {
    if (g.RowHeight(r) == g.DefaultRowHeight()) continue;
    const int row = model_->ModelRowOf(r);
    if (row >= 0) setRowHeight(row, g.RowHeight(r));
  }
  rows->setUpdatesEnabled(updates);
  applyingLayout_ = false;
}

void GridView::GoToCell(int col, int row, bool keepSelection) {
  if (!model_) return;
  const QModelIndex idx = model_->IndexOf(col, row);
  if (!idx.isValid()) return;
  if (keepSelection) {
    GridData &g = model_->Grid();
    const GridRect selection = g.Selection();
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
    g.SetSelection(selection);
    scrollTo(idx);
  } else {
    setCurrentIndex(idx);
  }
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

void GridView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
  const QModelIndex at = currentIndex();
  QLineEdit *editor = nullptr;
  if (IsEditing() && at.isValid() && at.row() >= topLeft.row() && at.row() <= bottomRight.row() &&
      at.column() >= topLeft.column() && at.column() <= bottomRight.column())
    editor = qobject_cast<QLineEdit *>(indexWidget(at));
  const QString typed = editor ? editor->text() : QString();
  const int cursor = editor ? editor->cursorPosition() : 0;
  QTableView::dataChanged(topLeft, bottomRight, roles);
  if (editor && editor->text() != typed) {
    editor->setText(typed);
    editor->setCursorPosition(cursor);
  }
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
  // The fill handle reaches into the neighbouring cells: its old place is painted over too.
  if (fillHandle_) viewport()->update();
}

bool GridView::SelectedBlock(GridRect &block) const {
  if (!model_ || !selectionModel()) return false;
  const QItemSelection selection = selectionModel()->selection();
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  for (const QItemSelectionRange &range : selection) {
    left = std::min(left, range.left());
    top = std::min(top, range.top());
    right = std::max(right, range.right());
    bottom = std::max(bottom, range.bottom());
  }
  if (right < 0) {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) return false;
    left = right = cur.column();
    top = bottom = cur.row();
  }
  const int fixedCols = model_->Grid().FixedCols();
  block = {left + fixedCols, model_->GridRowOf(top), right + fixedCols, model_->GridRowOf(bottom)};
  return block.Top >= 0 && block.Bottom >= 0;
}

void GridView::SelectBlock(const GridRect &block) {
  const QModelIndex from = model_->IndexOf(block.Left, block.Top), to = model_->IndexOf(block.Right, block.Bottom);
  if (!from.isValid() || !to.isValid()) return;
  selectionModel()->setCurrentIndex(from, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
}

void GridView::SetFillHandle(bool on) {
  fillHandle_ = on;
  viewport()->update();
}

QRect GridView::FillHandleRect() const {
  GridRect block;
  if (!fillHandle_ || !SelectedBlock(block)) return {};
  const QRect cell = visualRect(model_->IndexOf(block.Right, block.Bottom));
  if (!cell.isValid()) return {};
  return QRect(cell.right() - 3, cell.bottom() - 3, 7, 7);
}

bool GridView::Fill(const GridRect &source, const GridRect &target) {
  if (!model_) return false;
  GridData &g = model_->Grid();
  if (!CanFill(g, source, target)) return false;
  if (FillStarting) FillStarting(target);
  AutoFill(g, source, target);
  if (FillDone) FillDone(target);
  model_->RefreshAll();
  SelectBlock(target);
  return true;
}

void GridView::paintEvent(QPaintEvent *event) {
  QTableView::paintEvent(event);
  const QRect handle = FillHandleRect();
  if (handle.isEmpty()) return;
  QPainter p(viewport());
  p.fillRect(handle, palette().color(QPalette::Base));
  p.fillRect(handle.adjusted(1, 1, -1, -1), palette().color(QPalette::Text));
}

void GridView::mousePressEvent(QMouseEvent *event) {
  const QRect handle = FillHandleRect();
  if (event->button() == Qt::LeftButton && !handle.isEmpty() &&
      handle.adjusted(-2, -2, 2, 2).contains(event->position().toPoint()) && SelectedBlock(fillSource_)) {
    filling_ = true;
    fillTarget_ = fillSource_;
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

void GridView::mouseMoveEvent(QMouseEvent *event) {
  const QPoint at = event->position().toPoint();
  if (filling_) {
    // Beyond the viewport the grid scrolls on, so that the drag can reach rows out of view.
    const QRect area = viewport()->rect();
    if (at.y() > area.bottom()) verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->singleStep());
    if (at.x() > area.right())
      horizontalScrollBar()->setValue(horizontalScrollBar()->value() + horizontalScrollBar()->singleStep());
    const QPoint inside(std::clamp(at.x(), area.left(), area.right()), std::clamp(at.y(), area.top(), area.bottom()));
    const QModelIndex index = indexAt(inside);
    if (index.isValid()) {
      const int row = model_->GridRowOf(index.row());
      if (row >= 0) {
        const GridRect target = FillTarget(fillSource_, model_->GridCol(index), row);
        if (!(target == fillTarget_)) {
          fillTarget_ = target;
          SelectBlock(target);
        }
      }
    }
    event->accept();
    return;
  }
  if (fillHandle_ && event->buttons() == Qt::NoButton) {
    const QRect handle = FillHandleRect();
    if (!handle.isEmpty() && handle.adjusted(-2, -2, 2, 2).contains(at))
      viewport()->setCursor(Qt::CrossCursor);
    else
      viewport()->unsetCursor();
  }
  QTableView::mouseMoveEvent(event);
}

void GridView::mouseReleaseEvent(QMouseEvent *event) {
  if (filling_) {
    filling_ = false;
    if (!(fillTarget_ == fillSource_))
      Fill(fillSource_, fillTarget_);
    else
      SelectBlock(fillSource_);
    event->accept();
    return;
  }
  QTableView::mouseReleaseEvent(event);
}

} // namespace oxgrid
