#pragma once
// Running a peer script of bench/peers from a benchmark program, so that our figure and the
// peer's come from one run: the script is started with /usr/bin/python3 and prints lines
// "first SECONDS" (its first call) and "best SECONDS" (its fastest further call), wall time, and
// "cpufirst", "cpubest" the same in processor time (and, from peertime.py, "median": the median
// wall time of its further calls).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace benchpeer {

// This program's file (the fresh-process benchmarks start it again).
inline std::filesystem::path Executable() { return std::filesystem::read_symlink("/proc/self/exe"); }

// bench/peers/NAME: from OX_BENCH_PEERS when set, else beside the build folder this program
// lies in (build/<preset>/bench/).
inline std::filesystem::path Script(const std::string &name) {
  const char *env = std::getenv("OX_BENCH_PEERS");
  return (env ? std::filesystem::path(env) : Executable().parent_path() / "../../../bench/peers") / name;
}

// The output of a shell command (empty when it cannot be started).
inline std::string Run(const std::string &command) {
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// The number after "key " in a run's output, or -1 when there is none.
inline double Field(const std::string &out, const std::string &key) {
  const size_t at = out.find(key + " ");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size() + 1);
}

// The output of the peer script NAME run with the given arguments.
inline std::string RunPeer(const std::string &name, const std::string &arguments) {
  return Run("/usr/bin/python3 -B '" + Script(name).string() + "' " + arguments + " 2>/dev/null");
}

// One benchmark round of a peer (UseManualTime): the script NAME run with the arguments, its
// best time the round's time; its first call, the processor times of both and the median of its
// rounds (when the script reports one) the counters. A peer that does not run skips the
// benchmark with a message naming what it needs.
inline void MeasurePeer(benchmark::State &state, const std::string &name, const std::string &arguments,
                        const char *needs) {
  for (auto _ : state) {
    const std::string out = RunPeer(name, arguments);
    const double best = Field(out, "best"), first = Field(out, "first");
    if (best < 0) {
      // The script names a package it misses ("missing python3-numpy ..."; peertime.need).
      const size_t missing = out.find("missing ");
      const std::string why = missing != std::string::npos ? out.substr(missing, out.find('\n', missing) - missing)
                                                            : std::string(needs) + " missing?";
      state.SkipWithError(("the peer did not run (" + why + ")").c_str());
      break;
    }
    state.SetIterationTime(best);
    state.counters["first_call_ms"] = first * 1e3;
    state.counters["cpu_best_ms"] = Field(out, "cpubest") * 1e3;
    state.counters["cpu_first_ms"] = Field(out, "cpufirst") * 1e3;
    if (const double median = Field(out, "median"); median >= 0) state.counters["median_ms"] = median * 1e3;
  }
}

// Aggregates of several rounds (each a repetition): on a machine shared with other work a round
// may wait for a processor, so the fastest is the figure, the median and the slowest its spread.
inline double Fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
inline double Slowest(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }
inline void Spread(benchmark::internal::Benchmark *b, int repetitions) {
  b->Repetitions(repetitions)
      ->ComputeStatistics("min", Fastest)
      ->ComputeStatistics("max", Slowest)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

} // namespace benchpeer
