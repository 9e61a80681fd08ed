#pragma once
// The function chooser "Избор на таблична функция ": the table's formula functions as the
// main window's table-function list names and describes them; the chosen one starts a formula
// in a cell.
//
// Controls (objectName): the list LB1 (function names), the description Desc, Button3 "Приеми"
// and Button4 "Откажи".

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;
class QPushButton;
class QTextEdit;

class TFuncSelect : public QDialog {
  Q_OBJECT
public:
  // names and descriptions: the table-function list (entry k is function k + 1).
  TFuncSelect(QStringList names, QStringList descriptions, QWidget *parent = nullptr);

  // Refills the list with every name.
  void UpdateLB1();
  // Shows the description of the selected function (and the notes on parameters and ranges).
  void LB1Click();
  bool Accepted() const { return accepted_; }
  void Button3Click();
  void Button4Click();

  QListWidget *LB1;
  QTextEdit *Desc;
  QPushButton *Button3, *Button4;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QStringList names_, descriptions_;
  bool accepted_ = false;
};

// The function chooser for cell (col, row) of the current data window: shows the chooser and,
// when it was accepted on a function with a description, writes "=" and the name into the cell
// (with an undo step; the window is marked changed). Nothing happens without a data window.
void SelectTableFunction(int col, int row);

// Replaces the modal run of the chooser (tests): receives it after its list was filled.
std::function<void(TFuncSelect &)> &FuncSelectRunHook();
