#pragma once
// GridView: the spreadsheet grid widget, a QTableView over a GridTableModel.
//
// Fixed rows and columns are shown as the (frozen) headers. Keyboard: Enter commits an edit
// and moves down, Enter outside an edit moves down; Down on the last row appends a row; Insert
// inserts a row above the current one, Ctrl+Delete deletes the current row (or, with the hooks
// below set, asks the owner to do so, for its undo). Typing starts an edit. Column widths follow the grid and resizing a column stores its width in the grid.
// Selection and the current cell are mirrored into the grid (grid coordinates). Scrolling is
// per pixel with uniform default row heights, so a million rows scroll smoothly.
//
// Fill handle (SetFillHandle): a small square at the bottom right corner of the selection.
// Dragging it extends the selection down or right (FillTarget) and, on release, fills the new
// cells from the selection (AutoFill.h) as one bulk change: FillStarting is called with the new
// selection before any cell changes, FillDone after, so that the owner can store the old texts
// as one undo step.

#include "GridTableModel.h"

#include <QTableView>

#include <functional>
#include <memory>

namespace oxgrid {

class GridView : public QTableView {
  Q_OBJECT
public:
  explicit GridView(QWidget *parent = nullptr);
  ~GridView() override;

  // Shows a grid (which must outlive the view or be replaced first); engine may be null.
  void SetGrid(GridData &grid, FormulaEngine *engine);
  GridTableModel *Model() const { return model_.get(); }

  // Re-applies the grid's column widths, row heights and hidden rows (after a load or a filter).
  void ApplyLayout();
  // A cell editor is open.
  bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
  // Moves to a cell (grid coordinates); with keepSelection the selected block stays selected.
  void GoToCell(int col, int row, bool keepSelection = false);

  // Insert and Ctrl+Delete: when set, these run instead of the view's own row insertion and
  // deletion (the owner inserts above / deletes the current row and records the change).
  std::function<void()> InsertRowHook, DeleteRowHook;

  // The fill handle (off by default).
  void SetFillHandle(bool on);
  bool FillHandle() const { return fillHandle_; }
  // Where the handle is drawn and grabbed (viewport coordinates); empty without a selection
  // in view.
  QRect FillHandleRect() const;
  // Fills target (grid coordinates: source extended down or right) from source as a drag of
  // the handle does, hooks included, and selects target. False when target is no such block.
  bool Fill(const GridRect &source, const GridRect &target);
  std::function<void(const GridRect &target)> FillStarting, FillDone;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
  // New texts of cells around an open editor keep what the user typed in it (the view would put
  // the cell's stored text back into the editor).
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
  void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void MoveDown();
  // The selected block in grid coordinates (the current cell when nothing is selected); false
  // when there is neither.
  bool SelectedBlock(GridRect &block) const;
  void SelectBlock(const GridRect &block);
  std::unique_ptr<GridTableModel> model_;
  bool applyingLayout_ = false;
  bool fillHandle_ = false;
  bool filling_ = false;            // the handle is being dragged
  GridRect fillSource_, fillTarget_; // grid coordinates
};

} // namespace oxgrid
