#pragma once
// GridTableModel: the Qt table model over a GridData (and its formula engine, when it has one).
//
// The model shows the non-fixed cells: model (row, column) is grid (column + FixedCols,
// row + FixedRows), except for rows hidden by the grid's row filter: those are left out of the
// model (rows are then mapped through the list of shown rows, kept up to date by Reset), so that
// a filter over a hundred thousand rows costs one pass and no per-row work in the view. The fixed cells are the headers: a column header holds the texts of the
// fixed rows of its column, one per line; a row header the texts of the fixed columns of its
// row. Display texts come from the formula engine (values or, with ShowFormulas, formula
// texts); the edit text is the stored text. Views never touch the GridData themselves.
//
// Nothing is computed per table size when painting: data() reads one cell.

#include "FormulaEngine.h"
#include "GridData.h"

#include <QAbstractTableModel>
#include <QFont>

#include <functional>
#include <vector>

namespace oxgrid {

class GridTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // grid must outlive the model; engine may be null (a plain string grid).
  GridTableModel(GridData &grid, FormulaEngine *engine, QObject *parent = nullptr);

  GridData &Grid() { return grid_; }
  FormulaEngine *Engine() { return engine_; }

  // Hooks for the data window's looks, called with grid coordinates; an invalid QVariant
  // leaves the default. Font: QFont; alignment: Qt::Alignment; text colour: QColor.
  using CellHook = std::function<QVariant(int col, int row)>;
  void SetFontHook(CellHook hook) { fontHook_ = std::move(hook); }
  void SetAlignmentHook(CellHook hook) { alignHook_ = std::move(hook); }
  void SetTextColorHook(CellHook hook) { colorHook_ = std::move(hook); }
  // A further line under a column's header texts (grid column); empty adds none.
  using HeaderNoteHook = std::function<QString(int col)>;
  void SetHeaderNoteHook(HeaderNoteHook hook) { headerNoteHook_ = std::move(hook); }

  // Grid coordinates of a model index and back (an invalid index for a hidden row).
  int GridCol(const QModelIndex &index) const { return index.column() + grid_.FixedCols(); }
  int GridRow(const QModelIndex &index) const { return GridRowOf(index.row()); }
  QModelIndex IndexOf(int col, int row) const { return index(ModelRowOf(row), col - grid_.FixedCols()); }
  // The grid row of a model row and back (-1 for a hidden grid row).
  int GridRowOf(int modelRow) const;
  int ModelRowOf(int gridRow) const;

  // Structural edits in grid coordinates, announced to the views.
  void InsertGridRows(int at, int count = 1);
  void DeleteGridRows(int at, int count = 1);
  void AppendGridRow() { InsertGridRows(grid_.RowCount()); }
  void InsertGridCols(int at, int count = 1);
  void DeleteGridCols(int at, int count = 1);

  // Show formula texts instead of values.
  void SetShowFormulas(bool on);
  bool ShowFormulas() const { return engine_ && engine_->ShowFormulas(); }
  // Recalculates every formula and repaints.
  void Recalculate();
  // Call after changing the grid behind the model's back: a layout change or a change of the
  // hidden rows (Reset) or new texts in the same layout (RefreshAll).
  void Reset();
  void RefreshAll();
  // New texts in the same layout whose row headers did not change (rows sorted under labels
  // that stay): the row headers are not read again.
  void RefreshCellsAndColumns();
  // The grid grew at its end behind the model's back (rows below, columns right of the rows x
  // cols the views know, model counts): the views are told of the new rows and columns without a
  // reset, so that an open editor stays open. False, and nothing told, while rows are hidden or
  // when the grid did not merely grow (then Reset).
  bool AnnounceGrowth(int rows, int cols);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
  // A cell's stored text was changed through the model (grid coordinates, the old text).
  void CellEdited(int col, int row, const QString &oldText);

private:
  // The grid rows shown, ascending; empty while no row is hidden.
  void SyncShownRows();
  GridData &grid_;
  FormulaEngine *engine_;
  std::vector<int> shown_;
  CellHook fontHook_, alignHook_, colorHook_;
  HeaderNoteHook headerNoteHook_;
};

} // namespace oxgrid
