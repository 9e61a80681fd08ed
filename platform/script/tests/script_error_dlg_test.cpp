// The error dialog shows what the host reported.

#include "TawScriptControl.h"
#include "TawScriptErrorDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

TEST(TawScriptErrorDlg, ShowsDescriptionLineAndSourceOfAScriptError) {
  oxscript::TawScriptControl host;
  oxscript::TawScriptErrorDlg dlg;
  host.OnError = [&](const oxscript::ScriptErrorInfo &e) { dlg.SetError(e); };
  EXPECT_THROW(host.AddCode(QStringLiteral("a = 1\nb = a / 0\n")), oxscript::EScriptError);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Script Error"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Description"))->text(), QStringLiteral("Division by zero"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Line"))->text(), QStringLiteral("2"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Source"))->text(), QStringLiteral("VBScript runtime error"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Description"))->font().family(), QStringLiteral("Courier New"));
}

// The dialog is wide enough to show a description and a line of source on one line each (it
// used to open about 200 pixels wide, every message wrapped word by word).
TEST(TawScriptErrorDlg, WideEnoughForItsTexts) {
  oxscript::TawScriptErrorDlg dlg;
  oxscript::ScriptErrorInfo e;
  e.description = QStringLiteral("Variable is undefined: 'Temperature'");
  e.line = 12;
  e.source = QStringLiteral("Microsoft VBScript runtime error");
  e.text = QStringLiteral("x = ox.CELL(1, 2) * Temperature + 1");
  dlg.SetError(e);
  dlg.show();
  QApplication::processEvents();
  for (const char *name : {"Description", "Source", "Text"}) {
    const QLabel *l = dlg.findChild<QLabel *>(QLatin1String(name));
    const QFontMetrics fm(l->font());
    EXPECT_GE(l->width(), fm.horizontalAdvance(l->text())) << name;
    EXPECT_LT(l->height(), 2 * fm.height()) << name << ": one line";
  }
  EXPECT_GE(dlg.width(), 400);
}
