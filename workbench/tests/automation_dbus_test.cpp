// The automation object on the D-Bus session bus, driven by a separate client process (gdbus) as
// another program would: cells, recalculation, a by-reference argument, arrays and an error.
// The tests run under a session bus of their own (dbus-run-session); without one they fail.

#include "DBusService.h"
#include "IoxTypeLib.h"
#include "Main.h"
#include "Registry.h"
#include "datadocs.h"
#include "oxcom.h"
#include "shell_fixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>
#include <filesystem>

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
    EXPECT_TRUE(p.waitForStarted(120000));
    EXPECT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; })) << method.toStdString();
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

// A Double put into a cell keeps every digit, in any units: the cell reads back as the very number
// sent (15 digits would turn 1.2345678901234567e-12 into 1.23456789012346e-12).
TEST_F(DBusTest, ADoublePutKeepsEveryDigit) {
  const oxgrid::GridData &g = d->Table().Odata;
  const double values[] = {1.2345678901234567e-12, 0.30000000000000004, 123456789.12345679, -2.0000000000000004e-300};
  int row = 1;
  for (double v : values) {
    const Reply r = Call(QStringLiteral("put_ox_CELLNUM"),
                         {QString::number(row), QStringLiteral("3"), QStringLiteral("<%1>").arg(v, 0, 'g', 17)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(static_cast<double>(StrToFloatAny(g.Cell(3, row + 1))), v) << g.Cell(3, row + 1);
    ++row;
  }
  const Reply r = Call(QStringLiteral("put_ox_SetCELLSasCol"), {"1", "4", "<[1.2345678901234567e-12, 0.30000000000000004]>"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(static_cast<double>(StrToFloatAny(g.Cell(4, 2))), 1.2345678901234567e-12) << g.Cell(4, 2);
  EXPECT_EQ(static_cast<double>(StrToFloatAny(g.Cell(4, 3))), 0.30000000000000004) << g.Cell(4, 3);
}

// Byte arrays of another program ("ay", and rows of them, "aay") are written as the numbers of
// their bytes, and the same refusals hold for them as for other arrays.
TEST_F(DBusTest, ByteArraysAreWrittenAsTheirNumbers) {
  const oxgrid::GridData &g = d->Table().Odata;
  Reply r = Call(QStringLiteral("put_ox_SetCELLSasCol"), {"1", "5", "<[byte 0x00, 0x7f, 0xff]>"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(g.Cell(5, 2), "0");
  EXPECT_EQ(g.Cell(5, 3), "127");
  EXPECT_EQ(g.Cell(5, 4), "255");
  r = Call(QStringLiteral("put_ox_SetCELLSasCol"), {"6", "1", "<[[byte 1, 2, 3], [byte 4, 5, 6]]>"});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(g.Cell(1, 7), "1");
  EXPECT_EQ(g.Cell(3, 7), "3");
  EXPECT_EQ(g.Cell(1, 8), "4");
  EXPECT_EQ(g.Cell(3, 8), "6");
  r = Call(QStringLiteral("put_ox_SetCELLSasCol"), {"0", "5", "<[byte 9]>"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(g.Cell(5, 2), "0");
}

TEST_F(DBusTest, IntrospectionListsTheInterface) {
  QProcess p;
  p.start(gdbus, {QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
                  main->OxService->UniqueName(), QStringLiteral("--object-path"), QStringLiteral("/ox")});
  ASSERT_TRUE(WaitUntil([&] { return p.state() == QProcess::NotRunning; }));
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
    calls.push_back(client.asyncCall(m, 120000));
  }
  QThread::sleep(4); // busy: the calls are read and held meanwhile
  for (QDBusPendingCall &c : calls) {
    EXPECT_TRUE(WaitUntil([&] { return c.isFinished(); }));
    EXPECT_TRUE(c.isError());
    EXPECT_TRUE(c.error().message().contains(QStringLiteral("32767"))) << c.error().message().toStdString();
  }
  QDBusMessage get = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                    QStringLiteral("org.orvexia.Iox"), QStringLiteral("get_ox_QueueLength"));
  QDBusPendingCall after = client.asyncCall(get, 120000);
  EXPECT_TRUE(WaitUntil([&] { return after.isFinished(); }));
  EXPECT_FALSE(after.isError()) << after.error().message().toStdString();
  qInstallMessageHandler(previous);
  QDBusConnection::disconnectFromBus(QStringLiteral("large-calls"));
  EXPECT_TRUE(qtWarnings.filter(QStringLiteral("QDBus")).isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(qtWarnings.filter(QStringLiteral("QSocketNotifier")).isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
}

// Calls that arrive while a call runs wait, up to a bound (here lowered); past it each is
// answered at once with an automation error, and the service then answers again. The bound
// holds by number and by bytes.
TEST_F(DBusTest, CallsPastTheHeldBoundAreRefusedAndTheServiceThenAnswers) {
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bounded-calls"));
  ASSERT_TRUE(client.isConnected());
  auto message = [&](const QString &method) {
    return QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"), QStringLiteral("org.orvexia.Iox"), method);
  };
  struct Case {
    size_t maxCalls, maxBytes;
    int textChars; // 0: get_ox_QueueLength; otherwise put_ox_CELLSTR of a text that long
    int sent, held;
  } cases[] = {
      {3, size_t(1) << 30, 0, 10, 3},
      {100, 1'000'000, 300'000, 8, 3}, // three texts fit in 1,000,000 bytes, a fourth does not
      {1, size_t(1) << 30, 0, 4, 1},   // one call may wait
  };
  const std::function<void()> before = main->OxService->BeforeCall;
  for (const Case &c : cases) {
    main->OxService->SetHeldLimits(c.maxCalls, c.maxBytes);
    std::vector<QDBusPendingCall> calls;
    bool first = true;
    int answeredWhileBusy = -1;
    size_t heldWhileBusy = 0;
    auto finished = [&] {
      int n = 0;
      for (const QDBusPendingCall &p : calls) n += p.isFinished();
      return n;
    };
    main->OxService->BeforeCall = [&] {
      if (before) before();
      if (!std::exchange(first, false)) return;
      // This call is busy: the others arrive meanwhile.
      for (int i = 0; i < c.sent; ++i) {
        QDBusMessage m = message(c.textChars ? QStringLiteral("put_ox_CELLSTR") : QStringLiteral("get_ox_QueueLength"));
        if (c.textChars) m << 1 << 1 << QVariant::fromValue(QDBusVariant(QString(c.textChars, QLatin1Char('x'))));
        calls.push_back(client.asyncCall(m, 120000));
      }
      // Until every call has come in: each is answered at once or held (none of the held ones
      // is answered before this one ends).
      WaitUntil([&] { return finished() >= c.sent - c.held && main->OxService->HeldCalls() >= static_cast<size_t>(c.held); });
      answeredWhileBusy = finished();
      heldWhileBusy = main->OxService->HeldCalls();
    };
    QDBusPendingCall busy = client.asyncCall(message(QStringLiteral("get_ox_QueueLength")), 120000);
    EXPECT_TRUE(WaitUntil([&] { return busy.isFinished() && finished() == c.sent; })) << c.maxCalls;
    EXPECT_FALSE(busy.isError()) << busy.error().message().toStdString();
    EXPECT_EQ(answeredWhileBusy, c.sent - c.held) << c.maxCalls;
    EXPECT_EQ(heldWhileBusy, static_cast<size_t>(c.held)) << c.maxCalls;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      const QDBusPendingCall &p = calls[static_cast<size_t>(i)];
      if (i < c.held) {
        // Held calls are answered in turn (a long text is refused for its length).
        if (c.textChars)
          EXPECT_TRUE(p.error().message().contains(QStringLiteral("32767"))) << p.error().message().toStdString();
        else
          EXPECT_FALSE(p.isError()) << p.error().message().toStdString();
      } else {
        EXPECT_EQ(p.error().name(), QStringLiteral("org.orvexia.Iox.Error")) << i;
        EXPECT_TRUE(p.error().message().startsWith(QStringLiteral("Orvexia е заета"))) << p.error().message().toStdString();
      }
    }
    EXPECT_EQ(main->OxService->HeldCalls(), 0u);
    // The service answers again.
    QDBusPendingCall after = client.asyncCall(message(QStringLiteral("get_ox_QueueLength")), 120000);
    EXPECT_TRUE(WaitUntil([&] { return after.isFinished(); }));
    EXPECT_FALSE(after.isError()) << after.error().message().toStdString();
  }
  main->OxService->BeforeCall = before;
  main->OxService->SetHeldLimits(oxauto::TDBusService::kMaxHeldCalls, oxauto::TDBusService::kMaxHeldBytes);
  QDBusConnection::disconnectFromBus(QStringLiteral("bounded-calls"));
}

// Calls of another program that arrive while a document loads wait for the end of the load and
// then write into the opened table: none is lost, each is one undo step of that table, and
// undoing them gives back the document as it was read. The steps of the table the document
// replaced are gone.
TEST_F(DBusTest, CallsDuringAnOpenWaitAndWriteIntoTheOpenedTable) {
  std::string text;
  for (int i = 1; i <= 3 * static_cast<int>(ox::kProgressStep); ++i) text += std::to_string(i) + "\t" + std::to_string(-i) + "\t\r\n";
  oxtest::WriteFile("rows.txt", text);
  d->SaveUndo("въвеждане ", 2, 2, 1, 1);
  d->Table().Odata.SetCell(1, 2, "old");
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("open-calls"));
  ASSERT_TRUE(client.isConnected());
  auto message = [&](const QString &method) {
    return QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"), QStringLiteral("org.orvexia.Iox"), method);
  };
  // The client is a known peer: its calls are served (or held) as they arrive.
  QDBusPendingCall known = client.asyncCall(message(QStringLiteral("get_ox_QueueLength")), 120000);
  ASSERT_TRUE(WaitUntil([&] { return known.isFinished(); }));
  std::vector<QDBusPendingCall> calls;
  // Every time the load lets events through, a write of cell A(k+1) arrives.
  d->LoadEventsHook = [&] {
    const int k = static_cast<int>(calls.size());
    QDBusMessage m = message(QStringLiteral("put_ox_CELLNUM"));
    m << k + 1 << 1 << QVariant::fromValue(QDBusVariant(1000.0 + k));
    calls.push_back(client.asyncCall(m, 120000));
    EXPECT_TRUE(WaitUntil([&] { return calls.back().isFinished() || main->OxService->HeldCalls() > 0; }));
  };
  d->OpenDataFile(QDir::current().absoluteFilePath(QStringLiteral("rows.txt")));
  d->LoadEventsHook = nullptr;
  ASSERT_TRUE(d->Table().Loaded);
  ASSERT_FALSE(calls.empty());
  for (QDBusPendingCall &c : calls) {
    EXPECT_TRUE(WaitUntil([&] { return c.isFinished(); }));
    EXPECT_FALSE(c.isError()) << c.error().message().toStdString();
  }
  const oxgrid::GridData &g = d->Table().Odata;
  for (int k = 0; k < static_cast<int>(calls.size()); ++k) EXPECT_EQ(StrToFloatAny(g.Cell(1, k + 2)), 1000.0 + k) << k;
  EXPECT_EQ(d->UndoStore().UndoCount(), static_cast<int>(calls.size()));
  while (d->UndoStore().UndoCount() > 0) d->Undo();
  for (int k = 0; k <= static_cast<int>(calls.size()); ++k) {
    EXPECT_EQ(g.Cell(1, k + 2), std::to_string(k + 1)) << k;
    EXPECT_EQ(g.Cell(2, k + 2), std::to_string(-(k + 1))) << k;
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("open-calls"));
}

// The message about rows cut from a document that did open, or about a model import, is shown
// with the calls of other programs answered again: the table is in place, and a user who leaves
// the box open keeps no other program waiting.
TEST_F(DBusTest, CallsAreAnsweredWhileTheMessageAfterAnOpenOrImportIsShown) {
  std::string wide;
  for (int i = 1; i <= 16384 + 2; ++i) wide += (i > 1 ? "," : "") + std::to_string(i);
  oxtest::WriteFile("wide.csv", wide + "\r\n");
  std::vector<bool> heldWhileShown;
  d->ShowMessage = [&](const std::string &) { heldWhileShown.push_back(main->OxService->Held()); };
  d->OpenDataFile(QDir::current().absoluteFilePath(QStringLiteral("wide.csv")));
  ASSERT_TRUE(d->Table().Loaded);
  EXPECT_EQ(heldWhileShown, std::vector<bool>{false});
  // So is the message of a model import (a hand-off file it cannot read), written a while ago.
  const std::filesystem::path broken = std::filesystem::current_path() / "broken.model.txt.auto";
  oxtest::WriteFile(broken.string(), std::string("Type = Regression\r\n\0\0", 21));
  std::filesystem::last_write_time(broken, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(5));
  d->Timer1Timer();
  EXPECT_EQ(heldWhileShown, (std::vector<bool>{false, false}));
  EXPECT_FALSE(main->OxService->Held());
}

// A new peer's user is asked of the bus without blocking: calls from several new peers at once
// are all served, and each peer's calls keep their order.
TEST_F(DBusTest, NewPeersAreServedInOrderWhileTheirUserIsAsked) {
  main->Ox->Queue.clear();
  std::vector<QDBusConnection> clients;
  std::vector<std::vector<QDBusPendingCall>> calls(4);
  for (int k = 0; k < 4; ++k) {
    clients.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("peer%1").arg(k)));
    ASSERT_TRUE(clients.back().isConnected());
  }
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) {
      QDBusMessage m = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                      QStringLiteral("org.orvexia.Iox"), QStringLiteral("ox_Enqueue"));
      m << QStringLiteral("%1-%2").arg(k).arg(i);
      calls[static_cast<size_t>(k)].push_back(clients[static_cast<size_t>(k)].asyncCall(m, 120000));
    }
  for (auto &peer : calls)
    for (QDBusPendingCall &p : peer) {
      EXPECT_TRUE(WaitUntil([&] { return p.isFinished(); }));
      EXPECT_FALSE(p.isError()) << p.error().message().toStdString();
    }
  // Each peer's strings stand in the queue in the order they were sent.
  std::vector<int> next(4, 0);
  for (const std::string &s : main->Ox->Queue) {
    const int k = s[0] - '0', i = std::stoi(s.substr(2));
    EXPECT_EQ(i, next[static_cast<size_t>(k)]++) << s;
  }
  EXPECT_EQ(next, (std::vector<int>{5, 5, 5, 5}));
  for (int k = 0; k < 4; ++k) QDBusConnection::disconnectFromBus(QStringLiteral("peer%1").arg(k));
}

// ox_GetCELLS of 2,100 cells of 32,767 characters (well inside the cell bound): about 69 MB of
// text, a reply the bus would not pass. It is refused with an automation error that names the
// limit, the workbench stays on the bus, and the next call (also another client's) is answered.
// A text of 32,767 characters with one character outside the basic plane is accepted.
TEST_F(DBusTest, AReplyBeyondTheBusLimitIsRefusedAndTheServiceStays) {
  oxgrid::GridData &g = d->Table().Odata;
  const int first = g.FixedRows();
  const std::string text(32767, 'x');
  if (g.RowCount() < first + 2100) g.SetRowCount(first + 2100);
  for (int r = 0; r < 2100; ++r) g.SetCell(2, first + r, text);
  Reply big = Call(QStringLiteral("get_ox_GetCELLS"), {"1", "2", "2099", "0", "1"});
  EXPECT_NE(big.exitCode, 0) << big.out.size();
  EXPECT_TRUE(big.err.contains(QStringLiteral("org.orvexia.Iox.Error"))) << big.err.left(300).toStdString();
  EXPECT_TRUE(big.err.contains(QStringLiteral("64 MiB"))) << big.err.left(300).toStdString();
  for (int r = 0; r < 2100; ++r) g.SetCell(2, first + r, "");
  ASSERT_TRUE(main->OxService->Serving());
  const Reply next = Call(QStringLiteral("put_ox_CELLNUM"), {"1", "1", "<4.5>"});
  EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
  const Reply read = Call(QStringLiteral("get_ox_CELLNUM"), {"1", "1"});
  EXPECT_EQ(read.out, QStringLiteral("(<4.5>,)")) << read.err.toStdString();
  // A smaller block of the same texts still comes back whole.
  for (int r = 0; r < 100; ++r) g.SetCell(2, first + r, text);
  const Reply part = Call(QStringLiteral("get_ox_GetCELLS"), {"1", "2", "99", "0", "1"});
  EXPECT_EQ(part.exitCode, 0) << part.err.left(300).toStdString();
  EXPECT_GT(part.out.size(), 100 * 32767);
  // 32,767 characters of which one is an emoji (two UTF-16 units): within the limit.
  const QString emoji = QString(32766, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600", 1);
  const Reply wide = Call(QStringLiteral("put_ox_CELLSTR"), {"3", "1", QStringLiteral("<'%1'>").arg(emoji)});
  EXPECT_EQ(wide.exitCode, 0) << wide.err.left(300).toStdString();
  EXPECT_EQ(QString::fromStdString(g.Cell(1, first + 2)), emoji);
}

namespace {

// Rows of empty byte arrays ("aay") written one by one, without a list to hold them.
struct EmptyByteRows {
  int count = 0;
};
QDBusArgument &operator<<(QDBusArgument &arg, const EmptyByteRows &rows) {
  arg.beginArray(QMetaType::fromType<QByteArray>());
  for (int i = 0; i < rows.count; ++i) arg << QByteArray();
  arg.endArray();
  return arg;
}
const QDBusArgument &operator>>(const QDBusArgument &arg, EmptyByteRows &) { return arg; }

} // namespace

Q_DECLARE_METATYPE(EmptyByteRows)

// A call whose array holds 16.7 million empty rows of bytes (all a D-Bus array may carry): the rows
// are read as bytes, without an automation value for each (that took 2.5 GB and 89 s), the call
// is answered (an array of no columns writes nothing), and the workbench goes on serving.
TEST_F(DBusTest, AnArrayOfMillionsOfRowsCostsItsBytesAndIsAnsweredAtOnce) {
  qDBusRegisterMetaType<EmptyByteRows>();
  QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("huge-arrays"));
  ASSERT_TRUE(client.isConnected());
  QDBusMessage m = QDBusMessage::createMethodCall(main->OxService->UniqueName(), QStringLiteral("/ox"),
                                                  QStringLiteral("org.orvexia.Iox"), QStringLiteral("put_ox_SetCELLSasCol"));
  m << 1 << 1 << QVariant::fromValue(QDBusVariant(QVariant::fromValue(EmptyByteRows{(1 << 24) - 16})));
  oxtest::ResetMemoryPeak();
  const long base = oxtest::StatusKb("VmRSS:");
  QDBusPendingCall rows = client.asyncCall(m, 300000);
  m = QDBusMessage();
  // Answered, however long this machine takes (the bound only ends a hang): the peak below says
  // that no value was made for each row, which is what made the call take 89 s.
  ASSERT_TRUE(WaitUntil([&] { return rows.isFinished(); }, 300000));
  EXPECT_LT(oxtest::StatusKb("VmHWM:") - base, 768 * 1024) << "kB";
  EXPECT_FALSE(rows.isError()) << rows.error().message().toStdString();
  const Reply next = Call(QStringLiteral("get_ox_QueueLength"));
  EXPECT_EQ(next.out, QStringLiteral("(0,)")) << next.err.toStdString();
  EXPECT_EQ(d->Table().Odata.Cell(1, 2), "");
  QDBusConnection::disconnectFromBus(QStringLiteral("huge-arrays"));
}

// What another program is told of a call refused before any member runs, in the program's own
// words: an unknown method, arguments of another signature, a structure, an array of three
// dimensions, rows of different lengths, rows mixed with single values.
TEST_F(DBusTest, RefusedCallsAreAnsweredInTheProgramsWords) {
  struct Case {
    const char *method;
    QStringList args;
    const char *said;
  } cases[] = {
      {"no_such_member", {}, "Няма метод no_such_member в org.orvexia.Iox"},
      {"get_ox_CELLNUM", {"1"}, "get_ox_CELLNUM очаква аргументи (ii), а не (i)"},
      {"put_ox_SetCELLSasCol", {"1", "1", "<(1, 'a')>"}, "Структури и речници не се приемат"},
      {"put_ox_SetCELLSasCol", {"1", "1", "<[[[1.0]]]>"}, "Масиви с повече от две измерения не се приемат"},
      {"put_ox_SetCELLSasCol", {"1", "1", "<[<[1.0, 2.0]>, <[3.0]>]>"}, "Редовете на двумерен масив трябва да са масиви с еднаква дължина"},
      {"put_ox_SetCELLSasCol", {"1", "1", "<[<[1.0, 2.0]>, <3.0>]>"}, "Масивът смесва масиви и единични стойности"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    const Reply r = Call(QString::fromLatin1(c.method), c.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
  }
  EXPECT_EQ(d->Table().Odata.Cell(1, 2), "");
}
