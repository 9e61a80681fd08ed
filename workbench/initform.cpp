#include "initform.h"

#include "Main.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

TInitialForm::TInitialForm(TMainForm *main, QWidget *parent) : QWidget(parent), main_(main) {
  setObjectName(QStringLiteral("InitialForm"));
  resize(954, 506);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  AdvPanel1 = new QWidget(this);
  AdvPanel1->setObjectName(QStringLiteral("AdvPanel1"));
  AdvPanel1->setStyleSheet(QStringLiteral("#AdvPanel1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                          "stop:0 #dbe6f6, stop:1 #a9c1e6); }"));
  AdvPanel1->setAttribute(Qt::WA_StyledBackground, true);
  auto *panelLayout = new QVBoxLayout(AdvPanel1);
  Label1 = new QLabel(QStringLiteral("ORVEX"), AdvPanel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont font = Label1->font();
  font.setPointSize(36);
  font.setBold(true);
  Label1->setFont(font);
  Label1->setAlignment(Qt::AlignCenter);
  panelLayout->addWidget(Label1);
  layout->addWidget(AdvPanel1);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->hide();
  auto item = [this](QMenu *menu, const QString &text, const char *name, auto handler) {
    QAction *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  QMenu *file = MainMenu1->addMenu(QStringLiteral("&Файл"));
  file->menuAction()->setObjectName(QStringLiteral("N1"));
  item(file, QStringLiteral("&Нов"), "FileNewItem", [this] { main_->FileNewClick(); })->setShortcut(QKeySequence(Qt::Key_F3));
  item(file, QStringLiteral("&Отвори"), "N3", [this] { main_->OpenFileToolbarClick(); })->setShortcut(QKeySequence(Qt::Key_F4));
  QMenu *reopen = file->addMenu(QStringLiteral("Отваряни файлове ... "));
  reopen->menuAction()->setObjectName(QStringLiteral("Reopen"));
  reopen->setEnabled(false);
  file->addSeparator();
  item(file, QStringLiteral("Настройки"), "N5", [this] { N5Click(); });
  file->addSeparator();
  item(file, QStringLiteral("&Изход"), "FileExitItem", [this] { main_->FileExitItemClick(); });
  QMenu *product = MainMenu1->addMenu(QStringLiteral("Orvexia"));
  item(product, QStringLiteral("За продукта"), "HelpAboutItem", [this] { main_->HelpAboutItemClick(); });
  item(product, QStringLiteral("Обновяване ... "), "NewVersion", [this] { main_->NewVersionclick(); });
}

void TInitialForm::N5Click() { main_->SettingsButtonClick(); }
