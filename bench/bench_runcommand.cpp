// The run command's start: from `scripts/run.sh` to the main window's event loop, when nothing
// changed since the previous start, against the program started alone. "Main window" is the
// moment the automation object answers its first call on the session bus: calls are answered by
// the user-interface loop, which runs once the main window is shown.
//
// The benchmark starts a session bus of its own and points HOME, the XDG folders and the registry
// store at a temporary folder, so the run command's installation step writes nothing of the
// user's. It expects the release build of this tree (scripts/bench.sh builds it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const QString kRunCommand = QStringLiteral(OX_SOURCE_DIR "/scripts/run.sh");
const QString kProgram = QStringLiteral(OX_PROGRAM_PATH);

QProcessEnvironment g_env;
QString g_busAddress;

// True once the workbench on the benchmark's bus answers a call of its automation object.
bool Answers() {
  QDBusConnection bus = QDBusConnection::connectToBus(g_busAddress, QStringLiteral("bench"));
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.orvexia.ox"), QStringLiteral("/ox"),
                                                     QStringLiteral("org.orvexia.Iox"), QStringLiteral("get_ox_NVARS"));
  return bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

// Starts program with arguments and returns the seconds until its main window answers; the
// process is ended afterwards. A negative result: it never answered within 60 s.
double SecondsToMainWindow(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.setProcessEnvironment(g_env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  double seconds = -1;
  while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
    if (Answers()) {
      seconds = clock.nsecsElapsed() * 1e-9;
      break;
    }
    QThread::msleep(5);
  }
  process.terminate();
  if (!process.waitForFinished(5000)) process.kill();
  process.waitForFinished(5000);
  return seconds;
}

void Measure(benchmark::State &state, const QString &program, const QStringList &arguments) {
  for (auto _ : state) {
    const double seconds = SecondsToMainWindow(program, arguments);
    if (seconds < 0) {
      state.SkipWithError("the workbench did not answer within 60 s");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_RunCommandSecondStart(benchmark::State &state) { Measure(state, QStringLiteral("bash"), {kRunCommand}); }
BENCHMARK(BM_RunCommandSecondStart)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ProgramAlone(benchmark::State &state) { Measure(state, kProgram, {}); }
BENCHMARK(BM_ProgramAlone)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  char pattern[] = "/tmp/oxbench.XXXXXX";
  const QString root = QString::fromLocal8Bit(mkdtemp(pattern));
  for (const char *sub : {"/Documents", "/registry", "/config", "/data", "/runtime"}) QDir().mkpath(root + sub);

  // A session bus of the benchmark's own.
  QProcess bus;
  bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
    std::fprintf(stderr, "bench_runcommand: dbus-daemon did not start\n");
    return 2;
  }
  g_busAddress = QString::fromLocal8Bit(bus.readLine()).trimmed();

  g_env = QProcessEnvironment::systemEnvironment();
  g_env.insert(QStringLiteral("HOME"), root);
  g_env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), root + QStringLiteral("/Documents"));
  g_env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  g_env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
  g_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
  g_env.insert(QStringLiteral("ORVEXIA_REGISTRY_DIR"), root + QStringLiteral("/registry"));
  g_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), g_busAddress);
  g_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

  // The first start builds what is missing and installs into the temporary folder; the measured
  // starts are the ones after it.
  if (SecondsToMainWindow(QStringLiteral("bash"), {kRunCommand}) < 0) {
    std::fprintf(stderr, "bench_runcommand: the first start of the run command did not reach the main window\n");
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
  bus.terminate();
  bus.waitForFinished(5000);
  QDir(root).removeRecursively();
  return 0;
}
