#include "balloonche.h"

#include "msgbox.h"
#include "reportfile.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPushButton>
#include <QTextEdit>

QPointer<TBalloon> Balloon;

TBalloon::TBalloon(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Balloon"));
  setWindowTitle(QStringLiteral("Информация"));
  setWindowFlags(Qt::Tool);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC4, 0xDA, 0xFA)); // 16440004
  setPalette(pal);
  resize(452, 181);

  RE1 = new QTextEdit(this);
  RE1->setObjectName(QStringLiteral("RE1"));
  RE1->setReadOnly(true);
  RE1->setLineWrapMode(QTextEdit::NoWrap);
  RE1->setAcceptRichText(false);
  RE1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RE1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RE1->setGeometry(0, 0, 452, 153);

  CloseButton = new QPushButton(QStringLiteral("Затвори"), this);
  CloseButton->setObjectName(QStringLiteral("Office97Button1"));
  CopyButton = new QPushButton(QStringLiteral("Копирай"), this);
  CopyButton->setObjectName(QStringLiteral("Office97Button2"));
  SaveButton = new QPushButton(QStringLiteral("Запиши във файл"), this);
  SaveButton->setObjectName(QStringLiteral("Office97Button3"));
  int x = 4;
  for (QPushButton *b : {CloseButton, CopyButton, SaveButton}) {
    b->setFlat(true);
    b->setAutoDefault(false);
    b->setGeometry(x, 155, b == SaveButton ? 120 : 80, 24);
    x += b->width() + 6;
  }
  connect(CloseButton, &QPushButton::clicked, this, &TBalloon::Office97Button1Click);
  connect(CopyButton, &QPushButton::clicked, this, &TBalloon::Office97Button2Click);
  connect(SaveButton, &QPushButton::clicked, this, &TBalloon::Office97Button3Click);

  ChooseSaveFileName = [this] { return QFileDialog::getSaveFileName(this, QString(), QString()); };
}

void TBalloon::Office97Button1Click() { close(); }

void TBalloon::Office97Button2Click() {
  RE1->selectAll();
  QApplication::clipboard()->setText(RE1->toPlainText());
  QTextCursor cursor = RE1->textCursor();
  cursor.clearSelection();
  RE1->setTextCursor(cursor);
}

void TBalloon::Office97Button3Click() {
  const QString fileName = ChooseSaveFileName ? ChooseSaveFileName() : QString();
  if (!fileName.isEmpty()) Savetotextfile(fileName);
}

bool TBalloon::Savetotextfile(const QString &fileName) {
  const QString text = RE1->toPlainText();
  const bool ok = SaveReportLines(fileName, text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
  if (!ok) ShowMessage(WriteErrorMessage());
  return ok;
}
