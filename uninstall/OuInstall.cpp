#include "OuInstall.h"
#include "StdText.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>

namespace {

using vcl::Q;

// Titles and classes of windows are compared as read, at most 79 characters.
QString Clip(const std::string &text) { return Q(text).left(79); }

} // namespace

TOffice97Button::TOffice97Button(const QString &text, QWidget *parent) : QPushButton(text, parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("QPushButton { background: #d4d0c8; color: black; border: 1px solid #808080; font-weight: normal; }"
                               "QPushButton:hover { background: navy; color: white; border: 1px solid white; }"));
}

TForm1::TForm1(TMessageHook hook, QWidget *parent) : QWidget(parent), hook_(std::move(hook)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 128));
  setPalette(pal);
  setFixedSize(425, 202);
  setToolTipDuration(-1);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont f1(QStringLiteral("Arial"));
  f1.setPixelSize(19);
  Label1->setFont(f1);
  Label1->setStyleSheet(QStringLiteral("color: yellow;"));
  Label1->move(0, 4);

  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 32, 409, 161);
  QFont fg(QStringLiteral("Tahoma"));
  fg.setBold(true);
  GroupBox2->setFont(fg);
  GroupBox2->setStyleSheet(QStringLiteral("QGroupBox { color: white; border: 1px solid white; }"));

  Label6 = new QLabel(QStringLiteral("Сигурни ли сте, че желаете да деинсталирате Orvexia ?"), GroupBox2);
  Label6->setObjectName(QStringLiteral("Label6"));
  QFont f6(QStringLiteral("Tahoma"));
  Label6->setFont(f6);
  Label6->setStyleSheet(QStringLiteral("color: white;"));
  Label6->move(8, 40);

  Button2 = new TOffice97Button(QStringLiteral("НЕ ! (NE!)"), GroupBox2);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(32, 88, 137, 25);
  Button3 = new TOffice97Button(QStringLiteral("Да, деинсталирай!"), GroupBox2);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button3->setGeometry(240, 88, 137, 25);
  Button1 = new TOffice97Button(QStringLiteral("Затвори"), GroupBox2);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(144, 88, 121, 25);
  for (QPushButton *b : {Button1, Button2, Button3}) b->setFont(f6);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  Edit4 = new QLineEdit(this);
  Edit4->setObjectName(QStringLiteral("Edit4"));
  Edit4->hide();
  connect(Edit4, &QLineEdit::textChanged, this, &TForm1::Edit4Change);

  // The single-instance check, before the window is on screen; then this copy marks its own.
  FindRunningCopy();
  if (endRequested_) return;
  mark_ = std::make_unique<sys::TWindowMark>("TForm1", "OV" + id_.edition + "-uninstall", uninst::InstalledFolder(id_));

  setWindowTitle(Q(id_.product + id_.edition) + QStringLiteral(" - деинсталиране"));
  appTitle_ = windowTitle();
  if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
}

TForm1::~TForm1() = default;

void TForm1::FindRunningCopy() {
  const QString ownTitle = Q("OV" + id_.edition + "-uninstall");
  const QString workbenchTitle = Q(id_.DisplayName() + " v.");
  // The copies of this installation: another installation's workbench does not block it.
  for (const sys::TMarkedWindow &w : sys::EnumMarkedWindows(uninst::InstalledFolder(id_))) {
    const QString title = Clip(w.title), cls = Clip(w.className);
    const bool titled = title == ownTitle || title.contains(workbenchTitle);
    if (titled && (cls == QLatin1String("TForm1") || cls == QLatin1String("TApplication"))) {
      Edit4->setText(title);
      if (endRequested_) return;
    }
  }
}

void TForm1::Edit4Change(const QString &) {
  ShowMessage(Q(uninst::kRunningCopyMessage), QStringLiteral("Информация"));
  endRequested_ = true;
  close();
  QCoreApplication::exit(0);
}

void TForm1::ShowMessage(const QString &text, const QString &caption) {
  if (hook_) {
    hook_(text, caption);
    return;
  }
  ShowInformation(text, caption, isVisible() ? this : nullptr);
}

void ShowInformation(const QString &text, const QString &caption, QWidget *parent) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  // A row as wide as the title bar needs: the caption in the bold application font, with room for
  // the window's icon and its three buttons.
  QFont font = QApplication::font();
  font.setBold(true);
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
    grid->addItem(new QSpacerItem(QFontMetrics(font).horizontalAdvance(caption) + 160, 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
}

void TForm1::CenterLabel(QLabel *label, int width) {
  label->adjustSize();
  const int textWidth = QFontMetrics(label->font()).horizontalAdvance(label->text());
  label->move((width - textWidth) / 2, label->y());
}

void TForm1::FormActivate() {
  const QString heading = Q(id_.DisplayName()) + QStringLiteral(" - деинсталиране");
  Label1->setText(heading);
  appTitle_ = heading;
  CenterLabel(Label1, width());
  switch (uninst::CheckInstallation(id_)) {
  case uninst::TInstallState::Installed:
    Button1->hide();
    Button2->show();
    Button3->show();
    break;
  case uninst::TInstallState::NoRights:
    Label6->setText(Q(uninst::kNoRightsMessage));
    appTitle_ = windowTitle();
    Button1->show();
    Button2->hide();
    Button3->hide();
    break;
  case uninst::TInstallState::NotInstalled:
    Label6->setText(Q(uninst::NotInstalledMessage(id_)));
    appTitle_ = windowTitle();
    Button1->show();
    Button2->hide();
    Button3->hide();
    break;
  }
  CenterLabel(Label1, width());
  CenterLabel(Label6, GroupBox2->width());
}

void TForm1::Button2Click() { close(); }

void TForm1::Button3Click() {
  const uninst::TRemovalReport report = uninst::RemoveInstallation(id_, uninstallerFile_);
  for (const std::string &message : report.messages) ShowMessage(Q(message), appTitle_);
  if (report.finished) close();
}

void TForm1::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  FormActivate();
}

bool TForm1::event(QEvent *event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(event);
}
