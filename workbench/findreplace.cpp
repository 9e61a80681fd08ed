/*
 * Builds the find or replace dialog and turns each press of its action buttons into a search or
 * replacement on a table that it reaches through the callbacks in target_. AcceptClick takes the
 * current cell and Options(), searches, moves the window to the match and, in replace mode, asks
 * before it changes the cell. GlobalClick replaces the whole scope at once without a question.
 * Between presses the dialog remembers just restart_ and the last replaced cell. The position
 * itself stays in the window, so moving the current cell between presses changes where the search
 * goes on.
 */
#include "findreplace.h"

#include "Dlg.h"
#include "msgbox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// A group of two radio buttons, the first checked.
QGroupBox *Choice(QWidget *parent, const QString &title, QRadioButton *&first, const QString &firstText,
                  const char *firstName, QRadioButton *&second, const QString &secondText, const char *secondName) {
  // Qt makes radio buttons exclusive among those with the same parent, so a box for each pair lets
  // direction and scope be chosen independently.
  auto *box = new QGroupBox(title, parent);
  auto *layout = new QVBoxLayout(box);
  first = new QRadioButton(firstText, box);
  first->setObjectName(QString::fromLatin1(firstName));
  first->setChecked(true);
  second = new QRadioButton(secondText, box);
  second->setObjectName(QString::fromLatin1(secondName));
  layout->addWidget(first);
  layout->addWidget(second);
  return box;
}

} // namespace

TFindReplaceDialog::TFindReplaceDialog(bool replace, Target target, QWidget *parent)
    : QDialog(parent), replace_(replace), target_(std::move(target)) {
  setObjectName(replace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(replace ? QStringLiteral("Замяна") : QStringLiteral("Търсене на текст"));
  auto *layout = new QVBoxLayout(this);
  auto *fields = new QFormLayout;
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  fields->addRow(QStringLiteral("Търси: "), FindEdit);
  // In a find dialog ReplaceEdit and GlobalButton keep their null from the header, so code that
  // uses them must run in replace mode only.
  if (replace) {
    ReplaceEdit = new QLineEdit(this);
    ReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    fields->addRow(QStringLiteral("Замени: "), ReplaceEdit);
  }
  layout->addLayout(fields);
  auto *groups = new QHBoxLayout;
  groups->addWidget(Choice(this, QStringLiteral("Посока"), DirectionDown, QStringLiteral("Надолу"), "DirectionDown",
                           DirectionUp, QStringLiteral("Нагоре"), "DirectionUp"));
  groups->addWidget(Choice(this, QStringLiteral("Обхват"), ScopeAll, QStringLiteral("Цялата таблица"), "ScopeAll",
                           ScopeSelection, QStringLiteral("Маркираните клетки"), "ScopeSelection"));
  layout->addLayout(groups);
  MatchCase = new QCheckBox(QStringLiteral("&ГлАвНи/МаЛкИ"), this);
  MatchCase->setObjectName(QStringLiteral("MatchCase"));
  WholeWords = new QCheckBox(QStringLiteral("&Само цели думи"), this);
  WholeWords->setObjectName(QStringLiteral("WholeWords"));
  InHeaders = new QCheckBox(QStringLiteral("&В сините клетки"), this);
  InHeaders->setObjectName(QStringLiteral("InHeaders"));
  layout->addWidget(MatchCase);
  layout->addWidget(WholeWords);
  layout->addWidget(InHeaders);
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
  // A change of what is searched, or where, starts the search from the current cell again.
  for (QRadioButton *b : {DirectionDown, DirectionUp, ScopeAll, ScopeSelection})
    connect(b, &QRadioButton::toggled, this, [this] { restart_ = false; });
}

ox::TFindOptions TFindReplaceDialog::Options() const {
  ox::TFindOptions o;
  o.MatchCase = MatchCase->isChecked();
  o.WholeWords = WholeWords->isChecked();
  o.Up = DirectionUp->isChecked();
  o.InHeaders = InHeaders->isChecked();
  // Otherwise Scope keeps the default of TFindOptions. The block is read afresh at each call, so a
  // selection changed between two presses counts at the next one.
  if (ScopeSelection->isChecked() && target_.Selection) o.Scope = target_.Selection();
  return o;
}

void TFindReplaceDialog::AcceptClick() {
  const std::string what = FindEdit->text().toStdString();
  // An empty text returns before any state is touched, so a pending restart survives it.
  if (what.empty()) return;
  const ox::TFindOptions options = Options();
  int col = 0, row = 0;
  target_.CurrentCell(col, row);
  // Replace looks at the current cell first (the match the last search showed), unless it has
  // just been replaced.
  bool fromCurrent = replace_ && !(col == replacedCol_ && row == replacedRow_);
  // The mark holds for one press. If column 2, row 5 was just replaced and is still current, this
  // search starts after it, so a replacement that contains the searched text is not matched again
  // at once. If the user has moved to another cell, fromCurrent is true and that cell is looked at
  // first.
  replacedCol_ = replacedRow_ = -1;
  if (restart_) {
    // After the end of the scope: from its start, as if the current cell lay before it.
    col = row = -1;
    fromCurrent = false;
    restart_ = false;
  }
  ox::TDataTable &table = target_.Table();
  bool wrapped = false;
  if (!ox::FindInTable(table, what, options, col, row, wrapped, fromCurrent)) {
    ShowMessage(QStringLiteral("Текстът не е намерен"));
    return;
  }
  // GoToCell is skipped here, so the current cell stays where it was, and the next press starts
  // from -1, -1 instead of from it.
  if (wrapped) {
    restart_ = true;
    ShowMessage(QStringLiteral("Няма повече попадения от въведения текст"));
    return;
  }
  // With the selection scope the block must survive the move, because the next press reads it
  // again through Options().
  target_.GoToCell(col, row, ScopeSelection->isChecked());
  if (!replace_) return;
  if (AskQuestion(QStringLiteral("Замяна"), QStringLiteral("Желаете ли да се извърши замяна ?"), QString(),
                  QStringLiteral("Да"), QStringLiteral("Не")) != QStringLiteral("Да"))
    return;
  // The mark and the window refresh depend on success; a cell that was not replaced remains open
  // to the next search.
  if (ox::ReplaceCell(table, target_.Undo(), col, row, what, ReplaceEdit->text().toStdString(), options)) {
    replacedCol_ = col;
    replacedRow_ = row;
    target_.Changed();
  }
}

// Needs a dialog built with replace, since ReplaceEdit is read without a check. It leaves restart_
// and the last replaced cell alone, and a count of 0 skips Changed().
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
