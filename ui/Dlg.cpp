#include "Dlg.h"

#include "msgbox.h"

#include <QHBoxLayout>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

QPointer<TDialog> Dialog;

namespace {

TDlgOptionsHandler &Handler() {
  static TDlgOptionsHandler handler;
  return handler;
}

constexpr int kButtonTop = 48;
constexpr int kButtonHeight = 25;
constexpr int kEditWidth = 41;

} // namespace

void ClearDlgOptions(TDlgOptions &options) {
  const QString result = options.Result;
  options = TDlgOptions{};
  options.Result = result;
}

TDlgOptionsHandler SetDlgOptionsHandler(TDlgOptionsHandler handler) {
  TDlgOptionsHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

void ExecuteDlgOptions(TDlgOptions &options) {
  if (Handler()) {
    Handler()(options);
    return;
  }
  TDialog dialog;
  dialog.Line1 = options.Line1;
  dialog.Line2 = options.Line2;
  dialog.Line3 = options.Line3;
  // A question without a caption keeps the dialog's own "Въпрос": an empty title would show the
  // program's file name instead.
  if (!options.Caption.isEmpty()) dialog.setWindowTitle(options.Caption);
  dialog.Button1->setText(options.Button1);
  dialog.Button2->setText(options.Button2);
  dialog.Button3->setText(options.Button3);
  dialog.CheckBox1->setText(options.CheckBoxCaption);
  dialog.EditText = options.EditText;
  dialog.CheckBox1->setChecked(options.Ticked);
  dialog.Execute();
  options.Result = dialog.Answer;
  options.EditText = dialog.Edit1->text();
  options.Ticked = dialog.CheckBox1->isChecked();
}

TDialog::TDialog(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QStringLiteral("Въпрос"));
  // A tool window without border icons that stays on top.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xC4, 0xDA, 0xFA)); // 16440004
  setPalette(pal);

  auto label = [this](const char *name) {
    auto *l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  Label1 = label("Label1");
  Label2 = label("Label2");
  Label3 = label("Label3");
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->installEventFilter(this);
  auto button = [this](const char *name) {
    auto *b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    // Raised: a flat button here draws only its caption, and the answers read as plain text.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
    return b;
  };
  Button1 = button("Button1");
  Button2 = button("Button2");
  Button3 = button("Button3");
  CheckBox1 = new QCheckBox(QStringLiteral("Не показвай повече този диалог"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->hide();
  DesignLayout();
}

void TDialog::DesignLayout() {
  setFixedSize(539, 93);
  Label1->move(8, 8);
  Label2->move(8, 24);
  Label1->setText(Line1);
  Label2->setText(Line2);
  Label3->setText(Line3);
  Edit1->setText(EditText);
  for (auto [b, x] : {std::pair{Button1, 8}, {Button2, 96}, {Button3, 184}}) b->setGeometry(x, kButtonTop, 81, kButtonHeight);
  Edit1->setGeometry(488, kButtonTop, kEditWidth, 21);
  Label3->move(400, 52);
  for (QLabel *l : {Label1, Label2, Label3}) l->adjustSize();
  CheckBox1->move(8, 76);
}

void TDialog::Constr() {
  const QFontMetrics fm(font());
  Label1->setText(Line1);
  Label2->setText(Line2);
  Label3->setText(Line3);
  Edit1->setText(EditText);
  for (QLabel *l : {Label1, Label2, Label3}) l->adjustSize();
  const int a = std::max({fm.horizontalAdvance(Line1), fm.horizontalAdvance(Line2), fm.horizontalAdvance(Line3)});

  const bool withEdit = !Line3.isEmpty();
  Edit1->setVisible(withEdit);
  Label3->setVisible(withEdit);
  for (QPushButton *b : {Button1, Button2, Button3}) b->setVisible(!b->text().isEmpty());
  // The widest caption, measured as the button itself draws it (its font and the style's margins).
  int b = 0;
  for (QPushButton *btn : {Button1, Button2, Button3})
    if (!btn->text().isEmpty())
      b = std::max({b, fm.horizontalAdvance(btn->text()), btn->sizeHint().width() - 20});

  int w = std::max(a + 30, 300);
  const int bw = b + 20;
  if (!Button3->text().isEmpty())
    w = std::max(w, 3 * b + 90);
  else if (!Button2->text().isEmpty())
    w = std::max(w, 2 * b + 60);
  CheckBox1->setVisible(!CheckBox1->text().isEmpty());
  CheckBox1->adjustSize();

  const int h = CheckBox1->isVisibleTo(this) ? 93 + CheckBox1->height() : 93;
  setFixedSize(w, h);
  // Centred horizontally over the main window (the screen when there is none).
  QWidget *main = QApplication::activeWindow() && QApplication::activeWindow() != this ? QApplication::activeWindow() : nullptr;
  for (QWidget *top : QApplication::topLevelWidgets())
    if (!main && top->objectName() == QLatin1String("MainForm") && top->isVisible()) main = top;
  QRect area = main ? main->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768));
  move(area.left() + (area.width() - w) / 2, area.top() + std::max(0, (area.height() - h) / 2));

  Label1->move((w - Label1->width()) / 2, 8);
  Label2->move((w - Label2->width()) / 2, 24);

  for (QPushButton *btn : {Button1, Button2, Button3}) btn->resize(bw, kButtonHeight);
  int left;
  // Visibility as set above (isVisible() is false for every child until the dialog is shown).
  if (Button3->isVisibleTo(this))
    left = (w - 3 * bw - 20) / 2;
  else if (Button2->isVisibleTo(this))
    left = (w - 2 * bw - 20) / 2;
  else
    left = (w - bw) / 2;
  if (withEdit) left = 10;
  Button1->move(left, kButtonTop);
  Button2->move(Button1->x() + bw + 10, kButtonTop);
  Button3->move(Button2->x() + bw + 10, kButtonTop);

  Edit1->setGeometry(w - kEditWidth - 10, kButtonTop, kEditWidth, 21);
  Label3->move(Edit1->x() - fm.horizontalAdvance(Line3) - 10, 52);
  CheckBox1->move(10, 80);
}

void TDialog::Execute() {
  Constr();
  exec();
}

void TDialog::ButtonClick(QPushButton *sender) {
  Answer = sender->text();
  accept();
}

bool TDialog::eventFilter(QObject *watched, QEvent *event) {
  // Edit1 takes only the digits and the backspace key (Edit1KeyPress).
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Backspace) return false;
    const QString text = key->text();
    const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
    if (!digit && !text.isEmpty()) return true;
    if (text.isEmpty()) return false; // cursor keys and the like move the caret
  }
  return QDialog::eventFilter(watched, event);
}

