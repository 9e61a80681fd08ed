#include "findreplace.h"

#include "Dlg.h"
#include "msgbox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindReplaceDialog::TFindReplaceDialog(bool replace, Target target, QWidget *parent)
    : QDialog(parent), replace_(replace), target_(std::move(target)) {
  setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(replace ? QStringLiteral("Замяна") : QStringLiteral("Търсене на текст"));
  auto *layout = new QVBoxLayout(this);
  auto *fields = new QFormLayout;
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  fields->addRow(QStringLiteral("Търси: "), FindEdit);
  if (replace) {
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    fields->addRow(QStringLiteral("Замени: "), ReplaceEdit);
  }
  layout->addLayout(fields);
  MatchCase = new QCheckBox(QStringLiteral("&ГлАвНи/МаЛкИ"), this);
  MatchCase->setObjectName(QStringLiteral("MatchCase"));
  WholeWords = new QCheckBox(QStringLiteral("&Само цели думи"), this);
  WholeWords->setObjectName(QStringLiteral("WholeWords"));
  layout->addWidget(MatchCase);
  layout->addWidget(WholeWords);
  auto *buttons = new QHBoxLayout;
  AcceptButton = new QPushButton(QStringLiteral("Приеми"), this);
  AcceptButton->setObjectName(QStringLiteral("AcceptButton"));
  AcceptButton->setDefault(true);
  buttons->addWidget(AcceptButton);
  if (replace) {
    GlobalButton = new QPushButton(QStringLiteral("Глобално"), this);
    GlobalButton->setObjectName(QStringLiteral("GlobalButton"));
    buttons->addWidget(GlobalButton);
    connect(GlobalButton, &QPushButton::clicked, this, &TFindReplaceDialog::GlobalClick);
  }
  CancelButton = new QPushButton(QStringLiteral("Откажи"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  connect(AcceptButton, &QPushButton::clicked, this, &TFindReplaceDialog::AcceptClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::close);
}

ox::TFindOptions TFindReplaceDialog::Options() const {
  ox::TFindOptions o;
  o.MatchCase = MatchCase->isChecked();
  o.WholeWords = WholeWords->isChecked();
  return o;
}

void TFindReplaceDialog::AcceptClick() {
  const std::string what = FindEdit->text().toStdString();
  if (what.empty()) return;
  int col = 0, row = 0;
  target_.CurrentCell(col, row);
  const int startCol = col, startRow = row;
  ox::TDataTable &table = target_.Table();
  // Replace looks at the current cell first (the match the last search showed).
  if (replace_) {
    if (col > 1) {
      --col;
    } else {
      col = table.Odata.ColCount() - 1;
      --row;
    }
  }
  bool wrapped = false;
  if (!ox::FindInTable(table, what, Options(), col, row, wrapped)) {
    ShowMessage(QStringLiteral("Текстът не е намерен"));
    return;
  }
  if (wrapped && !(replace_ && col == startCol && row == startRow)) {
    ShowMessage(QStringLiteral("Няма повече попадения от въведения текст"));
    return;
  }
  target_.GoToCell(col, row);
  if (!replace_) return;
  if (AskQuestion(QStringLiteral("Замяна"), QStringLiteral("Желаете ли да се извърши замяна ?"), QString(),
                  QStringLiteral("Да"), QStringLiteral("Не")) != QStringLiteral("Да"))
    return;
  if (ox::ReplaceCell(table, target_.Undo(), col, row, what, ReplaceEdit->text().toStdString(), Options()))
    target_.Changed();
}

void TFindReplaceDialog::GlobalClick() {
  const std::string what = FindEdit->text().toStdString();
  if (what.empty()) return;
  const int n = ox::ReplaceEverywhere(target_.Table(), target_.Undo(), what, ReplaceEdit->text().toStdString(), Options());
  if (n == 0) {
    ShowMessage(QStringLiteral("Текстът не е намерен"));
    return;
  }
  target_.Changed();
  ShowMessage(QStringLiteral("Всички попадения на въведения текст са заменени"));
}
