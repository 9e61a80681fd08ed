#pragma once
// GridView: the spreadsheet grid widget, a QTableView over a GridTableModel.
//
// Fixed rows and columns are shown as the (frozen) headers. Keyboard: Enter commits an edit
// and moves down, Enter outside an edit moves down; Down on the last row appends a row; Insert
// inserts a row above the current one, Ctrl+Delete deletes the current row (or, with the hooks
// below set, asks the owner to do so, for its undo). Typing starts an edit. Column widths follow the grid and resizing a column stores its width in the grid.
// Selection and the current cell are mirrored into the grid (grid coordinates). Scrolling is
// per pixel with uniform default row heights, so a million rows scroll smoothly.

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
  // Moves to a cell (grid coordinates).
  void GoToCell(int col, int row);

  // Insert and Ctrl+Delete: when set, these run instead of the view's own row insertion and
  // deletion (the owner inserts above / deletes the current row and records the change).
  std::function<void()> InsertRowHook, DeleteRowHook;

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
  void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
  void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
  void MoveDown();
  std::unique_ptr<GridTableModel> model_;
  bool applyingLayout_ = false;
};

} // namespace oxgrid
