#include "About.h"

#include "Main.h"
#include "outil.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

QPointer<TAboutBox> AboutBox;

#ifndef OX_PRODUCT_URL
#define OX_PRODUCT_URL ""
#endif

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(549, 400);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192)); // silver
  setPalette(pal);

  AdvPicture1 = new QLabel(this);
  AdvPicture1->setObjectName(QStringLiteral("AdvPicture1"));
  AdvPicture1->setGeometry(0, 0, 549, 400);
  AdvPicture1->setScaledContents(true);
  Label5 = new QLabel(this);
  Label5->setObjectName(QStringLiteral("Label5"));
  QFont big = Label5->font();
  big.setPointSize(20);
  big.setBold(true);
  Label5->setFont(big);
  Label5->setGeometry(20, 120, 509, 60);
  Label5->setAlignment(Qt::AlignCenter);
  auto label = [this](const char *name, int x, int y) {
    auto *l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, 200, 18);
    return l;
  };
  Label3 = label("Label3", 16, 320);
  Label10 = label("Label10", 80, 320);
  Label9 = label("Label9", 16, 340);
  Label4 = label("Label4", 80, 340);
  Label7 = label("Label7", 16, 365);
  Label7->setCursor(Qt::PointingHandCursor);
  Label7->setGeometry(16, 365, 300, 18);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(549 - 91, 400 - 37, 75, 25);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::close);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  connect(Timer1, &QTimer::timeout, this, &TAboutBox::Timer1Timer);
  Timer1->start(4000);
}

int TAboutBox::FromMenu() {
  Timer1->stop();
  return exec();
}

void TAboutBox::FormActivate() {
  Label5->hide();
  const QString logo = MainForm ? MainForm->InstallDir + QStringLiteral("logo.jpg") : QString();
  QPixmap picture;
  if (!logo.isEmpty() && QFileInfo::exists(logo) && picture.load(logo))
    AdvPicture1->setPixmap(picture);
  else
    Label5->show();
  if (MainForm) {
    Label5->setText(MainForm->ProductName + QLatin1Char(' ') + MainForm->FileVersionText + QStringLiteral(" - ") + MainForm->BuildYear);
    Label4->setText(MainForm->BuildStamp);
    Label10->setText(MainForm->FileVersionText);
  }
  Label9->setText(QStringLiteral("Build"));
  Label3->setText(QStringLiteral("Версия"));
  Label7->setText(QStringLiteral(OX_PRODUCT_URL));
}

void TAboutBox::Timer1Timer() {
  Timer1->stop();
  close();
}

void TAboutBox::Label7Click() {
  if (!Label7->text().isEmpty()) OpenUrl(Label7->text().toStdString());
}

void TAboutBox::showEvent(QShowEvent *event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TAboutBox::closeEvent(QCloseEvent *event) {
  Timer1->stop();
  QDialog::closeEvent(event);
}
