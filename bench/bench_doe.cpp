// Design of experiments: a D-optimal design of 40 runs for the full quadratic model in 6 factors
// (28 terms) from the 3^6 candidate grid, growth plus row exchange, beside the same rule in numpy
// (bench/peers/doptimal_numpy.py, run by this program so both figures come from one run; the
// ratio is the peer's time over ours and both report the log-determinant of their design); and
// an LP-tau design of 10^5 points in 20 factors from the installed library, written into the
// design grid, read back and transferred into a data window (its table, undo step, status and
// view).
#include "DOptimal.h"
#include "DoeBuild.h"
#include "DoeGrids.h"
#include "SysUtils.h"
#include "benchgui.h"
#include "benchtemp.h"
#include "dataformunit.h"
#include "modelterms.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

void BM_DoptimalQuadratic6(benchmark::State &state) {
  TStringsVector names;
  ListModelTermNames(6, {}, names);
  names.resize(QuadraticTermCount(6)); // b0, linear, two-factor and square terms
  TDoptProblem p;
  p.NVars = 6;
  ParseTermIndexMatrix(names, p.Terms);
  p.Lower.assign(6, -1);
  p.Upper.assign(6, 1);
  p.Levels.assign(6, {-1, 0, 1});
  p.Search = TDoptSearch::Scan;
  p.Criterion = TDoptCriterion::Recursive;
  double det = 0;
  int cycles = 0;
  for (auto _ : state) {
    TDoptDesigner d(p);
    TDoptRunOptions o;
    o.NRuns = 40;
    o.Exchange = true;
    o.MaxExchanges = 20;
    const TDoptRunResult r = RunDoptimal(d, o);
    if (r.Failed) state.SkipWithError(r.Message.c_str());
    det = d.Determinant();
    cycles = r.Cycles;
  }
  state.counters["terms"] = static_cast<double>(p.Terms.size() - 1);
  state.counters["cycles"] = cycles;
  state.counters["logdet"] = std::log(det);
}
BENCHMARK(BM_DoptimalQuadratic6)->Unit(benchmark::kMillisecond);

// The numpy peer of BM_DoptimalQuadratic6: its best time over 20 builds, as the script measures
// it (Debian's python3 with python3-numpy).
void BM_DoptimalQuadratic6NumpyPeer(benchmark::State &state) {
  const std::string command = "/usr/bin/python3 " OX_PEERS_DIR "/doptimal_numpy.py 20 2>/dev/null";
  for (auto _ : state) {
    FILE *pipe = popen(command.c_str(), "r");
    double seconds = 0, logdet = 0;
    const bool read = pipe && std::fscanf(pipe, "%lf %lf", &seconds, &logdet) == 2;
    if (pipe) pclose(pipe);
    if (!read) {
      state.SkipWithError("the numpy peer did not run (python3-numpy missing?)");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["logdet"] = logdet;
  }
}
BENCHMARK(BM_DoptimalQuadratic6NumpyPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LptauDesignToTable(benchmark::State &state) {
  const std::string folder = std::filesystem::path(BenchTempPath("inst")).string();
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(OX_LPTAU_PATH, folder + "/" + LptauLibraryName,
                             std::filesystem::copy_options::overwrite_existing);
  TDoeBuildInput in;
  in.Method = "lptau";
  in.N = 20;
  in.R = static_cast<int>(state.range(0));
  in.Lower.assign(20, -1);
  in.Upper.assign(20, 1);
  in.Levels.assign(20, {});
  in.InstallDir = folder;
  TStringsVector names;
  for (int i = 1; i <= 20; ++i) names.push_back(vcl::Format("x%d", i));
  for (auto _ : state) {
    // The data window exists before the command and lives on after it: its making and freeing
    // are not timed.
    state.PauseTiming();
    auto window = std::make_unique<TDataform>();
    state.ResumeTiming();
    const TDoeBuildOutput out = BuildDesignRows(in);
    if (out.Failed) state.SkipWithError(out.Message.c_str());
    oxgrid::GridData preview(5, 5, 1, 2);
    WriteDesign(out.Rows, names, preview);
    TDataMatrix design;
    TStringsVector read;
    std::string message;
    if (!ReadDesign(preview, design, read, message)) state.SkipWithError(message.c_str());
    const int p = FindFreeColumn(*window, static_cast<int>(design.size()), 20);
    TransferDesign(design, read, *window, p, &preview);
    state.PauseTiming();
    const oxgrid::GridData &g = window->Table().Grid();
    if (g.Cell(20, g.FixedRows() + in.R - 1).empty() || window->UndoStore().UndoCount() != 1 || !window->Changed())
      state.SkipWithError("the design did not reach the data window");
    window.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 20);
}
BENCHMARK(BM_LptauDesignToTable)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunGuiBenchmarks(argc, argv); }
