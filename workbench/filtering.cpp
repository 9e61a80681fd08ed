#include "filtering.h"

#include "balloonche.h"
#include "outilgrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {

const QStringList kOperators = {QStringLiteral("> (по-голямо)"),   QStringLiteral(">= (по-голямо или равно)"),
                                QStringLiteral("< (по-малко)"),    QStringLiteral("<= (по-малко или равно)"),
                                QStringLiteral("= (равно на)"),    QStringLiteral("! (различно от)")};
const QString kUnspecified = QStringLiteral("неуказан");

// The operator of an operator list's item: its first two characters, trimmed.
QString OperatorOf(const QComboBox *c) { return c->currentText().left(2).trimmed(); }

} // namespace

TFilterUnit::TFilterUnit(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FilterUnit"));
  setWindowTitle(QStringLiteral("Филтър"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto *g = new QGridLayout(this);
  auto combo = [this](const char *name, const QStringList &items) {
    auto *c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
  };
  auto edit = [this](const char *name) {
    auto *e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  const QStringList andOr = {QStringLiteral("И"), QStringLiteral("ИЛИ")};
  ColumnsCombo = combo("ColumnsCombo", {});
  CondCombo1 = combo("CondCombo1", kOperators);
  CondCombo2 = combo("CondCombo2", QStringList{kUnspecified} + kOperators);
  CondCombo3 = combo("CondCombo3", QStringList{kUnspecified} + kOperators);
  AndORCombo2 = combo("AndORCombo2", andOr);
  AndOrCombo3 = combo("AndOrCombo3", andOr);
  AndORCombo = combo("AndORCombo", andOr);
  for (QComboBox *c : {AndORCombo2, AndOrCombo3, AndORCombo}) c->setCurrentIndex(-1);
  ValueEdit1 = edit("ValueEdit1");
  ValueEdit2 = edit("ValueEdit2");
  ValueEdit3 = edit("ValueEdit3");
  AdvEdit1 = edit("AdvEdit1");
  HelpButton = new QPushButton(QStringLiteral("?"), this);
  HelpButton->setObjectName(QStringLiteral("HelpButton"));
  Office97Button1 = new QPushButton(QStringLiteral("Приеми"), this);
  Office97Button1->setObjectName(QStringLiteral("Office97Button1"));
  Office97Button2 = new QPushButton(QStringLiteral("Откажи"), this);
  Office97Button2->setObjectName(QStringLiteral("Office97Button2"));

  g->addWidget(new QLabel(QStringLiteral("Колона"), this), 0, 0);
  g->addWidget(ColumnsCombo, 0, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("Условие"), this), 1, 0);
  g->addWidget(CondCombo1, 1, 2);
  g->addWidget(ValueEdit1, 1, 3);
  g->addWidget(AndORCombo2, 2, 1);
  g->addWidget(CondCombo2, 2, 2);
  g->addWidget(ValueEdit2, 2, 3);
  g->addWidget(AndOrCombo3, 3, 1);
  g->addWidget(CondCombo3, 3, 2);
  g->addWidget(ValueEdit3, 3, 3);
  g->addWidget(new QLabel(QStringLiteral("Стойност"), this), 0, 4);
  g->addWidget(AdvEdit1, 4, 0, 1, 4);
  AndORLabel = new QLabel(QStringLiteral("Отношение към останалите филтърни условия"), this);
  AndORLabel->setObjectName(QStringLiteral("AndORLabel"));
  g->addWidget(AndORLabel, 5, 0, 1, 3);
  g->addWidget(AndORCombo, 5, 3);
  g->addWidget(HelpButton, 6, 0);
  g->addWidget(Office97Button1, 6, 2);
  g->addWidget(Office97Button2, 6, 3);

  for (QWidget *w : {static_cast<QWidget *>(AndORCombo2), static_cast<QWidget *>(CondCombo2),
                     static_cast<QWidget *>(ValueEdit2), static_cast<QWidget *>(AndOrCombo3),
                     static_cast<QWidget *>(CondCombo3), static_cast<QWidget *>(ValueEdit3)})
    w->setEnabled(false);

  // The column and the outer relation are part of the text too: a choice made after the
  // condition was typed rewrites it.
  for (QComboBox *c : {CondCombo1, CondCombo2, CondCombo3, AndORCombo2, AndOrCombo3, ColumnsCombo, AndORCombo})
    connect(c, &QComboBox::currentIndexChanged, this, &TFilterUnit::CondCombo1Change);
  for (QLineEdit *e : {ValueEdit1, ValueEdit2, ValueEdit3})
    connect(e, &QLineEdit::textChanged, this, &TFilterUnit::CondCombo1Change);
  connect(Office97Button1, &QPushButton::clicked, this, &TFilterUnit::Office97Button1Click);
  connect(Office97Button2, &QPushButton::clicked, this, &TFilterUnit::Office97Button2Click);
  connect(HelpButton, &QPushButton::clicked, this, &TFilterUnit::HelpButtonClick);
  resize(447, 236);
}

void TFilterUnit::FormActivate() {
  ColumnsCombo->clear();
  if (DataGrid) {
    int lastCol = -1, lastRow = -1;
    oxgrid::GetGridUsedRange(*DataGrid, lastCol, lastRow);
    const int nameRow = DataGrid->FixedRows() - 1;
    for (int c = DataGrid->FixedCols(); c <= lastCol; ++c)
      ColumnsCombo->addItem(QStringLiteral("%1:%2:%3")
                                .arg(c)
                                .arg(QString::fromStdString(DataGrid->Cell(c, 0)))
                                .arg(QString::fromStdString(DataGrid->Cell(c, nameRow))));
  }
  ColumnsCombo->setCurrentIndex(StartColumn - 1 < ColumnsCombo->count() ? StartColumn - 1 : -1);
  for (QComboBox *c : {AndORCombo2, AndOrCombo3, AndORCombo})
    if (c->currentIndex() < 0) {
      const QSignalBlocker block(c);
      c->setCurrentIndex(0);
    }
}

void TFilterUnit::CondCombo1Change() {
  if (rebuilding_) return;
  rebuilding_ = true;
  auto reset = [](QLineEdit *value, QComboBox *op, QComboBox *andOr) {
    value->clear();
    op->setCurrentIndex(0);
    andOr->setCurrentIndex(0);
  };
  const QString first = ValueEdit1->text().isEmpty() ? QString() : OperatorOf(CondCombo1) + ValueEdit1->text();
  for (QWidget *w : {static_cast<QWidget *>(AndORCombo2), static_cast<QWidget *>(CondCombo2),
                     static_cast<QWidget *>(ValueEdit2)})
    w->setEnabled(!first.isEmpty());
  if (first.isEmpty()) reset(ValueEdit2, CondCombo2, AndORCombo2);
  if (CondCombo2->currentText() == kUnspecified) {
    ValueEdit2->clear();
    AndORCombo2->setCurrentIndex(0);
  }
  auto joined = [](const QComboBox *andOr, const QComboBox *op, const QLineEdit *value) {
    return (andOr->currentText() == QStringLiteral("ИЛИ") ? QStringLiteral(" ^ ") : QStringLiteral(" & ")) +
           OperatorOf(op) + value->text();
  };
  QString second;
  if (!first.isEmpty() && CondCombo2->currentText() != kUnspecified && !ValueEdit2->text().isEmpty())
    second = joined(AndORCombo2, CondCombo2, ValueEdit2);
  else
    reset(ValueEdit3, CondCombo3, AndOrCombo3);
  for (QWidget *w : {static_cast<QWidget *>(AndOrCombo3), static_cast<QWidget *>(CondCombo3),
                     static_cast<QWidget *>(ValueEdit3)})
    w->setEnabled(!second.isEmpty());
  QString third;
  if (!second.isEmpty() && CondCombo3->currentText() != kUnspecified && !ValueEdit3->text().isEmpty())
    third = joined(AndOrCombo3, CondCombo3, ValueEdit3);
  const QString parts = first + second + third;
  if (parts.isEmpty()) {
    AdvEdit1->clear();
  } else {
    const QString column = ColumnsCombo->currentText().section(QLatin1Char(':'), 0, 0);
    const QString outer = AndORCombo->currentText() == QStringLiteral("ИЛИ") ? QStringLiteral("(OR) ") : QStringLiteral("(AND) ");
    AdvEdit1->setText(outer + QStringLiteral("Col") + column + QStringLiteral(" : ") + parts);
  }
  rebuilding_ = false;
}

void TFilterUnit::Office97Button1Click() { accept(); }

void TFilterUnit::Office97Button2Click() {
  AdvEdit1->clear();
  if (Balloon) Balloon->close();
  reject();
}

QStringList TFilterUnit::HelpLines() {
  return {QStringLiteral(">  по-голямо"),
          QStringLiteral(">= по-голямо или равно"),
          QStringLiteral("<  по-малко"),
          QStringLiteral("<= по-малко или равно"),
          QStringLiteral("=  равно"),
          QStringLiteral("!  различно"),
          QStringLiteral("&  И"),
          QStringLiteral("^  ИЛИ"),
          QStringLiteral("?  който и да е символ"),
          QStringLiteral("*  всички символи"),
          QStringLiteral("Примери: "),
          QStringLiteral("=а*  - всички клетки започващи с а "),
          QStringLiteral("=а?б*  - всички клетки започващи с а, без значение кой е втория символ, но третия е б "),
          QStringLiteral(">*а & !*б  - всички клетки завършващи със символ по-голям от а, но различен от б "),
          QStringLiteral(">*а ^ !*б  - всички клетки завършващи със символ по-голям от а, ИЛИ различен от б  "),
          QStringLiteral(">1 & <=5  - всички клетки завършващи със стойност по-голяма от 1 и по-малка или равна на 5"),
          QStringLiteral("Сравнения: когато и клетката, и стойността са числа, те се сравняват по големина; иначе се "
                         "сравняват като текст, без значение от малки и главни букви, като числата са преди текстовете."),
          QStringLiteral("Празна клетка не отговаря на >, >=, < и <=; условие = без стойност избира празните клетки."),
          QStringLiteral("Сравненията се изчисляват отляво надясно: >1 ^ =а & <9 означава (>1 ИЛИ =а) И <9.")};
}

void TFilterUnit::HelpButtonClick() {
  if (!Balloon) Balloon = new TBalloon;
  Balloon->RE1->setPlainText(HelpLines().join(QLatin1Char('\n')));
  Balloon->exec();
}
