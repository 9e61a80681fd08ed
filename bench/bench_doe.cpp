// Design of experiments: a D-optimal design of 40 runs for the full quadratic model in 6 factors
// (28 terms) from the 3^6 candidate grid, growth plus row exchange; and an LP-tau design of 10^5
// points in 20 factors from the installed library, written into the design grid, read back and
// transferred into a data window (its table, undo step, status and view).
#include "DOptimal.h"
#include "DoeBuild.h"
#include "DoeGrids.h"
#include "benchgui.h"
#include "benchtemp.h"
#include "dataformunit.h"
#include "modelterms.h"

#include <benchmark/benchmark.h>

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
  for (int i = 1; i <= 20; ++i) names.push_back("x" + std::to_string(i));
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
