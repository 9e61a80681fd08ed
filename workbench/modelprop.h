#pragma once
// TModProperty: the model editor "Въвеждане на модел". It shows one row per setting a model's
// kind needs (ModelParams: description, key, value), offers lists and numeric editors for the
// values, previews the resulting model text (FinalModel) and on "Приеми" writes that text into
// the model column. The work is in TModelEditorModel (modeleditor.h).
//
// Controls (objectName): header (the captions "Описание", "Променлива", "Стойност", "Преглед"),
// ModelParams, FinalModel, Button3 "Приеми", Button4 "Откажи".

#include "modeleditor.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QPushButton;
class QTableWidget;

class TModProperty : public QDialog {
  Q_OBJECT
public:
  TModProperty(int column, const ox::TDataTable &table, std::string path, QWidget *parent = nullptr);

  ox::TModelEditorModel &Editor() { return editor_; }
  // Commits an edited value of row (column 2) and redraws the rows and the preview; parse
  // messages are shown and do not block the editing.
  void CommitValue(int row, const QString &value);
  // Refills ModelParams and FinalModel from the editor.
  void UpdatePLB1();
  bool Accepted() const { return accepted_; }
  void Button3Click();
  void Button4Click();

  QTableWidget *header, *ModelParams, *FinalModel;
  QPushButton *Button3, *Button4;

private:
  // Commits the edited values not yet taken over, in the order they were typed.
  void CommitPending();
  ox::TModelEditorModel editor_;
  std::vector<std::pair<int, QString>> pending_;  // (row, value) edited, waiting to be committed
  bool accepted_ = false;
  bool filling_ = false;
};

// The model editor for column of the table: while it is open no kriging model is tuned or
// fitted and no data ranges are read. On "Приеми" the preview goes into the column (its name
// row too; the cells below it are emptied), the column's descriptor becomes the model's name
// and ";m". Returns true when the column was written.
bool OpenModelEditor(int column, ox::TDataTable &table, QWidget *parent = nullptr);

// Replaces the modal run of the editor (tests): receives it after its rows were filled.
std::function<void(TModProperty &)> &ModPropertyRunHook();
