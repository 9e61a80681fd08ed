#pragma once
// The data window's find and replace dialogs ("Търсене на текст", "Замяна"), bound to its
// table: they search from the current cell (edittools.h) and replace with one undo step per
// replaced cell.
//
// Controls (objectName): FindEdit "Търси: ", ReplaceEdit "Замени: " (replace only), MatchCase
// "&ГлАвНи/МаЛкИ", WholeWords "&Само цели думи", InHeaders "&В сините клетки" (the name row is
// searched too), the group "Посока" with DirectionDown "Надолу" (default) and DirectionUp
// "Нагоре", the group "Обхват" with ScopeAll "Цялата таблица" (default) and ScopeSelection
// "Маркираните клетки", the buttons AcceptButton "Приеми" (find the next / replace the next
// after the question "Желаете ли да се извърши замяна ?"), GlobalButton "Глобално" (replace all
// in the scope; replace only) and CancelButton "Откажи".

#include "edittools.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindReplaceDialog : public QDialog {
  Q_OBJECT
public:
  // What the dialog acts on: the table and its undo store, the cell to start from, the selected
  // block (grid coordinates) and the cell to show a match in (the window moves its grid there,
  // keeping the selection when asked to), and the window's refresh after a change.
  struct Target {
    std::function<ox::TDataTable &()> Table;
    std::function<ox::TUndoStore &()> Undo;
    std::function<void(int &col, int &row)> CurrentCell;
    std::function<oxgrid::GridRect()> Selection;
    std::function<void(int col, int row, bool keepSelection)> GoToCell;
    std::function<void()> Changed;
  };

  TFindReplaceDialog(bool replace, Target target, QWidget *parent = nullptr);

  // "Приеми": the next match in the direction from the cell after the current one (find) or
  // from the current cell itself (replace; after a replacement, from the cell after it).
  // Messages: "Текстът не е намерен" (none at all), "Няма повече попадения от въведения текст"
  // (the search passed the end of the scope in its direction; the next search starts over).
  void AcceptClick();
  // "Глобално": every match in the scope replaced; "Всички попадения на въведения текст са
  // заменени".
  void GlobalClick();
  // The options the dialog's fields give (the scope read from the window's selection).
  ox::TFindOptions Options() const;

  QLineEdit *FindEdit, *ReplaceEdit = nullptr;
  QCheckBox *MatchCase, *WholeWords, *InHeaders;
  QRadioButton *DirectionDown, *DirectionUp, *ScopeAll, *ScopeSelection;
  QPushButton *AcceptButton, *GlobalButton = nullptr, *CancelButton;

private:
  bool replace_;
  Target target_;
  // The search starts over from the scope's start (after "no more matches").
  bool restart_ = false;
  // The cell replaced last: the next replace starts after it.
  int replacedCol_ = -1, replacedRow_ = -1;
};
