// The automation object on the D-Bus session bus, driven by a separate client process (gdbus) as
// another program would: cells, recalculation, a by-reference argument, arrays and an error.
// The tests run under a session bus of their own (dbus-run-session); without one they fail.

#include "DBusService.h"
#include "IoxTypeLib.h"
#include "Main.h"
#include "Registry.h"
#include "oxcom.h"
#include "shell_fixture.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

class DBusTest : public DataTabTest {
protected:
  void SetUp() override {
    DataTabTest::SetUp();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
        << "no D-Bus session bus: run the tests under dbus-run-session";
    ASSERT_TRUE(main->OxService && main->OxService->Serving());
    gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    ASSERT_FALSE(gdbus.isEmpty()) << "gdbus (libglib2.0-bin) is needed by this test";
  }

  struct Reply {
    int exitCode = -1;
    QString out, err;
  };

  // Calls a method of the object from another process, letting this process serve meanwhile.
  Reply Call(const QString &method, const QStringList &args = {}) {
    QProcess p;
    QStringList all{QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    main->OxService->UniqueName(), QStringLiteral("--object-path"), QStringLiteral("/ox"),
                    QStringLiteral("--method"), QStringLiteral("org.orvexia.Iox.") + method};
    all << args;
    p.start(gdbus, all);
    EXPECT_TRUE(p.waitForStarted(5000));
    EXPECT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000)) << method.toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
  }

  QString gdbus;
};

} // namespace

TEST_F(DBusTest, AnotherProcessWorksWithTheTable) {
  oxgrid::GridData &g = d->Table().Odata;
  const int undoBefore = d->UndoStore().UndoCount();
  struct Step {
    const char *method;
    QStringList args;
    const char *reply; // gdbus's text of the reply
  } steps[] = {
      {"put_ox_CELLNUM", {"1", "1", "<2.5>"}, "()"},
      {"get_ox_CELLNUM", {"1", "1"}, "(<2.5>,)"},
      {"put_ox_CELLFORMULA", {"2", "1", "=A1*4"}, "()"},
      {"ox_CELLCALCULATE", {}, "()"},
      {"get_ox_CELLNUM", {"2", "1"}, "(<10.0>,)"},
      {"get_ox_CELLFORMULA", {"2", "1"}, "('=A1*4',)"},
      {"ox_frexp", {"<8.0>", "<0>", "<0>"}, "(<0.5>, <4>)"},
      {"put_ox_SetCELLSasCol", {"1", "2", "<[1.0, 2.0, 3.0]>"}, "()"},
      {"get_ox_GetCELLS", {"1", "2", "2", "0", "0"}, "(<[<[<1.0>]>, <[<2.0>]>, <[<3.0>]>]>,)"},
      {"put_ox_RESULT", {"2", "<7>"}, "()"},
      {"get_ox_RESULT", {"2"}, "(<7.0>,)"},
      {"get_ox_QueueLength", {}, "(0,)"},
  };
  for (const Step &s : steps) {
    const Reply r = Call(QString::fromLatin1(s.method), s.args);
    EXPECT_EQ(r.exitCode, 0) << s.method << ": " << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8(s.reply)) << s.method;
  }
  // The writes reached the data window: the cells, and one undo step per call that wrote.
  EXPECT_EQ(StrToFloatAny(g.Cell(1, 2)), 2.5);
  EXPECT_EQ(g.Cell(1, 3), "=A1*4");
  EXPECT_EQ(g.Cell(2, 4), "3");
  EXPECT_EQ(d->UndoStore().UndoCount(), undoBefore + 3);
  EXPECT_EQ(main->Ox->Result, (TDataVector{0, 7}));

  // A bad index is an error of the interface with its reason; nothing is written.
  Reply bad = Call(QStringLiteral("put_ox_CELLNUM"), {"0", "1", "<1.0>"});
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("org.orvexia.Iox.Error"))) << bad.err.toStdString();
  EXPECT_TRUE(bad.err.contains(QStringLiteral("ред 0"))) << bad.err.toStdString();
  EXPECT_EQ(g.Cell(1, 1), "Име1");
  bad = Call(QStringLiteral("get_ox_RESULT"), {"0"});
  EXPECT_TRUE(bad.err.contains(QStringLiteral("Индексът 0"))) << bad.err.toStdString();
  // A text beyond 32,767 characters is refused before the table is touched.
  bad = Call(QStringLiteral("put_ox_CELLSTR"), {"1", "1", QStringLiteral("<'%1'>").arg(QString(32768, QLatin1Char('x')))});
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_TRUE(bad.err.contains(QStringLiteral("32767"))) << bad.err.left(300).toStdString();
  EXPECT_EQ(StrToFloatAny(g.Cell(1, 2)), 2.5);
  EXPECT_EQ(d->UndoStore().UndoCount(), undoBefore + 3);
  // Arguments that do not fit the signature, and an unknown method.
  bad = Call(QStringLiteral("get_ox_CELLNUM"), {"1"});
  EXPECT_NE(bad.exitCode, 0);
  bad = Call(QStringLiteral("ox_nothing"));
  EXPECT_TRUE(bad.err.contains(QStringLiteral("UnknownMethod"))) << bad.err.toStdString();
}

