// The error dialog shows what the host reported.

#include "TawScriptControl.h"
#include "TawScriptErrorDlg.h"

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