QString AskQuestion(const QString &caption, const QString &line1, const QString &line2, const QString &button1,
                    const QString &button2, const QString &button3) {
  TDlgOptions o;
  ClearDlgOptions(o);
  o.Caption = caption;
  o.Line1 = line1;
  o.Line2 = line2;
  o.Button1 = button1;
  o.Button2 = button2;
  o.Button3 = button3;
  ExecuteDlgOptions(o);
  return o.Result;
}

QHBoxLayout *AcceptCancelRow(QWidget *dialog, QPushButton *&accept, QPushButton *&cancel) {
  auto *row = new QHBoxLayout;
  accept = new QPushButton(QStringLiteral("Приеми"), dialog);
  accept->setObjectName(QStringLiteral("Button3"));
  cancel = new QPushButton(QStringLiteral("Откажи"), dialog);
  cancel->setObjectName(QStringLiteral("Button4"));
  row->addStretch();
  row->addWidget(accept);
  row->addWidget(cancel);
  return row;
}

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &filter, const QString &ext, const QString &name) {
  QFileDialog dialog(parent, title, name, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(ext);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool MayReplaceFile(const QString &path) {
  if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return true;
  return MessageDlg(QStringLiteral("Файлът %1 вече съществува.\nЖелаете ли да го замените?").arg(path),
                    TMsgDlgType::Confirmation, mbYes | mbNo) == mrYes;
}

bool AskPrinter(QWidget *parent, QPrinter &printer) {
  QPrintDialog dlg(&printer, parent);
  return dlg.exec() == QDialog::Accepted;
}

QString AskStartColumn(int found, int last) {
  TDlgOptions o;
  ClearDlgOptions(o);
  o.Line1 = QStringLiteral("Има подходящо място в таблицата за този план, от колона %1 до колона %2.").arg(found).arg(last);
  o.Line2 = QStringLiteral("Желаете ли да запишете тези данни там или ще зададете начална колона?");
  o.Button1 = QStringLiteral("Да - използвай намерената колона");
  o.Button2 = QStringLiteral("Не - ще задам начална колона");
  ExecuteDlgOptions(o);
  if (o.Result.contains(QStringLiteral("използвай"))) return QString::number(found);
  ClearDlgOptions(o);
  o.Line1 = QStringLiteral("Моля въведете начална колона за този план. ");
  o.Line3 = QStringLiteral("Начална колона :");
  o.EditText = QString::number(found);
  o.Button1 = QStringLiteral("OK");
  ExecuteDlgOptions(o);
  return o.Result.isEmpty() ? QString() : o.EditText;
}