TEST_F(DBusTest, IntrospectionListsTheInterface) {
  QProcess p;
  p.start(gdbus, {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  main->OxService->UniqueName(), QStringLiteral("--object-path"), QStringLiteral("/ox")});
  ASSERT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const int at = out.indexOf(QStringLiteral("interface org.orvexia.Iox {"));
  ASSERT_GE(at, 0) << out.toStdString();
  const QString iface = out.mid(at, out.indexOf(QStringLiteral("\n  };"), at) - at);
  EXPECT_EQ(iface.count(QStringLiteral(");")), 53) << iface.toStdString();
  EXPECT_TRUE(iface.contains(QStringLiteral("get_ox_CELLNUM(in  i row,"))) << iface.toStdString();
}

TEST_F(DBusTest, TheServiceIsRecordedAndASecondInstanceUsesItsUniqueName) {
  // The first workbench of the bus holds the well-known name (or another test process does).
  const QString log = ReadText(main->LogFileName);
  EXPECT_TRUE(log.contains(QStringLiteral("automation served on the session bus as"))) << log.toStdString();
  // A second object in this process cannot take the path; in another connection it would serve
  // on that connection's unique name.
  oxauto::TDBusService second(main->Ox, oxauto::IoxTable());
  QString report;
  EXPECT_FALSE(second.Start(QDBusConnection::sessionBus(), report));
  EXPECT_TRUE(report.contains(QStringLiteral("/ox")));
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
  ASSERT_TRUE(other.isConnected());
  oxauto::TDBusService third(main->Ox, oxauto::IoxTable());
  ASSERT_TRUE(third.Start(other, report));
  if (main->OxService->HoldsWellKnownName()) {
    EXPECT_FALSE(third.HoldsWellKnownName());
    EXPECT_TRUE(report.contains(other.baseService())) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("held by another instance")));
  }
  third.Stop();
  QDBusConnection::disconnectFromBus(QStringLiteral("second"));
  // The start-up's registration step recorded the service in the registry store.
  reg::TRegistry r(reg::KEY_READ);
  r.SetRootKey(reg::HKEY_CURRENT_USER);
  ASSERT_TRUE(r.OpenKey("\\SOFTWARE\\Orvexia\\RX6\\Automation", false));
  EXPECT_EQ(r.ReadString("Service"), "org.orvexia.ox");
  EXPECT_EQ(r.ReadString("ObjectPath"), "/ox");
  EXPECT_EQ(r.ReadString("Interface"), "org.orvexia.Iox");
  EXPECT_EQ(r.ReadString("Bus"), "session");
}

namespace {

QStringList qtWarnings;
void CollectWarning(QtMsgType type, const QMessageLogContext &, const QString &text) {
  if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings << text;
}

} // namespace

TEST_F(DBusTest, LargeCallsInARowAreAllAnsweredAndTheConnectionKeepsReading) {
  // Five calls of 20 MB each, an array holding a long text, arrive while the workbench is busy:
  // more than the bus library lets a connection hold by default. Each is refused for its long
  // text; all are answered, the connection goes on reading, and Qt has nothing to warn about.
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("large-calls"));
  ASSERT_TRUE(client.isConnected());
  qtWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarning);
  const QString huge(20'000'000, QLatin1Char('x'));
  std::vector<QDBusPendingCall> calls;
  for (int i = 0; i < 5; ++i) {
    QDBusMessage m = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                    QStringLiteral("org.orvexia.Iox"), QStringLiteral("put_ox_SetCELLSasCol"));
    m << 1 << 1 << QVariant::fromValue(QDBusVariant(QVariantList{QVariant::fromValue(QDBusVariant(huge))}));
    calls.push_back(client.asyncCall(m, 60000));
  }
  QThread::sleep(4); // busy: the calls are read and held meanwhile
  for (QDBusPendingCall &c : calls) {
    EXPECT_TRUE(WaitUntil([&] { return c.isFinished(); }, 60000));
    EXPECT_TRUE(c.isError());
    EXPECT_TRUE(c.error().message().contains(QStringLiteral("32767"))) << c.error().message().toStdString();
  }
  QDBusMessage get = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                    QStringLiteral("org.orvexia.Iox"), QStringLiteral("get_ox_QueueLength"));
  QDBusPendingCall after = client.asyncCall(get, 20000);
  EXPECT_TRUE(WaitUntil([&] { return after.isFinished(); }, 20000));
  EXPECT_FALSE(after.isError()) << after.error().message().toStdString();
  qInstallMessageHandler(previous);
  QDBusConnection::disconnectFromBus(QStringLiteral("large-calls"));
  EXPECT_TRUE(qtWarnings.filter(QStringLiteral("QDBus")).isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(qtWarnings.filter(QStringLiteral("QSocketNotifier")).isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
}
