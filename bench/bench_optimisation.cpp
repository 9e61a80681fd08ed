// Optimisation engine: evaluations per second through the full batch path and one point at a time
// (with the system calls of each), and NSGA-II on ZDT1.
#include "Optimization.h"

#include "benchtemp.h"
#include "syscallcount.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// Full quadratic regression model in n variables (coded "1" on [0, 1]).
Tinput_structure Quadratic(int n) {
  Tinput_structure m;
  m.ModelType = "regression";
  m.NVars = n;
  m.Coded = "1";
  m.LVars.assign(n + 1, 0.0);
  m.UVars.assign(n + 1, 1.0);
  m.Terms.assign(1, TMaskVector(7, 0));
  m.Coefficients.assign(1, 0.0);
  m.Terms.push_back(TMaskVector(7, 0));
  m.Coefficients.push_back(1.0);
  for (int i = 1; i <= n; ++i) {
    TMaskVector t(7, 0);
    t[1] = i;
    m.Terms.push_back(t);
    m.Coefficients.push_back(0.1 * i);
    for (int j = i; j <= n; ++j) {
      t[2] = j;
      m.Terms.push_back(t);
      m.Coefficients.push_back(0.01 * (i + j));
    }
  }
  return m;
}

TOptStruct Job(int n) {
  TOptStruct j;
  j.nvars = n;
  j.vars.assign(n + 1, 0.5);
  j.lvars.assign(n + 1, 0.0);
  j.uvars.assign(n + 1, 1.0);
  j.constants.assign(n + 1, 0);
  j.ObjectiveCount = 1;
  j.BestValue = j.BestObjective = kNoBestValue;
  return j;
}

}  // namespace

// 10,000 points of a 5-variable quadratic model through EvaluateFile, with a log file, the point
// log and a log view (the lines are counted, not shown).
static void BM_EvaluateFileQuadratic5(benchmark::State &state) {
  const int points = 10000;
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(0, 1);
  TDataMatrix m(points, TDataVector(5));
  for (auto &row : m)
    for (double &v : row) v = u(gen);
  const std::string file = "bench_points.txt";
  std::remove(file.c_str());
  AppendMatrixToFile(m, file);
  for (auto _ : state) {
    TOptEngine e;
    size_t lines = 0;
    e.LogView = [&](const std::string &) { ++lines; };
    e.LogFile = "bench_log.txt";
    e.PointLogFile = "bench_pointlog.txt";
    e.Interactive = true;
    e.ObjectiveModels = {Quadratic(5)};
    TOptStruct job = Job(5);
    e.EvaluateFile(file, job);
    benchmark::DoNotOptimize(job.BestValue);
    std::remove(e.LogFile.c_str());
    std::remove(e.PointLogFile.c_str());
  }
  std::remove(file.c_str());
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(points) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EvaluateFileQuadratic5)->Unit(benchmark::kMillisecond);

// One point at a time, as the local searches evaluate: the point's temporary file made, written,
// read and removed for each evaluation, in a folder of the benchmark's own. The counter
// "syscalls/evaluation" is the number of system calls of one evaluation (100 counted in a traced
// child), which the time of a loaded machine cannot blur.
static void BM_SequentialEvaluationQuadratic5(benchmark::State &state) {
  const std::string folder = BenchTempPath("sequential");
  std::filesystem::create_directories(folder);
  auto e = std::make_unique<TOptEngine>();
  e->Folder = folder;
  e->ObjectiveModels = {Quadratic(5)};
  TOptStruct job = Job(5);
  e->EvaluatePointFile(job);  // the first evaluation sets the model up
  for (auto _ : state) {
    job.vars[1] = 0.25 + 0.5 * static_cast<double>(state.iterations() % 7) / 7;
    e->EvaluatePointFile(job);
    benchmark::DoNotOptimize(job.BestValue);
  }
  const int counted = 100;
  const long long calls = benchsyscalls::CountSystemCalls([&] {
    for (int i = 0; i < counted; ++i) e->EvaluatePointFile(job);
  });
  state.counters["syscalls/evaluation"] = calls < 0 ? -1.0 : static_cast<double>(calls) / counted;
}
BENCHMARK(BM_SequentialEvaluationQuadratic5)->Unit(benchmark::kMicrosecond);

// NSGA-II, population 100, 250 generations on ZDT1 (30 variables).
static void BM_NsgaZdt1(benchmark::State &state) {
  for (auto _ : state) {
    TOptEngine e;
    e.RegisterModelKind("zdt1_f1", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                      const TDataVector &x, const TDataVector &) { return x[1]; });
    e.RegisterModelKind("zdt1_f2", [](TOptEngine &, Tinput_structure &, const std::vector<Tinput_structure> &,
                                      const TDataVector &x, const TDataVector &) {
      double s = 0;
      for (int i = 2; i <= 30; ++i) s += x[i];
      const double g = 1 + 9 * s / 29;
      return g * (1 - std::sqrt(x[1] / g));
    });
    Tinput_structure f1, f2;
    f1.ModelType = "zdt1_f1"; f1.NVars = 30;
    f2.ModelType = "zdt1_f2"; f2.NVars = 30;
    e.ObjectiveModels = {f1, f2};
    TOptStruct job = Job(30);
    job.ObjectiveCount = 2;
    job.LevelLists.assign(30, TDataVector{});
    job.ga_popsize = 100;
    job.ga_gen = 250;
    job.GaSeed = 0.123456;
    e.NSGASearch(job);
    benchmark::DoNotOptimize(e.FrontTable.size());
  }
}
BENCHMARK(BM_NsgaZdt1)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
