#include "msgbox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

TMessageHandler &MessageHandler() {
  static TMessageHandler handler;
  return handler;
}

int RunBox(const TMessageRequest &request) {
  if (MessageHandler()) return MessageHandler()(request);
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return mrCancel;
  QMessageBox box;
  box.setWindowTitle(request.Caption);
  box.setText(request.Text);
  switch (request.Type) {
  case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
  case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
  case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
  case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
  case TMsgDlgType::Custom: break;
  }
  struct Choice {
    unsigned flag;
    const char *caption;
    int result;
    QMessageBox::ButtonRole role;
  };
  static const Choice choices[] = {
      {mbYes, "Да", mrYes, QMessageBox::YesRole},
      {mbNo, "Не", mrNo, QMessageBox::NoRole},
      {mbOK, "OK", mrOk, QMessageBox::AcceptRole},
      {mbCancel, "Отказ", mrCancel, QMessageBox::RejectRole},
  };
  std::vector<std::pair<QAbstractButton *, int>> buttons;
  for (const Choice &c : choices)
    if (request.Buttons & c.flag) buttons.emplace_back(box.addButton(QString::fromUtf8(c.caption), c.role), c.result);
  if (buttons.empty()) buttons.emplace_back(box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), mrOk);
  // A short text would make the box too narrow for its caption: a row as wide as the title bar
  // needs keeps the caption whole.
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
    grid->addItem(new QSpacerItem(TitleBarWidth(request.Caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.exec();
  for (const auto &[button, result] : buttons)
    if (box.clickedButton() == button) return result;
  return mrCancel;
}

} // namespace

int TitleBarWidth(const QString &caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(caption) + 160;
}

TMessageHandler SetMessageHandler(TMessageHandler handler) {
  TMessageHandler old = std::move(MessageHandler());
  MessageHandler() = std::move(handler);
  return old;
}

QString MessageCaption(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::Warning: return QStringLiteral("Предупреждение");
  case TMsgDlgType::Error: return QStringLiteral("Грешка");
  case TMsgDlgType::Information: return QStringLiteral("Информация");
  case TMsgDlgType::Confirmation: return QStringLiteral("Потвърждение");
  case TMsgDlgType::Custom: break;
  }
  return ApplicationTitle();
}

namespace {
QString &TitleStore() {
  static QString title;
  return title;
}
} // namespace

void SetApplicationTitle(const QString &title) { TitleStore() = title; }
QString ApplicationTitle() { return TitleStore(); }

void ShowMessage(const QString &text) {
  TMessageRequest request;
  request.Text = text;
  request.Caption = MessageCaption(TMsgDlgType::Custom);
  request.Type = TMsgDlgType::Custom;
  request.Buttons = mbOK;
  RunBox(request);
}

int MessageDlg(const QString &text, TMsgDlgType type, unsigned buttons) {
  TMessageRequest request;
  request.Text = text;
  request.Caption = MessageCaption(type);
  request.Type = type;
  request.Buttons = buttons;
  return RunBox(request);
}
