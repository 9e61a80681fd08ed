#pragma once
// TFilterUnit: the filter dialog "Филтър". It composes one condition on one column, with up to
// three comparisons joined by "И" or "ИЛИ", as a line of text in AdvEdit1:
// "(AND) " or "(OR) ", "Col", the column number, " : ", the comparisons (an operator directly
// followed by the value) joined by " & " (И) or " ^ " (ИЛИ). The data window reads AdvEdit1 when
// the dialog has closed: a non-empty text becomes a condition of its filter (GridFilter.h reads
// it; a hand-edited text that does not read is refused there with a message).
//
// Controls (objectName): ColumnsCombo, CondCombo1 with ValueEdit1, AndORCombo2, CondCombo2 and
// ValueEdit2, AndOrCombo3, CondCombo3 and ValueEdit3, AdvEdit1, AndORCombo (the relation to the
// conditions already in the filter; the data window shows it only when there are some),
// HelpButton "?", Office97Button1 "Приеми", Office97Button2 "Откажи".

#include "GridData.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFilterUnit : public QDialog {
  Q_OBJECT
public:
  explicit TFilterUnit(QWidget *parent = nullptr);

  // Fills the column list from DataGrid and selects StartColumn - 1.
  void FormActivate();
  // Rebuilds the condition text from the three comparison lines (every change of them).
  void CondCombo1Change();
  // "Приеми" closes; "Откажи" empties the text and closes.
  void Office97Button1Click();
  void Office97Button2Click();
  // The syntax help in the information pop-up.
  void HelpButtonClick();
  // The lines of the help text.
  static QStringList HelpLines();

  oxgrid::GridData *DataGrid = nullptr; // not owned
  int StartColumn = 1;

  QComboBox *ColumnsCombo, *CondCombo1, *CondCombo2, *CondCombo3, *AndORCombo2, *AndOrCombo3, *AndORCombo;
  QLineEdit *ValueEdit1, *ValueEdit2, *ValueEdit3, *AdvEdit1;
  QLabel *AndORLabel;
  QPushButton *HelpButton, *Office97Button1, *Office97Button2;

private:
  bool rebuilding_ = false;
};
