// The save-file dialog of the windows (AskSaveFileName): a name typed without an extension gets
// the window's extension before the dialog asks whether to replace a file, so the question is
// about the file that is written.
#include "Dlg.h"
#include "msgbox.h"
#include "oxtest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

TEST(SaveFileName, ANameTypedWithoutExtensionIsAskedAboutAsTheFileWritten) {
  SetMessageHandler({});
  const QString dir = QString::fromStdString(oxtest::TempRoot());
  oxtest::WriteFile((dir + QStringLiteral("/c.bmp")).toStdString(), "mine");
  // "c" typed and accepted; the question that follows is answered "No", then the dialog is
  // cancelled.
  QStringList asked;
  bool typed = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget *w = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
      asked << box->text();
      box->done(QMessageBox::No);
    } else if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
      if (typed) {
        dialog->reject();
        return;
      }
      typed = true;
      dialog->selectFile(dir + QStringLiteral("/c"));
      // The dialog's own accept, as its button does; from the event loop, so that this timer
      // goes on while the question is up.
      QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
    }
  });
  timer.start();
  const QString name = AskSaveFileName(nullptr, QStringLiteral("Save chart as bitmap"), QStringLiteral("BMP files (*.bmp)"),
                                       QStringLiteral("bmp"));
  timer.stop();
  EXPECT_TRUE(name.isEmpty()) << name.toStdString();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].contains(QStringLiteral("c.bmp"))) << asked[0].toStdString();
  EXPECT_EQ(oxtest::ReadFile((dir + QStringLiteral("/c.bmp")).toStdString()), "mine");
}
