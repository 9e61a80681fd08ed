// The automation object "ox": a million reads of ox_CELLNUM from VBScript, ten thousand
// ox_CELLNUM round trips over the D-Bus session bus from another process, and a column of ten
// thousand MODEL cells over a five-variable quadratic model recalculated.
//
// The D-Bus benchmark needs a session bus (run under dbus-run-session); it starts this program a
// second time with --serve as the serving workbench side.

#include "DBusService.h"
#include "IoxTypeLib.h"
#include "OrvexMathLib.h"
#include "TawScriptControl.h"
#include "benchgui.h"
#include "benchtemp.h"
#include "dataformunit.h"
#include "datatable.h"
#include "oxcom.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>

#include <unistd.h>

namespace {

// A data window with its first cell 1.5 and the automation object working on it.
struct OxOnTable {
  std::unique_ptr<TDataform> form = std::make_unique<TDataform>();
  std::shared_ptr<Tox> ox = std::make_shared<Tox>();
  OxOnTable() {
    form->Table().Odata.SetCell(1, 2, "1,5");
    TDataform *f = form.get();
    ox->DataWindow = [f] { return f; };
  }
};

void BM_VbsCellNumReads1M(benchmark::State &state) {
  OxOnTable t;
  oxscript::TawScriptControl host;
  host.AddObject(QStringLiteral("ox"), t.ox, true);
  host.AddCode(QStringLiteral("Function Main()\n  For i = 1 To 1000000 : v = ox_CELLNUM(1, 1) : Next\n  Main = v\nEnd Function\n"));
  for (auto _ : state) {
    const oxscript::Variant v = host.Run(QStringLiteral("Main"));
    if (v.toDouble() != 1.5) state.SkipWithError("ox_CELLNUM read a wrong value");
  }
}
BENCHMARK(BM_VbsCellNumReads1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// A loop that reads a cell and writes its neighbour through ox, side by side in VBScript and in
// JScript (QJSEngine, in its worker process: each host call crosses to this process and back).
void CellReadWrite(benchmark::State &state, const char *language, const char *code) {
  OxOnTable t;
  oxscript::TawScriptControl host;
  host.SetLanguage(QString::fromLatin1(language));
  host.AddObject(QStringLiteral("ox"), t.ox, true);
  host.AddCode(QString::fromLatin1(code));
  for (auto _ : state) {
    const oxscript::Variant v = host.Run(QStringLiteral("Main"));
    if (v.toDouble() != 1.5 + 100000) state.SkipWithError("the loop wrote a wrong value");
  }
  state.counters["per_turn"] = benchmark::Counter(1e5, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_VbsCellReadWrite100k(benchmark::State &state) {
  CellReadWrite(state, "VBScript",
                "Function Main()\n  For i = 1 To 100000 : ox_CELLNUM(1, 2) = ox_CELLNUM(1, 1) + i : Next\n  Main = ox_CELLNUM(1, 2)\nEnd Function\n");
}
void BM_JsCellReadWrite100k(benchmark::State &state) {
  CellReadWrite(state, "JScript",
                "function Main() { for (var i = 1; i <= 100000; i++) { ox_CELLNUM(1, 2, ox_CELLNUM(1, 1) + i); } return ox_CELLNUM(1, 2); }");
}
BENCHMARK(BM_VbsCellReadWrite100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JsCellReadWrite100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The serving side: prints its unique bus name, serves until its input closes.
int Serve(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  OxOnTable t;
  oxauto::TDBusService service(t.ox, oxauto::IoxTable());
  QString report;
  if (!service.Start(QDBusConnection::sessionBus(), report)) {
    std::cerr << report.toStdString() << std::endl;
    return 1;
  }
  std::cout << service.UniqueName().toStdString() << std::endl;
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
    char buf[64];
    if (::read(0, buf, sizeof buf) <= 0) QCoreApplication::quit();
  });
  return app.exec();
}

// The serving process of the D-Bus benchmarks, started once; empty name when it cannot start.
struct Server {
  QProcess process;
  QString name;
  Server() {
    if (!QDBusConnection::sessionBus().isConnected()) return;
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    if (process.waitForStarted(10000) && process.waitForReadyRead(10000))
      name = QString::fromUtf8(process.readLine()).trimmed();
  }
  ~Server() {
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) process.kill();
  }
  static Server &Instance() {
    static Server server;
    return server;
  }
};

// n blocking round trips of call; false when one failed.
bool RoundTrips(const QDBusMessage &call, int n, const std::function<bool(const QDBusMessage &)> &ok) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  for (int i = 0; i < n; ++i)
    if (!ok(bus.call(call))) return false;
  return true;
}

void BM_DBusCellNumRoundTrips10k(benchmark::State &state) {
  const QString name = Server::Instance().name;
  if (name.isEmpty()) {
    state.SkipWithError("no serving process (run under dbus-run-session)");
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(name, QStringLiteral("/ox"), QStringLiteral("org.orvexia.Iox"),
                                                     QStringLiteral("get_ox_CELLNUM"));
  call << 1 << 1;
  for (auto _ : state)
    if (!RoundTrips(call, 10000, [](const QDBusMessage &r) {
          return r.type() == QDBusMessage::ReplyMessage && r.arguments().value(0).value<QDBusVariant>().variant().toDouble() == 1.5;
        }))
      state.SkipWithError("a round trip failed");
}
BENCHMARK(BM_DBusCellNumRoundTrips10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// For comparison, on the same bus: round trips to the bus itself (half the hops of a call to
// another program), and pings of the serving process, which its D-Bus connection answers without
// the user-interface thread. Together they show what the machine's load adds to the figure above.
void BM_DBusBusRoundTrips10k(benchmark::State &state) {
  if (Server::Instance().name.isEmpty()) {
    state.SkipWithError("no serving process (run under dbus-run-session)");
    return;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
  for (auto _ : state) RoundTrips(call, 10000, [](const QDBusMessage &) { return true; });
}
BENCHMARK(BM_DBusBusRoundTrips10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DBusPeerPings10k(benchmark::State &state) {
  const QString name = Server::Instance().name;
  if (name.isEmpty()) {
    state.SkipWithError("no serving process (run under dbus-run-session)");
    return;
  }
  const QDBusMessage ping = QDBusMessage::createMethodCall(name, QStringLiteral("/ox"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                                           QStringLiteral("Ping"));
  for (auto _ : state) RoundTrips(ping, 10000, [](const QDBusMessage &) { return true; });
}
BENCHMARK(BM_DBusPeerPings10k)->Unit(benchmark::kMillisecond)->Iterations(3);


// y = 1 + sum b_i x_i + sum b_ii x_i^2 + sum b_ij x_i x_j over five variables on [-1, 1], and
// 10^4 rows of points with a MODEL formula each.
void BM_ModelColumn10k(benchmark::State &state) {
  const QString old = QDir::currentPath();
  QDir::setCurrent(QFileInfo(QString::fromStdString(BenchTempPath("model"))).absolutePath());
  const int n = 10000;
  ox::TDataTable table(10, n + 60);
  TOrvexMathsLib lib(table);
  table.Engine().AddLibrary(&lib);
  oxgrid::GridData &g = table.Odata;
  std::vector<std::string> lines = {"type = regression", "nvars = 5", "b0 = 1"};
  for (int i = 1; i <= 5; ++i) {
    lines.push_back("lvar" + std::to_string(i) + " = -1");
    lines.push_back("uvar" + std::to_string(i) + " = 1");
    lines.push_back("b" + std::to_string(i) + " = " + std::to_string(0.5 * i));
    for (int j = i; j <= 5; ++j) lines.push_back("b" + std::to_string(i) + "," + std::to_string(j) + " = 0.25");
  }
  for (size_t r = 0; r < lines.size(); ++r) g.SetCell(1, static_cast<int>(r) + 2, lines[r]);
  for (int r = 0; r < n; ++r) {
    const int row = r + 2;
    for (int c = 0; c < 5; ++c) g.SetCell(2 + c, row, std::to_string(((r * 7 + c * 13) % 200) / 100.0 - 1).substr(0, 6));
    const std::string rs = std::to_string(r + 1);
    g.SetCell(7, row, "=MODEL(\"A\";B" + rs + ";C" + rs + ";D" + rs + ";E" + rs + ";F" + rs + ")");
  }
  for (auto _ : state) {
    table.Engine().Recalculate();
    const oxgrid::Value v = table.Engine().CellValue(7, n + 1);
    if (!v.IsNumber()) state.SkipWithError("a MODEL cell has no value");
  }
  QDir::setCurrent(old);
}
BENCHMARK(BM_ModelColumn10k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return Serve(argc, argv);
  return RunGuiBenchmarks(argc, argv);
}
