// The error dialog shows what the host reported.

#include "TawScriptControl.h"
#include "TawScriptErrorDlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

TEST(TawScriptErrorDlg, ShowsDescriptionLineAndSourceOfAScriptError) {
  oxscript::TawScriptControl host;
  oxscript::TawScriptErrorDlg dlg;
  host.OnError = [&](const oxscript::ScriptErrorInfo &e) { dlg.SetError(e); };
  EXPECT_THROW(host.AddCode(QStringLiteral("a = 1\nb = a / 0\n")), oxscript::EScriptError);
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Script Error"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Number"))->text(), QStringLiteral("11"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Description"))->text(), QStringLiteral("Division by zero"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Line"))->text(), QStringLiteral("2"));
  EXPECT_TRUE(dlg.findChild<QLabel *>(QStringLiteral("Line"))->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Source"))->text(), QStringLiteral("VBScript runtime error"));
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Description"))->font().family(), QStringLiteral("Courier New"));
}

namespace script_error_dlg_test {

// The worker process of the host's JScript (a child of this process), -1 when there is none.
pid_t JsWorkerChild() {
  const QDir proc(QStringLiteral("/proc"));
  for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const int pid = entry.toInt(&ok);
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!ok || !stat.open(QIODevice::ReadOnly)) continue;
    // "pid (name) state ppid ..."
    const QByteArray s = stat.readAll();
    const qsizetype open = s.indexOf('('), close = s.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> rest = s.mid(close + 2).split(' ');
    if (s.mid(open + 1, close - open - 1) == "ox_jsworker" && rest.value(1).toInt() == ::getpid()) return pid;
  }
  return -1;
}

} // namespace script_error_dlg_test

// An error that comes from no line of the code, such as a JScript worker ended from outside,
// shows its number and no line.
TEST(TawScriptErrorDlg, AnErrorWithoutALineShowsItsNumberAndNoLine) {
  oxscript::TawScriptControl host;
  host.SetLanguage(QStringLiteral("JScript"));
  oxscript::TawScriptErrorDlg dlg;
  host.OnError = [&](const oxscript::ScriptErrorInfo &e) { dlg.SetError(e); };
  host.AddCode(QStringLiteral("function Spin() { for (;;) {} }"));
  bool killed = false;
  host.SetEventPump([&] {
    const pid_t worker = script_error_dlg_test::JsWorkerChild();
    if (!killed && worker > 0) killed = ::kill(worker, SIGKILL) == 0;
  });
  EXPECT_THROW(host.Run(QStringLiteral("Spin")), oxscript::EScriptError);
  ASSERT_TRUE(killed);
  EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("Number"))->text(), QStringLiteral("51"));
  EXPECT_TRUE(dlg.findChild<QLabel *>(QStringLiteral("Number"))->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.findChild<QLabel *>(QStringLiteral("Description"))->text().contains(QStringLiteral("SIGKILL")));
  EXPECT_FALSE(dlg.findChild<QLabel *>(QStringLiteral("Line"))->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.findChild<QLabel *>(QStringLiteral("Text"))->isVisibleTo(&dlg));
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
