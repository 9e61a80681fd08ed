#pragma once
// The data window's find and replace dialogs ("Търсене на текст", "Замяна"), bound to its
// table: they search the name row and the data rows (edittools.h) from the current cell and
// replace with one undo step per replaced cell.
//
// Controls (objectName): FindEdit "Търси: ", ReplaceEdit "Замени: " (replace only), MatchCase
// "&ГлАвНи/МаЛкИ", WholeWords "&Само цели думи", the buttons AcceptButton "Приеми" (find the
// next / replace the next after the question "Желаете ли да се извърши замяна ?"), GlobalButton
// "Глобално" (replace all; replace only) and CancelButton "Откажи".

#include "edittools.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TFindReplaceDialog : public QDialog {
  Q_OBJECT
public:
  // What the dialog acts on: the table and its undo store, the cell to start from and the cell
  // to show a match in (the window moves its grid there), and the window's refresh after a
  // change.
  struct Target {
    std::function<ox::TDataTable &()> Table;
    std::function<ox::TUndoStore &()> Undo;
    std::function<void(int &col, int &row)> CurrentCell;
    std::function<void(int col, int row)> GoToCell;
    std::function<void()> Changed;
  };

  TFindReplaceDialog(bool replace, Target target, QWidget *parent = nullptr);

  // "Приеми": the next match from the cell after the current one (find) or from the current
  // cell itself (replace). Messages: "Текстът не е намерен" (none at all), "Няма повече
  // попадения от въведения текст" (the search passed the end of the table).
  void AcceptClick();
  // "Глобално": every match replaced; "Всички попадения на въведения текст са заменени".
  void GlobalClick();

  QLineEdit *FindEdit, *ReplaceEdit = nullptr;
  QCheckBox *MatchCase, *WholeWords;
  QPushButton *AcceptButton, *GlobalButton = nullptr, *CancelButton;

private:
  ox::TFindOptions Options() const;
  bool replace_;
  Target target_;
};
