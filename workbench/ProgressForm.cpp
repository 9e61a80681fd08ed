/*
 * Lays out the small window of a running download and passes its button's press on to the updater
 * that the main window holds. The constructor only creates and places the widgets, leaving the
 * texts and the bar's value to whoever drives the window.
 */
#include "ProgressForm.h"

#include "Main.h"
#include "WebUpdate.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TProgress::TProgress(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Progress"));
  // CustomizeWindowHint drops the default title bar buttons, so the title shows without a close
  // button.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setCursor(Qt::WaitCursor);
  resize(500, 98);
  auto *g = new QGridLayout(this);
  Label1 = new QLabel(QStringLiteral("Файл: "), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  AdvGlowButton1 = new QPushButton(QStringLiteral("Откажи"), this);
  AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
  AdvGlowButton1->setCursor(Qt::ArrowCursor);
  g->addWidget(Label1, 0, 0);
  g->addWidget(Label2, 0, 1, Qt::AlignRight);
  g->addWidget(ProgressBar1, 1, 0, 1, 2);
  g->addWidget(AdvGlowButton1, 2, 1, Qt::AlignRight);
  connect(AdvGlowButton1, &QPushButton::clicked, this, &TProgress::AdvGlowButton1Click);
}

void TProgress::AdvGlowButton1Click() {
  // With no download running the press does nothing.
  if (MainForm && MainForm->WebUpdate2 && MainForm->WebUpdate2->Busy()) MainForm->WebUpdate2->Cancel();
}
