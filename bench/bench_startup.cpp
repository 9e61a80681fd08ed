// Start-up of the workbench, offscreen: from the start of the sequence to the first empty data
// tab (the splash is not shown, its 4 s are not part of the start). The first, cold start is
// also measured from the process's own start (kernel start time), QApplication included.
#include "Main.h"
#include "dataform_placeholder.h"
#include "msgbox.h"
#include "startup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Seconds since this process started (from /proc, 10 ms resolution).
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string field;
  for (int i = 0; i < 22 && stat >> field; ++i) {
  }
  const double started = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  double uptime = 0;
  std::ifstream("/proc/uptime") >> uptime;
  return uptime - started;
}

bool HasDataTab(TMainForm *main) {
  for (int i = 0; i < main->MainPageControl->count(); ++i)
    if (main->MainPageControl->widget(i)->findChild<TPlaceholderDataform *>()) return true;
  return false;
}

// One start: the sequence, the first activation, events until the data tab is there.
void StartToFirstDataTab(const QString &exeDir) {
  TStartupOptions options;
  options.ExeDir = exeDir;
  options.ShowSplash = false;
  TMainForm *main = StartWorkbench(options);
  main->FormActivate();
  while (!HasDataTab(main)) QCoreApplication::processEvents();
}

QString g_exeDir;
double g_coldSeconds = 0;

void BM_StartupToFirstDataTab(benchmark::State &state) {
  for (auto _ : state) {
    StartToFirstDataTab(g_exeDir);
    state.PauseTiming();
    FinishWorkbench();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToFirstDataTab)->Unit(benchmark::kMillisecond);

void BM_ColdStartFromProcessStart(benchmark::State &state) {
  for (auto _ : state) state.SetIterationTime(g_coldSeconds);
}
BENCHMARK(BM_ColdStartFromProcessStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // A temporary home, documents folder and registry store: the benchmark touches no user file.
  char pattern[] = "/tmp/oxbench.XXXXXX";
  const std::string root = mkdtemp(pattern);
  for (const char *sub : {"/Documents", "/registry", "/inst/primeri", "/bin"}) QDir().mkpath(QString::fromStdString(root + sub));
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root + "/Documents").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("ORVEXIA_REGISTRY_DIR", (root + "/registry").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (chdir(root.c_str()) != 0) return 2;

  QApplication app(argc, argv);
  SetMessageHandler([](const TMessageRequest &) { return int(mrOk); });
  InstallProductKey(QString::fromStdString(root + "/inst"));
  g_exeDir = QString::fromStdString(root + "/bin");
  StartToFirstDataTab(g_exeDir);
  g_coldSeconds = SecondsSinceProcessStart();
  FinishWorkbench();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QDir(QString::fromStdString(root)).removeRecursively();
  return 0;
}
