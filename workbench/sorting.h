#pragma once
// TSortForm: the sort dialog "Сортиране". The data window hands it a copy of the selected block
// (row 0 the column letters, row 1 the names, column 0 the row labels, the cells from column 1
// and row 2); the dialog sorts its copy by up to four keys, each ascending ("Нагоре") or
// descending ("Надолу"), and exchanges the sorted rows with the selected block of DataGrid (its
// rows then hold the block's old texts).
//
// The sort: numbers compare by value and come before texts, texts compare without regard to
// case, blank cells go last in either direction, rows with equal keys keep their order, and
// only the data rows move (the row labels stay). A formula compares by the value it shows in the
// table (ShownValue), and goes with its row as a copy does: its references without "$" move by
// as many rows as the row moved in the table (=A1*B1 of row 1 sorted to row 3 reads =A3*B3),
// its "$" parts stay, and a reference pushed above the first row becomes #REF!.
//
// Controls (objectName): grid "grid", SortButton "Сортирай", Office97Button1 "Пренеси в
// таблицата и затвори", Office97Button2 "Затвори", key rows Cols1..Cols4 with Dir1..Dir4 (rows
// 3 and 4 hidden at first).

#include "GridData.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
namespace oxgrid {
class GridView;
}

class TSortForm : public QDialog {
  Q_OBJECT
public:
  explicit TSortForm(QWidget *parent = nullptr);

  // The dialog's copy of the block (2 fixed rows, 1 fixed column); the caller fills it.
  oxgrid::GridData &Grid() { return grid_; }
  // Call after filling the grid: shows it and fills the key lists (FormActivate). False (after the
  // message "Изберете данни за сортиране ... ") when the grid holds no data.
  bool FormActivate();
  // Keep the key columns distinct and show the next key row.
  void Cols2Change();
  void Cols3Change();
  void Cols4Change();
  // Sorts the dialog's grid by the chosen keys; each key column's header then shows its
  // direction and its place among the keys ("▲1", "▼2", ...).
  void SortButtonClick();
  // Writes the sorted block over DataGrid's selected block (the whole block handed over, blank
  // rows included; with TargetRows its rows to those rows in order) and closes. When DataGrid
  // was changed by another writer while the dialog was open (its revision moved on since
  // FormActivate), nothing is written: Refused says why.
  void Office97Button1Click();

  // The grid that receives the result (the data window's grid); not owned.
  oxgrid::GridData *DataGrid = nullptr;
  // The rows of DataGrid that receive the dialog's rows, in order (the rows a row filter shows
  // of the selection); empty: the selection's rows from its top.
  std::vector<int> TargetRows;
  // False when the caller knows that no text of the handed block is a formula ("=" first): the
  // write then reports none written without looking at every text it writes, and the sort
  // rewrites no reference.
  bool HandedFormulas = true;
  // The value text a formula shows in the table, for the dialog's column col (from 1) and the row
  // it was handed in (from the first data row, 2); empty: formulas compare by their texts.
  std::function<std::string(int col, int row)> ShownValue;
  // Per data row of the dialog (offset k from row 2): the offset of the row it was handed as, so
  // that the rows written back give the table's row of offset k the texts of its row of offset
  // HandedAs()[k] (formulas rewritten for the move).
  const std::vector<int> &HandedAs() const { return handedAs_; }
  // True once the result was written into DataGrid.
  bool Written() const { return written_; }
  // The message of a write refused because DataGrid changed meanwhile ("" otherwise).
  const std::string &Refused() const { return refused_; }

  oxgrid::GridView *GridView;
  std::array<QComboBox *, 4> Cols{}, Dir{};
  QPushButton *SortButton, *Office97Button1, *Office97Button2;

private:
  void ShowKeyRow(int index, bool visible);
  // The table's row that receives the dialog's data row offset k.
  int TargetRow(int k) const;
  void ClearIfRepeated(int index);
  oxgrid::GridData grid_;
  std::array<QWidget *, 4> keyRows_{};
  bool written_ = false;
  uint64_t handedRevision_ = 0;
  std::string refused_;
  std::vector<oxgrid::SortKey> sortedBy_;
  std::vector<int> handedAs_; // per data row offset: the offset it was handed at
};
