#pragma once
// TColProperty: the column-properties dialog "Настройки на колоната" - one column's name, its
// kind (data "n", defect "d", attribute "p", model "m") and, for an attribute, its level names.
//
// Controls (objectName): Label2 (the column number), Edit1 (the name), RadioButton1 "Данни",
// RadioButton2 "Дефект", RadioButton3 "Признак", RadioButton4 "Модел", ListBox1 with Label1
// "Признаци:" (the attribute's levels, shown only for "Признак"), Button3 "Приеми" and Button4
// "Откажи". The dialog works on a copy of the descriptors and writes the column's name into the
// table's name row; OpenColumnProperties copies the descriptors back.

#include "datatable.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class TColProperty : public QDialog {
  Q_OBJECT
public:
  // column: the grid column (1-based data column); descriptors: the working copy, indexed by
  // column; the table must outlive the dialog.
  TColProperty(int column, std::vector<std::string> &descriptors, ox::TDataTable &table, QWidget *parent = nullptr);

  // Shows name, kind and levels of the column; arms Modif.
  void FormActivate();
  // Any kind button: the level list is shown for "Признак" only and refilled from the cells.
  void RadioButton3Click();
  // Marks the dialog modified ("*" in the caption) once it is activated.
  void Modif();
  // "Приеми": the checks of the kind, then UpdateData and close. False when refused (the
  // message says why; the dialog stays open).
  bool Button3Click();
  // Writes name, kind, coding "d" and levels into the working copy and the name row. A column
  // without a name (HasOwnName false) gets the default name "Име<n>" and an empty descriptor;
  // the table resets every column with a default name ("Име" and a number) to data, so "Приеми"
  // refuses a kind other than "Данни" for such a name, with a message.
  void UpdateData();
  // The name field holds a name (not empty, not a single blank).
  bool HasOwnName() const;
  // The name field's key check: ';' is refused with its message; true when the key is taken.
  bool NameKeyAccepted(QChar key);

  bool Accepted() const { return accepted_; }
  bool Modified() const { return modified_; }

  QLabel *Label2, *Label1;
  QLineEdit *Edit1;
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
  QListWidget *ListBox1;
  QPushButton *Button3, *Button4;

protected:
  // The checks of "Приеми" and UpdateData; false (with the message) when refused.
  bool Apply();
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  int column_;
  std::vector<std::string> &descriptors_;
  ox::TDataTable &table_;
  bool accepted_ = false, activated_ = false, modified_ = false, closingAccepted_ = false;
};

// Opens the dialog modally for column of the table: the working copy is taken from the table's
// descriptors 1..ColCount-1 and written back afterwards (also when the dialog was cancelled).
void OpenColumnProperties(int column, ox::TDataTable &table, QWidget *parent = nullptr);

// Replaces the modal run of the dialog (tests): receives the dialog after its activation and
// answers it (fills the controls, calls Button3Click). Empty: the dialog is shown modally.
std::function<void(TColProperty &)> &ColPropertyRunHook();
