/*
 * Lets the user pick a formula function from a list and writes it into a cell as the start of a
 * formula. SelectTableFunction builds the dialog, has UpdateLB1 fill the list, which the
 * constructor leaves empty, runs it and then reads the accepted flag and the current row. The row
 * number is also the index into the descriptions, so the list must keep their order.
 */
#include "Dlg.h"
#include "funcselect.h"

#include "Main.h"
#include "dataformunit.h"

#include <QHBoxLayout>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

std::function<void(TFuncSelect &)> &FuncSelectRunHook() {
  // The reference lets a caller assign the hook; while it is empty, SelectTableFunction runs
  // exec() instead.
  static std::function<void(TFuncSelect &)> hook;
  return hook;
}

TFuncSelect::TFuncSelect(QStringList names, QStringList descriptions, QWidget *parent)
    : QDialog(parent), names_(std::move(names)), descriptions_(std::move(descriptions)) {
  setObjectName(QStringLiteral("FuncSelect"));
  setWindowTitle(QStringLiteral("Избор на таблична функция "));
  resize(623, 390);
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox(QStringLiteral(" Функции  "), this);
  auto *inner = new QHBoxLayout(group);
  LB1 = new QListWidget(group);
  LB1->setObjectName(QStringLiteral("LB1"));
  Desc = new QTextEdit(group);
  Desc->setObjectName(QStringLiteral("Desc"));
  Desc->setReadOnly(true);
  inner->addWidget(LB1, 1);
  inner->addWidget(Desc, 2);
  layout->addWidget(group, 1);
  // Must come before the connects below, which use Button3 and Button4.
  QHBoxLayout *buttons = AcceptCancelRow(this, Button3, Button4);
  layout->addLayout(buttons);
  connect(LB1, &QListWidget::currentRowChanged, this, &TFuncSelect::LB1Click);
  connect(LB1, &QListWidget::itemDoubleClicked, this, &TFuncSelect::Button3Click);
  connect(Button3, &QPushButton::clicked, this, &TFuncSelect::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &TFuncSelect::Button4Click);
}

void TFuncSelect::showEvent(QShowEvent *event) {
  // Closing by Escape or the window frame leaves the flag alone, so an earlier acceptance has to
  // be dropped at each show.
  accepted_ = false;
  QDialog::showEvent(event);
}

void TFuncSelect::UpdateLB1() {
  Desc->clear();
  LB1->clear();
  // Each row needs both a name and a description: 5 names with 3 descriptions give 3 rows.
  const int n = std::min(names_.size(), descriptions_.size());
  for (int i = 0; i < n; ++i) LB1->addItem(names_[i]);
  LB1->setCurrentRow(-1);
}

void TFuncSelect::LB1Click() {
  Desc->clear();
  const int k = LB1->currentRow();
  // Clearing the list or its selection also leads here, with row -1; the description then just
  // stays empty.
  if (k < 0 || k >= descriptions_.size()) return;
  const QString d = descriptions_[k];
  Desc->append(d);
  Desc->append(QStringLiteral(" "));
  if (d.contains(QStringLiteral("param")) || d.contains(QStringLiteral("парам")))
    Desc->append(QStringLiteral(
        "Параметрите (param1, param2, parameter) може да бъдат и координати на клетка. Тогава функцията ще използва "
        "съдържанието на дадената клетка. Например SIN(A10) ще изчисли синус от съдържанието на клетка A10 (колона "
        "А, ред 10)"));
  if (d.contains(QStringLiteral("R1:R10")))
    Desc->append(QStringLiteral(
        "Показаните клетки R1 и R10 са само примерни. Използвайте подходящи клетки в таблицата"));
}

void TFuncSelect::Button3Click() {
  accepted_ = true;
  close();
}

void TFuncSelect::Button4Click() {
  accepted_ = false;
  close();
}

void SelectTableFunction(int col, int row) {
  if (!MainForm) return;
  auto *data = dynamic_cast<TDataform *>(MainForm->CurrentDataform());
  // The cast gives null for no window as well as for one of another kind.
  if (!data) return;
  TFuncSelect chooser(MainForm->FunctionNames, MainForm->FunctionDescriptions, MainForm);
  chooser.UpdateLB1();
  if (FuncSelectRunHook())
    FuncSelectRunHook()(chooser);
  else
    chooser.exec();
  if (!chooser.Accepted()) return;
  const int k = chooser.LB1->currentRow();
  // Accepting without a selected row gives k = -1 and writes nothing. An entry "SIN" would put
  // "=SIN" into the cell.
  if (k < 0 || k >= MainForm->FunctionDescriptions.size() || MainForm->FunctionDescriptions[k].isEmpty()) return;
  data->WriteCellText(col, row, QStringLiteral("=") + chooser.LB1->item(k)->text());
}
