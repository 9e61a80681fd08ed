// The message boxes themselves (no handler installed): a box with a short text and a long caption
// is wide enough for its title bar to show the caption whole.
#include "msgbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

TEST(MessageBox, WideEnoughForItsCaption) {
  SetMessageHandler({});
  SetApplicationTitle(QStringLiteral("OrvexiaRX6 - деинсталиране на програмата"));
  int width = 0;
  QString caption;
  QTimer::singleShot(0, [&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
        width = box->width();
        caption = box->windowTitle();
        box->accept();
      }
  });
  ShowMessage(QStringLiteral("Готово!"));
  EXPECT_EQ(caption, ApplicationTitle());
  EXPECT_GE(width, TitleBarWidth(caption));
}
